#!/usr/bin/env bash
# The README's quick start, run as it stands on the example board in a
# fresh folder, with the built programs first in PATH: each command ends
# with 0 and does what its comment says. Arguments: README.md, the build
# folder.
set -uo pipefail
readme=$1
build=$(cd "$2" && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The indented lines of the section, without their comments.
mapfile -t commands < <(awk '/^## /{inside = ($0 == "## Quick start: joining a network"); next}
  inside && /^    /' "$readme" | sed -E 's/^    //; s/[[:space:]]+#.*$//')
[ ${#commands[@]} -ge 6 ] || fail "the quick start has ${#commands[@]} commands"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
export PATH="$build:$PATH"
board=""
for command in "${commands[@]}"; do
  echo "\$ $command"
  before=""
  [ -n "$board" ] && before=$(cd "$board" && find . -path ./backups -prune -o -type f -print0 |
    sort -z | xargs -0 sha256sum; find . -path ./backups -prune -o -type d -print | sort)
  eval "$command" >"$folder/out" 2>"$folder/err"
  code=$?
  cat "$folder/out" "$folder/err" | head -n 40
  [ $code -eq 0 ] || fail "'$command' ended with $code"
  board=$PWD
  after=$(find . -path ./backups -prune -o -type f -print0 | sort -z | xargs -0 sha256sum
    find . -path ./backups -prune -o -type d -print | sort)
  case $command in
    quelmark-make-example*)
      [ -f quelmark.ini ] && [ -f EXNET.NA ] || fail "no network board in $PWD"
      ;;
    quelmark-import*)
      [ "$(wc -l <base.lst)" -eq 4 ] || fail "base.lst holds $(wc -l <base.lst) bases, not 4"
      grep -q "skipped EXN_SYSOPS: already on the board" "$folder/err" ||
        fail "the import did not skip the area already on the board"
      imported=$after
      ;;
    "quelmark --dry-run")
      [ "$after" = "$before" ] || fail "the dry run changed the board"
      grep -q "The run would end normally: exit code 0." "$folder/out" || fail "the dry run's end"
      ;;
    quelmark)
      [ "$after" != "$before" ] || fail "the run changed nothing"
      [ "$(stat -c %s RG/DATA/MBASES.DAT)" -eq $((7 * 413)) ] || fail "MBASES.DAT has not 7 bases"
      [ -d RG/MSGS/EXN_GENE ] || fail "no message directory EXN_GENE"
      ;;
    "quelmark --list-backups")
      [ "$(grep -c 'ended     normal end' "$folder/out")" -eq 1 ] || fail "not one backup listed"
      ;;
    "quelmark --restore")
      [ "$after" = "$imported" ] || fail "the restore did not give back the board as it was"
      ;;
  esac
done

[ $failures -eq 0 ] && echo "the quick start does what the README says"
exit $((failures > 0))
