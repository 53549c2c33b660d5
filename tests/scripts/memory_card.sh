#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Outputs on a memory card: kestrune-cli --out-dir on exFAT and FAT images mounted through
# FUSE (exfat-fuse, fusefat), file systems without unnamed files, hard links or the
# no-replace rename, and on the kernel's vfat and exfat where the kernel has them. On each:
# a landscape picture is copied byte for byte and a portrait one turned as on a local disk;
# a second run refuses to replace the existing copy and leaves it as it was; no hidden
# temporary remains. These file systems fold letter case: two inputs whose outputs differ only
# in case ("IMG_PSP.jpg", "img_PSP.JPG") are one output there, so the second is the same-run
# error naming both, and the first output stays, on every road (turned, copied, fitted), with
# -j 1 and -j 2, and in the dry run; exFAT folds letters beyond ASCII too. After the runs each
# image is unmounted (the FUSE daemon must still be alive), checked by its fsck, mounted
# again, and every output the runs logged as written is there. Runs as root (FUSE mounts,
# loop devices).
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR  # a command that stopped the script

cli=${KESTRUNE_CLI:?}
for tool in mkfs.exfat mkfs.vfat mount.exfat-fuse fusefat fusermount losetup mountpoint; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not installed"; exit 1; }
done
work=$(mktemp -d)
mounted=()
loops=()
cleanup() {
  local dir loop
  for dir in "${mounted[@]}"; do
    mountpoint -q "$dir" && { fusermount -u "$dir" 2>/dev/null || umount "$dir" || true; }
  done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# bmp W H FILE: a 24-bit BMP of random pixels (W a multiple of 4, so rows need no padding).
le32() { printf "\\$(printf '%03o' $(($1 & 255)))\\$(printf '%03o' $(($1 >> 8 & 255)))\\$(printf '%03o' $(($1 >> 16 & 255)))\\$(printf '%03o' $(($1 >> 24 & 255)))"; }
bmp() {
  local size=$(($1 * $2 * 3))
  {
    printf 'BM'; le32 $((54 + size)); le32 0; le32 54
    le32 40; le32 "$1"; le32 "$2"; printf '\001\000\030\000'; le32 0; le32 $size
    le32 2835; le32 2835; le32 0; le32 0
    head -c $size /dev/urandom
  } >"$3"
}
mkdir "$work/in" "$work/reference"
bmp 400 240 "$work/in/wide.bmp"  # copied: larger than one write
bmp 40 64 "$work/in/tall.bmp"    # turned
"$cli" --out-dir "$work/reference" "$work/in/wide.bmp" "$work/in/tall.bmp" >/dev/null

# Pairs of inputs whose outputs differ only in letter case, each input of its own content: a
# portrait picture (turned), a landscape one (copied), a large landscape one (fitted), and a
# pair that differs in a letter beyond ASCII (for exFAT, which folds it).
mkdir -p "$work/a" "$work/b" "$work/c" "$work/cases"
bmp 40 64 "$work/a/IMG.bmp"; bmp 40 64 "$work/b/img.BMP"
bmp 64 40 "$work/c/p.bmp"; bmp 64 40 "$work/c/P.bmp"
bmp 400 240 "$work/a/WIDE.bmp"; bmp 400 240 "$work/b/wide.BMP"
bmp 40 64 "$work/a/É.bmp"; bmp 40 64 "$work/b/é.bmp"

# check NAME DIR: the two runs on the mounted file system at DIR.
check() {
  local name=$1 dir=$2 log
  if ! log=$("$cli" --out-dir "$dir" "$work/in/wide.bmp" "$work/in/tall.bmp" 2>&1); then
    fail "$name: the first run failed: $log"
    return
  fi
  cmp -s "$work/in/wide.bmp" "$dir/wide_PSP.bmp" || fail "$name: the copy differs from the input"
  cmp -s "$work/reference/tall_PSP.bmp" "$dir/tall_PSP.bmp" || fail "$name: the turned output differs"
  # Removed first: fusefat does not truncate a file opened with O_TRUNC.
  rm "$dir/wide_PSP.bmp"
  printf 'mine' >"$dir/wide_PSP.bmp"
  if ! log=$("$cli" --out-dir "$dir" "$work/in/wide.bmp" "$work/in/tall.bmp" 2>&1); then
    fail "$name: the second run failed: $log"
  fi
  grep -q 'コピーが失敗しました' <<<"$log" || fail "$name: the second copy was not refused: $log"
  [ "$(cat "$dir/wide_PSP.bmp")" = mine ] || fail "$name: the existing copy was replaced"
  cmp -s "$work/reference/tall_PSP.bmp" "$dir/tall_PSP.bmp" || fail "$name: the turned output differs"
  local left
  left=$(cd "$dir" && ls -A | grep '^\.kestrune-' || true)
  [ -z "$left" ] || fail "$name: left behind: $left"
  [ "$failed" = 1 ] || echo "$name: copy, turn and refusal as on a local disk"
}

# pair NAME DIR TAG FIRST SECOND [OPTION...]: the two inputs in one run into DIR/TAG: the
# second is the same-run error naming both, the first output stays as a run of it alone on a
# local disk makes it, and nothing else is in the folder. Every output kept is listed in
# $work/kept, for the check after the file system is mounted again.
pair() {
  local name=$1 dir=$2 tag=$3 first=$4 second=$5 log status=0
  shift 5
  mkdir -p "$dir/$tag" "$work/cases/$tag"
  "$cli" "$@" --out-dir "$work/cases/$tag" "$first" >/dev/null
  local made
  made=$(cd "$work/cases/$tag" && ls)
  log=$("$cli" "$@" --keep-going --out-dir "$dir/$tag" "$first" "$second" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$name $tag: exit status $status, not 1: $log"
  grep -qF "kestrune-cli: $second: output $dir/$tag/" <<<"$log" &&
    grep -qF "was already written from $first in this run." <<<"$log" ||
    fail "$name $tag: no same-run error naming both inputs: $log"
  [ "$(cd "$dir/$tag" && ls -A)" = "$made" ] || fail "$name $tag: the folder holds $(cd "$dir/$tag" && ls -A), not $made"
  cmp -s "$work/cases/$tag/$made" "$dir/$tag/$made" || fail "$name $tag: the first output was replaced"
  echo "$dir/$tag/$made $work/cases/$tag/$made" >>"$work/kept"
}

# dry NAME DIR TAG FIRST SECOND: the dry run into a folder of DIR tells the same error, and
# writes nothing.
dry() {
  local name=$1 dir=$2 tag=$3 first=$4 second=$5 log status=0
  mkdir -p "$dir/$tag"
  log=$("$cli" -n --keep-going --out-dir "$dir/$tag" "$first" "$second" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$name $tag: dry run exit status $status, not 1: $log"
  grep -qF "was already written from $first in this run." <<<"$log" ||
    fail "$name $tag: the dry run does not tell the same-run error: $log"
  [ -z "$(ls -A "$dir/$tag")" ] || fail "$name $tag: the dry run wrote $(ls -A "$dir/$tag")"
}

# case_pairs NAME DIR NON_ASCII: every road of the case pairs, one folder each.
case_pairs() {
  local name=$1 dir=$2 jobs
  for jobs in 1 2; do
    pair "$name" "$dir" "turned-j$jobs" "$work/a/IMG.bmp" "$work/b/img.BMP" -j $jobs
    pair "$name" "$dir" "copied-j$jobs" "$work/c/P.bmp" "$work/c/p.bmp" -j $jobs
    pair "$name" "$dir" "fitted-j$jobs" "$work/a/WIDE.bmp" "$work/b/wide.BMP" -j $jobs --fit 40x40
  done
  dry "$name" "$dir" dry "$work/a/IMG.bmp" "$work/b/img.BMP"
  if [ "$3" = non-ascii ]; then
    pair "$name" "$dir" non-ascii "$work/a/É.bmp" "$work/b/é.bmp"
  fi
  [ "$failed" = 1 ] || echo "$name: outputs differing only in letter case are one output"
}

# remount_check NAME DIR FSCK IMAGE REMOUNT...: the FUSE daemon is alive, the file system is
# unmounted and checked clean, mounted again with REMOUNT, and every output kept is there.
remount_check() {
  local name=$1 dir=$2 fsck=$3 image=$4 report
  shift 4
  mountpoint -q "$dir" && ls "$dir" >/dev/null 2>&1 || fail "$name: the file system is gone (daemon died?)"
  fusermount -u "$dir" || fail "$name: cannot unmount"
  report=$("$fsck" -n "$image" 2>&1) || fail "$name: $fsck finds damage: $report"
  "$@" >"$work/mount.log" 2>&1 || { cat "$work/mount.log"; fail "$name: cannot mount again"; return; }
  local output reference
  while read -r output reference; do
    [ "${output#"$dir"/}" != "$output" ] || continue
    cmp -s "$output" "$reference" || fail "$name: $output is gone or changed after remounting"
  done <"$work/kept"
  [ "$failed" = 1 ] || echo "$name: unmounted clean, every output there after mounting again"
}

# exFAT through FUSE (it needs a block device: a loop device over the image).
truncate -s 64M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
loop=$(losetup -f --show "$work/exfat.img")
loops+=("$loop")
mkdir "$work/exfat"
mount.exfat-fuse "$loop" "$work/exfat" >"$work/mount.log" 2>&1 || { cat "$work/mount.log"; exit 1; }
mounted+=("$work/exfat")
check "exFAT (FUSE)" "$work/exfat"
: >"$work/kept"
case_pairs "exFAT (FUSE)" "$work/exfat" non-ascii
remount_check "exFAT (FUSE)" "$work/exfat" fsck.exfat "$loop" mount.exfat-fuse "$loop" "$work/exfat"

# FAT32 through FUSE, straight from the image. fusefat refuses names beyond ASCII.
truncate -s 64M "$work/fat.img"
mkfs.vfat -F 32 "$work/fat.img" >/dev/null
mkdir "$work/fat"
fusefat -o rw+ "$work/fat.img" "$work/fat" >"$work/mount.log" 2>&1 || { cat "$work/mount.log"; exit 1; }
mounted+=("$work/fat")
check "FAT32 (FUSE)" "$work/fat"
: >"$work/kept"
case_pairs "FAT32 (FUSE)" "$work/fat" ascii
remount_check "FAT32 (FUSE)" "$work/fat" fsck.fat "$work/fat.img" fusefat -o rw+ "$work/fat.img" "$work/fat"

# The kernel's own file systems, where it has them.
for fs in vfat exfat; do
  truncate -s 64M "$work/kernel-$fs.img"
  if [ $fs = vfat ]; then mkfs.vfat -F 32 "$work/kernel-$fs.img"; else mkfs.exfat "$work/kernel-$fs.img"; fi >/dev/null
  mkdir "$work/kernel-$fs"
  if mount -t $fs -o loop "$work/kernel-$fs.img" "$work/kernel-$fs" 2>/dev/null; then
    mounted+=("$work/kernel-$fs")
    check "$fs (kernel)" "$work/kernel-$fs"
    case_pairs "$fs (kernel)" "$work/kernel-$fs" non-ascii
  else
    echo "$fs (kernel): not tested, this kernel cannot mount $fs"
  fi
done

exit $failed
