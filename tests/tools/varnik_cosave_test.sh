#!/usr/bin/env bash
# varnik-cosave accepts the co-saves the plugin writes and names the fault in damaged ones.
set -u
tool=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures"/*.varnik "$work" && cd "$work" || exit 1
failed=0
expect() {  # expect STATUS "OUTPUT" COMMAND...
  local status=$1 wanted=$2
  shift 2
  local output
  output=$("$@" 2>&1)
  local got=$?
  if [ "$got" != "$status" ] || [ "$output" != "$wanted" ]; then
    printf 'FAILED: %s\n  exit %s, expected %s\n  got:      %s\n  expected: %s\n' "$*" "$got" "$status" "$output" "$wanted"
    failed=1
  fi
}
expect 0 "sample.varnik: ok (version 0x01050001, 4 blocks)" "$tool" verify sample.varnik
expect 0 "version_1000000.varnik: ok (version 0x01000000, 4 blocks)" "$tool" verify version_1000000.varnik
expect 0 "$(cat "$fixtures/hud_blocks.txt")" "$tool" dump hud_blocks.varnik
head -c 12 hud_blocks.varnik >short.varnik
expect 0 "0 differences" "$tool" diff sample.varnik sample.varnik
expect 1 '~ name 0x01000ABC: "caf\xE9 \"x\"" -> "Old Blade"
- string 0: owner 0: "caf\xE9 \"x\""
+ string 1: owner 0: "one"
+ string 3: owner 1: "old"
- array 0: owner 0 protected size 5, 3 elements
+ array 2: owner 1 size 5, 2 elements
6 differences' "$tool" diff sample.varnik version_1000000.varnik
# One element changed, one added, the array grown: the array's differences element by element.
python3 - <<'PY'
import struct, zlib
data = bytearray(open("sample.varnik", "rb").read())
at = data.index(struct.pack("<IBi", 1, 0, -77))
data[at + 5:at + 9] = struct.pack("<i", -76)
data[at - 8:at - 4] = struct.pack("<I", 6)  # the size
data[at - 4:at] = struct.pack("<I", 4)  # the element count
data[at + 9:at + 9] = struct.pack("<IBI", 5, 0, 9)
del data[-12:]
data += struct.pack("<I", 1000) + struct.pack("<I", len(data) + 4)
data += struct.pack("<I", zlib.crc32(bytes(data)))
open("changed.varnik", "wb").write(bytes(data))
PY
expect 1 "~ array 0: owner 0 protected size 5 -> owner 0 protected size 6
~ array 0 [1]: integer -77 -> integer -76
+ array 0 [5]: integer 9
3 differences" "$tool" diff sample.varnik changed.varnik
expect 2 "varnik-cosave: short.varnik: the file is too short" "$tool" diff sample.varnik short.varnik
printf 'X' | dd of=sample.varnik bs=1 seek=22 conv=notrunc 2>/dev/null
expect 1 "sample.varnik: the checksum 0xC35980CD does not match the contents (0x580884C2)" "$tool" verify sample.varnik
expect 1 "short.varnik: the file is too short" "$tool" verify short.varnik
expect 1 "varnik-cosave: short.varnik: the file is too short" "$tool" dump short.varnik
expect 2 "varnik-cosave: cannot read none.varnik" "$tool" verify none.varnik
exit $failed
