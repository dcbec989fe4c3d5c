#!/usr/bin/env bash
# Hostile files that the shader plugin reads, too large for a script to hold: a shader list with
# a line of over 260 characters, binary garbage, a line of 1 MB and 3,000 lines naming the same
# file; an effect with 3,000 parameters of two annotations each beside one whose array passes the
# effect reader's limit of values; a picture declaring 100,000 x 100,000 pixels and a picture
# file of 4 GB (sparse, so it costs no disk); 10,000 HUD elements. Every frame, the device reset,
# the save and the load must run; the counts and the log lines that show each limit are checked.
set -u
hostsim=$(realpath "$1")
shift
options=("$@")  # hostsim options (--pe: the win32 build's DLLs)
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/Data/Shaders" "$game/Data/Textures" "$game/docs"
cd "$game" || exit 1
python3 - <<'PY'
import struct, zlib
shaders = "Data/Shaders/"
open(shaders + "one.fx", "w").write("float4 f4Time; technique T { pass P {} }\n")
params = "".join(f'float p{i} < string UIName = "p{i}"; float UIMin = 0; > = {i};\n' for i in range(3000))
open(shaders + "many.fx", "w").write(params + "technique T { pass P {} }\n")
open(shaders + "toomany.fx", "w").write("float a[600000];\nfloat b[600000];\nfloat c[2000000];\ntechnique T { pass P {} }\n")
with open(shaders + "shaderlist.txt", "wb") as f:
    f.write(b"x" * 300 + b"\r\n")
    f.write(bytes(c for c in range(1, 128) if chr(c) not in "\n\r\x1a/\\:") + b"\r\n")
    f.write(b"y" * (1 << 20) + b"\r\n")
    f.write(b"many.fx\r\ntoomany.fx\r\n")
    f.write(b"one.fx\r\n" * 3000)
# A PNG whose header declares 100,000 x 100,000 pixels.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)) + chunk(b"IEND", b"")
open("Data/Textures/huge.png", "wb").write(png)
with open("script.hsim", "w") as s:
    s.write("@newgame\n@frame\nLoadTexture \"huge.png\" 0\nLoadTexture \"huge4g.dds\" 1\nLoadShader \"many.fx\"\n")
    s.write("CreateHUDElement\n" * 10000)
    s.write("SetHUDElementPosition 9999 1.0 1.0\n@frame 2\n@devicereset\n@frame\n@save bulk\n@load bulk\n@frame\n")
PY
truncate -s $((4 * 1024 * 1024 * 1024)) Data/Textures/huge4g.dds
output=$(qemu-i386-static "$hostsim" "${options[@]+"${options[@]}"}" --plugins Lyrexv2 --screen 64x64 --game-dir "$game" "$game/script.hsim" 2>&1)
status=$?
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAILED: $1: expected $2, got $3"; failed=1; else echo "ok: $1: $3"; fi
}
count() { grep -caF -- "$1" <<<"$output"; }
check "exit status" 0 "$status"
check "effects loaded from the list (3,000 of one.fx and many.fx at the start and after the load, many.fx by the script)" 6004 "$(count 'Setting effects screen texture.')"
check "the line of 300 characters in pieces of 259: the first refused for its length, the rest tried" 2 "$(count "Loading shader (data\\shaders\\$(printf 'x%.0s' {1..41}))")"
check "the 1 MB line: 4,048 pieces refused for their length, the last 144 characters tried" 2 "$(count "Loading shader (data\\shaders\\$(printf 'y%.0s' {1..144}))")"
check "the garbage line, its control characters logged as ?" 2 "$(count 'Loading shader (data\shaders\????????'$'\t''??')"
check "many.fx loaded by a script, its parameters saved and loaded" "1 1" "$(count 'Found float: name - p2999, size - 1, data[0] - 2999.000000') $(count 'Float p2999 = 2999.000000(1)')"
check "the arrays over the effect reader's limit of values" 2 "$(count 'error X3059: too many values in the effect')"
check "the declared 100,000 x 100,000 picture and the 4 GB file" "LoadTexture -> -1 LoadTexture -> -1" "$(grep -a '^LoadTexture' <<<"$output" | tr '\n' ' ' | sed 's/ $//')"
check "HUD elements" "CreateHUDElement -> 9999" "$(grep -a '^CreateHUDElement' <<<"$output" | tail -1)"
check "the frames and the reset" "device reset: 0x00000000" "$(grep -a '^device reset' <<<"$output")"
check "the longest line of the log (characters)" 174 "$(awk '{ if (length($0) > n) n = length($0) } END { print n }' <<<"$output")"
exit $failed
