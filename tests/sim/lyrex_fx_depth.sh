#!/usr/bin/env bash
# What effects read of the depth buffer, with each readable depth format: depth.fx shows the
# "Depth" texture as grey over the scene's depth picture (fixtures/fx/depth.png, 4x2 levels:
# 0 16384 32768 65535 / 8192 24576 49152 57344 of 65535, each a 16x16 block of the 64x32
# frame), so a block shows 255 * level / 65535; RAWZ reaches effects through its conversion.
# Without a depth picture the scene's depth is the ramp (x + 0.5) / 64. inputs.fx shows
# bHasDepth (blue 0.75 with depth, 0.25 without; rcpres and f4Time as in the file).
# One row per run: hostsim options | effect | pixels expected (X,Y,#RRGGBB; 1 off per channel).
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures/fx
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
depth_blocks="8,8,#000000 24,8,#404040 40,8,#808080 56,8,#FFFFFF 8,24,#202020 24,24,#606060 40,24,#BFBFBF 56,24,#DFDFDF"
failed=0
while IFS='|' read -r options effect expected; do
  [ -z "$options" ] && continue
  effect=$(tr -d ' ' <<<"$effect")
  {
    echo "@import $fixtures/$effect Data/Shaders/$effect"
    echo "@import $here/../../examples/shaders/RAWZfix.fx Data/Shaders/RAWZfix.fx"
    echo "@write Data/Shaders/shaderlist.txt \"$effect\\n\""
    echo "@newgame"
    echo "@frame"
    for pixel in ${expected//@blocks/$depth_blocks}; do
      IFS=, read -r x y colour <<<"$pixel"
      echo "@expect-pixel $x $y $colour 1"
    done
    echo "@exit"
  } >"$dir/script.hsim"
  # shellcheck disable=SC2086
  output=$(qemu-i386-static "$hostsim" "${common_options[@]}" --plugins Lyrexv2 --screen 64x32 \
           --scene "$fixtures/scene.png" $options "$dir/script.hsim" 2>&1)
  if [ $? != 0 ]; then
    printf 'FAILED with %s | %s:\n%s\n' "$options" "$effect" "$(grep -E 'FAILED|fxrun|hostsim' <<<"$output")"
    failed=1
  else
    echo "ok: $options | $effect"
  fi
done <<TABLE
--depth-formats INTZ --scene-depth $fixtures/depth.png | depth.fx | @blocks
--depth-formats DF24 --scene-depth $fixtures/depth.png | depth.fx | @blocks
--depth-formats DF16 --scene-depth $fixtures/depth.png | depth.fx | @blocks
--depth-formats RAWZ --scene-depth $fixtures/depth.png | depth.fx | @blocks
--depth-formats INTZ | depth.fx | 0,0,#020202 8,20,#222222 63,31,#FDFDFD
--depth-formats INTZ | inputs.fx | 8,8,#4080BF
--depth-formats none | inputs.fx | 8,8,#408040
TABLE
exit $failed
