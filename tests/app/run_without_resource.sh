#!/usr/bin/env bash
# Runs a copy of the GUI binary that has no "Morvane.uir" beside it, under a
# virtual X display of its own, watching for any visible window while it
# runs. Prints "windows seen: N" (the polls that found one) and exits with
# the program's exit status.
#   run_without_resource.sh BINARY
set -uo pipefail
if [ -z "${MORVANE_IN_XVFB:-}" ]; then
  export MORVANE_IN_XVFB=1
  # -a looks for a free display from -n up; starting from our process number
  # keeps two runs started at the same moment from taking the same one.
  # -noreset: by default the server resets whenever its last client leaves
  # (here each xdotool or xwininfo poll), and a program connecting during a
  # reset is refused ("could not connect to display"); each reset also sends
  # xvfb-run a SIGUSR1 that can break its own clean-up (status 5).
  exec xvfb-run -a -n $((100 + $$ % 20000)) -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi
# On the virtual X display, whatever platform the caller chose (the tests
# run everything else offscreen).
export QT_QPA_PLATFORM=xcb
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/morvane"
"$dir/morvane" &
pid=$!
root="$(printf '%d' "$(xwininfo -root | awk '/Window id:/ { print $4; exit }')")"
seen=0
while kill -0 "$pid" 2>/dev/null; do
  windows="$(xdotool search --onlyvisible --name '.*' 2>/dev/null || true)"
  if [ -n "$(grep -vx "$root" <<<"$windows")" ]; then seen=$((seen + 1)); fi
  sleep 0.05
done
wait "$pid"
status=$?
echo "windows seen: $seen"
exit $status
