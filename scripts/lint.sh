#!/usr/bin/env bash
# Static checks: clang-tidy (bugprone, cert, performance) and cppcheck on src/ and
# host/, then shellcheck on the shell scripts and pyflakes on the Python. Needs the
# compile commands of BUILD (default build/; scripts/build.sh or scripts/test.sh makes
# them there).
#
#   JOBS=4 scripts/lint.sh               clang-tidy on 4 cores (default: all)
#   CLANG_TIDY=clang-tidy-19 scripts/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
jobs=${JOBS:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}
[ -f "$BUILD/compile_commands.json" ] || cmake -S . -B "$BUILD" -G Ninja >/dev/null

# Only the project's own headers are checked, never those generated in the build folder
# (the Wayland protocol headers). The filter is anchored at this tree's absolute path,
# as the logical and the physical path name it, so the folders the clone itself sits in
# ("src", "host", whatever characters) cannot match a generated header: a pattern such
# as .*/src/.* would. clang-tidy 14 knows no exclusion option, so it is an inclusion.
rootPattern() { printf '%s' "$1" | sed 's/[][\.^$|?*+(){}]/\\&/g'; }
logical=$(rootPattern "$PWD")
physical=$(rootPattern "$(pwd -P)")
headers="^($logical|$physical)/(src|host)/"

# Generated data tables hold nothing to check and take long to parse. The Windows halves
# (NAME_windows.cpp) are not in this build's compile commands and need the mingw-w64
# headers: the Windows build's warnings, fatal there, check them.
mapfile -t files < <(git ls-files 'src/*.cpp' 'host/*.cpp' | grep -v -e '^src/data/' -e '_windows\.cpp$')
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 4 "$tidy" -p "$BUILD" --quiet --header-filter="$headers" 2>/dev/null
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

# One formatter version decides, the one Debian 12 and 13 both ship, so a tree that is
# clean on one is clean on the other; the generated data tables keep their tools' form.
format=${CLANG_FORMAT:-clang-format-19}
mapfile -t formatted < <(git ls-files '*.cpp' '*.h' | grep -v '^src/data/')
"$format" --dry-run --Werror "${formatted[@]}"

mapfile -t shells < <(git ls-files '*.sh' .ci/run)
shellcheck -S warning "${shells[@]}"
# Debian's own interpreter: python3-pyflakes installs the module only for it, and a
# python3 from elsewhere (pyenv, a virtual environment) may come first on PATH.
mapfile -t pythons < <(git ls-files '*.py')
/usr/bin/python3 -m pyflakes "${pythons[@]}"

echo "lint: clang-tidy and cppcheck clean on ${#files[@]} files, $format on ${#formatted[@]}, shellcheck on ${#shells[@]}, pyflakes on ${#pythons[@]}"
