#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Install and package from a plain build. A Release build of the programs is configured with
# GoogleTest hidden (the programs must build without it), installed into a staging folder
# and packed by CPack into two .deb files, kestrune-cli and kestrune (the window); then:
#   - the installed files are exactly the expected ones, and each .deb holds its share of them;
#   - the desktop entry and the AppStream data validate without a remark, and the entry
#     opens files (Exec=kestrune %F) of the four picture types under one main category;
#   - the manual pages render without a warning;
#   - both programs, the manual pages, the AppStream data and the package report the version
#     of the project() line, and `kestrune --version` needs no display;
#   - each package depends on the package of every shared library its program loads;
#     kestrune-cli on no Qt and no font, kestrune on kestrune-cli of the same version, the
#     window's font and Qt's Japanese texts;
#   - the packages install with dpkg into a scratch root (its database a copy of this
#     system's), each alone and both together: kestrune-cli alone installs, kestrune alone
#     is left unconfigured for want of kestrune-cli, and both give every installed file;
#   - lintian reports no error and no warning on either package.
#   KESTRUNE_DEB_LISTING=FILE also writes the packages' control data and contents there.
# The build is kept in <build>/package-check, so a rerun only rebuilds what changed.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR  # a command that stopped the script

source_dir=${KESTRUNE_SOURCE_DIR:?}
build=${KESTRUNE_BUILD_DIR:?}/package-check
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli scdoc man objdump \
  lintian; do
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
# Each program's files, which its package holds.
program_files() {
  echo "usr/bin/$1"
  echo "usr/share/bash-completion/completions/$1"
  echo "usr/share/doc/$1/changelog.gz"
  echo "usr/share/doc/$1/copyright"
  echo "usr/share/man/man1/$1.1.gz"
  echo "usr/share/zsh/vendor-completions/_$1"
}
program_files kestrune-cli | sort >"$work/expected.kestrune-cli"
{
  program_files kestrune
  echo usr/share/applications/io.github.kestrune.kestrune.desktop
  for size in 16 22 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/kestrune.png"
  done
  echo usr/share/icons/hicolor/scalable/apps/kestrune.svg
  echo usr/share/metainfo/io.github.kestrune.kestrune.metainfo.xml
} | sort >"$work/expected.kestrune"
sort "$work/expected.kestrune-cli" "$work/expected.kestrune" >"$work/expected"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ from the expected ones"

# The Debian changelog and copyright of each package.
for pkg in kestrune-cli kestrune; do
  doc="$stage/usr/share/doc/$pkg"
  gzip -t "$doc/changelog.gz" || fail "$pkg: changelog.gz is not gzip data"
  [ "$(zcat "$doc/changelog.gz" | head -n 1)" = "kestrune ($version) unstable; urgency=medium" ] ||
    fail "$pkg: the changelog's entry is not version $version"
  grep -qx "Copyright: [0-9]\{4\} the Kestrune developers" "$doc/copyright" ||
    fail "$pkg: the copyright file has no copyright notice"
done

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

