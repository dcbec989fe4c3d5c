#!/usr/bin/env bash
# Lays the shipping DLLs and their files out in the game's folder layout, and packs the same
# tree into a zip that mod managers install as it is (Data/OBSE/Plugins/...), named with the
# plugins' versions: Varnik-125_Lyrexv2-2_Wendrel-4.zip.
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
mkdir -p "$plugins"
for dll in OBSE_Orvo_Varnik Lyrexv2 Wendrel; do
  [ -f "$build/plugins/$dll.dll" ] && cp "$build/plugins/$dll.dll" "$plugins/"
done
[ -d examples/dist ] && cp -r examples/dist/. "$dist/"
cat >"$dist/INSTALL.txt" <<'NOTE'
Copy the Data folder into the game's folder (the one that holds Oblivion.exe).

Data\OBSE\Plugins\OBSE_Orvo_Varnik.dll  scripting extension; needs OBSE_Orvo_Varnik.dlx beside it.
                                        Rename it OBSE_Orvo_Varnik_HUD.dll for the on-screen HUD
                                        variant; never keep both files.
Data\OBSE\Plugins\Lyrexv2.dll           post-processing shaders (settings in Lyrex.ini)
Data\OBSE\Plugins\Wendrel.dll           sound volumes, music fades and music files

The plugins need the script extender (version 15 or later) and game version 1.2.0416.
NOTE
# Fixed entry times and no extra attributes: the same files give the same archive.
find "$dist" -exec touch -h -d @0 {} +
(cd "$dist" && find . -type f | sort | sed 's|^\./||' | zip -q -X -D "$archive" -@)
find "$dist" -type f | sort
