#!/usr/bin/env bash
# Builds the clock for web browsers with Debian's emscripten: build-web/site/index.html,
# one self-contained page (script and WebAssembly inside) that opens straight from disk
# or from any static web server.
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
echo "build-web/site/index.html"
