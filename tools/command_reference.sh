#!/usr/bin/env bash
# Writes the command reference, docs/commands.md, from the plugins' command tables.
# Run from the project folder after building the native preset: tools/command_reference.sh [GENERATOR]
set -eu
generator=${1:-build/native/tools/command_reference/command-reference}
"$generator" >docs/commands.md
