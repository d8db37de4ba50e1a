#!/usr/bin/env bash
# A profile-guided build of the show, and what it gains. Builds an
# instrumented tree (build/pgo-train), trains it on the whole show captured
# with no outputs, builds the optimised tree from that profile (build/pgo),
# then sets its zds-capture against the default build's: the whole show's
# frames a second in pairs, the two taken in turns, and the instructions of
# the show's first ticks under callgrind. The default build is left as it is
# (built first when it has no zds-capture yet).
#
#   tools/pgo.sh [--pairs N] [--ticks T] [--check] [DEFAULT_BUILD]
#     --pairs N  whole-show runs of each build, taken in turns (5)
#     --ticks T  the stretch of the show counted under callgrind (3000; 0: none)
#     --check    also the regression table against the optimised tree
#     DEFAULT_BUILD  the build to compare with (build)
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=5
ticks=3000
check=0
default=build
while [ $# -gt 0 ]; do
  case "$1" in
    --pairs) pairs="${2:?--pairs needs a count}"; shift 2 ;;
    --ticks) ticks="${2:?--ticks needs a tick count}"; shift 2 ;;
    --check) check=1; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "pgo.sh: unknown option $1" >&2; exit 1 ;;
    *) default="$1"; shift ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 3 ] || jobs=3
train=build/pgo-train
optimised=build/pgo
profile="$PWD/build/pgo-profile"

# A step's chatter (the compiler's notes on the profile among it) kept in
# a log, shown when the step fails.
logged() {  # $1: log, then the command
  local log="$1"
  shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "pgo.sh: failed: $* (the whole log: $log)" >&2
    exit 1
  fi
}
configure() {  # $1: tree, then cmake options
  local tree="$1"
  shift
  logged "$tree/pgo-configure.log" cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}
build() {  # $1: tree, then its targets
  local tree="$1"
  shift
  logged "$tree/pgo-build.log" cmake --build "$tree" -j "$jobs" --target "$@"
}

if [ ! -x "$default/zds-capture" ]; then
  echo "== the default build ($default)"
  configure "$default"
  build "$default" zds-capture
fi

echo "== the instrumented tree ($train)"
rm -rf "$profile"
configure "$train" -DZDS_PGO=generate -DZDS_PGO_DIR="$profile" -DZDS_TESTS=OFF -DZDS_BENCH=OFF
build "$train" zds-capture

echo "== training: the whole show, no outputs"
"$train/zds-capture" >/dev/null 2>&1

echo "== the optimised tree ($optimised)"
configure "$optimised" -DZDS_PGO=use -DZDS_PGO_DIR="$profile" -DZDS_BENCH=OFF
# A new profile is no change that make can see: the tree is built anew.
logged "$optimised/pgo-clean.log" cmake --build "$optimised" --target clean
build "$optimised" zds-capture zds loader_picture_check

if [ "$check" = 1 ]; then
  echo "== the regression table against $optimised"
  tests/show_capture_test.sh "$optimised"
fi

# The figure zds-capture prints at the end: "rendered N frames in S s (F frames/s)".
frames_per_second() {
  "$1/zds-capture" 2>&1 >/dev/null | sed -n 's/.*(\([0-9.]*\) frames\/s).*/\1/p' | tail -n 1
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== the whole show, $pairs pairs (frames a second)"
plain=()
guided=()
for ((i = 1; i <= pairs; i++)); do
  # Each pair in the other order from the last, so neither build always goes first.
  if [ $((i % 2)) = 1 ]; then
    a=$(frames_per_second "$default")
    b=$(frames_per_second "$optimised")
  else
    b=$(frames_per_second "$optimised")
    a=$(frames_per_second "$default")
  fi
  plain+=("$a")
  guided+=("$b")
  echo "  pair $i: default $a, profile-guided $b"
done
plain_median=$(printf '%s\n' "${plain[@]}" | median)
guided_median=$(printf '%s\n' "${guided[@]}" | median)
echo "median frames/s: default $plain_median, profile-guided $guided_median," \
  "gain $(awk -v a="$plain_median" -v b="$guided_median" 'BEGIN { printf "%.3f", b / a }')x"

if [ "$ticks" -gt 0 ]; then
  if command -v valgrind >/dev/null; then
    echo "== instructions for the show's first $ticks ticks (callgrind)"
    instructions() {
      local out
      out=$(mktemp)
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1/zds-capture" --keys "close@$ticks" \
        >/dev/null 2>"$out"
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$out"
      rm -f "$out"
    }
    ir_plain=$(instructions "$default")
    ir_guided=$(instructions "$optimised")
    echo "Ir: default $ir_plain, profile-guided $ir_guided," \
      "ratio $(awk -v a="$ir_plain" -v b="$ir_guided" 'BEGIN { printf "%.3f", b / a }')"
  else
    echo "note: no valgrind, no instruction counts"
  fi
fi
