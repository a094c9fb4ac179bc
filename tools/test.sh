#!/usr/bin/env bash
# Sets up, builds and runs every test: the page's tests and its lint, the C++ linters, the C++
# tests in a release build and again under AddressSanitizer and UBSan, the threaded suites under
# ThreadSanitizer, the Windows core's tests under wine, the bounded fuzz runs, the main road in
# the real window (a build of its own pointed at the fake cloud), and the page's end-to-end tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

"$root/tools/setup.sh"
export CORVANE_WERROR=1

echo "== page: unit tests"
(cd web && npm test)

echo "== page: lint"
(cd web && npm run lint)

echo "== C++: lint"
"$root/tools/lint-cpp.sh"

echo "== release build"
"$root/tools/build.sh" release
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE 'fuzz'

echo "== sanitizer build"
"$root/tools/build.sh" asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE 'fuzz|gui'

echo "== thread sanitizer build (the suites that start threads)"
"$root/tools/build.sh" tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs"

echo "== windows: cross build, tests under wine"
"$root/tools/build.sh" windows
# Four at a time: wine's one server serialises much of each start, and more at once only
# makes the short time limits of some tests miss.
"$root/tools/wine-test.sh" build/windows -j 4

echo "== fuzz (bounded)"
# Only the fuzz targets, with clang 16: older clang cannot compile std::expected.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCORVANE_FUZZ=ON -DCORVANE_BUILD_SHELL=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target corvane_fuzz
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz

echo "== the main road in the real window"
"$root/tools/build.sh" road
ctest --test-dir build/road --output-on-failure -L road

if [ -f web/tests/e2e/run.mjs ]; then
  echo "== page: end-to-end"
  (cd web && npm run e2e)
fi
echo "== all tests passed"
