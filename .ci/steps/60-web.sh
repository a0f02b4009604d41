#!/usr/bin/env bash
# The WebAssembly module, its package and its page: built with Debian's
# emscripten (its optimiser runs on Debian's nodejs, with node-acorn), and
# tested against the program in Node and in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
need_packages emscripten nodejs node-acorn g++ cmake make rapidjson-dev pkg-config libspng-dev \
  chromium chromium-driver python3-selenium
# A Node.js from elsewhere brings its own npm, which Debian's npm package
# cannot be installed beside.
command -v npm >/dev/null || need_packages npm

cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DPIXLORE_WEB=ON -DPIXLORE_TESTS=ON >/dev/null
cmake --build build-web -j"$(nproc)" --target pixlor pixlore_web
ctest --test-dir build-web --output-on-failure --no-tests=error -R '^web_' -j"$(nproc)"
wasm=build-web/web/module/pixlore_glue.wasm
echo "-- the module: $(stat -c %s "$wasm") bytes, $(gzip -9c "$wasm" | wc -c) gzipped"
