#!/usr/bin/env bash
# The release's package steps, as scripts/release.sh runs them: the amd64 package built
# twice, in two folders, under two umasks and at two times, must be the same bytes
# (diffoscope, where it is installed, says where two builds differ), and each package
# built must say its own architecture. The arm64 package is cross-built too, as the
# release builds it, and its korval-sim, under qemu-user, must give a reference row's
# screen. They are built from what is committed (git archive of HEAD).
#
#   tests/release/packages.sh
#   RELEASE_TEST_ARCHS="arm64 armhf" tests/release/packages.sh   the cross builds to make
set -euo pipefail
cd "$(dirname "$0")/../.."
cross=${RELEASE_TEST_ARCHS-arm64}
native=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -S Version)
fail() { echo "release-packages: FAILED: $*" >&2; exit 1; }
# shellcheck source=tests/release/rows.sh
. tests/release/rows.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/korval-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

started=$SECONDS
(umask 022 && RELEASE_DIR=$work/first scripts/release.sh "deb-$native" >"$work/first.log" 2>&1) ||
  { cat "$work/first.log" >&2; fail "the first build"; }
first=$((SECONDS - started))
# A second apart at least, so a time taken from the clock instead of the commit shows.
sleep 1
parts=("deb-$native")
for arch in $cross; do parts+=("deb-$arch"); done
(umask 002 && RELEASE_DIR=$work/second/elsewhere scripts/release.sh "${parts[@]}" >"$work/second.log" 2>&1) ||
  { cat "$work/second.log" >&2; fail "the second build"; }

deb=korval_${version}_$native.deb
if ! cmp -s "$work/first/$deb" "$work/second/elsewhere/$deb"; then
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$work/first/$deb" "$work/second/elsewhere/$deb" | head -n 80 >&2 || true
  fi
  fail "two builds of $deb differ"
fi
for arch in "$native" $cross; do
  got=$(dpkg-deb -f "$work/second/elsewhere/korval_${version}_$arch.deb" Architecture)
  [ "$got" = "$arch" ] || fail "korval_${version}_$arch.deb says Architecture: $got"
done
# The arm64 package's korval-sim, run here under qemu-user, gives a reference row's screen.
if [[ " $cross " == *" arm64 "* ]]; then
  dpkg-deb -x "$work/second/elsewhere/korval_${version}_arm64.deb" "$work/arm64"
  mkdir -p "$work/row"
  check_row d1985-summer "$work/row" "$work/row" qemu-aarch64 "$work/arm64/usr/bin/korval-sim" ||
    fail "the arm64 package's korval-sim does not give the reference screen of row d1985-summer"
fi
# The sums the release lists are those of the files beside them.
(cd "$work/second/elsewhere" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"

echo "release-packages: $deb built twice, the same $(stat -c %s "$work/first/$deb") bytes" \
  "(${first} s a build); Architecture right for $native${cross:+ $cross}; $((SECONDS - started)) s in all"
