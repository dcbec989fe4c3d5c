#!/usr/bin/env bash
# docs/commands.md must be what the command tables generate (tools/command_reference.sh).
set -u
hostsim=$1
committed=$2
generated=$(mktemp)
empty=$(mktemp)
trap 'rm -f "$generated" "$empty"' EXIT
qemu-i386-static "$hostsim" --command-reference "$generated" "$empty" >/dev/null || exit 1
if ! diff -u "$committed" "$generated"; then
  echo "docs/commands.md differs from the command tables: run tools/command_reference.sh"
  exit 1
fi
