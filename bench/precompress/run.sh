#!/usr/bin/env bash
# Times kestal-precompress against the pipeline a user would otherwise run, on a static-site
# corpus gathered from the text files on this machine (JavaScript, CSS, HTML, JSON, SVG).
#
#   bench/precompress/run.sh [BUILD_DIR]
#
# CORPUS_MB (default 150) sets the corpus size; CORPUS_DIR (default /tmp/kestal-precompress-
# bench) where it is built, once; SOURCE_ROOTS (default "/usr /root /opt") where files are
# taken from. Prints wall time, CPU use and peak memory of each run, and the machine's load.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build}
program="$PWD/$build_dir/utils/precompress/kestal-precompress"
corpus=${CORPUS_DIR:-/tmp/kestal-precompress-bench}
target_mb=${CORPUS_MB:-150}
roots=${SOURCE_ROOTS:-/usr /root /opt}
cores=$(nproc)

[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
bash scripts/install-deps.sh --bench

# The corpus: text files in a fixed pseudo-random order, by type in the shares of a site
# (all the CSS and SVG there is, then HTML, JavaScript and JSON), without repeated contents,
# copied with their directory layout until the target size is reached.
if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus/site"
  # shellcheck disable=SC2086
  find $roots -xdev -type f -size -8M \
      \( -name '*.js' -o -name '*.css' -o -name '*.html' -o -name '*.json' -o -name '*.svg' \) \
      -not -path "$corpus/*" -not -path '/work/*' -not -path '/tmp/*' -print0 2>/dev/null |
    python3 -c '
import hashlib, os, random, shutil, sys
paths = sorted(p for p in sys.stdin.buffer.read().decode("utf-8", "surrogateescape").split("\0") if p)
random.Random(42).shuffle(paths)
limit = int(sys.argv[2]) * 1000 * 1000
shares = {".css": 1.0, ".svg": 1.0, ".html": 0.5, ".js": 0.3, ".json": 0.15}
used = dict.fromkeys(shares, 0)
seen, total = set(), 0
for ext in (".css", ".svg", ".html", ".js", ".json"):
    for path in paths:
        if total >= limit:
            break
        if os.path.splitext(path)[1] != ext or used[ext] >= shares[ext] * limit:
            continue
        with open(path, "rb") as f:
            data = f.read()
        digest = hashlib.sha1(data).digest()
        if digest in seen:
            continue
        seen.add(digest)
        target = sys.argv[1] + path
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        used[ext] += len(data)
        total += len(data)
' "$corpus/site" "$target_mb"
  touch "$corpus/.complete"
fi
site="$corpus/site"
find "$site" -type f \( -name '*.gz' -o -name '*.deflate' -o -name '*.br' -o -name '*.zst' \) -delete
files=$(find "$site" -type f | wc -l)
bytes=$(find "$site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "corpus: $files files, $((bytes / 1000000)) MB in $site; $cores cores"

clean() {
  find "$site" -type f \( -name '*.gz' -o -name '*.deflate' -o -name '*.br' -o -name '*.zst' \) -delete
  find "$site" -type f -exec cat {} + >/dev/null  # the inputs come from the page cache in every run
}

# The processor time the whole machine has spent busy and in all, in clock ticks.
machine_ticks() {
  awk '/^cpu / { busy = $2 + $3 + $4 + $7 + $8 + $9; print busy, busy + $5 + $6 }' /proc/stat
}

# Runs a command under time(1) and prints wall time, CPU busy share and peak memory, and how
# busy the whole machine was meanwhile (other users of a shared machine included).
measure() {
  local name=$1
  shift
  clean
  echo "load before $name: $(uptime | sed 's/.*load average: //')"
  read -r busy0 total0 < <(machine_ticks)
  /usr/bin/time -f "%e %U %S %M" -o "$corpus/time" "$@" >/dev/null
  read -r busy1 total1 < <(machine_ticks)
  read -r wall user sys rss < "$corpus/time"
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v c="$cores" \
      -v mb=$((busy1 - busy0)) -v mt=$((total1 - total0)) 'BEGIN {
    printf "%-28s wall %7.2f s  cpu %8.2f s  busy %5.1f %% of the cores  peak RSS %7.1f MB" \
      "  (machine %5.1f %% busy)\n",
      n, w, u + s, 100 * (u + s) / (w * c), m / 1024, 100 * mb / mt }'
  echo "$wall" > "$corpus/wall.$name"
}

# The pipeline: largest files first, one process per file, each writing the four copies;
# the raw DEFLATE copy is the gzip member without its 10-byte header and 8-byte trailer.
pipeline() {
  find "$site" -type f -printf '%s\t%p\n' | sort -rn | cut -f2- |
    xargs -d '\n' -P "$cores" -n 1 sh -c '
      gzip -6 -n -c "$1" > "$1.gz" &&
      tail -c +11 "$1.gz" | head -c -8 > "$1.deflate" &&
      brotli -q 11 -w 22 -f -o "$1.br" "$1" &&
      zstd -3 -q -f "$1" -o "$1.zst"' sh
}

export -f pipeline
export site cores
measure pipeline bash -c pipeline
measure "kestal-precompress -t $cores" "$program" -t "$cores" "$site"
measure "kestal-precompress" "$program" "$site"

# Spot check: a sample of the copies decodes with the reference tools.
find "$site" -type f -name '*.js' | sort | awk 'NR % 97 == 1' | head -40 |
  while IFS= read -r f; do
    gzip -dc "$f.gz" | cmp -s - "$f" && brotli -dc "$f.br" | cmp -s - "$f" &&
      zstd -qdc "$f.zst" | cmp -s - "$f" &&
      python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], "rb").read(), -15))' \
        "$f.deflate" | cmp -s - "$f" || { echo "copy of $f does not decode" >&2; exit 1; }
  done
awk -v p="$(cat "$corpus/wall.pipeline")" -v k="$(cat "$corpus/wall.kestal-precompress")" \
  'BEGIN { printf "kestal-precompress (64 threads) / pipeline wall time: %.2f\n", k / p }'
echo "load after: $(uptime | sed 's/.*load average: //')"
