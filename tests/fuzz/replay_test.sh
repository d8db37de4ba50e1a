#!/usr/bin/env bash
# replay_test.sh SEEDS_PROGRAM REPLAY_PROGRAM: writes a fuzz target's seeds
# and feeds each of them to the target once.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" "$work"
"$2" "$work" 2>/dev/null
