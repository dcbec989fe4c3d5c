#!/usr/bin/env bash
# make dist's archive: every built DLL under Data/OBSE/Plugins and the install note, in a zip
# named with the plugins' versions. Run from the source folder.
set -u
build=$1
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
bash tools/make_dist.sh "$build" "$dist" >/dev/null || exit 1
archives=("$dist"/Varnik-*_Lyrexv2-*_Wendrel-*.zip)
[ -f "${archives[0]}" ] || { echo "no archive in $dist"; exit 1; }
entries=$(zip -sf "${archives[0]}")
wanted=(INSTALL.txt)
for dll in "$build"/plugins/*.dll; do wanted+=("Data/OBSE/Plugins/$(basename "$dll")"); done
failed=0
for entry in "${wanted[@]}"; do
  grep -Fxq "  $entry" <<<"$entries" || { echo "missing from the archive: $entry"; failed=1; }
done
echo "$entries"
exit $failed
