#!/usr/bin/env bash
# Outputs that fail while the show is captured: a disk that fills (or a file
# that outgrows the size limit), a device
# that takes nothing, a picture's name taken by a folder, and a stand-in
# ffmpeg that fails at once, fails later or ends well without writing. Each
# row stops at the failing refresh (told by what was written, not by the
# clock), exits 1 with one message naming the path and the reason, and
# leaves only whole files: every picture decodes, a WAV's header matches its
# size, no video is left.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
work=$(mktemp -d)
mounted=
cleanup() {
  [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Stand-ins for ffmpeg: the encoder's run reads stdin, the mux's does not.
mkdir "$work/quits" "$work/later" "$work/silent"
printf '#!/bin/sh\nexit 1\n' >"$work/quits/ffmpeg"
printf '#!/bin/sh\nhead -c 5000000 >/dev/null\nexit 1\n' >"$work/later/ffmpeg"
printf '#!/bin/sh\ncat >/dev/null\nexit 0\n' >"$work/silent/ffmpeg"
chmod +x "$work"/*/ffmpeg

# A small disk that fills part way through, when one can be mounted here.
small=$work/small
mkdir "$small"
if mount -t tmpfs -o size=400k tmpfs "$small" 2>/dev/null; then
  mounted=$small
else
  echo "skip the full-disk rows: cannot mount a tmpfs here"
fi

# Every PNG in a folder decodes whole; every WAV's header counts its bytes.
whole_files() {
  python3 - "$@" <<'EOF'
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    if path.endswith('.wav'):
        ok = len(data) >= 44 and struct.unpack_from('<I', data, 40)[0] == len(data) - 44
    else:
        ok, at = data[:8] == b'\x89PNG\r\n\x1a\n', 8
        while ok and at + 8 <= len(data):
            length, kind = struct.unpack_from('>I4s', data, at)
            ok = at + 12 + length <= len(data) and \
                zlib.crc32(data[at + 4:at + 8 + length]) == struct.unpack_from('>I', data, at + 8 + length)[0]
            at += 12 + length
            if kind == b'IEND':
                break
        ok = ok and kind == b'IEND'
    if not ok:
        print(path)
EOF
}

# The whole show is some 19,000 refreshes; each row fails within its first 3,000.
# NAME|ARGUMENTS|PATH (a stand-in ffmpeg's folder first on it)|TEXT in the message|THE MOST PICTURES left
while IFS='|' read -r name args path_dir text most; do
  [ -n "$mounted" ] || [[ $args != *SMALL* ]] || continue
  out=$work/$name
  mkdir -p "$out"
  [ -z "$mounted" ] || rm -rf "${small:?}"/*
  args=${args//SMALL/$small}
  args=${args//OUT/$out}
  [ "$name" != folder ] || mkdir -p "$out/frames/0000300.png"
  [ "$name" != folder-loader ] || mkdir -p "$out/frames/loader.png"
  rc=0
  # The file-size limit stands in for a full disk where none can be mounted:
  # a write past it fails (its signal ignored) as a full disk's does.
  limit=unlimited
  [[ $name != file-limit* ]] || limit=200
  (cd "$out" && trap '' XFSZ && ulimit -f "$limit" && PATH="${path_dir:+$work/$path_dir:}$PATH" \
    timeout -k 5 300 "$build/zds-capture" $args >stdout 2>stderr) || rc=$?
  [ "$rc" -eq 1 ] || fail "$name: exit $rc, not 1: $(tail -n 2 "$out/stderr")"
  messages=$(grep -c '^zds-capture: ' "$out/stderr" || true)
  [ "$messages" -eq 1 ] || fail "$name: $messages messages, not one: $(grep '^zds-capture' "$out/stderr")"
  grep -qF -- "$text" "$out/stderr" || fail "$name: no \"$text\": $(tail -n 2 "$out/stderr")"
  grep -q 'libpng' "$out/stderr" && fail "$name: libpng's own error printed"
  # It stopped at the failure: the pictures end there, well short of the show's.
  pictures=$(find "$out" "$small" -name '[0-9]*.png' -type f 2>/dev/null | wc -l)
  [ "$pictures" -le "$most" ] || fail "$name: $pictures pictures, more than $most: it went on"
  rendered=$(sed -n 's/^rendered \([0-9]*\) frames.*/\1/p' "$out/stderr")
  [ "${rendered:-0}" -lt 3000 ] || fail "$name: $rendered refreshes rendered: it went on"
  leftovers=$(find "$out" "$small" -name '*.part' -o -name '*.tmp.*' -o -name '*.mp4' 2>/dev/null)
  [ -z "$leftovers" ] || fail "$name: left $leftovers"
  mapfile -t files < <(find "$out" "$small" \( -name '*.png' -o -name '*.wav' \) -type f 2>/dev/null)
  if [ "${#files[@]}" -gt 0 ]; then
    broken=$(whole_files "${files[@]}")
    [ -z "$broken" ] || fail "$name: not whole: $broken"
  fi
  echo "$name: $(grep '^zds-capture: ' "$out/stderr"); $pictures pictures"
done <<'ROWS'
disk-full-pictures|--frames SMALL --every 20||No space left on device|200
disk-full-sound|--wav SMALL/show.wav||No space left on device|0
file-limit-sound|--wav OUT/show.wav||show.wav: File too large|0
dev-full-sound|--wav /dev/full||cannot write /dev/full: No space left on device|0
folder|--frames OUT/frames --every 100||frames/0000300.png: Is a directory|3
folder-loader|--frames OUT/frames --every 100||frames/loader.png: Is a directory|0
ffmpeg-quits|--video OUT/show.mp4|quits|ffmpeg stopped taking the video|0
ffmpeg-fails-later|--video OUT/show.mp4 --frames OUT/frames --every 100|later|ffmpeg stopped taking the video|40
ffmpeg-writes-nothing|--video OUT/show.mp4 --keys close@200|silent|ffmpeg ended without writing the video|0
ROWS
[ "$failures" -eq 0 ]
