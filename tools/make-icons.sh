#!/usr/bin/env bash
# Renders the program's icon (config/icons/com.corvane.builder.svg) as PNGs at the usual
# hicolor sizes, into config/icons/hicolor/<N>x<N>/apps/. Run it after changing the drawing
# and commit the PNGs; the build only reads them.
# Renderer: rsvg-convert, else ImageMagick's convert when it reads SVG, else gdk-pixbuf's
# thumbnailer (its SVG loader comes with librsvg).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_svg="$root/config/icons/com.corvane.builder.svg"
sizes=(16 22 24 32 48 64 128 256 512)

render() {  # render SIZE OUT
  if command -v rsvg-convert >/dev/null 2>&1; then
    rsvg-convert -w "$1" -h "$1" -o "$2" "$source_svg"
  elif command -v convert >/dev/null 2>&1 && convert -list format 2>/dev/null | grep -qE '^ *(SVG|MSVG|RSVG)'; then
    convert -background none -density 300 "$source_svg" -resize "$1x$1" "PNG32:$2"
  elif command -v gdk-pixbuf-thumbnailer >/dev/null 2>&1; then
    gdk-pixbuf-thumbnailer -s "$1" "$source_svg" "$2"
  else
    echo "make-icons.sh: no SVG renderer (rsvg-convert, ImageMagick with SVG, gdk-pixbuf-thumbnailer)" >&2
    exit 1
  fi
}

for size in "${sizes[@]}"; do
  folder="$root/config/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$folder"
  render "$size" "$folder/com.corvane.builder.png.tmp"
  mv "$folder/com.corvane.builder.png.tmp" "$folder/com.corvane.builder.png"
done
echo "Rendered ${#sizes[@]} sizes into config/icons/hicolor"
