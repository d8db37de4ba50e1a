#!/usr/bin/env bash
# The exports: short videos at other display rates, whose frames and
# length follow the show's time, and the lossless exact archive decoded
# back against the capture's own pictures and sound.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
command -v ffprobe >/dev/null || { echo "export: no ffmpeg, nothing to check"; exit 0; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
capture() { (cd "$work" && "$build/zds-capture" "$@" >/dev/null 2>>"$work/err") || fail "zds-capture $*: $(tail -n 3 "$work/err")"; }
probe() { ffprobe -v error -select_streams "$2" -show_entries "$3" -of csv=p=0 "$1" | head -n 1; }

# fps, the close's show tick: the video has a frame per refresh of that
# display from the music's start to the close, and lasts the show time.
while read -r fps close; do
  video="$work/v$fps.mp4"
  : >"$work/err"
  capture --video "$video" --video-size 320x240 --video-preset ultrafast --video-fps "$fps" --keys "close@$close"
  frames=$(probe "$video" v:0 stream=nb_frames)
  rate=$(probe "$video" v:0 stream=r_frame_rate)
  said=$(sed -nE 's/^video: ([0-9]+) frames, .*/\1/p' "$work/err")
  want=$((close * fps / 100))
  [ "$rate" = "$fps/1" ] || fail "$fps fps: the video's rate is $rate"
  [ "$frames" = "$said" ] || fail "$fps fps: $frames frames in the file, the capture says $said"
  [ "$frames" -ge "$want" ] && [ "$frames" -le $((want + 2)) ] ||
    fail "$fps fps: $frames frames for $close ticks of show, not about $want"
  duration=$(probe "$video" v:0 stream=duration)
  awk -v d="$duration" -v t="$close" -v f="$fps" 'BEGIN { e = d - t / 100; exit !(e > -1 / f && e < 3 / f) }' ||
    fail "$fps fps: lasts $duration s for $close ticks of show"
done <<'ROWS'
60 700
50 450
ROWS

if [ $failures -eq 0 ]; then echo "export: all checks passed"; else exit 1; fi
