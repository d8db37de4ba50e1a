#!/usr/bin/env bash
# The exports: short videos at other display rates, whose frames and
# length follow the show's time; the lossless exact archive decoded back
# against the capture's own pictures and sound; a video made in pieces
# against the one made whole.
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

# The exact archive beside the capture's pictures and sound: FFV1 at
# 320 x 200, pixels 5:6, the VGA rate, FLAC. Its frame k is the refresh of
# line k of --changes; a picture is that of the first refresh at or after
# its tick. Decoded to RGB, each picture is the PNG's byte for byte, and the
# sound is the WAV's sample for sample.
: >"$work/err"
ticks=0,1,150,333,480
capture --video-exact "$work/e.mkv" --frames "$work/shots" --at "$ticks" --wav "$work/s.wav" \
  --changes "$work/changes.txt" --keys close@500
# Matroska keeps a frame's duration in nanoseconds: VGA's rate to a millionth.
exact=$(probe "$work/e.mkv" v:0 stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate)
[ "${exact%,*}" = "ffv1,320,200,5:6" ] || fail "the exact video: $exact"
awk -v r="${exact##*,}" 'BEGIN { split(r, f, "/"); e = f[1] / f[2] - 25175000 / 359200; exit !(e * e < 1e-8) }' ||
  fail "the exact video's rate: $exact"
[ "$(probe "$work/e.mkv" a:0 stream=codec_name)" = flac ] || fail "the exact video's sound is not FLAC"
ffmpeg -v error -i "$work/e.mkv" -map 0:v -f rawvideo -pix_fmt rgb24 "$work/all.rgb"
frame_bytes=$((320 * 200 * 3))
refreshes=$(grep -vc '^#' "$work/changes.txt")
[ $(($(stat -c %s "$work/all.rgb") / frame_bytes)) = "$refreshes" ] ||
  fail "the exact video has $(($(stat -c %s "$work/all.rgb") / frame_bytes)) frames, the capture $refreshes refreshes"
for tick in ${ticks//,/ }; do
  k=$(awk -v t="$tick" '/^#/ { next } $2 >= t { print n; exit } { n++ }' n=0 "$work/changes.txt")
  png=$(printf '%s/shots/%07u.png' "$work" "$tick")
  ffmpeg -v error -y -i "$png" -f rawvideo -pix_fmt rgb24 "$work/png.rgb"
  dd if="$work/all.rgb" bs="$frame_bytes" skip="$k" count=1 status=none | cmp -s - "$work/png.rgb" ||
    fail "the exact video's frame $k is not the picture at tick $tick"
done
ffmpeg -v error -i "$work/e.mkv" -map 0:a -f s16le "$work/e.pcm"
ffmpeg -v error -i "$work/s.wav" -f s16le "$work/s.pcm"
cmp -s "$work/e.pcm" "$work/s.pcm" || fail "the exact video's sound is not the WAV's"
[ -z "$(ls "$work" | grep tmp)" ] || fail "working files left behind: $(ls "$work")"

# The video in 3 pieces against the one made whole: the same frames at the
# same times (no gap or repeat at a join), the same length and sound, and
# every frame, those at the joins too, the same within H.264's losses.
for jobs in 1 3; do
  : >"$work/err"
  capture --video "$work/j$jobs.mp4" --video-size 320x240 --video-preset ultrafast --jobs "$jobs" --keys close@1000
  ffprobe -v error -select_streams v:0 -show_entries packet=pts,dts,duration -of csv=p=0 "$work/j$jobs.mp4" |
    sort -t, -k1,1n >"$work/j$jobs.packets"
  probe "$work/j$jobs.mp4" v:0 format=duration >"$work/j$jobs.duration"
  ffmpeg -v error -i "$work/j$jobs.mp4" -map 0:a -f s16le "$work/j$jobs.pcm"
done
grep -q '^video: [0-9]* frames, .*, in 3 pieces$' "$work/err" || fail "--jobs 3 did not make pieces: $(tail -n 2 "$work/err")"
cmp -s "$work/j1.packets" "$work/j3.packets" ||
  fail "the pieces' frames are not the whole video's: $(diff "$work/j1.packets" "$work/j3.packets" | head -n 4)"
cmp -s "$work/j1.duration" "$work/j3.duration" ||
  fail "the pieces last $(cat "$work/j3.duration") s, the whole video $(cat "$work/j1.duration") s"
cmp -s "$work/j1.pcm" "$work/j3.pcm" || fail "the pieces' sound is not the whole video's"
ffmpeg -v error -i "$work/j1.mp4" -i "$work/j3.mp4" -lavfi "[0:v][1:v]psnr=stats_file=$work/psnr.txt" -f null -
worst=$(sed -nE 's/^n:([0-9]+) .* psnr_avg:([0-9.]+|inf) .*/\2 \1/p' "$work/psnr.txt" | sort -g | head -n 1)
[ "$(wc -l <"$work/psnr.txt")" = "$(wc -l <"$work/j1.packets")" ] || fail "not every frame compared"
awk -v w="${worst% *}" 'BEGIN { exit !(w == "inf" || w > 35) }' || fail "frame ${worst#* } differs: ${worst% *} dB"
[ -z "$(ls "$work" | grep tmp)" ] || fail "working files left behind: $(ls "$work")"

# An ffmpeg that fails under the pieces: its own words, exit 1, nothing left behind.
mkdir "$work/bin" "$work/failing"
printf '#!/bin/sh\necho "ffmpeg here: this encoder is out of order" >&2\nexit 1\n' >"$work/bin/ffmpeg"
chmod +x "$work/bin/ffmpeg"
status=0
(cd "$work/failing" && PATH="$work/bin:$PATH" "$build/zds-capture" --video "$work/failing/f.mp4" --video-size 320x240 \
  --jobs 3 --keys close@500 >/dev/null 2>"$work/err_failing") || status=$?
[ "$status" = 1 ] || fail "ffmpeg failing in pieces: exit $status"
grep -q '^zds-capture: .*this encoder is out of order' "$work/err_failing" ||
  fail "ffmpeg failing in pieces: its words not shown: $(tail -n 2 "$work/err_failing")"
[ -z "$(ls "$work/failing")" ] || fail "ffmpeg failing in pieces: files left behind: $(ls "$work/failing")"

if [ $failures -eq 0 ]; then echo "export: all checks passed"; else exit 1; fi
