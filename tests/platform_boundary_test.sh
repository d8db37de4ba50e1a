#!/usr/bin/env bash
# The show's folders are layers: each includes only itself and the folders
# below it, and the machine is seen through platform/platform.h alone. Only
# platform/ includes SDL or the module player. The content tool stands beside
# the show and includes none of it (it meets the show through the files).
set -u
src=${1:?source directory}

# folder   what it may include besides itself (a folder, or one header)
layers="
platform
core       platform/platform.h
video      core platform/platform.h
assets     video core platform/platform.h
engine     assets video core platform/platform.h
raster     engine assets video core platform/platform.h
scenes     raster engine assets video core platform/platform.h
show       scenes raster engine assets video core platform
content
"
folders=$(awk 'NF { print $1 }' <<<"$layers")

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# SDL and libxmp stay inside the platform.
for folder in $folders; do
  [ "$folder" = platform ] && continue
  hits=$(grep -rnE '#\s*include\s*[<"](SDL2?/|SDL[_.]|xmp\.h)' "$src/$folder" 2>/dev/null)
  [ -z "$hits" ] || fail "SDL or libxmp included outside platform/:
$hits"
done

# Every include of the show's own code names its folder, and the table allows it.
while read -r folder allowed; do
  [ -n "$folder" ] || continue
  [ -d "$src/$folder" ] || { fail "no folder $folder/ in $src"; continue; }
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    where=${hit%%:#*}
    target=$(sed -E 's/.*#\s*include\s*[<"]([^">]*)[">].*/\1/' <<<"$hit")
    top=${target%%/*}
    if [[ $target != */* ]]; then
      # A quoted include without a folder, or a system header in <...>.
      [[ $hit =~ \#[[:space:]]*include[[:space:]]*\" ]] && fail "$where: include \"$target\" names no folder"
      continue
    fi
    # Only the show's own folders matter among <...> includes.
    grep -qxF "$top" <<<"$folders" || { [[ $hit =~ \" ]] && fail "$where: include \"$target\": no such folder"; continue; }
    ok=0
    [ "$top" = "$folder" ] && ok=1
    for a in $allowed; do
      [ "$a" = "$top" ] || [ "$a" = "$target" ] && ok=1
    done
    [ $ok = 1 ] || fail "$where: $folder/ includes $target, above it or beside it"
  done < <(grep -rnE '#\s*include\s*[<"][^">]*[">]' "$src/$folder" --include='*.h' --include='*.cpp' 2>/dev/null)
done <<<"$layers"

if [ $failures -gt 0 ]; then
  echo "$failures include(s) break the layers"
  exit 1
fi
echo "layers hold: platform, core, video, assets, engine, raster, scenes, show; content beside them"
