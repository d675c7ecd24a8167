# shellcheck shell=bash
# Sourced by build-windows.sh and test-windows.sh: Wine as the Windows build tree BUILD
# uses it (the loader its toolchain found, the prefix BUILD/wine, quiet, never asking
# to install Mono or Gecko), with one Wine server, its services started, kept for as
# long as the calling script runs: programs started one after another would otherwise
# find the last one's server shutting down, and lose their connection to it.
#
#   . scripts/windows-wine.sh; startWine BUILD    sets $wine and the WINE* variables

startWine() {
  local build=$1
  wine=$(sed -n 's/^KORVAL_WINE:FILEPATH=//p' "$build/CMakeCache.txt")
  if [ -z "$wine" ] || [ ! -x "$wine" ]; then
    echo "found no Wine (wine64 or wine) for $build; scripts/install-deps.sh --all installs it" >&2
    return 1
  fi
  # Wine keeps Windows' file names as the Unix locale's bytes; under a C locale a name
  # beyond ASCII cannot be made.
  export LC_ALL=C.UTF-8 WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  wineserver=$(dirname "$wine")/wineserver64
  [ -x "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  # The stamp says the boot ended well: Wine writes the prefix's registry only later.
  # A new prefix is made before anything runs in it, as programs started side by side
  # in one that does not exist yet race to make it and fail. No display is needed.
  if [ ! -f "$build/wine.booted" ]; then
    echo "making the Wine prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >"$build/wineboot.log" 2>&1 ||
      { cat "$build/wineboot.log" >&2; echo "wineboot FAILED" >&2; return 1; }
    touch "$build/wine.booted"
  fi
  # The boot's own server, or one of programs still running in the prefix, ends first.
  "$wineserver" -w
  "$wineserver" -p
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  # The prefix's services (services.exe, plugplay, winedevice, ...) are started once,
  # here, before programs are started side by side: several first programs of a new
  # server starting them all at once could hang.
  env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot >>"$build/wineboot.log" 2>&1 ||
    { cat "$build/wineboot.log" >&2; echo "starting the Wine prefix FAILED" >&2; return 1; }
}
