#!/usr/bin/env bash
# Runs the real-window cases that end korval (window close, the window manager's close,
# SIGTERM, SIGINT, over ordinary and odd figures files) many times over, several at
# once on few cores, where a race in the shutdown shows. Every run must pass.
#
#   scripts/stress-close.sh [--count N] [--jobs J] [--cpus LIST] [--build DIR] [CASE...]
#
#   --count N    runs of each case (default 100)
#   --jobs J     runs at the same time (default 8)
#   --cpus LIST  pin every run to these processors (taskset -c LIST, e.g. 0,1);
#                default: no pinning
#   --build DIR  the build holding korval, korval-sim and e2e_png (default build)
#   CASE...      the cases (default: every case that ends korval)
#
# Prints the failures of each case and keeps the files of every failed run under
# DIR/stress-close/; exits 1 when any run failed. PYTHON names the interpreter (python3).
set -euo pipefail
cd "$(dirname "$0")/.."

count=100
jobs=8
cpus=""
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,16s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "stress-close.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(close_destroy close_wm_delete sigterm sigint quit
                                 fifo_close devzero_close fifo_sigterm devzero_sigint startup_sigterm)
for f in korval korval-sim tests/e2e/e2e_png; do
  [ -x "$build/$f" ] || { echo "stress-close.sh: no $build/$f: build first (scripts/build.sh)" >&2; exit 2; }
done

build=$(realpath "$build")
out=$build/stress-close
rm -rf "$out"
mkdir -p "$out"
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

# One line per run, "case index", the cases interleaved so every kind runs beside the others.
runs() {
  for ((i = 1; i <= count; i++)); do
    for c in "${cases[@]}"; do echo "$c $i"; done
  done
}

# Runs one case; on failure keeps its files and prints its name.
export build out
one() {
  local name=$1 index=$2 work
  work="$out/run-$name-$index"
  if "${pin[@]}" "${PYTHON:-python3}" tests/e2e/korval_e2e.py "$name" --korval "$build/korval" --sim "$build/korval-sim" \
       --probe "$build/tests/e2e/e2e_png" --work "$work" >"$work.log" 2>&1; then
    rm -rf "$work" "$work.log"
  else
    echo "FAILED $name $index"
  fi
}
export -f one
export PIN="${pin[*]}"

start=$(date +%s)
# shellcheck disable=SC2016  # expanded by the inner shell
runs | xargs -P "$jobs" -L 1 bash -c 'pin=($PIN); one "$0" "$1"' | tee "$out/failures.txt"
took=$(($(date +%s) - start))

failed=0
for c in "${cases[@]}"; do
  n=$(grep -c "^FAILED $c " "$out/failures.txt" || true)
  failed=$((failed + n))
  printf '%-18s %d of %d failed\n' "$c" "$n" "$count"
done
echo "stress-close: $failed of $((count * ${#cases[@]})) runs failed, $jobs at a time${cpus:+ on processors $cpus}, in ${took} s"
[ "$failed" -eq 0 ] || { echo "the failed runs' files are in $out" >&2; exit 1; }
