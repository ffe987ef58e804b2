#!/usr/bin/env bash
# Builds the project in build-bench/ (Release) and times the KDL parser on 2 MB and 20 MB
# generated documents: the time should grow about tenfold (at most 11 times), and the large
# document should parse at 100 MB/s or more.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTAL_TESTS=OFF >/dev/null
cmake --build build-bench --target kestal_kdl -j 8 >/dev/null
g++ -std=c++23 -O2 -DNDEBUG -Iutils/kdl2kestal -Iutils/common/include bench/kdl/kdl_bench.cpp \
  build-bench/utils/kdl2kestal/libkestal_kdl.a build-bench/utils/common/libkestal_common.a \
  -o build-bench/kdl_bench
build-bench/kdl_bench
