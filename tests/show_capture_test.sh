#!/usr/bin/env bash
# The whole show through zds-capture, end to end: the console lines of a
# normal start and end, the run report, repeatable pictures, and the error
# path when the module, the font or the loader picture is missing or damaged.
# Its first capture also writes the refreshes' changes for the continuity check.
set -u
# The captures run from other directories, so a relative build path is made whole first.
build=$(cd "${1:?build directory}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expected_console() {  # $1: the volume hint's square
  printf 'ZDS  --- -- - Zephrane Demo-System.\n'
  printf '\n]  Allocating Aligned Memory.'
  printf '\n]  Initializing Vesa 2 System.'
  printf '\n]  Kicking MIDAS  -  Hmm, It Looks Alive.'
  printf '\n]  Telling MIDAS about our module.'
  printf '\n]  Installing Keyboard Handler.'
  printf '\n   %b Use the '"'"'+'"'"' and '"'"'-'"'"' keys to adjust the volume along the program.' "$1"
  printf '\nThe End!'
  printf '\nThe following may be a DOS/4GW crash, sorry 8)\n\n'
}

# The show's regression table: a picture inside every run, each where the
# run shows what it is about, and the whole sound track, against the hashes
# in show_regression.txt of pictures that were looked at. A hash changes only
# on purpose, with the reason in the commit; ZDS_SHOW_FRAMES=DIR writes the
# pictures into DIR as NAME_TICK.png and prints the table they give.
table="$(cd "$(dirname "$0")" && pwd)/show_regression.txt"
regression_shots="create_run 1500
steal_run 3600
meeting_run 5500
wobbler_run1 7550
badguy_run 8200
hitcar_run 10150
wobbler_run2 11500
bridge_run 13000
return_run 16300
wobbler_run3 18800
coaster_run 22000
shadows_run 36000"

# The whole show takes a while under the sanitizers: three whole captures,
# side by side, serve every check below that needs one.
shots="--every 500 --at 2050,2090,2200,2400,2700,$(echo "$regression_shots" | cut -d' ' -f2 | paste -sd,)"

# The three whole captures run side by side: the first with its pictures and
# sound, the second again for the same pictures, the third from a copy of the
# program and its data, started elsewhere in the C locale.
mkdir -p "$work/copy"
cp "$build/zds-capture" "$work/copy/"
cp -r "$build/scenes" "$build/textures" "$build/music" "$work/copy/"
( cd "$work" && LC_ALL=C.UTF-8 "$build/zds-capture" --frames "$work/a" $shots --wav "$work/show.wav" \
    --changes "$work/changes" >"$work/out" 2>"$work/err" ) &
first=$!
( cd "$work" && "$build/zds-capture" --frames "$work/b" $shots >/dev/null 2>&1 ) &
second=$!
( cd / && LC_ALL=C "$work/copy/zds-capture" >"$work/out_c" 2>/dev/null ) &
third=$!

# 1. The whole show: console lines exactly, then the run report on stderr.
wait $first
rc=$?
[ $rc -eq 0 ] || fail "zds-capture exited $rc: $(tail -n 3 "$work/err")"
expected_console '\xe2\x96\xa0' >"$work/expected"
cmp -s "$work/out" "$work/expected" || { fail "console lines differ (UTF-8)"; diff <(od -c "$work/expected") <(od -c "$work/out") | head -n 20; }
last=$(tail -n 1 "$work/err")
[[ $last =~ ^rendered\ [0-9]+\ frames\ in\ [0-9.]+\ s\ \([0-9]+\ frames/s\)$ ]] || fail "last report line: $last"
bad=$(head -n -1 "$work/err" | grep -vE '^run [a-z0-9_]+ ticks [0-9]+-[0-9]+ frames [0-9]+$' | head -n 3)
[ -z "$bad" ] || fail "unexpected report lines: $bad"
grep '^run ' "$work/err" | sed 's/^/  /'
# Each run lasts its own length, give or take the frame that overshoots its
# end (carried into the next run) - about a tick and a half at 70 frames a second.
runs=$(grep '^run ' "$work/err" | awk '{ split($4, t, "-"); printf "%s %d\n", $2, t[2] - t[1] }')
expected_runs="create_run 2800
steal_run 1700
meeting_run 2780
wobbler_run1 570
badguy_run 575
hitcar_run 2400
wobbler_run2 1500
bridge_run 3075
return_run 2900
wobbler_run3 1050
coaster_run 15600
shadows_run 3500"
[ "$(echo "$runs" | cut -d' ' -f1)" = "$(echo "$expected_runs" | cut -d' ' -f1)" ] ||
  fail "runs in the wrong order or missing: $(echo $runs)"
