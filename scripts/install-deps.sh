#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the project's build, test and packaging
# dependencies is missing. Uses sudo when not run as root. Works on Debian 12 and 13:
# where a package's name depends on the release, it is chosen from what the release has.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick openbox python3 time faketime
  x11-xkb-utils xkb-data libxss1
  clang clang-tidy cppcheck
  debhelper dpkg-dev lintian appstream desktop-file-utils
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
  libpng-dev:arm64 libpng-dev:armhf libgtest-dev:arm64 libgtest-dev:armhf
  emscripten chromium
)
# A Node.js installed from elsewhere (with its own npm) conflicts with Debian's.
if ! command -v node >/dev/null; then PACKAGES+=(nodejs); fi
if ! command -v npm >/dev/null; then PACKAGES+=(npm); fi
# The cross-architecture tests link against the arm64 and armhf builds of libpng and
# GoogleTest, installed beside the native ones.
FOREIGN_ARCHS=(arm64 armhf)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
available() { apt-cache show "$1" 2>/dev/null | grep -q '^Package:'; }

listsUpdated=0
updateLists() {
  if [ "$listsUpdated" -eq 0 ]; then
    # Other installs may hold the lock for a while; wait for it rather than fail.
    $SUDO apt-get update -qq -o DPkg::Lock::Timeout=900
    listsUpdated=1
  fi
}

# A newly added architecture has no package lists until the next update.
for arch in "${FOREIGN_ARCHS[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
    updateLists
  fi
done

# The major version of the clang the release's (or this machine's) `clang` stands for.
clangMajor() {
  local deps
  if installed clang; then
    deps=$(dpkg-query -W -f='${Depends}' clang)
  else
    deps=$(apt-cache depends clang 2>/dev/null || true)
  fi
  grep -o 'clang-[0-9]\+' <<<"$deps" | head -n 1 | cut -d- -f2 || true
}

# clang's sanitizer and libFuzzer runtimes come in a package named after clang's major
# version (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on Debian 13): the one
# that matches the release's clang, else the newest the release has.
clangRuntime() {
  local major candidates=() p
  major=$(clangMajor)
  [ -n "$major" ] && candidates+=("libclang-rt-$major-dev")
  for v in $(seq 30 -1 14); do candidates+=("libclang-rt-$v-dev"); done
  for p in "${candidates[@]}"; do
    if installed "$p" || available "$p"; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# Whether the runtime for the installed clang is already there: nothing to look up.
runtime=""
major=$(clangMajor)
if [ -n "$major" ] && installed clang && installed "libclang-rt-$major-dev"; then
  runtime="libclang-rt-$major-dev"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ -z "$runtime" ]; then
  # Choosing by name needs the package lists; a fresh machine has none yet.
  available clang || updateLists
  if ! runtime=$(clangRuntime); then
    echo "install-deps.sh: this release has no libclang-rt-N-dev package; the fuzz targets need one" >&2
    exit 1
  fi
  installed "$runtime" || missing+=("$runtime")
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  updateLists
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi

# The page tests' one package, at the version the lock file pins.
cd "$(dirname "$0")/../tests/web"
npm ci --no-audit --no-fund --loglevel=error
