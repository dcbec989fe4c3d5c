#!/usr/bin/env bash
# A save made with mods A B C is loaded in a new game process after B was removed and D added:
# A keeps EspID 0, C keeps 2 at load-order index 1, D gets the lowest free EspID (1), stored
# references of C move from 02xxxxxx to 01xxxxxx, those of B become 0, and made-in-play
# references (FF) stay.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/before.hsim" <<'HSIM'
@mods A.esm B.esp C.esp
@form #02000ABC "Sword"
@form #01000ABC "Shield"
@newgame
@as C.esp
set $a to CreateArray -1 3
SetRefInArray $a 0 #02000ABC
SetRefInArray $a 1 #01000ABC
SetRefInArray $a 2 #FF000801
set $n to CreateString -1 "Blade"
FixName #02000ABC $n
@save Order
HSIM
cat >"$dir/after.hsim" <<'HSIM'
@mods A.esm C.esp D.esp
@form #01000ABC "Sword"
@load Order
GetEsp "A.esm"
@expect 0
GetEsp "C.esp"
@expect 2
GetEsp "D.esp"
@expect 1
ArrayEsp 0
@expect 2
ref GetInArray 0 0
@expect #01000ABC
ref GetInArray 0 1
@expect #00000000
ref GetInArray 0 2
@expect #FF000801
HasFixedName #01000ABC
@expect 1
StringGetName #01000ABC -2000
StringMsg -2000 1
@expect-out "console: Blade"
HSIM
qemu-i386-static "$hostsim" "${common_options[@]}" --plugins OBSE_Orvo_Varnik --game-dir "$dir/game" "$dir/before.hsim" >/dev/null || exit 1
qemu-i386-static "$hostsim" "${common_options[@]}" --plugins OBSE_Orvo_Varnik --game-dir "$dir/game" "$dir/after.hsim"
