#!/usr/bin/env bash
# Draws the two 95 x 30 button pictures (32-bit colour with alpha) and
# writes them as ICO files beside this script. Needs ImageMagick and the
# Liberation fonts. The application embeds the ICO files; run this only to
# change the pictures.
set -euo pipefail
cd "$(dirname "$0")"
font_dir=/usr/share/fonts/truetype/liberation
bold_italic=$font_dir/LiberationSans-BoldItalic.ttf
bold=$font_dir/LiberationSans-Bold.ttf

# "Открыть": slanted letters, each its own colour, with a red underline,
# on a transparent background.
colours=('#d81b1b' '#e67e00' '#c9a800' '#2e9e2e' '#1f6fd1' '#6a3fc1' '#c2188f')
letters=(О т к р ы т ь)
args=()
x=6
for i in "${!letters[@]}"; do
  args+=(-fill "${colours[$i]}" -annotate "+${x}+21" "${letters[$i]}")
  x=$((x + 12))
done
convert -size 95x30 xc:none -font "$bold_italic" -pointsize 19 -stroke none "${args[@]}" \
  -fill '#d81b1b' -draw 'rectangle 6,24 88,26' \
  -define icon:auto-resize=0 PNG32:open_button.png
convert open_button.png -define icon:format=bmp open_button.ico

# "пуск": a green rounded bar with the word in white.
convert -size 95x30 xc:none -fill '#2c9a3a' -stroke '#1d6e28' -strokewidth 1 \
  -draw 'roundrectangle 1,2 93,27 12,12' \
  -fill white -stroke none -font "$bold" -pointsize 18 -gravity center -annotate +0+0 'пуск' \
  PNG32:start_button.png
convert start_button.png -define icon:format=bmp start_button.ico
rm -f open_button.png start_button.png
