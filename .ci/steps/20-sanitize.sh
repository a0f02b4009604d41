#!/usr/bin/env bash
# The whole test suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests of many files at once under
# ThreadSanitizer; any report ends the run.
set -euo pipefail
need_packages g++ cmake make rapidjson-dev libgtest-dev libgmock-dev nlohmann-json3-dev libgif-dev pkg-config libspng-dev

cmake -S . -B build-asan -DPIXLORE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$(nproc)"

cmake -S . -B build-tsan -DPIXLORE_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-tsan -j"$(nproc)" --target pixlor pixlore_tests
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$(nproc)" -R 'Jobs|OnePipe|Inputs|Writes'
