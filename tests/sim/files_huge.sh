#!/usr/bin/env bash
# FileToString on a file of 4 GB and 5 bytes (sparse, so it costs no disk): the game's
# 32 bits cannot hold it, so the target stays as it was; a 5-byte file beside it reads whole.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
game=$(mktemp -d)
script=$(mktemp)
trap 'rm -rf "$game" "$script"' EXIT
mkdir -p "$game/Data"
truncate -s $((4 * 1024 * 1024 * 1024 + 5)) "$game/Data/huge.txt"
printf 'small' >"$game/Data/small.txt"
cat >"$script" <<'SCRIPT'
@mods A.esm
@newgame
@as A.esm
set $out to CreateString -1 "unchanged"
set $huge to CreateString -1 "huge.txt"
FileToString $huge $out 0 1
StringMsg $out
@expect-out "message: unchanged"
GetFileSize $huge 1
@expect -2
set $small to CreateString -1 "small.txt"
FileToString $small $out 0 1
StringMsg $out
@expect-out "message: small"
SCRIPT
qemu-i386-static "$hostsim" "${common_options[@]}" --plugins OBSE_Orvo_Varnik --game-dir "$game" "$script"
