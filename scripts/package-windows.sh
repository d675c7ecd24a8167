#!/usr/bin/env bash
# Packs a Windows build (scripts/build-windows.sh calls this at its end) for shipping:
#   BUILD_DIR/korval-VERSION-windows-x86_64.zip        unzip anywhere and run korval.exe
#   BUILD_DIR/korval-VERSION-windows-x86_64-setup.exe  per-user installer (makensis)
#   BUILD_DIR/SHA256SUMS                               the SHA-256 of both
# Both hold korval.exe, korval-sim.exe, the DLLs they load that are not Windows' own
# (none when the build is static; found with objdump in the build tree and the
# cross compiler's runtime folders), README.txt (for Windows users) and the licence
# texts of korval, its embedded data and the libraries linked into it, all text with
# CR LF.
# Both are the same bytes for the same build, packed again or built in another folder:
# every file, and the programs' PE headers, have the time of SOURCE_DATE_EPOCH (by
# default the last commit's), and the zip has them in a fixed order, without the owner
# and extended-time fields.
#
#   scripts/package-windows.sh BUILD_DIR
#   KORVAL_DLL_PATH=DIR:DIR scripts/package-windows.sh BUILD_DIR   # more places to find DLLs
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "package-windows: $*" >&2; exit 1; }
[ $# -eq 1 ] || fail "usage: scripts/package-windows.sh BUILD_DIR"
[ -d "$1" ] || fail "$1 is not a folder"
build=$(cd "$1" && pwd)
objdump=x86_64-w64-mingw32-objdump
for tool in "$objdump" makensis zip; do
  command -v "$tool" >/dev/null || fail "$tool not found; scripts/install-deps.sh --all installs it"
done

version=$(sed -n 's/.*PROGRAM_VERSION = "\(.*\)";.*/\1/p' "$build/generated/common/version.h" 2>/dev/null || true)
[ -n "$version" ] || fail "no version in $build/generated/common/version.h: is $build a configured build?"
for f in korval.exe korval-sim.exe icons/korval.ico; do
  [ -f "$build/$f" ] || fail "$build/$f is missing: build it first (scripts/build-windows.sh)"
done
name=korval-$version-windows-x86_64
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || stat -c %Y "$src/CMakeLists.txt")}
export SOURCE_DATE_EPOCH=$epoch
work=$build/package
stage=$work/$name
rm -rf "$work"
mkdir -p "$stage"
# The build's line tables are for its own tests and debugger; a user's copy goes
# without them, at less than half the size (korval.exe 3.1 MB instead of 7.1 MB).
# strip writes a time into the PE header: SOURCE_DATE_EPOCH's, exported above, rather
# than that of its run.
for program in korval.exe korval-sim.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$program" "$build/$program"
done

# --- DLLs: what the programs import, and what those import, that Windows lacks.
# Windows' own libraries, and the API sets that stand for them; a DLL that is neither
# one of these nor found below is a build that cannot run, so it stops the packing.
is_windows_dll() {
  case ${1,,} in
    api-ms-win-* | ext-ms-win-* | kernel32.dll | kernelbase.dll | ntdll.dll | user32.dll | gdi32.dll | \
      shell32.dll | shlwapi.dll | ole32.dll | oleaut32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | \
      comdlg32.dll | comctl32.dll | winspool.drv | ws2_32.dll | winmm.dll | imm32.dll | version.dll | \
      setupapi.dll | cfgmgr32.dll | hid.dll | dinput8.dll | xinput*.dll | opengl32.dll | rpcrt4.dll | \
      bcrypt.dll | uxtheme.dll | dwmapi.dll | shcore.dll | dxgi.dll | d3d*.dll | dbghelp.dll | userenv.dll | \
      secur32.dll | crypt32.dll | psapi.dll | powrprof.dll | wtsapi32.dll | msimg32.dll | usp10.dll)
      return 0 ;;
  esac
  return 1
}
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name 2>/dev/null || echo /nonexistent/x)")
dll_dirs=()
IFS=: read -r -a extra <<<"${KORVAL_DLL_PATH:-}"
for d in "${extra[@]}"; do [ -n "$d" ] && dll_dirs+=("$d"); done
dll_dirs+=("$build")
# The dependency builds' bin folders, never a Wine prefix's system folder.
while IFS= read -r d; do dll_dirs+=("$d"); done < <(find "$build" -type d -name bin -not -path '*/drive_c/*' \
  -not -path "$work/*" 2>/dev/null | LC_ALL=C sort)
