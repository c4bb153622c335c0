#!/usr/bin/env bash
# Kermit efficiency at 115200 bps over the null-modem cable, in one run:
# the program to itself, to and from C-Kermit and G-Kermit, beside
# C-Kermit sending to G-Kermit, each with its defaults (the program
# offers long packets and a window of 31; G-Kermit takes long packets
# without windows), for 100 KB of random data and of text, with no
# latency and with 100 ms of one-way latency.
#
#   bench/kermit_efficiency.sh [BUILD_DIR]      (default build)
#   SIZE=N sets the file size (default 100000 bytes); LATENCIES, KINDS
#   and PAIRS (a pattern of the labels, e.g. 'gkermit') pick fewer runs;
#   DAMAGE=R passes --ber R to the cable.
#
# For each run it prints the seconds, the efficiency (file bytes per
# second / 11520, the characters per second of 115200 bps at 10 bits a
# character) and the characters each way.  The packet format's own cost
# (prefixes, headers, acknowledgements) bounds the efficiency: random
# data has about one byte in four behind a control prefix, so even a
# line kept busy all the time carries it at under 80 %.
set -euo pipefail

build=${1:-build}
size=${SIZE:-100000}
nullmodem=$build/nullmodem
kestrix=$(realpath "$build/kestrix")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c "$size" /dev/urandom > "$dir/random.bin"
# Text: lines of words, as a document or a source file has them.
awk -v n="$size" 'BEGIN { srand(7); s = ""
  while (length(s) < n) { line = ""; w = int(rand() * 12) + 1
    for (i = 0; i < w; i++) line = line sprintf("%s ", substr("the quick brown fox jumps over a lazy dog while kermit sends", int(rand() * 50) + 1, int(rand() * 7) + 2))
    s = s line "\r\n" }
  printf "%s", substr(s, 1, n) }' > "$dir/text.txt"

run() {
  local label=$1 latency=$2 sender=$3 receiver=$4
  [[ "$label" =~ ${PAIRS:-.} ]] || return 0
  rm -rf "$dir/from" "$dir/to"
  mkdir "$dir/from" "$dir/to"
  cp "$dir/$data" "$dir/from/DATA.BIN"
  local start end
  start=$(date +%s.%N)
  "$nullmodem" --bps 115200 --latency-ms "$latency" ${DAMAGE:+--ber "$DAMAGE"} -- "cd $dir/from && exec $sender" \
    -- "cd $dir/to && exec $receiver" 2> "$dir/report" > /dev/null || true
  end=$(date +%s.%N)
  # The receiver names the file in its own case.
  local received
  received=$(ls "$dir/to" | head -n 1)
  if [ -z "$received" ] || ! cmp -s "$dir/from/DATA.BIN" "$dir/to/$received"; then
    printf '%-8s %4s ms  %-22s failed\n' "$kind" "$latency" "$label"
    return
  fi
  local ab ba
  ab=$(sed -n 's/.*A->B \([0-9]*\) chars.*/\1/p' "$dir/report")
  ba=$(sed -n 's/.*B->A \([0-9]*\) chars.*/\1/p' "$dir/report")
  awk -v k="$kind" -v m="$latency" -v l="$label" -v s="$start" -v e="$end" -v n="$size" -v ab="$ab" -v ba="$ba" 'BEGIN {
    t = e - s
    printf "%-8s %4s ms  %-22s %6.2f s  %5.1f%%  %7d + %6d chars\n", k, m, l, t, 100 * n / t / 11520, ab, ba }'
}

k="$kestrix -P1 -D-@max -K"
# The receive directory as the program's DOS paths write it.
to="'-FC:$(printf '%s' "$dir/to" | tr / '\\')\\'"
echo "Kermit at 115200 bps, $size bytes"
for latency in ${LATENCIES:-0 100}; do
  for kind in ${KINDS:-random text}; do
    data=$([ "$kind" = random ] && echo random.bin || echo text.txt)
    run "kestrix -> kestrix" "$latency" "$k -T -FDATA.BIN 2>/dev/null" "$k -R $to 2>/dev/null"
    run "kestrix -> kermit" "$latency" "$k -T -FDATA.BIN 2>/dev/null" "kermit -Y -q -i -r"
    run "kestrix -> gkermit" "$latency" "$k -T -FDATA.BIN 2>/dev/null" "gkermit -q -i -r"
    run "kermit -> kestrix" "$latency" "kermit -Y -q -i -s DATA.BIN" "$k -R $to 2>/dev/null"
    run "gkermit -> kestrix" "$latency" "gkermit -q -i -s DATA.BIN" "$k -R $to 2>/dev/null"
    run "kermit -> gkermit" "$latency" "kermit -Y -q -i -s DATA.BIN" "gkermit -q -i -r"
  done
done
