#!/usr/bin/env bash
# The content tool writes exactly the data files the build lists as its
# outputs: a file missing from the list would not be rebuilt when the tool
# changes, a listed file it does not write would rebuild everything each time.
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
