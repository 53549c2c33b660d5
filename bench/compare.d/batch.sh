#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Batches: 200 small portrait JPEGs (480 x 640, quality 90) turned in one call, kestrune-cli
# with -j 1 (one file after another) against -j 2 and -j on every processor, and mogrify as
# the peer. The runs go in turns (-j 1, then each other way, RUNS times, default 5), so that
# load from other work on a shared machine falls on every way alike; the ratio is the median
# of the per-turn ratios to -j 1. Beside the wall clock: median CPU seconds (user + system)
# and peak memory of one run.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
runs=${RUNS:-5}
work="$KESTRUNE_BENCH_WORK/batch"
mkdir -p "$work/many" "$work/out"
cd "$work"

if [ ! -f many/p199.jpg ]; then
  convert-im6.q16 -seed 7 -size 480x640 plasma:fractal -blur 0x0.8 -attenuate 0.4 \
    +noise Gaussian -sampling-factor 2x2 -quality 90 many/p0.jpg
  for i in $(seq 1 199); do cp many/p0.jpg "many/p$i.jpg"; done
fi

processors=$(nproc)
ways=("-j 1" "-j 2")
[ "$processors" -gt 2 ] && ways+=("-j $processors")
ways+=(mogrify)

# one WAY: a whole batch, outputs removed first. Prints "wall cpu".
one() {
  rm -f out/*
  local start end
  start=$(date +%s.%N)
  if [ "$1" = mogrify ]; then
    /usr/bin/time -f '%U %S %M' -o cpu mogrify-im6.q16 -path out -rotate 90 -quality 100 \
      many/*.jpg >/dev/null 2>&1
  else
    # shellcheck disable=SC2086
    /usr/bin/time -f '%U %S %M' -o cpu "$KESTRUNE_CLI" $1 --quality 100 --out-dir out \
      many/*.jpg >/dev/null 2>&1
  fi
  end=$(date +%s.%N)
  awk -v wall="$(echo "$end - $start" | bc -l)" '{print wall, $1 + $2, $3 / 1024}' cpu
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

declare -A walls cpus peaks turn_ratios
for ((i = 0; i < runs; i++)); do
  base=""
  for way in "${ways[@]}"; do
    read -r wall cpu peak < <(one "$way")
    walls[$way]+="$wall "
    cpus[$way]+="$cpu "
    peaks[$way]=$peak
    [ -z "$base" ] && base=$wall
    turn_ratios[$way]+="$(ratio "$wall" "$base") "
  done
done

printf '%-14s %-10s %9s %8s %9s %10s\n' batch way seconds cpu_s peak_MiB "x -j 1"
for way in "${ways[@]}"; do
  printf '%-14s %-10s %9.3f %8.3f %9.1f %10s\n' 200x480x640 "$way" \
    "$(tr ' ' '\n' <<<"${walls[$way]}" | grep . | median)" \
    "$(tr ' ' '\n' <<<"${cpus[$way]}" | grep . | median)" "${peaks[$way]}" \
    "$(tr ' ' '\n' <<<"${turn_ratios[$way]}" | grep . | median)"
done
