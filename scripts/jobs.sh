#!/usr/bin/env bash
# Sourced by the build scripts: qv_jobs MB prints how many parallel jobs fit this machine when each
# job may take MB megabytes — no more than the processors, no more than the memory available now
# (less a reserve for the rest of the machine), and at least one. QV_JOBS, when set, decides instead.
qv_jobs() {
  local per_job_mb=$1 procs avail_kb reserve_mb=2048 by_memory
  if [ -n "${QV_JOBS:-}" ]; then
    echo "$QV_JOBS"
    return
  fi
  procs=$(nproc 2>/dev/null || echo 1)
  avail_kb=$(awk '/^MemAvailable:/ { print $2; exit }' /proc/meminfo 2>/dev/null || true)
  if [ -z "$avail_kb" ]; then
    avail_kb=$(awk '/^MemTotal:/ { print $2; exit }' /proc/meminfo 2>/dev/null || echo 0)
  fi
  by_memory=$(( (avail_kb / 1024 - reserve_mb) / per_job_mb ))
  local jobs=$procs
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
  [ "$jobs" -lt 1 ] && jobs=1
  echo "$jobs"
}

# Megabytes one compile or link may take: the sanitizer and fuzz builds about 1.5 GB, the default
# build less.
qv_job_mb() {
  case "$1" in
    sanitize|fuzz) echo 1536 ;;
    *) echo 1024 ;;
  esac
}
