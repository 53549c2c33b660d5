# SPDX-License-Identifier: MIT
# Shared by the window scripts (tests/scripts/*.sh): a scratch folder, a virtual X server,
# small BMP pictures. Sourced, not run; expects `set -euo pipefail` and KESTRUNE_BUILD_DIR.

trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR  # a command that stopped the script
build=${KESTRUNE_BUILD_DIR:?}
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# require_tools TOOL... / require_built PROGRAM...: exit 77 (skipped) when one is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
  done
}
require_built() {
  local program
  for program in "$@"; do
    [ -x "$build/$program" ] || { echo "SKIP: $build/$program not built"; exit 77; }
  done
}

# start_xvfb WIDTHxHEIGHT: starts Xvfb with one screen of that size and exports DISPLAY and
# the Qt settings for a plain X11 session.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  local _
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= XDG_RUNTIME_DIR="$work"
  export ASAN_OPTIONS=detect_leaks=0  # the window is ended with a signal, not closed
}

# bmp24 W H FILE: a 24-bit BMP of W x H pixels, every row a gradient (rows padded to four
# bytes).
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

# wait_for FILE...: waits up to 20 s until every file exists; false if one never appears.
wait_for() {
  local _ file missing
  for _ in $(seq 200); do
    missing=
    for file in "$@"; do [ -e "$file" ] || missing=1; done
    [ -z "$missing" ] && return 0
    sleep 0.1
  done
  return 1
}
