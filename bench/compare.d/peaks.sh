#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of the default turn at every size: kestrune-cli (and the build before this one
# when KESTRUNE_BEFORE_CLI names it) against vips and ImageMagick turning the same portrait
# photo stand-in (see png.sh) in PNG, JPEG and BMP, at 0.5, 2, 8, 32 and 64 megapixels
# (KESTRUNE_PEAK_SIZES overrides the list, in megapixels). Each tool runs once per picture;
# printed: peak resident memory in MiB, and Kestrune's peak against vips'.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
IM=convert-im6.q16
work="$KESTRUNE_BENCH_WORK/peaks"
mkdir -p "$work/in" "$work/out"
sizes=${KESTRUNE_PEAK_SIZES:-0.5 2 8 32 64}

printf '%-6s %-5s %9s %9s %9s %9s %12s\n' MP format kestrune before vips magick kestrune/vips
for mp in $sizes; do
  # Portrait, 3 : 4.
  width=$(awk -v mp="$mp" 'BEGIN {printf "%d", sqrt(mp * 1e6 * 3 / 4)}')
  height=$((width * 4 / 3))
  base="$work/in/photo-${width}x${height}"
  if [ ! -f "$base.png" ]; then
    $IM -seed 7 -size "$((width / 4))x$((height / 4))" plasma:fractal -blur 0x1 \
      -resize "${width}x${height}!" -seed 7 -attenuate 0.5 +noise Gaussian -depth 8 \
      -define png:color-type=2 -define png:compression-level=1 "$base.png"
    $IM "$base.png" -quality 90 "$base.jpg"
    $IM "$base.png" -type TrueColor "BMP3:$base.bmp"
  fi
  for format in png jpg bmp; do
    input="$base.$format"
    rm -f "$work/out"/*
    declare -A peak=()
    peak[kestrune]=$(peak_mib "$KESTRUNE_CLI" --out-dir "$work/out" "$input")
    peak[before]=n/a
    [ -n "${KESTRUNE_BEFORE_CLI:-}" ] &&
      peak[before]=$(peak_mib "$KESTRUNE_BEFORE_CLI" --out-dir "$work/out" "$input")
    peak[vips]=$(peak_mib vips rot "$input" "$work/out/vips.$format" d90)
    peak[magick]=$(peak_mib $IM "$input" -rotate 90 "$work/out/magick.$format")
    printf '%-6s %-5s %9s %9s %9s %9s %12s\n' "$mp" "$format" "${peak[kestrune]}" \
      "${peak[before]}" "${peak[vips]}" "${peak[magick]}" "$(ratio "${peak[kestrune]}" "${peak[vips]}")"
  done
done
