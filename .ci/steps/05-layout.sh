#!/usr/bin/env bash
# The rooms' borders: the library builds from a compiler and RapidJSON
# alone and knows nothing of the program, frames mode or the Python module;
# frames mode knows nothing of the program; the Python and WebAssembly
# modules know the library by its C API alone.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "05-layout: $*" >&2
  exit 1
}

# Prints the include lines of the C and C++ files under $1 that match $2.
includes_matching() {
  grep -rnE --include='*.cpp' --include='*.h' --include='*.c' "^[[:space:]]*#[[:space:]]*include[[:space:]]*$2" "$1" || true
}

found=$(includes_matching lib '["<](\.\./)*(cli|frames|python)/')
[ -z "$found" ] || fail "the library includes the program's rooms:"$'\n'"$found"
found=$(includes_matching lib '<(unistd\.h|fcntl\.h|dlfcn\.h|pthread\.h|spng\.h|sys/[^>]*|thread|mutex|condition_variable|future|stop_token|semaphore|barrier|latch)>')
[ -z "$found" ] || fail "the library includes system headers it must not need:"$'\n'"$found"
# The frames decoder (the LZW decoder, the canvas, the frames composed and
# their C API) is pure computation, for builds that have no files, as the
# library it goes into: no stdio, descriptors or dlopen.
for file in frames/lzw_decode.* frames/frame_canvas.* frames/frame_composer.* frames/frames_api.cpp; do
  found=$(includes_matching "$file" '(<(cstdio|stdio\.h|fstream|iostream|unistd\.h|fcntl\.h|dlfcn\.h|sys/[^>]*)>|"(cli|python)/|"frames/(png_file|html_page|frames_report)\.h")')
  [ -z "$found" ] || fail "the frames decoder reaches past computation:"$'\n'"$found"
done
found=$(includes_matching frames '["<](\.\./)*(cli|python)/')
[ -z "$found" ] || fail "frames mode includes the program's or the module's rooms:"$'\n'"$found"
# The repair is computation on the library and the frames decoder: the
# program opens, writes and renames its files.
found=$(includes_matching repair '(<(fstream|iostream|unistd\.h|fcntl\.h|dlfcn\.h|sys/[^>]*)>|"(cli|python)/|"frames/(png_file|html_page|frames_report)\.h")')
[ -z "$found" ] || fail "the repair reaches past computation:"$'\n'"$found"
found=$(includes_matching python '"(\.\./)*(lib|cli|frames)/')
[ -z "$found" ] || fail "the module includes private headers; it has pixlore.h alone:"$'\n'"$found"
found=$(includes_matching web '"(\.\./)*(lib|cli|frames|python)/')
[ -z "$found" ] || fail "the WebAssembly module includes private headers; it has pixlore.h alone:"$'\n'"$found"

# The library alone: no libspng, threads or GoogleTest looked for.
build=build-library-only
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake -S . -B "$build" -DPIXLORE_LIBRARY_ONLY=ON -DPIXLORE_TESTS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$log" 2>&1 || { cat "$log"; fail "configure"; }
if grep -Ei 'spng|thread|gtest' "$log"; then
  fail "the library's configuration looked for more than it needs"
fi
cmake --build "$build" -j"$(nproc)" >/dev/null
