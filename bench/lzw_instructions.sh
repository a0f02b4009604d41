#!/usr/bin/env bash
# Counts the instructions the LZW walk spends a code on each input of the
# LZW bench: callgrind's count inside its walks (the joining of sub-blocks
# included), over their codes.
#
#   bench/lzw_instructions.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/lzw_instructions.sh BUILD_DIR}
bench=$build/bench/pixlore_lzw_bench
command -v valgrind >/dev/null || { echo "valgrind not installed" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pixlore-lzw-ir.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf '%-28s %12s %8s\n' input codes Ir/code
for name in $("$bench" --benchmark_list_tests); do
  valgrind --tool=callgrind --toggle-collect='*walk_once*' \
    --callgrind-out-file="$scratch/cg" "$bench" --benchmark_filter="^$name\$" \
    --benchmark_min_time=0 --benchmark_format=json >"$scratch/out.json" 2>/dev/null
  ir=$(awk '/^summary:/ { print $2 }' "$scratch/cg")
  python3 - "$scratch/out.json" "$ir" "$name" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
codes = run["codes_per_walk"] * run["iterations"]
print(f"{sys.argv[3]:<28} {codes:>12.0f} {int(sys.argv[2]) / codes:>8.2f}")
PY
done
