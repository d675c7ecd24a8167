#!/usr/bin/env bash
# Configures and builds the programs in build/ with every core of this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@" >/dev/null
cmake --build build -j "$(nproc)"
