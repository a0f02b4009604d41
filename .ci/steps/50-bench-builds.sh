#!/usr/bin/env bash
# The benchmarks are run by hand, never timed here; this only keeps them
# building, and checks that the generated inputs scan clean.
set -euo pipefail
need_packages g++ cmake make rapidjson-dev pkg-config libspng-dev libbenchmark-dev

cmake -S . -B build-bench -DPIXLORE_BENCH=ON -DPIXLORE_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-bench -j"$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for kind in large small; do
  build-bench/bench/pixlore_make_gif "$kind" 2M "$scratch/$kind.gif"
  # A generated input is a valid file: the scan must end clean (status 0).
  build-bench/pixlor -q "$scratch/$kind.gif" > /dev/null
done
build-bench/bench/pixlore_scan_bench --benchmark_min_time=0.01 > /dev/null
echo "-- benchmarks build, their inputs scan clean"
