#!/usr/bin/env bash
# The layer check itself: on a small tree with the show's folders, each
# planted include below is caught, and the clean tree passes.
set -u
check=${1:?platform_boundary_test.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

plant() {  # FILE INCLUDE: a tree whose only include is INCLUDE in FILE
  rm -rf "$work/tree"
  for d in platform core video assets engine raster scenes show content; do mkdir -p "$work/tree/$d"; done
  echo "$2" >"$work/tree/$1"
}

failures=0
expect() {  # WANT(pass|fail) FILE INCLUDE
  plant "$2" "$3"
  if "$check" "$work/tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$1" ]; then
    echo "FAIL: $3 in $2: expected $1, got $got"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

expect pass engine/a.cpp '#include "assets/picture.h"'
expect pass show/a.cpp '#include "platform/capture.h"'
expect pass raster/a.cpp '#include <cstdint>'
expect fail video/a.cpp '#include "assets/picture.h"'
expect fail engine/a.h '#include "show/sequence.h"'
expect fail platform/a.cpp '#include "core/fatal.h"'
expect fail content/a.cpp '#include "video/video.h"'
expect fail scenes/a.cpp '#include "platform/capture.h"'
expect fail raster/a.cpp '#include "faces.h"'
expect fail raster/a.cpp '#include <scenes/story.h>'
expect fail engine/a.cpp '#  include <SDL2/SDL.h>'
expect fail core/a.cpp '#include <xmp.h>'

[ $failures -eq 0 ] && echo "the layer check catches every planted include"
exit $((failures > 0))
