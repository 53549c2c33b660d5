#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A phone's HEIC: a 12-megapixel portrait photo (3024 x 4032, HEVC at heif-enc -q 60) turned and
# shrunk to the PSP's screen as a JPEG by kestrune-cli --other-formats --fit psp, against
# heif-convert to JPEG then vipsthumbnail --size 480x272 (which does not turn). Then the same
# photo with a wide-gamut profile (Adobe RGB's, from icc-profiles-free; Debian's heif-enc
# writes no nclx box, and a Display P3 profile costs the same) through --srgb, against the same
# road without it: the cost of the colour conversion. Outputs go to memory (/dev/shm
# when there is one). The tools run in turns, RUNS times (default 5); printed: median
# wall-clock and CPU (user + system) seconds, peak memory of one run, and the CPU ratio of
# kestrune-cli to each. JPEG outputs are written at quality 100 by all.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
runs=${RUNS:-5}
work="$KESTRUNE_BENCH_WORK/heic"
out_root=$KESTRUNE_BENCH_WORK
[ -d /dev/shm ] && [ -w /dev/shm ] && out_root=$(mktemp -d /dev/shm/kestrune-heic.XXXXXX)
trap '[ "$out_root" != "$KESTRUNE_BENCH_WORK" ] && rm -rf "$out_root"' EXIT
export out="$out_root/out"
mkdir -p "$work" "$out"
cd "$work"

# A photo-like picture (fractal plasma, slightly blurred, film-like noise), as fit.sh makes it.
if [ ! -f photo.heic ]; then
  convert-im6.q16 -seed 7 -size 756x1008 plasma:fractal -blur 0x0.8 -resize '3024x4032!' \
    -attenuate 0.4 +noise Gaussian photo.png
  heif-enc -q 60 photo.png -o photo.heic >/dev/null
  convert-im6.q16 photo.png -profile /usr/share/color/icc/compatibleWithAdobeRGB1998.icc \
    PNG24:wide.png
  heif-enc -q 60 wide.png -o wide.heic >/dev/null
fi
export photo="$work/photo.heic" wide="$work/wide.heic" cli=$KESTRUNE_CLI
run_kestrune() { rm -f "$out"/*; "$cli" --other-formats --fit psp --out-dir "$out" "$photo"; }
run_heifconvert_vips() {
  rm -f "$out"/*
  heif-convert -q 100 "$photo" "$out/photo.jpg" >/dev/null
  vipsthumbnail "$out/photo.jpg" --size 480x272 -o "$out/%s_vt.jpg[Q=100]"
}
run_kestrune_wide() { rm -f "$out"/*; "$cli" --other-formats --fit psp --out-dir "$out" "$wide"; }
run_kestrune_srgb() {
  rm -f "$out"/*
  "$cli" --other-formats --fit psp --srgb --out-dir "$out" "$wide"
}
export -f run_kestrune run_heifconvert_vips run_kestrune_wide run_kestrune_srgb

declare -A wall cpu
printf '%-30s %-18s %8s %8s %9s %10s\n' case tool wall_s cpu_s peak_MiB "cpu ours/x"
report() {  # CASE OURS TOOL PEAK
  printf '%-30s %-18s %8.3f %8.3f %9s %10s\n' "$1" "$3" "${wall[$3]}" "${cpu[$3]}" "$4" \
    "$(ratio "${cpu[$2]}" "${cpu[$3]}")"
}
in_turns "$runs" kestrune heifconvert-vips
report "HEIC 3024x4032 -> psp" kestrune kestrune \
  "$(peak_mib "$cli" --other-formats --fit psp --out-dir "$out" "$photo")"
rm -f "$out"/*
heif_peak=$(peak_mib heif-convert -q 100 "$photo" "$out/photo.jpg")
vips_peak=$(peak_mib vipsthumbnail "$out/photo.jpg" --size 480x272 -o "$out/%s_vt.jpg[Q=100]")
report "HEIC 3024x4032 -> psp" kestrune heifconvert-vips "$heif_peak + $vips_peak"
in_turns "$runs" kestrune-srgb kestrune-wide
rm -f "$out"/*
report "Adobe RGB HEIC -> psp" kestrune-srgb kestrune-srgb \
  "$(peak_mib "$cli" --other-formats --fit psp --srgb --out-dir "$out" "$wide")"
rm -f "$out"/*
report "Adobe RGB HEIC -> psp" kestrune-srgb kestrune-wide \
  "$(peak_mib "$cli" --other-formats --fit psp --out-dir "$out" "$wide")"
echo "processors: $(nproc)"
