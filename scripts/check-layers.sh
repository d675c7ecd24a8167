#!/usr/bin/env bash
# Checks that every include in src/ and host/ points down the stack of rooms and that
# the core and each host include only the headers that belong to them; the rules and
# the ranks are in check_layers.py.
exec python3 "$(dirname "$0")/check_layers.py" "$@"
