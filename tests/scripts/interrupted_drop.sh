#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real drop ended by SIGTERM in its middle, under Xvfb: kestrune-dragsource drags large
# portrait JPEG files onto the Kestrune window (the mouse driven by xdotool), and once the
# first output is there and the drop is still going, the window gets SIGTERM. It must die of
# that signal and leave what an interrupted kestrune-cli run leaves: the outputs already
# there complete (the bytes kestrune-cli makes of the same input), none partial, and no hidden
# ".kestrune-" temporary in the folder. Both roads an output can take are run: written
# without a name (O_TMPFILE), and under a hidden name (KESTRUNE_NO_O_TMPFILE=1), where the
# signal is sent while such a file is being written, so that the handler has one to remove.
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or the programs are not available.
set -euo pipefail

source "$(dirname "$0")/lib/x11.sh"
require_tools Xvfb xdotool convert-im6.q16
require_built kestrune kestrune-dragsource kestrune-cli
shopt -s nullglob

# Ten copies of one noisy portrait picture: each takes a good fraction of a second to turn
# (decoded and encoded anew at quality 100), so the drop lasts several seconds.
count=10
mkdir "$work/cli"
convert-im6.q16 -size 1600x2400 xc:gray +noise Random -quality 95 "$work/cli/p.jpg"
"$build/kestrune-cli" "$work/cli/p.jpg" >/dev/null

start_xvfb 800x700
failed=0
fail() {
  echo "FAIL: $road: $*"
  failed=1
}

# interrupt ROAD [VARIABLE=VALUE...]: drops the copies from the folder ROAD onto a window
# started with those variables, sends SIGTERM in the middle, and checks what is left.
interrupt() {
  road=$1
  shift
  local dir="$work/$road" i status=0 state temp_seen=
  mkdir "$dir"
  local inputs=()
  for ((i = 1; i <= count; i++)); do
    inputs+=("$dir/p$i.jpg")
    cp "$work/cli/p.jpg" "${inputs[-1]}"
  done
  env "$@" "$build/kestrune" >"$work/$road.log" 2>&1 &
  local window=$!
  pids+=("$window")
  timeout 20 xdotool search --sync --onlyvisible --name '^Kestrune$' >/dev/null
  "$build/kestrune-dragsource" "${inputs[@]}" >"$work/$road-source.log" 2>&1 &
  local source=$!
  pids+=("$source")
  timeout 20 xdotool search --sync --onlyvisible --name '^kestrune-dragsource$' >/dev/null

  # Press in the source, carry the drag over the log pane of the window, release.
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

  # The first output in place, and on the hidden-name road a temporary being written.
  local outputs=() temps=()
  for _ in $(seq 2000); do
    outputs=("$dir"/*_PSP.jpg)
    temps=("$dir"/.kestrune-*)
    if [ ${#outputs[@]} -gt 0 ] && { [ "$road" = unnamed ] || [ ${#temps[@]} -gt 0 ]; }; then
      break
    fi
    sleep 0.01
  done
  [ ${#temps[@]} -gt 0 ] && temp_seen=${temps[0]##*/}
  kill -TERM "$window"
  # Dead within 10 s: reaped by the shell already, or a zombie until waited for.
  for _ in $(seq 100); do
    state=Z
    [ -e "/proc/$window/stat" ] && read -r _ _ state _ <"/proc/$window/stat" 2>/dev/null
    [ "$state" = Z ] && break
    sleep 0.1
  done
  if [ "$state" != Z ]; then
    fail "the window did not end after SIGTERM"
    kill -KILL "$window"
  fi
  wait "$window" || status=$?
  kill "$source" 2>/dev/null || true
  wait "$source" 2>/dev/null || true

  outputs=("$dir"/*_PSP.jpg)
  echo "$road: ${#outputs[@]} of $count outputs when SIGTERM came${temp_seen:+, $temp_seen being written}"
  grep -q '^drop result: copy' "$work/$road-source.log" || fail "the window did not take the drop"
  [ "$status" -eq 143 ] || fail "the window ended with status $status, not by SIGTERM (143)"
  [ ${#outputs[@]} -gt 0 ] || fail "no output was written before the signal"
  [ ${#outputs[@]} -lt $count ] || fail "the drop had ended before the signal"
  [ "$road" = unnamed ] || [ -n "$temp_seen" ] || fail "no hidden temporary was seen"
  local output
  for output in "${outputs[@]}"; do
    cmp -s "$output" "$work/cli/p_PSP.jpg" || fail "${output##*/} is not kestrune-cli's output"
  done
  # Nothing but the inputs and complete outputs: no hidden temporary, no output under
  # another name.
  local name
  while IFS= read -r name; do
    [[ "$name" =~ ^p[0-9]+(_PSP)?\.jpg$ ]] || fail "left in the folder: $name"
  done < <(ls -A "$dir")
  if [ $failed -ne 0 ]; then
    cat "$work/$road.log" "$work/$road-source.log"
  fi
}

interrupt unnamed
interrupt hidden KESTRUNE_NO_O_TMPFILE=1
[ $failed -eq 0 ] && echo "interrupted drop: complete outputs only, no temporary left"
exit $failed
