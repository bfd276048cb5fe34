#!/bin/sh
# Writes one ICO file holding the given PNG pictures, each kept whole as one
# of its images, in the order given: Windows (since Vista) and Wine read a PNG
# inside an ICO at every size. Only POSIX sh, od and printf, so that the
# Windows build needs no picture tool.
#   icon-from-png.sh OUTPUT.ico PICTURE.png...
set -eu
[ $# -ge 2 ] || {
  echo "usage: icon-from-png.sh OUTPUT.ico PICTURE.png..." >&2
  exit 2
}
output=$1
shift

# Little-endian 16- and 32-bit fields, as the ICO headers have them.
byte() { printf "\\$(printf %03o "$1")"; }
le16() { byte $(($1 & 255)) && byte $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)) && le16 $(($1 >> 16 & 65535)); }

# The side of a square PNG picture of 1 to 256 pixels, from its signature
# and IHDR chunk; anything else ends the run.
side_of() {
  set -- "$1" $(od -An -v -tu1 -N24 "$1")
  if [ $# -eq 25 ] && [ "$2 $3 $4 $5 $6 $7 $8 $9" = "137 80 78 71 13 10 26 10" ] &&
    [ "${14} ${15} ${16} ${17}" = "73 72 68 82" ]; then
    width=$(((${18} << 24) | (${19} << 16) | (${20} << 8) | ${21}))
    height=$(((${22} << 24) | (${23} << 16) | (${24} << 8) | ${25}))
    if [ "$width" -eq "$height" ] && [ "$width" -ge 1 ] && [ "$width" -le 256 ]; then
      echo "$width"
      return
    fi
    echo "icon-from-png.sh: $1 is $width x $height pixels, not a square of 1 to 256" >&2
  else
    echo "icon-from-png.sh: $1 is no PNG file" >&2
  fi
  exit 1
}
for picture in "$@"; do side_of "$picture" > /dev/null; done

temporary="$output.part"
trap 'rm -f "$temporary"' EXIT
{
  # The header, then one directory entry per picture (a side of 256 is
  # written as 0), then the pictures themselves.
  le16 0 && le16 1 && le16 $#
  offset=$((6 + 16 * $#))
  for picture in "$@"; do
    side=$(($(side_of "$picture") & 255))
    size=$(wc -c < "$picture")
    byte "$side" && byte "$side" && byte 0 && byte 0
    le16 1 && le16 32 && le32 "$size" && le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} > "$temporary"
mv "$temporary" "$output"
trap - EXIT
