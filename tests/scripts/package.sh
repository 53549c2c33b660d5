#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Install and package from a plain build. A Release build of the programs is configured with
# GoogleTest hidden (the programs must build without it), installed into a staging folder
# and packed by CPack into a .deb; then:
#   - the installed files are exactly the expected ones, and the .deb holds the same;
#   - the desktop entry and the AppStream data validate without a remark, and the entry
#     opens files (Exec=kestrune %F) of the four picture types under one main category;
#   - the manual pages render without a warning;
#   - both programs, the manual pages, the AppStream data and the package report the version
#     of the project() line, and `kestrune --version` needs no display;
#   - the package depends on the package of every shared library the programs load, and on
#     the window's font and Qt's Japanese texts.
#   KESTRUNE_DEB_LISTING=FILE also writes the package's control data and contents there.
# The build is kept in <build>/package-check, so a rerun only rebuilds what changed.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR  # a command that stopped the script

source_dir=${KESTRUNE_SOURCE_DIR:?}
build=${KESTRUNE_BUILD_DIR:?}/package-check
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli scdoc man objdump; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

version=$(sed -n 's/^project(Kestrune VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no version in the project() line"; exit 1; }

launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DKESTRUNE_TESTS=AUTO "${launcher[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: configuring without GoogleTest"; exit 1; }
grep -q 'GoogleTest not found: tests not built' "$work/configure.log" ||
  fail "configuring without GoogleTest did not leave the tests out"
cmake --build "$build" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; echo "FAIL: build"; exit 1; }
[ ! -e "$build/tests" ] || fail "tests were configured although GoogleTest was hidden"

stage="$work/stage"
cmake --install "$build" --prefix "$stage/usr" >/dev/null
(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
{
  echo usr/bin/kestrune
  echo usr/bin/kestrune-cli
  echo usr/share/applications/io.github.kestrune.kestrune.desktop
  echo usr/share/bash-completion/completions/kestrune
  echo usr/share/bash-completion/completions/kestrune-cli
  echo usr/share/doc/kestrune/copyright
  for size in 16 22 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/kestrune.png"
  done
  echo usr/share/icons/hicolor/scalable/apps/kestrune.svg
  echo usr/share/man/man1/kestrune-cli.1.gz
  echo usr/share/man/man1/kestrune.1.gz
  echo usr/share/metainfo/io.github.kestrune.kestrune.metainfo.xml
  echo usr/share/zsh/vendor-completions/_kestrune
  echo usr/share/zsh/vendor-completions/_kestrune-cli
} | sort >"$work/expected"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ from the expected ones"

# Desktop entry and AppStream data.
desktop="$stage/usr/share/applications/io.github.kestrune.kestrune.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=kestrune %F' "$desktop" || fail "the desktop entry does not open files with %F"
grep -qx 'MimeType=image/bmp;image/jpeg;image/png;image/gif;' "$desktop" ||
  fail "the desktop entry does not name the four picture types"
main=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' '\n' |
  grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$main" = 1 ] || fail "the desktop entry has $main main categories, not one"
metainfo="$stage/usr/share/metainfo/io.github.kestrune.kestrune.metainfo.xml"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
if grep -qE '^[EWIP]: ' <<<"$out"; then fail "appstreamcli validate: $out"; fi

# Manual pages.
for page in kestrune kestrune-cli; do
  file="$stage/usr/share/man/man1/$page.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >"$work/$page.txt") || true
  [ -z "$warnings" ] || fail "man $page: $warnings"
  grep -q "Kestrune $version" "$work/$page.txt" || fail "man $page does not show version $version"
done

# One version everywhere.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/kestrune" --version)" = "kestrune $version" ] ||
  fail "kestrune --version is not 'kestrune $version'"
[ "$("$stage/usr/bin/kestrune-cli" --version)" = "kestrune-cli $version" ] ||
  fail "kestrune-cli --version is not 'kestrune-cli $version'"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream release is not $version"

# The package.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/deb/*.deb)
[ "$(basename "$deb")" = "kestrune_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "unexpected package name $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = kestrune ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
needs() { grep -qxF "$1" <<<"$depended" || fail "Depends lacks $1: $depends"; }
for pkg in fonts-ipafont-gothic qt6-translations-l10n; do needs "$pkg"; done
# Every shared library the programs load comes from a package the .deb depends on.
for lib in $(objdump -p "$stage/usr/bin/kestrune" "$stage/usr/bin/kestrune-cli" |
             awk '$1 == "NEEDED" {print $2}' | sort -u); do
  # (awk reads to the end: ldconfig must not be cut off by a closed pipe)
  path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64|64bit/ && !found {print $NF; found = 1}')
  path=$(realpath "${path:-/nonexistent}")
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null) ||
    { fail "no package owns $lib"; continue; }
  needs "${owner%%:*}"
done
contents=$(dpkg-deb -c "$deb")
awk '$1 !~ /^d/ {print $NF}' <<<"$contents" | sed 's|^\./||' | sort >"$work/packed"
diff -u "$work/installed" "$work/packed" || fail "the package holds other files than the install"
for program in kestrune kestrune-cli; do
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$contents" || fail "$program not executable"
done

if [ -n "${KESTRUNE_DEB_LISTING:-}" ]; then
  { dpkg-deb -I "$deb"; echo; dpkg-deb -c "$deb"; } >"$KESTRUNE_DEB_LISTING"
fi
[ $failed -eq 0 ] && echo "install and package: $(basename "$deb") checked"
exit $failed
