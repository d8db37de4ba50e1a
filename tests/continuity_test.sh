#!/usr/bin/env bash
# The continuity check on the whole show: no run has more spikes off its
# listed events than its budget (tools/continuity_check.py, with
# tests/continuity_events.txt and tests/continuity_budgets.txt). It takes
# the changes show_capture_test.sh left in the build when they are newer
# than the program and every data file, else makes a capture of its own.
set -u
build=$(cd "${1:?build directory}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
changes=$build/continuity/changes.txt
runs=$build/continuity/runs.txt
fresh=0
if [ -s "$changes" ] && [ -s "$runs" ] && [ "$changes" -nt "$build/zds-capture" ]; then
  newer=$(find "$build/scenes" "$build/textures" "$build/music" -newer "$changes" -type f | head -n 1)
  [ -z "$newer" ] && fresh=1
fi
if [ $fresh -eq 1 ]; then
  echo "the changes of show_capture's capture ($changes)"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  changes=$work/changes.txt
  runs=$work/runs.txt
  ( cd "$work" && "$build/zds-capture" --changes "$changes" >/dev/null 2>"$runs" ) ||
    { echo "FAIL: zds-capture: $(tail -n 3 "$runs")"; exit 1; }
  echo "a capture of its own: $(tail -n 1 "$runs")"
fi
python3 "$here/../tools/continuity_check.py" "$changes" "$runs" --fail