dll_dirs+=("$gcc_runtime" /usr/x86_64-w64-mingw32/lib)

find_dll() {
  local d hit
  for d in "${dll_dirs[@]}"; do
    [ -d "$d" ] || continue
    hit=$(find "$d" -maxdepth 1 -type f -iname "$1" -print -quit)
    [ -n "$hit" ] && { printf '%s\n' "$hit"; return 0; }
  done
  return 1
}

todo=("$stage/korval.exe" "$stage/korval-sim.exe")
declare -A shipped=()
while [ ${#todo[@]} -gt 0 ]; do
  file=${todo[0]}
  todo=("${todo[@]:1}")
  while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    [ -z "${shipped[${dll,,}]:-}" ] || continue
    if found=$(find_dll "$dll"); then
      cp "$found" "$stage/$dll"
      shipped[${dll,,}]=1
      todo+=("$stage/$dll")
    elif ! is_windows_dll "$dll"; then
      fail "$(basename "$file") needs $dll, which is not part of Windows and is in none of: ${dll_dirs[*]}"
    fi
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# --- Texts, with CR LF for Notepad.
# crlf FILE NAME: FILE as NAME in the package; FILE - reads standard input.
crlf() { sed 's/\r*$/\r/' "$1" >"$stage/$2"; }
sed "s/@VERSION@/$version/" "$src/packaging/windows/README.txt" | crlf - README.txt
crlf "$src/LICENSE" LICENSE.txt
crlf "$src/tools/earth/LICENSE-NASA-VisibleEarth.txt" LICENSE-NASA-VisibleEarth.txt
crlf "$src/tools/fontgen/LICENSE-VGA16.txt" LICENSE-VGA16.txt
# The libraries in the programs (linked in or shipped beside them), by the copyright
# file of the Debian source package they were built from: from that source's Debian
# part in the build tree (scripts/build-windows.sh keeps it), else from the same
# package installed on this machine.
licence_of() {
  local label=$1 source=$2 f
  shift 2
  f=$(find "$build" -name "${source}_*.debian.tar.*" -not -path "$work/*" -print -quit 2>/dev/null || true)
  if [ -n "$f" ]; then
    tar -xOf "$f" debian/copyright | crlf - "LICENSE-$label.txt" || fail "no debian/copyright in $f"
    return
  fi
  for f in "$@" ''; do [ -f "$f" ] && break; done
  [ -n "$f" ] || fail "no copyright file for $label: neither $source's source in $build nor any of $*"
  crlf "$f" "LICENSE-$label.txt"
}
licence_of SDL2 libsdl2 /usr/share/doc/libsdl2-2.0-0/copyright
licence_of zlib zlib /usr/share/doc/zlib1g/copyright
licence_of mingw-w64 mingw-w64 /usr/share/doc/mingw-w64-x86-64-dev/copyright /usr/share/doc/mingw-w64-common/copyright

# --- The zip.
mapfile -t files < <(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
(cd "$stage" && TZ=UTC touch -d "@$epoch" "${files[@]}")
zipfile=$build/$name.zip
rm -f "$zipfile"
(cd "$stage" && printf '%s\n' "${files[@]}" | TZ=UTC zip -q -X -9 "$zipfile" -@)

# --- The installer: the same files, listed for the install and the uninstall.
nsh=$work/files.nsh
nsis_path() { printf '%s' "${1//\$/\$\$}"; }
{
  echo '!macro KorvalInstallFiles'
  for f in "${files[@]}"; do printf '  File "%s"\n' "$(nsis_path "$stage/$f")"; done
  echo '!macroend'
  echo '!macro KorvalRemoveFiles'
  for f in "${files[@]}"; do printf '  Delete "$INSTDIR\\%s"\n' "$(nsis_path "$f")"; done
  echo '!macroend'
} >"$nsh"
setup=$build/$name-setup.exe
rm -f "$setup"
makensis -V2 -NOCD -DVERSION="$version" -DFILES="$nsh" -DICON="$build/icons/korval.ico" \
  -DSIZE_KB="$(du -sk "$stage" | cut -f1)" -DOUTFILE="$setup" "$src/packaging/windows/korval.nsi" ||
  fail "makensis failed on $src/packaging/windows/korval.nsi"

(cd "$build" && sha256sum "$name.zip" "$name-setup.exe" >SHA256SUMS)
for f in "$zipfile" "$setup"; do
  printf 'package-windows: %s (%s bytes)\n' "$f" "$(stat -c %s "$f")"
done
