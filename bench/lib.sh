# SPDX-License-Identifier: MIT
# Shared by the comparison scripts in bench/compare.d/: timing and peak memory of whole
# processes. Sourced, not run.

# median_seconds RUNS COMMAND...: runs the command RUNS times (output discarded) and prints
# the median wall-clock time in seconds.
median_seconds() {
  local runs=$1 times=() i start end
  shift
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
}

# peak_mib COMMAND...: runs the command once and prints its peak resident memory in MiB.
peak_mib() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.1f\n", $1/1024}'
}

# ratio A B: A / B with two decimals.
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f\n", $1/$2; else print "n/a" }'; }

# wall_cpu COMMAND...: runs the command once (output discarded) and prints its wall-clock
# and CPU (user + system) seconds.
wall_cpu() {
  local file
  file=$(mktemp)
  /usr/bin/time -o "$file" -f '%e %U %S' "$@" >/dev/null 2>&1 || true
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$file"
  rm -f "$file"
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# in_turns RUNS TOOL...: runs each tool's command (the exported function run_<TOOL>, with
# dashes as underscores, in a fresh bash: the variables it uses must be exported) once per round, in turns, RUNS rounds; then sets wall[TOOL] and cpu[TOOL]
# (associative arrays the caller declares) to the medians. Turns keep a noisy, shared
# machine's load alike for every tool.
in_turns() {
  local runs=$1 round tool times
  shift
  declare -A walls=() cpus=()
  for ((round = 0; round < runs; round++)); do
    for tool in "$@"; do
      times=$(wall_cpu bash -c "run_${tool//-/_}")
      walls[$tool]+="${times% *}"$'\n'
      cpus[$tool]+="${times#* }"$'\n'
    done
  done
  for tool in "$@"; do
    wall[$tool]=$(printf '%s' "${walls[$tool]}" | median)
    cpu[$tool]=$(printf '%s' "${cpus[$tool]}" | median)
  done
}
