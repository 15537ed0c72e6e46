#!/bin/bash
# 200 random kills of `qvhost demo` spread over a few roots: after each kill the root runs the demo
# again to its end, every step succeeding, and no temporary file is left in it.
# usage: demo_kills.sh QVHOST [KILLS] [ROOTS] [WORKDIR]; KILL_WINDOW_MS (800) bounds the delay of a
# kill, about one run of the demo on a set-up root (some 3000 under the sanitizers).
qvhost=$1; kills=${2:-200}; roots=${3:-8}; work=${4:-$(mktemp -d)}
mkdir -p "$work"
if [ -n "$(ls -A "$work")" ]; then echo "$work is not empty" >&2; exit 2; fi
echo "roots and logs in $work"
fail=0
leftovers() {
  find "$1" \( -name '*.tmp-*' -o -name '*.part' -o -name '.*.tmp*' \) -print
  find "$1" -name 'DRV*.TIF' -size 0 -print
}
for ((i = 1; i <= kills; i++)); do
  root="$work/root$((i % roots))"
  # A kill anywhere in the run: the first run of a root includes its set-up (about a second).
  delay_ms=$((RANDOM % ${KILL_WINDOW_MS:-800}))
  "$qvhost" demo "$root" > "$work/killed.log" 2>&1 &
  pid=$!
  sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  section=$(grep "^== " "$work/killed.log" | tail -1)
  echo "${section:-== (before any road)}" >> "$work/sections.txt"
  if ! "$qvhost" demo "$root" > "$work/next.log" 2>&1 || ! grep -q "every step succeeded" "$work/next.log"; then
    echo "kill $i (root $root, ${delay_ms} ms): the next run failed"
    grep -E "FAILED|failed" "$work/next.log" | head -5
    cp "$work/next.log" "$work/failed-$i.log"; cp "$work/killed.log" "$work/failed-$i-killed.log"
    fail=$((fail + 1))
  fi
  left=$(leftovers "$root")
  if [ -n "$left" ]; then
    echo "kill $i (root $root, ${delay_ms} ms): left behind:"; echo "$left"
    fail=$((fail + 1))
  fi
done
echo "where the kills struck:"; sort "$work/sections.txt" | uniq -c | sort -rn
echo "$kills kills over $roots roots: $fail problem(s)"
[ "$fail" -eq 0 ]
