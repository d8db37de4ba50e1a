#!/usr/bin/env bash
# The programs' options: zds and zds-capture answer --help and --version
# before anything starts; an unknown option or a bad value is a usage error
# (exit 2) that prints the usage and starts nothing.
set -u
build=${1:?build directory}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# program, arguments, exit status, text its output must hold (stdout, or
# stderr for a usage error), and no console line of the show.
while IFS='|' read -r program args want_status want_text; do
  out=$(cd / && "$build/$program" $args 2>&1)
  status=$?
  [ "$status" = "$want_status" ] || fail "$program $args: exit $status, not $want_status"
  grep -qF -- "$want_text" <<<"$out" || fail "$program $args: no \"$want_text\" in: $(head -n 2 <<<"$out")"
  grep -q 'Allocating Aligned Memory' <<<"$out" && fail "$program $args: the show started"
done <<'ROWS'
zds|--help|0|usage: zds [--window] [--mute] [--volume N]
zds|--version|0|ZDS (Zephrane Demo-System) 1.0
zds|--bogus|2|zds: unknown option --bogus
zds|--volume 64|2|zds: --volume takes 0 to 63, not 64
zds|--volume -1|2|zds: --volume takes 0 to 63, not -1
zds|--volume|2|zds: --volume needs a value
zds|--window --volume x|2|usage: zds
zds-capture|--version|0|ZDS (Zephrane Demo-System) 1.0
zds-capture|--help|0|usage: zds-capture
zds-capture|--bogus|2|zds-capture: unknown option --bogus
ROWS

if [ $failures -eq 0 ]; then echo "options: all checks passed"; else exit 1; fi
