#!/usr/bin/env bash
# Makes the example boards in scratch/ (the bundled settings and lists, and
# BBS and tosser files written by our own codecs), runs quelmark in each,
# imports an echolist into the GEcho board, then lists with quelmark-list
# what the runs added. The examples under examples/ never change.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch="$top/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$top/examples/basic" "$scratch/basic"
"$top/build/quelmark-make-example" "$scratch"

# In a terminal each run's final screen stays until Enter is pressed: the
# next run clears the terminal, and the listings would scroll it away.
setups=(basic renegade renegade-later iniquity gecho hpt crashmail)
for i in "${!setups[@]}"; do
  setup=${setups[$i]}
  echo "== $setup: quelmark"
  code=0
  (cd "$scratch/$setup" && "$top/build/quelmark") || code=$?
  echo "== $setup: quelmark ended with exit code $code"
  if [ -t 0 ] && [ -t 1 ]; then
    next="the ${setups[$((i + 1))]:-} example"
    [ $((i + 1)) -lt ${#setups[@]} ] || next="the files after the runs"
    read -r -p "   Enter: $next " _
  fi
done

# Joining a network on the GEcho board: the hub's echolist (a small one
# written here) becomes base.lst, checked first with a dry run.
echo "== gecho: quelmark-import EXAMPLE.NA > base.lst"
printf '%s\r\n' \
  '; EXAMPLE.NA: the echoes of an example network' \
  '%==========================================' \
  'NET_ANNOUNCE    Network announcements' \
  'NET_ANNOUNCE_2  More network announcements' \
  'net_chat        Net chat (on the board already)' \
  'NETCHAT         Net chat without the underscore' \
  'MY_BBS_ADS' > "$scratch/gecho/EXAMPLE.NA"
(
  cd "$scratch/gecho"
  "$top/build/quelmark-import" EXAMPLE.NA > base.lst
  cat base.lst
  echo "== gecho: quelmark --dry-run"
  "$top/build/quelmark" --dry-run
  echo "== gecho: quelmark --no-pause"
  "$top/build/quelmark" --no-pause > /dev/null
  echo "== gecho: quelmark-import EXAMPLE.NA again: every area is on the board"
  "$top/build/quelmark-import" EXAMPLE.NA
) || echo "the import ended with exit code $?"

# The README's quick start on the board with both kinds: the hub's
# echolist, the dry run, the run, its backup.
(
  cd "$scratch/network"
  echo "== network: quelmark-import EXNET.NA > base.lst"
  "$top/build/quelmark-import" EXNET.NA > base.lst
  echo "== network: quelmark --dry-run"
  "$top/build/quelmark" --dry-run
  echo "== network: quelmark --no-pause"
  "$top/build/quelmark" --no-pause > /dev/null
  echo "== network: quelmark --list-backups"
  "$top/build/quelmark" --list-backups
) || echo "the network's quick start ended with exit code $?"

for setup in basic renegade renegade-later iniquity gecho network hpt crashmail; do
  echo "== $setup: the files after the run"
  found=0
  while IFS= read -r file; do
    found=1
    "$top/build/quelmark-list" "$file"
  done < <(find "$scratch/$setup" -path "$scratch/$setup/backups" -prune -o -type f \( -iname MBASES.DAT -o -iname MSGAREA.DAT -o -iname AREAFILE.GE -o -name crashmail.prefs \) -print | sort)
  # hpt's main configuration has no name of its own.
  if [ -f "$scratch/$setup/fido/config" ]; then
    "$top/build/quelmark-list" --kind hpt "$scratch/$setup/fido/config"
  fi
  if [ -f "$scratch/$setup/areafix.txt" ]; then
    echo "  areafix.txt, for the uplink's areafix:"
    sed 's/^/    /' "$scratch/$setup/areafix.txt"
  fi
  [ $found -eq 1 ] || echo "(no BBS or tosser files: the message directories only)"
  (cd "$scratch/$setup" && find . -path ./backups -prune -o -type d -print | sort | sed 's/^/  directory /')
done
