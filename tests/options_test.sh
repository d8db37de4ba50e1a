#!/usr/bin/env bash
# The programs' options: zds and zds-capture answer --help and --version on
# stdout before anything starts; an unknown option, a bad value or an output
# that cannot be written is refused on stderr (exit 2 for a usage error, 1
# for an output) and starts nothing. And a short video's progress report,
# and ffmpeg's failure.
set -u
build=$(cd "${1:?build directory}" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# program, arguments, exit status, the stream that must hold the text (out
# or err; the other stays empty), the text, and no console line of the show.
while IFS='|' read -r program args want_status stream want_text; do
  (cd / && "$build/$program" $args >"$work/out" 2>"$work/err")
  status=$?
  other=err
  [ "$stream" = out ] || other=out
  [ "$status" = "$want_status" ] || fail "$program $args: exit $status, not $want_status"
  grep -qF -- "$want_text" "$work/$stream" ||
    fail "$program $args: no \"$want_text\" on std$stream: $(head -n 2 "$work/$stream")"
  [ ! -s "$work/$other" ] || fail "$program $args: std$other not empty: $(head -n 2 "$work/$other")"
  cat "$work/out" "$work/err" | grep -q 'Allocating Aligned Memory' && fail "$program $args: the show started"
done <<'ROWS'
zds|--help|0|out|usage: zds [--window] [--mute] [--volume N]
zds|--help|0|out|  --version    the show's name and version
zds|--version|0|out|ZDS (Zephrane Demo-System) 1.0
zds|--bogus|2|err|zds: unknown option --bogus
zds|--volume 64|2|err|zds: --volume takes 0 to 63, not 64
zds|--volume -1|2|err|zds: --volume takes 0 to 63, not -1
zds|--volume|2|err|zds: --volume needs a value
zds|--window --volume x|2|err|usage: zds
zds|--chapters|0|out|3:13.52  19352  ride
zds|--start|2|err|zds: --start needs a value
zds|--start 6:24.55|2|err|zds: --start 6:24.55 is past the show's end
zds|--start bridges|2|err|a chapter's name (see --chapters), not bridges
zds-capture|--chapters|0|out|0:00.00      0  create
zds-capture|--start 1:5|2|err|zds-capture: --start takes seconds, m:ss or a chapter's name (see --chapters), not 1:5
zds-capture|--version|0|out|ZDS (Zephrane Demo-System) 1.0
zds-capture|--help|0|out|usage: zds-capture
zds-capture|-h|0|out|  --help         this text
zds-capture|--help|0|out|  --version      the show's name and version
zds-capture|--bogus|2|err|zds-capture: unknown option --bogus
zds-capture|--video v.mp4 --video-size 321x240|2|err|--video-size 321x240 is not 4:3
zds-capture|--video v.mp4 --video-size 160x120|2|err|--video-size 160x120 is smaller than 320x240
zds-capture|--video v.mp4 --video-size big|2|err|--video-size takes WIDTHxHEIGHT, not big
zds-capture|--video v.mp4 --video-preset fastest|2|err|--video-preset takes one of ultrafast
zds-capture|--video v.mp4 --video-fps 0|2|err|zds-capture: --video-fps takes a whole rate of 1 to 120 frames a second, or vga (70.086), not 0
zds-capture|--video v.mp4 --video-fps 500|2|err|--video-fps takes a whole rate of 1 to 120 frames a second, or vga (70.086), not 500
zds-capture|--video v.mp4 --video-fps 59.94|2|err|--video-fps takes a whole rate of 1 to 120 frames a second, or vga (70.086), not 59.94
zds-capture|--video v.mp4 --jobs 0|2|err|zds-capture: --jobs takes 1 to 256 processes, not 0
zds-capture|--video-fps|2|err|zds-capture: --video-fps needs a value
zds-capture|--changes|2|err|zds-capture: --changes needs a value
zds-capture|--changes /proc/changes.txt|1|err|zds-capture: cannot write /proc/changes.txt:
zds-capture|--video /nonexistent/x.mp4|1|err|zds-capture: cannot write the video /nonexistent/x.mp4: No such file or directory
zds-capture|--video /etc|1|err|zds-capture: cannot write the video /etc: Is a directory
zds-capture|--video-exact /nonexistent/x.mkv|1|err|zds-capture: cannot write the exact video /nonexistent/x.mkv: No such file or directory
zds-capture|--video-exact|2|err|zds-capture: --video-exact needs a value
ROWS

if command -v ffmpeg >/dev/null; then
  # A short video closed at 40 s: its progress off a terminal is a line a
  # tenth of the capture, counted to the close; each report line stands on
  # its own; the video line says why it has fewer frames than the capture
  # renders; and the video is there.
  (cd "$work" && "$build/zds-capture" --video "$work/v.mp4" --video-size 320x240 --video-preset ultrafast \
    --jobs 1 --keys close@4000 >/dev/null 2>"$work/err") || fail "a short video: $(tail -n 3 "$work/err")"
  progress='^video: +([0-9]+)% \([0-9]+\.[0-9]{2} of 40\.00 s of show\), [0-9ms]+ spent, about [0-9ms]+ left$'
  last=$(grep -E "$progress" "$work/err" | tail -n 1 | sed -E "s/$progress/\1/")
  [ "${last:-0}" -ge 90 ] || fail "the progress does not count to the close: $(grep '%' "$work/err" | tail -n 1)"
  bad=$(grep -vE "^(run [a-z0-9_]+ ticks [0-9]+-[0-9]+ frames [0-9]+|close at show tick [0-9]+, refresh [0-9]+|rendered .*)$" \
    "$work/err" | grep -vE "$progress" | grep -vE '^video: [0-9]+ frames, ' | head -n 2)
  [ -z "$bad" ] || fail "report lines run together: $bad"
  ended='^video: ([0-9]+) frames, 40\.[0-9]{2} s of show \(the ([0-9]+) refreshes before the music starts are not in it\)$'
  video=$(grep -E "$ended" "$work/err" | sed -E "s/$ended/\1 \2/")
  rendered=$(sed -nE 's/^rendered ([0-9]+) frames in .*/\1/p' "$work/err")
  read -r frames left_out <<<"${video:-0 0}"
  [ $((frames + left_out)) = "${rendered:-none}" ] ||
    fail "the video's frames and those left out are not the frames rendered: $(grep -E '^(video: [0-9]|rendered)' "$work/err")"
  [ -s "$work/v.mp4" ] || fail "no video"
  [ -z "$(ls "$work" | grep tmp)" ] || fail "working files left behind: $(ls "$work")"

  # An ffmpeg that fails: its own words, exit 1, no video left behind.
  mkdir "$work/bin"
  printf '#!/bin/sh\necho "ffmpeg here: this encoder is out of order" >&2\nexit 1\n' >"$work/bin/ffmpeg"
  chmod +x "$work/bin/ffmpeg"
  (cd "$work" && PATH="$work/bin:$PATH" "$build/zds-capture" --video "$work/failed.mp4" --video-size 320x240 \
    --keys close@100 >/dev/null 2>"$work/err_ffmpeg")
  status=$?
  [ $status = 1 ] || fail "ffmpeg failing: exit $status"
  grep -q 'this encoder is out of order' "$work/err_ffmpeg" || fail "ffmpeg failing: its words not shown: $(cat "$work/err_ffmpeg")"
  grep -q '^zds-capture: ' "$work/err_ffmpeg" || fail "ffmpeg failing: no reason of zds-capture's own: $(cat "$work/err_ffmpeg")"
  [ -z "$(ls "$work" | grep failed)" ] || fail "ffmpeg failing: files left behind: $(ls "$work")"
fi

if [ $failures -eq 0 ]; then echo "options: all checks passed"; else exit 1; fi
