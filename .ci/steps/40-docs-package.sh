#!/usr/bin/env bash
# The man pages, the install and the Debian packages: lints the pages,
# installs into a temporary prefix, builds, lints and unpacks the three
# .deb files (the program, the shared library, the development files), runs
# the program from both trees, under both its names, on the shipped sample,
# and checks that each package holds what it should.
set -euo pipefail
cd "$(dirname "$0")/../.."

# cpack's dependency scan runs file and dpkg-shlibdeps (dpkg-dev).
need_packages g++ cmake make rapidjson-dev pkg-config libspng-dev groff-base mandoc dpkg-dev file lintian binutils \
  pybind11-dev python3-dev

build=build-pkg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "40-docs-package: $*" >&2
  exit 1
}

echo "-- man page lint"
for page in man/pixlor.1 man/pixlore.3; do
  for check in "groff -man -ww -z" "mandoc -Tlint -W all"; do
    # Both print nothing for a clean page; any message at all fails.
    messages=$($check "$page" 2>&1) || true
    [ -z "$messages" ] || fail "$check $page:"$'\n'"$messages"
  done
done

# Configured for /usr, so that the library goes where Debian puts it; first
# afresh for the default prefix, as a build folder often is before it is
# packaged, so that the checks below show that what the first configure
# worked out from its prefix (the module's site directory) follows the
# second.
rm -f "$build/CMakeCache.txt"
cmake -S . -B "$build" -DPIXLORE_TESTS=OFF -DPIXLORE_BENCH=OFF -DPIXLORE_FUZZ=OFF -DPIXLORE_PYTHON=ON >/dev/null
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DPIXLORE_TESTS=OFF -DPIXLORE_BENCH=OFF -DPIXLORE_FUZZ=OFF \
  -DPIXLORE_PYTHON=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target pixlor pixlore pixlore_static pixlore_python >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[ -n "$libdir" ] || fail "no library directory in $build/CMakeCache.txt"
for page in "PIXLOR 1 man/pixlor.1" "PIXLORE 3 man/pixlore.3"; do
  read -r title section file <<<"$page"
  grep -q "^\.TH $title $section [^ ]* \"pixlore $version\"" "$file" ||
    fail "$file's title line does not name pixlore $version"
done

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

# Imports pixlore from the site directory under the tree $1, with Debian's
# Python, and checks that python3 -m pixlore prints pixlor -j's line.
check_module() {
  local site=$1/lib/python3/dist-packages
  [ -f "$site/pixlore/__init__.pyi" ] && [ -f "$site/pixlore/py.typed" ] ||
    fail "$site/pixlore lacks its type stubs"
  PYTHONPATH=$site /usr/bin/python3 -m pixlore samples/sample.gif >"$work/module-line" || true
  "$1/bin/pixlor" -j samples/sample.gif >"$work/program-line" || true
  cmp -s "$work/program-line" "$work/module-line" ||
    fail "python3 -m pixlore from $site: not pixlor -j's line"$'\n'"$(cat "$work/module-line")"
}

echo "-- install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_programs "$work/prefix"
check_module "$work/prefix"
man1=$work/prefix/share/man/man1
cmp -s man/pixlor.1 "$man1/pixlor.1" || fail "share/man/man1/pixlor.1 is not the man page"
[ "$(readlink "$man1/pixlore.1")" = pixlor.1 ] || fail "share/man/man1/pixlore.1 is not a link to pixlor.1"
cmp -s man/pixlore.3 "$work/prefix/share/man/man3/pixlore.3" || fail "share/man/man3/pixlore.3 is not the man page"
for file in include/pixlore/pixlore.h "$libdir/libpixlore.so.1" "$libdir/libpixlore.a" \
  "$libdir/pkgconfig/pixlore.pc" "$libdir/cmake/pixlore/pixloreConfig.cmake"; do
  [ -e "$work/prefix/$file" ] || fail "the install lacks $file"
done