# The packages.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
arch=$(dpkg --print-architecture)
(cd "$work/deb" && ls ./*.deb | sed 's|^\./||') >"$work/debs"
printf '%s\n' "kestrune-cli_${version}_$arch.deb" "kestrune_${version}_$arch.deb" | sort |
  diff -u - "$work/debs" || fail "cpack made other packages than kestrune-cli and kestrune"
# Every shared library a program loads comes from a package its .deb depends on.
needs_libraries_of() {
  local lib path owner
  for lib in $(objdump -p "$1" | awk '$1 == "NEEDED" {print $2}' | sort -u); do
    # (awk reads to the end: ldconfig must not be cut off by a closed pipe)
    path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64|64bit/ && !found {print $NF; found = 1}')
    path=$(realpath "${path:-/nonexistent}")
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null) ||
      { fail "no package owns $lib"; continue; }
    needs "${owner%%:*}"
  done
}
for pkg in kestrune-cli kestrune; do
  deb="$work/deb/${pkg}_${version}_$arch.deb"
  [ -f "$deb" ] || continue
  [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "$pkg: package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$pkg: package version is not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$pkg: architecture"
  [ "$(dpkg-deb -f "$deb" Source)" = kestrune ] || fail "$pkg: source package is not kestrune"
  grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(dpkg-deb -f "$deb" Maintainer)" ||
    fail "$pkg: Maintainer is not 'Name <address>'"
  depends=$(dpkg-deb -f "$deb" Depends)
  depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
  needs() { grep -qxF "$1" <<<"$depended" || fail "$pkg: Depends lacks $1: $depends"; }
  needs_libraries_of "$stage/usr/bin/$pkg"
  contents=$(dpkg-deb -c "$deb")
  awk '$1 !~ /^d/ {print $NF}' <<<"$contents" | sed 's|^\./||' | sort >"$work/packed.$pkg"
  diff -u "$work/expected.$pkg" "$work/packed.$pkg" || fail "$pkg holds other files than its share"
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$pkg\$" <<<"$contents" || fail "$pkg not executable"
  if [ -n "${KESTRUNE_DEB_LISTING:-}" ]; then
    { dpkg-deb -I "$deb"; echo; dpkg-deb -c "$deb"; echo; } >>"$work/listing"
  fi
done
cli_deb="$work/deb/kestrune-cli_${version}_$arch.deb"
app_deb="$work/deb/kestrune_${version}_$arch.deb"
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
if grep -qiE '(^|[ ,])(lib)?qt|font' <<<"$cli_depends"; then
  fail "kestrune-cli depends on Qt or a font: $cli_depends"
fi
app_depends=$(dpkg-deb -f "$app_deb" Depends)
for dep in "kestrune-cli (= $version)" fonts-ipafont-gothic qt6-translations-l10n; do
  tr ',' '\n' <<<"$app_depends" | sed 's/^ *//' | grep -qxF "$dep" ||
    fail "kestrune: Depends lacks $dep: $app_depends"
done

# Installing: into scratch roots whose package database is this system's (the files of the
# packages it lists are left out), kestrune-cli alone, kestrune alone, and both together.
scratch_root() {
  local root="$work/root.$1"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
  dpkg-query -W -f='${binary:Package}\n' | sed "s|.*|$root/var/lib/dpkg/info/&.list|" | xargs touch
  echo "$root"
}
installed_files() { (cd "$1" && find usr -type f -o -type l | sort); }
# (--force-not-root: a user other than root may install into a root of its own)
install_into() { dpkg --force-not-root --root="$1" -i "${@:2}" >"$work/dpkg.log" 2>&1; }
root=$(scratch_root cli)
install_into "$root" "$cli_deb" || { cat "$work/dpkg.log"; fail "kestrune-cli alone does not install"; }
installed_files "$root" | diff -u "$work/expected.kestrune-cli" - || fail "kestrune-cli alone installs other files"
[ "$("$root/usr/bin/kestrune-cli" --version)" = "kestrune-cli $version" ] || fail "installed kestrune-cli --version"
root=$(scratch_root app)
if install_into "$root" "$app_deb"; then
  fail "kestrune installed without kestrune-cli"
fi
grep -qF "kestrune depends on kestrune-cli (= $version)" "$work/dpkg.log" ||
  { cat "$work/dpkg.log"; fail "kestrune alone does not stop for want of kestrune-cli"; }
installed_files "$root" | diff -u "$work/expected.kestrune" - || fail "kestrune alone unpacks other files"
root=$(scratch_root both)
install_into "$root" "$cli_deb" "$app_deb" || { cat "$work/dpkg.log"; fail "the two packages do not install together"; }
[ "$(dpkg-query --root="$root" -W -f='${db:Status-Abbrev}' kestrune-cli kestrune)" = "ii ii " ] ||
  fail "the two packages are not both installed"
installed_files "$root" | diff -u "$work/installed" - || fail "the two packages install other files than cmake --install"

# Debian's own checker.
lintian --fail-on error,warning "$cli_deb" "$app_deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

if [ -n "${KESTRUNE_DEB_LISTING:-}" ]; then cp "$work/listing" "$KESTRUNE_DEB_LISTING"; fi
[ $failed -eq 0 ] && echo "install and package: $(tr '\n' ' ' <"$work/debs")checked"
exit $failed
