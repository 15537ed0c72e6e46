#!/usr/bin/env bash
# Builds the demo host (quietly; the full log is kept and shown when the build fails) and runs
# its main road. A relative ROOT, and the default ./demo, are taken in the directory the command
# is run from.
# Usage: scripts/demo.sh [ROOT]   (build/default/bin/qvhost --help lists the host's commands)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/jobs.sh"
bash "$repo/scripts/install-deps.sh"
mkdir -p "$repo/build"
log="$repo/build/demo-build.log"
jobs=$(qv_jobs "$(qv_job_mb default)")
echo "building the demo host qvhost and the five libraries (preset default, $jobs jobs; log in $log) ..."
if ! (cd "$repo" && cmake --preset default &&
      cmake --build --preset default --parallel "$jobs" --target qvhost_all) >"$log" 2>&1; then
  cat "$log" >&2
  echo "the build failed; the log above is kept in $log" >&2
  exit 1
fi
exec "$repo/build/default/bin/qvhost" demo "$@"
