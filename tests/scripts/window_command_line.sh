#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window program's command line without a display: --help and --version answer, a usage
# error is two lines on standard error and exit status 2, and a start with no display to open
# on is one error line and exit status 1, never Qt's abort. Nothing is written anywhere.
set -euo pipefail

source "$(dirname "$0")/lib/x11.sh"
require_built kestrune

failed=0
# check NAME STATUS STDOUT_PATTERN STDERR_TEXT ARG...: runs kestrune with no display at all;
# an empty pattern means nothing on standard output.
check() {
  local name=$1 status=$2 out_pattern=$3 err_text=$4 got=0
  shift 4
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/kestrune" "$@") \
    >"$work/out" 2>"$work/err" || got=$?
  local out_ok=1
  if [ -z "$out_pattern" ]; then [ ! -s "$work/out" ] || out_ok=0
  else grep -Eq -- "$out_pattern" "$work/out" || out_ok=0; fi
  if [ "$got" != "$status" ] || [ "$out_ok" = 0 ] ||
    [ "$(cat "$work/err")" != "$err_text" ]; then
    echo "FAIL: $name: status $got (expected $status)"
    echo "stdout:"; cat "$work/out"
    echo "stderr:"; cat "$work/err"
    failed=1
  fi
}

try="Try 'kestrune --help' for more information."
check "--help" 0 '^Usage: kestrune ' "" --help
check "--version after a Qt option" 0 '^kestrune [0-9]' "" -platform xcb --version
check "unknown option" 2 '' "kestrune: unknown option --bogus
$try" a.bmp --bogus
check "unknown option beside Qt's own" 2 '' "kestrune: unknown option -z
$try" -style fusion -z
check "no display" 1 '' \
  "kestrune: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are not set)" \
  tall.bmp
[ -z "$(ls -A "$work" | grep -v -x -e out -e err)" ] || { echo "FAIL: files written"; failed=1; }
exit $failed
