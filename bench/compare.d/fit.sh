#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --fit: a 12-megapixel portrait photo (JPEG, and the same pixels as PNG) turned and shrunk to
# the 480 x 272 box by kestrune-cli --fit psp, against vipsthumbnail --size 480x272 (which does
# not turn) and ImageMagick's -auto-orient -rotate "90<" -resize 480x272; then BATCH (default
# 200) phone photos (stored landscape, EXIF orientation 6) with --auto-orient --fit psp -j 2
# against mogrify doing the same in two processes, and against the decoding floor: djpeg
# decoding each photo at the scale kestrune-cli decodes it (1/4), nothing else. Outputs go to
# memory (/dev/shm when there
# is one). The tools run in turns, RUNS times (default 5; the batch BATCH_RUNS, default 1);
# printed: median wall-clock and CPU (user + system) seconds, peak memory of one run, and the
# CPU ratio of kestrune-cli to each tool. JPEG outputs are written at quality 100 by all.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
runs=${RUNS:-5}
batch=${BATCH:-200}
batch_runs=${BATCH_RUNS:-1}
work="$KESTRUNE_BENCH_WORK/fit"
out_root=$KESTRUNE_BENCH_WORK
[ -d /dev/shm ] && [ -w /dev/shm ] && out_root=$(mktemp -d /dev/shm/kestrune-fit.XXXXXX)
trap '[ "$out_root" != "$KESTRUNE_BENCH_WORK" ] && rm -rf "$out_root"' EXIT
export out="$out_root/out"
mkdir -p "$work" "$out"
cd "$work"

# A photo-like picture: fractal plasma, slightly blurred, with film-like noise; 4:2:0 at q90.
if [ ! -f photo.jpg ]; then
  convert-im6.q16 -seed 7 -size 756x1008 plasma:fractal -blur 0x0.8 -resize '3024x4032!' \
    -attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 90 photo.jpg
  convert-im6.q16 photo.jpg -define png:compression-level=6 photo.png
  # The phone's form: stored landscape, shown upright by EXIF orientation 6.
  convert-im6.q16 photo.jpg -rotate -90 -orient RightTop -sampling-factor 2x2 -quality 90 phone.jpg
