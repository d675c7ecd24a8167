#!/usr/bin/env bash
# Checks that every include points down the stack of rooms, and that no two modules
# include each other. Prints each include that points to a room above its own (or
# across to a sibling host) and fails on any.
#
#   hosts (host/sdl, host/sim, host/web)  >  host/png  >  host/common
#   >  app  >  screens, graphics  >  clock  >  program.h, settings.h  >  device  >  data
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case "$1" in
        host/sdl|host/sim|host/web) echo 9 ;;
        host/png) echo 8 ;;
        host/common) echo 7 ;;
        src/app) echo 6 ;;
        src/screens|src/graphics) echo 5 ;;
        src/clock) echo 4 ;;
        src/state) echo 3 ;;
        src/device) echo 2 ;;
        src/data) echo 1 ;;
        *) echo "" ;;
    esac
}

# The room of a file, or of an include written relative to src/ or host/.
room_of_path() {
    case "$1" in
        src/program.h|src/settings.h|program.h|settings.h) echo src/state ;;
        src/*/*) echo "src/$(cut -d/ -f2 <<<"$1")" ;;
        host/*/*) echo "host/$(cut -d/ -f2 <<<"$1")" ;;
        app/*|screens/*|graphics/*|clock/*|device/*|data/*) echo "src/${1%%/*}" ;;
        sdl/*|sim/*|web/*|png/*|common/*) echo "host/${1%%/*}" ;;
        *) echo "" ;;
    esac
}

bad=0
declare -A edges=()
while IFS= read -r file; do
    from=$(room_of_path "$file")
    from_rank=$(rank "$from")
    [ -n "$from_rank" ] || continue
    while IFS= read -r inc; do
        to=$(room_of_path "$inc")
        [ -n "$to" ] || continue
        to_rank=$(rank "$to")
        if [ "$to" != "$from" ] && [ "$to_rank" -ge "$from_rank" ]; then
            echo "$file includes $inc: $to is not below $from"
            bad=1
        fi
        # Modules by their name without the extension, for the mutual-include check.
        edges["${file%.*}|$(sed 's#^\(app\|screens\|graphics\|clock\|device\|data\)/#src/\1/#; s#^\(sdl\|sim\|web\|png\|common\)/#host/\1/#' <<<"${inc%.*}")"]=1
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'src/*.h' 'src/*.cpp' 'host/*.h' 'host/*.cpp')

for edge in "${!edges[@]}"; do
    a=${edge%%|*}
    b=${edge##*|}
    if [ "$a" != "$b" ] && [ -n "${edges[$b|$a]+x}" ] && [[ "$a" < "$b" ]]; then
        echo "$a and $b include each other"
        bad=1
    fi
done

if [ "$bad" -ne 0 ]; then
    echo "layers: includes point up the stack (see above)"
    exit 1
fi
echo "layers: every include points down the stack"
