#!/usr/bin/env bash
# Time per hash of `kestal-passwd --stdin` against the reference `argon2` command with the
# same parameters (Argon2id, version 19, 19456 KiB, 2 passes, 1 lane, 32-byte hash), over
# the same 20 passwords, in one hyperfine run. Fails when kestal-passwd takes more than 0.6
# times the reference's time per hash.
#   bench/passwd/run.sh              uses build/ (BUILD_DIR chooses another build)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --bench
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target kestal-passwd
program=$(realpath "$build_dir/utils/passwd/kestal-passwd")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=20
for i in $(seq 1 "$count"); do
  printf 'bench password %02d %s\n' "$i" "$(head -c 9 /dev/urandom | base64)"
done >"$work/passwords"

# The reference hashes one password per run; the salt is 16 bytes like kestal-passwd's.
cat >"$work/reference.sh" <<'SCRIPT'
while IFS= read -r password; do
  printf '%s' "$password" | argon2 benchsalt0123456 -id -v 13 -t 2 -k 19456 -p 1 -l 32 -e >/dev/null
done <"$1"
SCRIPT

hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" \
  -n kestal-passwd "'$program' --stdin <'$work/passwords' >/dev/null" \
  -n argon2 "bash '$work/reference.sh' '$work/passwords'"

python3 - "$work/times.json" "$count" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
ours = results["kestal-passwd"] / count * 1000
reference = results["argon2"] / count * 1000
ratio = ours / reference
print(f"kestal-passwd: {ours:.1f} ms per hash")
print(f"argon2:        {reference:.1f} ms per hash")
print(f"ratio:         {ratio:.2f} (at most 0.60)")
sys.exit(0 if ratio <= 0.6 else 1)
PY
