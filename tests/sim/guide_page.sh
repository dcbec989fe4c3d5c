#!/usr/bin/env bash
# Runs every example of one guide page: guide_page.sh HOSTSIM PAGE [OPTION...] (the options go
# to hostsim before each example's own, as in run_script.sh). Each example's whole output must
# be the page's ```output block, and each picture it takes must be the one the page shows
# (docs/guide/pictures; `tools/guide_examples.sh pictures` renews them).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
hostsim=$(realpath "$1")
page=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/tools/guide_examples.sh" extract "$page" "$work/examples" || exit 1
mkdir "$work/pictures"
failed=0
for script in "$work"/examples/*.hsim; do
  [ -f "$script" ] || continue
  echo "== $(basename "$page") example $(basename "$script" .hsim)"
  # The page shows line ends without carriage returns (files the examples print have them):
  # the output is compared here without them rather than by run_script.sh.
  expected=${script%.hsim}.expected
  mv "${script%.hsim}.out" "$expected"
  output=$(cd "$work/pictures" && bash "$here/run_script.sh" "$hostsim" "$script" "$@") || failed=1
  printf '%s\n' "$output"
  if ! diff -u "$expected" <(printf '%s\n' "$output" | tr -d '\r'); then
    echo "guide_page: the output differs from the page's"
    failed=1
  fi
done
for picture in "$work"/pictures/*; do
  [ -f "$picture" ] || continue
  shown="$root/docs/guide/pictures/$(basename "$picture")"
  if ! cmp -s "$picture" "$shown"; then
    echo "guide_page: $(basename "$picture") differs from $shown (tools/guide_examples.sh pictures renews it)"
    failed=1
  fi
done
exit $failed
