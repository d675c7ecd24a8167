#!/usr/bin/env bash
# Whole-program benchmarks of korval and korval-sim. They measure and print; they never
# pass or fail on a figure (machines are noisy; a figure is for a person to read).
#
#   bench/bench.sh idle [SECONDS]     korval's CPU while the main screen ticks, as a share
#                                     of one core (a spinning shell loop measured in the
#                                     same run is the 100 %), and its resident memory
#   bench/bench.sh startup [RUNS]     exec to the first picture in the window, in ms (from
#                                     the line KORVAL_TRACE_STARTUP=1 makes korval print),
#                                     and resident memory once the main screen is up
#   bench/bench.sh simspeed [RUNS]    wall time of korval-sim for 24 simulated hours of the
#                                     live main screen with its automatic homes screens
#   bench/bench.sh all
#
# BUILD (default build/) is the build directory. idle and startup start their own Xvfb.
# The environment is passed on to korval, so renderer choices can be compared, e.g.
#   SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 bench/bench.sh idle
# Targets: idle under 2 % of one core; start-up under 50 ms; resident memory under 20 MB;
# 24 simulated hours under 5 s.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BUILD=$(cd "$BUILD" 2>/dev/null && pwd) || { echo "bench: no build directory ${BUILD}; build first (scripts/build.sh)" >&2; exit 2; }
KORVAL=$BUILD/korval
SIM=$BUILD/korval-sim
TICK=$(getconf CLK_TCK)

