#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real drop: under Xvfb, kestrune-dragsource drags files onto the running Kestrune window
# with the mouse driven by xdotool: the outputs must appear beside the inputs and match
# kestrune-cli's, and a file of another type must be left alone.
#   KESTRUNE_SCREENSHOT=FILE.png also saves a picture of the window after the drop.
# Exits 77 (skipped) when Xvfb, xdotool or the window are not available.
set -euo pipefail

source "$(dirname "$0")/lib/x11.sh"
require_tools Xvfb xdotool
require_built kestrune kestrune-dragsource kestrune-cli

mkdir "$work/drop" "$work/cli"
bmp24 3 5 "$work/drop/tall.bmp"
bmp24 5 3 "$work/drop/wide.bmp"
printf 'notes\n' >"$work/drop/notes.txt"
cp "$work/drop/"*.bmp "$work/cli/"
"$build/kestrune-cli" "$work/cli/tall.bmp" "$work/cli/wide.bmp" >/dev/null

start_xvfb 800x700

"$build/kestrune" >"$work/kestrune.log" 2>&1 &
pids+=($!)
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrune$' | sed -n 1p)

files=("$work/drop/notes.txt" "$work/drop/tall.bmp" "$work/drop/wide.bmp")
"$build/kestrune-dragsource" "${files[@]}" >"$work/source.log" 2>&1 &
pids+=($!)
timeout 20 xdotool search --sync --onlyvisible --name '^kestrune-dragsource$' >/dev/null

# Press in the source, carry the drag over the log pane of the window, pause, release.
xdotool mousemove 60 60
sleep 0.2
xdotool mousedown 1
sleep 0.3
xdotool mousemove 200 300
sleep 0.1
xdotool mousemove 400 500
sleep 0.2
xdotool mousemove 410 510
sleep 0.3
xdotool mouseup 1
for _ in $(seq 100); do grep -q '^drop result' "$work/source.log" && break; sleep 0.1; done
if ! grep -q '^drop result: copy' "$work/source.log"; then
  echo "FAIL: the window did not take the drop"
  cat "$work/source.log" "$work/kestrune.log"
  exit 1
fi

wait_for "$work/drop/tall_PSP.bmp" "$work/drop/wide_PSP.bmp" || true
for name in tall_PSP.bmp wide_PSP.bmp; do
  cmp "$work/drop/$name" "$work/cli/$name" || { echo "FAIL: $name differs from kestrune-cli's"; exit 1; }
done
if [ -e "$work/drop/PSP_notes.txt" ] || [ -e "$work/drop/notes_PSP.txt" ]; then
  echo "FAIL: a file of another type was written"
  exit 1
fi
echo "real drop: outputs match kestrune-cli"

if [ -n "${KESTRUNE_SCREENSHOT:-}" ]; then
  sleep 0.5  # the last log line painted
  import -window "$main" "$KESTRUNE_SCREENSHOT"
fi
