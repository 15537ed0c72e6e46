#!/usr/bin/env bash
# Builds and runs the whole test suite in both presets: the default build, then the sanitizer build.
# Each build prints one line and keeps its log under build/ (shown whole when the build fails);
# the tests then print each failure in full, each skipped test with its reason, and one summary
# line a preset (their whole output is kept beside the build's log). The build and the tests run
# as many jobs at once as the processors and the free memory allow (scripts/jobs.sh; QV_JOBS sets
# the number).
# Usage: scripts/test.sh [default|sanitize]   (no argument runs both)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/install-deps.sh
presets=("${@:-default sanitize}")
mkdir -p build
status=0
for preset in ${presets[@]}; do
  build_jobs=$(qv_jobs "$(qv_job_mb "$preset")")
  test_jobs=$(qv_jobs 512)
  build_log="$PWD/build/test-$preset-build.log"
  test_log="$PWD/build/test-$preset.log"
  junit="$PWD/build/test-$preset.xml"
  echo "== preset $preset: building ($build_jobs jobs; log in $build_log) ..."
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --parallel "$build_jobs"; } >"$build_log" 2>&1; then
    cat "$build_log" >&2
    echo "the build of preset $preset failed; the log above is kept in $build_log" >&2
    exit 1
  fi
  warnings=$(grep -c "warning:" "$build_log" || true)
  if [ "$warnings" -gt 0 ]; then
    echo "   the build gave $warnings compiler warning(s); they are in $build_log"
  fi
  echo "== preset $preset: testing ($test_jobs jobs) ..."
  rm -f "$junit"
  ctest --preset "$preset" --parallel "$test_jobs" --output-on-failure --output-junit "$junit" >"$test_log" 2>&1 || true
  python3 scripts/test_report.py "$preset" "$junit" "$test_log" || status=1
done
exit "$status"
