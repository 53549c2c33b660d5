#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Durability: what it costs to have every output on disk when a batch ends, measured with
# build/bench/bench_durability on the 200-file JPEG batch and the large pictures: no flush,
# one syncfs per file system at the end (what Kestrune does), or fdatasync of each output and
# its folder as soon as it is in place. Median seconds of RUNS (default 5) runs each. The
# machine's other work shares the disk, so the flushes carry its noise.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
runs=${RUNS:-5}
work="$KESTRUNE_BENCH_WORK/durability"
bench="$(dirname "$KESTRUNE_CLI")/bench/bench_durability"
mkdir -p "$work/many"
cd "$work"

make_photo() {  # WIDTHxHEIGHT OUT (as in jpeg.sh)
  convert-im6.q16 -seed 7 -size "$1" plasma:fractal -blur 0x0.8 -attenuate 0.4 +noise Gaussian \
    -sampling-factor 2x2 -quality 90 "$2"
}

make_photo 480x640 many/p0.jpg
for i in $(seq 1 199); do cp many/p0.jpg "many/p$i.jpg"; done
make_photo 3024x4032 large.jpg
convert-im6.q16 large.jpg -type TrueColor BMP3:large.bmp

for set in "200 x 480x640 JPEG:many/*.jpg" "3024x4032 JPEG:large.jpg" "3024x4032 BMP:large.bmp"; do
  echo "-- ${set%%:*}"
  # shellcheck disable=SC2086
  "$bench" --runs "$runs" --out "$work/out" ${set#*:}
done
