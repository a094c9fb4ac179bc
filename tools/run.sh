#!/usr/bin/env bash
# Sets up, builds and starts the program (registering the robloxdev: link handler for this user).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" release
if [ -x "$root/tools/install-desktop-entry.sh" ]; then
  "$root/tools/install-desktop-entry.sh" "$root/build/release/src/shell/corvane"
fi
exec "$root/build/release/src/shell/corvane" "$@"
