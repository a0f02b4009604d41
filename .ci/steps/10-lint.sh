#!/usr/bin/env bash
# The linters: every C++ source as .clang-format lays it out, the checks of
# .clang-tidy on the program, the tests and the fuzz target, and pyflakes on
# the Python sources. Any finding fails the step. To lay the sources out
# again after an edit, run
#   clang-format-14 -i $(find include lib cli frames repair tests bench fuzz python web -name '*.cpp' -o -name '*.h' -o -name '*.c')
set -euo pipefail
cd "$(dirname "$0")/../.."
need_packages clang-format-14 clang-tidy-14 g++ cmake make rapidjson-dev pkg-config libspng-dev \
  libgtest-dev libgmock-dev pybind11-dev python3-dev

mapfile -t sources < <(find include lib cli frames repair tests bench fuzz python web -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)

echo "-- clang-format"
clang-format-14 --dry-run --Werror "${sources[@]}"

echo "-- clang-tidy"
# Only the compile commands are wanted: configuring is enough. The
# benchmarks need Google Benchmark and are left to the format check.
cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPIXLORE_BENCH=OFF -DPIXLORE_PYTHON=ON \
  -DPIXLORE_GCC_TUNING=OFF >/dev/null
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
run-clang-tidy-14 -p build-lint -quiet -j "$jobs" "$PWD/(lib|cli|frames|repair|tests|fuzz|python)/.*\.cpp$" >build-lint/tidy.log 2>&1 ||
  { cat build-lint/tidy.log; exit 1; }
echo "-- pyflakes"
# The Python module's package, its tests and its benchmarks.
need_packages python3-pyflakes
mapfile -t python_sources < <(find python tests bench web -name '*.py' | sort)
/usr/bin/python3 -m pyflakes "${python_sources[@]}"
echo "-- linters clean"
