#!/usr/bin/env bash
# The linters: every C++ source as .clang-format lays it out, and the checks
# of .clang-tidy on the program, the tests and the fuzz target. Any finding
# fails the step. To lay the sources out again after an edit, run
#   clang-format-14 -i $(find src tests bench fuzz -name '*.cpp' -o -name '*.h')
set -euo pipefail
cd "$(dirname "$0")/../.."
need_packages clang-format-14 clang-tidy-14 g++ cmake make rapidjson-dev pkg-config libspng-dev libgtest-dev libgmock-dev

mapfile -t sources < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)

echo "-- clang-format"
clang-format-14 --dry-run --Werror "${sources[@]}"

echo "-- clang-tidy"
# Only the compile commands are wanted: configuring is enough. The
# benchmarks need Google Benchmark and are left to the format check.
cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPIXLORE_BENCH=OFF >/dev/null
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
run-clang-tidy-14 -p build-lint -quiet -j "$jobs" "$PWD/(src|tests|fuzz)/.*\.cpp$" >build-lint/tidy.log 2>&1 ||
  { cat build-lint/tidy.log; exit 1; }
echo "-- linters clean"
