#!/usr/bin/env bash
# The man page, the install and the Debian package: lints the page, installs
# into a temporary prefix, builds, lints and unpacks the .deb, and runs the
# program from both trees, under both its names, on the shipped sample.
set -euo pipefail
cd "$(dirname "$0")/../.."

# cpack's dependency scan runs file and dpkg-shlibdeps (dpkg-dev).
need_packages g++ cmake make rapidjson-dev pkg-config libspng-dev groff-base mandoc dpkg-dev file lintian binutils

build=build-pkg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "40-docs-package: $*" >&2
  exit 1
}

echo "-- man page lint"
for check in "groff -man -ww -z" "mandoc -Tlint -W all"; do
  # Both print nothing for a clean page; any message at all fails.
  messages=$($check man/pixlor.1 2>&1) || true
  [ -z "$messages" ] || fail "$check man/pixlor.1:"$'\n'"$messages"
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DPIXLORE_TESTS=OFF -DPIXLORE_BENCH=OFF -DPIXLORE_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pixlor >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
grep -q "^\.TH PIXLOR 1 [^ ]* \"pixlore $version\"" man/pixlor.1 ||
  fail "the man page's title line does not name pixlore $version"

# What `pixlor -h samples/sample.gif` prints, byte for byte: the golden
# file the tests hold the program to.
cp tests/golden/sample-h.txt "$work/expected"

# Runs bin/pixlor and bin/pixlore under the tree $1 on the sample.
check_programs() {
  local tree=$1 name status
  for name in pixlor pixlore; do
    [ -x "$tree/bin/$name" ] || fail "$tree/bin/$name is missing"
    status=0
    "$tree/bin/$name" -h samples/sample.gif >"$work/report" 2>"$work/errors" || status=$?
    [ "$status" -eq 0 ] || fail "$tree/bin/$name exited with status $status"
    [ ! -s "$work/errors" ] || fail "$tree/bin/$name wrote on standard error: $(cat "$work/errors")"
    cmp -s "$work/expected" "$work/report" ||
      fail "$tree/bin/$name: unexpected report"$'\n'"$(diff "$work/expected" "$work/report")"
  done
  [ "$(readlink "$tree/bin/pixlore")" = pixlor ] || fail "$tree/bin/pixlore is not a link to pixlor"
}

echo "-- install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_programs "$work/prefix"
man1=$work/prefix/share/man/man1
cmp -s man/pixlor.1 "$man1/pixlor.1" || fail "share/man/man1/pixlor.1 is not the man page"
[ "$(readlink "$man1/pixlore.1")" = pixlor.1 ] || fail "share/man/man1/pixlore.1 is not a link to pixlor.1"

echo "-- Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
# The package's version is the first entry's of its changelog, a Debian
# revision of the project's version.
deb_version=$(dpkg-parsechangelog -l packaging/changelog.Debian -S Version)
[[ $deb_version == "$version"-* ]] ||
  fail "packaging/changelog.Debian's first entry, $deb_version, is not a revision of $version"
deb=$build/pixlore_${deb_version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb -c "$deb" | tee "$work/contents"
for entry in "./usr/bin/pixlor" "./usr/bin/pixlore -> pixlor" \
  "./usr/share/man/man1/pixlor.1.gz" "./usr/share/man/man1/pixlore.1.gz -> pixlor.1.gz" \
  "./usr/share/doc/pixlore/copyright" "./usr/share/doc/pixlore/changelog.Debian.gz"; do
  grep -q " $entry\$" "$work/contents" || fail "$deb lacks $entry"
done
dpkg-deb -f "$deb" Package Version Section Maintainer Depends
[ "$(dpkg-deb -f "$deb" Package)" = pixlore ] || fail "the package is not named pixlore"
[ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "the package's version is not $deb_version"
# The C++ runtime is linked in: the C library is all the program needs.
dpkg-deb -f "$deb" Depends | grep -Ex 'libc6 \(>= [0-9.]+\)' >/dev/null ||
  fail "the package depends on more or less than libc6: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$work/deb"
check_programs "$work/deb/usr"
gzip -dc "$work/deb/usr/share/man/man1/pixlor.1.gz" | cmp -s man/pixlor.1 - ||
  fail "the packaged pixlor.1.gz is not the man page"
cmp -s LICENSE "$work/deb/usr/share/doc/pixlore/copyright" ||
  fail "the packaged copyright file is not LICENSE"
gzip -dc "$work/deb/usr/share/doc/pixlore/changelog.Debian.gz" | cmp -s packaging/changelog.Debian - ||
  fail "the packaged changelog.Debian.gz is not packaging/changelog.Debian"

echo "-- hardening"
# Each grep reads all of its input: under pipefail, a grep -q that stops at
# its first match can leave the command before it killed by SIGPIPE, and
# the check fails for a program that passes it.
program=$work/deb/usr/bin/pixlor
readelf -lW "$program" | grep GNU_RELRO >/dev/null || fail "the packaged program has no RELRO segment"
readelf -dW "$program" | grep -E 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' >/dev/null || fail "the packaged program is not linked with -z now"
readelf -dW "$program" | grep 'FLAGS_1.*PIE' >/dev/null || fail "the packaged program is not position-independent"
readelf -sW --dyn-syms "$program" | grep '__stack_chk_fail' >/dev/null || fail "the packaged program has no stack protector"
readelf -sW --dyn-syms "$program" | grep '_chk@' >/dev/null || fail "the packaged program calls no fortified function"
! readelf -SW "$program" | grep ' \.comment ' >/dev/null || fail "the packaged program has a .comment section"

echo "-- lintian"
# Errors and warnings fail; the overrides, each with its reason, ship in the
# package. Informational tags are shown, not counted.
lintian --display-info --fail-on error,warning "$deb" || fail "lintian found errors or warnings in $deb"
echo "-- man page, install and package checked"
