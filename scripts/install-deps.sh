#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Safe to run again: nothing is fetched when everything is installed.
#   scripts/install-deps.sh          what building and testing need
#   scripts/install-deps.sh --bench  also the reference tools the benchmarks compare against
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libcli11-dev
  clang-19 libclang-rt-19-dev clang-format
  zlib1g-dev libbrotli-dev libzstd-dev libsodium-dev
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(argon2 brotli zstd pigz caddy hyperfine time python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
