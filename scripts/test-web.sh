#!/usr/bin/env bash
# The page's end-to-end tests: builds the page (scripts/build-web.sh) and korval-sim,
# then drives the page in headless Chromium against korval-sim's pictures. Arguments
# pick tests by part of their names. CHROMIUM names the browser when it is not on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh >/dev/null
# The simulator the page is compared with, brought up to date (a no-op under test.sh).
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target korval-sim >/dev/null
if [ ! -d tests/web/node_modules/playwright-core ] || [ ! -d tests/web/node_modules/axe-core ]; then (cd tests/web && npm ci); fi
node tests/web/run.js --site build-web/site --sim build/korval-sim --work build-web/test-work "$@"
