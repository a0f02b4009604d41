#!/usr/bin/env bash
# The shared library's ABI: the symbols it exports are exactly the functions
# pixlore.h declares and the symbols file lists, it carries its SONAME, and
# the header compiles alone as C99 with -pedantic and as C++.
set -euo pipefail
cd "$(dirname "$0")/../.."

need_packages g++ cmake make rapidjson-dev binutils

build=build-abi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "45-abi: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DPIXLORE_TESTS=OFF -DPIXLORE_BENCH=OFF -DPIXLORE_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pixlore >/dev/null
library=$build/lib/libpixlore.so.1

echo "-- exported symbols"
# Every defined dynamic symbol, of any kind: a function, an object, a
# C++ name that leaked.
nm -D --defined-only "$library" | awk '{ print $3 }' | sort >"$work/exported"
# The functions the header declares: each PIXLORE_API line names one.
grep -o 'PIXLORE_API [^(]*(' include/pixlore/pixlore.h | grep -o 'pixlore_[a-z_0-9]*($' |
  tr -d '(' | sort >"$work/declared"
[ -s "$work/declared" ] || fail "no PIXLORE_API declarations found in pixlore.h"
sed -n 's/^ \(pixlore_[a-z_0-9]*\)@Base .*/\1/p' packaging/symbols | sort >"$work/listed"
cat "$work/exported"
diff -u "$work/declared" "$work/exported" ||
  fail "the library exports other symbols than pixlore.h declares (- declared, + exported)"
diff -u "$work/declared" "$work/listed" ||
  fail "packaging/symbols lists other symbols than pixlore.h declares (- declared, + listed)"

echo "-- SONAME"
readelf -dW "$library" | grep -F '(SONAME)' | grep -F '[libpixlore.so.1]' >/dev/null ||
  fail "$library's SONAME is not libpixlore.so.1"

echo "-- the header alone"
printf '#include <pixlore/pixlore.h>\n' >"$work/header.c"
cc -std=c99 -pedantic -Wall -Wextra -Werror -Iinclude -c "$work/header.c" -o "$work/c.o"
c++ -std=c++20 -pedantic -Wall -Wextra -Werror -Iinclude -x c++ -c "$work/header.c" -o "$work/cxx.o"
echo "-- ABI checked"
