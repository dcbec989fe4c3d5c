#!/usr/bin/env bash
# docs/commands.md must be what the command tables generate (tools/command_reference.sh).
set -u
generator=$1
committed=$2
generated=$(mktemp)
trap 'rm -f "$generated"' EXIT
"$generator" >"$generated" || exit 1
if ! diff -u "$committed" "$generated"; then
  echo "docs/commands.md differs from the command tables: run tools/command_reference.sh"
  exit 1
fi
