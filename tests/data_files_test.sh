#!/usr/bin/env bash
# The content tool writes exactly the data files the build lists as its
# outputs: a file missing from the list would not be rebuilt when the tool
# changes, a listed file it does not write would rebuild everything each time.
# Its jobs run side by side: one thread or many, the files are the same, and
# a job that cannot write its file fails the tool with its name.
set -u
tool=${1:?zds-content}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" "$work/data" || { echo "FAIL: zds-content exited $?"; exit 1; }
printf '%s\n' "$@" | sort >"$work/listed"
(cd "$work/data" && find . -type f | sed 's|^\./||' | sort) >"$work/written"
if ! diff "$work/listed" "$work/written" >"$work/diff"; then
  echo "FAIL: the listed data files (<) and the written ones (>) differ:"
  cat "$work/diff"
  exit 1
fi
echo "data files: $# listed, all written, no others"

"$tool" --jobs 1 "$work/one" || { echo "FAIL: zds-content --jobs 1 exited $?"; exit 1; }
if ! diff -r "$work/data" "$work/one" >"$work/diff"; then
  echo "FAIL: one thread writes other bytes than many:"
  cat "$work/diff"
  exit 1
fi
echo "one thread and many write the same bytes"

# The logo's place taken by a folder: that job fails, the others still write.
mkdir -p "$work/blocked/textures/logo.gif"
if "$tool" "$work/blocked" 2>"$work/err"; then
  echo "FAIL: zds-content succeeded with textures/logo.gif a folder"
  exit 1
fi
if ! grep -q '^zds-content: logo: cannot write .*logo.gif' "$work/err" || [ ! -s "$work/blocked/music/ducksin.xm" ]; then
  echo "FAIL: the failing job was not named, or the others did not write:"
  cat "$work/err"
  exit 1
fi
echo "a job that cannot write fails the tool, named"
