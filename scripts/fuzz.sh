#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the core instrumented too) and runs each one for
# FUZZ_SECONDS (default 60) from the committed seeds in fuzz/corpus/. The targets run
# side by side; the script fails if any of them finds a crash, a sanitizer report or
# a broken invariant. Inputs that crashed are kept in build-fuzz/artifacts/.
#
#   FUZZ_SECONDS=300 scripts/fuzz.sh                  # longer
#   FUZZ_TARGETS="fuzz_number_text" scripts/fuzz.sh    # just one
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build="build-fuzz"
compiler=${FUZZ_CXX:-clang++}
if ! command -v "$compiler" >/dev/null; then
  echo "fuzz.sh: $compiler not found; scripts/install-deps.sh installs clang" >&2
  exit 2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DKORVAL_FUZZ=ON \
  -DKORVAL_BUILD_SDL=OFF -DKORVAL_BUILD_WAYLAND=OFF -DKORVAL_BUILD_TESTS=OFF -DKORVAL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target korval_fuzz

targets=${FUZZ_TARGETS:-$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')}
mkdir -p "$build/artifacts" "$build/logs"

pids=()
for t in $targets; do
  # New inputs go to the build's own corpus; the committed seeds are only read.
  mkdir -p "$build/corpus/$t"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  # Eight doubles already reach every branch of the number formatting; short inputs
  # keep that target fast enough to try many values.
  extra=()
  [ "$t" = fuzz_number_text ] && extra=(-max_len=64)
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "${extra[@]}" "$build/corpus/$t" "${seeds[@]}" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=("$!:$t")
done

failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  t=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz.sh: $t: no crash in ${seconds}s (${runs:-?} inputs)"
  else
    failed=1
    echo "fuzz.sh: $t FAILED; log $build/logs/$t.log, inputs $build/artifacts/$t-*" >&2
    tail -n 40 "$build/logs/$t.log" >&2
  fi
done
exit "$failed"
