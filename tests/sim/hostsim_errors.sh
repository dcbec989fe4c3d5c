#!/usr/bin/env bash
# hostsim's script errors: each row a script line, then the message hostsim must give for it
# (after "hostsim: FILE:LINE: "); the run must end with exit code 2.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
script=$(mktemp)
trap 'rm -f "$script"' EXIT
failed=0
while IFS='|' read -r line message; do
  [ -z "$line" ] && continue
  message=${message# }
  line=${line% }
  printf '@mods A.esm\n@newgame\n%s\n' "$line" >"$script"
  output=$(qemu-i386-static "$hostsim" "${common_options[@]}" --plugins OBSE_Orvo_Varnik,Wendrel "$script" 2>&1)
  status=$?
  if [ "$status" != 2 ] || ! grep -Fxq "hostsim: $script:3: $message" <<<"$output"; then
    echo "FAILED: $line"
    echo "$output" | tail -3
    failed=1
  else
    echo "ok: $line -> $message"
  fi
done <<'TABLE'
SetMasterVolume "0.5" | argument "0.5": a quoted text where the command takes a float (float)
StringLen "abc" | argument "abc": a quoted text where the command takes an integer (StringID)
SetMusicVolume 0.5 "1" | argument "1": a quoted text where the command takes an integer (int)
PlayMusicFile 5 | argument 5: a number where the command takes a text (string)
StringLen #00000014 | argument #00000014: a reference where the command takes an integer (StringID)
StringLen 3000000000 | argument 3000000000: a number that does not fit where the command takes an integer (StringID)
StringLen -2147483649 | argument -2147483649: a number that does not fit where the command takes an integer (StringID)
StringLen 1.5 | argument 1.5: a number that does not fit where the command takes an integer (StringID)
SetMasterVolume 1.0e39 | argument 1.0e39: a number that does not fit where the command takes a float (float)
PlayMusicFile "a\d.mp3" | unknown escape \d in "a\d.mp3" (the escapes are \" \\ \n \r \t \xHH; a path is written "a\\b" or "a/b")
PlayMusicFile "\x4" | \x needs two hexadecimal digits in "\x4"
@cat missing.txt | no sandbox file missing.txt
@cat Data | no sandbox file Data
@ls Nowhere | no sandbox folder Nowhere
@write Data/OBSE/Plugins/Wendrel.dll/x "text" | cannot write the sandbox file Data/OBSE/Plugins/Wendrel.dll/x
@write ../outside.txt "text" | the sandbox path ../outside.txt leads out of the sandbox
@ls "~docs/../.." | the sandbox path "~docs/../.." leads out of the sandbox
@cat /etc/passwd | the sandbox path /etc/passwd leads out of the sandbox
@frame 1 2 | @frame takes at most 1 argument (@frame [N])
@newgame now | @newgame takes no arguments
@depthformats INTZ,XY | @depthformats wants four-character codes such as INTZ,DF24:noattach or none, got INTZ,XY
@sleep soon | bad number soon
@sleep 99999999999 | bad number 99999999999
@bytes 0x00B33398 many | bad number many
@bytes 0x00B3zz 4 | bad address 0x00B3zz
@bytes [oops] 4 | bad address [oops]
@target call 0x0076A6C5 | @target call: no call or jump at 0x0076A6C5
@target jump 0x0076A6C4 | @target wants call|pointer ADDRESS, got jump
@filebytes a.txt x1 00 | bad number x1
@effect-slot two | bad number two
@message 1e3 | bad number 1e3
@slot half | bad number half
@expect #0000001Q | bad form reference #0000001Q
TABLE
exit $failed
