#!/usr/bin/env bash
# Runs the README's two set-up commands on fresh, minimal Debian 12 (bookworm) and
# Debian 13 (trixie) machines: each a tree made with mmdebstrap from the Debian mirrors
# this machine's apt uses, holding only what any machine has (Debian's required
# packages, apt, ca-certificates and sudo) plus git, which the set-up adds because the
# source tree there is a git clone (the lint and layer checks list its files with git):
# a clean clone of this repository's HEAD in ~/src/korval, where people keep theirs (so
# the tests meet a path that holds "src" and "korval"). In each tree, as root and as an
# ordinary user with passwordless sudo:
#
#   scripts/install-deps.sh && scripts/build.sh && ./build/korval --version / --help
#   scripts/install-deps.sh --all && scripts/test.sh
#
# and prints how long each step took and a pass or fail line for each release and user;
# exits non-zero if anything failed. Each run of the two commands also adds a line to
# build-fresh/results.log in this project's folder, so it stays known which commits were
# proven on which fresh machine: the commit, the release, the user, pass or fail and the
# minutes the run took, as in "8c981f1 debian13 user pass 41".
#
# NOT part of CI: it needs root and mmdebstrap (apt-get install mmdebstrap), downloads
# several gigabytes for each release and takes the better part of an hour per machine.
#
#   scripts/fresh-machine-test.sh                       # 12 and 13, as user and as root
#   scripts/fresh-machine-test.sh --release 13 --as user
#   scripts/fresh-machine-test.sh --work /var/tmp/kf --keep
#   scripts/fresh-machine-test.sh --enter /var/tmp/kf/trixie-user --as root 'scripts/test.sh'
#
#   --release 12|13|bookworm|trixie   only this release (may be given twice)
#   --as root|user|both               who runs the commands (default both: user first)
#   --work DIR                        where the trees and logs go
#                                     (default ${TMPDIR:-/var/tmp}/korval-fresh)
#   --keep                            keep each tree after its run (to look inside)
#   --reuse-base                      unpack the release's base tarball left in the work
#                                     folder by an earlier run instead of making it anew
#   --enter TREE [COMMAND]            run COMMAND (default: a shell) in a kept tree, from
#                                     the project's folder, as --as says (default user)
#
# The options may come in any order. Words that are not options make up COMMAND, as do
# all the words after --.
#
# Each tree gets the certificates this machine trusts (/usr/local/share/ca-certificates,
# and the file NODE_EXTRA_CA_CERTS names), this machine's apt proxy settings, and in the
# commands' environment the proxy variables, npm_config_* variables and the registry
# settings of this machine's npmrc files, so the trees reach what this machine reaches.
# FUZZ_SECONDS, when set, is passed on to scripts/test.sh.
#
# The commands run in a mount and PID namespace of their own with the tree as its root
# (moved over the root, not a chroot: Chromium's sandbox cannot start in a chroot), with /proc,
# /sys, /dev and /dev/pts of the machine and a /dev/shm of their own; every mount and
# every process left over goes with the namespace when the run ends, however it ends.
set -euo pipefail

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//p}' "$0"; }

codename() {
  case "$1" in
    12|bookworm) echo bookworm ;;
    13|trixie) echo trixie ;;
    *) echo "fresh-machine-test.sh: unknown release '$1' (12 or 13)" >&2; return 1 ;;
  esac
}
number() { case "$1" in bookworm) echo 12 ;; trixie) echo 13 ;; esac; }

releases=()
enter=""
enterWords=()
who=both
work=${TMPDIR:-/var/tmp}/korval-fresh
keep=0
reuse=0
while [ $# -gt 0 ]; do
  case "$1" in
    --release) releases+=("${2:?--release needs 12 or 13}"); shift ;;
    --as) who=${2:?--as needs root, user or both}; shift ;;
    --work) work=${2:?--work needs a folder}; shift ;;
    --keep) keep=1 ;;
    --reuse-base) reuse=1 ;;
    --enter) enter=${2:?--enter needs a kept tree}; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; enterWords+=("$@"); break ;;
    -*) echo "fresh-machine-test.sh: unknown option '$1' (see --help; a command's own options go after --)" >&2; exit 2 ;;
    *) enterWords+=("$1") ;;
  esac
  shift
