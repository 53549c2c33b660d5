#!/usr/bin/env bash
# A real drop: under Xvfb, kestrune-dragsource drags files onto the running Kestrune window
# with the mouse driven by xdotool: the outputs must appear beside the inputs and match
# kestrune-cli's, and a file of another type must be left alone.
#   KESTRUNE_SCREENSHOT=FILE.png also saves a picture of the window after the drop.
# Exits 77 (skipped) when Xvfb, xdotool or the window are not available.
set -euo pipefail

build=${KESTRUNE_BUILD_DIR:?}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
for program in kestrune kestrune-dragsource kestrune-cli; do
  [ -x "$build/$program" ] || { echo "SKIP: $build/$program not built"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 24-bit BMP of W x H pixels, every row a gradient (rows padded to four bytes).
byte() { printf "\\$(printf '%03o' $(($1 & 255)))"; }
le32() { byte "$1"; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
le16() { byte "$1"; byte $(($1 >> 8)); }
bmp24() {
  local w=$1 h=$2 stride=$(( ($1 * 3 + 3) / 4 * 4 )) x y pad
  local size=$((54 + stride * h))
  {
    printf 'BM'; le32 $size; le32 0; le32 54
    le32 40; le32 "$w"; le32 "$h"; le16 1; le16 24; le32 0; le32 $((stride * h)); le32 2835; le32 2835; le32 0; le32 0
    for ((y = 0; y < h; y++)); do
      for ((x = 0; x < w; x++)); do byte $((x * 40)); byte $((y * 40)); byte 200; done
      for ((pad = w * 3; pad < stride; pad++)); do byte 0; done
    done
  } >"$3"
}

mkdir "$work/drop" "$work/cli"
bmp24 3 5 "$work/drop/tall.bmp"
bmp24 5 3 "$work/drop/wide.bmp"
printf 'notes\n' >"$work/drop/notes.txt"
cp "$work/drop/"*.bmp "$work/cli/"
"$build/kestrune-cli" "$work/cli/tall.bmp" "$work/cli/wide.bmp" >/dev/null

Xvfb -displayfd 5 -screen 0 800x700x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= XDG_RUNTIME_DIR="$work"
export ASAN_OPTIONS=detect_leaks=0  # the window is ended with a signal, not closed

"$build/kestrune" >"$work/kestrune.log" 2>&1 &
pids+=($!)
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrune$' | head -1)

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

for _ in $(seq 200); do
  [ -e "$work/drop/tall_PSP.bmp" ] && [ -e "$work/drop/wide_PSP.bmp" ] && break
  sleep 0.1
done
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
