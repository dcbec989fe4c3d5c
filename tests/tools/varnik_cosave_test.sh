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
printf 'X' | dd of=sample.varnik bs=1 seek=22 conv=notrunc 2>/dev/null
expect 1 "sample.varnik: the checksum 0xC35980CD does not match the contents (0x580884C2)" "$tool" verify sample.varnik
head -c 12 hud_blocks.varnik >short.varnik
expect 1 "short.varnik: the file is too short" "$tool" verify short.varnik
expect 1 "varnik-cosave: short.varnik: the file is too short" "$tool" dump short.varnik
expect 2 "varnik-cosave: cannot read none.varnik" "$tool" verify none.varnik
exit $failed
