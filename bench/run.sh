#!/usr/bin/env bash
# Times pixlor against cat on inputs it generates, and prints markdown tables:
# median times, the median of the per-round ratios to cat, peak resident
# memory, growth with size, and start-up cost.
#
#   bench/run.sh BUILD_DIR [DATA_DIR]
#
# BUILD_DIR is a build configured with -DPIXLORE_BENCH=ON. The inputs (about
# 1.3 GB) are written to DATA_DIR, by default $TMPDIR/pixlore-bench, and kept
# for the next run. RUNS sets the rounds per input (default 7).
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR [DATA_DIR]}
data=${2:-${TMPDIR:-/tmp}/pixlore-bench}
runs=${RUNS:-7}
pixlor=$build/pixlor
make_gif=$build/bench/pixlore_make_gif
sample=$(cd "$(dirname "$0")/.." && pwd)/samples/sample.gif
for program in "$pixlor" "$make_gif"; do
  [ -x "$program" ] || { echo "no $program: build with -DPIXLORE_BENCH=ON first" >&2; exit 1; }
done
have_time=false
[ -x /usr/bin/time ] && have_time=true
$have_time || echo "(no /usr/bin/time: install the Debian package time for peak memory)" >&2

mkdir -p "$data"
# kind size file
inputs=(
  "large 200M large-200M.gif"
  "small 100M small-100M.gif"
  "small 1M small-1M.gif"
  "small 1G small-1G.gif"
)
for input in "${inputs[@]}"; do
  read -r kind size file <<<"$input"
  if [ ! -s "$data/$file" ]; then
    echo "(writing $data/$file)" >&2
    "$make_gif" "$kind" "$size" "$data/$file.part"
    mv "$data/$file.part" "$data/$file"
  fi
done

now_us() { echo "${EPOCHREALTIME/./}"; }

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak resident set size of one run, in KiB.
peak_rss() {
  if $have_time; then
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
  else
    echo "-"
  fi
}

# Times each command of the global array `commands` on $1, in turn, `runs`
# rounds, starting each round one command later; fills `times` (microseconds
# by command index and round).
declare -A times
time_rounds() {
  local file=$1 count=${#commands[@]} round position index start
  cat "$file" >/dev/null  # into the page cache: every command reads from memory
  for ((round = 0; round < runs; round++)); do
    for ((position = 0; position < count; position++)); do
      index=$(((round + position) % count))
      start=$(now_us)
      ${commands[index]} "$file" >/dev/null 2>&1 || true
      times[$index,$round]=$(($(now_us) - start))
    done
  done
}

# The median of one command's times, and of its per-round ratios to cat
# (command 0), as "milliseconds ratio".
summary() {
  local index=$1 round list=() ratios=()
  for ((round = 0; round < runs; round++)); do
    list+=("${times[$index,$round]}")
    ratios+=("$(awk -v a="${times[$index,$round]}" -v b="${times[0,$round]}" 'BEGIN { print a / b }')")
  done
  awk -v t="$(median "${list[@]}")" -v r="$(median "${ratios[@]}")" \
    'BEGIN { printf "%.1f %.2f", t / 1000, r }'
}

commands=("cat" "$pixlor -q" "$pixlor")
labels=("cat FILE" "pixlor -q FILE" "pixlor FILE")
command -v giftext >/dev/null && { commands+=("giftext"); labels+=("giftext FILE"); }
command -v gifsicle >/dev/null && { commands+=("gifsicle --info"); labels+=("gifsicle --info FILE"); }

echo "Rounds: $runs; times are medians; ratios are medians of the per-round ratios to cat."
echo
echo "| input | command | time (ms) | ratio to cat | peak RSS (KiB) |"
echo "|---|---|---:|---:|---:|"
for file in large-200M.gif small-100M.gif; do
  time_rounds "$data/$file"
  for index in "${!commands[@]}"; do
    read -r ms ratio <<<"$(summary "$index")"
    echo "| $file | \`${labels[index]}\` | $ms | $ratio | $(peak_rss ${commands[index]} "$data/$file") |"
  done
done

echo
echo "Growth with size (small frames):"
echo
echo "| input | bytes | \`cat\` (ms) | \`pixlor -q\` (ms) | ns/byte | \`pixlor\` (ms) | ns/byte | peak RSS \`pixlor\` (KiB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
commands=("cat" "$pixlor -q" "$pixlor")
for file in small-1M.gif small-100M.gif small-1G.gif; do
  time_rounds "$data/$file"
  bytes=$(stat -c %s "$data/$file")
  read -r cat_ms _ <<<"$(summary 0)"
  read -r quiet_ms _ <<<"$(summary 1)"
  read -r report_ms _ <<<"$(summary 2)"
  awk -v f="$file" -v b="$bytes" -v c="$cat_ms" -v q="$quiet_ms" -v r="$report_ms" \
    -v m="$(peak_rss "$pixlor" "$data/$file")" \
    'BEGIN { printf "| %s | %d | %.1f | %.1f | %.2f | %.1f | %.2f | %s |\n",
             f, b, c, q, q * 1e6 / b, r, r * 1e6 / b, m }'
done

echo
echo "Start-up: 1000 runs of each on the 43-byte sample, in batches of 100 taken in turn:"
echo
quiet_total=0
cat_total=0
for ((batch = 0; batch < 10; batch++)); do
  start=$(now_us)
  for ((i = 0; i < 100; i++)); do "$pixlor" -q "$sample" >/dev/null; done
  quiet_total=$((quiet_total + $(now_us) - start))
  start=$(now_us)
  for ((i = 0; i < 100; i++)); do cat "$sample" >/dev/null; done
  cat_total=$((cat_total + $(now_us) - start))
done
echo "| command | per run (µs) |"
echo "|---|---:|"
echo "| \`pixlor -q sample.gif\` | $((quiet_total / 1000)) |"
echo "| \`cat sample.gif\` | $((cat_total / 1000)) |"
awk -v q="$quiet_total" -v c="$cat_total" 'BEGIN { printf "\nRatio: %.2f\n", q / c }'
