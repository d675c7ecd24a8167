#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree in build-deb/ (so the tree
# itself gets no build leftovers), checks it with lintian (errors fail), installs it with
# dpkg, runs the installed programs, checks the icons, the metainfo and the manual
# pages are where desktops look, then removes it and checks nothing of it is left.
# Installing needs root (CI runs as root on a machine of its own); as another user the
# script says so and skips. A korval package installed beforehand is not touched: the
# package is then built and checked, but not installed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: skipped: installing the package needs root"
  exit 0
fi
for tool in dpkg-buildpackage lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "package-test: $tool not found; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

out=build-deb
jobs=${JOBS:-$(nproc)}
started=$SECONDS
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb="$out/korval_${version}_${arch}.deb"

# The files that are part of the tree (committed or new, not ignored), nothing built.
rm -rf "$out"
mkdir -p "$out/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
    tar -cf - --null -T - | tar -xf - -C "$out/src"
else
  tar -cf - --exclude='./build*' --exclude=./.git . | tar -xf - -C "$out/src"
fi

echo "package-test: building korval $version with $jobs jobs"
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
      dpkg-buildpackage -us -uc -b >../build.log 2>&1); then
  tail -n 40 "$out/build.log" >&2
  fail "dpkg-buildpackage; the whole log is $out/build.log"
fi
built=$SECONDS

# Errors fail; warnings and notes are shown for whoever reads the log.
lintian_rc=0
lintian --fail-on error --info "$out/korval_${version}_${arch}.changes" 2>&1 |
  grep -v 'running with root privileges' || lintian_rc=${PIPESTATUS[0]}
[ "$lintian_rc" -eq 0 ] || fail "lintian reports errors"
echo "package-test: lintian: no errors"

# What the package holds, looked at before anything is installed.
contents="$out/contents"
dpkg-deb -x "$deb" "$contents"
sizes=(16 32 48 64 128 256)
expected=(usr/bin/korval usr/bin/korval-sim usr/share/applications/korval.desktop
  usr/share/metainfo/invalid.korval.korval.metainfo.xml
  usr/share/man/man1/korval.1.gz usr/share/man/man1/korval-sim.1.gz
  usr/share/doc/korval/copyright)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/korval.png"); done
for f in "${expected[@]}"; do [ -f "$contents/$f" ] || fail "the package has no /$f"; done
for f in "$contents"/usr/bin/*; do
  # Stripped: no symbol table and no debug sections (those go to korval-dbgsym).
  if readelf -S --wide "$f" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
    fail "/usr/bin/$(basename "$f") is not stripped"
  fi
done
if command -v appstreamcli >/dev/null; then
  # korval has no web site, so the metainfo names no homepage. AppStream 1.0 warns
  # about that (url-homepage-missing) and any warning fails the validation: that one
  # is lowered to information by name, every other warning still fails. Earlier
  # releases have no such check and refuse to override a tag they do not know, so the
  # override is given only to a validator that reports it.
  metainfo="$contents/usr/share/metainfo/invalid.korval.korval.metainfo.xml"
  said=$(appstreamcli validate --no-net "$metainfo" 2>&1 || true)
  lowered=()
  if [[ $said == *url-homepage-missing* ]]; then lowered=(--override=url-homepage-missing=info); fi
  appstreamcli validate-tree --no-net "${lowered[@]}" "$contents" >"$out/appstream.log" 2>&1 ||
    { cat "$out/appstream.log" >&2; fail "appstreamcli validate-tree"; }
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$contents/usr/share/applications/korval.desktop" ||
    fail "desktop-file-validate"
fi
# The three places that name the version agree.
grep -q "<release version=\"$version\"" "$contents/usr/share/metainfo/invalid.korval.korval.metainfo.xml" ||
  fail "the metainfo's releases do not name $version, the package's version"

if dpkg-query -W -f='${db:Status-Abbrev}' korval 2>/dev/null | grep -q '^[ihr]'; then
  echo "package-test: a korval package is installed here already; not installing over it"
  echo "package-test: built and checked in $((built - started))s, $((SECONDS - started))s in all"
  exit 0
fi

# Installed from here on: whatever happens, the machine is left without it.
trap 'dpkg -r korval >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >"$out/install.log" 2>&1 || { cat "$out/install.log" >&2; fail "dpkg -i"; }
mapfile -t owned < <(dpkg -L korval)

printed=$(/usr/bin/korval --version) || fail "korval --version exited $?"
[ "$printed" = "korval $version" ] || fail "korval --version printed '$printed', the package is $version"
printed=$(/usr/bin/korval-sim --version) || fail "korval-sim --version exited $?"
[ "$printed" = "korval-sim $version" ] || fail "korval-sim --version printed '$printed', the package is $version"
for s in "${sizes[@]}"; do
  icon=/usr/share/icons/hicolor/${s}x${s}/apps/korval.png
  [ -f "$icon" ] || fail "$icon is not installed"
  # PNG signature, then the IHDR chunk's width and height.
  head=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  want=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$s" "$s")
  [ "$head" = "$want" ] || fail "$icon is not a $s x $s PNG"
done
[ -f /usr/share/metainfo/invalid.korval.korval.metainfo.xml ] || fail "the metainfo is not installed"
for page in korval korval-sim; do
  [ -f /usr/share/man/man1/$page.1.gz ] || fail "the manual page $page(1) is not installed"
done

dpkg -r korval >"$out/remove.log" 2>&1 || { cat "$out/remove.log" >&2; fail "dpkg -r korval"; }
trap - EXIT
status=$(dpkg-query -W -f='${db:Status-Abbrev}' korval 2>/dev/null || true)
[[ "$status" != [ihr]* ]] || fail "dpkg still knows korval after removal (status '$status')"
left=()
for f in "${owned[@]}"; do
  # Folders shared with other packages stay; korval's own files and folders must not.
  if [ -f "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
done
[ -d /usr/share/doc/korval ] && left+=(/usr/share/doc/korval)
[ ${#left[@]} -eq 0 ] || fail "dpkg -r korval left: ${left[*]}"

echo "package-test: korval $version built in $((built - started))s, installed, ran, removed" \
  "cleanly (${#owned[@]} paths); $((SECONDS - started))s in all"
