#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only those missing. It says in
# one line what it installs; apt-get's own output is shown only when it fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*\(#\|$\)' "$here/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "installing with apt-get the Debian packages the build needs and this machine lacks: ${missing[*]} ..."
log=$(mktemp "${TMPDIR:-/tmp}/quorvane-apt.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -q && $sudo apt-get install -y -q "${missing[@]}"; } \
     >"$log" 2>&1 </dev/null; then
  cat "$log" >&2
  echo "installing the packages failed (apt-get's output above)" >&2
  exit 1
fi
