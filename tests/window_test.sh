#!/usr/bin/env bash
# The live machine in a real window under Xvfb: the test card is shown at 4:3,
# letterboxed; closing the window and Ctrl+C both end through the normal
# shut-down with status 0; zds itself plays the show and ends cleanly when its
# window is closed.
set -u
build=${1:?build directory}
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed"; exit 1; }
work=$(mktemp -d)
# Xvfb picks a free display itself and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
n=$(head -n 1 "$work/display")
[ -n "$n" ] || { echo "FAIL: Xvfb did not start: $(tail -n 2 "$work/xvfb.log")"; exit 1; }
export DISPLAY=":$n" SDL_AUDIODRIVER=dummy
# In a sanitised build: the X, D-Bus and GL libraries SDL loads keep a few
# allocations to the end (some from modules already unloaded, so they cannot
# be named in a suppression); the show's own memory is checked by the others.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wait_for_window() {  # $1: pid
  for _ in $(seq 200); do
    "$build/x11_close" --find ZDS && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

wait_exit() {  # $1: pid; sets status to its exit status, or "hung"
  for _ in $(seq 100); do
    state=$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)
    if [ -z "$state" ] || [ "$state" = Z ]; then wait "$1"; status=$?; return; fi
    sleep 0.1
  done
  kill -9 "$1"; wait "$1" 2>/dev/null; status=hung
}

pixel() { /usr/bin/convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }

# 1. The test card at 4:3 on a 1280 x 720 screen: 960 x 720 from x = 160.
"$build/window_probe" 60 >"$work/probe.out" 2>"$work/probe.err" &
probe=$!
if wait_for_window $probe; then
  sleep 1.5
  import -window root "$work/shot.png"
  cp "$work/shot.png" "$build/window_test_shot.png"
  while read -r x y want what; do
    got=$(pixel "$x" "$y")
    [ "$got" = "$want" ] || fail "$what at $x,$y is $got, not $want"
  done <<'POINTS'
80 360 0,0,0 left letterbox
1200 360 0,0,0 right letterbox
400 180 255,0,0 top-left quadrant
880 180 0,255,0 top-right quadrant
400 540 0,0,255 bottom-left quadrant
880 540 255,255,255 bottom-right quadrant
162 2 255,0,0 picture's top-left corner
1117 717 255,255,255 picture's bottom-right corner
POINTS
  "$build/x11_close" ZDS || fail "could not close the window"
else
  fail "the probe's window never appeared: $(tail -n 3 "$work/probe.err")"
fi
wait_exit $probe
[ "$status" = 0 ] || fail "closing the window: exit $status"
grep -q 'The End!' "$work/probe.out" || fail "closing the window skipped the shut-down"
grep -q 'ran out of time' "$work/probe.out" && fail "the window did not close the show"

# 2. Ctrl+C in the terminal.
"$build/window_probe" 60 >"$work/probe2.out" 2>"$work/probe2.err" &
probe=$!
wait_for_window $probe || fail "second window never appeared"
kill -INT $probe
wait_exit $probe
[ "$status" = 0 ] || fail "Ctrl+C: exit $status"
grep -q 'The End!' "$work/probe2.out" || fail "Ctrl+C skipped the shut-down"

# 3. The ticks follow the sound actually played. SDL's disk driver writes
#    what it plays to a file; told to take 8 ms per 512-frame buffer, it
#    plays some 45% faster than real time, so ticks from the wall clock would
#    sound about 190,000 frames. 300 ticks from the module's start must have
#    sounded 300 x 441 frames, less up to two ticks (the first tick's phase,
#    the note's soft start) and a buffer (a sanitised build on a loaded
#    machine has come out 1,378 frames short), plus the device's latency and
#    what plays while the stop reaches the audio thread (a refresh and a
#    buffer or two: eight buffers leave room for a slow, sanitised build on a
#    loaded machine).
SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=8 SDL_DISKAUDIOFILE="$work/sound.raw" "$build/window_probe" 3 >/dev/null 2>"$work/disk.err"
frames=$("$build/audio_span" "$work/sound.raw")
if [ "${frames:-0}" -lt $((132300 - 2 * 441 - 512)) ] || [ "${frames:-0}" -gt $((132300 + 441 + 8 * 512)) ]; then
  fail "300 ticks sounded $frames frames, not about 132300"
fi
echo "  300 ticks sounded $frames frames (300 x 441 = 132300)"

# 4. zds itself loads the show and plays it; closing its window a few
#    seconds in ends it through the normal shut-down. (The whole show, end to
#    end, is the capture test's: here it would take the show's own length.)
"$build/zds" >"$work/zds.out" 2>"$work/zds.err" &
zds=$!
if wait_for_window $zds; then
  sleep 5
  kill -0 $zds 2>/dev/null || fail "zds ended by itself: $(tail -n 3 "$work/zds.err")"
  "$build/x11_close" ZDS || fail "could not close the show's window"
else
  fail "the show's window never appeared: $(tail -n 3 "$work/zds.err")"
fi
wait_exit $zds
[ "$status" = 0 ] || fail "zds exit $status: $(tail -n 3 "$work/zds.err")"
tail -c 52 "$work/zds.out" | grep -q 'The following may be a DOS/4GW crash, sorry 8)' || fail "zds closing line missing"

