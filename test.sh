#!/usr/bin/env bash
# Builds the show (installing what it needs) and runs every test: once on the
# normal build, once on a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the web build in a headless browser.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZDS_SANITIZE=ON -DZDS_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && ctest --output-on-failure -j "$jobs")

echo "== the web build in a headless browser"
./web.sh
rm -rf build-web/test
node web/browser_test.js build-web/site build build-web/test
