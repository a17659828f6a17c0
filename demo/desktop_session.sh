#!/usr/bin/env bash
# The Message Center on a virtual display, for the demo on a machine without
# a screen: a notification area, msgdesk resting in it, a pop-now request, a
# right click on the tray icon that shows the tray menu, a double click that
# opens the viewer, then the exit request. Screenshots go to the folder given.
# usage: xvfb-run -a -s "-screen 0 1024x768x24" demo/desktop_session.sh <screenshots folder> <bin folder>
set -euo pipefail
shots=$1
bin=$2
out=$ORN_ROOT/msgdesk.out
icon=(12 12)  # the tray icon, near the left end of the notification area
mkdir -p "$shots"
trayer --edge top --align left --widthtype pixel --width 120 --heighttype pixel --height 24 \
  --SetDockType false --transparent false --tint 0x303030 >/dev/null 2>&1 &
tray=$!
trap 'kill $tray 2>/dev/null || true' EXIT
sleep 1
"$bin/msgdesk" >"$out" 2>&1 &
desk=$!
for _ in $(seq 100); do grep -q 'started' "$out" && break; sleep 0.1; done
sleep 2
"$bin/msgdesk" /popnow
sleep 1
xdotool mousemove "${icon[@]}" click 3
sleep 1.5
import -window root -crop 400x200+0+0 "$shots/tray_menu.png"
xdotool key Escape
sleep 0.5
xdotool mousemove "${icon[@]}" click --repeat 2 --delay 80 1
for _ in $(seq 300); do grep -q 'the viewer shows' "$out" && break; sleep 0.1; done
sleep 2
import -window root "$shots/message_center_window.png"
"$bin/msgdesk" exit
wait "$desk" || true
