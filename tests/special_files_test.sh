#!/usr/bin/env bash
# A data file that is not a file the show can read: a folder, a link to
# /dev/zero or /dev/null, a FIFO, an unreadable or empty file, a link to
# nothing and a loop of links, for a scene, a picture, the font and the
# module. Each row ends promptly (never reads endlessly or waits on the FIFO)
# with exit 1, the show's own message unchanged, and on the line before it
# the path as found on disk and what is wrong with it.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/data/scenes" "$work/data/textures" "$work/data/music"
cp "$build/zds-capture" "$work/data/"
cp "$build"/scenes/*.3ds "$work/data/scenes/"
cp "$build"/textures/*.gif "$build/textures/standard.aft" "$work/data/textures/"
cp "$build/music/ducksin.xm" "$work/data/music/"

# FILE|MESSAGE for a file that cannot be read, and MESSAGE for one that is empty.
files='music/ducksin.xm|Vould not load module|Vould not load module
textures/standard.aft|Unable to load file : textures\standard.aft|Font file too short : textures\standard.aft
textures/loading.gif|Unable to load file : textures\loading.gif|PIX internal error, file : textures\loading.gif
scenes/baddy.3ds|Cant open scenes\baddy.3ds !|'

# KIND|REASON the line before the message ends with.
kinds='folder|: is a directory
zero|: is a character device, not a regular file
null|: is a character device, not a regular file
fifo|: is a FIFO, not a regular file
unreadable|: permission denied
empty|: is empty
dangling|: is a link to nothing
loop|: is a loop of links'

while IFS='|' read -r file message empty_message; do
  while IFS='|' read -r kind reason; do
    want=$message
    if [ "$kind" = empty ]; then
      # An empty scene reads as one with nothing in it: its lookups fail, not its read.
      [ -n "$empty_message" ] || continue
      want=$empty_message
    fi
    as=()
    if [ "$kind" = unreadable ] && [ "$(id -u)" -eq 0 ]; then
      # chmod 000 does not stop root: the row runs as nobody, or is skipped.
      if ! command -v setpriv >/dev/null; then
        echo "skip $file $kind: running as root, whom chmod 000 does not stop"
        continue
      fi
      as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    row=$(mktemp -d "$work/row.XXXXXX")
    chmod 755 "$row"
    cp -al "$work/data/." "$row/"
    target=$row/$file
    rm "$target"
    case $kind in
      folder) mkdir "$target" ;;
      zero) ln -s /dev/zero "$target" ;;
      null) ln -s /dev/null "$target" ;;
      fifo) mkfifo "$target" ;;
      unreadable) cp "$work/data/$file" "$target" && chmod 000 "$target" ;;
      empty) : >"$target" ;;
      dangling) ln -s "$row/none" "$target" ;;
      loop) ln -s "$target.other" "$target" && ln -s "$target" "$target.other" ;;
    esac
    rc=0
    (cd "$row" && timeout -k 5 60 "${as[@]}" ./zds-capture --keys close@1 >out 2>err) || rc=$?
    got=$(grep -a -B1 '^Garrow Error : ' "$row/err" || true)
    first=$(head -n 1 <<<"$got")
    path=$(cd "$row" && pwd -P)/$file
    if [ "$rc" -ne 1 ]; then
      echo "FAIL $file $kind: exit $rc: $(tail -n 2 "$row/err")"
      failures=$((failures + 1))
    elif [ "$(tail -n 1 <<<"$got")" != "Garrow Error : $want" ]; then
      echo "FAIL $file $kind: not the show's message \"$want\": $got"
      failures=$((failures + 1))
    elif [ "$first" != "$path$reason" ]; then
      echo "FAIL $file $kind: the reason is \"$first\", not \"$path$reason\""
      failures=$((failures + 1))
    else
      echo "ok $file $kind: $first"
    fi
    chmod -R u+rwx "$row"
    rm -rf "$row"
  done <<<"$kinds"
done <<<"$files"
[ "$failures" -eq 0 ]
