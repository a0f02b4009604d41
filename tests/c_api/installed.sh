#!/usr/bin/env bash
# Tests of the installed library, as a user builds against it:
#
#   installed.sh install|corpus|readme|uploads|find-package BUILD_DIR SOURCE_DIR [CORPUS_DIR]
#
# "install" installs the build into BUILD_DIR/installed (the fixture of the
# others). "corpus" builds json_lines.c with the flags pkg-config gives for
# pixlore.pc, and holds the JSON lines it writes for every file of
# CORPUS_DIR, from a stream and from a buffer, to what `pixlor -j` prints;
# without the corpus it is skipped (status 77). "readme"
# builds the C example of doc/library.md as shown and runs it on the sample;
# "uploads" the C function of doc/uploads.md, on the hostile uploads of
# samples/uploads/, each refused for the reason the page shows.
# "find-package" builds json_lines.c against the static library through
# find_package(pixlore).
set -euo pipefail

test=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
corpus=${4:-}
prefix=$build/installed
work=$build/installed-tests/$test
cc=${CC:-cc}
# PIXLORE_USER_FLAGS: what a user of a library built with sanitizers must
# compile and link with too.
read -r -a user_flags <<<"${PIXLORE_USER_FLAGS:-}"
c_flags=(-std=c99 -pedantic -Wall -Wextra -Wconversion -Werror "${user_flags[@]}")

fail() {
  echo "$test: $*" >&2
  exit 1
}

# Builds the C file $1 into $2 with pkg-config's flags, run from the
# installed tree's library.
build_with_pkg_config() {
  local pc_dir
  pc_dir=$(dirname "$(find "$prefix" -name pixlore.pc | head -n 1)")
  [ -d "$pc_dir" ] || fail "no pixlore.pc under $prefix"
  export PKG_CONFIG_PATH=$pc_dir
  # shellcheck disable=SC2046 # pkg-config's flags are words
  "$cc" "${c_flags[@]}" "$1" -o "$2" $(pkg-config --cflags --libs pixlore) \
    -Wl,-rpath,"$(pkg-config --variable=libdir pixlore)"
  readelf -dW "$2" | grep 'NEEDED.*\[libpixlore\.so\.1\]' >/dev/null ||
    fail "$2 does not link libpixlore.so.1"
}

rm -rf "$work"
mkdir -p "$work"
case $test in
  install)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    ;;
  corpus)
    if [ ! -d "$corpus" ]; then
      echo "no corpus at $corpus: skipped"
      exit 77
    fi
    build_with_pkg_config "$source/tests/c_api/json_lines.c" "$work/json_lines"
    find "$corpus" -type f ! -name '*.md' -print0 | sort -z >"$work/files"
    [ -s "$work/files" ] || fail "no files in $corpus"
    xargs -0 "$build/pixlor" -j <"$work/files" >"$work/expected" || true
    for mode in stream buffer; do
      xargs -0 "$work/json_lines" "$mode" <"$work/files" >"$work/$mode" ||
        fail "json_lines $mode failed"
      cmp "$work/expected" "$work/$mode" || fail "the $mode lines differ from pixlor -j's"
    done
    echo "$(wc -l <"$work/expected") files: the library's JSON is pixlor -j's"
    ;;
  readme)
    # The page's first two blocks: the C example and its output.
    awk '/^```/ { block = !block; if (block) n++; next }
         block && n <= 2 { print > (dir "/block" n) }' dir="$work" "$source/doc/library.md"
    [ -s "$work/block1" ] && [ -s "$work/block2" ] || fail "no C example and output in doc/library.md"
    grep -v '^\$ ' "$work/block2" >"$work/expected"
    cp "$work/block1" "$work/example.c"
    build_with_pkg_config "$work/example.c" "$work/example"
    (cd "$source" && "$work/example" samples/sample.gif) >"$work/got" || true
    cmp "$work/expected" "$work/got" || fail "the example's output is not the one doc/library.md shows"
    ;;
  uploads)
    # The page's C block, and the block after it: the run and its output.
    awk '/^```/ { if (block) { block = 0; next } block = 1; n++; if ($0 == "```c") c = n; next }
         block && c && n == c { print > (dir "/uploads.c") }
         block && c && n == c + 1 { print > (dir "/shown") }' dir="$work" "$source/doc/uploads.md"
    [ -s "$work/uploads.c" ] && [ -s "$work/shown" ] || fail "no C function and output in doc/uploads.md"
    grep -v '^\$ ' "$work/shown" >"$work/expected"
    build_with_pkg_config "$work/uploads.c" "$work/uploads"
    (cd "$source" && "$work/uploads" samples/uploads/*.gif) >"$work/got" || fail "the function failed"
    cmp "$work/expected" "$work/got" || fail "the function's answers are not the ones doc/uploads.md shows"
    # Each sample but the sound one is refused, for the reason it is there.
    for answer in "bomb.gif: refused: .*\[over-limit\]" "cut.gif: refused: .*\[lzw-short\]" \
      "empty.gif: refused: .*\[not-gif\]" "good.gif: kept" "php.gif: refused: .*\[hidden-content\]" \
      "png.gif: refused: .*\[not-gif\]" "script.gif: refused: .*\[hidden-content\]" \
      "zip.gif: refused: .*\[trailing-data\]"; do
      grep -x "samples/uploads/$answer" "$work/got" >/dev/null || fail "no answer samples/uploads/$answer"
    done
    [ "$(wc -l <"$work/got")" -eq 8 ] || fail "not one answer for each of the 8 samples"
    ;;
  find-package)
    cmake -S "$source/tests/c_api/find_package" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DJSON_LINES_SOURCE="$source/tests/c_api/json_lines.c" \
      -DCMAKE_C_FLAGS="${PIXLORE_USER_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${PIXLORE_USER_FLAGS:-}" \
      >/dev/null
    cmake --build "$work" >/dev/null
    ! readelf -dW "$work/json_lines" | grep 'NEEDED.*libpixlore' >/dev/null ||
      fail "json_lines links the shared library, not the static one"
    "$build/pixlor" -j "$source/samples/sample.gif" >"$work/expected" || true
    "$work/json_lines" stream "$source/samples/sample.gif" >"$work/got" ||
      fail "json_lines failed"
    cmp "$work/expected" "$work/got" || fail "the static library's line is not pixlor -j's"
    ;;
  *) fail "unknown test" ;;
esac
