#!/usr/bin/env bash
# The long soak: the program on the simulator for SOAK_DAYS simulated days (default 7)
# from 12-31-1992 23:00:00, with a seeded random key every few seconds, checking every
# second of virtual time that the clock ticks, the screen decodes and the figures file
# is whole. It is the soak test of the unit tests run over a longer span.
#
#   bench/soak.sh                      # 7 days, seed 1993, in build/
#   SOAK_DAYS=30 SOAK_SEED=7 bench/soak.sh
#   bench/soak.sh --all                # 30 days for each of the seeds 1, 5, 77 and 1993,
#                                      # SOAK_JOBS (default 4) of them at a time
#   BUILD=build-sanitize bench/soak.sh # under the sanitizers
#
# Each run reports its wall time, the resident memory at its first and last sample and
# its peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j "$jobs" --target korval_tests

# One seed over `days` days; its report goes to standard output.
soak_one() {
  local days=$1 seed=$2 start status=0
  start=$(date +%s)
  KORVAL_SOAK_SECONDS=$((days * 86400)) KORVAL_SOAK_SEED="$seed" \
    /usr/bin/env time -f "soak.sh: seed $seed peak resident memory %M kB" \
    "$build/tests/korval_tests" --gtest_filter='Soak.*' --gtest_brief=1 || status=$?
  echo "soak.sh: $days simulated days, seed $seed, in $(($(date +%s) - start)) s of wall time, status $status"
  return "$status"
}

if [ "${1:-}" != "--all" ]; then
  soak_one "${SOAK_DAYS:-7}" "${SOAK_SEED:-1993}"
  exit
fi

days=${SOAK_DAYS:-30}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
seeds=(1 5 77 1993)
for seed in "${seeds[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${SOAK_JOBS:-4}" ]; do wait -n || true; done
  soak_one "$days" "$seed" >"$logs/$seed.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!seeds[@]}"; do
  wait "${pids[$i]}" || failed=1
  cat "$logs/${seeds[$i]}.log"
done
exit "$failed"
