#!/usr/bin/env bash
# Runs one hostsim test script: run_script.sh HOSTSIM SCRIPT [OPTION...], the options given to
# hostsim before the script's own (--pe: on the win32 build's DLLs). Header lines of the script
# say how:
#   #! args OPTIONS...      hostsim options for this script ("@here" stands for the script's folder)
#   #! exit N               the exit code hostsim must end with (default 0)
#   #! output "LINE"        a line that the output must hold, line ends aside (any number of these)
# When SCRIPT.out exists beside the script, the whole output must equal it.
set -u
hostsim=$1
script=$2
shift 2
args=("$@")
want_exit=0
wanted_lines=()
while IFS= read -r line; do
  case "$line" in
    '#! args '*) read -r -a more <<<"${line#'#! args '}"; args+=("${more[@]//@here/$(dirname "$script")}") ;;
    '#! exit '*) want_exit=${line#'#! exit '} ;;
    '#! output '*) text=${line#'#! output '}; text=${text#\"}; wanted_lines+=("${text%\"}") ;;
  esac
done <"$script"

output=$(qemu-i386-static "$hostsim" "${args[@]}" "$script" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" != "$want_exit" ]; then
  echo "run_script: hostsim ended with $status, expected $want_exit"
  failed=1
fi
for wanted in "${wanted_lines[@]+"${wanted_lines[@]}"}"; do
  if ! tr -d '\r' <<<"$output" | grep -Fxq -- "$wanted"; then
    echo "run_script: missing output line: $wanted"
    failed=1
  fi
done
golden=${script%.hsim}.out
if [ -f "$golden" ] && ! diff -u "$golden" <(printf '%s\n' "$output"); then
  echo "run_script: output differs from $golden"
  failed=1
fi
exit $failed
