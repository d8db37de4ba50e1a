#!/usr/bin/env bash
# The show for a web browser: installs what the web build needs (Debian's
# emscripten, node and npm, brotli, Chromium for the test), builds the native tree
# (whose content tool makes the data), builds libxmp for WebAssembly from
# Debian's source package of the installed version, builds the show with
# emscripten and writes a folder of static files any web server can serve:
#
#   build-web/site/   index.html page.js page.css still.png favicon.png,
#                     zds-web.js zds-web.wasm zds-web-data.js zds-web.data and
#                     their list (zds-web-files.json: bytes and CRC-32 each),
#                     gzip and brotli copies of the text and program files
#                     for servers that serve them, and licences/
#                     (libxmp's licence and source, and the kit that relinks
#                     the program with another libxmp)
#
# Serve it with `python3 -m http.server -d build-web/site 8000` and open
# http://localhost:8000/ (a click starts the show).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
out=$root/build-web
jobs=$(nproc 2>/dev/null || echo 2)

. tools/apt.sh
missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
need=$(missing emscripten chromium dpkg-dev xz-utils brotli)
command -v node >/dev/null || need="$need nodejs"
command -v npm >/dev/null || need="$need npm"
if [ -n "${need// /}" ]; then
  echo "Installing:$need"
  apt_update
  apt_install $need
fi

# Debian's emscripten runs its tools on the system's node with Debian's
# node modules; its output runs on node with fetch off.
export NODE_PATH=/usr/share/nodejs

# The native tree: its content tool writes the data files.
tools/setup.sh

# A step whose output goes to a log file, shown only when it fails:
# emscripten's tools and dpkg-source speak even when all is well (advice that
# does not apply to this build), which would bury what matters.
logged() {
  local log=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  tail -n 40 "$log"
  echo "web.sh: $1 failed (exit $status); all its output is in $log"
  return "$status"
}

