#!/usr/bin/env bash
# Times pixlor against cat on inputs it generates, and prints markdown tables:
# median times, the median of the per-round ratios to cat and of the time per
# frame above cat's, peak resident memory, full decoders on the same files,
# the ratios to Wuffs (the load average beside them: the machine may be
# shared), growth with size, many small files, start-up cost, and the LZW
# walk's instructions a code (callgrind, which load does not move).
#
#   bench/run.sh BUILD_DIR [DATA_DIR]
#
# BUILD_DIR is a build configured with -DPIXLORE_BENCH=ON. The inputs (about
# 1.5 GB) are written to DATA_DIR, by default $TMPDIR/pixlore-bench, and kept
# for the next run. Wuffs' GIF decoder, the fastest we know of, is timed
# beside when its single-file release is found: WUFFS_C, or by default
# ../shared/anchors/wuffs-v0.4.c beside the source tree; bench/wuffs_gif.c
# is built against it into BUILD_DIR (with CC, default cc), and so is the
# frames-mode table's bench/wuffs_frames.c, left out without it. RUNS sets the rounds per input (default 7), MANY_RUNS
# those of the many-files table (default 3). Everything runs on the one core
# BENCH_CPU (default 12) where taskset is installed and the core exists;
# BENCH_CPU= (empty) leaves the runs unpinned. The many-cores tables run
# on the cores BENCH_JOBS_CPUS (default 0-7), JOBS_RUNS rounds (default 7),
# and over a tree of TREE_COUNT files (default 1000000, about 4 GB of disk
# in 1 KB files) on every core, TREE_RUNS rounds (default 3).
set -euo pipefail

# Pinned to one core, so that each command and cat share the same one.
cpu=${BENCH_CPU-12}
if [ -z "${PIXLORE_BENCH_PINNED:-}" ] && [ -n "$cpu" ] && command -v taskset >/dev/null &&
   taskset -c "$cpu" true 2>/dev/null; then
  PIXLORE_BENCH_PINNED=$cpu exec taskset -c "$cpu" "$0" "$@"
fi

build=${1:?usage: bench/run.sh BUILD_DIR [DATA_DIR]}
data=${2:-${TMPDIR:-/tmp}/pixlore-bench}
runs=${RUNS:-7}
many_runs=${MANY_RUNS:-3}
many_count=10000
# The many-cores tables run on these cores, whatever the pinning above.
jobs_cpus=${BENCH_JOBS_CPUS:-0-7}
jobs_runs=${JOBS_RUNS:-7}
all_cpus=0-$(($(getconf _NPROCESSORS_ONLN) - 1))
tree_count=${TREE_COUNT:-1000000}
tree_runs=${TREE_RUNS:-3}
# Absolute, since the many-files rounds run in the directory of those files.
pixlor=$(cd "$build" && pwd)/pixlor
make_gif=$build/bench/pixlore_make_gif
source_dir=$(cd "$(dirname "$0")/.." && pwd)
sample=$source_dir/samples/sample.gif
for program in "$pixlor" "$make_gif"; do
  [ -x "$program" ] || { echo "no $program: build with -DPIXLORE_BENCH=ON first" >&2; exit 1; }
done
have_time=false
[ -x /usr/bin/time ] && have_time=true
$have_time || echo "(no /usr/bin/time: install the Debian package time for peak memory)" >&2

# The anchor: Wuffs, built here from its release, never part of the program.
wuffs_c=${WUFFS_C:-$source_dir/../shared/anchors/wuffs-v0.4.c}
wuffs=$build/bench/wuffs_gif
if [ -r "$wuffs_c" ]; then
  if [ ! -x "$wuffs" ] || [ "$wuffs" -ot "$wuffs_c" ] || [ "$wuffs" -ot "$source_dir/bench/wuffs_gif.c" ]; then
    echo "(building $wuffs from $wuffs_c)" >&2
    "${CC:-cc}" -O3 -std=c99 -D_POSIX_C_SOURCE=200809L -DWUFFS_IMPLEMENTATION \
      -DWUFFS_CONFIG__MODULES -DWUFFS_CONFIG__MODULE__BASE -DWUFFS_CONFIG__MODULE__GIF \
      -DWUFFS_CONFIG__MODULE__LZW -include "$wuffs_c" "$source_dir/bench/wuffs_gif.c" -o "$wuffs"
  fi
  wuffs_note="Wuffs: built from $wuffs_c. \`wuffs_gif frames\` reads the frame configs only (its
