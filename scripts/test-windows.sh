#!/usr/bin/env bash
# The Windows build's tests, under Wine, with no display: builds everything with
# scripts/build-windows.sh (build-windows/, its dependencies built once), runs the unit
# and scenario tests but the soak with ctest in the build tree's own Wine prefix
# (build-windows/wine), and runs every row of tests/cross/sim-runs.txt with
# korval-sim.exe against the native korval-sim (scripts/cross-test.sh), the window
# tests (ctest -L windows) and the installer test (tests/windows/installer_test.py).
# Runs all of them, then fails if any failed.
#
#   scripts/test-windows.sh
#   JOBS=2 scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build="build-windows"

WINDOWS_BUILD_DIR=$build JOBS=$jobs scripts/build-windows.sh

# None of these tests opens a window, so there is no display.
unset DISPLAY WAYLAND_DISPLAY
. scripts/windows-wine.sh
startWine "$PWD/$build"

failed=0
# The soak (label slow) runs natively in test.sh's sanitized build; the window tests
# (label e2e) further down.
if ! ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" -LE 'e2e|slow'; then
  echo "test-windows.sh: unit and scenario tests FAILED under Wine" >&2
  failed=1
fi
if ! CROSS_ARCHS=windows CROSS_UNIT_ARCHS="" JOBS=$jobs scripts/cross-test.sh; then
  echo "test-windows.sh: korval-sim.exe differs from the native korval-sim" >&2
  failed=1
fi

# The window tests under Wine, each case in an Xvfb and a prefix of its own: they
# compare korval.exe's screen with the native korval-sim's picture of the same moment
# and read pictures with the native e2e_png.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DKORVAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs" --target korval-sim e2e_png >/dev/null
cmake -S . -B "$build" -DKORVAL_HOST_BUILD="$PWD/build" >/dev/null
if ! ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" -L windows; then
  echo "test-windows.sh: the window tests FAILED under Wine" >&2
  failed=1
fi
# The zip and the installer, which build-windows.sh packed: installed and removed in a
# prefix of their own.
if ! python3 tests/windows/installer_test.py "$build"; then
  echo "test-windows.sh: the installer or the zip FAILED under Wine" >&2
  failed=1
fi

exit "$failed"
