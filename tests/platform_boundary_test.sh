#!/usr/bin/env bash
# Only platform/ may include SDL or the module player: the show's own code
# sees the machine through platform.h alone.
set -u
src=${1:?source directory}
hits=$(grep -rnE '#\s*include\s*[<"](SDL2?/|SDL[_.]|xmp\.h)' \
  "$src"/core "$src"/video "$src"/assets "$src"/engine "$src"/raster "$src"/scenes 2>/dev/null)
if [ -n "$hits" ]; then
  echo "SDL or libxmp included outside platform/:"
  echo "$hits"
  exit 1
fi
echo "platform boundary holds"
