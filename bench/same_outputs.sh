#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/same_outputs.sh OLD_CLI NEW_CLI [FOLDER...]: runs two kestrune-cli builds on every
# picture under the folders (default: tests/data/corpus), with every combination of the
# options that change an output, and reports every difference: log lines (time stamps aside),
# standard error, exit status, the names of the outputs and their bytes. The pictures of one
# folder go to one run (--keep-going), each combination into an output folder of its own.
# Prints one line per difference and a summary with the number of outputs compared; exits 1
# when anything differs.
set -uo pipefail
old=$1 new=$2
shift 2
[ $# -gt 0 ] || set -- "$(dirname "$0")/../tests/data/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The option sets: both directions with every subset of the three modes, then the quality,
# the other name and a parallel run once each.
combinations=()
for direction in cw ccw; do
  for lossless in "" --lossless; do
    for keep in "" --keep-metadata; do
      for orient in "" --auto-orient; do
        combinations+=("--direction $direction $lossless $keep $orient")
      done
    done
  done
done
combinations+=("--quality 75" "--name prefix --direction ccw"
  "-j 2 --lossless --keep-metadata --auto-orient")

differences=0 inputs=0 outputs=0 runs=0
differ() {
  echo "DIFFERS: $*"
  differences=$((differences + 1))
}
while IFS= read -r -d '' folder; do
  mapfile -d '' files < <(find "$folder" -maxdepth 1 -type f \
    \( -iname '*.bmp' -o -iname '*.jpg' -o -iname '*.png' -o -iname '*.gif' \) -print0 | sort -z)
  [ "${#files[@]}" -gt 0 ] || continue
  inputs=$((inputs + ${#files[@]}))
  for options in "${combinations[@]}"; do
    for build in old new; do
      dir="$work/$build"
      rm -rf "$dir" && mkdir -p "$dir"
      cli=$old
      [ "$build" = new ] && cli=$new
      # shellcheck disable=SC2086 # the options are words
      "$cli" $options --keep-going --out-dir "$dir" "${files[@]}" 2>"$work/$build.err" |
        cut -c 21- >"$work/$build.out"
      echo "${PIPESTATUS[0]}" >"$work/$build.status"
      sed -i "s|$dir|OUT|g" "$work/$build.err"
    done
    runs=$((runs + 1))
    what="$folder ($options)"
    cmp -s "$work/old.out" "$work/new.out" || differ "$what: log"
    cmp -s "$work/old.err" "$work/new.err" || differ "$what: standard error"
    cmp -s "$work/old.status" "$work/new.status" || differ "$what: exit status"
    if [ "$(cd "$work/old" && ls)" != "$(cd "$work/new" && ls)" ]; then
      differ "$what: output names"
      continue
    fi
    for a in "$work/old"/*; do
      [ -e "$a" ] || continue
      outputs=$((outputs + 1))
      cmp -s "$a" "$work/new/${a##*/}" || differ "$what: ${a##*/} (bytes)"
    done
  done
done < <(find "$@" -type d -print0 | sort -z)
echo "$inputs pictures, $runs runs of each build, $outputs outputs compared byte for byte:" \
  "$differences differences"
[ "$differences" -eq 0 ]
