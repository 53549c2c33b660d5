#!/usr/bin/env bash
# Portrait 256-colour GIFs of three sizes: kestrune-cli against ImageMagick, GraphicsMagick,
# vips and gifsicle (which keeps the palette and so does less work), whole process, median
# of $RUNS runs (default 5); then kestrune-cli's peak memory against its goal.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
work="$KESTRUNE_BENCH_WORK/gif"
mkdir -p "$work"
runs=${RUNS:-5}
printf '%-11s %9s %9s %9s %9s %9s %8s %8s %10s %10s\n' size kestrune imagick gm vips gifsicle im/k gifs/k peak_MiB goal_MiB
for size in 480x640 1536x2048 3024x4032; do
  w=${size%x*} h=${size#*x}
  in="$work/in-$size.gif"
  convert-im6.q16 -size "$size" plasma:fractal -seed 1 -colors 256 "$in" 2>/dev/null ||
    convert-im6.q16 -size "$size" gradient:red-blue -colors 256 "$in"
  out="$work/in-${size}_PSP.gif"
  # A turned picture replaces its earlier output, so every run does the whole job.
  k=$(median_seconds "$runs" "$KESTRUNE_CLI" "$in")
  im=$(median_seconds "$runs" convert-im6.q16 "$in" -rotate 90 "$work/im.gif")
  gm=$(median_seconds "$runs" gm convert "$in" -rotate 90 "$work/gm.gif")
  vips=$(median_seconds "$runs" vips rot "$in" "$work/vips.gif" d90)
  gifs=$(median_seconds "$runs" gifsicle --rotate-90 "$in" -o "$work/gifsicle.gif")
  rm -f "$out"
  peak=$(peak_mib "$KESTRUNE_CLI" "$in")
  goal=$(echo "$w $h" | awk '{printf "%.1f", 2.5 * $1 * $2 * 4 / 1048576 + 32}')
  printf '%-11s %9.3f %9.3f %9.3f %9.3f %9.3f %8s %8s %10s %10s\n' "$size" "$k" "$im" "$gm" "$vips" "$gifs" \
    "$(ratio "$im" "$k")" "$(ratio "$gifs" "$k")" "$peak" "$goal"
done