while read -r name length; do
  got=$(echo "$runs" | awk -v n="$name" '$1 == n { print $2 }')
  [ -n "$got" ] && [ $((got - length)) -le 3 ] && [ $((length - got)) -le 3 ] ||
    fail "$name lasted ${got:-nothing} ticks, not about $length"
done <<<"$expected_runs"
echo "  $last"
# The refreshes' changes and the run report stay in the build for the
# continuity check (tests/continuity_test.sh), which would otherwise make a
# whole capture of its own.
if [ $rc -eq 0 ] && [ -s "$work/changes" ]; then
  mkdir -p "$build/continuity"
  cp "$work/changes" "$build/continuity/changes.txt"
  cp "$work/err" "$build/continuity/runs.txt"
fi

# The regression table. A picture's hash is of its pixels, not of its PNG
# bytes, so only what is on screen counts.
pixels_hash() { convert "$1" -depth 8 rgb:- | sha256sum | cut -d' ' -f1; }
while read -r name tick; do  # each inside its own run, or it no longer shows what it was chosen for
  awk -v n="$name" -v t="$tick" '$1 == "run" && $2 == n { split($4, r, "-"); found = t >= r[1] && t < r[2] }
    END { exit !found }' "$work/err" || fail "tick $tick is not inside $name"
done <<<"$regression_shots"
{
  while read -r name tick; do
    png=$work/a/$(printf '%07d' "$tick").png
    if [ -s "$png" ]; then
      echo "$name $tick $(pixels_hash "$png")"
      [ -n "${ZDS_SHOW_FRAMES:-}" ] && cp "$png" "$ZDS_SHOW_FRAMES/${name}_$tick.png"
    else
      echo "$name $tick none"
    fi
  done <<<"$regression_shots"
  if [ -s "$work/show.wav" ]; then
    echo "sound_track - $(sha256sum <"$work/show.wav" | cut -d' ' -f1)"
  else
    echo "sound_track - none"
  fi
} >"$work/table"
if [ -n "${ZDS_SHOW_FRAMES:-}" ]; then
  echo "  the table of these pictures (in $ZDS_SHOW_FRAMES) and sound track:"
  sed 's/^/    /' "$work/table"
fi
if ! cmp -s "$work/table" "$table"; then
  fail "the show differs from its regression table ($table):"
  LC_ALL=C join -a 1 -a 2 -e missing -o 0,1.2,2.2 <(awk '{ print $1 "@" $2, $3 }' "$table" | LC_ALL=C sort) \
    <(awk '{ print $1 "@" $2, $3 }' "$work/table" | LC_ALL=C sort) |
    awk '$2 != $3 { sub("@", " at ", $1); print "  " $1 ": table " $2 ", now " $3 }'
fi
[ -s "$work/a/loader.png" ] || fail "no loader picture"
# The ride's background puts its palette up while the loader is still shown.
"$build/loader_picture_check" "$build/textures/loading.gif" "$work/a/loader.png" "$build/textures/roller2.gif" |
  sed 's/^/  loader.png: /'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "the loader picture is not the background with the log lines (in the ride's palette)"

# 2. Two captures of the same ticks give the same pictures, byte for byte.
wait $second || fail "second capture failed"
diff -r "$work/a" "$work/b" >/dev/null || fail "two captures differ"

# 3. The data beside the program, not in the current directory; a console
#    that is not UTF-8 gets the code-page byte 0xFE; and the module missing
#    from the data is fatal.
wait $third || fail "capture from another directory in the C locale failed"
expected_console '\xfe' >"$work/expected_c"
cmp -s "$work/out_c" "$work/expected_c" || fail "console lines differ (C locale)"
rm "$work/copy/music/ducksin.xm"
( cd "$work" && "$work/copy/zds-capture" >/dev/null 2>"$work/err_missing" )
rc=$?
[ $rc -eq 1 ] || fail "a missing module exited $rc, not 1"
printf '%s\nGarrow Error : Vould not load module\n\n' "$work/copy/music/ducksin.xm: does not exist" \
  >"$work/expected_missing"
