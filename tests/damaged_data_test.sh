#!/usr/bin/env bash
# The show's own data files, damaged one at a time, through the whole of
# zds-capture: each row is a copy of the program beside the three data
# folders with one file cut short, one field set to 0 or to its largest
# value, a file replaced by a folder, a link to /dev/zero, a FIFO or a file
# over the data-file limit, or a folder that cannot be read. A row either
# plays (exit 0, the console's last line; closed at once through --keys) or
# ends in "Garrow Error : " naming the file (the module's messages name the
# module), exit 1, and a blank line; never a signal, a sanitizer report or a
# hang. A scene file cut short or with a length gone wrong loads as far as it
# goes, so its rows play or end where the show looks up what the file lost:
# "No Camera Defined.", "Couldn't find world object : NAME " or
# "ehh, phuck NAME". DAMAGED_ROWS=REGEX runs only the rows it matches.
set -u
build=${1:?build directory}
work=$(mktemp -d)
chmod 755 "$work"  # the unreadable folder's rows run as nobody when the test runs as root
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

limit=60
grep -q '^ZDS_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && limit=120
jobs=$(nproc 2>/dev/null || echo 4)

# The untouched data, which every row links to but for the file it damages.
mkdir -p "$work/data/scenes" "$work/data/textures" "$work/data/music"
cp "$build/zds-capture" "$work/data/"
cp "$build"/scenes/*.3ds "$work/data/scenes/"
cp "$build"/textures/*.gif "$build/textures/standard.aft" "$work/data/textures/"
cp "$build/music/ducksin.xm" "$work/data/music/"

# Damages one file in place (the row's own copy, never the shared one).
cat >"$work/damage.py" <<'EOF'
import os, struct, sys

path, damage = sys.argv[1], sys.argv[2]
data = bytearray(open(path, 'rb').read())
kind = path.rsplit('.', 1)[-1].lower()

def chunks(at, end):  # the 3D Studio chunks from at to end: (id, start, length)
    while at + 6 <= end:
        cid, length = struct.unpack_from('<HI', data, at)
        if length < 6 or at + length > end:
            return
        yield cid, at, length
        at += length

def find_chunk(wanted, at=0, end=None):  # the first chunk of that id, depth first
    end = len(data) if end is None else end
    for cid, start, length in chunks(at, end):
        if cid == wanted:
            return start
        body = start + 6
        if cid == 0x4000:  # a named object: the name, then its chunks
            body = data.index(0, body) + 1
        if cid in (0x4D4D, 0x3D3D, 0x4000, 0x4100, 0xB000):
            found = find_chunk(wanted, body, start + length)
            if found is not None:
                return found
    return None

def gif_image():  # the image descriptor: after the screen, its colours and any extensions
    at = 13 + ((3 << ((data[10] & 7) + 1)) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]:
            at += data[at] + 1
        at += 1
    assert data[at] == 0x2C
    return at

def header_length():
    return {'3ds': 6, 'gif': 13, 'aft': 3, 'xm': 60 + struct.unpack_from('<I', data, 60)[0]}[kind]

if damage.startswith('cut'):
    n = {'cut0': 0, 'cut1': 1, 'cuthead': header_length(), 'cuthalf': len(data) // 2,
         'cutlast': len(data) - 1}[damage]
    del data[n:]
else:
    field, value = damage.rsplit('=', 1)
    if kind == '3ds' and field == 'name':  # the first object's name without its terminator
        at = find_chunk(0x4000) + 6
        nul = data.index(0, at)
        if value == 'cut':
            del data[nul:]
        else:
            data[nul] = ord('X')
    elif kind == '3ds' and field == 'face':  # the first face names a vertex past the list
        vertices = struct.unpack_from('<H', data, find_chunk(0x4110) + 6)[0]
        struct.pack_into('<H', data, find_chunk(0x4120) + 8, vertices if value == 'past' else 0xFFFF)
    else:
        width, offset = {
            ('3ds', 'mainlength'): lambda: (4, 2),
            ('3ds', 'vertices'): lambda: (2, (find_chunk(0x4110) or 0) + 6),
            ('3ds', 'faces'): lambda: (2, (find_chunk(0x4120) or 0) + 6),
            ('3ds', 'chunklength'): lambda: (4, (find_chunk(0x4100) or 0) + 2),
            ('gif', 'screenwidth'): lambda: (2, 6),
            ('gif', 'screenheight'): lambda: (2, 8),
            ('gif', 'imagewidth'): lambda: (2, gif_image() + 5),
            ('gif', 'imageheight'): lambda: (2, gif_image() + 7),
            ('gif', 'codesize'): lambda: (1, gif_image() + 10),
            ('gif', 'block'): lambda: (1, gif_image() + 11),
            ('aft', 'width'): lambda: (1, 0),
            ('aft', 'height'): lambda: (1, 1),
            ('aft', 'bits'): lambda: (1, 2),
            ('xm', 'headersize'): lambda: (4, 60),
            ('xm', 'songlength'): lambda: (2, 64),
            ('xm', 'channels'): lambda: (2, 68),
            ('xm', 'patterns'): lambda: (2, 70),
            ('xm', 'instruments'): lambda: (2, 72),
        }[(kind, field)]()
        number = {'0': 0, 'max': (1 << 8 * width) - 1}.get(value)
        number = int(value) if number is None else number
        data[offset:offset + width] = number.to_bytes(width, 'little')
os.unlink(path)  # a link to the untouched data until now
open(path, 'wb').write(data)
EOF

# The rows: file, damage, expected outcome.
table=$work/table
{
  for f in "$work"/data/scenes/*.3ds "$work"/data/textures/*.gif "$work"/data/textures/standard.aft \
    "$work"/data/music/ducksin.xm; do
    f=${f#"$work/data/"}
    case $f in
      scenes/*) for cut in cut0 cut1 cuthead cuthalf; do echo "$f $cut lookup"; done ;;
      *) for cut in cut0 cut1 cuthead cuthalf; do echo "$f $cut fatal"; done ;;
    esac
    case $f in music/*) echo "$f cutlast fatal" ;; scenes/*) echo "$f cutlast plays" ;; *) echo "$f cutlast either" ;; esac
    echo "$f folder fatal"
    echo "$f zero fatal"
  done
  # Fields at 0 or their largest value, and the other damage inside a file.
  # What the show may take ("either") is what does not break the file's
  # structure: a picture's logical screen, a font of empty cells, a module
  # with no instruments, no channels or no orders. A scene's main chunk or
  # first mesh of length 0 ends its level, one running past the file is read
  # to its end; a name without its end runs on into the next chunk.
  for f in "$work"/data/scenes/*.3ds; do
    f=scenes/${f##*/}
    for d in vertices=0 vertices=max faces=max face=past face=max; do echo "$f $d fatal"; done
    for d in mainlength=max chunklength=max faces=0; do echo "$f $d plays"; done
    for d in mainlength=0 chunklength=0 name=cut name=unterminated; do echo "$f $d lookup"; done
  done
  for f in loading zephr2 roller1 crgold shad logo; do
    for d in imagewidth=0 imagewidth=max imagewidth=1024 imageheight=0 imageheight=max imageheight=1024 \
      codesize=0 codesize=max block=0; do
      echo "textures/$f.gif $d fatal"
    done
    for d in screenwidth=0 screenwidth=max screenwidth=1024 screenheight=0 screenheight=max \
      screenheight=1024 block=max; do
      echo "textures/$f.gif $d either"
    done
  done
  for d in bits=0 bits=max width=max height=max; do echo "textures/standard.aft $d fatal"; done
  for d in width=0 height=0; do echo "textures/standard.aft $d either"; done
  for d in headersize=0 headersize=max patterns=0 patterns=max channels=max instruments=max songlength=max; do
    echo "music/ducksin.xm $d fatal"
  done
  for d in channels=0 instruments=0 songlength=0; do echo "music/ducksin.xm $d either"; done
  echo "music/ducksin.xm huge fatal"
  echo "scenes/creat.3ds huge fatal"
  echo "textures/loading.gif huge fatal"
  echo "textures/standard.aft huge fatal"
  echo "music/ducksin.xm fifo fatal"
  for d in scenes textures music; do echo "$d unreadable fatal"; done
} | grep -E "${DAMAGED_ROWS:-.}" >"$table"
if [ ! -s "$table" ]; then
  echo "damaged data: DAMAGED_ROWS='${DAMAGED_ROWS:-}' matches no row (rows read FILE DAMAGE OUTCOME," \
    "e.g. 'scenes/creat.3ds cut0 fatal')"
  exit 1
