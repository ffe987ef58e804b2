#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 in build-fuzz/ (clang 14 cannot compile libstdc++ 12's <expected>).
#   scripts/fuzz.sh replay            runs every target once over its seeds
#   scripts/fuzz.sh run TARGET [SECS] fuzzes TARGET (default 600 s) from its seeds
# A target's seeds are its stored corpus in fuzz/corpus/TARGET/ and those made here from the
# project's fixtures into build-fuzz/seeds/TARGET/, so that no fixture is stored twice.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DKESTAL_FUZZ=ON -DKESTAL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mode=${1:-replay}
seeds=build-fuzz/seeds

# fmt_roundtrip reads its option set from the first byte: every golden input and every finding
# goes behind a byte of its own, drawn from its name so that it stays put when files are added.
# translate_fuzz starts from the example configuration and the translator's cases.
make_seeds() {
  rm -rf "$seeds"
  mkdir -p "$seeds/fmt_roundtrip" "$seeds/translate_fuzz"
  local file name byte
  for file in tests/fmt/golden/*.input tests/fmt/findings/*.conf; do
    name=$(basename "$(dirname "$file")")-$(basename "${file%.*}")
    byte=$(($(printf '%s' "$name" | cksum | cut -d' ' -f1) % 128))
    {
      printf "\\$(printf '%03o' "$byte")"
      cat "$file"
    } >"$seeds/fmt_roundtrip/$name"
  done
  cp examples/kestal.kdl "$seeds/translate_fuzz/example.kdl"
  cp tests/kdl2kestal/cases/*.kdl "$seeds/translate_fuzz/"
}
make_seeds

# Every target with seeds, stored or made; build only those.
targets=()
for dir in fuzz/corpus/*/ "$seeds"/*/; do
  target=$(basename "$dir")
  [[ " ${targets[*]} " == *" $target "* ]] || targets+=("$target")
done
cmake --build build-fuzz --target "${targets[@]}"

# The seed folders of a target that exist.
seed_dirs() {
  local dir
  for dir in "fuzz/corpus/$1" "$seeds/$1"; do
    [ -d "$dir" ] && echo "$dir"
  done
  return 0
}

case "$mode" in
  replay)
    for target in "${targets[@]}"; do
      echo "replaying $target"
      mapfile -t dirs < <(seed_dirs "$target")
      "build-fuzz/fuzz/$target" -runs=0 "${dirs[@]}"
    done
    ;;
  run)
    target=$2
    seconds=${3:-600}
    mkdir -p "build-fuzz/corpus/$target" build-fuzz/artifacts
    mapfile -t dirs < <(seed_dirs "$target")
    # New inputs go to build-fuzz/corpus/, findings to build-fuzz/artifacts/, out of the source tree.
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" \
      -artifact_prefix=build-fuzz/artifacts/ "build-fuzz/corpus/$target" "${dirs[@]}"
    ;;
  *)
    echo "usage: scripts/fuzz.sh replay | run TARGET [SECONDS]" >&2
    exit 2
    ;;
esac
