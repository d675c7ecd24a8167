#!/usr/bin/env bash
# The release's Debian packages where they will run: each in a fresh Debian tree of its
# architecture and release (mmdebstrap; the ARM ones run under qemu-user through
# binfmt_misc), installed with `apt install ./korval_...deb` and its dependencies from
# the machine's own Debian mirror. In each tree: korval --version; the installed
# korval-sim gives the committed reference screens of a few rows of
# tests/cross/sim-runs.txt; korval opens its window on an Xvfb inside the tree and its F12
# picture shows the main screen; `apt remove` leaves none of its files. Then lintian on
# every package. Prints a
# table of the results and each step's time. Not part of CI: it takes minutes and
# needs root (chroot) and registered qemu handlers.
#
#   tests/release/trees.sh                      build-release/'s packages, all trees
#   RELEASE_DIR=DIR tests/release/trees.sh
#   TREES="bookworm:arm64 trixie:amd64" tests/release/trees.sh
#   TREES_CACHE=DIR tests/release/trees.sh      where the trees' tarballs are kept
#                                               (build-release-trees/); delete to renew
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${RELEASE_DIR:-build-release}
cache=${TREES_CACHE:-build-release-trees}
trees=${TREES:-bookworm:arm64 bookworm:armhf trixie:arm64 trixie:armhf trixie:amd64}
rows=(d1985-summer d1993-christmas d1993-homes-by-itself about-1987)
# The moment the window's clock starts at (korval's test clock, as the e2e tests use).
moment="03-15-1993 12:00:00"
fail() { echo "trees: $*" >&2; exit 1; }
# shellcheck source=tests/release/rows.sh
. tests/release/rows.sh

[ "$(id -u)" -eq 0 ] || fail "needs root (chroot)"
for tool in mmdebstrap lintian dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool not found (apt-get install mmdebstrap lintian)"
done
version=$(dpkg-parsechangelog -S Version)
out=$(cd "$out" && pwd)
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# The machine's own Debian mirror, from its apt sources (deb822 or one-line).
mirror=$({ cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true; } |
  sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' |
  grep -v -- '-security' | head -n 1)
[ -n "$mirror" ] || fail "no Debian mirror in the machine's apt sources"

# The picture decoder runs on this machine, from the native build.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target e2e_png >/dev/null
probe=$root/build/tests/e2e/e2e_png

work=$(mktemp -d "${TMPDIR:-/var/tmp}/korval-trees.XXXXXX")
# Nothing of this machine is ever mounted into a tree (the trees bring their own /dev
# nodes), and each command's /proc lives in a mount namespace of its own that goes
# with it; so removing a tree can only remove the tree, and --one-file-system keeps it
# so even if something were mounted there.
remove_tree() { rm -rf --one-file-system "$1"; }
trap 'remove_tree "$work"' EXIT

results=()
timing() { printf '%s %ds' "$1" $(($2)); }

# Files of the tree, but the package manager's own state, logs and caches.
snapshot() {
  (cd "$1" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp -o -path ./root \
    -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/cache -o -path ./var/log -o -path ./run \) -prune \
    -o -print | LC_ALL=C sort)
}

in_tree() {
  unshare --mount --propagation private -- sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$tree" \
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
}

