#!/usr/bin/env bash
# Builds the page and runs its benchmarks: bench/web-bench.js (idle CPU against a plain
# clock page, time to the first picture, size of the files) and bench/web-lighthouse.mjs
# (Lighthouse's mobile and desktop scores served compressed, the first picture on a slow
# phone's profile). Arguments go to web-bench.js, e.g. --seconds 30 --loads 5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh >/dev/null
if [ ! -d tests/web/node_modules/lighthouse ]; then (cd tests/web && npm ci); fi
NODE_PATH="$PWD/tests/web/node_modules" node bench/web-bench.js --site build-web/site "$@"
node bench/web-lighthouse.mjs --site build-web/site
