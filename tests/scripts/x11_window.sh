#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window program on a real X server (Xvfb, 1920 x 1080), without a window manager:
# `kestrune FILE` converts the file as a drop would (the output matches kestrune-cli's), at
# scale 1 the window opens at its designed place, as wide as the designed form and the
# preview beside it, and at scale 2, where that place does not fit, the whole window still
# lies on the screen. `kestrune --version` needs no display.
#   KESTRUNE_SCREENSHOT_DIR=DIR also saves window-scale1.png and window-scale2.png there.
# Exits 77 (skipped) when Xvfb, xdotool or the programs are not available.
set -euo pipefail

source "$(dirname "$0")/lib/x11.sh"
require_tools Xvfb xdotool
require_built kestrune kestrune-cli

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$build/kestrune" --version)
[ "$version" = "$("$build/kestrune-cli" --version | sed 's/^kestrune-cli/kestrune/')" ] ||
  { echo "FAIL: kestrune --version printed '$version'"; exit 1; }

mkdir "$work/cli"
bmp24 3 5 "$work/cli/tall.bmp"
"$build/kestrune-cli" "$work/cli/tall.bmp" >/dev/null

start_xvfb 1920x1080
failed=0

# open_at SCALE: starts `kestrune tall.bmp` in its own folder at that scale, waits for the
# output, checks it, and leaves the window's geometry in X, Y, WIDTH, HEIGHT.
open_at() {
  local scale=$1 dir="$work/scale$1"
  mkdir "$dir"
  cp "$work/cli/tall.bmp" "$dir/"
  (cd "$dir" && QT_SCALE_FACTOR=$scale exec "$build/kestrune" tall.bmp) >"$work/kestrune$scale.log" 2>&1 &
  pids+=($!)
  if ! wait_for "$dir/tall_PSP.bmp"; then
    echo "FAIL: scale $scale: kestrune tall.bmp wrote no output"
    cat "$work/kestrune$scale.log"
    exit 1
  fi
  cmp "$dir/tall_PSP.bmp" "$work/cli/tall_PSP.bmp" ||
    { echo "FAIL: scale $scale: the output differs from kestrune-cli's"; failed=1; }
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrune$' | sed -n 1p)
  sleep 0.5  # the log lines painted
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "scale $scale: window ${WIDTH}x${HEIGHT} at $X,$Y"
  if [ -n "${KESTRUNE_SCREENSHOT_DIR:-}" ]; then
    import -window "$window" "$KESTRUNE_SCREENSHOT_DIR/window-scale$scale.png"
  fi
  kill "${pids[-1]}"
  wait "${pids[-1]}" 2>/dev/null || true
}

open_at 1
if [ "$X,$Y" != "213,268" ] || [ "$WIDTH" -lt $((398 + 480)) ] || [ "$HEIGHT" -le 331 ]; then
  echo "FAIL: scale 1: the window is not at 213,268 with the designed form and the preview"
  failed=1
fi
width1=$WIDTH

open_at 2
if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1920 ] || [ $((Y + HEIGHT)) -gt 1080 ]; then
  echo "FAIL: scale 2: the window does not lie inside the 1920 x 1080 screen"
  failed=1
fi
[ "$WIDTH" -eq $((2 * width1)) ] ||
  { echo "FAIL: scale 2: the window is not $((2 * width1)) pixels wide"; failed=1; }
exit $failed
