#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A PSP owner's run over a phone's DCIM-like tree: kestrune-cli --device psp -r --update
# --out-dir card/PICTURE DCIM. Every output fits the PSP's screen (480 x 272), sits one folder
# level under the out-dir (the depth the PSP's photo viewer lists), and JPEG outputs are
# baseline; a photo stored landscape with EXIF orientation 6 comes out as it is shown,
# measured against ImageMagick's -auto-orient, turn and resize. A second run with --update
# writes nothing; after one new photo, it does that one alone.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR

cli=${KESTRUNE_CLI:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir -p DCIM/100APPLE DCIM/2026/04 DCIM/2026/05
convert-im6.q16 -seed 3 -size 150x200 plasma:fractal -resize '1200x1600!' -quality 90 \
  DCIM/100APPLE/IMG_0001.jpg
# Shown upright (1200 x 1600, portrait) but stored landscape, as phones save photos.
convert-im6.q16 DCIM/100APPLE/IMG_0001.jpg -rotate -90 -quality 90 DCIM/100APPLE/IMG_0002.jpg
exiftool -q -overwrite_original -n -Orientation=6 DCIM/100APPLE/IMG_0002.jpg
convert-im6.q16 -seed 4 -size 200x150 plasma:fractal -resize '1600x1200!' DCIM/2026/04/wide.jpg
convert-im6.q16 -seed 5 -size 300x640 plasma:fractal DCIM/2026/04/screenshot.png
convert-im6.q16 -size 100x50 xc:orange DCIM/2026/05/small.gif
convert-im6.q16 -seed 6 -size 120x200 plasma:fractal DCIM/2026/05/tall.bmp

run() { "$cli" --device psp -r --update --out-dir card/PICTURE DCIM >out.txt 2>err.txt; }
run || fail "first run: $(cat err.txt)"
[ "$(wc -l <out.txt)" = 6 ] || fail "first run logged $(wc -l <out.txt) lines"
outputs=$(cd card/PICTURE && find . -type f ! -name '.kestrune-made' | sed 's|^\./||' | sort)
[ "$(echo "$outputs" | wc -l)" = 6 ] || fail "outputs: $outputs"
while read -r output; do
  case $output in */*/*) fail "$output: deeper than one folder" ;; */*) ;; *) fail "$output: not in a folder" ;; esac
  size=$(identify-im6.q16 -format '%w %h' "card/PICTURE/$output[0]")
  read -r width height <<<"$size"
  [ "$width" -le 480 ] && [ "$height" -le 272 ] || fail "$output: $width x $height"
  [ "$width" -ge "$height" ] || fail "$output: not landscape ($width x $height)"
  case $output in
    *.jpg)
      [ "$(identify-im6.q16 -format '%[interlace]' "card/PICTURE/$output")" = None ] ||
        fail "$output: not baseline"
      ;;
  esac
done <<<"$outputs"
[ -d "card/PICTURE/DCIM 2026 04" ] || fail "no album \"DCIM 2026 04\": $outputs"

# The phone's photo, upright: against ImageMagick's own orientation, turn and resize.
out="card/PICTURE/DCIM 100APPLE/IMG_0002_PSP.jpg"
size=$(identify-im6.q16 -format '%wx%h!' "$out")
convert-im6.q16 DCIM/100APPLE/IMG_0002.jpg -auto-orient -rotate 90 -resize "$size" ref.ppm
convert-im6.q16 "$out" got.ppm
psnr=$(compare-im6.q16 -metric PSNR got.ppm ref.ppm null: 2>&1 || true)
awk -v v="$psnr" 'BEGIN { exit !(v >= 30) }' || fail "IMG_0002: $psnr dB against its upright form"

# Nothing new: nothing written.
touch -d '-1 minute' marker
find card -type f -exec touch -d '-2 minutes' {} +
run || fail "second run: $(cat err.txt)"
[ ! -s out.txt ] || fail "second run logged: $(cat out.txt)"
[ "$(cat err.txt)" = "kestrune-cli: 6 files: 6 up to date" ] || fail "second run said: $(cat err.txt)"
[ -z "$(find card -type f -newer marker)" ] || fail "second run wrote: $(find card -newer marker)"

# One new photo: that one alone.
cp DCIM/100APPLE/IMG_0001.jpg DCIM/100APPLE/IMG_0003.jpg
run || fail "third run: $(cat err.txt)"
[ "$(sed 's/^.\{21\}//' out.txt)" = "変換完了 (IMG_0003.jpg)" ] || fail "third run logged: $(cat out.txt)"
[ "$(cat err.txt)" = "kestrune-cli: 7 files: 1 turned, 6 up to date" ] ||
  fail "third run said: $(cat err.txt)"
[ -f "card/PICTURE/DCIM 100APPLE/IMG_0003_PSP.jpg" ] || fail "IMG_0003 not made"
exit "$failed"
