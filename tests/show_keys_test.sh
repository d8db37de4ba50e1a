#!/usr/bin/env bash
# The whole show under scripted keys (zds-capture --keys): Esc held inside
# every run, the window closed inside every run, and the volume keys held to
# their limits. The rows run side by side; each is a capture of its own.
set -u
build=${1:?build directory}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
closing='The following may be a DOS/4GW crash, sorry 8)'

# A tick inside each run, as the show plays them without keys.
runs="create_run 1400
steal_run 3600
meeting_run 5900
wobbler_run1 7500
badguy_run 8100
hitcar_run 9600
wobbler_run2 11500
bridge_run 13800
return_run 16800
wobbler_run3 18800"

# One capture with its keys; its console lines, report and exit status in
# $work/NAME.{out,err,rc}.
capture() {  # $1: row name, $2: keys
  ( cd "$work" && "$build/zds-capture" --keys "$2" >"$work/$1.out" 2>"$work/$1.err"; echo $? >"$work/$1.rc" )
}
run_line() {  # $1: row, $2: run name -> "first last frames", empty when it did not end
  awk -v n="$2" '$1 == "run" && $2 == n { split($4, t, "-"); print t[1], t[2], $6 }' "$work/$1.err"
}
ended_normally() {  # $1: row
  [ "$(cat "$work/$1.rc")" = 0 ] || { fail "$1: exit $(cat "$work/$1.rc"): $(tail -n 2 "$work/$1.err")"; return 1; }
  tail -c 52 "$work/$1.out" | grep -qF "$closing" || fail "$1: no closing lines"
  grep -q 'runtime error\|AddressSanitizer\|LeakSanitizer' "$work/$1.err" && fail "$1: sanitizer report"
  return 0
}

# ---- the rows, all at once
while read -r name at; do
  # Esc inside the run, then again inside the ride (at ride tick ~400) and
  # inside the shadows scene, so that the row ends soon.
  capture "esc_$name" "esc@$at-$((at + 3)),esc@$((at + 400))-$((at + 403)),esc@$((at + 1200))-$((at + 1203))" &
  capture "close_$name" "close@$at" &
done <<<"$runs"
# Esc at the start and nothing more: the ride plays its 78 messages and the
# shadows scene its 35 seconds.
capture esc_whole "esc@100-103" &
# Esc inside the ride only once it has played a while (after a first Esc to
# reach it): one message a frame to its end, then the whole shadows scene.
capture esc_coaster_run "esc@100-103,esc@5100-5103" &
capture close_coaster_run "esc@100-103,close@3000" &
capture close_shadows_run "esc@100-103,esc@600-603,close@1500" &
# The volume: kp- held 300 ticks from 32 (to 0, and no further), then kp+
# held 300 ticks (to 63, and no further); the show closed at 1500.
( cd "$work" && "$build/zds-capture" --wav "$work/plain.wav" --keys close@1500 >/dev/null 2>&1 ) &
( cd "$work" && "$build/zds-capture" --wav "$work/keys.wav" --keys kp-@100-400,kp+@600-900,close@1500 \
    >/dev/null 2>&1 ) &
wait

# ---- Esc inside each story scene and wobbler run
last_story_tick() {  # $1: row -> the tick the last run before the ride ended
  run_line "$1" wobbler_run3 | cut -d' ' -f2
}
while read -r name at; do
  row="esc_$name"
  ended_normally "$row" || continue
  read -r first last _ <<<"$(run_line "$row" "$name")"
  # (a run of several segments takes a frame for each one still due)
  [ -n "${last:-}" ] && [ "$last" -ge "$at" ] && [ "$last" -le $((at + 8)) ] ||
    fail "$row: $name ended at ${last:-never}, not at the Esc ($at)"
  # Every later run before the ride falls through: a frame or two each.
  after=0
  while read -r later _; do
    [ "$after" = 1 ] || { [ "$later" = "$name" ] && after=1; continue; }
    read -r f l _ <<<"$(run_line "$row" "$later")"
    [ -n "${l:-}" ] && [ $((l - f)) -le 4 ] || fail "$row: $later took ${f:-?}-${l:-?}, not a fall-through"
  done <<<"$runs"
  # The ride started afresh at the Esc; the second Esc (its ride tick ~400,
  # message 1 on screen) passes one message a frame: 77 more frames, 110
  # ticks at 70 frames a second.
  read -r rf rl _ <<<"$(run_line "$row" coaster_run)"
  [ -n "${rl:-}" ] && [ $((rl - at - 400)) -ge 105 ] && [ $((rl - at - 400)) -le 116 ] ||
    fail "$row: the ride ended at ${rl:-never}, not 77 frames after its Esc at $((at + 400))"
  read -r sf sl _ <<<"$(run_line "$row" shadows_run)"
  [ -n "${sl:-}" ] && [ "$sl" -ge $((at + 1200)) ] && [ "$sl" -le $((at + 1203)) ] ||
    fail "$row: the shadows scene ended at ${sl:-never}, not at its Esc ($((at + 1200)))"
