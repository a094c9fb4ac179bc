#!/usr/bin/env bash
# Builds the page and the program into build/<kind>. Kinds: release (default), asan, and
# windows: the core, corvane-invoke.exe and their tests cross-built with mingw-w64 (no page).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
cd "$root"

if [ -f web/package.json ] && [ "$kind" != windows ]; then
  (cd web && npm run --silent build)
fi

case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF) ;;
  windows) flags=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  *) echo "build.sh: unknown kind $kind" >&2; exit 2 ;;
esac
[ -n "${CORVANE_WERROR:-}" ] && flags+=(-DCORVANE_WERROR=ON)
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$kind"