cmp -s "$work/err_missing" "$work/expected_missing" || fail "missing module: $(cat "$work/err_missing")"

# 4. Not an XM module: refused as the kit refused it.
printf 'IMPM not an xm module at all' >"$work/copy/music/ducksin.xm"
( cd "$work" && "$work/copy/zds-capture" >/dev/null 2>"$work/err_bad" )
rc=$?
printf '%s\nGarrow Error : Vould not load module\n\n' "$work/copy/music/ducksin.xm: is not an XM module" \
  >"$work/expected_bad"
[ $rc -eq 1 ] && cmp -s "$work/err_bad" "$work/expected_bad" || fail "a non-XM module: rc $rc, $(cat "$work/err_bad")"

# 5. The font or the loader picture missing or cut short: fatal, naming the file.
cp "$build/music/ducksin.xm" "$work/copy/music/"
# $1: what, $2: the message after "Garrow Error : ", $3: the file under the
# copy and the reason, on the line before it.
expect_fatal() {
  ( cd "$work" && "$work/copy/zds-capture" >/dev/null 2>"$work/err_data" )
  local rc=$?
  printf '%s\nGarrow Error : %s\n\n' "$work/copy/$3" "$2" >"$work/expected_data"
  [ $rc -eq 1 ] && cmp -s "$work/err_data" "$work/expected_data" || fail "$1: rc $rc, $(cat "$work/err_data")"
}
mv "$work/copy/textures/standard.aft" "$work/font"
expect_fatal "no font" 'Unable to load file : textures\standard.aft' 'textures/standard.aft: does not exist'
head -c 100 "$work/font" >"$work/copy/textures/standard.aft"
expect_fatal "a short font" 'Font file too short : textures\standard.aft' \
  'textures/standard.aft: is cut short at byte 100'
cp "$work/font" "$work/copy/textures/standard.aft"
head -c 2000 "$build/textures/loading.gif" >"$work/copy/textures/loading.gif"
expect_fatal "a truncated loader picture" 'PIX internal error, file : textures\loading.gif' \
  'textures/loading.gif: is cut short at byte 2000'

cp "$build/textures/loading.gif" "$work/copy/textures/"

# 6. The first act's files: a scene, the emblem's side picture or the logo
#    missing is fatal, naming the file; the logo only when its turn comes.
for f in scenes/firsts.3ds textures/zephr2.gif textures/logo.gif; do
  mv "$work/copy/$f" "$work/moved"
  case $f in
    scenes/*) expect_fatal "no $f" "Cant open ${f//\//\\} !" "$f: does not exist" ;;
    *) expect_fatal "no $f" "Unable to load file : ${f//\//\\}" "$f: does not exist" ;;
  esac
  mv "$work/moved" "$work/copy/$f"
done

# The ride's pictures, named as the ride names them.
for f in roller1 roller2; do
  mv "$work/copy/textures/$f.gif" "$work/moved"
  case $f in
    roller1) expect_fatal "no $f.gif" 'Unable to load file : TEXTURES//roller1.GIF' \
      'textures/roller1.GIF: does not exist' ;;
    *) expect_fatal "no $f.gif" 'Unable to load file : textures\roller2.gif' 'textures/roller2.gif: does not exist' ;;
  esac
  mv "$work/moved" "$work/copy/textures/$f.gif"
done

# 7. The logo comes out of black only through its palette fade: written to
#    the screen under a black palette (black pictures a second into it),
#    dim half way through the fade, whole at the hold.
brightest() { convert "$1" -colorspace Gray -format '%[fx:maxima]' info: 2>/dev/null; }
[ "$(brightest "$work/a/0002050.png")" = 0 ] && [ "$(brightest "$work/a/0002090.png")" = 0 ] ||
  fail "the logo shows before its fade"
half=$(convert "$work/a/0002200.png" -colorspace Gray -format '%[fx:mean]' info:)
whole=$(convert "$work/a/0002400.png" -colorspace Gray -format '%[fx:mean]' info:)
awk -v h="$half" -v w="$whole" 'BEGIN { exit !(w > 0 && h > 0.3 * w && h < 0.7 * w) }' ||
  fail "the logo's fade: mean $half half way, $whole whole"
cmp -s "$work/a/0002400.png" "$work/a/0002700.png" || fail "the logo changes during its hold"

if [ $failures -eq 0 ]; then echo "show capture: all checks passed"; else echo "show capture: $failures failed"; exit 1; fi
