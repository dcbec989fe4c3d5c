#!/usr/bin/env bash
# Every start-up fault of the scripting plugin ends the game process after its error box.
# One row per fault: hostsim options | the box text.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
failed=0
while IFS='|' read -r options text; do
  [ -z "$options" ] && continue
  text=${text# }
  # shellcheck disable=SC2086
  output=$(qemu-i386-static "$hostsim" "${common_options[@]}" $options "$empty" 2>&1)
  status=$?
  if [ "$status" != 3 ] || ! grep -Fxq "error box: $text" <<<"$output" || ! grep -Fxq "exit: 1" <<<"$output"; then
    echo "FAILED with $options: exit $status, output:"
    echo "$output"
    failed=1
  else
    echo "ok: $options -> $text"
  fi
done <<'TABLE'
--varnik-file OBSE_Orvo_Varnik.dll --varnik-file OBSE_Orvo_Varnik_HUD.dll | Detected both HUD (.._HUD.dll) and non_HUD (...dll) Varnik dll files. Please remove one and try again.
--varnik-file OBSE_Orvo_VarnikX.dll | Varnik file must not be renamed to work correctly!
--varnik-file Varnik.dll | Varnik file must not be renamed to work correctly!
--obse-version 14 | Varnik cannot be loaded!
--editor 0x01010000 | Varnik cannot be loaded!
--game-version 0x010201A1 | Varnik requires Oblivion Version 1.2.0416!
--no-companion | OBSE_Orvo_Varnik.dlx is missing!
--companion-missing GetBaseObject | Cannot load properly OBSE_Orvo_Varnik.dlx!
--companion-missing ExtractArgsExOld | Cannot load properly OBSE_Orvo_Varnik.dlx!
--companion-version 121 | OBSE_Orvo_Varnik.dlx is not the correct version!
TABLE
exit $failed
