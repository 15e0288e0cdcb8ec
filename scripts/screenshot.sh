#!/usr/bin/env bash
# Starts Morvane under a virtual X display (1280 x 800), waits for its main
# window, saves a picture of it, then quits through the Quit button and exits
# with the program's exit status.
#
#   scripts/screenshot.sh [BINARY] [PICTURE]
#     BINARY   default build/release/app/morvane
#     PICTURE  default docs/morvane-main.png
#
# Needs xvfb-run, xdotool and ImageMagick's import (scripts/packages.txt).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$(realpath "${1:-$root/build/release/app/morvane}")"
picture="$(realpath -m "${2:-$root/docs/morvane-main.png}")"

if [ -z "${MORVANE_IN_XVFB:-}" ]; then
  export MORVANE_IN_XVFB=1
  # -a looks for a free display from -n up; starting from our process number
  # keeps two runs started at the same moment from taking the same one.
  # -noreset: by default the server resets whenever its last client leaves
  # (here each xdotool or xwininfo poll), and a program connecting during a
  # reset is refused ("could not connect to display"); each reset also sends
  # xvfb-run a SIGUSR1 that can break its own clean-up (status 5).
  exec xvfb-run -a -n $((100 + $$ % 20000)) -s "-screen 0 1280x800x24 -noreset" "$0" "$binary" "$picture"
fi

# On the virtual X display, whatever platform the caller chose (the tests
# run everything else offscreen).
export QT_QPA_PLATFORM=xcb
# A settings folder of its own: the picture shows the window as a first start
# opens it, whatever size and place the user's last session left behind.
settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME="$settings"
"$binary" &
pid=$!
title='^Morvane  [(]version'
window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "screenshot.sh: no main window appeared" >&2
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 90
fi
sleep 1.5  # let the first graph paint
mkdir -p "$(dirname "$picture")"
import -window "$window" "$picture"
# A 96-colour palette keeps the picture small and looks the same.
convert "$picture" +dither -colors 96 -define png:compression-level=9 "PNG8:$picture"

# The Quit button is the right one of the bottom row of the left column
# (Commands group). A busy machine may still be busy with the first events:
# click again if the program is still there after a while.
eval "$(xdotool getwindowgeometry --shell "$window")"
for _ in 1 2 3; do
  xdotool mousemove --window "$window" 250 $((HEIGHT - 26)) click 1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || break
done
if kill -0 "$pid" 2>/dev/null; then
  echo "screenshot.sh: the program did not quit" >&2
  kill "$pid"
fi
set +e
wait "$pid"
status=$?
echo "screenshot.sh: picture $picture, exit status $status"
exit $status
