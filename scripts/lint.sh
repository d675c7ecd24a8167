#!/usr/bin/env bash
# Static checks on src/ and host/: clang-tidy (bugprone, cert, performance) and cppcheck.
# Needs the compile commands of BUILD (default build/; scripts/build.sh or scripts/test.sh
# makes them there).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
[ -f "$BUILD/compile_commands.json" ] || cmake -S . -B "$BUILD" -G Ninja >/dev/null

# Generated data tables hold nothing to check and take long to parse. The Windows halves
# (NAME_windows.cpp) are not in this build's compile commands and need the mingw-w64
# headers: the Windows build's warnings, fatal there, check them.
mapfile -t files < <(git ls-files 'src/*.cpp' 'host/*.cpp' | grep -v -e '^src/data/' -e '_windows\.cpp$')
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$BUILD" --quiet 2>/dev/null
# From 2.11 on, cppcheck cuts its value flow short in functions with many branches
# and says so as information, which --error-exitcode counts as a finding. Analysing
# every branch costs well under a second here, so it is asked for; releases before
# 2.11 have neither the option nor the limit. (The help is read whole: grep -q could
# end the pipe early and pipefail would take cppcheck's SIGPIPE for a missing option.)
depth=()
help=$(cppcheck --help)
if [[ $help == *--check-level* ]]; then depth=(--check-level=exhaustive); fi
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --std=c++20 \
  "${depth[@]}" --inline-suppr -I src -I host src host
echo "lint: clang-tidy and cppcheck clean on ${#files[@]} files"
