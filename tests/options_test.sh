#!/usr/bin/env bash
# The programs' options: zds and zds-capture answer --help and --version
# before anything starts; an unknown option or a bad value is a usage error
# (exit 2) that prints the usage and starts nothing. And a short video's
# progress report, and ffmpeg's failure.
set -u
build=${1:?build directory}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# program, arguments, exit status, text its output must hold (stdout, or
# stderr for a usage error), and no console line of the show.
while IFS='|' read -r program args want_status want_text; do
  out=$(cd / && "$build/$program" $args 2>&1)
  status=$?
  [ "$status" = "$want_status" ] || fail "$program $args: exit $status, not $want_status"
  grep -qF -- "$want_text" <<<"$out" || fail "$program $args: no \"$want_text\" in: $(head -n 2 <<<"$out")"
  grep -q 'Allocating Aligned Memory' <<<"$out" && fail "$program $args: the show started"
done <<'ROWS'
zds|--help|0|usage: zds [--window] [--mute] [--volume N]
zds|--version|0|ZDS (Zephrane Demo-System) 1.0
zds|--bogus|2|zds: unknown option --bogus
zds|--volume 64|2|zds: --volume takes 0 to 63, not 64
zds|--volume -1|2|zds: --volume takes 0 to 63, not -1
zds|--volume|2|zds: --volume needs a value
zds|--window --volume x|2|usage: zds
zds-capture|--version|0|ZDS (Zephrane Demo-System) 1.0
zds-capture|--help|0|usage: zds-capture
zds-capture|--bogus|2|zds-capture: unknown option --bogus
zds-capture|--video v.mp4 --video-size 321x240|2|--video-size 321x240 is not 4:3
zds-capture|--video v.mp4 --video-size 160x120|2|--video-size 160x120 is smaller than 320x240
zds-capture|--video v.mp4 --video-size big|2|--video-size takes WIDTHxHEIGHT, not big
zds-capture|--video v.mp4 --video-preset fastest|2|--video-preset takes one of ultrafast
zds-capture|--changes|2|zds-capture: --changes needs a value
zds-capture|--changes /proc/changes.txt|1|zds-capture: cannot write /proc/changes.txt:
ROWS

# A short video: its progress off a terminal is a line a tenth of the show,
# each report line stands on its own, and the video is there.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if command -v ffmpeg >/dev/null; then
  ( cd "$work" && "$build/zds-capture" --video "$work/v.mp4" --video-size 320x240 --video-preset ultrafast \
      --keys close@4000 >/dev/null 2>"$work/err" ) || fail "a short video: $(tail -n 3 "$work/err")"
  grep -q '^video:  10% of the show (.* s), [0-9ms]* spent, about [0-9ms]* left$' "$work/err" ||
    fail "no progress line at a tenth of the show: $(head -n 3 "$work/err")"
  bad=$(grep -vE '^(run [a-z0-9_]+ ticks [0-9]+-[0-9]+ frames [0-9]+|video: .*|close at show tick [0-9]+, refresh [0-9]+|rendered .*)$' \
    "$work/err" | head -n 2)
  [ -z "$bad" ] || fail "report lines run together: $bad"
  [ -s "$work/v.mp4" ] || fail "no video"
  # ffmpeg that cannot write: its own words, exit 1, nothing left behind.
  ( cd "$work" && "$build/zds-capture" --video /proc/zds.mp4 --video-size 320x240 --video-preset ultrafast \
      --keys close@100 >/dev/null 2>"$work/err_ffmpeg" )
  status=$?
  [ $status = 1 ] || fail "ffmpeg failing: exit $status"
  grep -q '/proc/zds.mp4' "$work/err_ffmpeg" || fail "ffmpeg failing: its reason not shown: $(cat "$work/err_ffmpeg")"
  [ ! -e /proc/zds.mp4 ] || fail "ffmpeg failing: a video left behind"
fi

if [ $failures -eq 0 ]; then echo "options: all checks passed"; else exit 1; fi
