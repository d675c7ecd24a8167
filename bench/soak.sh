#!/usr/bin/env bash
# The long soak: the program on the simulator for SOAK_DAYS simulated days (default 7)
# from 12-31-1992 23:00:00, with a seeded random key every few seconds, checking every
# second of virtual time that the clock ticks, the screen decodes and the figures file
# is whole. It is the soak test of the unit tests run over a longer span.
#
#   bench/soak.sh                      # 7 days, seed 1993, in build/
#   SOAK_DAYS=30 SOAK_SEED=7 bench/soak.sh
#   BUILD=build-sanitize bench/soak.sh # under the sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build}
days=${SOAK_DAYS:-7}
seed=${SOAK_SEED:-1993}

if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target korval_tests

start=$(date +%s)
KORVAL_SOAK_SECONDS=$((days * 86400)) KORVAL_SOAK_SEED="$seed" \
  "$build/tests/korval_tests" --gtest_filter='Soak.*' --gtest_brief=1
echo "soak.sh: $days simulated days, seed $seed, in $(($(date +%s) - start)) s of wall time"
