#!/usr/bin/env bash
# Remakes the pictures under docs/ that the README shows: a few moments of
# the show and a contact sheet of the whole of it, from zds-capture. Each
# picture is the 320 x 200 frame at 4:3 (pixels 5:6, as on the CRT), sharp.
#
#   tools/docs_pictures.sh [BUILD_DIR]     (build/ unless given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
docs="$root/docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No date or time chunks, so the same pixels give the same bytes and an
# unchanged picture shows no change in git.
no_dates=(-define "png:exclude-chunks=date,time")

# name, show tick: one moment of each act, the wobbler, the ride, the shadows.
moments="create 1500
steal 3600
wobbler 7550
chase 10150
bridge 13000
return 16300
ride 22000
shadows 36000"
sheet_step=1000  # a thumbnail every 10 s of show
last_tick=38400

ticks=$(echo "$moments" | awk '{ print $2 }' | paste -sd,)
sheet_ticks=$(seq 0 "$sheet_step" "$last_tick" | paste -sd,)
"$build/zds-capture" --frames "$work/frames" --at "$ticks,$sheet_ticks" >/dev/null 2>"$work/report"

mkdir -p "$docs"
while read -r name tick; do
  convert "$work/frames/$(printf '%07d' "$tick").png" -filter point -resize 640x480\! "${no_dates[@]}" "$docs/$name.png"
done <<<"$moments"

# The contact sheet: eight to a row, 10 s of show apart, from the start.
thumbs=()
for t in $(seq 0 "$sheet_step" "$last_tick"); do
  f="$work/frames/$(printf '%07d' "$t").png"
  [ -s "$f" ] || continue
  convert "$f" -filter point -resize 160x120\! "$work/thumb_$t.png"
  thumbs+=("$work/thumb_$t.png")
done
montage "${thumbs[@]}" -tile 8x -geometry +2+2 -background black "${no_dates[@]}" "$docs/sheet.png"
echo "docs/: $(echo "$moments" | wc -l) moments and sheet.png ($(( ${#thumbs[@]} )) frames)"
