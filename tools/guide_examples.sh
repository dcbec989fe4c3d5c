#!/usr/bin/env bash
# The guide's examples (docs/guide/*.md). Each example on a page is three fenced blocks in this
# order: ```obscript (the script as a mod author writes it), ```hostsim (the same commands as a
# hostsim script; its "#! args" lines as in tests/sim) and ```output (hostsim's whole output).
#
#   guide_examples.sh extract PAGE DIR   write example N of PAGE as DIR/N.obscript, DIR/N.hsim and
#                                        DIR/N.out (N = 01, 02, ...), with DIR/textures,
#                                        DIR/shaders and DIR/scene linking to examples/ for the scripts' @import
#                                        lines; fails on a block out of order, a missing block, a
#                                        hostsim command that the game script does not use, or a
#                                        listing (```hlsl PATH) that is not the project's file PATH
#   guide_examples.sh pictures           run every example with docs/guide/pictures as the current
#                                        folder, so that their @screenshot lines renew the guide's
#                                        pictures (re-run after a change of the drawing code),
#                                        and tools/fomod/images.hsim in fomod/images for the
#                                        installer's pictures
set -u
root=$(cd "$(dirname "$0")/.." && pwd)

extract() {
  local page=$1 dir=$2
  mkdir -p "$dir" || return 1
  ln -sfn "$root/examples/textures" "$dir/textures"
  ln -sfn "$root/examples/shaders" "$dir/shaders"
  ln -sfn "$root/examples/scene" "$dir/scene"
  awk -v dir="$dir" -v page="$page" '
    function fail(why) { printf "%s:%d: %s\n", page, FNR, why > "/dev/stderr"; failed = 1; exit 1 }
    function name(n, ext) { return sprintf("%s/%02d.%s", dir, n, ext) }
    # A listing of a file of the project (```hlsl examples/shaders/edges2.fx) must show it whole.
    !open && /^```[a-z]+ [^ ]+$/ {
      listings++
      file = sprintf("%s/listing%02d", dir, listings)
      printf "%s %s\n", file, substr($0, index($0, " ") + 1) > (dir "/listings")
      printf "" > file
      open = 1; kind = "listing"
      next
    }
    !open && /^```(obscript|hostsim|output)$/ {
      kind = substr($0, 4)
      wanted = kind == "obscript" ? "" : kind == "hostsim" ? "obscript" : "hostsim"
      if (last != wanted && !(kind == "obscript" && last == "output"))
        fail("a ```" kind " block must follow a ```" (wanted == "" ? "output" : wanted) " block")
      if (kind == "obscript") { n++; delete used }
      file = name(n, kind == "hostsim" ? "hsim" : kind == "output" ? "out" : "obscript")
      printf "" > file
      open = 1; last = kind
      next
    }
    open && /^```$/ { close(file); open = 0; next }
    open {
      print > file
      line = $0
      sub(/#.*/, "", line)
      count = split(line, words, /[ \t]+/)
      first = words[1] == "" ? 2 : 1
      if (kind == "obscript")
        for (i = first; i <= count; i++) used[tolower(words[i])] = 1
      else if (kind == "hostsim" && count >= first && words[first] !~ /^@/) {
        # "set $v to Command ..." and "ref Command ..." (a result read as a reference)
        command = words[first]
        if (tolower(command) == "set") command = words[first + 3]
        else if (tolower(command) == "ref") command = words[first + 1]
        if (!(tolower(command) in used))
          fail("the hostsim command " command " is not in the game script before it")
      }
    }
    END {
      if (failed) exit 1
      if (open) fail("a block is not closed")
      if (last != "" && last != "output") fail("the last example has no ```output block")
    }' "$page" || return 1
  [ -f "$dir/listings" ] || return 0
  local listing path status=0
  while read -r listing path; do
    cmp -s "$listing" "$root/$path" || { echo "$page: its listing of $path differs from the file" >&2; status=1; }
  done <"$dir/listings"
  return $status
}

pictures() {
  local status=0 page
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$root/docs/guide/pictures"
  for page in "$root"/docs/guide/[0-9]*.md; do
    extract "$page" "$work/$(basename "$page" .md)" || return 1
  done
  for script in "$work"/*/*.hsim; do
    grep -q '^@screenshot ' "$script" || continue
    echo "pictures: $(basename "$(dirname "$script")") example $(basename "$script" .hsim)"
    (cd "$root/docs/guide/pictures" &&
      bash "$root/tests/sim/run_script.sh" "$root/build/sim/sim/hostsim" "$script" >/dev/null) || status=1
  done
  echo "pictures: the installer's"
  (cd "$root/fomod/images" &&
    bash "$root/tests/sim/run_script.sh" "$root/build/sim/sim/hostsim" "$root/tools/fomod/images.hsim" >/dev/null) || status=1
  return $status
}

case "${1:-}" in
  extract) [ $# = 3 ] && extract "$2" "$3" ;;
  pictures)
    (cd "$root" && cmake --preset sim >/dev/null &&
      cmake --build --preset sim -j 2 --target hostsim OBSE_Orvo_Varnik Lyrexv2 Wendrel >/dev/null) || exit 1
    pictures ;;
  *) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
esac
