#!/usr/bin/env bash
# Builds the show (installing what it needs) and runs every test: once on the
# normal build, once on a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the web build in a headless browser. A stage that fails does not stop
# the others that do not need it; the last lines sum up every stage (passed,
# failed or not run, its time, its count of tests) and the exit status is 1
# when any failed.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
logs=$(mktemp -d)
started=$SECONDS

names=() results=() times=() notes=()
failed=0

duration() {
  local s=$1
  if [ "$s" -ge 60 ]; then printf '%dm%02ds' $((s / 60)) $((s % 60)); else printf '%ds' "$s"; fi
}

summary() {
  local status=$? i
  trap - EXIT
  echo
  echo "== summary"
  for i in "${!names[@]}"; do
    [ "${results[$i]}" != stopped ] || failed=1  # interrupted
    printf '  %-32s %-8s %7s  %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}" "${notes[$i]}" | sed 's/ *$//'
  done
  [ "$status" -eq 0 ] || [ "$failed" -ne 0 ] || failed=1  # stopped by a signal or an error of its own
  if [ "$failed" -eq 0 ]; then
    echo "test.sh: every stage passed in $(duration $((SECONDS - started)))"
  else
    echo "test.sh: FAILED ($(duration $((SECONDS - started))))"
  fi
  rm -rf "$logs"
  [ "$failed" -eq 0 ] || exit 1
}
trap summary EXIT

# ctest's lines with the status and time first and no row of dots, which
# the longest test name makes some 180 columns wide; the start lines go
# (each test's line says all). Everything else, a failing test's output
# and the summary, stays as it is.
tidy_ctest() {
  perl -ne 'BEGIN { $| = 1 }
    next if /^\s+Start\s+\d+: /;
    if (/^(\s*\d+\/\d+) Test\s+#\d+: (.*?) \.*\s*(\*{0,3}[A-Za-z][^\d]*?)\s+([\d.]+) sec$/) {
      printf "%s  %-10s %7s s  %s\n", $1, $3, $4, $2;
    } else {
      print;
    }'
}

# What a stage's log says of its tests: ctest's last words ("N% tests
# passed, F tests failed out of T"), or the browser test's "F failure(s)".
count_of() {
  local line
  line=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$1" | tail -n 1)
  if [ -n "$line" ]; then
    set -- $line
    if [ "$1" -eq 0 ]; then echo "$2 tests"; else echo "$1 of $2 tests failed"; fi
  else
    sed -nE 's/^([0-9]+) failure\(s\)$/\1 failures/p' "$1" | tail -n 1
  fi
}

# A stage: its name, whether it may run ("ok", or the stage it needs, which
# did not pass), then the command. It runs in a shell of its own with -e,
# so its first failing command ends it.
stage() {
  local name=$1 needs=$2 i=${#names[@]}
  shift 2
  names[i]=$name
  if [ "$needs" != ok ]; then
    results[i]="not run" times[i]="-" notes[i]="(needs $needs)"
    return 0
  fi
  results[i]="stopped" times[i]="-" notes[i]=""  # until it ends
  echo "== $name"
  local start=$SECONDS status=0 log=$logs/$i.log
  set +e
  (set -e; "$@") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  times[i]=$(duration $((SECONDS - start)))
  notes[i]=$(count_of "$log")
  if [ "$status" -eq 0 ]; then
    results[i]="passed"
  else
    results[i]="FAILED"
    failed=1
    [ -n "${notes[i]}" ] || notes[i]="exit $status"
  fi
}
passed() { [ "${results[$1]}" = passed ] && echo ok || echo "${names[$1]}"; }

run_ctest() { (cd "$1" && ctest --output-on-failure -j "$jobs" | tidy_ctest); }
build_sanitized() {
  cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZDS_SANITIZE=ON -DZDS_BENCH=OFF >/dev/null
  cmake --build build/sanitize -j "$jobs"
}
browser_test() {
  rm -rf build-web/test
  node web/browser_test.js build-web/site build build-web/test
}

stage "set-up and build" ok tools/setup.sh
built=$(passed 0)
stage "tests" "$built" run_ctest build
stage "build with ASan and UBSan" "$built" build_sanitized
stage "tests with ASan and UBSan" "$(passed 2)" run_ctest build/sanitize
stage "the web build" "$built" ./web.sh
stage "the page in a headless browser" "$(passed 4)" browser_test
