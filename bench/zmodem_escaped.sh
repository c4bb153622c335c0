#!/usr/bin/env bash
# Zmodem with every control character escaped, as lrzsz's users set it for
# a line that eats them: the program sending to rz -e, and sz -e sending
# one file and a batch of three to the program, at 115200 bps over the
# null-modem cable, each repeated RUNS times (default 10).  Prints, for
# each setup, how many runs delivered every file byte for byte with both
# ends reporting success, and the mean seconds of a run.
#
#   bench/zmodem_escaped.sh [BUILD_DIR]      (default build)
set -euo pipefail

build=${1:-build}
runs=${RUNS:-10}
nullmodem=$(realpath "$build/nullmodem")
kestrix=$(realpath "$build/kestrix")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for i in 1 2 3; do head -c $((20000 + 7000 * i)) /dev/urandom > "$dir/f$i.bin"; done

setup() {  # name sender receiver files...
  local name=$1 sender=$2 receiver=$3
  shift 3
  local good=0 total=0
  for ((run = 1; run <= runs; run++)); do
    rm -rf "$dir/from" "$dir/to"
    mkdir "$dir/from" "$dir/to"
    for f in "$@"; do cp "$dir/$f" "$dir/from/"; done
    local start end rc=0
    start=$(date +%s.%N)
    "$nullmodem" --bps 115200 -- "cd $dir/from && $sender 2>$dir/sent" \
      -- "cd $dir/to && $receiver 2>$dir/received" > /dev/null 2>&1 || rc=$?
    end=$(date +%s.%N)
    total=$(echo "$total + $end - $start" | bc -l)
    local ok=1
    [ "$rc" -eq 0 ] || ok=0
    for f in "$@"; do
      local got
      got=$(ls "$dir/to" | grep -ix "$f" || true)
      [ -n "$got" ] && cmp -s "$dir/$f" "$dir/to/$got" || ok=0
    done
    for out in sent received; do
      if grep -q "transfer" "$dir/$out" && ! grep -q "transfer complete" "$dir/$out"; then ok=0; fi
    done
    good=$((good + ok))
  done
  printf '%-32s %2d of %2d delivered, %6.2f s a run\n' "$name" "$good" "$runs" "$(echo "$total / $runs" | bc -l)"
}

setup "kestrix -> rz -e, 3 files" "exec $kestrix -P1 -D- -T '-F*.bin'" "exec rz -q -e" f1.bin f2.bin f3.bin
setup "sz -e -> kestrix, 1 file" "exec sz -q -e f1.bin" "exec $kestrix -P1 -D- -R" f1.bin
setup "sz -e -> kestrix, 3 files" "exec sz -q -e f1.bin f2.bin f3.bin" "exec $kestrix -P1 -D- -R" f1.bin f2.bin f3.bin
setup "sz -e -> rz -e, 3 files (peers)" "exec sz -q -e f1.bin f2.bin f3.bin" "exec rz -q -e" f1.bin f2.bin f3.bin
