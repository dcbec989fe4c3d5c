#!/usr/bin/env bash
# The installer's pictures (fomod/images) are what tools/fomod/images.hsim draws:
# installer_pictures.sh HOSTSIM [OPTION...] (`tools/guide_examples.sh pictures` renews them).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
hostsim=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && bash "$here/run_script.sh" "$hostsim" "$root/tools/fomod/images.hsim" "$@" >/dev/null) || exit 1
failed=0
for shown in "$root"/fomod/images/*.png; do
  if ! cmp -s "$shown" "$work/$(basename "$shown")"; then
    echo "installer_pictures: $shown is not what tools/fomod/images.hsim draws"
    failed=1
  fi
done
exit $failed
