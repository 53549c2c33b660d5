#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Portrait 24-bit BMPs of three sizes: kestrune-cli against ImageMagick, GraphicsMagick and
# vips turning the same file a quarter turn, and the build before this one when
# KESTRUNE_BEFORE_CLI names it ("kestrune-before"); whole process, the tools in turns, the
# median of RUNS (5) rounds. Prints the median wall-clock and CPU (user + system) seconds
# per tool, Kestrune's wall and CPU ratios to each, and the peak memory of Kestrune (and of
# the build before) against the goal of one 32-bit picture + 16 MiB.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
work="$KESTRUNE_BENCH_WORK/bmp"
mkdir -p "$work"
runs=${RUNS:-5}
run_kestrune() { "$KESTRUNE_CLI" --out-dir "$work/k" "$in"; }
run_kestrune_before() { "$KESTRUNE_BEFORE_CLI" --out-dir "$work/kb" "$in"; }
run_imagemagick() { convert-im6.q16 "$in" -rotate 90 "$work/im.bmp"; }
run_graphicsmagick() { gm convert "$in" -rotate 90 "$work/gm.bmp"; }
run_vips() { vips rot "$in" "$work/vips.bmp" d90; }
export work KESTRUNE_CLI KESTRUNE_BEFORE_CLI
export -f run_kestrune run_kestrune_before run_imagemagick run_graphicsmagick run_vips
mkdir -p "$work/k" "$work/kb"
tools=(kestrune)
[ -n "${KESTRUNE_BEFORE_CLI:-}" ] && tools+=(kestrune-before)
tools+=(imagemagick graphicsmagick vips)
for size in 480x640 1536x2048 3024x4032; do
  w=${size%x*} h=${size#*x}
  in="$work/in-$size.bmp"
  export in
  convert-im6.q16 -size "$size" plasma:fractal -seed 1 -type TrueColor "BMP3:$in" 2>/dev/null ||
    convert-im6.q16 -size "$size" gradient:red-blue -type TrueColor "BMP3:$in"
  # A turned picture replaces its earlier output, so every run does the whole job.
  declare -A wall=() cpu=()
  in_turns "$runs" "${tools[@]}"
  for tool in "${tools[@]}"; do
    printf '%-11s %-15s wall %7.3f s  cpu %6.2f s' "$size" "$tool" "${wall[$tool]}" "${cpu[$tool]}"
    [ "$tool" = kestrune ] || printf '  kestrune/%s: wall %s, cpu %s' "$tool" \
      "$(ratio "${wall[kestrune]}" "${wall[$tool]}")" "$(ratio "${cpu[kestrune]}" "${cpu[$tool]}")"
    echo
  done
  goal=$(echo "$w $h" | awk '{printf "%.1f", $1 * $2 * 4 / 1048576 + 16}')
  printf '%-11s memory: kestrune %s MiB' "$size" "$(peak_mib "$KESTRUNE_CLI" --out-dir "$work/k" "$in")"
  [ -n "${KESTRUNE_BEFORE_CLI:-}" ] &&
    printf ', kestrune-before %s MiB' "$(peak_mib "$KESTRUNE_BEFORE_CLI" --out-dir "$work/kb" "$in")"
  printf ', goal at most %s MiB\n' "$goal"
done
