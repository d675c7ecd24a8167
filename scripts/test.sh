#!/usr/bin/env bash
# Builds and runs every check: the normal build (warnings are errors), korval with
# only one of its two windows (built, not run), the static checks, the fuzz targets for FUZZ_SECONDS each (default 60), then the unit and scenario
# tests under AddressSanitizer and UndefinedBehaviorSanitizer (with the software
# extended type), and the unit, scenario and real-window tests again in the plain build,
# all but the soak (label slow): it runs once, sanitized, where a fault in memory over
# its simulated day shows, with the extended type the ARM builds use; then the
# cross-architecture tests: arm64 and armhf builds under qemu-user, whose simulator
# screens must match x86-64's (scripts/cross-test.sh), and last the Debian package:
# built, checked with lintian, installed, run and removed (scripts/package-test.sh; as
# root only), the release's package steps (the amd64 package built twice must be the
# same bytes, the cross-built arm64 one's korval-sim under qemu-user a reference screen:
# tests/release/packages.sh) and korval full screen under cage as a user, as the
# wall-screen recipe runs it (tests/release/cage.sh; as root, as nobody), the web page's
# tests in headless Chromium (scripts/test-web.sh), and the Windows build's tests,
# windows and installer under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each step's time, printed at the end (also when a step fails), so a slow CI run says
# where its time went.
step_times=()
current="" current_start=0
step() {
  current=$1 current_start=$SECONDS
  shift
  "$@"
  step_times+=("$(printf '%5d s  %s' $((SECONDS - current_start)) "$current")")
  current=""
}
report_times() {
  echo "== time by step (${SECONDS} s in all, $jobs jobs)"
  printf '%s\n' "${step_times[@]}"
  if [ -n "$current" ]; then printf '%5d s  %s: FAILED\n' $((SECONDS - current_start)) "$current"; fi
}
trap report_times EXIT

build_plain() {
  cmake -S . -B build -G Ninja -DKORVAL_WERROR=ON -DKORVAL_BUILD_TESTS=ON >/dev/null
  cmake --build build -j "$jobs"
}
# korval with one window only, compiled and linked but not tested (the plain build's
# korval has both): without SDL it has the Wayland window alone, without Wayland the
# X11 one. Unoptimised, the two cost about 20 s on two cores; the plain build compiles
# the same code with optimisation and its warnings.
build_one_window() {
  local name window
  for window in SDL WAYLAND; do
    name=build-no-$(tr '[:upper:]' '[:lower:]' <<<"$window")
    cmake -S . -B "$name" -G Ninja -DCMAKE_BUILD_TYPE=None -DKORVAL_WERROR=ON -DKORVAL_BUILD_$window=OFF \
      -DKORVAL_BUILD_TESTS=OFF -DKORVAL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$name" -j "$jobs" --target korval
  done
}
# Line tables (-g1) are all a sanitizer's report needs for its file:line frames, and
# the full debug information costs a third of the build's time. -O1, the level the
# sanitizers' own documentation advises, builds in 60 % of -O2's time (184 against 302
# CPU seconds) and the tests run about 7 s longer. It has no korval: its tests leave
# the windows out.
build_sanitized() {
  cmake -S . -B build-sanitize -G Ninja -DKORVAL_WERROR=ON -DKORVAL_SANITIZE=ON \
    -DKORVAL_PORTABLE_EXT=ON -DKORVAL_BUILD_SDL=OFF -DKORVAL_BUILD_WAYLAND=OFF -DKORVAL_BUILD_BENCH=OFF -DKORVAL_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
  cmake --build build-sanitize -j "$jobs"
}
test_sanitized() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --timeout 300 -j "$jobs" -LE e2e
}
test_plain() {
  ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs" -LE 'slow|stress'
}

step "plain build" build_plain
step "korval with one window" build_one_window
step "sanitized build" build_sanitized
step "layer check" scripts/check-layers.sh
step "lint" scripts/lint.sh
step "fuzz" scripts/fuzz.sh
step "sanitized tests" test_sanitized
step "tests and real windows" test_plain
step "arm64 and armhf" env JOBS="$jobs" scripts/cross-test.sh
step "Debian package" scripts/package-test.sh
step "release packages" env JOBS="$jobs" tests/release/packages.sh
step "wall screen under cage" tests/release/cage.sh build
step "page" scripts/test-web.sh
step "Windows" env JOBS="$jobs" scripts/test-windows.sh