# korval on an Xvfb of the tree's own, on the test clock; F12 saves its picture into
# ~/Pictures, whose text rows must be the main screen's. The screen is blank from the end
# of the start-up's sprite drawing until the main screen is first drawn, so F12 is
# pressed again, one picture at a time, until a picture shows it (or a minute passes).
check_window() {
  mkdir -p "$tree/root/Pictures"
  rm -f "$tree/root/Pictures"/*.png "$tree/tmp/window" "$tree/tmp/done"
  # The X server picks a free display itself (-displayfd): the trees share this
  # machine's abstract socket names, so a fixed number could meet another X server.
  # The display and korval's window are written to /tmp/window; both run until
  # /tmp/done is there.
  in_tree sh -c '
    cd /tmp && rm -f /tmp/display
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 & x=$!
    for i in $(seq 600); do [ -s /tmp/display ] && break; sleep 0.1; done
    if [ ! -s /tmp/display ]; then echo "Xvfb did not start:" >&2; cat /tmp/xvfb.log >&2; kill $x; exit 1; fi
    export DISPLAY=":$(cat /tmp/display)"
    KORVAL_TEST_CLOCK="$1" korval >/tmp/korval.log 2>&1 & k=$!
    w=""; for i in $(seq 600); do
      w=$(xdotool search --onlyvisible --name KORVAL 2>/dev/null | head -n 1) && [ -n "$w" ] && break
      kill -0 $k 2>/dev/null || break
      sleep 0.1; done
    [ -n "$w" ] && echo "$DISPLAY $w" >/tmp/window.new && mv /tmp/window.new /tmp/window
    while [ -n "$w" ] && [ ! -e /tmp/done ] && kill -0 $k 2>/dev/null; do sleep 0.1; done
    kill -0 $k 2>/dev/null || { echo "korval ended before it was told to:" >&2; cat /tmp/korval.log >&2; }
    kill $k $x 2>/dev/null; wait; true' sh "$moment" &
  local session=$! display="" window="" text="" shot shown=1 _
  for _ in $(seq 600); do
    [ ! -s "$tree/tmp/window" ] || { read -r display window <"$tree/tmp/window"; break; }
    kill -0 "$session" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    local deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$session" 2>/dev/null; do
      in_tree DISPLAY="$display" xdotool key --window "$window" F12
      shot=""
      while [ -z "$shot" ] && [ "$SECONDS" -lt "$deadline" ]; do
        shot=$(compgen -G "$tree/root/Pictures/korval-*.png" | head -n 1) || sleep 0.1
      done
      [ -n "$shot" ] || break
      # korval writes the picture under a temporary name and renames it: a picture seen is whole.
      text=$("$probe" text "$shot") || break
      if grep -q 'U.S. NATIONAL DEBT - 1993' <<<"$text" && grep -q 'Debt Increase in Automobile Equivalents' <<<"$text" &&
          grep -q '^Press \[H\]elp,\[F\]acts,\[P\]ork,\[S\]&L,\[T\]oggle,\[U\]pdate,\[Q\]uit' <<<"$text"; then
        cp "$shot" "$cache/$dist-$arch-window.png"  # kept for a look
        shown=0
        break
      fi
      rm -f "$shot"
    done
  fi
  touch "$tree/tmp/done"
  wait "$session" || true
  [ "$shown" -eq 0 ] || { cat "$tree/tmp/korval.log" >&2; [ -z "$text" ] || printf '%s\n' "$text" >&2; }
  return "$shown"
}

one_tree() {
  local dist=$1 arch=$2 t0=$SECONDS t deb=$out/korval_${version}_$2.deb
  local -a line=("$dist $arch")
  tree=$work/$dist-$arch
  [ -f "$deb" ] || fail "$deb is missing: scripts/release.sh deb-$arch makes it"
  local tarball=$cache/$dist-$arch.tar
  if [ ! -s "$tarball" ]; then
    mmdebstrap --mode=root --variant=apt --arch="$arch" --include=xvfb,xauth,xdotool \
      "$dist" "$tarball" "$mirror" >"$work/$dist-$arch-mmdebstrap.log" 2>&1 ||
      { rm -f "$tarball"; tail -n 20 "$work/$dist-$arch-mmdebstrap.log" >&2; fail "mmdebstrap $dist $arch"; }
  fi
  mkdir -p "$tree" && tar -xf "$tarball" -C "$tree"
  cp /etc/resolv.conf "$tree/etc/resolv.conf" 2>/dev/null || true
  line+=("$(timing tree $((SECONDS - t0)))")
  snapshot "$tree" >"$work/$dist-$arch.before"

  t=$SECONDS
  cp "$deb" "$tree/tmp/"
  if in_tree sh -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$1"' \
      sh "/tmp/$(basename "$deb")" >"$work/$dist-$arch-install.log" 2>&1; then
    line+=("$(timing install $((SECONDS - t)))")
  else
    tail -n 20 "$work/$dist-$arch-install.log" >&2
    results+=("${line[*]} install FAILED")
    return
  fi

  t=$SECONDS
  local said
  said=$(in_tree korval --version 2>&1) || true
  if [ "$said" = "korval $version" ]; then line+=("version ok"); else line+=("version FAILED ('$said')"); fi

  local passed=0 row
  for row in "${rows[@]}"; do
    rm -rf "$tree/tmp/row" && mkdir -p "$tree/tmp/row"
    if check_row "$row" "$tree/tmp/row" /tmp/row in_tree korval-sim; then passed=$((passed + 1)); fi
  done
  line+=("$(timing "rows $passed/${#rows[@]}" $((SECONDS - t)))")

  t=$SECONDS
  if check_window; then line+=("$(timing "window ok" $((SECONDS - t)))"); else line+=("window FAILED"); fi

  t=$SECONDS
  mapfile -t owned < <(in_tree dpkg -L korval)
  in_tree sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q korval' >"$work/$dist-$arch-remove.log" 2>&1 ||
    { results+=("${line[*]} remove FAILED"); return; }
  # Nothing of korval's own may stay: none of the files it installed, no path named after
  # it, and dpkg no longer knows it. (What its dependencies brought stays until
  # autoremove, as with any package.)
  local left=0 f status
  for f in "${owned[@]}"; do
    if [ -f "$tree$f" ] || [ -L "$tree$f" ]; then echo "left: $f" >&2; left=$((left + 1)); fi
  done
  snapshot "$tree" >"$work/$dist-$arch.after"
  local named
  named=$(comm -13 "$work/$dist-$arch.before" "$work/$dist-$arch.after" | grep -i korval || true)
  [ -z "$named" ] || { echo "$dist $arch: left after apt remove:" >&2; echo "$named" >&2; }
  status=$(in_tree dpkg-query -W -f='${db:Status-Abbrev}' korval 2>/dev/null || true)
  if [ "$left" -eq 0 ] && [ -z "$named" ] && [[ $status != [ihr]* ]]; then
    line+=("$(timing "remove ok" $((SECONDS - t)))")
  else
    line+=("remove FAILED ($left of its files, $(grep -c . <<<"$named") paths named korval, dpkg status '$status')")
  fi
  line+=("$(timing all $((SECONDS - t0)))")
  results+=("${line[*]}")

  remove_tree "$tree"
}

for spec in $trees; do one_tree "${spec%%:*}" "${spec##*:}"; done

lint=()
for deb in "$out"/korval_"$version"_*.deb; do
  rc=0
  tags=$(lintian --info --fail-on error,warning "$deb" 2>&1) || rc=$?
  tags=$(grep -v 'running with root privileges' <<<"$tags" || true)
  if [ "$rc" -eq 0 ]; then lint+=("$(basename "$deb"): lintian clean${tags:+ (notes: $tags)}")
  else lint+=("$(basename "$deb"): lintian: $tags"); fi
done

echo "== korval $version in Debian trees"
printf '%s\n' "${results[@]}" "${lint[@]}"
if printf '%s\n' "${results[@]}" "${lint[@]}" | grep -q -e FAILED -e 'lintian:'; then exit 1; fi
