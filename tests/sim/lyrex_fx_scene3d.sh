#!/usr/bin/env bash
# Effects on the game's 3-D scene (--scene 3d) check the frame's inputs against its geometry.
# position.fx rebuilds each pixel's world position from "Depth", m44proj, m44view and m44world
# and shows red within 40 units of a box corner that stands on the ground (so the ground and the
# box faces around it are near it too): red at the pixel where the corner lies on the screen,
# none at the middle of the box edge above it (256 units up). sun.fx shows red within 1 degree
# of f4SunDir and green when f3EyeForward is the view through the screen's centre; without an
# effect the scene shows the sun disc there. The pixels are worked out below from the camera
# (yaw from +y towards +x, pitch up, z up), the game's projection (60 degrees vertically, the
# screen's aspect) and the boxes' corners.
# One row per run: screen | camera X Y Z YAW PITCH | depth format | effect | point X Y Z.
set -u
hostsim=$1
shift
common_options=("$@")  # hostsim options for every run (--pe: the win32 build's DLLs)
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures/fx
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The pixel where a world point (or, with "direction", a direction) shows: "X Y".
pixel() {
  python3 - "$@" <<'PY'
import math, sys
w, h, cx, cy, cz, yaw, pitch, px, py, pz = map(float, sys.argv[1:11])
direction = len(sys.argv) > 11
sy, cyw = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
sp, cp = math.sin(math.radians(pitch)), math.cos(math.radians(pitch))
forward, up, right = (sy * cp, cyw * cp, sp), (-sy * sp, -cyw * sp, cp), (cyw, -sy, 0)
rel = (px, py, pz) if direction else (px - cx, py - cy, pz - cz)
dot = lambda a, b: sum(x * y for x, y in zip(a, b))
scale = 1 / math.tan(math.radians(30))
vx, vy, vz = dot(rel, right), dot(rel, up), dot(rel, forward)
print(int((vx / vz * scale * h / w + 1) / 2 * w), int((1 - vy / vz * scale) / 2 * h))
PY
}

failed=0
while IFS='|' read -r screen camera format effect point; do
  [ -z "$screen" ] && continue
  read -r effect <<<"$effect"
  read -r format <<<"$format"
  read -r screen <<<"$screen"
  read -r w h <<<"${screen//x/ }"
  read -r px py pz <<<"$point"
  expects=()
  case $effect in
    position.fx)
      sed "s/CORNER/${px}, ${py}, ${pz}/; s/TOLERANCE/40/" "$fixtures/position.fx" >"$dir/$effect"
      read -r x y <<<"$(pixel $w $h $camera $px $py $pz)"
      read -r ux uy <<<"$(pixel $w $h $camera $px $py $((pz + 256)))"
      expects=("$x $y #FFFFFF00" "$ux $uy #FF00FF00")
      [ "$format" = none ] && expects=("$x $y #FF0000FF") ;;
    sun.fx | -)
      read -r x y <<<"$(pixel $w $h $camera $px $py $pz direction)"
      [ "$effect" = sun.fx ] && cp "$fixtures/sun.fx" "$dir/$effect" && expects=("$x $y #FFFFFF00" "2 2 #FF00FF00")
      [ "$effect" = - ] && expects=("$x $y #FFFFF8E0") ;;
  esac
  {
    [ "$effect" != - ] && echo "@import $dir/$effect Data/Shaders/$effect"
    echo "@import $here/../../examples/shaders/RAWZfix.fx Data/Shaders/RAWZfix.fx"
    echo "@write Data/Shaders/shaderlist.txt \"${effect/#-/}\\n\""
    echo "@camera $camera"
    [ "$effect" = position.fx ] || echo "@sun $px $py $pz"
    echo "@newgame"
    echo "@frame"
    for expect in "${expects[@]}"; do echo "@expect-pixel $expect 1"; done
    echo "@exit"
  } >"$dir/script.hsim"
  # shellcheck disable=SC2086
  output=$(qemu-i386-static "$hostsim" "${common_options[@]}" --plugins Lyrexv2 --screen "$screen" \
           --scene 3d --depth-formats "$format" "$dir/script.hsim" 2>&1)
  if [ $? != 0 ]; then
    printf 'FAILED with %s | %s | %s | %s | %s:\n%s\n' "$screen" "$camera" "$format" "$effect" "$point" \
      "$(grep -E 'FAILED|fxrun|hostsim' <<<"$output")"
    failed=1
  else
    echo "ok: $screen | $camera | $format | $effect | $point"
  fi
done <<TABLE
160x120 | 1024 -2048 512 0 0   | INTZ | position.fx | 768 -1024 0
160x120 | 1024 -2048 512 0 0   | RAWZ | position.fx | 768 -1024 0
160x120 | 1024 -2048 512 0 0   | DF16 | position.fx | 256 0 0
320x180 | -600 -2600 700 30 -10 | INTZ | position.fx | 768 -1024 0
320x180 | -600 -2600 700 30 -10 | RAWZ | position.fx | -256 0 0
320x180 | -600 -2600 700 30 -10 | DF24 | position.fx | 768 -1024 0
160x120 | 1024 -2048 512 0 0   | none | position.fx | 768 -1024 0
160x120 | 0 -3000 300 -20 15    | INTZ | sun.fx      | -1 2 0.6
160x120 | 0 -3000 300 -20 15    | INTZ | -           | -1 2 0.6
TABLE
exit $failed
