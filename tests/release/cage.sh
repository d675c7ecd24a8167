#!/usr/bin/env bash
# The wall-screen recipe under Wayland: `cage -- korval --fullscreen` started as a user
# (cage refuses root; as root the script runs it as nobody), on cage's headless
# backend. cage starts Xwayland and sets DISPLAY, so korval opens its X11 window there:
# the window must cover the whole output, and its F12 picture, saved into the user's
# Pictures folder, must be the main screen. Ending cage's session ends korval.
#
#   tests/release/cage.sh [BUILD]     BUILD's korval and e2e_png (default build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
fail() { echo "cage-test: FAILED: $*" >&2; exit 1; }
for tool in cage Xwayland xdotool; do
  command -v "$tool" >/dev/null || fail "$tool not found; scripts/install-deps.sh --all installs it"
done
if [ ! -x "$build/korval" ] || [ ! -x "$build/tests/e2e/e2e_png" ]; then fail "no korval and e2e_png in $build"; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korval-cage.XXXXXX")
chmod 755 "$work"
mkdir -p "$work/home/Pictures" "$work/run"
chmod 700 "$work/run"
as=() who=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  who=nobody
  chown -R nobody:nogroup "$work/home" "$work/run"
  as=(runuser -u nobody --)
fi
cp "$build/korval" "$work/korval"
chmod 755 "$work/korval"
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run")
cage_pid=""
cleanup() {
  if [ -n "$cage_pid" ]; then kill "$cage_pid" 2>/dev/null || true; wait "$cage_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The window clock starts at a fixed moment (the e2e tests' test clock), so the picture
# is the same run after run.
"${as[@]}" "${user_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  KORVAL_TEST_CLOCK="03-15-1993 12:00:00" \
  cage -- sh -c 'echo "$DISPLAY" >"$HOME/display.new" && mv "$HOME/display.new" "$HOME/display" &&
    cd "$HOME" && exec "$0" --fullscreen' "$work/korval" >"$work/cage.log" 2>&1 &
cage_pid=$!
text=""

x() { "${as[@]}" "${user_env[@]}" DISPLAY="$display" "$@"; }
wait_for() {  # what, then a command that succeeds once it is there
  local what=$1 _
  shift
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    kill -0 "$cage_pid" 2>/dev/null || { cat "$work/cage.log" >&2; fail "cage ended before $what"; }
    sleep 0.1
  done
  cat "$work/cage.log" >&2
  [ -z "$text" ] || printf 'the last F12 picture reads:\n%s\n' "$text" >&2
  fail "no $what within 60 s"
}
wait_for "display" test -s "$work/home/display"
display=$(cat "$work/home/display")
window=""
find_window() { window=$(x xdotool search --onlyvisible --name KORVAL 2>/dev/null | head -n 1) && [ -n "$window" ]; }
wait_for "korval window" find_window

screen=$(x xdotool getdisplaygeometry | tr ' ' x)
full() { [[ "$(x xdotool getwindowgeometry "$window")" == *"Geometry: $screen"* ]]; }
wait_for "window of the whole output ($screen)" full

# The screen is blank from the end of the start-up's sprite drawing until the main screen
# is first drawn, and the window can cover the output before that: F12 is pressed again,
# one picture at a time, until its picture is the main screen.
main_screen() {
  grep -q 'U.S. NATIONAL DEBT - 1993' <<<"$1" && grep -q 'Debt Increase in Automobile Equivalents' <<<"$1" &&
    grep -q '^Press \[H\]elp,\[F\]acts,\[P\]ork,\[S\]&L,\[T\]oggle,\[U\]pdate,\[Q\]uit' <<<"$1"
}
pressed=0 pictures=0
main_shown() {
  local shot
  if [ "$pressed" -eq 0 ]; then
    x xdotool key --window "$window" F12
    pressed=1
    return 1
  fi
  shot=$(compgen -G "$work/home/Pictures/korval-*.png" | head -n 1) || return 1
  # korval writes the picture under a temporary name and renames it: a picture seen is whole.
  text=$("$build/tests/e2e/e2e_png" text "$shot") || fail "e2e_png cannot read $shot"
  rm -f "$shot"
  pressed=0 pictures=$((pictures + 1))
  main_screen "$text"
}
wait_for "F12 picture of the main screen" main_shown
kill "$cage_pid"
wait "$cage_pid" 2>/dev/null || true
cage_pid=""
echo "cage-test: korval under cage as $who: full screen ($screen), its F12 picture the main screen" \
  "(${pictures} F12 pictures)"
