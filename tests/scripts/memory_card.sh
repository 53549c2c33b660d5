#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Outputs on a memory card: kestrune-cli --out-dir on exFAT and FAT images mounted through
# FUSE (exfat-fuse, fusefat), file systems without unnamed files, hard links or the
# no-replace rename, and on the kernel's vfat and exfat where the kernel has them. On each:
# a landscape picture is copied byte for byte and a portrait one turned as on a local disk;
# a second run refuses to replace the existing copy and leaves it as it was; no hidden
# temporary remains. Runs as root (FUSE mounts, loop devices).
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

# exFAT through FUSE (it needs a block device: a loop device over the image).
truncate -s 64M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
loop=$(losetup -f --show "$work/exfat.img")
loops+=("$loop")
mkdir "$work/exfat"
mount.exfat-fuse "$loop" "$work/exfat" >"$work/mount.log" 2>&1 || { cat "$work/mount.log"; exit 1; }
mounted+=("$work/exfat")
check "exFAT (FUSE)" "$work/exfat"

# FAT32 through FUSE, straight from the image.
truncate -s 64M "$work/fat.img"
mkfs.vfat -F 32 "$work/fat.img" >/dev/null
mkdir "$work/fat"
fusefat -o rw+ "$work/fat.img" "$work/fat" >"$work/mount.log" 2>&1 || { cat "$work/mount.log"; exit 1; }
mounted+=("$work/fat")
check "FAT32 (FUSE)" "$work/fat"

# The kernel's own file systems, where it has them.
for fs in vfat exfat; do
  truncate -s 64M "$work/kernel-$fs.img"
  if [ $fs = vfat ]; then mkfs.vfat -F 32 "$work/kernel-$fs.img"; else mkfs.exfat "$work/kernel-$fs.img"; fi >/dev/null
  mkdir "$work/kernel-$fs"
  if mount -t $fs -o loop "$work/kernel-$fs.img" "$work/kernel-$fs" 2>/dev/null; then
    mounted+=("$work/kernel-$fs")
    check "$fs (kernel)" "$work/kernel-$fs"
  else
    echo "$fs (kernel): not tested, this kernel cannot mount $fs"
  fi
done

exit $failed
