#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Portrait 256-colour GIFs of three sizes: kestrune-cli against ImageMagick, GraphicsMagick,
# vips and gifsicle (which keeps the palette and so does less work), whole process, median
# of $RUNS runs (default 5); then kestrune-cli's peak memory against its goal and gifsicle's.
# With KESTRUNE_BEFORE_CLI set, that binary (an earlier build) is timed in the same run.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
work="$KESTRUNE_BENCH_WORK/gif"
mkdir -p "$work"
runs=${RUNS:-5}
before=${KESTRUNE_BEFORE_CLI:-}
printf '%-11s %9s %9s %9s %9s %9s %9s %8s %8s %8s %10s %10s %10s\n' size kestrune before imagick gm vips \
  gifsicle before/k im/k gifs/k peak_MiB gifs_MiB goal_MiB
for size in 480x640 1536x2048 3024x4032; do
  w=${size%x*} h=${size#*x}
  in="$work/in-$size.gif"
  convert-im6.q16 -size "$size" plasma:fractal -seed 1 -colors 256 "$in" 2>/dev/null ||
    convert-im6.q16 -size "$size" gradient:red-blue -colors 256 "$in"
  out="$work/in-${size}_PSP.gif"
  # A turned picture replaces its earlier output, so every run does the whole job.
  k=$(median_seconds "$runs" "$KESTRUNE_CLI" "$in")
  b=0
  [[ -n $before ]] && b=$(median_seconds "$runs" "$before" "$in")
  im=$(median_seconds "$runs" convert-im6.q16 "$in" -rotate 90 "$work/im.gif")
  gm=$(median_seconds "$runs" gm convert "$in" -rotate 90 "$work/gm.gif")
  vips=$(median_seconds "$runs" vips rot "$in" "$work/vips.gif" d90)
  gifs=$(median_seconds "$runs" gifsicle --rotate-90 "$in" -o "$work/gifsicle.gif")
  rm -f "$out"
  peak=$(peak_mib "$KESTRUNE_CLI" "$in")
  gifs_peak=$(peak_mib gifsicle --rotate-90 "$in" -o "$work/gifsicle.gif")
  goal=$(echo "$w $h" | awk '{printf "%.1f", 2.5 * $1 * $2 * 4 / 1048576 + 32}')
  printf '%-11s %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %8s %8s %8s %10s %10s %10s\n' "$size" "$k" "$b" "$im" "$gm" \
    "$vips" "$gifs" "$(ratio "$b" "$k")" "$(ratio "$im" "$k")" "$(ratio "$gifs" "$k")" "$peak" "$gifs_peak" "$goal"
done

# --lossless: every frame turned index for index, the work gifsicle --rotate-90 does, on the
# largest picture above and on a 24-frame 480x640 animation.
anim="$work/anim-480x640.gif"
convert-im6.q16 -size 480x640 -delay 8 -loop 0 $(for s in $(seq 1 24); do
  echo "plasma:fractal -seed $s"; done) -colors 256 "$anim" 2>/dev/null ||
  convert-im6.q16 -size 480x640 -delay 8 -loop 0 gradient:red-blue gradient:green-yellow \
    -colors 256 "$anim"
printf '\n%-15s %9s %9s %8s %10s %10s\n' lossless kestrune gifsicle gifs/k peak_MiB gifs_MiB
for in in "$work/in-3024x4032.gif" "$anim"; do
  k=$(median_seconds "$runs" "$KESTRUNE_CLI" --lossless "$in")
  gifs=$(median_seconds "$runs" gifsicle --rotate-90 "$in" -o "$work/gifsicle.gif")
  peak=$(peak_mib "$KESTRUNE_CLI" --lossless "$in")
  gifs_peak=$(peak_mib gifsicle --rotate-90 "$in" -o "$work/gifsicle.gif")
  printf '%-15s %9.3f %9.3f %8s %10s %10s\n' "$(basename "$in" .gif)" "$k" "$gifs" \
    "$(ratio "$gifs" "$k")" "$peak" "$gifs_peak"
done
