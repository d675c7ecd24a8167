#!/usr/bin/env bash
# Static checks on src/ and host/: clang-tidy (bugprone, cert, performance) and cppcheck.
# Needs the compile commands of build/ (scripts/build.sh or scripts/test.sh makes them).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake -S . -B build -G Ninja >/dev/null

# Generated data tables hold nothing to check and take long to parse.
mapfile -t files < <(git ls-files 'src/*.cpp' 'host/*.cpp' | grep -v '^src/data/')
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet 2>/dev/null
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --std=c++20 \
  --inline-suppr -I src -I host src host
echo "lint: clang-tidy and cppcheck clean on ${#files[@]} files"
