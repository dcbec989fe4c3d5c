#!/usr/bin/env bash
# Lays the shipping DLLs and their files out in the game's folder layout.
set -eu
build=$1
dist=$2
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
find "$dist" -type f | sort
