#!/usr/bin/env bash
# Builds the fuzz preset (clang; AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer, with
# every library instrumented) and runs each fuzz target over its seeds, then fuzzes it for its share
# of the time given, several targets at once. Fails on any crash, leak, sanitizer report or hang;
# the input that caused it is kept in build/fuzz/fuzz-out/<target>/ beside the target's log and the
# corpus it grew.
# Usage: scripts/fuzz.sh [regex of target names]
# Settings: QV_FUZZ_MINUTES   minutes the fuzzing may take in all (default 15): each target fuzzes for
#                             an equal share of the parallel runs' time, at least 5 seconds
#           QV_FUZZ_UNTIL     a time (seconds since the epoch) by which the fuzzing is to end: when
#                             set, the minutes are what is left once the targets are built
#           QV_FUZZ_SECONDS   seconds of fuzzing per target instead (0 runs the seeds only)
#           QV_FUZZ_PARALLEL  targets run at once (default: half the processors, at most one per
#                             1.5 GB of the memory available)
#           QV_FUZZ_JOBS      build jobs (default: as many as the processors and the memory allow,
#                             scripts/jobs.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
filter=${1:-.}
source scripts/jobs.sh
# A compile of the fuzz preset takes about 1.5 GB, and so does a target that fuzzes.
jobs=${QV_FUZZ_JOBS:-$(qv_jobs "$(qv_job_mb fuzz)")}
half=$(( $(nproc 2>/dev/null || echo 2) / 2 ))
fit=$(qv_jobs "$(qv_job_mb fuzz)")
parallel=${QV_FUZZ_PARALLEL:-$(( half < fit ? half : fit ))}
[ "$parallel" -lt 1 ] && parallel=1

out=build/fuzz/fuzz-out
mkdir -p build
echo "== fuzz: building the fuzz targets with $jobs jobs (log in build/fuzz-build.log)"
if ! { cmake --preset fuzz && cmake --build build/fuzz --parallel "$jobs" --target qv_fuzzers; } > build/fuzz-build.log 2>&1; then
  tail -n 40 build/fuzz-build.log
  echo "fuzz: the build failed (build/fuzz-build.log)"
  exit 1
fi
built=$SECONDS

mapfile -t targets < <(awk -F '\t' -v f="$filter" '$1 ~ f' build/fuzz/fuzzers.txt)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no target matches '$filter'"
  exit 2
fi
if [ -n "${QV_FUZZ_SECONDS:-}" ]; then
  seconds=$QV_FUZZ_SECONDS
else
  budget=$(( ${QV_FUZZ_MINUTES:-15} * 60 ))
  if [ -n "${QV_FUZZ_UNTIL:-}" ]; then
    # A minute of the time left goes to running the seeds and to the last targets' tails.
    left=$(( QV_FUZZ_UNTIL - $(date +%s) - 60 ))
    [ "$left" -lt "$budget" ] && budget=$left
  fi
  seconds=$(( budget * parallel / ${#targets[@]} ))
  [ "$seconds" -lt 5 ] && seconds=5
fi

# A target may grow by what its inputs leak on purpose (the object stream's collections that fail
# half-way keep what they read, about a kilobyte an input): 4 GB of resident memory before libFuzzer
# calls it a fault, which a share of 15 minutes stays below.

# Scratch files of the targets, and any platform root they fall back on, go to memory when there is
# room there: several targets write and sync files for every input.
scratch_parent=$PWD/$out
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pm /dev/shm | awk 'NR == 2 { print $4 }')" -gt 2048 ]; then
  scratch_parent=/dev/shm
fi
mkdir -p "$out"
scratch=$(mktemp -d "$scratch_parent/qv-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export QUORVANE_ROOT=$scratch/root
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: its seeds, then its share of fuzzing. The verdict goes into <dir>/status.
run_target() {
  local name=$1 binary=$2 seeds=$3 dir=$out/$1 status=ok log=
  mkdir -p "$dir/corpus"
  rm -f "$dir/seeds.log" "$dir/fuzz.log" "$dir/status"
  if ! "$binary" -runs=0 -timeout=25 -artifact_prefix="$dir/" "$seeds" > "$dir/seeds.log" 2>&1; then
    status="FAILED on its seeds"
    log=$dir/seeds.log
  elif [ "$seconds" -gt 0 ] &&
       ! "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/" \
           "$dir/corpus" "$seeds" > "$dir/fuzz.log" 2>&1; then
    status=FAILED
    log=$dir/fuzz.log
  fi
  local coverage runs
  coverage=$(cat "$dir/seeds.log" "$dir/fuzz.log" 2>/dev/null | grep -o 'cov: [0-9]*' | tail -n 1 | grep -o '[0-9]*' || true)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz.log" 2>/dev/null | grep -o '[0-9]*$' || true)
  {
    printf '%-48s %s (coverage %s, %s inputs)\n' "$name" "$status" "${coverage:-?}" "${runs:-0}"
    if [ "$status" != ok ]; then
      grep -E 'ERROR|SUMMARY|runtime error|Test unit written|#[0-9]+ 0x' "$log" | head -n 30 || true
    fi
  } > "$dir/status"
}

echo "== fuzz: ${#targets[@]} targets, $parallel at once, ${seconds} s of fuzzing each"
running=0
for line in "${targets[@]}"; do
  IFS=$'\t' read -r name binary seeds <<< "$line"
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" "$binary" "$seeds" &
  running=$((running + 1))
done
wait

failed=()
for line in "${targets[@]}"; do
  IFS=$'\t' read -r name _ _ <<< "$line"
  if [ -f "$out/$name/status" ]; then
    cat "$out/$name/status"
    head -n 1 "$out/$name/status" | grep -q ' ok (' || failed+=("$name")
  else
    echo "$name: no verdict"
    failed+=("$name")
  fi
done

timing="build $((built - start)) s, fuzzing $((SECONDS - built)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]} (inputs and logs in $out/; $timing)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran clean ($timing)"
