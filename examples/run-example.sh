#!/usr/bin/env bash
# Runs quelmark on a copy of each bundled example, so the examples never change.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch="$top/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$top/examples/basic" "$scratch/basic"
for setup in "$scratch"/*/; do
  name=$(basename "$setup")
  echo "== $name"
  (cd "$setup" && "$top/build/quelmark") || echo "quelmark ended with exit code $?"
done