fi

# One row: its own folder, the damage, the run and its verdict (one line).
run_row() {
  local file=$1 damage=$2 expect=$3 row
  row=$(mktemp -d "$work/row.XXXXXX")
  chmod 755 "$row"
  cp -al "$work/data/." "$row/"
  local target=$row/$file as=()
  case $damage in
    folder) rm "$target" && mkdir "$target" ;;
    zero) rm "$target" && ln -s /dev/zero "$target" ;;
    fifo) rm "$target" && mkfifo "$target" ;;
    huge) rm "$target" && cp "$work/data/$file" "$target" && truncate -s 65M "$target" ;;
    unreadable)
      # chmod 000 does not stop root: as root the row runs as nobody, or is skipped.
      if [ "$(id -u)" -eq 0 ]; then
        if ! command -v setpriv >/dev/null; then
          echo "skip $file $damage: running as root, whom chmod 000 does not stop"
          rm -rf "$row"
          return
        fi
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
      fi
      chmod 000 "$target" ;;
    *) python3 "$work/damage.py" "$target" "$damage" || {
      echo "FAIL $file $damage: could not damage it"
      rm -rf "$row"
      return
    } ;;
  esac
  # A row that plays is closed at once; the logo's only after tick 2000, when it is loaded.
  local close=close@1
  [[ $file == *logo.gif ]] && close=close@2100
  (cd "$row" && timeout -k 5 "$limit" "${as[@]}" ./zds-capture --keys "$close" >out 2>err)
  local rc=$? name what
  chmod -R u+rwx "$row"
  name=$(basename "$file")
  name=${name%.*}
  [[ $file == music* ]] && name=module
  local fatal
  fatal=$(grep -a '^Garrow Error : ' "$row/err" | head -n 1)
  what="$file $damage"
  if grep -aqE 'runtime error|AddressSanitizer|LeakSanitizer' "$row/err"; then
    echo "FAIL $what: sanitizer: $(grep -aE 'runtime error|Sanitizer' "$row/err" | head -n 2)"
  elif [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "FAIL $what: still running after $limit s"
  elif [ $rc -gt 128 ]; then
    echo "FAIL $what: signal $((rc - 128))"
  elif [ $rc -eq 0 ] && { [ "$expect" = either ] || [ "$expect" = plays ]; }; then
    if [ "$(grep -av '^$' "$row/out" | tail -n 1)" = "The following may be a DOS/4GW crash, sorry 8)" ]; then
      echo "ok $what: plays"
    else
      echo "FAIL $what: exit 0 without the console's last line"
    fi
  elif [ $rc -eq 0 ]; then
    echo "FAIL $what: played, but must be fatal"
  elif [ "$expect" = plays ]; then
    echo "FAIL $what: must play: ${fatal:-exit $rc}"
  elif [ $rc -ne 1 ]; then
    echo "FAIL $what: exit $rc"
  elif [ "$expect" = lookup ] &&
    ! grep -qE "^Garrow Error : (No Camera Defined\.|Couldn't find world object : .+ |ehh, phuck .+)\$" <<<"$fatal"; then
    echo "FAIL $what: not a lookup of what the file lost: ${fatal:-$(tail -n 2 "$row/err")}"
  elif [ "$expect" != lookup ] && ! grep -qi -- "$name" <<<"$fatal"; then
    echo "FAIL $what: not a message naming the file: ${fatal:-$(tail -n 2 "$row/err")}"
  elif [ -n "$(tail -c 1 "$row/err")" ] || [ "$(tail -n 1 "$row/err")" != "" ]; then
    echo "FAIL $what: no blank line after the message"
  elif [ "$damage" = huge ] && ! grep -q 'larger than 64 MiB' <<<"$fatal"; then
    echo "FAIL $what: the message does not say the file is too large: $fatal"
  else
    echo "ok $what: ${fatal#Garrow Error : }"
  fi
  rm -rf "$row"
}

export work limit
export -f run_row

start=$SECONDS
xargs -r -P "$jobs" -L 1 bash -c 'run_row "$@"' _ <"$table" >"$work/results"
sort "$work/results" | grep -v '^ok' | sed 's/^/  /'
rows=$(wc -l <"$table")
failed=$(grep -c '^FAIL' "$work/results")
played=$(grep -c '^ok .*: plays$' "$work/results")
echo "damaged data: $rows rows, $played played, $failed failed, $((SECONDS - start)) s"
[ "$failed" -eq 0 ]
