#!/usr/bin/env bash
# Many files against the floor: pixlor -c and -j over the same 5 KB files
# with --jobs=N, beside bench/read_floor.cpp's N threads that only open,
# read whole and close each file; warm (the files in the page cache) and
# cold (each round first drops the pages of these files alone, with
# posix_fadvise DONTNEED). For each N: pixlor's speed-up over N=1 divided
# by the floor's, CPU time (user and system) at N divided by at 1, and
# the time per file divided by the floor's. Every figure is the median of
# the per-round ratios, commands taken in turn within a round; the load
# average is printed beside each row, since the machine may be shared.
#
#   bench/floor.sh BUILD_DIR [DATA_DIR]
#
# BUILD_DIR is a build configured with -DPIXLORE_BENCH=ON. COUNT files
# (default 10000) are written to DATA_DIR (default $TMPDIR/pixlore-bench)
# and kept. RUNS rounds (default 7), on the cores FLOOR_CPUS (default 0-7).
set -euo pipefail

build=${1:?usage: bench/floor.sh BUILD_DIR [DATA_DIR]}
data=${2:-${TMPDIR:-/tmp}/pixlore-bench}
runs=${RUNS:-7}
count=${COUNT:-10000}
cpus=${FLOOR_CPUS:-0-7}
pixlor=$(cd "$build" && pwd)/pixlor
floor=$(cd "$build" && pwd)/bench/pixlore_read_floor
make_gif=$build/bench/pixlore_make_gif
for program in "$pixlor" "$floor" "$make_gif"; do
  [ -x "$program" ] || { echo "no $program: build with -DPIXLORE_BENCH=ON first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the Debian package time)" >&2; exit 1; }

files=$data/floor-5k-$count
if [ ! -s "$files/list0" ]; then
  echo "(writing $files)" >&2
  mkdir -p "$files"
  for ((i = 0; i < count; i++)); do "$make_gif" small 5k "$files/$i.gif"; done
  (cd "$files" && for ((i = 0; i < count; i++)); do printf '%s\0' "$i.gif"; done >list0)
fi

on_cpus() { if command -v taskset >/dev/null; then taskset -c "$cpus" "$@"; else "$@"; fi; }
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
now_us() { echo "${EPOCHREALTIME/./}"; }

# One run of "$@" in the files' folder: "wall-µs cpu-µs".
timed() {
  local start
  start=$(now_us)
  on_cpus /usr/bin/time -f '%U %S' -o "$files/cpu-time" "$@" >/dev/null 2>&1 || true
  echo "$(($(now_us) - start)) $(awk '{ printf "%d", ($1 + $2) * 1e6 }' "$files/cpu-time")"
}

counts=(1 2 4 8)
tools=(floor check json)
declare -A values load  # values[wall|cpu,cache,tool,N,round], in µs
cd "$files"
for cache in warm cold; do
  cat -- *.gif >/dev/null
  for ((round = 0; round < runs; round++)); do
    for n in "${counts[@]}"; do
      for ((k = 0; k < ${#tools[@]}; k++)); do
        tool=${tools[(round + k) % ${#tools[@]}]}
        [ "$cache" = cold ] && "$floor" drop list0
        case $tool in
          floor) read -r w c <<<"$(timed "$floor" "$n" list0)" ;;
          check) read -r w c <<<"$(timed "$pixlor" -c -q --jobs="$n" --files0-from=list0)" ;;
          json) read -r w c <<<"$(timed "$pixlor" -j --jobs="$n" --files0-from=list0)" ;;
        esac
        values[wall,$cache,$tool,$n,$round]=$w
        values[cpu,$cache,$tool,$n,$round]=$c
      done
      load[$cache,$n,$round]=$(cut -d' ' -f1 /proc/loadavg)
    done
  done
done

# The median over the rounds of the awk expression $1 of a, b (and c, d):
# the values whose keys are $2, $3 (and $4, $5), R standing for the round.
ratio_median() {
  local expr=$1 c_key=${4:-$2} d_key=${5:-$3} round list=()
  for ((round = 0; round < runs; round++)); do
    list+=("$(awk -v a="${values[${2//R/$round}]}" -v b="${values[${3//R/$round}]}" \
      -v c="${values[${c_key//R/$round}]}" -v d="${values[${d_key//R/$round}]}" \
      "BEGIN { print (b > 0 && d > 0) ? $expr : \"nan\" }")")
  done
  median "${list[@]}"
}

echo "$count files of about 5 KB, on the cores $cpus, $runs rounds; medians of per-round ratios."
echo
echo "| cache | N | mode | speed-up | floor's speed-up | speed-up ÷ floor's | CPU at N ÷ at 1 | per file ÷ floor's | load average |"
echo "|---|---:|---|---:|---:|---:|---:|---:|---:|"
for cache in warm cold; do
  for n in "${counts[@]}"; do
    loads=()
    for ((round = 0; round < runs; round++)); do loads+=("${load[$cache,$n,$round]}"); done
    for tool in check json; do
      mode=$([ "$tool" = check ] && echo "-c" || echo "-j")
      speed=$(ratio_median 'a / b' "wall,$cache,$tool,1,R" "wall,$cache,$tool,$n,R")
      floor_speed=$(ratio_median 'a / b' "wall,$cache,floor,1,R" "wall,$cache,floor,$n,R")
      relative=$(ratio_median '(a / b) / (c / d)' "wall,$cache,$tool,1,R" "wall,$cache,$tool,$n,R" \
        "wall,$cache,floor,1,R" "wall,$cache,floor,$n,R")
      cpu_ratio=$(ratio_median 'a / b' "cpu,$cache,$tool,$n,R" "cpu,$cache,$tool,1,R")
      per_file=$(ratio_median 'a / b' "wall,$cache,$tool,$n,R" "wall,$cache,floor,$n,R")
      # shellcheck disable=SC2016
      printf '| %s | %d | `%s` | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n' "$cache" "$n" "$mode" \
        "$speed" "$floor_speed" "$relative" "$cpu_ratio" "$per_file" "$(median "${loads[@]}")"
    done
  done
done
