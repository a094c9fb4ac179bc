#!/usr/bin/env bash
# Registers the program as this user's handler of robloxdev: links (a .desktop file in the
# user's applications folder) and installs its icon into the user's hicolor theme.
# Usage: install-desktop-entry.sh /path/to/corvane
set -euo pipefail
program=${1:?usage: install-desktop-entry.sh PROGRAM}
program=$(realpath "$program")
case "$program" in
  *[[:space:]\"\'\\\$\`%]*) echo "install-desktop-entry.sh: unsupported characters in $program" >&2; exit 2 ;;
esac
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
mkdir -p "$apps"

# The icon: every rendered size, and the drawing itself as the scalable one.
icons="$(cd "$(dirname "$0")/.." && pwd)/config/icons"
theme="$data/icons/hicolor"
for png in "$icons"/hicolor/*/apps/com.corvane.builder.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  install -D -m 0644 "$png" "$theme/$size/apps/com.corvane.builder.png"
done
install -D -m 0644 "$icons/com.corvane.builder.svg" "$theme/scalable/apps/com.corvane.builder.svg"
# The theme's cache, where there is one, would hide the new files until rebuilt.
if [ -f "$theme/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -f -q "$theme" || true
fi

entry="$apps/com.corvane.builder.desktop"
cat > "$entry.tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Corvane
Comment=Build Roblox games with an AI agent in your Roblox Studio
Icon=com.corvane.builder
Exec=$program %u
Terminal=false
Categories=Development;
MimeType=x-scheme-handler/robloxdev;
StartupWMClass=corvane
DESKTOP
mv "$entry.tmp" "$entry"
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default com.corvane.builder.desktop x-scheme-handler/robloxdev || true
else
  # Without xdg-utils: the same default in the user's mimeapps.list.
  config="${XDG_CONFIG_HOME:-$HOME/.config}"
  mkdir -p "$config"
  list="$config/mimeapps.list"
  line="x-scheme-handler/robloxdev=com.corvane.builder.desktop"
  touch "$list"
  if grep -q '^x-scheme-handler/robloxdev=' "$list"; then
    sed -i "s|^x-scheme-handler/robloxdev=.*|$line|" "$list"
  elif grep -q '^\[Default Applications\]' "$list"; then
    sed -i "/^\[Default Applications\]/a $line" "$list"
  else
    printf '[Default Applications]\n%s\n' "$line" >> "$list"
  fi
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
echo "Registered robloxdev: links for $program ($entry)"
