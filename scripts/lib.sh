# SPDX-License-Identifier: MIT
# Shared by ./run, ./test and bench/compare: package installation and the two builds.
# Sourced, not run.

KESTRUNE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# install_packages FILE...: installs the Debian packages listed in the files (one a line,
# '#' starts a comment) that are not installed yet; does nothing when all are present.
install_packages() {
  local wanted=() missing=() pkg
  mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$@" | tr -d ' \t' | sort -u)
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
}

# build_release: the optimised build in build/ used by ./run and the benchmarks.
build_release() {
  cmake -S "$KESTRUNE_ROOT" -B "$KESTRUNE_ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKESTRUNE_TESTS=OFF "$@" >/dev/null &&
    cmake --build "$KESTRUNE_ROOT/build"
}

# build_tests: the sanitized, warnings-as-errors build in build/test used by ./test.
build_tests() {
  cmake -S "$KESTRUNE_ROOT" -B "$KESTRUNE_ROOT/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DKESTRUNE_SANITIZE=ON -DKESTRUNE_WERROR=ON \
    -DKESTRUNE_TESTS=ON "$@" >/dev/null &&
    cmake --build "$KESTRUNE_ROOT/build/test"
}
