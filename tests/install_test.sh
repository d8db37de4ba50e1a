#!/usr/bin/env bash
# Installing the show: cmake --install puts the programs in bin/ and the data
# in share/zds, and the installed zds-capture, run from elsewhere, finds the
# data there and draws the same picture as the build's own. The Debian
# package holds the programs, the data, the desktop entry with its icon and
# the manual page, and declares what it depends on.
set -u
build=$(cd "${1:?build directory}" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same moment of the first act from both, the window closed just after.
tick=3600
shot() { (cd / && "$1" --frames "$2" --at $tick --keys close@$((tick + 1)) >"$2.log" 2>&1); }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install exited $?"; cat "$work/install.log"; exit 1; }
for f in bin/zds bin/zds-capture share/zds/scenes/creat.3ds share/zds/textures/logo.gif \
         share/zds/music/ducksin.xm share/applications/zds.desktop \
         share/icons/hicolor/64x64/apps/zds.png share/man/man6/zds.6.gz; do
  [ -f "$work/prefix/$f" ] || fail "installed: no $f"
done
ls "$work/prefix/bin" | grep -qvx 'zds\|zds-capture' && fail "installed: more than the programs in bin/"

shot "$work/prefix/bin/zds-capture" "$work/installed" || fail "installed zds-capture exited $?: $(tail -n 3 "$work/installed.log")"
shot "$build/zds-capture" "$work/built" || fail "built zds-capture exited $?"
png=$(printf '%07d.png' $tick)
if [ -f "$work/installed/$png" ] && [ -f "$work/built/$png" ]; then
  cmp -s "$work/installed/$png" "$work/built/$png" ||
    fail "the installed zds-capture's picture at tick $tick differs from the build's"
else
  fail "no picture at tick $tick from both"
fi
echo "installed: the programs, the data, the desktop entry, the icon and the manual page; the same picture at tick $tick"

# The package, made beside the test, not in the build directory.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
  { echo "FAIL: cpack exited $?"; cat "$work/cpack.log"; exit 1; }
debs=("$work"/deb/zds_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one zds_*.deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x exited $?"
(cd "$work/unpacked" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
for f in usr/bin/zds usr/bin/zds-capture usr/share/applications/zds.desktop \
         usr/share/icons/hicolor/64x64/apps/zds.png usr/share/man/man6/zds.6.gz; do
  grep -qx "$f" "$work/files" || fail "package: no $f"
done
for d in scenes textures music; do
  grep -q "^usr/share/zds/$d/." "$work/files" || fail "package: nothing in usr/share/zds/$d"
done
# The package's data is the installed data, file for file.
(cd "$work/prefix/share/zds" && find . -type f | sort) >"$work/installed.data"
(cd "$work/unpacked/usr/share/zds" && find . -type f | sort) >"$work/package.data"
cmp -s "$work/installed.data" "$work/package.data" || fail "package: other data files than cmake --install's"
grep -q '^Exec=zds$' "$work/unpacked/usr/share/applications/zds.desktop" || fail "desktop entry: no Exec=zds"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "package: no Depends line"
for lib in libsdl2 libxmp libpng; do
  grep -q "$lib" <<<"$depends" || fail "package: Depends has no $lib: $depends"
done
echo "package $(basename "$deb"): $(wc -l <"$work/files") files; Depends: $depends"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "install: all passed"