# 4b. Ctrl+C as soon as its window appears, while the loader screen is up:
#     the same normal shut-down. (A close message sent to the window in its
#     first moments, before it is first shown, does not reach the show.)
"$build/zds" >"$work/zds_loading.out" 2>"$work/zds_loading.err" &
zds=$!
if wait_for_window $zds; then
  kill -INT $zds
else
  fail "the show's window never appeared (loading): $(tail -n 3 "$work/zds_loading.err")"
fi
wait_exit $zds
[ "$status" = 0 ] || fail "closed while loading: exit $status: $(tail -n 3 "$work/zds_loading.err")"
grep -q 'The End!' "$work/zds_loading.out" || fail "closed while loading: the shut-down skipped"
tail -c 52 "$work/zds_loading.out" | grep -q 'The following may be a DOS/4GW crash, sorry 8)' ||
  fail "closed while loading: closing line missing"

# 4c. --window starts in a window of 960 x 720 (full screen covers the whole
#     1280 x 720 screen); --mute plays on the silent clock, sending nothing to
#     the sound device.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/mute.raw" "$build/zds" --window --mute >"$work/zds_window.out" \
  2>"$work/zds_window.err" &
zds=$!
if wait_for_window $zds; then
  sleep 2
  size=$("$build/x11_close" --size ZDS)
  [ "$size" = 960x720 ] || fail "--window: the window is $size, not 960x720"
  "$build/x11_close" ZDS || fail "could not close the --window show"
else
  fail "--window: no window: $(tail -n 3 "$work/zds_window.err")"
fi
wait_exit $zds
[ "$status" = 0 ] || fail "--window --mute: exit $status: $(tail -n 3 "$work/zds_window.err")"
[ ! -s "$work/mute.raw" ] || fail "--mute: $(stat -c %s "$work/mute.raw") bytes went to the sound device"
grep -q 'No sound device' "$work/zds_window.err" && fail "--mute: reported as a missing sound device"
tail -c 52 "$work/zds_window.out" | grep -q 'The following may be a DOS/4GW crash, sorry 8)' ||
  fail "--window --mute: closing line missing"

# 4d. --start and the playback keys: started at the ride, the music is the
#     module's from the ride's tick to the sample (the capture's sound track
#     from there); Space holds the picture and Space again lets it go on; a
#     seek back (Home) and forward (Right, PgDn) and closing the window end
#     through the normal shut-down.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/start.raw" "$build/zds" --window --start ride >"$work/zds_start.out" \
  2>"$work/zds_start.err" &
zds=$!
if wait_for_window $zds; then
  # Loading and running ahead to the ride take seconds in a sanitized build,
  # and keys wait till the show has landed: Space is pressed once the ride's
  # music is heard.
  for _ in $(seq 120); do
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[-8192:]; sys.exit(0 if any(d) else 1)' \
      "$work/start.raw" 2>/dev/null && break
    sleep 0.25
  done
  sleep 0.5
  "$build/x11_close" --key space ZDS
  sleep 0.5
  import -window root "$work/paused1.png"
  sleep 1
  import -window root "$work/paused2.png"
  "$build/x11_close" --key space ZDS
  sleep 1
  import -window root "$work/going.png"
  cmp -s "$work/paused1.png" "$work/paused2.png" || fail "Space: the picture did not hold"
  cmp -s "$work/paused2.png" "$work/going.png" && fail "Space again: the picture did not go on"
  for key in Home Right Next; do
    "$build/x11_close" --key "$key" ZDS
    sleep 0.5
  done
  kill -0 $zds 2>/dev/null || fail "the show ended on the seek keys: $(tail -n 3 "$work/zds_start.err")"
  "$build/x11_close" ZDS || fail "could not close the --start show"
else
  fail "--start: no window: $(tail -n 3 "$work/zds_start.err")"
fi
wait_exit $zds
[ "$status" = 0 ] || fail "--start: exit $status: $(tail -n 3 "$work/zds_start.err")"
[ "$(grep -c 'Allocating Aligned Memory' "$work/zds_start.out")" = 1 ] || fail "--start: the console lines are not the show's"
tail -c 52 "$work/zds_start.out" | grep -q 'The following may be a DOS/4GW crash, sorry 8)' ||
  fail "--start: closing line missing"
"$build/zds-capture" --start ride --wav "$work/ride.wav" --keys close@19452 >/dev/null 2>&1
python3 - "$work/start.raw" "$work/ride.wav" <<'PY' || fail "--start ride: the music is not the module's from the ride"
import sys
live = open(sys.argv[1], "rb").read()
wav = open(sys.argv[2], "rb").read()[44:]
def first_sound(b):
    return next((i for i in range(0, len(b), 4) if b[i:i + 4] != bytes(4)), None)
a, b = first_sound(live), first_sound(wav)
half = 44100 // 2 * 4  # half a second of sound
sys.exit(0 if a is not None and b is not None and live[a:a + half] == wav[b:b + half] else 1)
PY

# 5. No display at all: the fatal-error path, with a reason.
env -u DISPLAY -u WAYLAND_DISPLAY "$build/zds" >/dev/null 2>"$work/nodisplay.err"
status=$?
[ $status = 1 ] || fail "no display: exit $status"
grep -q '^Garrow Error : No display available: ' "$work/nodisplay.err" || fail "no display: $(head -n 2 "$work/nodisplay.err")"

if [ $failures -eq 0 ]; then echo "live window: all checks passed"; else exit 1; fi
