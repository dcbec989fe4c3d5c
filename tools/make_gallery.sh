#!/usr/bin/env bash
# The README's gallery: each example effect of examples/shaders applied to the example scene
# (examples/scene, with its depth picture) by tools/fx-preview, written to docs/gallery/; the
# effects that read distances from the depth buffer on the game's 3-D scene as well.
#   bash tools/make_gallery.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/docs/gallery
mkdir -p "$out"
cp "$root/examples/scene/scene.png" "$out/scene.png"
# Each row: effect, then fx-preview's --set options.
while read -r effect settings; do
  # shellcheck disable=SC2086
  "$root/tools/fx-preview" "$root/examples/shaders/$effect.fx" "$root/examples/scene/scene.png" \
    --depth "$root/examples/scene/scene_depth.png" --frames 2 $settings -o "$out/$effect.png"
done <<'EFFECTS'
tint --set Strength=0.8
blur3
edges2 --set Strength=1
fog
trail
EFFECTS
# The 3-D scene itself (tint at strength 0 leaves it as it is), then the distance effects on it.
while read -r effect settings; do
  # shellcheck disable=SC2086
  "$root/tools/fx-preview" "$root/examples/shaders/$effect.fx" 3d $settings -o "$out/3d_$effect.png"
done <<'EFFECTS'
tint --set Strength=0
fog_distance
depth_of_field
EFFECTS
mv "$out/3d_tint.png" "$out/scene_3d.png"
