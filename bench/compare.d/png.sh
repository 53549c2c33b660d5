#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# PNG: kestrune-cli against ImageMagick, GraphicsMagick and vips turning portrait PNG photos
# (whole process: read, quarter turn, write), and the build before this one when
# KESTRUNE_BEFORE_CLI names it ("kestrune-before"). The tools run in turns, round after
# round; printed per picture and tool: the median wall-clock and CPU (user + system)
# seconds, peak memory and output size; then Kestrune's wall and CPU ratios to each, its
# output size against libpng's default settings (level 6, Z_FILTERED, adaptive filters,
# written here by ImageMagick; goal at most 1.05) and its peak memory against its goal of
# one 32-bit picture + 16 MiB.
#
# The pictures are generated once: a plasma fractal, slightly blurred and scaled up, with
# Gaussian noise on top, which compresses much like a camera photo; the RGBA one adds an
# alpha gradient. Two more classes: a phone screenshot stand-in (flat areas and a few
# shapes, which the writer stores unfiltered) and independent noise in every channel (which
# no deflate compresses).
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
if [ ! -f "$work/in/screenshot-1080x2160.png" ]; then
  $IM -size 1080x2160 xc:white -fill '#3366cc' -draw 'rectangle 0,0 1080,160' \
    -fill '#eeeeee' -draw 'rectangle 40,400 1040,900' -fill '#cc3333' \
    -draw 'circle 540,1400 540,1700' -fill '#222222' -draw 'rectangle 40,1800 700,1830' \
    -depth 8 -define png:color-type=2 "$work/in/screenshot-1080x2160.png"
fi
if [ ! -f "$work/in/noise-2000x3000.png" ]; then
  $IM -seed 3 -size 2000x3000 xc: +noise Random -depth 8 -define png:color-type=2 \
    -define png:compression-level=1 "$work/in/noise-2000x3000.png"
fi
if [ ! -f "$work/in/rgba-1536x2048.png" ]; then
  $IM "$work/in/photo-1536x2048.png" \( -size 1536x2048 gradient:white-black \) -alpha off \
    -compose copy_opacity -composite -depth 8 -define png:color-type=6 \
    -define png:compression-level=1 "$work/in/rgba-1536x2048.png"
fi

printf '%-22s %-15s %9s %9s %9s %12s\n' picture tool wall_s cpu_s peak_MiB bytes
# Each tool turns $input into $out/<tool>.png.
run_kestrune() { "$KESTRUNE_CLI" --out-dir "$out" "$input" && mv "$out"/*_PSP.png "$out/kestrune.png"; }
run_kestrune_before() {
  "$KESTRUNE_BEFORE_CLI" --out-dir "$out" "$input" && mv "$out"/*_PSP.png "$out/kestrune-before.png"
}
run_imagemagick() { $IM "$input" -rotate 90 "$out/imagemagick.png"; }
run_graphicsmagick() { gm convert "$input" -rotate 90 "$out/graphicsmagick.png"; }
run_vips() { vips rot "$input" "$out/vips.png" d90; }
export IM KESTRUNE_CLI KESTRUNE_BEFORE_CLI
export -f run_kestrune run_kestrune_before run_imagemagick run_graphicsmagick run_vips

for input in "$work/in/photo-480x640.png" "$work/in/photo-1536x2048.png" \
  "$work/in/photo-3024x4032.png" "$work/in/rgba-1536x2048.png" \
  "$work/in/screenshot-1080x2160.png" "$work/in/noise-2000x3000.png"; do
  name=$(basename "$input" .png)
  size=${name#*-}
  width=${size%x*}
  height=${size#*x}
  runs=5
  [ "$width" -ge 3000 ] && runs=3
  out="$work/out"
  rm -f "$out"/*

  export input out
  tools=(kestrune)
  [ -n "${KESTRUNE_BEFORE_CLI:-}" ] && tools+=(kestrune-before)
  tools+=(imagemagick graphicsmagick vips)
  declare -A wall=() cpu=() peak=() bytes=()
  in_turns "$runs" "${tools[@]}"
  for tool in "${tools[@]}"; do
    peak[$tool]=$(peak_mib bash -c "run_${tool//-/_}")
    bytes[$tool]=$(stat -c %s "$out/$tool.png")
    printf '%-22s %-15s %9.3f %9.2f %9.1f %12d\n' "$name" "$tool" "${wall[$tool]}" \
      "${cpu[$tool]}" "${peak[$tool]}" "${bytes[$tool]}"
  done
  $IM "$input" -rotate 90 -define png:compression-level=6 -define png:compression-strategy=1 \
    -define png:compression-filter=5 "$out/libpng-default.png"
  default_bytes=$(stat -c %s "$out/libpng-default.png")
  for tool in "${tools[@]}"; do
    [ "$tool" = kestrune ] && continue
    printf '%-22s kestrune/%-15s wall %s, cpu %s\n' "$name" "$tool" \
      "$(ratio "${wall[kestrune]}" "${wall[$tool]}")" "$(ratio "${cpu[kestrune]}" "${cpu[$tool]}")"
  done
  printf '%-22s size: libpng defaults %d bytes, kestrune/defaults %s, kestrune/vips %s\n' "$name" \
    "$default_bytes" "$(ratio "${bytes[kestrune]}" "$default_bytes")" \
    "$(ratio "${bytes[kestrune]}" "${bytes[vips]}")"
  printf '%-22s memory: kestrune %s MiB, goal at most %s MiB\n' "$name" "${peak[kestrune]}" \
    "$(echo "$width $height" | awk '{printf "%.1f", $1 * $2 * 4 / 1048576 + 16}')"
done
