#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the whole test suite.
# BUILD_DIR and extra CMake arguments (after the script name) choose other builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
