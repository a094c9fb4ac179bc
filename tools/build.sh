#!/usr/bin/env bash
# Builds the page and the program into build/<kind>. Kinds: release (default), asan, tsan
# (only the test suites that start threads, with clang under ThreadSanitizer), and windows:
# the core, corvane-invoke.exe and their tests cross-built with mingw-w64 (no page).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
cd "$root"

if [ -f web/package.json ] && [ "$kind" != windows ]; then
  (cd web && npm run --silent build)
fi

targets=()
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF) ;;
  tsan)
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE_THREAD=ON -DCORVANE_BUILD_BENCH=OFF
           -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
    targets=(--target bridge_tests host_tests updater_tests updater_plugin_tests) ;;
  windows) flags=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  *) echo "build.sh: unknown kind $kind" >&2; exit 2 ;;
esac
[ -n "${CORVANE_WERROR:-}" ] && flags+=(-DCORVANE_WERROR=ON)
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$kind" "${targets[@]}"
