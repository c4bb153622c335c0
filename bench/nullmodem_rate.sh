#!/usr/bin/env bash
# Measures the null-modem cable: characters per second at 115200 bps, one
# way and both ways at once (goal: within 1% of 11520), the cable's CPU use
# while it carries them and while it waits idle, and its unpaced rate.
#
#   bench/nullmodem_rate.sh [path/to/nullmodem]    (default build/nullmodem)
#   RUN_SECONDS=20 sets the length of each paced run.
set -euo pipefail

nullmodem=${1:-build/nullmodem}
run_seconds=${RUN_SECONDS:-20}
ticks_per_second=$(getconf CLK_TCK)
dir=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

now() { date +%s.%N; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start_cable() {
  "$nullmodem" "$@" "$dir/a" "$dir/b" 2>"$dir/report" &
  pid=$!
  for _ in $(seq 200); do
    [ -L "$dir/a" ] && [ -L "$dir/b" ] && return
    sleep 0.01
  done
  echo "the cable did not start" >&2
  exit 1
}

stop_cable() {
  kill "$pid"
  wait "$pid" || true
  pid=
}

# Sends COUNT characters from link FROM to link TO; writes the seconds from
# the start to the last character's arrival to OUT.
carry() {
  local from=$1 to=$2 count=$3 out=$4 start writer
  start=$(now)
  head -c "$count" /dev/zero >"$from" &
  writer=$!
  head -c "$count" <"$to" >/dev/null
  awk -v s="$start" -v e="$(now)" 'BEGIN { printf "%.6f\n", e - s }' >"$out"
  wait "$writer"
}

rate_line() {  # LABEL COUNT SECONDS
  awk -v l="$1" -v n="$2" -v t="$3" 'BEGIN {
    r = n / t; printf "%-28s %8d chars in %8.3f s: %9.1f chars/s (%+.3f%% of 11520)\n", l, n, t, r, (r / 11520 - 1) * 100 }'
}

count=$((11520 * run_seconds))

start_cable --bps 115200
before=$(cpu_ticks "$pid")
carry "$dir/a" "$dir/b" "$count" "$dir/one"
rate_line "115200 bps, A->B" "$count" "$(cat "$dir/one")"
carry "$dir/a" "$dir/b" "$count" "$dir/ab" &
both=$!
carry "$dir/b" "$dir/a" "$count" "$dir/ba"
wait "$both"
rate_line "115200 bps, both: A->B" "$count" "$(cat "$dir/ab")"
rate_line "115200 bps, both: B->A" "$count" "$(cat "$dir/ba")"
busy=$(( $(cpu_ticks "$pid") - before ))
busy_seconds=$(awk -v a="$(cat "$dir/one")" -v b="$(cat "$dir/ab")" 'BEGIN { print a + b }')
awk -v c="$busy" -v hz="$ticks_per_second" -v t="$busy_seconds" \
  'BEGIN { printf "cable CPU while carrying:    %.1f%% of a core\n", c / hz / t * 100 }'

before=$(cpu_ticks "$pid")
sleep 10
idle=$(( $(cpu_ticks "$pid") - before ))
awk -v c="$idle" -v hz="$ticks_per_second" \
  'BEGIN { printf "cable CPU idle for 10 s:     %.2f%% of a core\n", c / hz / 10 * 100 }'
stop_cable

start_cable --bps max
bytes=$((256 * 1024 * 1024))
carry "$dir/a" "$dir/b" "$bytes" "$dir/max"
awk -v n="$bytes" -v t="$(cat "$dir/max")" \
  'BEGIN { printf "unpaced, A->B:               %.1f MB/s\n", n / t / 1e6 }'
stop_cable
