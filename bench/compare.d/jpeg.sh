#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# JPEG: kestrune-cli against ImageMagick, GraphicsMagick, vips and the codec floor (djpeg
# decode plus cjpeg encode, no turn) on portrait photos at quality 90, turned and written at
# quality 100, and against an earlier kestrune-cli when KESTRUNE_BEFORE_CLI names one; then
# kestrune-cli --lossless against jpegtran -rotate 90 -perfect; then 200 small files in one
# call. Prints median wall-clock seconds, peak memory
# and the ratios; beside the wall clock, the median CPU seconds (user + system, children
# included), which stay meaningful on a machine shared with other work. RUNS (default 5) sets
# the number of timed runs per tool.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
runs=${RUNS:-5}
work="$KESTRUNE_BENCH_WORK/jpeg"
mkdir -p "$work"
cd "$work"

# A photo-like picture: fractal plasma, slightly blurred, with film-like noise; 4:2:0 at q90.
make_photo() {  # WIDTHxHEIGHT OUT
  convert-im6.q16 -seed 7 -size "$1" plasma:fractal -blur 0x0.8 -attenuate 0.4 +noise Gaussian \
    -sampling-factor 2x2 -quality 90 "$2"
}

have() { command -v "$1" >/dev/null 2>&1; }

kestrune() { rm -f "$work"/out/*; "$KESTRUNE_CLI" --quality 100 --out-dir "$work/out" "$@"; }
before() { rm -f "$work"/out/*; "$KESTRUNE_BEFORE_CLI" --quality 100 --out-dir "$work/out" "$@"; }
lossless() { rm -f "$work"/out/*; "$KESTRUNE_CLI" --lossless --out-dir "$work/out" "$@"; }
jpegtran_rot() { jpegtran -perfect -rotate 90 -outfile "$work/out/jt.jpg" "$1"; }
magick() { convert-im6.q16 "$1" -rotate 90 -quality 100 "$work/out/im.jpg"; }
graphics() { gm convert "$1" -rotate 90 -quality 100 "$work/out/gm.jpg"; }
vips_rot() { vips rot "$1" "$work/out/vips.jpg[Q=100]" d90; }
codec_floor() { djpeg -dct float "$1" | cjpeg -dct float -quality 100 >"$work/out/floor.jpg"; }
mkdir -p out
export work
export -f kestrune before lossless jpegtran_rot magick graphics vips_rot codec_floor

# cpu_seconds RUNS COMMAND...: median user + system seconds of a shell running the command.
cpu_seconds() {
  local runs=$1 i
  shift
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%U %S' -o "$work/cpu" bash -c "$*" >/dev/null 2>&1 || true
    awk '{print $1 + $2}' "$work/cpu"
  done | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
}

# peak_of TOOL PHOTO: peak memory of the tool's own process ("-" for the two-process floor).
peak_of() {
  case $1 in
    kestrune) peak_mib "$KESTRUNE_CLI" --quality 100 --out-dir "$work/out" "$2" ;;
    before) peak_mib "$KESTRUNE_BEFORE_CLI" --quality 100 --out-dir "$work/out" "$2" ;;
    lossless) peak_mib "$KESTRUNE_CLI" --lossless --out-dir "$work/out" "$2" ;;
    jpegtran_rot) peak_mib jpegtran -perfect -rotate 90 -outfile "$work/out/jt.jpg" "$2" ;;
    magick) peak_mib convert-im6.q16 "$2" -rotate 90 -quality 100 "$work/out/im.jpg" ;;
    graphics) peak_mib gm convert "$2" -rotate 90 -quality 100 "$work/out/gm.jpg" ;;
    vips_rot) peak_mib vips rot "$2" "$work/out/vips.jpg[Q=100]" d90 ;;
    *) echo - ;;
  esac
}

printf '%-12s %-14s %9s %8s %9s %8s\n' size tool seconds cpu_s peak_MiB "x ours"
for size in 480x640 1536x2048 3024x4032; do
  photo="$work/photo-$size.jpg"
  [ -f "$photo" ] || make_photo "$size" "$photo"
  ours=$(median_seconds "$runs" kestrune "$photo")
  printf '%-12s %-14s %9.3f %8.3f %9s %8s\n' "$size" kestrune-cli "$ours" \
    "$(cpu_seconds "$runs" kestrune "$photo")" "$(peak_of kestrune "$photo")" 1.00
  for tool in before magick graphics vips_rot codec_floor; do
    case $tool in
      before) [ -n "${KESTRUNE_BEFORE_CLI:-}" ] || continue ;;
      graphics) have gm || continue ;;
      vips_rot) have vips || continue ;;
    esac
    t=$(median_seconds "$runs" "$tool" "$photo")
    printf '%-12s %-14s %9.3f %8.3f %9s %8s\n' "$size" "$tool" "$t" \
      "$(cpu_seconds "$runs" "$tool" "$photo")" "$(peak_of "$tool" "$photo")" "$(ratio "$t" "$ours")"
  done
done

# Lossless turns: the ratio is against kestrune-cli --lossless. The photos' sides are whole
# MCUs, so both turn every pixel.
for size in 480x640 1536x2048 3024x4032; do
  photo="$work/photo-$size.jpg"
  ours=$(median_seconds "$runs" lossless "$photo")
  printf '%-12s %-14s %9.3f %8.3f %9s %8s\n' "$size" "--lossless" "$ours" \
    "$(cpu_seconds "$runs" lossless "$photo")" "$(peak_of lossless "$photo")" 1.00
  t=$(median_seconds "$runs" jpegtran_rot "$photo")
  printf '%-12s %-14s %9.3f %8.3f %9s %8s\n' "$size" jpegtran "$t" \
    "$(cpu_seconds "$runs" jpegtran_rot "$photo")" "$(peak_of jpegtran_rot "$photo")" \
    "$(ratio "$t" "$ours")"
done

# 200 small portrait files: kestrune-cli and mogrify each in one process; the floor as 200
# djpeg | cjpeg pairs.
mkdir -p many
if [ ! -f many/p199.jpg ]; then
  make_photo 480x640 many/p0.jpg
  for i in $(seq 1 199); do cp many/p0.jpg "many/p$i.jpg"; done
fi
many_ours() { kestrune many/*.jpg; }
many_magick() { rm -f "$work"/out/*; mogrify-im6.q16 -path "$work/out" -rotate 90 -quality 100 many/*.jpg; }
many_floor() { for f in many/*.jpg; do codec_floor "$f"; done; }
export -f many_ours many_magick many_floor
ours=$(median_seconds "$runs" many_ours)
printf '%-12s %-14s %9.3f %8.3f %9s %8s\n' 200x480x640 kestrune-cli "$ours" \
  "$(cpu_seconds "$runs" many_ours)" - 1.00
for tool in many_magick many_floor; do
  t=$(median_seconds "$runs" "$tool")
  printf '%-12s %-14s %9.3f %8.3f %9s %8s\n' 200x480x640 "${tool#many_}" "$t" \
    "$(cpu_seconds "$runs" "$tool")" - "$(ratio "$t" "$ours")"
done
