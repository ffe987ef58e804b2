#!/usr/bin/env bash
# Times kestal-fmt on 2 MB and 20 MB of generated configuration, beside `caddy fmt` on a
# Caddyfile of the same shape, and reports throughput, growth and peak memory.
#   bench/fmt/run.sh            (builds build-bench/ in Release first)
#   BENCH_LARGE=1 bench/fmt/run.sh   also the 200 MB run of short top-level directives
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTAL_TESTS=OFF >/dev/null
cmake --build build-bench --target kestal-fmt >/dev/null
fmt=build-bench/utils/fmt/kestal-fmt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for mb in 2 20; do
  python3 bench/fmt/generate.py $((mb * 1000000)) > "$work/$mb.conf"
  python3 bench/fmt/generate.py $((mb * 1000000)) --caddyfile > "$work/$mb.Caddyfile"
done
# The generated text must format and be stable, or the timing means nothing.
"$fmt" "$work/2.conf" > "$work/2.formatted"
"$fmt" --check "$work/2.formatted"

hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n "kestal-fmt 2MB" "$fmt $work/2.conf > /dev/null" \
  -n "kestal-fmt 20MB" "$fmt $work/20.conf > /dev/null" \
  -n "caddy fmt 2MB" "caddy fmt $work/2.Caddyfile > /dev/null" \
  -n "caddy fmt 20MB" "caddy fmt $work/20.Caddyfile > /dev/null"

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ {print $6}'; }
python3 - "$work" <<PY
import json, os, sys
work = sys.argv[1]
results = {r["command"]: r["mean"] for r in json.load(open(f"{work}/times.json"))["results"]}
for name in ("kestal-fmt", "caddy fmt"):
    for mb in (2, 20):
        size = os.path.getsize(f"{work}/{mb}.conf" if name == "kestal-fmt" else f"{work}/{mb}.Caddyfile")
        t = results[f"{name} {mb}MB"]
        print(f"{name:10} {mb:2} MB: {t * 1000:8.1f} ms  {size / t / 1e6:7.1f} MB/s")
growth = results["kestal-fmt 20MB"] / results["kestal-fmt 2MB"]
print(f"kestal-fmt growth 20 MB / 2 MB: {growth:.2f}x (limit 11x)")
PY
size20=$(stat -c %s "$work/20.conf")
peak=$(peak_kib "$fmt" "$work/20.conf")
ratio() { python3 -c "print(f'{$1 * 1024 / $2:.1f}')"; }
echo "kestal-fmt peak memory on 20 MB: $((peak / 1024)) MiB = $(ratio "$peak" "$size20")x the input (limit 10x)"

# Short top-level directives made only of words, each of which the reader could still take into a
# host-block header until the text ends: none can be finished before the end.
sizes=(20)
[ "${BENCH_LARGE:-}" = 1 ] && sizes+=(200)
for mb in "${sizes[@]}"; do
  python3 -c "import sys; sys.stdout.write('a b\\n' * ($mb * 250000))" > "$work/short$mb.conf"
  size=$(stat -c %s "$work/short$mb.conf")
  peak=$(peak_kib "$fmt" "$work/short$mb.conf")
  echo "kestal-fmt peak memory on $mb MB of 'a b' lines: $((peak / 1024)) MiB = $(ratio "$peak" "$size")x the input (limit 10x)"
  rm "$work/short$mb.conf"
done
