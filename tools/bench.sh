#!/usr/bin/env bash
# Runs the benchmarks (not part of the test command).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release
for bench in "$root"/build/release/bench/bench_*; do
  [ -x "$bench" ] && "$bench"
done
if [ -f "$root/web/package.json" ] && grep -q '"bench"' "$root/web/package.json"; then
  (cd "$root/web" && npm run bench)
fi
