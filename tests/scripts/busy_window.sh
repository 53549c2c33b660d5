#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window during a long drop, on a real X server (Xvfb, 1280 x 800, the screen the start
# size is made for): kestrune-dragsource drags 50 portrait photos onto the window, and while
# they are being turned a click on the menu bar opens the ファイル menu: the window answers
# input during the drop. Every photo is then turned, each output matching kestrune-cli's.
# The window's settings file chooses the PSP box, so the preview shows the PSP's frame.
#   KESTRUNE_SCREENSHOT_DIR=DIR also saves window-drop.png (mid-drop, with the progress bar
#   and the menu open) and window-preview.png (after the drop: a turned photo in the PSP's
#   frame) there.
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or the programs are not available.
set -euo pipefail

source "$(dirname "$0")/lib/x11.sh"
require_tools Xvfb xdotool convert-im6.q16
require_built kestrune kestrune-dragsource kestrune-cli

count=50
mkdir "$work/drop" "$work/cli" "$work/config"
# A portrait "photo": a plasma of seed 7, 1200 x 1600, as a camera would write it.
convert-im6.q16 -seed 7 -size 1200x1600 plasma:coral-steelblue -quality 90 "$work/photo.jpg"
files=()
for ((i = 1; i <= count; i++)); do
  name=$(printf 'IMG_%04d.jpg' "$i")
  cp "$work/photo.jpg" "$work/drop/$name"
  files+=("$work/drop/$name")
done
cp "$work/photo.jpg" "$work/cli/IMG.jpg"
"$build/kestrune-cli" --fit psp "$work/cli/IMG.jpg" >/dev/null

mkdir -p "$work/config/kestrune"
printf 'save-settings=on\nfit=psp\n' >"$work/config/kestrune/window.conf"
export XDG_CONFIG_HOME="$work/config"

start_xvfb 1280x800

"$build/kestrune" >"$work/kestrune.log" 2>&1 &
pids+=($!)
kestrune=${pids[-1]}
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrune$' | sed -n 1p)
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "window ${WIDTH}x${HEIGHT} at $X,$Y"
[ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 800 ] ||
  { echo "FAIL: the window does not fit the 1280 x 800 screen"; exit 1; }

"$build/kestrune-dragsource" "${files[@]}" >"$work/source.log" 2>&1 &
pids+=($!)
timeout 20 xdotool search --sync --onlyvisible --name '^kestrune-dragsource$' >/dev/null

# Press in the source, carry the drag over the window's log, release.
xdotool mousemove 60 60
sleep 0.2
xdotool mousedown 1
sleep 0.3
xdotool mousemove 300 500
sleep 0.2
xdotool mousemove $((X + 100)) $((Y + HEIGHT - 60))
sleep 0.3
xdotool mouseup 1
for _ in $(seq 100); do grep -q '^drop result' "$work/source.log" && break; sleep 0.1; done
grep -q '^drop result: copy' "$work/source.log" ||
  { echo "FAIL: the window did not take the drop"; cat "$work/source.log" "$work/kestrune.log"; exit 1; }

# outputs: how many photos are turned so far.
outputs() { find "$work/drop" -name '*_PSP.jpg' | wc -l; }
wait_for "$work/drop/IMG_0001_PSP.jpg" || { echo "FAIL: no output"; exit 1; }

# During the drop: a click on ファイル opens its menu, a window of the program's own.
before=$(xdotool search --onlyvisible --pid "$kestrune" 2>/dev/null | wc -l)
xdotool mousemove $((X + 25)) $((Y + 8)) click 1
opened=
for _ in $(seq 50); do
  now=$(xdotool search --onlyvisible --pid "$kestrune" 2>/dev/null | wc -l)
  [ "$now" -gt "$before" ] && { opened=1; break; }
  sleep 0.1
done
done_then=$(outputs)
echo "menu opened: ${opened:-no}, with $done_then of $count photos turned"
[ -n "$opened" ] || { echo "FAIL: the menu did not open during the drop"; exit 1; }
[ "$done_then" -lt "$count" ] || { echo "FAIL: the drop was over before the menu opened"; exit 1; }
if [ -n "${KESTRUNE_SCREENSHOT_DIR:-}" ]; then
  # The root window: the open menu is a window of its own over the main one.
  import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" "$KESTRUNE_SCREENSHOT_DIR/window-drop.png"
fi
xdotool key Escape

for _ in $(seq 600); do [ "$(outputs)" -eq "$count" ] && break; sleep 0.1; done
[ "$(outputs)" -eq "$count" ] || { echo "FAIL: $(outputs) of $count photos turned"; exit 1; }
sleep 1  # the last output written whole and previewed
for ((i = 1; i <= count; i++)); do
  cmp -s "$work/drop/$(printf 'IMG_%04d_PSP.jpg' "$i")" "$work/cli/IMG_PSP.jpg" ||
    { echo "FAIL: output $i differs from kestrune-cli's"; exit 1; }
done
echo "busy window: the menu answered mid-drop, $count photos turned as kestrune-cli turns them"
if [ -n "${KESTRUNE_SCREENSHOT_DIR:-}" ]; then
  import -window "$main" "$KESTRUNE_SCREENSHOT_DIR/window-preview.png"
fi
