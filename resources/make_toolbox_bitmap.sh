#!/bin/sh
# Writes the toolbox picture of the control: a 16 by 15 pixel, 16-colour BMP of a small
# camera on the light grey that containers treat as transparent. Drawn here as text so
# the picture is ours and reviewable. Usage: make_toolbox_bitmap.sh <output.bmp>
set -eu
out=$1

# One hex digit per pixel, an index into the standard 16-colour palette below
# (0 black, 7 light grey, 8 dark grey, 9 red, C blue, F white); top row first.
picture='
7777777777777777
7777777777777777
7770000777777777
7708888077777777
7000000000000007
7088888888888807
7088880000888807
7088804CC4088807
7088804CF4088807
7088804CC4088807
7088880000888897
7088888888888807
7000000000000007
7777777777777777
7777777777777777
'

byte() { printf "\\$(printf '%03o' "$1")"; }
u16() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); }
u32() { u16 $(($1 & 65535)); u16 $(($1 >> 16 & 65535)); }

width=16 height=15 colours=16
row_bytes=$((width / 2))                  # 4 bits a pixel; 8 bytes is already a multiple of 4
pixels=$((row_bytes * height))
offset=$((14 + 40 + 4 * colours))

{
  # BITMAPFILEHEADER
  printf 'BM'
  u32 $((offset + pixels))                # file size
  u16 0; u16 0                            # reserved
  u32 $offset                             # offset of the pixels
  # BITMAPINFOHEADER
  u32 40                                  # header size
  u32 $width
  u32 $height                             # positive: rows stored bottom-up
  u16 1                                   # planes
  u16 4                                   # bits per pixel
  u32 0                                   # BI_RGB, uncompressed
  u32 $pixels
  u32 0; u32 0                            # no preferred resolution
  u32 $colours; u32 0                     # colours used, all important
  # Palette as blue, green, red, reserved.
  for rgb in 000000 800000 008000 808000 000080 800080 008080 C0C0C0 \
             808080 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF; do
    byte $((0x$(echo $rgb | cut -c5-6))); byte $((0x$(echo $rgb | cut -c3-4)))
    byte $((0x$(echo $rgb | cut -c1-2))); byte 0
  done
  # Rows bottom-up, two pixels a byte, the left one in the high nibble.
  echo "$picture" | grep . | sed '1!G;h;$!d' | while read -r row; do
    [ ${#row} -eq $width ] || { echo "make_toolbox_bitmap: bad row $row" >&2; exit 1; }
    i=1
    while [ $i -lt $width ]; do
      byte $((0x$(echo "$row" | cut -c$i-$((i + 1)))))
      i=$((i + 2))
    done
  done
} >"$out.tmp"
[ "$(wc -c <"$out.tmp")" -eq $((offset + pixels)) ] || { echo "make_toolbox_bitmap: wrong size" >&2; exit 1; }
mv "$out.tmp" "$out"
