#!/usr/bin/env bash
# Lays the shipping DLLs and the files they need out in the game's folder layout (Data/...),
# with the optional example effects, the mod-manager installer (fomod/) and the changelog, and
# packs the same tree into a zip named with the plugins' versions: Varnik-125_Lyrexv2-2_Wendrel-4.zip.
set -eu
build=$1
dist=$2

# A plugin's version, from the one constant its query hands the host.
version() {
  local found
  found=$(sed -n "s/.*$2 = \([0-9][0-9]*\);.*/\1/p" "$1")
  [ -n "$found" ] || { echo "make_dist: no $2 in $1" >&2; exit 1; }
  echo "$found"
}
archive="Varnik-$(version scripting/core/startup.h PluginVersion)_Lyrexv2-$(version shader/core/plugin.cpp kPluginVersion)_Wendrel-$(version sound/plugin.cpp kPluginVersion).zip"
plugins="$dist/Data/OBSE/Plugins"
rm -rf "$dist"
examples="$dist/Optional/Example effects"
mkdir -p "$plugins" "$dist/Data/Shaders" "$examples/Shaders" "$examples/Textures"
for dll in OBSE_Orvo_Varnik Lyrexv2 Wendrel; do
  [ -f "$build/plugins/$dll.dll" ] && cp "$build/plugins/$dll.dll" "$plugins/"
done
# Lyrexv2 converts a RAWZ depth buffer with this effect, from the game's Data/Shaders.
cp examples/shaders/RAWZfix.fx "$dist/Data/Shaders/"
# The example effects, the texture tint.fx names and a shader list: an installer option, outside
# Data, in the layout of the Data folder.
cp examples/shaders/tint.fx examples/shaders/blur3.fx examples/shaders/edges2.fx \
  examples/shaders/shaderlist.txt "$examples/Shaders/"
cp examples/textures/tint_noise.bmp "$examples/Textures/"
# The installer that mod managers read (fomod/), with its pictures.
cp -r fomod "$dist/fomod"
cp CHANGELOG.md "$dist/"
cat >"$dist/INSTALL.txt" <<'NOTE'
With a mod manager: install the archive; its installer asks which plugins you want.

By hand: copy the Data folder into the game's folder (the one that holds Oblivion.exe).

Data\OBSE\Plugins\OBSE_Orvo_Varnik.dll  scripting extension; needs OBSE_Orvo_Varnik.dlx beside it.
                                        Rename it OBSE_Orvo_Varnik_HUD.dll for the on-screen HUD
                                        variant; never keep both files.
Data\OBSE\Plugins\Lyrexv2.dll           post-processing shaders (settings in Lyrex.ini)
Data\Shaders\RAWZfix.fx                  Lyrexv2's depth conversion for graphics cards that offer
                                        only the RAWZ depth format; keep it with Lyrexv2.dll
Data\OBSE\Plugins\Wendrel.dll           sound volumes, music fades and music files

Optional\Example effects holds three example effects with a texture they use, and a shader list
(Shaders\shaderlist.txt) that draws two of them all the time: copy its Shaders and Textures
folders into Data if you want them.

The plugins need the script extender (version 15 or later) and game version 1.2.0416.
CHANGELOG.md tells what each version adds and changes.
NOTE
# Fixed entry times and no extra attributes: the same files give the same archive.
find "$dist" -exec touch -h -d @0 {} +
(cd "$dist" && find . -type f | sort | sed 's|^\./||' | zip -q -X -D "$archive" -@)
find "$dist" -type f | sort
