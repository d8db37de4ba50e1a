#!/usr/bin/env bash
# A contact sheet of the show: a picture every STEP show ticks from FROM to
# TO, each at the show's own 320 x 200 and labelled with its show time, eight
# to a row, in one PNG. It needs only zds-capture and python3 (no image tools),
# and the same pictures give the same bytes.
#
#   tools/sheet.sh BUILD_DIR OUT.png [FROM TO STEP]    (0 38500 200 unless given)
set -euo pipefail
usage() { echo "usage: tools/sheet.sh BUILD_DIR OUT.png [FROM TO STEP]  (show ticks, 100 a second)" >&2; exit 2; }
[ $# -eq 2 ] || [ $# -eq 5 ] || usage
build=$1 out=$2 from=${3:-0} to=${4:-38500} step=${5:-200}
for n in "$from" "$to" "$step"; do [[ $n =~ ^[0-9]+$ ]] || usage; done
if [ "$step" -eq 0 ] || [ "$from" -gt "$to" ]; then usage; fi
[ -x "$build/zds-capture" ] || { echo "sheet.sh: no zds-capture in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/zds-capture" --frames "$work" --at "$(seq -s, "$from" "$step" "$to")" >/dev/null 2>"$work/report" ||
  { echo "sheet.sh: the capture failed: $(tail -n 2 "$work/report")" >&2; exit 1; }

python3 - "$work" "$out" <<'EOF'
import os, re, struct, sys, zlib

work, out = sys.argv[1], sys.argv[2]
COLUMNS, GAP, BACKGROUND = 8, 2, (0x22, 0x22, 0x22)
LABEL, LABEL_BOX, LABEL_SCALE = (255, 255, 0), (0, 0, 0), 2

def unfilter(data, width, height, bpp=3):
    """The rows of an 8-bit PNG's image data, each filter undone."""
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = data[start], bytearray(data[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 255
        elif kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, prev))
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b, c = prev[i], prev[i - bpp] if i >= bpp else 0
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            sys.exit(f"sheet.sh: unknown PNG filter {kind}")
        rows.append(row)
        prev = row
    return rows

def read_png(path):
    """zds-capture's pictures: 8-bit RGB, not interlaced."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"sheet.sh: {path} is not a PNG")
    pos, idat = 8, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 2, 0):
                sys.exit(f"sheet.sh: {path} is not an 8-bit RGB picture")
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    return width, height, unfilter(zlib.decompress(b"".join(idat)), width, height)

# The label's glyphs, 5 x 7: the digits, the point and the s of "12.5s".
GLYPHS = {
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    ".": "00000 00000 00000 00000 00000 01100 01100", "s": "00000 00000 01111 10000 01110 00001 11110",
}

def label(rows, text, x0=4, y0=4):
    """The text in the top left corner, on a black box a pixel wider all round."""
    s = LABEL_SCALE
    w, h = (6 * len(text) - 1) * s, 7 * s
    for y in range(y0 - s, y0 + h + s):
        for x in range(x0 - s, x0 + w + s):
            rows[y][3 * x:3 * x + 3] = bytes(LABEL_BOX)
    for n, ch in enumerate(text):
        for gy, line in enumerate(GLYPHS[ch].split()):
            for gx, bit in enumerate(line):
                if bit == "1":
                    for y in range(y0 + gy * s, y0 + gy * s + s):
                        x = x0 + (6 * n + gx) * s
                        rows[y][3 * x:3 * x + 3 * s] = bytes(LABEL) * s

frames = sorted((int(m.group(1)), f) for f in os.listdir(work) if (m := re.fullmatch(r"(\d+)\.png", f)))
if not frames:
    sys.exit("sheet.sh: the capture wrote no pictures (are the ticks past the show's end?)")
tiles = []
for tick, name in frames:
    width, height, rows = read_png(os.path.join(work, name))
    label(rows, f"{tick / 100:.1f}s")
    tiles.append((width, height, rows))
width, height = tiles[0][0], tiles[0][1]
if any((w, h) != (width, height) for w, h, _ in tiles):
    sys.exit("sheet.sh: the pictures differ in size")

columns = min(COLUMNS, len(tiles))
lines = (len(tiles) + columns - 1) // columns
sheet_w, sheet_h = columns * (width + GAP) + GAP, lines * (height + GAP) + GAP
gap_row = bytes(BACKGROUND) * sheet_w
picture = bytearray()
for line in range(lines):
    picture += (b"\0" + gap_row) * GAP
    strip = tiles[line * columns:(line + 1) * columns]
    for y in range(height):
        row = bytearray(b"\0")
        for _, _, rows in strip:
            row += bytes(BACKGROUND) * GAP + rows[y]
        row += bytes(BACKGROUND) * (sheet_w - (len(row) - 1) // 3)
        picture += row
picture += (b"\0" + gap_row) * GAP

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

with open(out, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", sheet_w, sheet_h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(bytes(picture), 9)))
    f.write(chunk(b"IEND", b""))
print(f"{out}: {len(tiles)} pictures, {frames[0][0]}..{frames[-1][0]}, {sheet_w} x {sheet_h}")
EOF
