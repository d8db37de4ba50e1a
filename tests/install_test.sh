#!/usr/bin/env bash
# Installing the show: cmake --install puts the programs in bin/ and the data
# in share/zds, and the installed zds-capture, run from elsewhere, finds the
# data there and draws the same picture as the build's own. The Debian
# package holds the programs in /usr/games, where its desktop entry starts
# them and its manual pages' section puts them, stripped, and they run from
# there on the package's data; it has the data, the icon, the copyright and
# the changelog, declares what it depends on, and lintian (when installed)
# finds nothing to say about it.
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
         share/icons/hicolor/64x64/apps/zds.png share/man/man6/zds.6.gz share/man/man6/zds-capture.6.gz \
         share/doc/zds/copyright share/doc/zds/changelog.gz; do
  [ -f "$work/prefix/$f" ] || fail "installed: no $f"
done
for f in "$work/prefix/bin"/*; do
  case ${f##*/} in zds | zds-capture) ;; *) fail "installed: more than the programs in bin/: ${f##*/}" ;; esac
done

shot "$work/prefix/bin/zds-capture" "$work/installed" || fail "installed zds-capture exited $?: $(tail -n 3 "$work/installed.log")"
shot "$build/zds-capture" "$work/built" || fail "built zds-capture exited $?"
png=$(printf '%07d.png' $tick)
if [ -f "$work/installed/$png" ] && [ -f "$work/built/$png" ]; then
  cmp -s "$work/installed/$png" "$work/built/$png" ||
    fail "the installed zds-capture's picture at tick $tick differs from the build's"
else
  fail "no picture at tick $tick from both"
fi
echo "installed: the programs, the data, the desktop entry, the icon and the manual pages; the same picture at tick $tick"

# The icon is the emblem's square box-scaled as ImageMagick does it, value for
# value; the build draws it without ImageMagick, so this compares only where
# it is installed.
frame=$build/packaging/icon/0001500.png
if [ -x /usr/bin/convert ] && [ -f "$frame" ]; then
  /usr/bin/convert "$frame" -crop 200x200+85+0 +repage -filter Box -resize 64x64 -strip PNG32:"$work/icon.png"
  rgba() { /usr/bin/convert "$1" -depth 8 rgba:-; }
  cmp -s <(rgba "$work/icon.png") <(rgba "$work/prefix/share/icons/hicolor/64x64/apps/zds.png") ||
    fail "the icon differs from the emblem's square box-scaled to 64 x 64"
fi

# The package, made beside the test, not in the build directory.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
  { echo "FAIL: cpack exited $?"; cat "$work/cpack.log"; exit 1; }
debs=("$work"/deb/zds_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then echo "FAIL: not one zds_*.deb: ${debs[*]}"; exit 1; fi
deb=${debs[0]}
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x exited $?"
pkg=$work/unpacked
(cd "$pkg" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
for f in usr/games/zds usr/games/zds-capture usr/share/applications/zds.desktop \
         usr/share/icons/hicolor/64x64/apps/zds.png usr/share/man/man6/zds.6.gz \
         usr/share/man/man6/zds-capture.6.gz usr/share/doc/zds/copyright usr/share/doc/zds/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "package: no $f"
done
grep -q '^usr/bin/' "$work/files" && fail "package: programs in usr/bin as well as usr/games"
for d in scenes textures music; do
  grep -q "^usr/share/zds/$d/." "$work/files" || fail "package: nothing in usr/share/zds/$d"
done
# The package's data is the installed data, file for file.
(cd "$work/prefix/share/zds" && find . -type f | sort) >"$work/installed.data"
(cd "$pkg/usr/share/zds" && find . -type f | sort) >"$work/package.data"
cmp -s "$work/installed.data" "$work/package.data" || fail "package: other data files than cmake --install's"

# The desktop entry starts a program of the package, and each program's
# manual page is in the section of the folder it is in (6 for games) and
# names it there.
exec_line=$(grep '^Exec=' "$pkg/usr/share/applications/zds.desktop")
[ -x "$pkg${exec_line#Exec=}" ] || fail "desktop entry: $exec_line is not a program of the package"
for program in zds zds-capture; do
  readelf -S --wide "$pkg/usr/games/$program" | grep -q ' \.symtab \| \.debug_' &&
    fail "package: $program is not stripped"
  zcat "$pkg/usr/share/man/man6/$program.6.gz" 2>/dev/null | sed 's/\\-/-/g' >"$work/$program.6"
  section=$(awk '$1 == ".TH" { print $3; exit }' "$work/$program.6")
  [ "$section" = 6 ] || fail "manual page $program.6: section '$section' in its .TH, not 6"
  grep -qx "\.I /usr/games/$program" "$work/$program.6" || fail "manual page $program.6: no /usr/games/$program in it"
done
"$pkg/usr/games/zds" --version >"$work/version" 2>&1 || fail "package: zds --version exited $?"
shot "$pkg/usr/games/zds-capture" "$work/packaged" || fail "packaged zds-capture exited $?: $(tail -n 3 "$work/packaged.log")"
cmp -s "$work/packaged/$png" "$work/built/$png" 2>/dev/null ||
  fail "the packaged zds-capture's picture at tick $tick differs from the build's"

# The copyright file is machine-readable; the changelog's newest entry is the
# package's version.
version=$(dpkg-deb -f "$deb" Version)
dep5=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
[ "$(head -n 1 "$pkg/usr/share/doc/zds/copyright")" = "Format: $dep5" ] ||
  fail "copyright: not in the machine-readable format"
zcat "$pkg/usr/share/doc/zds/changelog.gz" | head -n 1 | grep -q "^zds ($version) " ||
  fail "changelog: the newest entry is not zds ($version)"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "package: no Depends line"
for lib in libsdl2 libxmp libpng; do
  grep -q "$lib" <<<"$depends" || fail "package: Depends has no $lib: $depends"
done
echo "package $(basename "$deb"): $(wc -l <"$work/files") files; Depends: $depends"

if command -v lintian >/dev/null; then
  # Its only other line is a note when run as root.
  lintian --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' >"$work/lintian"
  [ -s "$work/lintian" ] && fail "lintian --pedantic: $(cat "$work/lintian")"
  echo "lintian --pedantic: nothing"
else
  echo "lintian is not installed: the package's lint is not checked"
fi

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "install: all passed"
