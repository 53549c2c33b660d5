#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The quality of kestrune-cli --fit against libvips: each picture is turned by `vips rot`
# when portrait, shrunk to kestrune-cli's output size by `vips resize` (its default Lanczos-3
# kernel), and compared with kestrune-cli's output by PSNR (ImageMagick compare). Every
# corpus photo and a zone plate, as JPEG, PNG and BMP, must come within 35 dB. A JPEG output
# (written with its colour at full resolution, as a fit writes it) is also compared with
# libvips' result encoded as kestrune-cli encodes (cjpeg: quality 100, floating-point DCT,
# 4:4:4), which must come within 35 dB as well. The same
# comparison of libvips' nearest-neighbour shrink of the zone plate, which aliases, must fall
# far below: the measure tells a sound resampler from a decimation.
# Prints one line a picture: file, box, output size, PSNR.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR

cli=${KESTRUNE_CLI:?}
corpus=${KESTRUNE_SOURCE_DIR:?}/tests/data/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
floor=35

# The photos, under the names the job takes.
cp "$corpus/jpeg/wuffs/harvesters.jpeg" harvesters.jpg
cp "$corpus/jpeg/wuffs/hibiscus.regular.jpeg" hibiscus.jpg
cp "$corpus/jpeg/wuffs/bricks-color.jpeg" bricks.jpg
cp "$corpus/jpeg/wuffs/hat.jpeg" hat.jpg
cp "$corpus/png/wuffs/hibiscus.regular.png" hibiscus.png
cp "$corpus/png/wuffs/hat.png" hat.png
cp "$corpus/bmp/wuffs/hibiscus.regular.bmp" hibiscus.bmp
# A zone plate, 1500 x 2000: rings from flat at the centre to the pixel's own frequency at the
# edges, grey in all three channels.
vips zone zone.v 1500 2000
vips linear zone.v zone8.v 127.5 127.5 --uchar
vips bandjoin "zone8.v zone8.v zone8.v" zone.png
convert-im6.q16 zone.png -quality 100 -sampling-factor 1x1 zone.jpg
convert-im6.q16 zone.png zone.bmp

# psnr OUTPUT REFERENCE: PSNR in dB of the colours (alpha dropped).
psnr() {
  convert-im6.q16 "$1" -alpha off a.ppm
  convert-im6.q16 "$2" -alpha off b.ppm
  local value
  value=$(compare-im6.q16 -metric PSNR a.ppm b.ppm null: 2>&1 || true)
  # A number, or "inf" for equal pictures; anything else reads as 0 and fails.
  [[ $value =~ ^[0-9.]+$ ]] || [ "$value" = inf ] || value=0
  echo "$value"
}

# check INPUT BOX [FLOOR]: kestrune-cli --fit BOX, then libvips' turn and resize to the same
# size.
check() {
  local input=$1 box=$2 base=${1%.*} ext=${1##*.} width height in_w in_h floor=${3:-$floor}
  rm -f "${base}_PSP.$ext"
  "$cli" --fit "$box" "$input" >/dev/null
  width=$(vipsheader -f width "${base}_PSP.$ext")
  height=$(vipsheader -f height "${base}_PSP.$ext")
  in_w=$(vipsheader -f width "$input")
  in_h=$(vipsheader -f height "$input")
  if [ "$in_w" -lt "$in_h" ]; then vips rot "$input" turned.v d90; else vips copy "$input" turned.v; fi
  in_w=$(vipsheader -f width turned.v)
  in_h=$(vipsheader -f height turned.v)
  vips resize turned.v reference.png "$(echo "$width / $in_w" | bc -l)" \
    --vscale "$(echo "$height / $in_h" | bc -l)"
  local ref_w ref_h value
  ref_w=$(vipsheader -f width reference.png)
  ref_h=$(vipsheader -f height reference.png)
  if [ "$ref_w x $ref_h" != "$width x $height" ]; then
    echo "FAIL: $input: libvips made ${ref_w}x$ref_h, kestrune-cli ${width}x$height"
    failed=1
    return
  fi
  value=$(psnr "${base}_PSP.$ext" reference.png)
  local judged=$value note=""
  if [ "$ext" = jpg ]; then
    convert-im6.q16 reference.png reference.ppm
    cjpeg -quality 100 -dct float -sample 1x1 -outfile reference.jpg reference.ppm
    judged=$(psnr "${base}_PSP.$ext" reference.jpg)
    note=" (against libvips' result encoded alike: $judged dB)"
  fi
  echo "$input --fit $box: ${width}x$height, $value dB$note"
  if ! awk -v v="$judged" -v f="$floor" -v d="$value" 'BEGIN { exit !(v >= f && d >= f) }'; then
    echo "FAIL: $input --fit $box: below $floor dB"
    failed=1
  fi
}

# Boxes that leave a photo a picture's worth of pixels, and a few small ones.
for input in harvesters.jpg hibiscus.jpg hibiscus.png hibiscus.bmp zone.jpg zone.png zone.bmp; do
  check "$input" psp
done
for input in zone.jpg zone.png hibiscus.png; do check "$input" 64x48; done
check bricks.jpg 120x90
for input in hat.jpg hat.png; do check "$input" 100x80; done

# At the handheld's quality (90), a fitted JPEG comes within 1 dB of libvips' own JPEG of the
# reference at that quality (which keeps colour at full resolution too).
for input in hibiscus.jpg harvesters.jpg; do
  base=${input%.*}
  rm -f "${base}_PSP.jpg"
  "$cli" --fit psp --quality 90 "$input" >/dev/null
  width=$(vipsheader -f width "${base}_PSP.jpg")
  height=$(vipsheader -f height "${base}_PSP.jpg")
  if [ "$(vipsheader -f width "$input")" -lt "$(vipsheader -f height "$input")" ]; then
    vips rot "$input" turned.v d90
  else
    vips copy "$input" turned.v
  fi
  vips resize turned.v reference.png "$(echo "$width / $(vipsheader -f width turned.v)" | bc -l)" \
    --vscale "$(echo "$height / $(vipsheader -f height turned.v)" | bc -l)"
  vips jpegsave reference.png vips90.jpg --Q 90
  ours=$(psnr "${base}_PSP.jpg" reference.png)
  theirs=$(psnr vips90.jpg reference.png)
  echo "$input --fit psp --quality 90: $ours dB, libvips' Q 90: $theirs dB"
  awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a >= b - 1) }' ||
    { echo "FAIL: $input: more than 1 dB below libvips' own JPEG"; failed=1; }
done

# A fitted GIF gets a palette of its own, with diffused error: the same floor less the 256
# colours' own cost (gifsicle and ImageMagick score 31.8 to 33.2 dB on these; the colour
# cube, 19). One source dithered, one not.
convert-im6.q16 hibiscus.png +dither -colors 256 hibiscus.gif
convert-im6.q16 hibiscus.png -colors 256 dithered.gif
for input in hibiscus.gif dithered.gif; do check "$input" psp 31; done

# The measure itself: a decimation of the zone plate falls far below the floor.
vips rot zone.png turned.v d90
vips resize turned.v reference.png 0.136 --kernel nearest
vips resize turned.v lanczos.png 0.136
aliased=$(psnr reference.png lanczos.png)
echo "zone.png nearest-neighbour against Lanczos-3: $aliased dB"
awk -v v="$aliased" -v f="$floor" 'BEGIN { exit !(v < f - 10) }' ||
  { echo "FAIL: the decimation came within 10 dB of the floor"; failed=1; }
exit "$failed"
