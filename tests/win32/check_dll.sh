#!/usr/bin/env bash
# Checks a shipping DLL: PE32 for i386, the two plugin entry points exported, and only
# Windows system DLLs imported (no compiler runtime DLL).
set -u
objdump=$1
dll=$2
headers=$("$objdump" -p "$dll") || exit 1
failed=0
grep -q 'file format pei-i386' <<<"$("$objdump" -f "$dll")" || { echo "not PE32 i386: $dll"; failed=1; }
symbols="OBSEPlugin_Query OBSEPlugin_Load"
# The scripting plugin also serves its strings to other plugins.
[ "$(basename "$dll")" = OBSE_Orvo_Varnik.dll ] && symbols+=" ExtGetString ExtCreateString"
for symbol in $symbols; do
  grep -Eq "\] $symbol\$" <<<"$headers" || { echo "missing export $symbol"; failed=1; }
done
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|shlwapi|msvcrt|d3d9|d3dx9_[0-9]+|winmm)\.dll$'
while read -r imported; do
  if ! grep -Eiq "$system_dlls" <<<"$imported"; then
    echo "imports a non-system DLL: $imported"
    failed=1
  fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
echo "$(basename "$dll"): $(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
exit $failed
