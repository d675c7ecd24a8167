#!/usr/bin/env bash
# Installs, from Debian's packages, what the project needs and this machine lacks. Uses
# sudo when not run as root. Works on Debian 12 and 13.
#
#   scripts/install-deps.sh         what building and running korval needs
#   scripts/install-deps.sh --all   everything the tests, the lint, the fuzz targets, the
#                                   cross-architecture runs, the Windows build and its
#                                   tests under Wine, the Debian package and the page's
#                                   tests need (scripts/test.sh, CI)
set -euo pipefail

level=run
case "${1:-}" in
  "") ;;
  --all) level=all ;;
  -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "install-deps.sh: unknown option '$1' (try --all)" >&2; exit 2 ;;
esac

# libdecor's cairo plugin draws the Wayland window's title bar and frame where the
# compositor draws none (GNOME, weston): a need of running korval. --all adds to this list.
PACKAGES=(build-essential cmake ninja-build pkg-config libsdl2-dev zlib1g-dev
  libwayland-dev libxkbcommon-dev libdecor-0-dev wayland-protocols libdecor-0-plugin-1-cairo)
FOREIGN_ARCHS=()
if [ "$level" = all ]; then
  PACKAGES+=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
    xvfb xauth xdotool x11-utils imagemagick openbox python3 time faketime
    x11-xkb-utils xkb-data libxss1 weston
    clang clang-tidy cppcheck clang-format-19 shellcheck python3-pyflakes
    debhelper dpkg-dev lintian appstream desktop-file-utils
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
    libpng-dev:arm64 libpng-dev:armhf libgtest-dev:arm64 libgtest-dev:armhf
    libsdl2-dev:arm64 zlib1g-dev:arm64 libwayland-dev:arm64 libxkbcommon-dev:arm64
    libdecor-0-dev:arm64 pkgconf:arm64 cage xwayland
    emscripten chromium brotli
    g++-mingw-w64-x86-64-posix nsis zip icoutils
  )
  # The Windows build's tests run under Wine: Debian 12 has the 64-bit loader in wine64
  # (its wine would add a 32-bit one); Debian 13's wine runs 64-bit programs itself.
  if [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 12 ]; then PACKAGES+=(wine64); else PACKAGES+=(wine); fi
  # A Node.js installed from elsewhere (with its own npm) conflicts with Debian's.
  command -v node >/dev/null || PACKAGES+=(nodejs)
  command -v npm >/dev/null || PACKAGES+=(npm)
  # The cross-architecture tests link against the arm64 and armhf builds of libpng and
  # GoogleTest, installed beside the native ones. The release test cross-builds the
  # arm64 package, which takes the arm64 builds of the package's build dependencies
  # (pkgconf:arm64 gives the cross pkg-config its name). The wall-screen test runs
  # korval under cage, which on Debian 12 does not pull in the Xwayland it starts.
  FOREIGN_ARCHS=(arm64 armhf)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Every query is captured whole before it is looked at: a pipe into `grep -q` under
# pipefail reads a writer killed by SIGPIPE as "no".
installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) || return 1
  [ "$status" = installed ]
}
# Whether the package lists offer an installable version of the package.
available() {
  local policy
  policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
  [[ $policy =~ Candidate:\ ([^[:space:]]+) ]] && [ "${BASH_REMATCH[1]}" != "(none)" ]
}

listsUpdated=0
updateLists() {
  [ "$listsUpdated" -eq 0 ] || return 0
  # Other installs may hold the lock for a while; wait for it rather than fail.
  $SUDO apt-get update -qq -o DPkg::Lock::Timeout=900
  listsUpdated=1
}

# Every architecture first: one update after them fetches all of their lists.
foreign=$(dpkg --print-foreign-architectures)
for arch in "${FOREIGN_ARCHS[@]}"; do
  if ! grep -qx "$arch" <<<"$foreign"; then
    $SUDO dpkg --add-architecture "$arch"
    listsUpdated=0
    addedArch=1
  fi
done
[ -z "${addedArch:-}" ] || updateLists

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done

# clang's sanitizer and libFuzzer runtimes come in a package named after clang's major
# version. Only the one that matches the clang this machine gets will do: with another,
# `clang++ -fsanitize=fuzzer` cannot find its library.
clangMajor() {
  local deps
  if installed clang; then
    deps=$(dpkg-query -W -f='${Depends}' clang)
  else
    deps=$(apt-cache depends clang 2>/dev/null) || deps=""
  fi
  [[ $deps =~ clang-([0-9]+) ]] && echo "${BASH_REMATCH[1]}"
}

if [ "$level" = all ]; then
  installed clang || updateLists
  if ! major=$(clangMajor); then
    echo "install-deps.sh: cannot tell which clang this release has (no 'clang' package?)" >&2
    exit 1
  fi
  runtime="libclang-rt-$major-dev"
  if ! installed "$runtime"; then
    updateLists
    if ! available "$runtime"; then
      echo "install-deps.sh: clang $major's sanitizer runtime $runtime is not in this machine's package lists; the fuzz targets need it" >&2
      exit 1
    fi
    missing+=("$runtime")
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  updateLists
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi

if [ "$level" = all ]; then
  # The page tests' one package, at the version the lock file pins.
  cd "$(dirname "$0")/../tests/web"
  npm ci --no-audit --no-fund --loglevel=error
fi
