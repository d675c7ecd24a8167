#!/usr/bin/env bash
# Builds the page and runs its benchmark (bench/web-bench.js): idle CPU against a plain
# clock page, time to the first picture, size of the files. Arguments go to the script,
# e.g. --seconds 30 --loads 5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh >/dev/null
if [ ! -d tests/web/node_modules/playwright-core ]; then (cd tests/web && npm ci); fi
NODE_PATH="$PWD/tests/web/node_modules" node bench/web-bench.js --site build-web/site "$@"
