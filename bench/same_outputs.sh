#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/same_outputs.sh OLD_CLI NEW_CLI [FOLDER...]: runs two kestrune-cli builds on every
# picture under the folders (default: the four format folders of tests/data/corpus), with
# option combinations that cover every road, and reports every difference: log lines (time
# stamps aside), standard error, exit status, the names of the outputs and their bytes.
#
# The pictures of one folder go to one run (--keep-going), each combination into an output
# folder of its own. Every folder gets every combination: both directions with every subset
# of --lossless, --keep-metadata and --auto-orient; --quality 75, --name prefix and -j 2 once
# each; the fit (--fit psp, with --auto-orient, and 100x100 counter-clockwise); and two dry
# runs (-n alone and with --fit psp --auto-orient), where only the log, standard error and
# exit status are compared and any file written is a difference. Then one recursive run (-r)
# takes the folders themselves as its arguments and rebuilds their trees under --out-dir,
# which compares the recursive road's names as well. Outputs go to /dev/shm where there is
# one, so that the flush at the end of each run costs nothing: a build against itself on the
# corpus (847 pictures, 721 runs of each build) takes about two and a half minutes on two
# shared cores.
#
# Prints one line per difference and a summary with the number of outputs compared; exits 1
# when anything differs.
set -uo pipefail
old=$1 new=$2
shift 2
if [ $# -eq 0 ]; then
  corpus="$(dirname "$0")/../tests/data/corpus"
  set -- "$corpus/bmp" "$corpus/gif" "$corpus/jpeg" "$corpus/png"
fi
shm=()
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=(-p /dev/shm)
work=$(mktemp -d "${shm[@]}")
trap 'rm -rf "$work"' EXIT

# The option sets written to outputs; dry runs are marked by -n.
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
  "-j 2 --lossless --keep-metadata --auto-orient"
  "--fit psp" "--fit psp --auto-orient" "--fit 100x100 --direction ccw"
  "-n" "-n --fit psp --auto-orient")

differences=0 inputs=0 outputs=0 runs=0
differ() {
  echo "DIFFERS: $*"
  differences=$((differences + 1))
}
# Globs below see hidden files (a temporary left behind is an output name too) and vanish
# when nothing matches.
shopt -s globstar dotglob nullglob
# compare WHAT OPTIONS ARGUMENT...: runs both builds with the options and the arguments, each
# into an output folder of its own, and reports what differs. One diff compares the two
# output trees, names and bytes, so that a run costs a few processes and not one per output.
compare() {
  local what="$1 ($2)" options=$2 build cli line written
  local -A status=()
  shift 2
  rm -rf "$work/old" "$work/new" && mkdir "$work/old" "$work/new"
  for build in old new; do
    cli=$old
    [ "$build" = new ] && cli=$new
    # The log's time stamps are cut off; the output folder's path reads OUT.
    # shellcheck disable=SC2086 # the options are words
    "$cli" $options --keep-going --out-dir "$work/$build" "$@" 2>"$work/$build.err" |
      sed -e 's/^.\{20\}//' -e "s|$work/$build|OUT|g" >"$work/$build.out"
    status[$build]=${PIPESTATUS[0]}
    # The line of counts that closes a run is newer than some builds compared: left out.
    sed -i -e "s|$work/$build|OUT|g" -e '/^kestrune-cli: [0-9]* files: /d' "$work/$build.err"
  done
  runs=$((runs + 1))
  cmp -s "$work/old.out" "$work/new.out" || differ "$what: log"
  cmp -s "$work/old.err" "$work/new.err" || differ "$what: standard error"
  [ "${status[old]}" = "${status[new]}" ] || differ "$what: exit status"
  if [[ " $options " == *" -n "* ]]; then
    for build in old new; do
      written=("$work/$build"/*)
      [ "${#written[@]}" -eq 0 ] || differ "$what: $build build wrote in a dry run"
    done
    return
  fi
  for line in "$work/old"/**; do
    [ -f "$line" ] && outputs=$((outputs + 1))
  done
  while IFS= read -r line; do
    case $line in
      "Only in $work/"*) differ "$what: output names (only in ${line#Only in "$work"/})" ;;
      "Files $work/old/"*" differ")
        line=${line#Files "$work"/old/}
        differ "$what: ${line%% and "$work"/new/*} (bytes)"
        ;;
      *) differ "$what: $line" ;;
    esac
  done < <(diff -rq --no-dereference "$work/old" "$work/new" 2>&1)
}

while IFS= read -r -d '' folder; do
  mapfile -d '' files < <(find "$folder" -maxdepth 1 -type f \
    \( -iname '*.bmp' -o -iname '*.jpg' -o -iname '*.png' -o -iname '*.gif' \) -print0 | sort -z)
  [ "${#files[@]}" -gt 0 ] || continue
  inputs=$((inputs + ${#files[@]}))
  for options in "${combinations[@]}"; do
    compare "$folder" "$options" "${files[@]}"
  done
done < <(find "$@" -type d -print0 | sort -z)
compare "$*" "-r" "$@"
echo "$inputs pictures, $runs runs of each build, $outputs outputs compared byte for byte:" \
  "$differences differences"
[ "$differences" -eq 0 ]
