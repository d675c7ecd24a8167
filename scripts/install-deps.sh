#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the project's build and test
# dependencies is missing. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick openbox python3
  clang libclang-rt-14-dev clang-tidy cppcheck
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
  libpng-dev:arm64 libpng-dev:armhf libgtest-dev:arm64 libgtest-dev:armhf
)
# The cross-architecture tests link against the arm64 and armhf builds of libpng and
# GoogleTest, installed beside the native ones.
FOREIGN_ARCHS=(arm64 armhf)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
for arch in "${FOREIGN_ARCHS[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
  fi
done
echo "Installing: ${missing[*]}"
# Other installs may hold the package lock for a while; wait for it rather than fail.
$SUDO apt-get update -qq -o DPkg::Lock::Timeout=900
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
  --no-install-recommends "${missing[@]}"
