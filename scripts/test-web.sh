#!/usr/bin/env bash
# The page's end-to-end tests: builds the page (scripts/build-web.sh) and korval-sim,
# then drives the page in headless Chromium against korval-sim's pictures. Arguments
# pick tests by part of their names. CHROMIUM names the browser when it is not on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh >/dev/null
if [ ! -x build/korval-sim ]; then scripts/build.sh; fi
if [ ! -d tests/web/node_modules/playwright-core ]; then (cd tests/web && npm ci); fi
node tests/web/run.js --site build-web/site --sim build/korval-sim --work build-web/test-work "$@"
