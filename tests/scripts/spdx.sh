#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Licence lines: every source file, build file, script, package list, completion and manual
# page source of the repository carries an SPDX licence line (MIT) within its first five
# lines. Test data and documents are left out. The files are git's list, or outside a
# checkout every file but build output.
set -euo pipefail
source_dir=${KESTRUNE_SOURCE_DIR:?}
list_files() {
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source_dir" ls-files
  else
    (cd "$source_dir" && find . -type f -not -path './.git/*' -not -path './build*' \
      -not -path './fuzz/corpus-work/*' | sed 's|^\./||')
  fi
}
missing=0
while IFS= read -r path; do
  case "$path" in
    tests/data/*) continue ;;
    *.h | *.cpp | *.c | *.sh | *.cmake | *.py | *.in | *.desktop | CMakeLists.txt | */CMakeLists.txt) ;;
    packages/*.txt | packaging/completions/*) ;;
    *)
      # Executable scripts without an extension (./test, ./run, fuzz/run, bench/compare).
      [[ "$path" == */*.* || "$path" == *.* ]] && continue
      [ -x "$source_dir/$path" ] && [ "$(head -c 2 "$source_dir/$path")" = "#!" ] || continue
      ;;
  esac
  head -n 5 "$source_dir/$path" | grep -q "SPDX-License-Identifier: MIT" ||
    { echo "FAIL: $path has no licence line"; missing=1; }
done < <(list_files)
exit $missing
