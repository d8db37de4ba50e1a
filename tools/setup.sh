#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what the show needs to build and
# test (Debian or Ubuntu packages), then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build and the tests need.
required=(
  build-essential cmake pkg-config
  libsdl2-dev libxmp-dev libpng-dev libgif-dev libx11-dev
  libgtest-dev libbenchmark-dev lib3ds-dev
  ffmpeg xvfb imagemagick python3
)
# Test oracles and tools whose tests skip without them; a release that lacks
# one must not stop the build.
optional=(openmpt123 sox clang libclang-rt-14-dev lintian assimp-utils)

missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
. tools/apt.sh

mapfile -t need < <(missing "${required[@]}")
mapfile -t want < <(missing "${optional[@]}")
if [ ${#need[@]} -gt 0 ] || [ ${#want[@]} -gt 0 ]; then
  echo "Installing: ${need[*]} ${want[*]}"
  apt_update
  [ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"
  for p in "${want[@]}"; do apt_install "$p" || echo "note: $p is not available here; the tests that use it skip"; done
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
