#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/same_outputs.sh OLD_CLI NEW_CLI FILE...: runs two kestrune-cli builds on the same
# pictures, each direction, and reports every difference: log lines (time stamps aside),
# standard error, exit status, and the outputs. BMP outputs and copies must be the same
# bytes; turned PNG outputs must hold the same pixels (ImageMagick's pixel signature), the
# same header and the same chunks apart from the image data, whose compression may differ.
# With SAME_BYTES=1 turned PNG outputs must be the same bytes too. Prints one line per
# difference and a summary; exits 1 when anything differs.
set -uo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The chunks of a PNG other than IDAT, one per line as type and data in hex.
png_chunks() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 8
while at + 8 <= len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind != b'IDAT':
        print(kind.decode('latin-1'), data[at + 8:at + 8 + length].hex())
    at += 12 + length
PY
}

differences=0 files=0
differ() {
  echo "DIFFERS: $*"
  differences=$((differences + 1))
}
for input in "$@"; do
  files=$((files + 1))
  for direction in cw ccw; do
    for build in old new; do
      dir="$work/$build"
      rm -rf "$dir" && mkdir -p "$dir"
      cli=$old
      [ "$build" = new ] && cli=$new
      "$cli" --direction "$direction" --out-dir "$dir" "$input" 2>"$work/$build.err" |
        cut -c 21- >"$work/$build.out"
      echo "${PIPESTATUS[0]}" >"$work/$build.status"
      sed -i "s|$dir|OUT|g" "$work/$build.err"
    done
    what="$input ($direction)"
    cmp -s "$work/old.out" "$work/new.out" || differ "$what: log"
    cmp -s "$work/old.err" "$work/new.err" || differ "$what: standard error"
    cmp -s "$work/old.status" "$work/new.status" || differ "$what: exit status"
    old_files=$(cd "$work/old" && ls)
    [ "$old_files" = "$(cd "$work/new" && ls)" ] || {
      differ "$what: output files"
      continue
    }
    for name in $old_files; do
      a="$work/old/$name" b="$work/new/$name"
      cmp -s "$a" "$b" && continue
      case "${name,,}" in
      *.png)
        if [ "${SAME_BYTES:-0}" != 1 ] && grep -q "変換完了" "$work/old.out" &&
          [ "$(png_chunks "$a")" = "$(png_chunks "$b")" ] &&
          [ "$(identify -format '%#' "$a")" = "$(identify -format '%#' "$b")" ]; then
          continue
        fi
        differ "$what: $name (pixels or chunks)"
        ;;
      *) differ "$what: $name (bytes)" ;;
      esac
    done
  done
done
echo "$files files, each direction: $differences differences"
[ "$differences" -eq 0 ]
