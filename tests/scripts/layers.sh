#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Layers: every include of a project header under src/ points to the file's own folder or to
# a layer below it (src/README.md has the map). The build already refuses most upward
# includes, since each layer's include root holds only its own folder; this test names every
# one, sideways ones between siblings too, and checks the map itself: every folder of src/
# that holds code has a place in it. The tests mirror src/: a suite in tests/<folder>/ may
# include what code in src/<folder> may (its own layer and those below), beside the helpers
# of tests/support.
set -euo pipefail
src=${KESTRUNE_SOURCE_DIR:?}/src

# What each folder may include besides itself.
declare -A below=(
  [platform]=""
  [picture]="platform"
  [formats/metadata]="picture platform"
  [formats/bmp]="picture platform"
  [formats/jpeg]="formats/metadata picture platform"
  [formats/png]="formats/metadata picture platform"
  [formats/heif]="formats/metadata picture platform"
  [formats/webp]="formats/metadata picture platform"
  [formats/tiff]="formats/metadata picture platform"
  [formats/colour]="formats/metadata picture platform"
  [gif]="picture platform"
  [convert]="formats/bmp formats/jpeg formats/png formats/heif formats/webp formats/tiff formats/colour formats/metadata gif picture platform"
  [cli]="convert platform"
  [app]="convert platform"
)

failed=0
while IFS= read -r -d '' file; do
  folder=${file#"$src"/}
  folder=${folder%/*}
  if [ -z "${below[$folder]+set}" ]; then
    echo "FAIL: src/$folder has no place in the layer map"
    failed=1
    continue
  fi
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r target; do
    # The folder of the included header: "formats/png/PngReader.h" is in formats/png.
    [[ "$target" == */* ]] || continue
    target_folder=${target%/*}
    [ -d "$src/$target_folder" ] || continue
    case "$allowed" in
      *" $target_folder "*) ;;
      *)
        echo "FAIL: src/${file#"$src"/} includes $target: $folder may include only$allowed"
        failed=1
        ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

# The suites: tests/<folder>/test_*.cpp against the same map, but that a front end's suites
# may build their files with any layer below it (a PNG written to drop on the window), and
# the window's suites compare its words with kestrune-cli's.
tests=${KESTRUNE_SOURCE_DIR:?}/tests
job="convert formats/bmp formats/jpeg formats/png formats/heif formats/webp formats/tiff formats/colour formats/metadata gif picture platform"
below[cost]=$job
below[cli]=$job
below[app]="cli $job"
while IFS= read -r -d '' file; do
  folder=${file#"$tests"/}
  folder=${folder%/*}
  [ "$folder" = support ] && continue
  if [ -z "${below[$folder]+set}" ]; then
    echo "FAIL: tests/$folder mirrors no folder of src/"
    failed=1
    continue
  fi
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r target; do
    [[ "$target" == */* ]] || continue
    target_folder=${target%/*}
    [ -d "$src/$target_folder" ] || continue
    case "$allowed" in
      *" $target_folder "*) ;;
      *)
        echo "FAIL: tests/${file#"$tests"/} includes $target: tests of $folder may include only$allowed"
        failed=1
        ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$tests" -path "$tests/data" -prune -o -path "$tests/scripts" -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $failed