done
if [ ${#enterWords[@]} -gt 0 ] && [ -z "$enter" ]; then
  echo "fresh-machine-test.sh: a command ('${enterWords[*]}') is only for --enter TREE" >&2
  exit 2
fi
enterCmd=${enterWords[*]:-bash -i}
[ ${#releases[@]} -gt 0 ] || releases=(12 13)
for rel in "${releases[@]}"; do codename "$rel" >/dev/null || exit 2; done
case "$who" in
  root|user) users=("$who") ;;
  both) users=(user root) ;;
  *) echo "fresh-machine-test.sh: --as takes root, user or both" >&2; exit 2 ;;
esac


if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine-test.sh: needs root (it makes and enters Debian trees)" >&2
  exit 2
fi
for tool in mmdebstrap unshare git; do
  command -v "$tool" >/dev/null || { echo "fresh-machine-test.sh: $tool not found (apt-get install mmdebstrap)" >&2; exit 2; }
done

src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
head=$(git -C "$src" rev-parse HEAD)
short=$(git -C "$src" rev-parse --short "$head")
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-machine-test.sh: note: the trees get HEAD ($head); uncommitted changes are not in them"
fi
mkdir -p "$work/logs"
work=$(cd "$work" && pwd)

# --- What the machine uses, read from its own configuration -----------------------

hostCodename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# apt's own view of its sources, whatever their format: "URI SUITE COMPONENT" for each
# package list it fetches.
mapfile -t hostLists < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Created-By: Packages' | sort -u)

# The sources of release $1: each of this machine's suites of its own release
# (bookworm, bookworm-updates, bookworm-security, ...) for the same suite of release $1,
# from the same mirror with the same components.
sourcesFor() {
  local target=$1 line uri suite comp suffix
  declare -A comps=()
  local order=()
  for line in "${hostLists[@]}"; do
    read -r uri suite comp <<<"$line"
    case "$suite" in
      "$hostCodename") suffix="" ;;
      "$hostCodename"-*) suffix=${suite#"$hostCodename"} ;;
      *) continue ;;
    esac
    local key="$uri $target$suffix"
    [ -n "${comps[$key]+x}" ] || order+=("$key")
    comps[$key]="${comps[$key]:+${comps[$key]} }$comp"
  done
  [ ${#order[@]} -gt 0 ] || return 1
  local k
  for k in "${order[@]}"; do echo "deb $k ${comps[$k]}"; done
}

# apt's proxy settings, as apt.conf lines.
aptProxy=$(apt-config dump | grep -iE '^Acquire::[a-z]+::Proxy(::[^ ]+)? ' || true)

# The environment the commands get beyond a login's own: proxies, npm's settings, and
# the extra certificates Node.js is told to trust.
passEnv=()
while IFS= read -r -d '' var; do
  case "${var%%=*}" in
    http_proxy|https_proxy|no_proxy|HTTP_PROXY|HTTPS_PROXY|NO_PROXY|npm_config_*|NPM_CONFIG_*|NODE_EXTRA_CA_CERTS|FUZZ_SECONDS)
      passEnv+=("$var") ;;
  esac
done < <(env -0)
# Registry, certificate and proxy settings of this machine's npmrc files, as npm's
# environment variables (npm reads them wherever its config files live).
for rc in /etc/npmrc /usr/etc/npmrc /usr/local/etc/npmrc "$HOME/.npmrc"; do
  [ -r "$rc" ] || continue
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]*((@[^:=[:space:]]+:)?registry|strict-ssl|cafile|proxy|https-proxy|noproxy)[[:space:]]*=[[:space:]]*(.*[^[:space:]])[[:space:]]*$ ]]; then
      passEnv+=("npm_config_${BASH_REMATCH[1]}=${BASH_REMATCH[3]}")
    fi
  done <"$rc"
