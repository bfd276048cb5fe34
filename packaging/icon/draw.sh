#!/usr/bin/env bash
# Draws the application icon, an EPROM chip seen from above (a dark DIP body
# with its legs, the notch and the round quartz window over a blue die), as
# hicolor PNG files of 16 to 256 pixels and one ICO file of the same sizes,
# which the application embeds as its window icon. Needs ImageMagick. The
# outputs are kept beside this script; run it only to change the icon.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 22 24 32 48 64 128 256)

# The master is drawn at 1024 pixels and scaled down, so the small sizes
# come out smooth; at 16 pixels only the body, the legs and the window remain.
legs=()
for ((i = 0; i < 8; i++)); do
  y=$((184 + i * 88))
  legs+=(-draw "rectangle 150,$y 250,$((y + 44))" -draw "rectangle 774,$y 874,$((y + 44))")
done
convert -size 1024x1024 xc:none \
  -fill '#b9bec4' -stroke '#6e757c' -strokewidth 8 "${legs[@]}" \
  -fill '#33373c' -stroke '#17191c' -strokewidth 16 -draw 'roundrectangle 232,88 792,936 40,40' \
  -fill '#17191c' -stroke none -draw 'ellipse 512,96 64,64 0,180' \
  -fill '#c9ced4' -stroke '#8a9096' -strokewidth 12 -draw 'circle 512,512 512,300' \
  -fill '#3a6fd8' -stroke '#1f3f85' -strokewidth 10 -draw 'circle 512,512 512,400' \
  -fill '#f2c94c' -stroke none -draw 'rectangle 462,462 562,562' \
  -fill '#ffffff80' -draw 'ellipse 450,430 70,36 200,340' \
  PNG32:master.png
icons=()
for size in "${sizes[@]}"; do
  convert master.png -filter Lanczos -resize "${size}x${size}" -strip PNG32:"zarmek-$size.png"
  icons+=("zarmek-$size.png")
done
# The window icon: 16 to 128 pixels, as bitmaps (Qt's ICO reader takes no
# PNG inside, and ImageMagick writes 256 pixels only as PNG).
convert zarmek-16.png zarmek-32.png zarmek-48.png zarmek-64.png zarmek-128.png \
  -define icon:format=bmp zarmek.ico
rm -f master.png
