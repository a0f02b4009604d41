#!/usr/bin/env bash
# The whole test suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests of many files at once and the
# Python module's tests under ThreadSanitizer; any report ends the run.
set -euo pipefail
need_packages g++ cmake make rapidjson-dev libgtest-dev libgmock-dev nlohmann-json3-dev libgif-dev pkg-config libspng-dev
need_packages pybind11-dev python3-dev python3-pytest

cmake -S . -B build-asan -DPIXLORE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$(nproc)"

cmake -S . -B build-tsan -DPIXLORE_SANITIZE_THREAD=ON -DPIXLORE_PYTHON=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-tsan -j"$(nproc)" --target pixlor pixlore_tests pixlore_python
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$(nproc)" -R 'Jobs|OnePipe|Inputs|Writes'

# The Python module's pool and iterators under ThreadSanitizer: the
# interpreter is not instrumented, so the runtime is loaded first. The test
# that caps the address space is left out: the sanitizer's shadow memory
# cannot live under that cap. Nothing is captured (-s): a report, written to
# the descriptor as the runtime ends the process, would go with the capture.
PYTHONPATH=build-tsan/python PIXLOR=build-tsan/pixlor PYTHONDONTWRITEBYTECODE=1 \
  LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" TSAN_OPTIONS=halt_on_error=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider -s tests/python/test_module.py \
  -k 'not too_many_jobs_for_the_memory'