work=$(mktemp -d "${TMPDIR:-/tmp}/korval-bench.XXXXXX")
xvfb_pid=""
korval_pid=""
cleanup() {
  [ -n "$korval_pid" ] && kill "$korval_pid" 2>/dev/null && wait "$korval_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

need() {
  for f in "$@"; do
    [ -x "$f" ] || { echo "bench: $f is missing; build first (scripts/build.sh, or BUILD=dir)" >&2; exit 2; }
  done
}

start_x() {
  command -v Xvfb >/dev/null || { echo "bench: Xvfb is needed (scripts/install-deps.sh)" >&2; exit 2; }
  # The server picks a free display itself and tells us which.
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "bench: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 2; }
  export DISPLAY=":$(head -1 "$work/display")"
  unset WAYLAND_DISPLAY
}

cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
now() { echo "$EPOCHREALTIME"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# Median, min and max of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "median %.1f (min %.1f, max %.1f, %d runs)", m, v[1], v[NR], NR }'; }

start_korval() {
  mkdir -p "$work/run"
  (cd "$work/run" && exec "$KORVAL") >"$work/korval.log" 2>&1 &
  korval_pid=$!
  xdotool search --sync --onlyvisible --name KORVAL >/dev/null
}

stop_korval() {
  kill -TERM "$korval_pid"
  wait "$korval_pid" || true
  korval_pid=""
}

bench_idle() {
  local seconds=${1:-30}
  need "$KORVAL"
  start_x
  start_korval
  sleep 2  # past start-up, into the ticking main screen
  local c0 t0 c1 t1 s0 s1 spin_pid
  c0=$(cpu_ticks "$korval_pid"); t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$korval_pid"); t1=$(now)
  local hwm
  hwm=$(hwm_kb "$korval_pid")
  stop_korval
  # The yardstick: one shell loop spinning for the same time, on the same machine.
  sh -c 'while :; do :; done' &
  spin_pid=$!
  s0=$(cpu_ticks "$spin_pid")
  sleep "$seconds"
  s1=$(cpu_ticks "$spin_pid")
  kill "$spin_pid"; wait "$spin_pid" 2>/dev/null || true
  local k_cpu k_wall s_cpu
  k_cpu=$(calc "%.2f" "($c1 - $c0) / $TICK")
  k_wall=$(calc "%.2f" "$t1 - $t0")
  s_cpu=$(calc "%.2f" "($s1 - $s0) / $TICK")
  echo "idle: korval used $k_cpu s of CPU in $k_wall s on the ticking main screen"
  echo "idle: a spinning loop used $s_cpu s of CPU in $seconds s"
  echo "idle: korval = $(calc "%.2f" "100 * ($c1 - $c0) / ($s1 - $s0) * $seconds / $k_wall") % of one core (target < 2 %)"
  echo "idle: korval's peak resident memory $(calc "%.1f" "$hwm / 1024") MB (target < 20 MB)"
}

bench_startup() {
  local runs=${1:-10}
  need "$KORVAL"
  command -v xdotool >/dev/null || { echo "bench: xdotool is needed" >&2; exit 2; }
  start_x
  : >"$work/exec-ms"; : >"$work/inside-ms"; : >"$work/hwm"
  for _ in $(seq "$runs"); do
    mkdir -p "$work/run"
    # The time is taken in the shell that then becomes korval, so nothing but the exec
    # and korval's own start-up lies between it and the picture.
    (cd "$work/run" && echo "$EPOCHREALTIME" >"$work/t0" && KORVAL_TRACE_STARTUP=1 exec "$KORVAL") \
      >"$work/korval.log" 2>&1 &
    korval_pid=$!
    for _ in $(seq 200); do
      grep -q 'first picture presented' "$work/korval.log" && break
      sleep 0.02
    done
    local line
    line=$(grep 'first picture presented' "$work/korval.log") ||
      { echo "bench: korval showed no picture:" >&2; cat "$work/korval.log" >&2; exit 1; }
    # "korval: first picture presented 12.3 ms after start (wall clock 1700000000.123456)"
    local inside wall
    inside=$(sed -E 's/.* presented ([0-9.]+) ms.*/\1/' <<<"$line")
    wall=$(sed -E 's/.*wall clock ([0-9.]+)\).*/\1/' <<<"$line")
    calc "%.1f\n" "($wall - $(cat "$work/t0")) * 1000" >>"$work/exec-ms"
    echo "$inside" >>"$work/inside-ms"
    sleep 1  # the main screen ticking before the memory is read
    hwm_kb "$korval_pid" >>"$work/hwm"
    stop_korval
  done
  echo "startup: exec to the first picture in the window, ms: $(spread <"$work/exec-ms") (target < 50 ms)"
  echo "startup: of that after the program's static initialisation, ms: $(spread <"$work/inside-ms")"
  echo "startup: peak resident memory with the main screen up, MB: $(awk '{ print $1 / 1024 }' "$work/hwm" | spread) (target < 20 MB)"
}

bench_simspeed() {
  local runs=${1:-5}
  need "$SIM"
  mkdir -p "$work/sim"
  # From noon, so the day crosses midnight; the automatic homes screens come every two
  # screenfuls of cars.
  python3 - "$runs" "$SIM" "$work/sim" <<'EOF'
import os, statistics, sys, time
runs, sim, d = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cmd = [sim, "--date", "03-15-1993", "--time", "12:00:00", "--seconds", "86400", "--dir", d]
walls, peaks = [], []
devnull = os.open(os.devnull, os.O_WRONLY)
for _ in range(runs):
    t = time.monotonic()
    pid = os.posix_spawn(sim, cmd, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    # The kernel's figure for a child also counts the memory of the process that
    # spawned it (this interpreter, before the exec), so read the program's own
    # high-water mark while it runs; it never goes down.
    peak = 0
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.01)
    walls.append(time.monotonic() - t)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("korval-sim failed")
    peaks.append(peak / 1024)
print("simspeed: korval-sim %s" % " ".join(cmd[1:]))
print("simspeed: 24 simulated hours, wall s: median %.2f (min %.2f, max %.2f, %d runs) (target < 5 s)"
      % (statistics.median(walls), min(walls), max(walls), runs))
print("simspeed: korval-sim's peak resident memory %.1f MB" % max(peaks))
EOF
}

case "${1:-}" in
  idle) bench_idle "${2:-}" ;;
  startup) bench_startup "${2:-}" ;;
  simspeed) bench_simspeed "${2:-}" ;;
  all)
    bench_simspeed
    bench_startup
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
    bench_idle
    ;;
  *) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 2 ;;
esac
