#!/usr/bin/env bash
# The README reads whole: its sections are there, in order and each once;
# the quick start stays short; no tracked file keeps a merge-conflict
# marker line. Arguments: the source tree.
set -uo pipefail
top=$1
readme="$top/README.md"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The sections a reader relies on, in this order; others may stand between.
expected=("Quick start: joining a network" "What it does" "Before a run" "A run folder"
  "base.lst" "quelmark.ini" "DOS paths and file names" "The screen" "Exit codes"
  "Command line" "A dry run" "Backups" "Linux tossers" "Joining a network"
  "Looking at the files: quelmark-list" "Install" "Licence")
mapfile -t headings < <(grep -E '^## ' "$readme" | sed 's/^## //')
next=0
for heading in "${headings[@]}"; do
  [ $next -lt ${#expected[@]} ] && [ "$heading" = "${expected[$next]}" ] && next=$((next + 1))
done
[ $next -eq ${#expected[@]} ] ||
  fail "README.md: section '${expected[$next]}' missing or out of order; it has: $(printf '[%s] ' "${headings[@]}")"
repeated=$(printf '%s\n' "${headings[@]}" | sort | uniq -d)
[ -z "$repeated" ] || fail "README.md: sections twice: $repeated"
[ "$(head -n1 "$readme")" = "# quelmark" ] || fail "README.md does not begin with its title"
[ "${headings[0]}" = "Quick start: joining a network" ] ||
  fail "README.md: the quick start is not the first section"

# The quick start: at most 15 lines between its heading and the next.
length=$(awk '/^## /{inside = ($0 == "## Quick start: joining a network"); next}
  inside && NF && !first {first = NR} inside && NF {last = NR}
  END {print last - first + 1}' "$readme")
[ "$length" -le 15 ] || fail "README.md: the quick start runs to $length lines"

"$top/tools/check-merge-markers" || fail "a tracked file holds a merge-conflict marker"

[ $failures -eq 0 ] && echo "README.md: every section there, in order"
exit $((failures > 0))
