#!/usr/bin/env bash
# Zmodem efficiency at 115200 bps over the null-modem cable: the program
# sending to rz, sz sending to the program and the program to itself,
# beside sz sending to rz in the same run, on a random file and on a text
# file; then the throughput on the unpaced cable, the program to itself
# beside sz to rz.
#
#   bench/zmodem_efficiency.sh [BUILD_DIR]      (default build)
#   SIZE=N sets the file size at 115200 bps (default 100000 bytes),
#   FAST=N the size on the unpaced cable (default 4000000 bytes).
#
# Efficiency is file bytes per second / 11520 (115200 bps at 10 bits a
# character), timed from the start of both ends to the end of both, so
# it includes the start-up and the closing exchange.
set -euo pipefail

build=${1:-build}
size=${SIZE:-100000}
fast=${FAST:-4000000}
nullmodem=$build/nullmodem
kestrix=$(realpath "$build/kestrix")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

head -c "$size" /dev/urandom > "$dir/random.bin"
python3 - "$size" > "$dir/text.txt" <<'PY'
import random, sys
random.seed(1)
words = "serial line file transfer modem block receive send the of a to".split()
out, n = [], int(sys.argv[1])
while sum(map(len, out)) < n:
    out.append(" ".join(random.choice(words) for _ in range(12)) + "\r\n")
sys.stdout.write("".join(out)[:n])
PY
head -c "$fast" /dev/urandom > "$dir/fast.bin"

end() {  # the command of one end: NAME sends/receives FILE
  local who=$1 sends=$2 file=$3
  case "$who" in
    kestrix) if [ "$sends" = 1 ]; then echo "exec $kestrix -P1 -D-@max -T -F$file"
             else echo "exec $kestrix -P1 -D-@max -R -F$dir/to/"; fi ;;
    lrzsz)   if [ "$sends" = 1 ]; then echo "exec sz -q $file"; else echo "exec rz -q"; fi ;;
  esac
}

run() {  # sender receiver file bps -> seconds
  local sender=$1 receiver=$2 file=$3 bps=$4
  rm -rf "$dir/from" "$dir/to"
  mkdir "$dir/from" "$dir/to"
  cp "$dir/$file" "$dir/from/"
  local start end
  start=$(date +%s.%N)
  "$nullmodem" --bps "$bps" -- "cd $dir/from && $(end "$sender" 1 "$file")" \
    -- "cd $dir/to && $(end "$receiver" 0 "$file")" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  local got
  got=$(ls "$dir/to" | head -1)
  if ! cmp -s "$dir/$file" "$dir/to/$got"; then echo "FAILED"; return; fi
  echo "$end - $start" | bc -l
}

name() { [ "$1" = lrzsz ] && { [ "$2" = 1 ] && echo sz || echo rz; } || echo kestrix; }

printf '%-22s %-10s %8s %10s\n' "Pairing (115200 bps)" "File" "Seconds" "Efficiency"
for pair in "kestrix lrzsz" "lrzsz kestrix" "kestrix kestrix" "lrzsz lrzsz"; do
  set -- $pair
  for file in random.bin text.txt; do
    s=$(run "$1" "$2" "$file" 115200)
    if [ "$s" = FAILED ]; then eff=FAILED; else eff=$(printf '%.1f%%' "$(echo "$size / $s / 11520 * 100" | bc -l)"); fi
    printf '%-22s %-10s %8s %10s\n' "$(name "$1" 1) -> $(name "$2" 0)" "$file" "${s:0:6}" "$eff"
  done
done
echo
printf '%-22s %10s %12s\n' "Pairing (unpaced)" "Seconds" "Throughput"
for pair in "kestrix kestrix" "lrzsz lrzsz"; do
  set -- $pair
  s=$(run "$1" "$2" fast.bin max)
  if [ "$s" = FAILED ]; then rate=FAILED; else rate=$(printf '%.0f KB/s' "$(echo "$fast / $s / 1024" | bc -l)"); fi
  printf '%-22s %10s %12s\n' "$(name "$1" 1) -> $(name "$2" 0)" "${s:0:6}" "$rate"
done
