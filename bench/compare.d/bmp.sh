#!/usr/bin/env bash
# Portrait 24-bit BMPs of three sizes: kestrune-cli against ImageMagick, GraphicsMagick and
# vips turning the same file a quarter turn, whole process, median of 5 runs; then
# kestrune-cli's peak memory against its goal of 2.5 x (width x height x 4) + 32 MiB.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
work="$KESTRUNE_BENCH_WORK/bmp"
mkdir -p "$work"
runs=${RUNS:-5}
printf '%-11s %9s %9s %9s %9s %8s %10s %10s\n' size kestrune imagick gm vips best/k peak_MiB goal_MiB
for size in 480x640 1536x2048 3024x4032; do
  w=${size%x*} h=${size#*x}
  in="$work/in-$size.bmp"
  convert-im6.q16 -size "$size" plasma:fractal -seed 1 -type TrueColor "BMP3:$in" 2>/dev/null ||
    convert-im6.q16 -size "$size" gradient:red-blue -type TrueColor "BMP3:$in"
  rm -f "$work"/in-"${size}"_PSP.bmp
  # A turned picture replaces its earlier output, so every run does the whole job.
  k=$(median_seconds $runs "$KESTRUNE_CLI" "$in")
  im=$(median_seconds $runs convert-im6.q16 "$in" -rotate 90 "$work/im.bmp")
  gm=$(median_seconds $runs gm convert "$in" -rotate 90 "$work/gm.bmp")
  vips=$(median_seconds $runs vips rot "$in" "$work/vips.bmp" d90)
  best=$(printf '%s\n' "$im" "$gm" "$vips" | sort -g | head -n 1)
  rm -f "$work/in-${size}_PSP.bmp"
  peak=$(peak_mib "$KESTRUNE_CLI" "$in")
  goal=$(echo "$w $h" | awk '{printf "%.1f", 2.5 * $1 * $2 * 4 / 1048576 + 32}')
  printf '%-11s %9.3f %9.3f %9.3f %9.3f %8s %10s %10s\n' "$size" "$k" "$im" "$gm" "$vips" "$(ratio "$best" "$k")" "$peak" "$goal"
done
