#!/usr/bin/env bash
# The package as npm packs it: its files, and a program that imports it by
# its name, as a user's would, gets pixlor -j's line and the frames.
#
#   package.sh NPM NODE PACKAGE_DIR PIXLOR
set -euo pipefail
npm=$1 node=$2 package=$(cd "$3" && pwd) pixlor=$(realpath "$4")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && "$npm" pack --offline --silent "$package" >packed)
tarball="$scratch/$(cat "$scratch/packed")"
listed=$(tar -tzf "$tarball" | sort | tr '\n' ' ')
expected="package/package.json package/pixlore.d.ts package/pixlore.mjs package/pixlore_module.mjs "
[ "$listed" = "$expected" ] || { echo "the package holds: $listed"; exit 1; }

mkdir -p "$scratch/user/node_modules/pixlore"
tar -xzf "$tarball" -C "$scratch/user/node_modules/pixlore" --strip-components=1
# A 1x1 GIF, its pixel white (index 1), whose file ends without a trailer.
printf 'GIF89a\1\0\1\0\200\0\0\0\0\0\377\377\377,\0\0\0\0\1\0\1\0\0\2\2L\1\0' >"$scratch/user/one.gif"
cat >"$scratch/user/use.mjs" <<'JS'
import { readFileSync } from 'node:fs';
import { checkLine, frames } from 'pixlore';
const bytes = readFileSync('one.gif');
process.stdout.write(await checkLine(bytes, { name: 'one.gif' }));
const made = await frames(bytes);
console.log(made.frames.length, Array.from(made.frames[0].rgba).join(','));
JS
cd "$scratch/user"
got=$("$node" use.mjs)
want="$("$pixlor" -j one.gif)
1 255,255,255,255"
[ "$got" = "$want" ] || { printf 'got:\n%s\nwanted:\n%s\n' "$got" "$want"; exit 1; }
echo "the package packs, and imports by its name"
