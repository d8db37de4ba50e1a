#!/usr/bin/env bash
# Starting part-way, seeking and pausing (zds-capture --start and the
# controls of --keys) give the pictures and the sound of the unbroken show:
# at later ticks every picture is the unbroken capture's byte for byte, the
# sound track is its samples from the same tick on, and a pause holds the
# picture and the music and leaves the rest of the show as it was.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
capture=$build/zds-capture
end=38455  # the show's last tick

# Five ticks from a landing tick on, inside the show.
later() {  # $1: landing tick
  local t list=""
  for t in $1 $(($1 + 1)) $(($1 + 50)) $(($1 + 333)) $(($1 + 777)); do
    [ "$t" -lt "$end" ] && list="$list,$t"
  done
  echo "${list#,}"
}

# The rows: a name, the landing tick, the options that get there. The
# chapters come from --chapters; the other starts lie inside every run (the
# ride's early, middle and late, the shadows'); the seeks go forward and
# back, by 5 s and 30 s and by chapter, inside runs and across them.
rows=$(mktemp -p "$work")
"$capture" --chapters | while read -r _ tick name _; do echo "chapter_$name $tick --start $name"; done >"$rows"
cat >>"$rows" <<'ROWS'
in_create 1234 --start 12.34
in_logo 2555 --start 0:25.55
in_steal 3480 --start 34.8
in_meeting 6000 --start 1:00
in_wobbler1 7500 --start 75
in_villain 8100 --start 81
in_hitcar 10150 --start 101.5
in_wobbler2 11500 --start 1:55
in_bridge 14500 --start 145
in_return 16300 --start 2:43
in_wobbler3 18800 --start 188
in_ride_early 19900 --start 199
in_ride_middle 27777 --start 277.77
in_ride_late 34800 --start 348
in_shadows 37000 --start 370
right_in_meeting 5500 --keys right@5000
left_in_ride 20500 --keys left@21000
far_right_from_create 3100 --keys shift+right@100
far_left_from_shadows 33000 --keys shift+left@36000
right_then_left 1100 --keys right@1000,left@1600
pgdn_to_logo 2000 --keys pgdn@20
pgup_in_bridge 12326 --keys pgup@13000
home_from_chase 0 --keys home@9000
left_after_start 24000 --start 245 --keys left@24500
ROWS

# The unbroken show's pictures at every row's ticks, and its sound track.
all_ticks=$(while read -r _ land _; do later "$land"; done <"$rows" | tr ',' '\n' | sort -nu | paste -sd,)
"$capture" --frames "$work/plain" --at "$all_ticks" --wav "$work/plain.wav" >/dev/null 2>"$work/plain.err"

# Each row to its last tick and a little more, closed there (and not before
# its last key: a seek back plays from where it lands to that key again).
run_row() {  # $1: name, $2: landing tick, the rest: options
  local name=$1 land=$2 ticks close args=() keys="" item at
  shift 2
  ticks=$(later "$land")
  close=$((${ticks##*,} + 10))
  while [ $# -gt 0 ]; do
    if [ "$1" = --keys ]; then keys="$2,"; shift 2; else args+=("$1"); shift; fi
  done
  for item in ${keys//,/ }; do
    at=${item#*@}
    at=${at##*-}
    [ "$at" -lt "$close" ] || close=$((at + 1))
  done
  keys="${keys}close@$close"
  "$capture" --frames "$work/$name" --at "$ticks" "${args[@]}" --keys "$keys" >"$work/$name.out" \
    2>"$work/$name.err" || echo "exit $?" >"$work/$name.failed"
}
while read -r name land options; do
  # shellcheck disable=SC2086  # the options are words
  run_row "$name" "$land" $options &
  [ "$(jobs -r | wc -l)" -lt 4 ] || wait -n
done <"$rows"
wait

while read -r name land _; do
  if [ -e "$work/$name.failed" ]; then
    fail "$name: $(cat "$work/$name.failed"): $(tail -n 2 "$work/$name.err")"
    continue
  fi
  for t in $(later "$land" | tr ',' ' '); do
    picture=$(printf '%07u.png' "$t")
    cmp -s "$work/$name/$picture" "$work/plain/$picture" || fail "$name: the picture at $t is not the unbroken show's"
  done
done <"$rows"

# The sound from a start: the unbroken track's samples from that tick on
# (a WAV's samples start at byte 44; a tick is 441 frames of 4 bytes).
samples_equal() {  # $1: wav, $2: tick it starts at, $3: bytes to compare
  cmp -s -n "$3" <(tail -c +45 "$1") <(tail -c +$((45 + $2 * 441 * 4)) "$work/plain.wav")
}
"$capture" --start 250 --wav "$work/start.wav" --keys close@26000 >/dev/null 2>&1
samples_equal "$work/start.wav" 25000 $((1000 * 441 * 4)) || fail "the sound from --start 250 is not the show's from 250 s"
# After a seek back the sound goes on from where the seek lands.
"$capture" --wav "$work/seek.wav" --keys left@3000,close@3500 >/dev/null 2>&1
cmp -s -n $((3000 * 441 * 4)) <(tail -c +45 "$work/seek.wav") <(tail -c +45 "$work/plain.wav") ||
  fail "the sound before a seek is not the show's"
cmp -s -n $((1000 * 441 * 4)) <(tail -c +$((45 + 3000 * 441 * 4)) "$work/seek.wav") \
  <(tail -c +$((45 + 2500 * 441 * 4)) "$work/plain.wav") || fail "the sound after a seek back is not the show's from where it lands"

# A pause of 50 refreshes at 60 s: the --changes lines hold the picture
# still at one tick for those refreshes, the sound track has nothing for
# them (it is the unbroken one), every picture is the unbroken show's, and
# the show ends at its usual tick.
"$capture" --frames "$work/paused" --at "$all_ticks" --wav "$work/paused.wav" --changes "$work/paused.changes" \
  --keys pause@6000/50 >/dev/null 2>"$work/paused.err"
held=$(awk '!/^#/ && $2 == prev && $3 == 0 { n++ } { prev = $2 } END { print n + 0 }' "$work/paused.changes")
[ "$held" -ge 50 ] || fail "a pause of 50 refreshes held the picture for $held"
cmp -s "$work/paused.wav" "$work/plain.wav" || fail "a pause changed the sound track"
for p in "$work"/plain/*.png; do
  cmp -s "$p" "$work/paused/$(basename "$p")" || { fail "after a pause the picture $(basename "$p") differs"; break; }
done
grep -q '^run shadows_run ticks [0-9]*-'"$end"' ' "$work/paused.err" || fail "a paused show does not end at $end: $(grep shadows_run "$work/paused.err")"

# Bad starts are usage errors that name them.
for bad in -1 abc 1:75 6:25 9999 ride2 1.234; do
  status=0
  "$capture" --start "$bad" >/dev/null 2>"$work/bad.err" || status=$?
  [ "$status" = 2 ] && grep -qF -- "$bad" "$work/bad.err" || fail "--start $bad: exit $status, $(head -n 1 "$work/bad.err")"
done

[ "$failures" = 0 ] || exit 1
echo "starts, seeks and pauses give the unbroken show's pictures and sound"
