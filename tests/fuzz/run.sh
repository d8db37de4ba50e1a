#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) into build-fuzz/ and
# runs one of them for a number of seconds on its corpus.
#
#   tests/fuzz/run.sh NAME SECONDS [libFuzzer options...]
#
# NAME is a target of tests/fuzz/CMakeLists.txt (picture, ...). The corpus
# grows in build-fuzz/corpus/NAME, starting from the seeds NAME_seeds writes;
# crashes land in build-fuzz/artifacts/NAME/. JOBS=2 runs two workers.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 NAME SECONDS [libFuzzer options...]" >&2
  exit 2
fi
name=$1
seconds=$2
shift 2
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
jobs="${JOBS:-1}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZDS_FUZZ=ON \
  -DZDS_TESTS=OFF -DZDS_BENCH=OFF >/dev/null
targets=("fuzz_$name")
grep -q "^zds_fuzz_target($name .*SEEDS" "$root/tests/fuzz/CMakeLists.txt" && targets+=("${name}_seeds")
cmake --build "$build" -j "${BUILD_JOBS:-6}" --target "${targets[@]}"

corpus="$build/corpus/$name"
seeds="$build/seeds/$name"
artifacts="$build/artifacts/$name"
mkdir -p "$corpus" "$seeds" "$artifacts"
[ -x "$build/${name}_seeds" ] && "$build/${name}_seeds" "$seeds"

options=(-max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1
  -close_fd_mask=2)  # the fatal message of every refused input would drown the report
dict="$root/tests/fuzz/$name.dict"
[ -f "$dict" ] && options+=(-dict="$dict")
if [ "$jobs" -gt 1 ]; then
  options+=(-jobs="$jobs" -workers="$jobs")
  cd "$build"  # the workers' logs, fuzz-N.log
fi
exec "$build/fuzz_$name" "${options[@]}" "$@" "$corpus" "$seeds"
