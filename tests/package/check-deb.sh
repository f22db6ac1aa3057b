#!/usr/bin/env bash
# Checks a built quelmark .deb: its contents list holds every file the
# package must ship, the programs run from the extracted tree, and lintian
# (where it is installed) finds no error. Nothing is installed on the machine.
# Argument: the .deb.
set -euo pipefail
deb=$1
echo "== contents of $(basename "$deb")"
contents=$(dpkg-deb -c "$deb")
echo "$contents"
echo "== control"
dpkg-deb -f "$deb"

programs=(quelmark quelmark-list quelmark-import)
required=(./usr/share/doc/quelmark/README.md ./usr/share/doc/quelmark/copyright
  ./usr/share/doc/quelmark/changelog.gz ./usr/share/doc/quelmark/reliability.md
  ./usr/share/doc/quelmark/examples/base.lst ./usr/share/doc/quelmark/examples/quelmark.ini)
for program in "${programs[@]}"; do
  required+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"
    "./usr/share/bash-completion/completions/$program")
done
# The example boards' maker, for a test board to try the quick start on.
required+=(./usr/bin/quelmark-make-example ./usr/share/man/man1/quelmark-make-example.1.gz)
missing=0
for file in "${required[@]}"; do
  if ! grep -qE " $file\$" <<<"$contents"; then
    echo "MISSING from the package: $file"
    missing=1
  fi
done
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "no shared-library dependencies"; missing=1; }
[ $missing -eq 0 ] || exit 1

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg -x "$deb" "$tree"
grep -q '^License: Expat$' "$tree/usr/share/doc/quelmark/copyright" ||
  { echo "the copyright file names no MIT (Expat) licence"; exit 1; }
for program in "${programs[@]}"; do
  echo "== $program --version, --help from the extracted package"
  "$tree/usr/bin/$program" --version
  "$tree/usr/bin/$program" --help >/dev/null
  gzip -t "$tree/usr/share/man/man1/$program.1.gz"
done

if command -v lintian >/dev/null; then
  echo "== lintian"
  # Errors fail the package; warnings are shown.
  lintian --fail-on error --tag-display-limit 0 "$deb"
else
  echo "lintian is not installed: skipped"
fi
echo "== the README's quick start board from the extracted package"
"$tree/usr/bin/quelmark-make-example" "$tree/boards"
(cd "$tree/boards/network" && PATH="$tree/usr/bin:$PATH" quelmark-import EXNET.NA >base.lst &&
  PATH="$tree/usr/bin:$PATH" quelmark --dry-run >/dev/null)
top=$(cd "$(dirname "$0")/../.." && pwd)
cmp -s "$top/README.md" "$tree/usr/share/doc/quelmark/README.md" ||
  { echo "the package's README is not the README.md of the tree"; exit 1; }

echo "package checked"