done
# Certificate files named in that environment are copied into the trees.
caFiles=()
for var in "${passEnv[@]}"; do
  case "$var" in
    # The machine's own bundle is made in the tree from the same certificates.
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/*|npm_config_cafile=/etc/ssl/certs/*) ;;
    NODE_EXTRA_CA_CERTS=*|npm_config_cafile=*) if [ -f "${var#*=}" ]; then caFiles+=("${var#*=}"); fi ;;
  esac
done

# --- Timing and results -----------------------------------------------------------

results=()
failures=0
resultsLog=$src/build-fresh/results.log
now() { date +%s; }
# One line of results.log: release $1 (debianN), user $2, pass or fail $3, started at $4.
# The folder and the file belong to whoever owns the project's folder, not to root. A
# log that cannot be written is said, and ends no run.
record() {
  { mkdir -p "${resultsLog%/*}" &&
      printf '%s %s %s %s %d\n' "$short" "$1" "$2" "$3" $((($(now) - $4 + 30) / 60)) >>"$resultsLog"; } ||
    echo "fresh-machine-test.sh: could not add to $resultsLog" >&2
  chown --reference="$src" "${resultsLog%/*}" "$resultsLog" 2>/dev/null || true
}
took() { local s=$(( $(now) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }
say() { printf 'fresh-machine: %s\n' "$*"; }

running=""
# An interrupted run ends its step too: the namespace's first process, and with it
# everything the commands started there.
killTree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do killTree "$child"; done
  kill "$1" 2>/dev/null || true
}
trap '[ -z "$running" ] || killTree "$running"' EXIT
trap 'exit 130' INT TERM

# Runs "$@", its output to log $1; prints the step's time and, on failure, the log's end.
step() {
  local name=$1 log=$work/logs/$1.log start rc=0
  shift
  start=$(now)
  # In the background so that errexit holds inside the step's functions too.
  "$@" >"$log" 2>&1 </dev/null &
  running=$!
  wait "$running" || rc=$?
  running=""
  if [ "$rc" -eq 0 ]; then
    say "$name: ok in $(took "$start")"
    sed -n 's/^@@part \([0-9]*s\) rc=[0-9]*: /    \1  /p' "$log"
  else
    say "$name: FAILED (exit $rc) after $(took "$start"); the log is $log"
    sed -n 's/^@@part \([0-9]*s\) rc=\([0-9]*\): /    \1  exit \2  /p' "$log"
    echo "    its end:"
    tail -n 60 "$log" | sed 's/^/    /'
  fi
  return "$rc"
}

# --- Trees ------------------------------------------------------------------------

# The release's machine, as a tarball: a minimal Debian with the machine's certificates
# and apt proxy, an ordinary user "dev" allowed to sudo without a password, and git.
makeBase() {
  local code=$1 tarball=$2
  local sources=$work/$code.list
  sourcesFor "$code" >"$sources" || {
    echo "no suite of $hostCodename in this machine's apt sources to take $code's mirror from" >&2
    return 1
  }
  echo "sources:"; cat "$sources"
  # shellcheck disable=SC2054 # mmdebstrap takes its packages as one comma-separated list
  local opts=(--variant=minbase --include=ca-certificates,sudo,git)
  local line
  while IFS= read -r line; do [ -z "$line" ] || opts+=(--aptopt="$line"); done <<<"$aptProxy"
  local ca
  for ca in "${caFiles[@]}"; do
    opts+=(--customize-hook="mkdir -p \"\$1$(dirname "$ca")\" && cp -L '$ca' \"\$1$ca\"")
  done
  mmdebstrap "${opts[@]}" \
    --customize-hook='cp -rL /usr/local/share/ca-certificates/. "$1/usr/local/share/ca-certificates/"' \
    --customize-hook='chroot "$1" update-ca-certificates' \
    --customize-hook='chroot "$1" useradd --create-home --shell /bin/bash dev' \
    --customize-hook='echo "dev ALL=(ALL:ALL) NOPASSWD: ALL" >"$1/etc/sudoers.d/dev" && chmod 0440 "$1/etc/sudoers.d/dev"' \
    --customize-hook='cp /etc/resolv.conf /etc/hosts /etc/hostname "$1/etc/"' \
    "$code" "$tarball" "$sources"
}

# Removes a tree, unless something is mounted in it (which would be this machine's).
removeTree() {
  if findmnt -rn -o TARGET | grep -q "^$1/"; then
    echo "fresh-machine-test.sh: something is mounted under $1; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}

# The clone's folder in the home, as a newcomer makes it: cd ~/src && git clone ....
clone=src/korval

# Unpacks the base into $2 and puts a clean clone of HEAD in the home of $3.
makeTree() {
  local tarball=$1 tree=$2 user=$3 home
  removeTree "$tree"
  mkdir -p "$tree"
  tar --numeric-owner --xattrs --xattrs-include='*' -xpf "$tarball" -C "$tree"
  if [ "$user" = root ]; then home=/root; else home=/home/dev; fi
  git clone -q "$src" "$tree$home/$clone"
  git -C "$tree$home/$clone" -c advice.detachedHead=false checkout -q --detach "$head"
  [ "$user" = root ] || chroot "$tree" chown -R dev:dev "$home/${clone%%/*}"
}

# Runs the shell command $3 in tree $1 as $2 (root or user), from the project's folder,
# in a login shell's environment plus what passEnv holds.
inTree() {
  local tree=$1 user=$2 cmd=$3
  local asUser=(env -i TERM=dumb "${passEnv[@]}")
  if [ "$user" = root ]; then
    asUser=("${asUser[@]}" HOME=/root USER=root LOGNAME=root bash -lc "cd ~/$clone && $cmd")
  else
    asUser=(runuser -u dev -- "${asUser[@]}" HOME=/home/dev USER=dev LOGNAME=dev SHELL=/bin/bash
      bash -lc "cd ~/$clone && $cmd")
  fi
  # The new namespaces' first process: mounts what a booted machine has, makes the tree
  # the root, and runs the command. Its end takes every mount and process with it.
  unshare --mount --pid --fork --kill-child --propagation private -- bash -euc '
    tree=$1; shift
    mount --bind "$tree" "$tree"
    mount -t proc proc "$tree/proc"
    mount --rbind /sys "$tree/sys"
    mount --rbind /dev "$tree/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$tree/dev/shm"
    # Moved over the old root, the tree is the namespace'"'"'s root and not a chroot.
    cd "$tree"
    mount --move . /
    # What a boot leaves: systemd-tmpfiles makes the X servers'"'"' socket folder.
    chroot . mkdir -p -m 1777 /tmp/.X11-unix
    exec chroot . "$@"
  ' inTree "$tree" "${asUser[@]}"
}

# The README's commands, each part timed by a marker line in the log (read by step).
# korval needs a display to run; --version and --help show it starts and links.
timed='part() { local s=$SECONDS rc=0; "$@" || rc=$?; echo "@@part $((SECONDS - s))s rc=$rc: $*"; return $rc; }; '
command1="${timed}part scripts/install-deps.sh && part scripts/build.sh && part ./build/korval --version && part ./build/korval --help"
command2="${timed}part scripts/install-deps.sh --all && part scripts/test.sh"

# One function, read whole before it starts: an edit of this file during a run does
# not change what the run does next.
main() {
  if [ -n "$enter" ]; then
    [ "$who" != both ] || who=user
    inTree "$(cd "$enter" && pwd)" "$who" "$enterCmd"
    return
  fi

  for rel in "${releases[@]}"; do
    code=$(codename "$rel")
    n=$(number "$code")
    base=$work/$code-base.tar
    if [ "$reuse" -eq 1 ] && [ -f "$base" ]; then
      say "debian$n: reusing $base"
    elif ! step "debian$n-tree" makeBase "$code" "$base"; then
      for user in "${users[@]}"; do
        results+=("debian$n/$user: FAIL (no tree)")
        failures=$((failures + 1))
        record "debian$n" "$user" fail "$(now)"
      done
      continue
    fi
    for user in "${users[@]}"; do
      tree=$work/$code-$user
      name=debian$n-$user
      started=$(now)
      result=pass
      if ! step "$name-unpack" makeTree "$base" "$tree" "$user"; then
        result="FAIL (unpack)"
      elif ! step "$name-command1" inTree "$tree" "$user" "$command1"; then
        result="FAIL (command 1)"
      elif ! step "$name-command2" inTree "$tree" "$user" "$command2"; then
        result="FAIL (command 2)"
      fi
      results+=("debian$n/$user: $result in $(took "$started")")
      if [ "$result" = pass ]; then verdict=pass; else verdict=fail; failures=$((failures + 1)); fi
      record "debian$n" "$user" "$verdict" "$started"
      if [ "$keep" -eq 0 ]; then removeTree "$tree" || true; else say "$name: the tree is kept in $tree"; fi
    done
  done

  say "summary:"
  printf '  %s\n' "${results[@]}"
  echo "fresh-machine: $(( ${#results[@]} - failures )) passed, $failures failed"
  [ "$failures" -eq 0 ]
}
main; exit
