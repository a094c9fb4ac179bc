#!/usr/bin/env bash
# Builds the page and the program into build/<kind>. Kinds: release (default), asan, tsan
# (only the test suites that start threads, with clang under ThreadSanitizer); windows: the
# core, corvane-invoke.exe and their tests cross-built with mingw-w64 (no page); and road: the
# program of the end-to-end road test, whose cloud origin is the fake cloud on a loopback port,
# with a page built for that origin in build/road/page (web/dist keeps the real origin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
cd "$root"

# The road test runs in a network namespace of its own, so this fixed port is free there.
road_origin=http://127.0.0.1:47613

if [ -f web/package.json ]; then
  case "$kind" in
    windows) ;;
    road) (cd web && CORVANE_CLOUD_ORIGIN="$road_origin" npx --no-install vite build --logLevel warn \
            --outDir "$root/build/road/page" --emptyOutDir) ;;
    *) (cd web && npm run --silent build) ;;
  esac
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
  road)
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_BENCH=OFF -DCORVANE_CLOUD_ORIGIN="$road_origin"
           -DCORVANE_PAGE_DIST="$root/build/road/page")
    targets=(--target road_test) ;;  # the program and the fakes it drives come with it
  *) echo "build.sh: unknown kind $kind" >&2; exit 2 ;;
esac
[ -n "${CORVANE_WERROR:-}" ] && flags+=(-DCORVANE_WERROR=ON)
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$kind" "${targets[@]}"
