#!/usr/bin/env bash
# Makes the release of the current version (debian/changelog's) into build-release/:
#   korval-VERSION.tar.gz                    the source, as committed (git archive)
#   korval_VERSION_{amd64,arm64,armhf}.deb   the Debian packages; arm64 and armhf are
#                                            cross-built with Debian's cross compilers
#   korval-VERSION-windows-x86_64.zip        the Windows zip and installer
#   korval-VERSION-windows-x86_64-setup.exe  (scripts/build-windows.sh)
#   korval-VERSION-web.tar.gz                the page's site folder with its compressed
#                                            copies (scripts/build-web.sh)
#   korval-VERSION-notes.md                  this version's section of NEWS.md
#   SHA256SUMS                               over all of them: sha256sum -c SHA256SUMS
# and prints each file's size. Every file is the same bytes whoever builds the same
# commit, wherever and whenever: the times inside them are the last commit's
# (SOURCE_DATE_EPOCH), the Debian packages are built from the source tarball, not from
# the work tree, and the archives list their files in a fixed order with no owner.
#
#   scripts/release.sh                        everything
#   scripts/release.sh deb-amd64 source       only those parts (and the notes and sums);
#                                             parts: source deb-amd64 deb-arm64
#                                             deb-armhf windows page
#   RELEASE_DIR=DIR scripts/release.sh        into DIR instead of build-release/
#   JOBS=2 scripts/release.sh
#
# The packages and the source tarball are what is committed; the Windows files and the
# page are built from the work tree, so the script warns where it has uncommitted changes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${RELEASE_DIR:-build-release}
jobs=${JOBS:-$(nproc)}
fail() { echo "release: $*" >&2; exit 1; }

all_parts=(source deb-amd64 deb-arm64 deb-armhf windows page)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=("${all_parts[@]}")
for part in "${parts[@]}"; do
  [[ " ${all_parts[*]} " == *" $part "* ]] || fail "no part '$part' (parts: ${all_parts[*]})"
done
for tool in git dpkg-parsechangelog dpkg-buildpackage sha256sum gzip; do
  command -v "$tool" >/dev/null || fail "$tool not found; scripts/install-deps.sh --all installs it"
done
git rev-parse --verify -q HEAD >/dev/null || fail "not in a git checkout with a commit"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: warning: uncommitted changes: the source tarball and the packages leave them out," \
    "the Windows files and the page take them in" >&2
fi

# One time for every file of the release, and the tools' locale and time zone fixed.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
version=$(dpkg-parsechangelog -S Version)
name=korval-$version

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/work
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# What this run makes replaces what an earlier one left; the rest stays only when this
# run makes some parts only.
rm -f "$out/SHA256SUMS"

# gzip without the name and time of the file it packs.
source_tarball() {
  git archive --format=tar --prefix="$name/" HEAD | gzip -9 -n >"$out/$name.tar.gz"
}

# Built from the source tarball's tree, so the work tree's build folders and uncommitted
# files cannot reach a package. The build folder's path is mapped away by dpkg's
# default build flags (-ffile-prefix-map), so it does not matter where the release is made.
deb() {
  local arch=$1 tree=$work/deb-$1
  mkdir -p "$tree"
  git archive --format=tar --prefix="$name/" HEAD | tar -xf - -C "$tree"
  local -a cross=()
  [ "$arch" = "$(dpkg --print-architecture)" ] || cross=(-a "$arch")
  if ! (cd "$tree/$name" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -us -uc -b "${cross[@]}" >"$tree/build.log" 2>&1); then
    tail -n 30 "$tree/build.log" >&2
    fail "dpkg-buildpackage for $arch failed; installing its build dependencies:" \
      "apt-get build-dep -a $arch ./ (the whole log was $tree/build.log)"
  fi
  local built=$tree/korval_${version}_$arch.deb
  [ "$(dpkg-deb -f "$built" Architecture)" = "$arch" ] || fail "$built is not for $arch"
  cp "$built" "$out/"
}

windows() {
  JOBS=$jobs scripts/build-windows.sh >"$work/windows.log" 2>&1 ||
    { tail -n 30 "$work/windows.log" >&2; fail "scripts/build-windows.sh failed"; }
  local f
  for f in "$name-windows-x86_64.zip" "$name-windows-x86_64-setup.exe"; do
    [ -f "build-windows/$f" ] || fail "scripts/build-windows.sh made no build-windows/$f"
    cp "build-windows/$f" "$out/"
  done
}

# The site folder as korval-VERSION-web/, in name order, every file with the commit's
# time and no owner, so the same page packs to the same bytes.
page() {
  scripts/build-web.sh >"$work/page.log" 2>&1 ||
    { tail -n 30 "$work/page.log" >&2; fail "scripts/build-web.sh failed"; }
  [ -f build-web/site/index.html.gz ] || fail "scripts/build-web.sh made no compressed copy of the page"
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode='u+rw,go+r,go-w' --format=gnu --transform="s,^site,$name-web," \
    -C build-web -cf - site | gzip -9 -n >"$out/$name-web.tar.gz"
}

# The section of NEWS.md under the heading "## VERSION ...", up to the next heading of
# its level.
notes() {
  awk -v v="$version" '
    /^## / { if (inside) exit; inside = ($2 == v) }
    inside' NEWS.md >"$out/$name-notes.md"
  [ -s "$out/$name-notes.md" ] || fail "NEWS.md has no section '## $version'"
}

for part in "${parts[@]}"; do
  started=$SECONDS
  case $part in
    source) source_tarball ;;
    deb-*) deb "${part#deb-}" ;;
    windows) windows ;;
    page) page ;;
  esac
  echo "release: $part: $((SECONDS - started)) s"
done
notes

cd "$out"
files=()
for f in "$name.tar.gz" korval_"$version"_*.deb "$name-windows-x86_64.zip" \
    "$name-windows-x86_64-setup.exe" "$name-web.tar.gz" "$name-notes.md"; do
  if [ -f "$f" ]; then files+=("$f"); fi
done
sha256sum -- "${files[@]}" >SHA256SUMS
echo "release: korval $version in $out:"
for f in "${files[@]}" SHA256SUMS; do
  printf '%10d  %s\n' "$(stat -c %s "$f")" "$f"
done