# libxmp, the version the native build links, from its Debian source
# package. A list of sources and a state directory of our own, so the
# machine's package sources stay as they are.
xmp_version=$(dpkg-query -W -f='${Version}' libxmp-dev)
xmp=$out/libxmp
if [ "$(cat "$xmp/built" 2>/dev/null)" != "$xmp_version" ]; then
  echo "== libxmp $xmp_version for WebAssembly"
  rm -rf "$xmp"
  mkdir -p "$xmp/apt/lists/partial" "$xmp/apt/cache/archives/partial" "$xmp/source"
  . /etc/os-release
  c=$VERSION_CODENAME
  if [ "$ID" = ubuntu ]; then
    key=/usr/share/keyrings/ubuntu-archive-keyring.gpg
    printf 'deb-src [signed-by=%s] http://archive.ubuntu.com/ubuntu %s main universe\n' \
      "$key" "$c" "$key" "$c-updates" "$key" "$c-security" >"$xmp/apt/sources.list"
  else
    key=/usr/share/keyrings/debian-archive-keyring.gpg
    printf 'deb-src [signed-by=%s] http://deb.debian.org/debian%s %s main\n' \
      "$key" "" "$c" "$key" "" "$c-updates" "$key" "-security" "$c-security" >"$xmp/apt/sources.list"
  fi
  apt_private=(-o "Dir::Etc::SourceList=$xmp/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
               -o "Dir::State=$xmp/apt" -o "Dir::State::Lists=$xmp/apt/lists"
               -o "Dir::Cache=$xmp/apt/cache" -o Dir::State::status=/var/lib/dpkg/status
               -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update -qq
  (cd "$xmp/source" && logged "$xmp/source.log" apt-get "${apt_private[@]}" source -qq "libxmp=$xmp_version")
  src=$(find "$xmp/source" -mindepth 1 -maxdepth 1 -type d -name 'libxmp-*' | head -n 1)
  (cd "$src" && logged "$xmp/configure.log" emconfigure ./configure --host=wasm32-unknown-emscripten \
      --disable-shared --enable-static --prefix="$xmp/prefix" CFLAGS=-O2 &&
    logged "$xmp/make.log" emmake make -j "$jobs" && logged "$xmp/install.log" make install) ||
    { echo "web.sh: libxmp did not build"; exit 1; }
  echo "$xmp_version" >"$xmp/built"
fi

# The data files, exactly the ones the native build installs.
rm -rf "$out/stage"
cmake --install build --prefix "$out/stage" >/dev/null

echo "== the show for WebAssembly"
logged "$out/show-configure.log" emcmake cmake -S . -B "$out/show" -DCMAKE_BUILD_TYPE=Release \
  -DZDS_WEB_XMP="$xmp/prefix" -DZDS_WEB_DATA="$out/stage/share/zds"
logged "$out/show-build.log" cmake --build "$out/show" -j "$jobs"
grep -h 'warning:' "$out/show-build.log" || true  # the compilers' warnings matter

# The folder of static files.
site=$out/site
rm -rf "$site"
mkdir -p "$site/licences/relink"
program=(zds-web.js zds-web.wasm zds-web-data.js zds-web.data)
cp web/index.html web/page.js web/page.css "${program[@]/#/$out/show/}" "$site/"
# The first screen's still, the emblem as the native capture draws it, and
# the page's icon, the desktop's.
pictures=$out/pictures
rm -rf "$pictures"
build/zds-capture --frames "$pictures" --at 1500 --keys close@1501 >/dev/null 2>&1 ||
  { echo "web.sh: zds-capture did not draw the page's still"; exit 1; }
cp "$pictures/0001500.png" "$site/still.png"
cp "$out/stage/share/icons/hicolor/64x64/apps/zds.png" "$site/favicon.png"
# The list the page checks its download against.
python3 - "$site" "${program[@]}" >"$site/zds-web-files.json" <<'PY'
import json, os, sys, zlib
site, names = sys.argv[1], sys.argv[2:]
def entry(name):
    data = open(os.path.join(site, name), 'rb').read()
    return {'bytes': len(data), 'crc32': '%08x' % zlib.crc32(data)}
print(json.dumps({name: entry(name) for name in names}, indent=1))
PY
# libxmp is LGPL: its licence, its source as built, and the show's own
# objects with the script that links them, so the page can be relinked with
# another libxmp.
src=$(find "$xmp/source" -mindepth 1 -maxdepth 1 -type d -name 'libxmp-*' | head -n 1)
cp "$src/docs/COPYING.LIB" "$site/licences/libxmp-COPYING.LIB"
cp "$src/debian/copyright" "$site/licences/libxmp-copyright"
cp "$xmp"/source/libxmp_* "$site/licences/"
kit=$site/licences/relink
cp "$out/show/libzds_show.a" "$out/show/platform/libzds_platform_web.a" "$xmp/prefix/lib/libxmp.a" \
  "$out/show/show/CMakeFiles/zds-web.dir/main.cpp.o" platform/web_library.js platform/web_link.rsp \
  web/relink.sh "$kit/"
# The kit must give back the very program it came with.
relinked=$(mktemp -d)
"$kit/relink.sh" "$kit/libxmp.a" "$relinked"
cmp -s "$relinked/zds-web.wasm" "$site/zds-web.wasm" && cmp -s "$relinked/zds-web.js" "$site/zds-web.js" ||
  { echo "web.sh: the relink kit does not give back the program it came with"; rm -rf "$relinked"; exit 1; }
rm -rf "$relinked"

# The browser test's driver (web/browser_test.js), as locked in web/package-lock.json.
[ -d web/node_modules/puppeteer-core ] || (cd web && npm ci --no-audit --no-fund --silent)

# Compressed copies beside the files, for servers that send a file's .br
# or .gz copy to a browser that takes it (nginx's gzip_static, Caddy's
# precompressed, ...). A plain static server sends the files as they are.
compress=(index.html page.js page.css zds-web.js zds-web.wasm zds-web-data.js zds-web.data zds-web-files.json)
for f in "${compress[@]}"; do
  gzip -9 -n -k -f "$site/$f"
  brotli -q 11 -k -f "$site/$f"
done

echo "== the served files (bytes; gzip and brotli copies)"
for f in "${compress[@]}" still.png favicon.png; do
  gz=-
  br=-
  if [ -f "$site/$f.gz" ]; then gz=$(stat -c %s "$site/$f.gz"); fi
  if [ -f "$site/$f.br" ]; then br=$(stat -c %s "$site/$f.br"); fi
  printf '  %-19s %9d %9s %9s\n' "$f" "$(stat -c %s "$site/$f")" "$gz" "$br"
done
echo "web.sh: the page is in $site; serve it with: python3 -m http.server -d $site 8000"
