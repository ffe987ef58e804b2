#!/usr/bin/env bash
# Instructions per byte (callgrind) on a 2 MB input and peak memory on a 20 MB input for
# tokenize + parse_document. Usage: bench/kestalconf/run.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
generator=${KESTAL_GENERATOR:-$root/bench/fmt/generate.py}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTAL_TESTS=OFF \
  -DKESTAL_BENCH=ON >/dev/null
cmake --build "$build" --target kestalconf_bench -j 4 >/dev/null
bench=$build/bench/kestalconf_bench

python3 "$generator" 2000000 >"$work/small.conf"
python3 "$generator" 20000000 >"$work/large.conf"

valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$bench" "$work/small.conf" >/dev/null 2>"$work/cg.log"
instructions=$(grep -o 'Collected : [0-9]*' "$work/cg.log" | grep -o '[0-9]*$')
bytes=$(stat -c %s "$work/small.conf")
echo "instructions: $instructions for $bytes bytes, $((instructions / bytes)) per byte (whole run)"
# The two library calls alone, without reading the file and freeing the tree.
callgrind_annotate --inclusive=yes "$work/cg.out" 2>/dev/null |
  grep -E 'kestalconf::tokenize\(|kestalconf::parse_document\(std' | head -2 | cut -c1-90

/usr/bin/time -v "$bench" "$work/large.conf" 2>"$work/time.log"
peak_kb=$(grep 'Maximum resident' "$work/time.log" | grep -o '[0-9]*$')
large=$(stat -c %s "$work/large.conf")
echo "peak memory: $((peak_kb / 1024)) MB for $((large / 1048576)) MB input"
