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
