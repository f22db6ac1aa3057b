#!/usr/bin/env bash
# The version is one: CMakeLists.txt's, the newest entry of CHANGELOG.md,
# the title line of every manual page built and what every program's
# --version prints. Arguments: the project version, CHANGELOG.md, the folder
# of the built manual pages, then the programs.
set -uo pipefail
version=$1
changelog=$2
pages=$3
shift 3
failures=0

newest=$(grep -m1 -oE '^## \[?[0-9]+\.[0-9]+\.[0-9]+' "$changelog" | grep -oE '[0-9.]+$')
if [ "$newest" != "$version" ]; then
  echo "FAIL: CHANGELOG.md's newest entry is '$newest', CMakeLists.txt says '$version'"
  failures=$((failures + 1))
fi
for program in "$@"; do
  page="$pages/$(basename "$program").1"
  title=$(head -n1 "$page" 2>/dev/null)
  if ! grep -qF "\"quelmark $version\"" <<<"$title"; then
    echo "FAIL: the title line of $page is '$title'"
    failures=$((failures + 1))
  fi
  printed=$("$program" --version)
  if [ "$printed" != "$(basename "$program") $version" ]; then
    echo "FAIL: $program --version prints '$printed'"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "version $version everywhere"
exit $((failures > 0))
