#!/usr/bin/env bash
# Runs the Windows build's tests (ctest label "windows") under wine, in a throw-away prefix
# that is made for this run and removed after it, whatever the outcome.
#   tools/wine-test.sh BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
build=${1:?usage: tools/wine-test.sh BUILD_DIR [CTEST_ARGS...]}
shift
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine-XXXXXX")
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a browser, and asking for them costs time.
export WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# One server for the whole run, so that each test's start does not bring up a new one.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -L windows "$@"
