#!/usr/bin/env bash
# A co-save written at 1920 x 1080 and loaded at 1280 x 720: auto-scaled HUD elements come back
# at 2/3 of their position and scale, the others as they were; ScreenInfo 2 and 3 report the
# saved screen.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
cat >"$game/save.hsim" <<'SCRIPT'
@newgame
set $name to CreateString -1 "textures\\none.png"
NewHudS $name 1 1 300 150 500 1.5
NewHudS $name 1 1 300 150 500 1.5 100 5 0
set $t to NewHudT 30 60 300 90 500 1 100 5 1
set $text to CreateString -1 "x"
SetHudT $t $text $text 1 12 6
@save Screens
SCRIPT
cat >"$game/load.hsim" <<'SCRIPT'
@load Screens
ScreenInfo 2
@expect 1920
ScreenInfo 3
@expect 1080
HudsInfo 1 5
@expect 200
HudsInfo 1 10
@expect 1
HudsInfo 2 5
@expect 300
HudsInfo 2 10
@expect 1.5
HudTInfo 1 0
@expect 200
HudTInfo 1 17
@expect 8
HudTInfo 1 18
@expect 4
SCRIPT
run() { qemu-i386-static "$hostsim" "${common_options[@]}" --hud --plugins OBSE_Orvo_Varnik --game-dir "$game" "$@"; }
run --screen 1920x1080 "$game/save.hsim" || { echo "hud_cosave_screens: saving failed"; exit 1; }
run --screen 1280x720 "$game/load.hsim" || { echo "hud_cosave_screens: loading failed"; exit 1; }
