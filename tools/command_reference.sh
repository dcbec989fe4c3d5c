#!/usr/bin/env bash
# Writes the command reference, docs/commands.md, from the command tables as the plugins
# register them in the simulated game (all plugins, the scripting one as its plain variant).
# Run from the project folder after building the sim preset: tools/command_reference.sh [HOSTSIM]
set -eu
hostsim=${1:-build/sim/sim/hostsim}
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
qemu-i386-static "$hostsim" --command-reference docs/commands.md "$empty" >/dev/null