fi
export photo_jpg="$work/photo.jpg" photo_png="$work/photo.png" cli=$KESTRUNE_CLI
run_kestrune_jpg() { rm -f "$out"/*; "$cli" --fit psp --out-dir "$out" "$photo_jpg"; }
run_kestrune_png() { rm -f "$out"/*; "$cli" --fit psp --out-dir "$out" "$photo_png"; }
run_vipsthumbnail_jpg() { vipsthumbnail "$photo_jpg" --size 480x272 -o "$out/%s_vt.jpg[Q=100]"; }
run_vipsthumbnail_png() { vipsthumbnail "$photo_png" --size 480x272 -o "$out/%s_vt.png"; }
run_magick_jpg() {
  convert-im6.q16 "$photo_jpg" -auto-orient -rotate "90<" -resize 480x272 -quality 100 \
    "$out/im.jpg"
}
export -f run_kestrune_jpg run_kestrune_png run_vipsthumbnail_jpg run_vipsthumbnail_png \
  run_magick_jpg

declare -A wall cpu
printf '%-26s %-16s %8s %8s %9s %10s\n' case tool wall_s cpu_s peak_MiB "cpu ours/x"
report() {  # CASE OURS TOOL PEAK
  printf '%-26s %-16s %8.3f %8.3f %9s %10s\n' "$1" "$3" "${wall[$3]}" "${cpu[$3]}" "$4" \
    "$(ratio "${cpu[$2]}" "${cpu[$3]}")"
}
in_turns "$runs" kestrune-jpg vipsthumbnail-jpg magick-jpg
report "JPEG 3024x4032 -> psp" kestrune-jpg kestrune-jpg \
  "$(peak_mib "$cli" --fit psp --out-dir "$out" "$photo_jpg")"
report "JPEG 3024x4032 -> psp" kestrune-jpg vipsthumbnail-jpg \
  "$(peak_mib vipsthumbnail "$photo_jpg" --size 480x272 -o "$out/%s_vt.jpg[Q=100]")"
report "JPEG 3024x4032 -> psp" kestrune-jpg magick-jpg \
  "$(peak_mib convert-im6.q16 "$photo_jpg" -auto-orient -rotate "90<" -resize 480x272 \
    -quality 100 "$out/im.jpg")"
in_turns "$runs" kestrune-png vipsthumbnail-png
report "PNG 3024x4032 -> psp" kestrune-png kestrune-png \
  "$(peak_mib "$cli" --fit psp --out-dir "$out" "$photo_png")"
report "PNG 3024x4032 -> psp" kestrune-png vipsthumbnail-png \
  "$(peak_mib vipsthumbnail "$photo_png" --size 480x272 -o "$out/%s_vt.png")"
echo "PNG memory goal: $(echo "3024 * 4032 * 4 / 4 / 1048576 + 32" | bc -l | xargs printf '%.1f') MiB"

# Quality at the handheld's quality (90), against libvips' turn and Lanczos-3 resize of the
# same picture to the same size: kestrune-cli's fitted JPEG (4:4:4) against libvips' own JPEG
# of that reference at Q 90; the same photo as a 256-colour GIF, fitted by kestrune-cli (the
# closer of its source palette and an octree palette with Floyd-Steinberg) against
# gifsicle --rotate-90 --resize-fit, timed in turns.
psnr() {
  convert-im6.q16 "$1" -alpha off "$out/a.ppm"
  convert-im6.q16 "$2" -alpha off "$out/b.ppm"
  compare-im6.q16 -metric PSNR "$out/a.ppm" "$out/b.ppm" null: 2>&1 || true
}
reference() {  # INPUT OUTPUT: libvips' turn and resize of INPUT to OUTPUT's size
  local w h
  w=$(vipsheader -f width "$2")
  h=$(vipsheader -f height "$2")
  vips rot "$1" "$out/t.v" d90
  vips resize "$out/t.v" "$out/ref.png" "$(echo "$w / $(vipsheader -f width "$out/t.v")" | bc -l)" \
    --vscale "$(echo "$h / $(vipsheader -f height "$out/t.v")" | bc -l)"
}
[ -f photo.gif ] || convert-im6.q16 photo.jpg +dither -colors 256 photo.gif
export photo_gif="$work/photo.gif"
run_kestrune_gif() { rm -f "$out"/*_PSP.gif; "$cli" --fit psp --out-dir "$out" "$photo_gif"; }
run_gifsicle_gif() { gifsicle --rotate-90 --resize-fit 480x272 "$photo_gif" >"$out/gs.gif"; }
export -f run_kestrune_gif run_gifsicle_gif
rm -f "$out"/*
"$cli" --fit psp --quality 90 --out-dir "$out" "$photo_jpg"
reference "$photo_jpg" "$out/photo_PSP.jpg"
vips jpegsave "$out/ref.png" "$out/vips90.jpg" --Q 90
printf '%-34s %8s %8s\n' "fitted at quality 90" PSNR_dB bytes
printf '%-34s %8.2f %8d\n' "kestrune-cli (4:4:4)" "$(psnr "$out/photo_PSP.jpg" "$out/ref.png")" \
  "$(stat -c %s "$out/photo_PSP.jpg")"
printf '%-34s %8.2f %8d\n' "libvips' JPEG of the reference" "$(psnr "$out/vips90.jpg" "$out/ref.png")" \
  "$(stat -c %s "$out/vips90.jpg")"
cjpeg -quality 90 -dct float -sample 2x2 -outfile "$out/420.jpg" <(convert-im6.q16 "$out/photo_PSP.jpg" ppm:-)
printf '%-34s %8s %8d\n' "  (the same at 4:2:0, bytes only)" - "$(stat -c %s "$out/420.jpg")"
run_kestrune_gif >/dev/null
run_gifsicle_gif
reference "$photo_gif" "$out/photo_PSP.gif"
printf '%-34s %8.2f %8d\n' "GIF kestrune-cli" "$(psnr "$out/photo_PSP.gif" "$out/ref.png")" \
  "$(stat -c %s "$out/photo_PSP.gif")"
printf '%-34s %8.2f %8d\n' "GIF gifsicle --resize-fit" "$(psnr "$out/gs.gif" "$out/ref.png")" \
  "$(stat -c %s "$out/gs.gif")"
in_turns "$runs" kestrune-gif gifsicle-gif
report "GIF 3024x4032 -> psp" kestrune-gif kestrune-gif \
  "$(peak_mib "$cli" --fit psp --out-dir "$out" "$photo_gif")"
report "GIF 3024x4032 -> psp" kestrune-gif gifsicle-gif \
  "$(peak_mib gifsicle --rotate-90 --resize-fit 480x272 "$photo_gif" -o "$out/gs.gif")"

# The batch: one call of kestrune-cli with -j 2; mogrify in two processes of half the files.
mkdir -p phones
for ((i = 0; i < batch; i++)); do
  [ -f "phones/IMG_$i.jpg" ] || cp phone.jpg "phones/IMG_$i.jpg"
done
export phones="$work/phones" half=$(((batch + 1) / 2))
run_kestrune_batch() {
  rm -f "$out"/*
  "$cli" --auto-orient --fit psp -j 2 --out-dir "$out" "$phones"/*.jpg
}
run_mogrify_batch() {
  rm -f "$out"/*
  printf '%s\0' "$phones"/*.jpg | xargs -0 -P 2 -n "$half" mogrify-im6.q16 \
    -path "$out" -auto-orient -rotate "90<" -resize 480x272 -quality 100
}
run_floor_batch() {
  printf '%s\0' "$phones"/*.jpg | xargs -0 -P 2 -n 1 sh -c 'djpeg -scale 1/4 "$0" >/dev/null'
}
export -f run_kestrune_batch run_mogrify_batch run_floor_batch
in_turns "$batch_runs" kestrune-batch mogrify-batch floor-batch
report "$batch phones -j 2" kestrune-batch kestrune-batch \
  "$(peak_mib "$cli" --auto-orient --fit psp -j 2 --out-dir "$out" "$phones"/*.jpg)"
report "$batch phones -j 2" kestrune-batch mogrify-batch -
report "$batch phones -j 2" kestrune-batch floor-batch -
echo "processors: $(nproc)"
