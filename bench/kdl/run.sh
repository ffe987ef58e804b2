#!/usr/bin/env bash
# Builds the project in build-bench/ (Release) and times the KDL parser on 2 MB and 20 MB
# generated documents: the time should grow about tenfold (at most 11 times), and the large
# document should parse at 100 MB/s or more.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTAL_TESTS=OFF -DKESTAL_BENCH=ON \
  >/dev/null
cmake --build build-bench --target kdl_bench -j 4 >/dev/null
build-bench/bench/kdl_bench
