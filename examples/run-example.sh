#!/usr/bin/env bash
# Makes the example boards in scratch/ (the bundled settings and lists, and
# BBS and tosser files written by our own codecs), runs quelmark in each,
# then lists with quelmark-list what the run added. The examples under
# examples/ never change.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch="$top/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$top/examples/basic" "$scratch/basic"
"$top/build/quelmark-make-example" "$scratch"

for setup in basic renegade iniquity gecho; do
  echo "== $setup: quelmark"
  (cd "$scratch/$setup" && "$top/build/quelmark") || echo "quelmark ended with exit code $?"
done

for setup in basic renegade iniquity gecho; do
  echo "== $setup: the files after the run"
  found=0
  while IFS= read -r file; do
    found=1
    "$top/build/quelmark-list" "$file"
  done < <(find "$scratch/$setup" -type f \( -iname MBASES.DAT -o -iname MSGAREA.DAT -o -iname AREAFILE.GE \) | sort)
  [ $found -eq 1 ] || echo "(no BBS or tosser files: the message directories only)"
  (cd "$scratch/$setup" && find . -type d | sort | sed 's/^/  directory /')
done
