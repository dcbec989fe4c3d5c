#!/usr/bin/env bash
# An effect saved at 800 x 600 and loaded at 1280 x 1024: its saved parameters come back, but
# the standard inputs are the device's, not the save's: rcpres and the per-frame projection
# (its first component is what the save holds) are those of the new screen, also while the
# effect is not drawn.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/Data/Shaders"
printf 'float2 rcpres; float4x4 m44proj; int Steps = 1; technique K { pass P {} }' >"$game/Data/Shaders/inputs.fx"
cat >"$game/save.hsim" <<'SCRIPT'
@newgame
LoadShader "inputs.fx"
SetShaderInt 0 "Steps" 7
@frame
RemoveFullscreenShader 0
@fx-param inputs.fx rcpres
@expect-out "fx-param: inputs.fx rcpres = 0.00125 0.00166667"
@save Screens
SCRIPT
cat >"$game/load.hsim" <<'SCRIPT'
@newgame
@frame
@load Screens
@fx-param inputs.fx Steps
@expect-out "fx-param: inputs.fx Steps = 7"
@fx-param inputs.fx rcpres
@expect-out "fx-param: inputs.fx rcpres = 0.00078125 0.000976562"
@fx-param inputs.fx m44proj
@expect-out "fx-param: inputs.fx m44proj = 1.38564 0 0 0 0 1.73205 0 0 0 0 1.001 1 0 0 -10.01 0"
SCRIPT
run() { qemu-i386-static "$hostsim" "${common_options[@]}" --plugins Lyrexv2 --game-dir "$game" "$@" >"$game/output" 2>&1 || { cat "$game/output"; return 1; }; }
run --screen 800x600 "$game/save.hsim" || { echo "lyrex_records_screens: saving failed"; exit 1; }
run --screen 1280x1024 "$game/load.hsim" || { echo "lyrex_records_screens: loading failed"; exit 1; }
