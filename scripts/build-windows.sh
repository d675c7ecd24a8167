#!/usr/bin/env bash
# Builds korval.exe, korval-sim.exe and the tests for 64-bit Windows with Debian's
# mingw-w64 cross compiler into build-windows/ (incremental).
#
# SDL2, libpng, zlib and GoogleTest are built for Windows from Debian's source packages
# of this machine's release, at the versions the release ships: the package lists of
# their sources are fetched into a state of their own under build-windows/deps/apt (the
# machine's apt sources and lists stay as they are), from the same mirrors and suites
# the machine's own sources name. They are built once into
# build-windows/deps/prefix-KEY, KEY standing for their source versions and the way they
# are built, so a new version of any of them builds them anew and anything else reuses
# them. All of them are static libraries, and libstdc++, libgcc and winpthread are
# linked in too: the programs need no DLL of their own.
#
#   scripts/build-windows.sh                      everything
#   WINDOWS_BUILD_DIR=build-win scripts/build-windows.sh
#   WINDOWS_WERROR=OFF scripts/build-windows.sh   warnings not fatal
#   JOBS=2 scripts/build-windows.sh
#
# The build's own tools (the icon drawer) and the tests run under Wine in the prefix
# build-windows/wine, made at the first build. At its end it runs
# scripts/package-windows.sh BUILD_DIR where that exists.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
build=${WINDOWS_BUILD_DIR:-build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/deps
triplet=x86_64-w64-mingw32
toolchain=$root/cmake/toolchains/mingw-x86_64.cmake
# Raise it whenever the dependencies are built differently, so caches built the old way
# are left alone.
recipe=2

for tool in "$triplet-g++-posix" "$triplet-gcc-posix" "$triplet-ar" dpkg-source apt-get cmake ninja; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-windows.sh: $tool is missing; scripts/install-deps.sh --all installs it" >&2
    exit 1
  fi
done

say() { echo "build-windows.sh: $*" >&2; }

# --- The source packages ---------------------------------------------------------

aptDir=$deps/apt
mkdir -p "$aptDir/lists/partial" "$aptDir/cache/archives/partial" "$aptDir/etc" "$deps/src"
aptOptions=(-o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$aptDir/lists"
  -o Dir::Cache="$aptDir/cache" -o Dir::State::status=/dev/null -o Debug::NoLocking=1
  -o APT::Sandbox::User=root -q)

# This machine's suites, mirrors and components of Debian's archive, as apt itself
# reads them from its sources (either format): one deb-src line for each list of
# binary packages it fetches. Other archives it may name are left out.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signedBy=""
[ -f "$keyring" ] && signedBy="[signed-by=$keyring] "
mapfile -t suites < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Created-By: Packages' 'Origin: Debian' | sort -u)
if [ ${#suites[@]} -eq 0 ]; then
  say "apt names no package lists on this machine, so there is nowhere to get sources from"
  exit 1
fi
: >"$aptDir/etc/all.list"
i=0
for line in "${suites[@]}"; do
  echo "deb-src $signedBy$line" >>"$aptDir/etc/all.list"
  echo "deb-src $signedBy$line" >"$aptDir/etc/suite-$i.list"
  i=$((i + 1))
done

aptWith() { local list=$1; shift; apt-get "${aptOptions[@]}" -o Dir::Etc::SourceList="$list" "$@"; }

# Unchanged lists cost one short request each. A suite whose list cannot be had is
# only a warning: the packages may well be in the others, and fetchSource says so when
# they are not.
if ! aptWith "$aptDir/etc/all.list" update >"$aptDir/update.log" 2>&1; then
  grep -E '^(E|W):' "$aptDir/update.log" >&2 || cat "$aptDir/update.log" >&2
  say "warning: not every list of source packages could be fetched"
fi

# The file names apt gives for source package $2 from list $1, on stdout.
sourceFiles() { aptWith "$1" source --print-uris -qq "$2" 2>/dev/null | awk '{print $2}'; }

# Fetches source package $1 into deps/src/$1 (files already there are kept) and prints
# the name of its .dsc. The newest version of all the suites is tried first; a mirror
# that lacks its files (a security suite's pool, say) leaves the next suite's version.
fetchSource() {
  local pkg=$1 dir=$deps/src/$1 list files
  mkdir -p "$dir"
  for list in "$aptDir/etc/all.list" "$aptDir"/etc/suite-*.list; do
    files=$(sourceFiles "$list" "$pkg") || continue
    [ -n "$files" ] || continue
    if (cd "$dir" && aptWith "$list" source --download-only -qq "$pkg" >>"$aptDir/source.log" 2>&1); then
      grep -m1 '\.dsc$' <<<"$files"
      return 0
    fi
  done
  say "no suite of this machine's sources gave the source package $pkg (see $aptDir/source.log)"
  return 1
}

declare -A dsc=()
key="recipe $recipe; $("$triplet-g++-posix" --version | head -n 1)"
for pkg in zlib libpng1.6 libsdl2 googletest; do
  dsc[$pkg]=$(fetchSource "$pkg")
  key+="; ${dsc[$pkg]}"
done
prefix=$deps/prefix-$(sha256sum <<<"$key" | cut -c1-16)

# --- The dependencies, built once --------------------------------------------------

# Unpacks source package $1 with Debian's patches applied into $work/$1 and prints
# the folder. A dpkg-source that fails part of the way can leave the upstream sources
# without Debian's patches (its security fixes among them): that stops the build. Its
# callers take the folder into a variable first, since the status of a command
# substitution in a command's arguments is lost.
unpack() {
  local pkg=$1 to=$work/$1
  rm -rf "$to"
  if ! dpkg-source --no-check -x "$deps/src/$pkg/${dsc[$pkg]}" "$to" >>"$work/unpack.log" 2>&1; then
    tail -n 20 "$work/unpack.log" >&2
    say "unpacking $pkg FAILED (the whole log is $work/unpack.log)"
    return 1
  fi
  echo "$to"
}

# The dependencies' own sources and build folders are named in what they compile (their
# assertions' file names): as folders of no machine, so that a build in another folder
# gives the same bytes.
depMap="-ffile-prefix-map=$deps/work=/deps"
# A folder map for CMake's flag variables, which are split at blanks wherever they go
# (its compiler checks take no quoting): a folder whose name holds one is not mapped,
# and the programs then carry its name, which only costs the same bytes as a build made
# elsewhere.
flagFor() {
  local from=${1#-ffile-prefix-map=}
  from=${from%=*}
  if [[ $from == *[[:space:]]* ]]; then
    echo "build-windows.sh: $from has a blank in its name, so it stays in what the compiler writes" >&2
    return 0
  fi
  printf '%s' "$1"
}

# A CMake project of a dependency, configured for Windows against the prefix.
cmakeDep() {
  local src=$1 name=$2
  shift 2
  cmake -S "$src" -B "$work/$name-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKORVAL_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$(flagFor "$depMap")" -DCMAKE_CXX_FLAGS="$(flagFor "$depMap")" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/$name-build" -j "$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/$name-build" >>"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; say "building $name FAILED"; return 1; }
}

buildZlib() {
  local src
  src=$(unpack zlib)
  # The source package lacks zlib's Windows resource file, which only its DLL needs:
  # the static library is the C files alone.
  mkdir -p "$work/zlib-build" "$prefix/include" "$prefix/lib"
  local objects=() c
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
      trees uncompr zutil; do
    "$triplet-gcc-posix" -O2 "$depMap" -D_LARGEFILE64_SOURCE=1 -c "$src/$c.c" -o "$work/zlib-build/$c.o" &
    objects+=("$work/zlib-build/$c.o")
  done
  wait
  "$triplet-ar" rcs "$prefix/lib/libz.a" "${objects[@]}"
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
}

buildDeps() {
  say "building SDL2, libpng, zlib and GoogleTest for Windows into $prefix"
  work=$deps/work
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  buildZlib
  local src
  src=$(unpack libpng1.6)
  cmakeDep "$src" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  # Only what the window needs: video with its renderer, events and timers.
  local off=() opt
  for opt in AUDIO JOYSTICK HAPTIC HIDAPI SENSOR POWER LOCALE MISC TEST OPENGLES VULKAN DIRECTX XINPUT WASAPI \
      SHARED; do
    off+=("-DSDL_$opt=OFF")
  done
  src=$(unpack libsdl2)
  cmakeDep "$src" sdl2 -DSDL_STATIC=ON "${off[@]}"
  src=$(unpack googletest)
  cmakeDep "$src" googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  echo "$key" >"$prefix/key"
  rm -rf "$work"
  # Caches of older versions are of no more use.
  local old
  for old in "$deps"/prefix-*; do
    [ "$old" = "$prefix" ] || rm -rf "$old"
  done
}

[ -f "$prefix/key" ] || buildDeps

# --- korval ----------------------------------------------------------------------

# The same code as -O2 -g makes, with line tables only, as the cross builds have. The
# source, build and dependency folders are mapped to fixed names, the more specific
# last (GCC takes the last map that fits), so the programs are the same bytes wherever
# they are built.
map="$(flagFor "-ffile-prefix-map=$root=/korval") $(flagFor "-ffile-prefix-map=$build=/korval-build")"
map+=" $(flagFor "-ffile-prefix-map=$prefix=/deps")"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVAL_WINDOWS_DEPS="$prefix" \
  -DKORVAL_WERROR="${WINDOWS_WERROR:-ON}" -DKORVAL_BUILD_TESTS=ON -DKORVAL_BUILD_SDL="${WINDOWS_SDL:-ON}" \
  -DCMAKE_CXX_FLAGS="$map" -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
# The build runs its own tools (the icon drawer, the tests' listing) under Wine.
. scripts/windows-wine.sh
startWine "$build"
cmake --build "$build" -j "$jobs"

if [ -x scripts/package-windows.sh ]; then
  scripts/package-windows.sh "$build"
fi
