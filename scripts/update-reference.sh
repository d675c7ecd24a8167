#!/usr/bin/env bash
# Writes the fixed reference anew (tests/cross/reference/NAME.ref for every row of
# tests/cross/sim-runs.txt) from this build's simulator, after a change that was meant
# to change a picture. Look at what changed (git diff, and korval-sim --png for the
# rows concerned) before committing it, and say in the commit why the picture changed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DKORVAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target korval_tests
rm -f tests/cross/reference/*.ref
KORVAL_UPDATE_REFERENCE=1 build/tests/korval_tests --gtest_filter='SimRuns/Reference.*' --gtest_brief=1
git status --short tests/cross/reference
