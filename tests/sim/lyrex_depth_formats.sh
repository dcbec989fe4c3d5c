#!/usr/bin/env bash
# The readable depth buffer at the game's device set-up, one driver per row: the shader plugin's
# log and the game's calls of its set-up (the device, 1), the lost-device callback's
# registration, and the depth format the game then derives its information from.
# One row per start-up: hostsim options | [DepthBuffer] lines of Lyrex.ini | the whole output,
# its lines joined by " / ".
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "@calls" >"$dir/script.hsim"
setup=" / call: renderer device set-up (device, 1) / call: renderer register device callback"
failed=0
while IFS='|' read -r options ini expected; do
  [ -z "$options" ] && continue
  ini=$(sed 's/^ *//; s/ *$//' <<<"$ini")
  expected=${expected# }
  expected=${expected//" @setup"/$setup}
  printf '@write "~docs/My Games/Oblivion/Lyrex.ini" "[DepthBuffer]\\r\\n%s\\r\\n"\n' "$ini" >"$dir/setup.hsim"
  # shellcheck disable=SC2086
  output=$(qemu-i386-static "$hostsim" "${common_options[@]}" --plugins Lyrexv2 --setup "$dir/setup.hsim" $options "$dir/script.hsim" 2>&1)
  status=$?
  joined=$(tr -d '\r' <<<"$output" | sed ':a;N;$!ba;s|\n| / |g')
  if [ "$status" != 0 ] || [ "$joined" != "$expected" ]; then
    printf 'FAILED with %s | %s: exit %s\n  expected: %s\n  got:      %s\n' "$options" "$ini" "$status" "$expected" "$joined"
    failed=1
  else
    echo "ok: $options | $ini"
  fi
done <<'TABLE'
--depth-formats INTZ | | RESZ not supported. / Depth buffer texture (INTZ) (1280,1024) created OK. / Depth buffer attached OK. 0 / Releasing the original depth surface. @setup / call: game depth format 75
--depth-formats DF24 | | RESZ not supported. / Failed to create buffer texture (INTZ). / Depth buffer texture (DF24) (1280,1024) created OK. / Depth buffer attached OK. 1 / Releasing the original depth surface. @setup / call: game depth format 77
--depth-formats DF16 --screen 640x480 | | RESZ not supported. / Failed to create buffer texture (INTZ). / Failed to create buffer texture (DF24). / Depth buffer texture (DF16) (640,480) created OK. / Depth buffer attached OK. 2 / Releasing the original depth surface. @setup / call: game depth format 80
--depth-formats RAWZ | | RESZ not supported. / Failed to create buffer texture (INTZ). / Failed to create buffer texture (DF24). / Failed to create buffer texture (DF16). / Depth buffer texture (RAWZ) (1280,1024) created OK. / Depth buffer attached OK. 3 / Setting IsRAWZflag. / Releasing the original depth surface. @setup / call: game depth format 75
--depth-formats RAWZ | bUseRAWZfix=0 | RESZ not supported. / Failed to create buffer texture (INTZ). / Failed to create buffer texture (DF24). / Failed to create buffer texture (DF16). / Depth buffer texture (RAWZ) (1280,1024) created OK. / Depth buffer attached OK. 3 / Releasing the original depth surface. @setup / call: game depth format 75
--depth-formats none | | RESZ not supported. / Failed to create buffer texture (INTZ). / Failed to create buffer texture (DF24). / Failed to create buffer texture (DF16). / Failed to create buffer texture (RAWZ). / Failed in creating a readable depth buffer. Will use Oblivion's default buffer. @setup / call: game depth format 75
--depth-formats INTZ:noattach,DF24 | | RESZ not supported. / Depth buffer texture (INTZ) (1280,1024) created OK. / Failed to attach depth buffer. / Depth buffer texture (DF24) (1280,1024) created OK. / Depth buffer attached OK. 1 / Releasing the original depth surface. @setup / call: game depth format 77
--depth-formats INTZ:noattach,DF24:noattach,DF16:noattach,RAWZ:noattach | | RESZ not supported. / Depth buffer texture (INTZ) (1280,1024) created OK. / Failed to attach depth buffer. / Depth buffer texture (DF24) (1280,1024) created OK. / Failed to attach depth buffer. / Depth buffer texture (DF16) (1280,1024) created OK. / Failed to attach depth buffer. / Depth buffer texture (RAWZ) (1280,1024) created OK. / Failed to attach depth buffer. / Failed in creating a readable depth buffer. Will use Oblivion's default buffer. @setup / call: game depth format 75
--depth-formats DF16,RESZ | | RESZ format supported. / Failed to create buffer texture (INTZ). / Failed to create buffer texture (DF24). / Depth buffer texture (DF16) (1280,1024) created OK. / Depth buffer attached OK. 2 / Releasing the original depth surface. @setup / call: game depth format 80
--depth-formats DF24,RESZ | bUseDepthBuffer=0 | Readable depth buffer disabled in INI file. @setup / call: game depth format 75
TABLE
exit $failed