done <<<"$runs"

# ---- Esc once: the ride's 78 messages and the shadows scene's 35 seconds
if ended_normally esc_whole; then
  read -r f l _ <<<"$(run_line esc_whole coaster_run)"
  [ -n "${l:-}" ] && [ $((l - f)) -ge 15597 ] && [ $((l - f)) -le 15603 ] ||
    fail "esc_whole: the ride took ${f:-?}-${l:-?}, not 15,600 ticks"
  read -r f l _ <<<"$(run_line esc_whole shadows_run)"
  [ -n "${l:-}" ] && [ $((l - f)) -ge 3500 ] && [ $((l - f)) -le 3503 ] ||
    fail "esc_whole: the shadows scene took ${f:-?}-${l:-?}, not 3,500 ticks"
fi

# ---- Esc inside the ride: message 25 on screen at ride tick ~5000, so 53
#      frames to its end; then the whole shadows scene.
if ended_normally esc_coaster_run; then
  read -r f l _ <<<"$(run_line esc_coaster_run coaster_run)"
  [ -n "${l:-}" ] && [ $((l - 5100)) -ge 70 ] && [ $((l - 5100)) -le 80 ] ||
    fail "esc_coaster_run: the ride ended at ${l:-never}, not 53 frames after its Esc at 5100"
  read -r f l _ <<<"$(run_line esc_coaster_run shadows_run)"
  [ -n "${l:-}" ] && [ $((l - f)) -ge 3500 ] && [ $((l - f)) -le 3503 ] ||
    fail "esc_coaster_run: the shadows scene took ${f:-?}-${l:-?}, not 3,500 ticks"
fi

# ---- the window closed inside each run: the normal shut-down at that
#      refresh, nothing drawn after it
for row in $(echo "$runs" | awk '{ print "close_" $1 }') close_coaster_run close_shadows_run; do
  ended_normally "$row" || continue
  read -r tick refresh <<<"$(awk '$1 == "close" { print $5, $7 }' "$work/$row.err" | tr -d ,)"
  rendered=$(awk '$1 == "rendered" { print $2 }' "$work/$row.err")
  [ -n "${tick:-}" ] && [ "${rendered:-x}" = "$refresh" ] ||
    fail "$row: closed at tick ${tick:-?} refresh ${refresh:-?}, but $rendered frames rendered"
done
while read -r name at; do
  read -r tick _ <<<"$(awk '$1 == "close" { print $5 }' "$work/close_$name.err" | tr -d ,)"
  [ -n "${tick:-}" ] && [ "$tick" -ge "$at" ] && [ "$tick" -le $((at + 2)) ] ||
    fail "close_$name: closed at show tick ${tick:-never}, not at $at"
  [ -z "$(run_line "close_$name" "$name")" ] || fail "close_$name: $name played to its end"
done <<<"$runs"

# ---- the volume: 0 is silent, 63 the loudest, neither wraps
if ! command -v sox >/dev/null; then
  echo "  (no sox: the volume's levels are not measured)"
  if [ $failures -eq 0 ]; then echo "show keys: all checks passed"; else echo "show keys: $failures failed"; exit 1; fi
  exit 0
fi
rms() {  # $1: file, $2: start s, $3: length s
  sox "$1" -n trim "$2" "$3" stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'
}
p1=$(rms "$work/plain.wav" 0.1 0.9); k1=$(rms "$work/keys.wav" 0.1 0.9)
k0=$(rms "$work/keys.wav" 4.5 1.3)
p63=$(rms "$work/plain.wav" 9.5 5); k63=$(rms "$work/keys.wav" 9.5 5)
echo "  volume 32: $k1 (plain $p1); held to 0: $k0; held to 63: $k63 (plain $p63)"
awk -v p1="$p1" -v k1="$k1" -v k0="$k0" -v p63="$p63" -v k63="$k63" 'BEGIN {
  ok = p1 > 0.001 && k1 == p1 && k0 == 0 && k63 > 1.8 * p63 && k63 < 2.1 * p63
  exit !ok
}' || fail "the volume keys: at 32 $k1 against $p1, at 0 $k0, at 63 $k63 against $p63 (100 / 51 expected)"

if [ $failures -eq 0 ]; then echo "show keys: all checks passed"; else echo "show keys: $failures failed"; exit 1; fi
