#!/usr/bin/env bash
# Builds the clock for web browsers with Debian's emscripten: build-web/site/index.html,
# one self-contained page (its script, style and WebAssembly inside, the script and style
# written into it from host/web's page_*.js and page.css) that opens straight from disk
# or from any static web server; beside it what installs it and lets it start offline
# (manifest.webmanifest, sw.js, icons/), and the page compressed for servers that send
# files precompressed (index.html.gz, and index.html.br where Debian's brotli is there).
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten runs its JavaScript tools with the node on PATH and expects their
# modules (acorn, ...) where Debian installs Node.js modules; a node installed from
# elsewhere does not look there by itself.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs:/usr/lib/nodejs"
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
# emcmake names the command it runs on stderr; only cmake's own complaints matter.
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAL_WERROR=ON "$@" \
  > /dev/null 2> >(grep -v '^configure: ' >&2)
cmake --build build-web -j "$jobs"
site=build-web/site
# The installed page's icons, the program's own Earth as the desktop's are: drawn by
# the desktop build's korval-icon, which writes its PNGs with zlib: 192 for launchers, 400 (four
# times the 100-pixel Earth, as crisp as it gets) for splash screens, and that 400 on a
# 512 square, which installers ask for: clear around it, and black for the maskable
# one, whose Earth then lies within the middle 80 % a launcher's mask always keeps.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target korval-icon >/dev/null
mkdir -p "$site/icons"
for size in 192 400; do build/korval-icon "$site/icons/korval-$size.png" "$size"; done
if command -v magick >/dev/null; then magick=(magick); else magick=(convert); fi
"${magick[@]}" "$site/icons/korval-400.png" -background none -gravity center -extent 512x512 \
  "PNG32:$site/icons/korval-512.png"
"${magick[@]}" "$site/icons/korval-400.png" -background black -gravity center -extent 512x512 \
  -alpha remove -alpha off "PNG24:$site/icons/korval-maskable-512.png"
gzip -9 -n -k -f "$site/index.html"
if command -v brotli >/dev/null; then brotli -q 11 -k -f "$site/index.html"; else rm -f "$site/index.html.br"; fi
echo "$site/index.html"
