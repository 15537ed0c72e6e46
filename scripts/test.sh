#!/usr/bin/env bash
# Builds and runs the whole test suite in both presets: the default build, then the sanitizer build.
# The build and the tests run as many jobs at once as the processors and the free memory allow
# (scripts/jobs.sh; QV_JOBS sets the number).
# Usage: scripts/test.sh [default|sanitize]   (no argument runs both)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/install-deps.sh
presets=("${@:-default sanitize}")
for preset in ${presets[@]}; do
  build_jobs=$(qv_jobs "$(qv_job_mb "$preset")")
  test_jobs=$(qv_jobs 512)
  echo "== preset $preset ($build_jobs build jobs, $test_jobs test jobs)"
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$build_jobs"
  ctest --preset "$preset" --parallel "$test_jobs"
done
