#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 in build-fuzz/ (clang 14 cannot compile libstdc++ 12's <expected>).
#   scripts/fuzz.sh replay            runs every target once over its seed corpus
#   scripts/fuzz.sh run TARGET [SECS] fuzzes TARGET (default 600 s) from its corpus
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DKESTAL_FUZZ=ON -DKESTAL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mode=${1:-replay}
# Every target has a seed corpus named after it; build only those.
targets=()
for corpus in fuzz/corpus/*/; do
  targets+=("$(basename "$corpus")")
done
cmake --build build-fuzz --target "${targets[@]}"
case "$mode" in
  replay)
    shopt -s nullglob
    for corpus in fuzz/corpus/*/; do
      target=$(basename "$corpus")
      echo "replaying $target"
      "build-fuzz/fuzz/$target" -runs=0 "$corpus"
    done
    ;;
  run)
    target=$2
    seconds=${3:-600}
    mkdir -p "build-fuzz/corpus/$target" build-fuzz/artifacts
    # Findings go to build-fuzz/artifacts/, out of the source tree.
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -jobs=1 \
      -artifact_prefix=build-fuzz/artifacts/ "build-fuzz/corpus/$target" "fuzz/corpus/$target"
    ;;
  *)
    echo "usage: scripts/fuzz.sh replay | run TARGET [SECONDS]" >&2
    exit 2
    ;;
esac
