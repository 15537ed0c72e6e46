#!/usr/bin/env bash
# Builds the fuzz preset (clang; AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer, with
# every library instrumented) and runs each fuzz target over its seeds, then for a few seconds of
# fuzzing. Fails on any crash, leak, sanitizer report or hang; the input that caused it is kept in
# build/fuzz/fuzz-out/<target>/ beside the target's log and the corpus it grew.
# Usage: scripts/fuzz.sh [regex of target names]
# Settings: QV_FUZZ_SECONDS  seconds of fuzzing per target (default 5; 0 runs the seeds only)
#           QV_FUZZ_JOBS     build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-.}
seconds=${QV_FUZZ_SECONDS:-5}
jobs=${QV_FUZZ_JOBS:-$(nproc)}

out=build/fuzz/fuzz-out
mkdir -p build
echo "== fuzz: building the fuzz targets (log in build/fuzz-build.log)"
if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "$jobs"; } > build/fuzz-build.log 2>&1; then
  tail -n 40 build/fuzz-build.log
  echo "fuzz: the build failed (build/fuzz-build.log)"
  exit 1
fi

mkdir -p "$out/tmp"
# Scratch files of the targets and any platform root they fall back on stay in the build tree.
export TMPDIR=$PWD/$out/tmp
export QUORVANE_ROOT=$PWD/$out/root
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
ran=0
while IFS=$'\t' read -r name binary seeds; do
  [[ $name =~ $filter ]] || continue
  dir=$out/$name
  mkdir -p "$dir/corpus"
  rm -f "$dir/seeds.log" "$dir/fuzz.log"
  ran=$((ran + 1))
  status=ok
  if ! "$binary" -runs=0 -timeout=25 -artifact_prefix="$dir/" "$seeds" > "$dir/seeds.log" 2>&1; then
    status="FAILED on its seeds"
    log=$dir/seeds.log
  elif [ "$seconds" -gt 0 ] &&
       ! "$binary" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 -artifact_prefix="$dir/" \
           "$dir/corpus" "$seeds" > "$dir/fuzz.log" 2>&1; then
    status=FAILED
    log=$dir/fuzz.log
  fi
  coverage=$(cat "$dir/seeds.log" "$dir/fuzz.log" 2>/dev/null | grep -o 'cov: [0-9]*' | tail -n 1 | grep -o '[0-9]*' || true)
  printf '%-48s %s (coverage %s)\n' "$name" "$status" "${coverage:-?}"
  if [ "$status" != ok ]; then
    failed+=("$name")
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|#[0-9]+ 0x' "$log" | head -n 30 || true
  fi
done < build/fuzz/fuzzers.txt

if [ "$ran" -eq 0 ]; then
  echo "fuzz: no target matches '$filter'"
  exit 2
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of $ran targets failed: ${failed[*]} (inputs and logs in $out/)"
  exit 1
fi
echo "fuzz: $ran targets ran clean"
