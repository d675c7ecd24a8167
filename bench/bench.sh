#!/usr/bin/env bash
# Whole-program benchmarks of korval and korval-sim. They measure and print; they never
# pass or fail on a figure (machines are noisy; a figure is for a person to read).
#
#   bench/bench.sh idle [SECONDS]     korval in a 640 x 480 window and in full screen on a
#                                     1920 x 1080 display, SECONDS (default 20) on the
#                                     ticking main screen and then as long on the help
#                                     screen, which only waits for a key, side by side:
#                                     its CPU as a share of one core (a spinning shell loop
#                                     measured in the same run is the 100 %), its wake-ups
#                                     a second (the context switches of all its threads,
#                                     voluntary and involuntary, from /proc: each sleep that
#                                     ends and each blocking round trip to the X server is
#                                     one), its threads and its resident memory, in X11
#                                     windows and then in a 640 x 480 Wayland window under
#                                     weston (its X11 back end in Xvfb, the pixman renderer)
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
# Targets: idle under 2 % of one core, at most 12 wake-ups a second on the main screen and
# 2 on a screen that waits for a key; start-up under 50 ms; resident memory under 20 MB;
# 24 simulated hours under 5 s.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BUILD=$(cd "$BUILD" 2>/dev/null && pwd) || { echo "bench: no build directory ${BUILD}; build first (scripts/build.sh)" >&2; exit 2; }
KORVAL=$BUILD/korval
# korval's window is found by its process and its whole title, never by a word that
# another window's title (a terminal showing the clone's path) may hold.
TITLE_TEXT="KORVAL - U.S. National Debt Clock"
TITLE="^${TITLE_TEXT}\$"
SIM=$BUILD/korval-sim
TICK=$(getconf CLK_TCK)

work=$(mktemp -d "${TMPDIR:-/tmp}/korval-bench.XXXXXX")
xvfb_pid=""
wm_pid=""
korval_pid=""
weston_pid=""
wayland=""
cleanup() {
  [ -n "$korval_pid" ] && kill "$korval_pid" 2>/dev/null && wait "$korval_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

need() {
  for f in "$@"; do
    [ -x "$f" ] || { echo "bench: $f is missing; build first (scripts/build.sh, or BUILD=dir)" >&2; exit 2; }
  done
}

# start_x [WIDTHxHEIGHT]: a fresh Xvfb of that size (default 1280x1024) as DISPLAY.
start_x() {
  command -v Xvfb >/dev/null || { echo "bench: Xvfb is needed (scripts/install-deps.sh)" >&2; exit 2; }
  : >"$work/display"
  # The server picks a free display itself and tells us which.
  Xvfb -displayfd 9 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "bench: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 2; }
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
}

# A window manager, so full screen covers the whole display as on a desktop.
start_wm() {
  command -v openbox >/dev/null || { echo "bench: no openbox; full screen is measured without a window manager" >&2; return 0; }
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 0.5
}

# A weston of our own on the current X server, 640 x 480, drawing with pixman; korval
# then opens its Wayland window there (start_korval).
start_weston() {
  command -v weston >/dev/null || { echo "bench: no weston; the Wayland window is not measured" >&2; return 1; }
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n' >"$work/weston.ini"
  XDG_RUNTIME_DIR="$work/runtime" weston --backend=x11-backend.so --use-pixman --width=640 --height=480 \
    --config="$work/weston.ini" --socket=korval-bench >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 200); do
    [ -S "$work/runtime/korval-bench" ] && break
    sleep 0.05
  done
  [ -S "$work/runtime/korval-bench" ] || { echo "bench: weston did not start:" >&2; cat "$work/weston.log" >&2; return 1; }
  wayland=1
}

stop_weston() {
  wayland=""
  [ -n "$weston_pid" ] || return 0
  kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null || true; weston_pid=""
}

stop_x() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null || true; wm_pid=""; fi
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
}

cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# Context switches of all the process's threads so far: a thread that sleeps and wakes,
# or blocks on a reply, switches once (voluntary); one that is preempted, involuntary.
switches() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }'; }
# Of those, the involuntary ones: on a busy machine they tell preemption from wake-ups.
preemptions() { cat /proc/"$1"/task/*/status | awk '/^nonvoluntary_ctxt_switches:/ { n += $2 } END { print n }'; }
now() { echo "$EPOCHREALTIME"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# Median, min and max of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "median %.1f (min %.1f, max %.1f, %d runs)", m, v[1], v[NR], NR }'; }

start_korval() {
  mkdir -p "$work/run"
  if [ -n "$wayland" ]; then
    (cd "$work/run" && unset DISPLAY && XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=korval-bench \
      KORVAL_TRACE_STARTUP=1 exec "$KORVAL" "$@") >"$work/korval.log" 2>&1 &
    korval_pid=$!
    for _ in $(seq 200); do
      grep -q 'first picture presented' "$work/korval.log" && return 0
      sleep 0.05
    done
    echo "bench: korval showed no picture on weston:" >&2; cat "$work/korval.log" >&2; exit 1
  fi
  (cd "$work/run" && exec "$KORVAL" "$@") >"$work/korval.log" 2>&1 &
  korval_pid=$!
  xdotool search --sync --all --onlyvisible --pid "$korval_pid" --name "$TITLE" >/dev/null
}

stop_korval() {
  kill -TERM "$korval_pid"
  wait "$korval_pid" || true
  korval_pid=""
}

threads() { awk '/^Threads:/ { print $2 }' "/proc/$1/status"; }

# sample_idle PID SECONDS: the process's CPU ticks, wake-ups, threads and memory over
# SECONDS from now; sets s_cpu (s), s_wall (s), s_wakes and s_preempted (a second),
# s_threads, s_rss (MB).
sample_idle() {
  local pid=$1 seconds=$2 c0 t0 w0 p0 c1 t1 w1 p1
  c0=$(cpu_ticks "$pid"); w0=$(switches "$pid"); p0=$(preemptions "$pid"); t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); w1=$(switches "$pid"); p1=$(preemptions "$pid"); t1=$(now)
  s_threads=$(threads "$pid")
  s_rss=$(calc "%.1f" "$(rss_kb "$pid") / 1024")
  s_cpu=$(calc "%.2f" "($c1 - $c0) / $TICK")
  s_wall=$(calc "%.2f" "$t1 - $t0")
  s_wakes=$(calc "%.1f" "($w1 - $w0) / ($t1 - $t0)")
  s_preempted=$(calc "%.1f" "($p1 - $p0) / ($t1 - $t0)")
}

# measure_screens LABEL SECONDS [KORVAL ARGS]: one korval on the current DISPLAY, first
# SECONDS on the ticking main screen, then SECONDS on the help screen (H), which only
# waits for a key. Appends one line per screen to $work/idle-rows:
#   LABEL|screen|cpu s|wall s|wake-ups a second|threads|resident MB|preempted a second|peak MB
measure_screens() {
  local label=$1 seconds=$2 window
  shift 2
  start_korval "$@"
  window=$(xdotool search --all --onlyvisible --pid "$korval_pid" --name "$TITLE" | head -1) || true
  sleep 2  # past start-up, into the ticking main screen
  sample_idle "$korval_pid" "$seconds"
  echo "$label|main screen|$s_cpu|$s_wall|$s_wakes|$s_threads|$s_rss|$s_preempted|" >>"$work/idle-rows"
  # Under weston the keys go to weston's own X11 window, which passes them on.
  [ -n "$wayland" ] && window=$(xdotool search --onlyvisible --name '[Ww]eston' | head -1)
  xdotool key --window "$window" h
  sleep 1  # the menu drawn and the program in its key wait
  sample_idle "$korval_pid" "$seconds"
  local hwm
  hwm=$(calc "%.1f" "$(hwm_kb "$korval_pid") / 1024")
  echo "$label|help screen|$s_cpu|$s_wall|$s_wakes|$s_threads|$s_rss|$s_preempted|$hwm" >>"$work/idle-rows"
  m_geometry="640x480 on weston"
  [ -z "$wayland" ] && m_geometry=$(xwininfo -root -tree 2>/dev/null | awk -v title="\"$TITLE_TEXT\":" 'index($0, title) { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { sub(/\+.*/, "", $i); print $i; exit } }') || true
  stop_korval
  echo "idle: $label: measured $seconds s on each screen (window ${m_geometry:-?})"
}

bench_idle() {
  local seconds=${1:-20}
  need "$KORVAL"
  command -v xdotool >/dev/null || { echo "bench: xdotool is needed" >&2; exit 2; }
  : >"$work/idle-rows"
  start_x 1280x1024
  measure_screens "X11 window 640 x 480" "$seconds"
  stop_x
  start_x 1280x1024
  if start_weston; then
    measure_screens "Wayland window 640 x 480" "$seconds"
    stop_weston
  fi
  stop_x
  start_x 1920x1080
  start_wm
  measure_screens "X11 full screen 1920 x 1080" "$seconds" --fullscreen
  stop_x
  # The yardstick: one shell loop spinning for the same time, on the same machine.
  local s0 s1 spin_pid spin
  sh -c 'while :; do :; done' &
  spin_pid=$!
  s0=$(cpu_ticks "$spin_pid")
  sleep "$seconds"
  s1=$(cpu_ticks "$spin_pid")
  kill "$spin_pid"; wait "$spin_pid" 2>/dev/null || true
  spin=$(calc "%.2f" "($s1 - $s0) / $TICK")
  echo "idle: a spinning loop used $spin s of CPU in $seconds s"
  # Side by side: each display's main screen and help screen in one table.
  awk -F'|' -v spin="$spin" -v seconds="$seconds" '
    { label[NR] = $1; screen[NR] = $2; cpu[NR] = 100 * $3 / spin * seconds / $4; wakes[NR] = $5
      threads[NR] = $6; rss[NR] = $7; preempted[NR] = $8; if ($9 != "") peak[$1] = $9 }
    END {
      printf "idle: %-28s %-12s %10s %12s %15s %8s %12s\n", "display", "screen", "CPU % core", "wake-ups/s",
        "(preempted/s)", "threads", "resident MB"
      for (i = 1; i <= NR; i++)
        printf "idle: %-28s %-12s %10.2f %12.1f %15.1f %8d %12.1f\n", label[i], screen[i], cpu[i], wakes[i],
          preempted[i], threads[i], rss[i]
      for (l in peak) printf "idle: %s: peak resident memory %.1f MB\n", l, peak[l]
      print "idle: targets: under 2 % of one core (Wayland 0.5 %); at most 12 wake-ups a second ticking, 2 on a screen that waits for a key; under 20 MB (Wayland 25 MB)"
    }' "$work/idle-rows"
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
    stop_x
    bench_idle
    ;;
  *) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 2 ;;
esac
