#!/usr/bin/env bash
# Regenerates the README's pictures with korval-sim at a fixed date and time, so they
# change only when the program's drawing does:
#   docs/main-screen.png    the main screen, a screenful of cars under way
#   docs/homes-screen.png   the homes-equivalent screen (key T)
#   docs/web-page.png       the web page in headless Chromium, its clock fixed the same
#                           way (by the page tests; needs scripts/install-deps.sh)
# BUILD (default build/) is the build directory; korval-sim is built when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if [ ! -x "$BUILD/korval-sim" ]; then
  cmake -S . -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target korval-sim
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/korval-shots.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p docs
# No figures file in $dir: the built-in figures, as a fresh install shows them.
start=(--date 03-15-1993 --time 12:00:00 --dir "$dir")
"$BUILD/korval-sim" "${start[@]}" --seconds 16 --png docs/main-screen.png
"$BUILD/korval-sim" "${start[@]}" --keys "@2 T" --seconds 10 --png docs/homes-screen.png
scripts/test-web.sh --shot docs/web-page.png "the page as the README shows it" >/dev/null
echo "wrote docs/main-screen.png, docs/homes-screen.png and docs/web-page.png"
