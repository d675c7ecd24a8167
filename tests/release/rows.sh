# shellcheck shell=bash
# Sourced by the release tests: runs one row of tests/cross/sim-runs.txt with a
# korval-sim that may live elsewhere (in a Debian tree, under qemu-user) and compares
# its exit status, text and colour dumps with the row's committed reference.
#
#   check_row ROW HERE THERE SIM...
# SIM... is the command that runs korval-sim; THERE is an empty folder as SIM sees it,
# HERE the same folder as this script sees it. Only rows on the built-in figures.
check_row() {
  local row=$1 here=$2 there=$3 line date time seconds figures keys ref=tests/cross/reference/$1.ref
  shift 3
  line=$(grep -E "^$row +\|" tests/cross/sim-runs.txt) || { echo "no row $row" >&2; return 2; }
  IFS='|' read -r _ date time seconds figures keys <<<"$line"
  trimmed() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }
  [ "$(trimmed "$figures")" = - ] || { echo "row $row has a figures file" >&2; return 2; }
  mkdir -p "$here/dir"
  local status=0
  "$@" --date "$(trimmed "$date")" --time "$(trimmed "$time")" --seconds "$(trimmed "$seconds")" \
    --keys "$(trimmed "$keys")" --dir "$there/dir" --text "$there/text" --colors "$there/colors" \
    >/dev/null 2>"$here/stderr" || status=$?
  [ "status $status" = "$(head -n 1 "$ref")" ] || { echo "row $row: status $status" >&2; return 1; }
  cmp -s <(sed -n '/^text$/,/^colors$/{/^text$/d;/^colors$/d;p}' "$ref") "$here/text" &&
    cmp -s <(sed -n '/^colors$/,${/^colors$/d;p}' "$ref") "$here/colors"
}