echo "-- Debian packages"
(cd "$build" && cpack -G DEB >/dev/null)
# The packages' version is the first entry's of the changelog, a Debian
# revision of the project's version.
deb_version=$(dpkg-parsechangelog -l packaging/changelog.Debian -S Version)
[[ $deb_version == "$version"-* ]] ||
  fail "packaging/changelog.Debian's first entry, $deb_version, is not a revision of $version"
arch=$(dpkg --print-architecture)
lib=./usr/$libdir
# The module's file name carries the extension suffix of the Python it was
# built for, which the package depends on.
python_module=_pixlore$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
python_version=$(/usr/bin/python3 -c 'import sys; print("%d.%d %d.%d" % (sys.version_info[:2] + (sys.version_info[0], sys.version_info[1] + 1)))')
read -r python_this python_next <<<"$python_version"
# Package, then the entries it must hold (dpkg-deb -c's last columns).
declare -A entries=(
  [pixlore]="./usr/bin/pixlor|./usr/bin/pixlore -> pixlor|./usr/share/man/man1/pixlor.1.gz|./usr/share/man/man1/pixlore.1.gz -> pixlor.1.gz"
  [libpixlore1]="$lib/libpixlore.so.$version|$lib/libpixlore.so.1 -> libpixlore.so.$version"
  [python3-pixlore]="./usr/lib/python3/dist-packages/pixlore/__init__.py|./usr/lib/python3/dist-packages/pixlore/__main__.py|./usr/lib/python3/dist-packages/pixlore/__init__.pyi|./usr/lib/python3/dist-packages/pixlore/py.typed|./usr/lib/python3/dist-packages/pixlore/$python_module"
  [libpixlore-dev]="./usr/include/pixlore/pixlore.h|$lib/libpixlore.so -> libpixlore.so.1|$lib/libpixlore.a|$lib/pkgconfig/pixlore.pc|$lib/cmake/pixlore/pixloreConfig.cmake|$lib/cmake/pixlore/pixloreTargets.cmake|./usr/share/man/man3/pixlore.3.gz"
)
# What each package may depend on: the program has the C++ runtime linked
# in; the -dev package needs its own version of the library.
declare -A depends=(
  [pixlore]='libc6 \(>= [0-9.]+\)'
  [libpixlore1]='libc6 \(>= [0-9.]+\), libgcc-s1 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)'
  [libpixlore-dev]="libpixlore1 \\(= ${deb_version//./\\.}\\)"
  [python3-pixlore]="python3 \\(>= ${python_this//./\\.}~\\), python3 \\(<< ${python_next//./\\.}\\), libc6 \\(>= [0-9.]+\\), libgcc-s1 \\(>= [0-9.]+\\), libstdc\\+\\+6 \\(>= [0-9.]+\\)"
)
debs=()
for package in pixlore libpixlore1 libpixlore-dev python3-pixlore; do
  deb=$build/${package}_${deb_version}_$arch.deb
  [ -f "$deb" ] || fail "cpack made no $deb"
  debs+=("$deb")
  dpkg-deb -c "$deb" | tee "$work/contents"
  IFS='|' read -r -a wanted <<<"${entries[$package]}|./usr/share/doc/$package/copyright|./usr/share/doc/$package/changelog.Debian.gz"
  for entry in "${wanted[@]}"; do
    grep -q " $entry\$" "$work/contents" || fail "$deb lacks $entry"
  done
  dpkg-deb -f "$deb" Package Version Section Maintainer Depends
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not named $package"
  [ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "$deb's version is not $deb_version"
  dpkg-deb -f "$deb" Depends | grep -Ex "${depends[$package]}" >/dev/null ||
    fail "$package's dependencies are not what they should be: $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -x "$deb" "$work/deb"
  cmp -s LICENSE "$work/deb/usr/share/doc/$package/copyright" ||
    fail "$package's copyright file is not LICENSE"
  gzip -dc "$work/deb/usr/share/doc/$package/changelog.Debian.gz" | cmp -s packaging/changelog.Debian - ||
    fail "$package's changelog.Debian.gz is not packaging/changelog.Debian"
done
check_programs "$work/deb/usr"
check_module "$work/deb/usr"
gzip -dc "$work/deb/usr/share/man/man1/pixlor.1.gz" | cmp -s man/pixlor.1 - ||
  fail "the packaged pixlor.1.gz is not the man page"
gzip -dc "$work/deb/usr/share/man/man3/pixlore.3.gz" | cmp -s man/pixlore.3 - ||
  fail "the packaged pixlore.3.gz is not the man page"
# The library's symbols file is the one kept here, its shlibs file names
# the package, and ldconfig runs from a trigger.
dpkg-deb -e "$build/libpixlore1_${deb_version}_$arch.deb" "$work/control"
cmp -s packaging/symbols "$work/control/symbols" || fail "libpixlore1's symbols file is not packaging/symbols"
grep -Ex "libpixlore 1 libpixlore1 \(>= ${deb_version//./\\.}\)" "$work/control/shlibs" >/dev/null ||
  fail "libpixlore1's shlibs file: $(cat "$work/control/shlibs")"
grep -x "activate-noawait ldconfig" "$work/control/triggers" >/dev/null ||
  fail "libpixlore1 does not trigger ldconfig"
# With no maintainer script, apt-get remove takes it away whole, not
# leaving it "config-files" until it is purged. Shown by dpkg in a tree
# of its own, whose database knows no other package.
for script in preinst postinst prerm postrm; do
  [ ! -e "$work/control/$script" ] || fail "libpixlore1 has a $script"
done
root=$work/dpkg-root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
own_dpkg() {
  dpkg --root="$root" --admindir="$root/var/lib/dpkg" --force-script-chrootless --force-not-root \
    --force-depends --log=/dev/null "$@"
}
# (It depends on packages this database lacks: dpkg says so, and is forced.)
own_dpkg -i "$build/libpixlore1_${deb_version}_$arch.deb" >/dev/null 2>&1
[ -e "$root/usr/$libdir/libpixlore.so.1" ] || fail "dpkg -i libpixlore1 installed no libpixlore.so.1"
own_dpkg -r libpixlore1 >/dev/null
if own_dpkg -s libpixlore1 >/dev/null 2>&1; then
  fail "libpixlore1 is left after dpkg -r: $(own_dpkg -s libpixlore1 | grep '^Status')"
fi

echo "-- hardening"
# Each grep reads all of its input: under pipefail, a grep -q that stops at
# its first match can leave the command before it killed by SIGPIPE, and
# the check fails for a program that passes it.
for binary in "$work/deb/usr/bin/pixlor" "$work/deb/usr/$libdir/libpixlore.so.$version" \
  "$work/deb/usr/lib/python3/dist-packages/pixlore/$python_module"; do
  name=${binary##*/}
  readelf -lW "$binary" | grep GNU_RELRO >/dev/null || fail "the packaged $name has no RELRO segment"
  readelf -dW "$binary" | grep -E 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' >/dev/null || fail "the packaged $name is not linked with -z now"
  readelf -sW --dyn-syms "$binary" | grep '__stack_chk_fail' >/dev/null || fail "the packaged $name has no stack protector"
  readelf -sW --dyn-syms "$binary" | grep '_chk@' >/dev/null || fail "the packaged $name calls no fortified function"
  ! readelf -SW "$binary" | grep ' \.comment ' >/dev/null || fail "the packaged $name has a .comment section"
done
readelf -dW "$work/deb/usr/bin/pixlor" | grep 'FLAGS_1.*PIE' >/dev/null || fail "the packaged program is not position-independent"

echo "-- lintian"
# Errors and warnings fail; the overrides, each with its reason, ship in the
# package. Informational tags are shown, not counted.
lintian --display-info --fail-on error,warning "${debs[@]}" || fail "lintian found errors or warnings"
echo "-- man pages, install and packages checked"
