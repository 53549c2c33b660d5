#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The thread budget on a batch of large PNGs: four 3024 x 4032 photos turned with -j 2 in one
# call, kestrune-cli against an earlier build when KESTRUNE_BEFORE_CLI names one (a build
# from before the budget started a deflate thread per processor in each file at work). The
# ways run in turns, RUNS times (default 5); printed per way: the median wall-clock and CPU
# (user + system) seconds, the peak memory of one run, and the most threads the process had
# at once (its thread count read from /proc every 20 ms).
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
runs=${RUNS:-5}
work="$KESTRUNE_BENCH_WORK/budget"
mkdir -p "$work/in" "$work/out"
for i in 1 2 3 4; do
  [ -f "$work/in/p$i.png" ] && continue
  convert-im6.q16 -seed "$i" -size 756x1008 plasma:fractal -blur 0x1 -resize '3024x4032!' \
    -seed "$i" -attenuate 0.5 +noise Gaussian -depth 8 -define png:color-type=2 \
    -define png:compression-level=1 "$work/in/p$i.png"
done

# one CLI: the batch, outputs removed first. Prints "wall cpu peak_MiB threads".
one() {
  rm -f "$work"/out/*
  local start end most=0 now
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/cpu" "$1" -j 2 --out-dir "$work/out" "$work"/in/*.png \
    >/dev/null 2>&1 &
  local timer=$!
  while kill -0 "$timer" 2>/dev/null; do
    for pid in $(pgrep -P "$timer"); do
      now=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      [ "${now:-0}" -gt "$most" ] && most=$now
    done
    sleep 0.02
  done
  wait "$timer"
  end=$(date +%s.%N)
  awk -v wall="$(echo "$end - $start" | bc -l)" -v most="$most" \
    '{print wall, $1 + $2, $3 / 1024, most}' "$work/cpu"
}

ways=(kestrune)
[ -n "${KESTRUNE_BEFORE_CLI:-}" ] && ways+=(before)
declare -A walls cpus peaks threads
for ((i = 0; i < runs; i++)); do
  for way in "${ways[@]}"; do
    cli=$KESTRUNE_CLI
    [ "$way" = before ] && cli=$KESTRUNE_BEFORE_CLI
    read -r wall cpu peak most < <(one "$cli")
    walls[$way]+="$wall "
    cpus[$way]+="$cpu "
    peaks[$way]=$peak
    threads[$way]=$(((${threads[$way]:-0} > most) ? ${threads[$way]:-0} : most))
  done
done
printf '%-22s %-10s %9s %8s %9s %8s\n' batch way wall_s cpu_s peak_MiB threads
for way in "${ways[@]}"; do
  printf '%-22s %-10s %9.3f %8.2f %9.1f %8d\n' "4 x 3024x4032 PNG -j 2" "$way" \
    "$(tr ' ' '\n' <<<"${walls[$way]}" | grep . | median)" \
    "$(tr ' ' '\n' <<<"${cpus[$way]}" | grep . | median)" "${peaks[$way]}" "${threads[$way]}"
done
echo "processors: $(nproc)"
