#!/usr/bin/env bash
# README's commands run as written. Every line of README's ```sh blocks is a
# command for a clone's root; each one runs, in README's order, in a scratch
# copy of the source tree whose build/ is the build under test, unless
# readme_commands_not_run.txt (beside this script) lists it with the reason.
# A command that fails, or a listed one README no longer shows, fails the test.
#
#   tests/readme_commands_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "${1:?source directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)
not_run="$(cd "$(dirname "$0")" && pwd)/readme_commands_not_run.txt"
readme=$source_dir/README.md
hang_guard=300  # seconds; a command that needs longer belongs in the list
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The commands: a line each (continued lines joined), without the trailing
# comment or the blanks round it, each once.
commands() {
  awk '/^```/ { inside = ($0 ~ /^```sh[[:space:]]*$/); next }
       inside { line = line $0
                if (line ~ /\\$/) { sub(/\\$/, "", line); next }
                sub(/[[:space:]]+#.*$/, "", line); sub(/^[[:space:]]+/, "", line); sub(/[[:space:]]+$/, "", line)
                if (line != "" && line !~ /^#/ && !seen[line]++) print line
                line = "" }' "$readme"
}
# The list: "COMMAND ## REASON" a line; # starts a comment line.
listed() { grep -vE '^(#|[[:space:]]*$)' "$not_run" | sed -n 's/^\(.*[^[:space:]]\)[[:space:]]*##[[:space:]]*[^[:space:]].*$/\1/p'; }
bad=$(grep -vnE '^(#|[[:space:]]*$)' "$not_run" | grep -v '^[0-9]*:.*[^[:space:]][[:space:]]*##[[:space:]]*[^[:space:]]' || true)
[ -z "$bad" ] || fail "lines of $not_run without 'COMMAND ## REASON': $bad"

mapfile -t all < <(commands)
[ ${#all[@]} -gt 0 ] || { echo "FAIL: no \`\`\`sh blocks in $readme"; exit 1; }
declare -A skip=()
while IFS= read -r c; do skip[$c]=1; done < <(listed)
for c in "${!skip[@]}"; do
  printf '%s\n' "${all[@]}" | grep -qxF -- "$c" ||
    fail "listed but no longer in README: '$c' - remove its line from $not_run"
done

# A clone's root without its builds: the source copied (so nothing a command
# writes lands in the source tree), build/ the build itself, HOME in the scratch.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root" "$work/home"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  case ${entry##*/} in build* | .git | '.[!.]*') continue ;; esac
  cp -r "$entry" "$root/"
done
rm -rf "$root/web/node_modules"
ln -s "$build" "$root/build"

at_root() { (cd "$root" && LC_ALL=C ls -A); }
before=$(at_root)
n=0
for c in "${all[@]}"; do
  [ -z "${skip[$c]:-}" ] || continue
  n=$((n + 1))
  log=$work/$n.log
  if (cd "$root" && HOME=$work/home timeout "$hang_guard" bash -c "set -euo pipefail; $c") >"$log" 2>&1; then
    echo "ran: $c"
  else
    rc=$?
    why="exit $rc"
    [ $rc -ne 124 ] || why="still running after $hang_guard s"
    fail "README's command failed ($why): $c"
    tail -n 5 "$log" | sed 's/^/    /'
    echo "    Fix the command in README.md so it runs as written from a clone's root; or, if it cannot"
    echo "    run here (slow, installs, opens a window, needs another build), add to $not_run:"
    echo "    $c ## the reason"
  fi
done

# What the commands leave at the root, git ignores, as it would in a clone.
if command -v git >/dev/null; then
  left=$(LC_ALL=C comm -13 <(echo "$before") <(at_root))
  git -C "$root" init -q
  for entry in $left; do
    git -C "$root" check-ignore -q "$entry" ||
      fail "README's commands leave '$entry' at the root: add /$entry to .gitignore"
  done
fi

echo "README: ${#all[@]} commands, $n run, $((${#all[@]} - n)) listed as not run"
if [ $failures -eq 0 ]; then echo "README commands: all passed"; else echo "README commands: $failures failed"; exit 1; fi
