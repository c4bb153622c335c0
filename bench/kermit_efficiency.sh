#!/usr/bin/env bash
# Kermit efficiency at 115200 bps over the null-modem cable: the program
# sending to and receiving from C-Kermit and G-Kermit, beside C-Kermit
# sending to G-Kermit in the same run, once with their defaults (long
# packets, streaming) and once held to the packets the program speaks
# (short packets of at most 80 characters, one at a time, check type 1).
#
#   bench/kermit_efficiency.sh [BUILD_DIR]      (default build)
#   SIZE=N sets the file size (default 100000 bytes of random data).
#
# For each run it prints the seconds, the efficiency (file bytes per
# second / 11520, the characters per second of 115200 bps at 10 bits a
# character), the characters each way, and the line's use: the
# characters carried both ways per second / 11520.  With one packet in
# flight the line is idle while each side turns a packet round, so the
# line's use beside that of the peers' like-for-like run shows what the
# program's side costs; the efficiency against the line's use is the
# price of the packet format (prefixes, headers, acknowledgements).
set -euo pipefail

build=${1:-build}
size=${SIZE:-100000}
nullmodem=$build/nullmodem
kestrix=$(realpath "$build/kestrix")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c "$size" /dev/urandom > "$dir/DATA.BIN"

ck_short="set streaming off, set window 1, set send packet-length 80, set receive packet-length 80, set block-check 1"

run() {
  local label=$1 sender=$2 receiver=$3
  rm -rf "$dir/from" "$dir/to"
  mkdir "$dir/from" "$dir/to"
  cp "$dir/DATA.BIN" "$dir/from/"
  local start end
  start=$(date +%s.%N)
  "$nullmodem" --bps 115200 -- "cd $dir/from && exec $sender" -- "cd $dir/to && exec $receiver" \
    2> "$dir/report" > /dev/null || true
  end=$(date +%s.%N)
  # The receiver names the file in its own case.
  local received
  received=$(ls "$dir/to" | head -n 1)
  if [ -z "$received" ] || ! cmp -s "$dir/DATA.BIN" "$dir/to/$received"; then
    printf '%-44s failed\n' "$label"
    return
  fi
  local ab ba
  ab=$(sed -n 's/.*A->B \([0-9]*\) chars.*/\1/p' "$dir/report")
  ba=$(sed -n 's/.*B->A \([0-9]*\) chars.*/\1/p' "$dir/report")
  awk -v l="$label" -v s="$start" -v e="$end" -v n="$size" -v ab="$ab" -v ba="$ba" 'BEGIN {
    t = e - s
    printf "%-44s %6.2f s  %5.1f%%  %7d + %6d chars  line use %5.1f%%\n",
           l, t, 100 * n / t / 11520, ab, ba, 100 * (ab + ba) / t / 11520 }'
}

k="$kestrix -P1 -D-@max -K"
# The receive directory as the program's DOS paths write it.
to="'-FC:$(printf '%s' "$dir/to" | tr / '\\')\\'"
echo "Kermit at 115200 bps, $size bytes of random data"
run "kestrix -> kermit" "$k -T -FDATA.BIN 2>/dev/null" "kermit -Y -q -i -r"
run "kestrix -> gkermit" "$k -T -FDATA.BIN 2>/dev/null" "gkermit -q -i -r"
run "kermit -> kestrix" "kermit -Y -q -i -s DATA.BIN" "$k -R $to 2>/dev/null"
run "gkermit -> kestrix" "gkermit -q -i -s DATA.BIN" "$k -R $to 2>/dev/null"
run "kermit -> gkermit, their defaults" "kermit -Y -q -i -s DATA.BIN" "gkermit -q -i -r"
run "kermit -> gkermit, the program's packets" "kermit -Y -q -i -C '$ck_short' -s DATA.BIN" \
  "gkermit -q -i -S -e 80 -r"
