#!/bin/sh
# Links the page's program (zds-web.js and zds-web.wasm) again from the
# show's compiled objects beside this script and a libxmp.a of your own,
# built for WebAssembly as web.sh builds it (emconfigure ./configure
# --host=wasm32-unknown-emscripten --disable-shared --enable-static). The
# data (zds-web-data.js, zds-web.data) and the page stay as they are.
#   ./relink.sh LIBXMP.a [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
xmp=${1:?usage: relink.sh LIBXMP.a [OUT_DIR]}
out=${2:-.}
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
em++ -O3 "$here/main.cpp.o" -o "$out/zds-web.js" "$here/libzds_show.a" "$here/libzds_platform_web.a" "$xmp" \
  "--js-library=$here/web_library.js" "@$here/web_link.rsp"
