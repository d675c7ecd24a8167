#!/usr/bin/env bash
# Builds the core, korval-sim and the tests for arm64 and armhf with Debian's cross
# compilers (build-arm64/, build-armhf/, incremental), runs the unit and scenario tests
# but the soak under qemu-user, and runs every row of tests/cross/sim-runs.txt with the
# native korval-sim (build/) and each cross korval-sim (also Windows, under Wine, with
# CROSS_ARCHS=windows: build-windows/ from scripts/build-windows.sh), comparing the picture, the text
# and colour dumps, the exit status and the figures file left behind byte for byte (the
# unit tests also compare each build's runs of the same rows with the committed
# reference). Runs whatever builds, then fails on any build or test failure and on any
# difference, listing the rows that differ.
#
#   CROSS_ARCHS="arm64" scripts/cross-test.sh         # one architecture
#   CROSS_ARCHS="windows" scripts/cross-test.sh       # korval-sim.exe under Wine
#   CROSS_UNIT_ARCHS="" scripts/cross-test.sh         # the table only
#   CROSS_WERROR=OFF scripts/cross-test.sh            # warnings not fatal
#   CROSS_TIMEOUT=3000 scripts/cross-test.sh          # seconds one emulated test may take
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
archs=${CROSS_ARCHS:-arm64 armhf}
unit_archs=${CROSS_UNIT_ARCHS-arm64 armhf}
# Only a guard against a hung test, as the native runs' 300 s are; but under qemu-user
# every test runs some twenty times slower than natively, and the soak test took 295 s
# on armhf on a busy machine.
timeout=${CROSS_TIMEOUT:-1500}
table=tests/cross/sim-runs.txt

declare -A toolchain=([arm64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf [windows]=mingw-x86_64)

# The reference: the native simulator, from the normal build when there is one.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs" --target korval-sim

# An architecture that does not build is reported and left out of the runs below, so
# one run still tells everything about the others.
failed=0
built=()
for arch in $archs; do
  tc=${toolchain[$arch]:?"unknown architecture $arch (arm64, armhf or windows)"}
  if [ "$arch" = windows ]; then
    # Its libraries are built from source by scripts/build-windows.sh, once; after that
    # the build tree only needs bringing up to date.
    if { [ -f build-windows/build.ninja ] && cmake --build build-windows -j "$jobs" --target korval-sim korval_tests; } ||
        WINDOWS_WERROR="${CROSS_WERROR:-ON}" JOBS=$jobs scripts/build-windows.sh; then
      built+=("$arch")
    else
      echo "cross-test.sh: the $arch build FAILED" >&2
      failed=1
    fi
    continue
  fi
  # The same code as the default -O2 -g makes (debug information never changes it), with
  # line tables only: enough for a backtrace, and the build takes a third less time.
  cmake -S . -B "build-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$tc.cmake" \
    -DKORVAL_WERROR="${CROSS_WERROR:-ON}" -DKORVAL_BUILD_SDL=OFF -DKORVAL_BUILD_WAYLAND=OFF -DKORVAL_BUILD_BENCH=OFF -DKORVAL_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
  if cmake --build "build-$arch" -j "$jobs" --target korval_core korval-sim korval_tests; then
    built+=("$arch")
  else
    echo "cross-test.sh: the $arch build FAILED" >&2
    failed=1
  fi
done
archs=${built[*]}

for arch in $unit_archs; do
  [[ " $archs " == *" $arch "* ]] || continue
  # The soak (label slow) runs natively, in test.sh's sanitized build, which has the
  # same software extended type: under qemu it took minutes.
  if ! ctest --test-dir "build-$arch" --output-on-failure --timeout "$timeout" -j "$jobs" -LE 'e2e|slow'; then
    echo "cross-test.sh: unit and scenario tests FAILED on $arch" >&2
    failed=1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korval-cross.XXXXXX")
kept=build-cross-differences
rm -rf "$kept"
trap 'rm -rf "$work"' EXIT

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

# Runs one row with one simulator; everything it leaves goes to $work/ROW/WHO/.
run_row() {
  local who=$1 sim=$2
  local out=$work/$name/$who
  mkdir -p "$out/dir"
  if [ "$figures" != - ]; then
    local line=$figures
    [[ $line == \"*\" ]] && line=${line:1:${#line}-2}
    printf '%s\r\n' "$line" >"$out/dir/KORVALDT.DAT"
  fi
  local status=0
  "$sim" --date "$date" --time "$time" --seconds "$seconds" --keys "$keys" --dir "$out/dir" \
    --text "$out/text" --colors "$out/colors" --png "$out/png" >"$out/stdout" 2>"$out/stderr" || status=$?
  echo "$status" >"$out/status"
}

passed=0
differ=()
while IFS='|' read -r name date time seconds figures keys; do
  name=$(trim "$name")
  [[ -z $name || $name == \#* ]] && continue
  date=$(trim "$date") time=$(trim "$time") seconds=$(trim "$seconds")
  figures=$(trim "$figures") keys=$(trim "$keys")
  if [ -e "$work/$name" ]; then
    differ+=("$name: a second row of that name")
    continue
  fi
  run_row native build/korval-sim
  # A row the simulator refuses would compare equal everywhere and prove nothing.
  if [ "$(cat "$work/$name/native/status")" != 0 ]; then
    echo "cross-test.sh: row $name: korval-sim refused it: $(cat "$work/$name/native/stderr")" >&2
    differ+=("$name: a bad row")
    continue
  fi
  for arch in $archs; do
    # The build's own script runs the simulator under the emulator the toolchain names.
    run_row "$arch" "build-$arch/tests/korval-sim-emulated"
    if diff -r "$work/$name/native" "$work/$name/$arch" >"$work/$name/$arch.diff"; then
      passed=$((passed + 1))
    else
      differ+=("$name on $arch")
      echo "cross-test.sh: $name differs on $arch:" >&2
      head -n 20 "$work/$name/$arch.diff" >&2
      # What each simulator left is kept for a look, as the work folder goes at the end.
      rm -rf "${kept:?}/$name" && mkdir -p "$kept" && cp -r "$work/$name" "$kept/$name"
      echo "cross-test.sh: both runs' files are in $kept/$name" >&2
    fi
  done
done <"$table"

if [ ${#differ[@]} -gt 0 ]; then
  echo "cross-test.sh: these runs failed or differ from x86-64:" >&2
  printf '  %s\n' "${differ[@]}" >&2
  failed=1
fi
echo "cross-sim: $passed passed, ${#differ[@]} failed"
exit "$failed"