structure walk), \`wuffs_gif decode\` decodes every frame into an indexed pixel buffer."
else
  wuffs=
  wuffs_note="Wuffs: not timed, no release at $wuffs_c (set WUFFS_C to its wuffs-v0.4.c)."
fi
# Images in parallel, where the program has --jobs.
jobs=
"$pixlor" --help 2>/dev/null | grep -q -- '--jobs' && jobs=4

mkdir -p "$data"
# kind size file
inputs=(
  "large 200M large-200M.gif"
  "large 20M large-20M.gif"
  "small 100M small-100M.gif"
  "compressed 50M compressed-50M.gif"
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

# Runs a command on the cores $1, where taskset is installed.
on_cpus() {
  local cpus=$1
  shift
  if command -v taskset >/dev/null; then taskset -c "$cpus" "$@"; else "$@"; fi
}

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

# The median of one command's times, of its per-round ratios to cat
# (command 0) and of its per-round time above cat's divided by `frames`, as
# "milliseconds ratio nanoseconds-per-frame".
summary() {
  local index=$1 frames=${2:-1} round list=() ratios=() above=()
  for ((round = 0; round < runs; round++)); do
    list+=("${times[$index,$round]}")
    ratios+=("$(awk -v a="${times[$index,$round]}" -v b="${times[0,$round]}" 'BEGIN { print a / b }')")
    above+=("$(awk -v a="${times[$index,$round]}" -v b="${times[0,$round]}" -v f="$frames" \
      'BEGIN { print (a - b) * 1000 / f }')")
  done
  awk -v t="$(median "${list[@]}")" -v r="$(median "${ratios[@]}")" -v n="$(median "${above[@]}")" \
    'BEGIN { printf "%.1f %.2f %.0f", t / 1000, r, n }'
}

# The median over the rounds of command $1's time divided by command $2's.
paired_ratio() {
  local round ratios=()
  for ((round = 0; round < runs; round++)); do
    ratios+=("$(awk -v a="${times[$1,$round]}" -v b="${times[$2,$round]}" 'BEGIN { print a / b }')")
  done
  awk -v r="$(median "${ratios[@]}")" 'BEGIN { printf "%.2f", r }'
}

# The index in `labels` of the command labelled $1, or nothing.
index_of() {
  local index
  for index in "${!labels[@]}"; do
    if [ "${labels[index]}" = "$1" ]; then echo "$index"; fi
  done
}

# The 1-minute load average: beside each ratio, as the machine is shared.
load_average() { cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo "-"; }

# The images in a file, as pixlor counts them.
frame_count() { "$pixlor" -q "$1" | grep -c '^Image #' || true; }

commands=("cat" "$pixlor -q" "$pixlor" "$pixlor -c" "$pixlor -j")
labels=("cat FILE" "pixlor -q FILE" "pixlor FILE" "pixlor -c FILE" "pixlor -j FILE")
[ -n "$jobs" ] && { commands+=("$pixlor -c --jobs=$jobs"); labels+=("pixlor -c --jobs=$jobs FILE"); }
[ -n "$wuffs" ] && { commands+=("$wuffs frames" "$wuffs decode")
                     labels+=("wuffs_gif frames FILE" "wuffs_gif decode FILE"); }
command -v giftext >/dev/null && { commands+=("giftext"); labels+=("giftext FILE"); }
command -v gifsicle >/dev/null && { commands+=("gifsicle --info"); labels+=("gifsicle --info FILE"); }
# A full decoder, for scale: every pixel of every frame.
command -v gif2rgb >/dev/null &&
  { commands+=("gif2rgb -1 -o /dev/null"); labels+=("gif2rgb -1 -o /dev/null FILE"); }

echo "Rounds: $runs; times are medians; ratios and ns per frame above cat are medians of the"
echo "per-round figures against cat's time in the same round.${PIXLORE_BENCH_PINNED:+ Pinned to core $PIXLORE_BENCH_PINNED.}"
echo "$wuffs_note"
echo
echo "| input | command | time (ms) | ratio to cat | ns/frame above cat | peak RSS (KiB) |"
echo "|---|---|---:|---:|---:|---:|"
check=$(index_of "pixlor -c FILE")
json=$(index_of "pixlor -j FILE")
parallel=$(index_of "pixlor -c --jobs=$jobs FILE")
decoder=$(index_of "wuffs_gif decode FILE")
against_wuffs=()
for file in large-200M.gif small-100M.gif compressed-50M.gif; do
  frames=$(frame_count "$data/$file")
  load_before=$(load_average)
  time_rounds "$data/$file"
  load_after=$(load_average)
  for index in "${!commands[@]}"; do
    read -r ms ratio ns <<<"$(summary "$index" "$frames")"
    echo "| $file | \`${labels[index]}\` | $ms | $ratio | $ns | $(peak_rss ${commands[index]} "$data/$file") |"
  done
  row="| $file | $(paired_ratio "$json" "$check")"
  if [ -n "$decoder" ]; then
    row+=" | $(paired_ratio "$decoder" "$check")"
    [ -n "$parallel" ] && row+=" | $(paired_ratio "$decoder" "$parallel")"
  fi
  against_wuffs+=("$row | $load_before → $load_after |")
done

echo
echo "Ratios in the same rounds (medians of the per-round ratios):"
echo
heading="| input | \`-j\` time ÷ \`-c\` time"
rule="|---|---:"
if [ -n "$decoder" ]; then
  heading+=" | Wuffs decode ÷ \`-c\`"
  rule+="|---:"
  [ -n "$parallel" ] && { heading+=" | Wuffs decode ÷ \`-c --jobs=$jobs\`"; rule+="|---:"; }
fi
echo "$heading | load average (1 min), before → after |"
echo "$rule|---:|"
printf '%s\n' "${against_wuffs[@]}"

# ImageMagick holds every frame of 100 MB of small frames at once and takes
# minutes over it, so the decoders are compared on the 1 MB file as well.
convert_to_null() { convert "$1" null:; }
commands=("cat" "$pixlor -q" "$pixlor -c")
labels=("cat FILE" "pixlor -q FILE" "pixlor -c FILE")
command -v gif2rgb >/dev/null &&
  { commands+=("gif2rgb -1 -o /dev/null"); labels+=("gif2rgb -1 -o /dev/null FILE"); }
command -v convert >/dev/null && { commands+=("convert_to_null"); labels+=("convert FILE null:"); }
echo
echo "Full decoders on the 1 MB file of small frames:"
echo
echo "| input | command | time (ms) | ratio to cat | ns/frame above cat |"
echo "|---|---|---:|---:|---:|"
file=small-1M.gif
frames=$(frame_count "$data/$file")
time_rounds "$data/$file"
for index in "${!commands[@]}"; do
  read -r ms ratio ns <<<"$(summary "$index" "$frames")"
  echo "| $file | \`${labels[index]}\` | $ms | $ratio | $ns |"
done

echo
echo "Growth with size (small frames):"
echo
echo "| input | bytes | \`cat\` (ms) | \`pixlor -q\` (ms) | ns/byte | \`pixlor\` (ms) | ns/byte | peak RSS \`pixlor\` / \`-c\` / \`-j\` (KiB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
commands=("cat" "$pixlor -q" "$pixlor")
for file in small-1M.gif small-100M.gif small-1G.gif; do
  time_rounds "$data/$file"
  bytes=$(stat -c %s "$data/$file")
  read -r cat_ms _ <<<"$(summary 0)"
  read -r quiet_ms _ <<<"$(summary 1)"
  read -r report_ms _ <<<"$(summary 2)"
  awk -v f="$file" -v b="$bytes" -v c="$cat_ms" -v q="$quiet_ms" -v r="$report_ms" \
    -v m="$(peak_rss "$pixlor" "$data/$file") / $(peak_rss "$pixlor" -c "$data/$file") / $(peak_rss "$pixlor" -j "$data/$file")" \
    'BEGIN { printf "| %s | %d | %.1f | %.1f | %.2f | %.1f | %.2f | %s |\n",
             f, b, c, q, q * 1e6 / b, r, r * 1e6 / b, m }'
done

echo
echo "Many small files: $many_count GIFs of about 5 KB (small frames), one process per file"
echo "(xargs -n 1) and all in one run; medians of $many_runs rounds:"
echo
many=$data/many-5k
if [ ! -s "$many/list" ]; then
  echo "(writing $many)" >&2
  mkdir -p "$many"
  for ((i = 0; i < many_count; i++)); do "$make_gif" small 5k "$many/$i.gif"; done
  (cd "$many" && ls -- *.gif >list)
fi
many_bytes=$(cd "$many" && xargs cat <list | wc -c)
many_commands=("xargs -n 1 cat" "xargs -n 1 $pixlor -c" "xargs -n 1 $pixlor -q" "xargs cat" "xargs $pixlor -c")
many_labels=("cat, one process per file" "pixlor -c, one process per file" "pixlor -q, one process per file"
             "cat, all in one run" "pixlor -c, all in one run")
command -v giftext >/dev/null &&
  { many_commands+=("xargs -n 1 giftext"); many_labels+=("giftext, one process per file"); }
declare -A many_times
(cd "$many"
 for ((round = 0; round < many_runs; round++)); do
   for index in "${!many_commands[@]}"; do
     start=$(now_us)
     ${many_commands[index]} <list >/dev/null 2>&1 || true
     echo "$index $round $(($(now_us) - start))"
   done
 done) >"$many/times"
while read -r index round us; do many_times[$index,$round]=$us; done <"$many/times"
echo "| command | total (ms) | per file (µs) |"
echo "|---|---:|---:|"
for index in "${!many_commands[@]}"; do
  list=()
  for ((round = 0; round < many_runs; round++)); do list+=("${many_times[$index,$round]}"); done
  awk -v t="$(median "${list[@]}")" -v n="$many_count" -v l="${many_labels[index]}" \
    'BEGIN { printf "| %s | %.1f | %.1f |\n", l, t / 1000, t / n }'
done
echo
echo "($many_count files, $many_bytes bytes in all.)"

echo
echo "Many files on many cores: the same $many_count files in one run with --files0-from, by"
echo "the number of jobs, on the cores $jobs_cpus; medians of $jobs_runs rounds taken in turn,"
echo "the speed-up the median of the per-round ratios to --jobs=1; CPU time (user and system, of all"
echo "the threads) tells what the jobs cost whatever else keeps the cores busy:"
echo
printf '%s\0' $(cat "$many/list") >"$many/list0"
jobs_counts=(1 2 4 8)
declare -A jobs_times
(cd "$many"
 for ((round = 0; round < jobs_runs; round++)); do
   for jobs in "${jobs_counts[@]}"; do
     for mode in "-c -q" -j; do
       start=$(now_us)
       if $have_time; then
         on_cpus "$jobs_cpus" /usr/bin/time -f '%U %S' -o cpu-time "$pixlor" $mode --jobs="$jobs" \
           --files0-from=list0 >/dev/null || true
       else
         on_cpus "$jobs_cpus" "$pixlor" $mode --jobs="$jobs" --files0-from=list0 >/dev/null || true
         echo "0 0" >cpu-time
       fi
       echo "$mode $jobs $round $(($(now_us) - start)) $(awk '{ print ($1 + $2) * 1e6 }' cpu-time)"
     done
   done
 done) >"$many/jobs-times"
declare -A jobs_cpu
while read -r mode jobs round us cpu; do
  jobs_times[$mode,$jobs,$round]=$us
  jobs_cpu[$mode,$jobs,$round]=$cpu
done < <(sed 's/^-c -q /-c /' "$many/jobs-times")
echo "| command | --jobs | total (ms) | per file (µs) | speed-up | CPU time (ms) | CPU time to --jobs=1 |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for mode in -c -j; do
  for jobs in "${jobs_counts[@]}"; do
    list=()
    ratios=()
    cpus=()
    cpu_ratios=()
    for ((round = 0; round < jobs_runs; round++)); do
      list+=("${jobs_times[$mode,$jobs,$round]}")
      ratios+=("$(awk -v a="${jobs_times[$mode,1,$round]}" -v b="${jobs_times[$mode,$jobs,$round]}" \
        'BEGIN { print a / b }')")
      cpus+=("${jobs_cpu[$mode,$jobs,$round]}")
      cpu_ratios+=("$(awk -v a="${jobs_cpu[$mode,$jobs,$round]}" -v b="${jobs_cpu[$mode,1,$round]}" \
        'BEGIN { print (b > 0 ? a / b : 0) }')")
    done
    awk -v t="$(median "${list[@]}")" -v n="$many_count" -v r="$(median "${ratios[@]}")" \
      -v c="$(median "${cpus[@]}")" -v cr="$(median "${cpu_ratios[@]}")" -v m="$mode" -v j="$jobs" \
      'BEGIN { printf "| `pixlor %s --files0-from=list` | %d | %.1f | %.2f | %.2f | %.0f | %.2f |\n",
               m == "-c" ? "-c -q" : m, j, t / 1000, t / n, r, c / 1000, cr }'
  done
done

echo
echo "A tree of $tree_count files of about 1 KB, through \`find -print0 | pixlor --files0-from=-\`"
echo "with the default number of jobs ($(getconf _NPROCESSORS_ONLN) online processors here, on every core); the median of"
echo "$tree_runs rounds, and the peak resident memory of pixlor:"
echo
tree=$data/tree-$tree_count
if [ ! -s "$tree/done" ]; then
  echo "(writing $tree)" >&2
  rm -rf "$tree"
  "$make_gif" tree 1k "$tree_count" "$tree"
  date >"$tree/done"
fi
echo "| command | total (s) | per file (µs) | peak RSS (KiB) |"
echo "|---|---:|---:|---:|"
for mode in "-c -q" -j; do
  list=()
  for ((round = 0; round < tree_runs; round++)); do
    start=$(now_us)
    find "$tree" -name '*.gif' -print0 | on_cpus "$all_cpus" "$pixlor" $mode --files0-from=- >/dev/null || true
    list+=("$(($(now_us) - start))")
  done
  rss=-
  $have_time && rss=$(find "$tree" -name '*.gif' -print0 |
    on_cpus "$all_cpus" /usr/bin/time -v "$pixlor" $mode --files0-from=- 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }')
  awk -v t="$(median "${list[@]}")" -v n="$tree_count" -v m="$mode" -v r="$rss" \
    'BEGIN { printf "| `find TREE -name \x27*.gif\x27 -print0 \\| pixlor %s --files0-from=-` | %.2f | %.2f | %s |\n",
             m, t / 1e6, t / n, r }'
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

echo
echo "Frames mode: \`pixlor --frames\` against Wuffs' decode of every frame onto a canvas with"
echo "the same PNG writing (libspng, the same settings), bench/wuffs_frames.c:"
echo
if [ -r "$wuffs_c" ]; then
  anchor=$data/wuffs_frames
  source=$(cd "$(dirname "$0")" && pwd)/wuffs_frames.c
  if [ ! "$anchor" -nt "$source" ] || [ ! "$anchor" -nt "$wuffs_c" ]; then
    cc -O3 -DWUFFS_C="\"$wuffs_c\"" "$source" -o "$anchor" -lspng
  fi
  mkdir -p "$data/frames-wuffs" "$data/frames-pixlor"
  commands=("$anchor $data/frames-wuffs" "$pixlor --frames=$data/frames-pixlor")
  labels=("wuffs_frames DIR FILE" "pixlor --frames=DIR FILE")
  echo "| input | command | time (ms) | ratio to Wuffs | ns/frame above Wuffs |"
  echo "|---|---|---:|---:|---:|"
  for file in small-1M.gif large-20M.gif; do
    frames=$(frame_count "$data/$file")
    time_rounds "$data/$file"
    for index in "${!commands[@]}"; do
      read -r ms ratio ns <<<"$(summary "$index" "$frames")"
      echo "| $file | \`${labels[index]}\` | $ms | $ratio | $ns |"
    done
  done
  rm -rf "$data/frames-wuffs" "$data/frames-pixlor"
else
  echo "(left out: no Wuffs release at $wuffs_c)"
fi

# Instructions, which the load on a shared machine does not move: the LZW
# walk's a code, counted by callgrind over the walk bench's inputs.
echo
echo "Instructions a code in the LZW walk (bench/lzw_instructions.sh, callgrind):"
echo
if command -v valgrind >/dev/null && [ -x "$build/bench/pixlore_lzw_bench" ]; then
  echo '```'
  "$source_dir/bench/lzw_instructions.sh" "$build"
  echo '```'
else
  echo "(left out: no valgrind, or no $build/bench/pixlore_lzw_bench)"
fi
