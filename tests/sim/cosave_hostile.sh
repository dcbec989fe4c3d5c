#!/usr/bin/env bash
# Hostile co-saves loaded in a fresh game process: 1.7 KB of 110 arrays each declaring the
# largest size, and 50 bytes of one array at the last ID with the largest size and its last
# slot filled, load with memory for what they hold (peak memory within 16 MB of loading a
# one-array co-save); a mod table naming an EspID twice is refused with the read-error message.
set -u
hostsim=$(realpath "$1")
shift
options=("$@")  # hostsim options (--pe: the win32 build's DLLs)
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
cd "$game" || exit 1
saves="$game/~docs/My Games/Oblivion/Saves"
run() {  # run SCRIPT: prints the output; the peak memory (kB) goes to $game/peak
  /usr/bin/time -f %M -o "$game/peak" qemu-i386-static "$hostsim" "${options[@]+"${options[@]}"}" --game-dir "$game" "$1" 2>&1
}
cat >make.hsim <<'HSIM'
@newgame
set $a to CreateArray -1 1
@save Base
@save Wide
@save Far
@save Twice
HSIM
run make.hsim >/dev/null || { echo "cosave_hostile: the saves could not be made"; exit 1; }
python3 - "$saves" <<'PY'
import struct, sys, zlib
saves = sys.argv[1]
def cosave(blocks):  # version 0x01050001, save key 0xFFFFFFFF (never compared)
    body = b"VarnikSave" + struct.pack("<I", 0x01050001) + blocks + struct.pack("<I", 0xFFFFFFFF)
    body += struct.pack("<I", len(body))
    return body + struct.pack("<I", zlib.crc32(body))
def array(id, size, elements=()):
    block = struct.pack("<BIBBII", 2, id, 0, 0, size, len(elements))
    return block + b"".join(struct.pack("<IBI", index, 0, value) for index, value in elements)
def mods(entries):
    return struct.pack("<BI", 0, len(entries)) + b"".join(
        struct.pack("<BBI", esp, index, len(name)) + name for esp, index, name in entries)
open(saves + "/Wide.varnik", "wb").write(cosave(b"".join(array(i, 0x7FFFFF) for i in range(110))))
open(saves + "/Far.varnik", "wb").write(cosave(array(0x7FFFFF, 0x7FFFFF, [(0x7FFFFE, 7)])))
open(saves + "/Twice.varnik", "wb").write(cosave(mods([(0, 0, b"Oblivion.esm"), (0, 1, b"Other.esp")]) + array(0, 1)))
PY
cat >base.hsim <<'HSIM'
@load Base
ArraySize 0
@expect 1
HSIM
cat >hostile.hsim <<'HSIM'
@load Wide
ArraySize 109
@expect 8388607
ArrayCount 109
@expect 0
IsVarnikDataReset
@expect 0
@load Far
ArraySize 8388607
@expect 8388607
GetInArray 8388607 8388606
@expect 7
@load Twice
@expect-out "msgbox: Twice.varnik could not be read (file is probably corrupted). Please try a different save."
IsVarnikDataReset
@expect 1
HSIM
failed=0
run base.hsim >base.out || { cat base.out; failed=1; }
base=$(cat peak)
if ! run hostile.hsim >hostile.out; then
  cat hostile.out
  failed=1
fi
hostile=$(cat peak)
echo "peak memory: $base kB loading one array, $hostile kB loading the hostile co-saves"
if [ $((hostile - base)) -gt $((16 * 1024)) ]; then
  echo "cosave_hostile: the hostile co-saves cost $(((hostile - base) / 1024)) MB more than one array"
  failed=1
fi
exit $failed
