#!/usr/bin/env bash
# The bash completion offers exactly the options each program's --help names,
# completes a partial option, backup names after --restore and file names for
# the lists. Arguments: the completion script, then the build folder.
set -uo pipefail
script=$1
build=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

source "$script"

# Completes the words as bash would with the cursor at the end of the last.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function_name
  function_name=$(complete -p "$1" | sed -E 's/.*-F ([^ ]+).*/\1/')
  "$function_name" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

for program in quelmark quelmark-list quelmark-import; do
  [ -x "$build/$program" ] || continue
  offered=$(complete_words "$program" -)
  documented=$("$build/$program" --help | grep -oE -- '(^|[ ,[])--?[a-zA-Z][a-z-]*' |
    sed -E 's/^[ ,[]//' | sort -u)
  [ "$offered" = "$documented" ] ||
    fail "$program: completion offers [$(echo $offered)], --help names [$(echo $documented)]"
done

got=$(complete_words quelmark --dry)
[ "$got" = "--dry-run" ] || fail "quelmark --dry completes to [$got]"

if "$build/quelmark" --help | grep -q -- --restore; then
  got=$(complete_words quelmark --re)
  [ "$got" = "--restore" ] || fail "quelmark --re completes to [$got]"
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir -p backups/20261224T101500Z backups/20261224T101500Z-2 Echoes
touch backups/stray-file FSXNET.NA FIDONET.NA
got=$(complete_words quelmark --restore '')
expected=$(printf '%s\n' 20261224T101500Z 20261224T101500Z-2)
[ "$got" = "$expected" ] || fail "quelmark --restore offers [$(echo $got)]"
# With -C the backups are those of that folder.
mkdir -p Echoes/backups/000007-20270101-120000
got=$(complete_words quelmark -C Echoes --restore '')
[ "$got" = "000007-20270101-120000" ] || fail "quelmark -C Echoes --restore offers [$(echo $got)]"
got=$(complete_words quelmark -C E)
[ "$got" = "Echoes" ] || fail "quelmark -C E completes to [$got]"
got=$(complete_words quelmark-import --no-board FS)
[ "$got" = "FSXNET.NA" ] || fail "quelmark-import FS completes to [$got]"
got=$(complete_words quelmark-list --kind ge)
[ "$got" = "$(printf '%s\n' gecho gecho-index)" ] || fail "quelmark-list --kind ge offers [$(echo $got)]"

if [ $failures -eq 0 ]; then echo "completion: all checks passed"; fi
exit $((failures > 0))
