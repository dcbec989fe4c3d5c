#!/usr/bin/env bash
# make dist's archive, one check at a time: check_dist.sh BUILD CHECK, run from the source folder.
#   archive    every built DLL under Data/OBSE/Plugins, the files the plugins load at run time,
#              the example effects, the installer, the install note and the changelog
#   installer  fomod/ModuleConfig.xml valid against the installer schema, info.xml well formed,
#              and every file and folder the installer names present in the archive
#   versions   the versions in the archive's name, in the DLLs' version resources and in the
#              changelog's newest release agree
set -u
build=$1
check=$2
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
bash tools/make_dist.sh "$build" "$dist" >/dev/null || exit 1
archives=("$dist"/Varnik-*_Lyrexv2-*_Wendrel-*.zip)
archive=${archives[0]}
[ -f "$archive" ] || { echo "no archive in $dist"; exit 1; }
entries=$(zip -sf "$archive" | sed -n 's/^  //p')
failed=0

has_entry() {
  grep -Fxq -- "$1" <<<"$entries" || { echo "missing from the archive: $1"; failed=1; }
}

# The DLL's file version (the major part; the plugins number their versions with one integer),
# read from the fixed part of its version resource, which starts with the signature 0xFEEF04BD.
resource_version() {
  local at
  at=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$1" | head -1 | cut -d: -f1)
  [ -n "$at" ] || { echo none; return; }
  od -An -tu2 -j $((at + 8)) -N 4 "$1" | awk '{ print $2 }'
}

# The archive paths that the installer's attributes (XPath) name, with / between folders.
installer_names() {
  xmllint --xpath "$1" "$dist/fomod/ModuleConfig.xml" 2>/dev/null |
    sed -n 's/^ *[a-z]*="\(.*\)"$/\1/p' | sed 's|\\|/|g; s/&amp;/\&/g'
}

case $check in
  archive)
    for entry in INSTALL.txt CHANGELOG.md fomod/info.xml fomod/ModuleConfig.xml Data/Shaders/RAWZfix.fx \
                 "Optional/Example effects/Shaders/shaderlist.txt" "Optional/Example effects/Textures/tint_noise.bmp"; do
      has_entry "$entry"
    done
    for dll in "$build"/plugins/*.dll; do has_entry "Data/OBSE/Plugins/$(basename "$dll")"; done
    # The example shader list names only effects that come with it.
    while IFS= read -r effect; do
      has_entry "Optional/Example effects/Shaders/${effect%$'\r'}"
    done < examples/shaders/shaderlist.txt
    echo "$entries"
    ;;
  installer)
    xmllint --noout --schema tools/fomod/ModuleConfig.xsd "$dist/fomod/ModuleConfig.xml" || failed=1
    xmllint --noout "$dist/fomod/info.xml" || failed=1
    while IFS= read -r file; do has_entry "$file"; done < <(installer_names '//file/@source | //image/@path')
    while IFS= read -r folder; do
      grep -Fq -- "$folder/" <<<"$entries" || { echo "missing folder from the archive: $folder"; failed=1; }
    done < <(installer_names '//folder/@source')
    # Every option installs something (a misspelt element would leave it empty yet valid).
    [ "$(xmllint --xpath 'count(//plugin[not(files/*)])' "$dist/fomod/ModuleConfig.xml")" = 0 ] ||
      { echo "an installer option installs nothing"; failed=1; }
    ;;
  versions)
    name=$(basename "$archive" .zip)
    read -r varnik lyrexv2 wendrel < <(sed 's/^Varnik-\([0-9]*\)_Lyrexv2-\([0-9]*\)_Wendrel-\([0-9]*\)$/\1 \2 \3/' <<<"$name")
    heading=$(grep -m1 '^## OBSE_Orvo_Varnik.dll ' CHANGELOG.md)
    wanted="## OBSE_Orvo_Varnik.dll $varnik, Lyrexv2.dll $lyrexv2, Wendrel.dll $wendrel"
    [ "$heading" = "$wanted" ] || { echo "CHANGELOG.md's newest release is \"$heading\", the archive $name"; failed=1; }
    for pair in OBSE_Orvo_Varnik:$varnik Lyrexv2:$lyrexv2 Wendrel:$wendrel; do
      dll="$build/plugins/${pair%:*}.dll"
      [ -f "$dll" ] || continue
      found=$(resource_version "$dll")
      [ "$found" = "${pair#*:}" ] || { echo "${pair%:*}.dll's version resource says $found, the archive ${pair#*:}"; failed=1; }
      echo "${pair%:*}.dll: $found"
    done
    echo "archive: $name"
    ;;
  *) echo "check_dist: no check $check"; exit 2 ;;
esac
exit $failed
