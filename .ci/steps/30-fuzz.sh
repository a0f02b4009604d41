#!/usr/bin/env bash
# Short libFuzzer sessions on the scan, the C API's stream, frames mode and
# the LZW walk split at random, from the generated seeds and every saved
# crash input; anything they find is left in build-fuzz/artifacts/. They
# share about a minute.
set -euo pipefail
# llvm puts llvm-symbolizer on the PATH, for readable stack traces.
need_packages clang-14 libclang-rt-14-dev llvm cmake make rapidjson-dev pkg-config libspng-dev

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DPIXLORE_FUZZ=ON -DPIXLORE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Everything the README's fuzz build makes, not only the targets run here.
cmake --build build-fuzz -j"$(nproc)"

corpus=build-fuzz/ci-corpus
rm -rf "$corpus" build-fuzz/ci-seeds
mkdir -p "$corpus" build-fuzz/artifacts
build-fuzz/fuzz/pixlore_fuzz_seeds build-fuzz/ci-seeds
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
# Each target its share of about a minute, from the same seeds and its own
# saved crash inputs.
fuzz() {
  local target=$1 seconds=$2 crashers=$3
  mkdir -p "$corpus/$target"
  "build-fuzz/fuzz/$target" -fork="$jobs" -max_total_time="$seconds" -max_len=16384 -timeout=5 \
    -rss_limit_mb=2048 -dict=fuzz/gif.dict -artifact_prefix="build-fuzz/artifacts/$target-" \
    "$corpus/$target" build-fuzz/ci-seeds "$crashers"
}
fuzz pixlore_fuzz 25 fuzz/crashers
fuzz pixlore_fuzz_stream 12 fuzz/stream_crashers
# Frames mode writes pictures: into a folder of this run's own.
TMPDIR=$(mktemp -d) fuzz pixlore_fuzz_frames 12 fuzz/frames_crashers
fuzz pixlore_fuzz_repair 12 fuzz/repair_crashers

lzw_corpus=build-fuzz/ci-lzw-corpus
rm -rf "$lzw_corpus" build-fuzz/ci-lzw-seeds
mkdir -p "$lzw_corpus"
build-fuzz/fuzz/pixlore_fuzz_lzw_seeds build-fuzz/ci-lzw-seeds
build-fuzz/fuzz/pixlore_fuzz_lzw_own -fork="$jobs" -max_total_time=11 -max_len=4096 -timeout=5 \
  -rss_limit_mb=2048 -artifact_prefix=build-fuzz/artifacts/pixlore_fuzz_lzw_own- \
  "$lzw_corpus" build-fuzz/ci-lzw-seeds fuzz/lzw_own_crashers
