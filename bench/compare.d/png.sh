#!/usr/bin/env bash
# PNG: kestrune-cli against ImageMagick, GraphicsMagick and vips turning portrait PNG photos
# (whole process: read, quarter turn, write). Prints, per picture and tool, the median
# wall-clock time, peak memory and output size, then Kestrune's ratios and goals: faster
# than every peer, output at most 10 % larger than libpng's default settings give (level 6,
# Z_FILTERED, adaptive filters, written here by ImageMagick), peak memory at most
# 2.5 x (width x height x 4) + 32 MiB.
#
# The pictures are generated once: a plasma fractal, slightly blurred and scaled up, with
# Gaussian noise on top, which compresses much like a camera photo; the RGBA one adds an
# alpha gradient.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
IM=convert-im6.q16
work="$KESTRUNE_BENCH_WORK/png"
mkdir -p "$work/in" "$work/out"

photo() {  # photo WIDTH HEIGHT PATH
  [ -f "$3" ] && return 0
  $IM -seed 7 -size "$(($1 / 4))x$(($2 / 4))" plasma:fractal -blur 0x1 -resize "$1x$2!" \
    -seed 7 -attenuate 0.5 +noise Gaussian -depth 8 -define png:color-type=2 \
    -define png:compression-level=1 "$3"
}
photo 480 640 "$work/in/photo-480x640.png"
photo 1536 2048 "$work/in/photo-1536x2048.png"
photo 3024 4032 "$work/in/photo-3024x4032.png"
if [ ! -f "$work/in/rgba-1536x2048.png" ]; then
  $IM "$work/in/photo-1536x2048.png" \( -size 1536x2048 gradient:white-black \) -alpha off \
    -compose copy_opacity -composite -depth 8 -define png:color-type=6 \
    -define png:compression-level=1 "$work/in/rgba-1536x2048.png"
fi

printf '%-22s %-15s %9s %9s %12s\n' picture tool seconds peak_MiB bytes
for input in "$work/in/photo-480x640.png" "$work/in/photo-1536x2048.png" \
  "$work/in/photo-3024x4032.png" "$work/in/rgba-1536x2048.png"; do
  name=$(basename "$input" .png)
  size=${name#*-}
  width=${size%x*}
  height=${size#*x}
  runs=5
  [ "$width" -ge 3000 ] && runs=3
  out="$work/out"
  rm -f "$out"/*

  declare -A seconds=() peak=() bytes=()
  run_tool() {  # run_tool NAME OUTPUT COMMAND...
    local tool=$1 output=$2
    shift 2
    seconds[$tool]=$(median_seconds "$runs" "$@")
    peak[$tool]=$(peak_mib "$@")
    bytes[$tool]=$(stat -c %s "$output")
    printf '%-22s %-15s %9.3f %9.1f %12d\n' "$name" "$tool" "${seconds[$tool]}" "${peak[$tool]}" \
      "${bytes[$tool]}"
  }
  run_tool kestrune "$out/${name}_PSP.png" "$KESTRUNE_CLI" --out-dir "$out" "$input"
  run_tool imagemagick "$out/im.png" $IM "$input" -rotate 90 "$out/im.png"
  run_tool graphicsmagick "$out/gm.png" gm convert "$input" -rotate 90 "$out/gm.png"
  run_tool vips "$out/vips.png" vips rot "$input" "$out/vips.png" d90
  $IM "$input" -rotate 90 -define png:compression-level=6 -define png:compression-strategy=1 \
    -define png:compression-filter=5 "$out/libpng-default.png"
  default_bytes=$(stat -c %s "$out/libpng-default.png")
  limit_mib=$(echo "$width $height" | awk '{printf "%.1f", 2.5 * $1 * $2 * 4 / 1048576 + 32}')
  printf '%-22s time ratio kestrune/peer: imagemagick %s, graphicsmagick %s, vips %s\n' "$name" \
    "$(ratio "${seconds[kestrune]}" "${seconds[imagemagick]}")" \
    "$(ratio "${seconds[kestrune]}" "${seconds[graphicsmagick]}")" \
    "$(ratio "${seconds[kestrune]}" "${seconds[vips]}")"
  printf '%-22s size: libpng defaults %d bytes, kestrune/defaults %s, kestrune/vips %s\n' "$name" \
    "$default_bytes" "$(ratio "${bytes[kestrune]}" "$default_bytes")" \
    "$(ratio "${bytes[kestrune]}" "${bytes[vips]}")"
  printf '%-22s memory: kestrune %s MiB, goal at most %s MiB\n' "$name" "${peak[kestrune]}" \
    "$limit_mib"
done
