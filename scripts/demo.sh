#!/usr/bin/env bash
# The system's main job on a self-contained data folder (demo-data/, through
# ORN_ROOT; nothing outside it is touched):
#   1. installs the interface texts and the demo settings into the registry,
#      registers the polling engine and the gatherer stand-in;
#   2. starts the reference message server on a loopback port, serving the
#      catalogue in demo/catalogue as signed packages;
#   3. runs one synchronisation with the polling engine: the packages are
#      downloaded, verified, unpacked and their messages land in the message
#      folder; a second run is refused by the minimum interval;
#   4. drops a local alert message into the folder, as the disk-space solution
#      does;
#   5. starts the Message Center: with a display it opens on the demo data
#      with its viewer and tray icon until you exit it from the tray menu;
#      without one it runs the same on a virtual display, takes screenshots
#      of the window with the page and of the tray menu, and names them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
bin=$repo/build/ci/bin

export ORN_ROOT=$repo/demo-data
rm -rf "$ORN_ROOT"
mkdir -p "$ORN_ROOT/keys"
say() { printf '\n== %s\n' "$*"; }

say "Installing: interface texts, settings, components"
"$bin/ornreg" import /s msgdesk/res/texts.reg
"$bin/ornreg" import /s demo/settings.reg
"$bin/ornreg" add 'HKLM\Software\ORN\Messaging\Path' /ve /d "$bin" /f >/dev/null
"$bin/velpoll" register
"$bin/velpoll" register --library "$bin/libOrnInvo.so"
"$bin/velsign" keygen "$ORN_ROOT/keys/publisher.pem" "$ORN_ROOT/keys/publisher.pub.pem"
"$bin/ornreg" add 'HKLM\SOFTWARE\ORN\Messaging' /v PublisherKeys /d "$ORN_ROOT/keys/publisher.pub.pem" /f >/dev/null
message_folder=$ORN_ROOT/ProgramData/ORN/Messages
mkdir -p "$message_folder/profile"
printf '[ORN]\r\nlog=yes\r\n' > "$message_folder/messages.ini"
cp "$bin/oslist.xml" "$message_folder/profile/oslist.xml"

say "Starting the message server"
cp -r demo/catalogue "$ORN_ROOT/catalogue"
server_log=$ORN_ROOT/msgserver.log
"$bin/msgserver" --catalogue "$ORN_ROOT/catalogue" --signing-key "$ORN_ROOT/keys/publisher.pem" \
  --port 0 >"$server_log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  grep -q '^Listening on ' "$server_log" && break
  sleep 0.1
done
url=$(sed -n 's/^Listening on //p' "$server_log" | head -n1)
[[ -n "$url" ]] || { cat "$server_log"; echo "demo: the message server did not start" >&2; exit 1; }
echo "message server at $url"
"$bin/ornreg" add 'HKLM\SOFTWARE\ORN\Messaging' /v ServerURL /d "$url/messages" /f >/dev/null

say "Synchronising with the polling engine"
"$bin/velpoll" --source Tendro --oslangtype 3 --timeout 60 sync
echo "message folder now holds:"
ls -1 "$message_folder"/*.xml | sed "s|$ORN_ROOT/||"

say "Synchronising again at once: refused by the minimum interval"
status=0
"$bin/velpoll" --source Tendro --oslangtype 3 --timeout 60 sync || status=$?
echo "velpoll exit status $status (2: the minimum interval has not passed)"

say "A local alert arrives, as the disk-space solution delivers it"
cp demo/local/disk-alert.xml "$message_folder/disk-alert.xml"

say "Starting the Message Center"
desk_out=$ORN_ROOT/msgdesk.out
# The viewer's browser refuses to run as root with its sandbox on.
[[ $(id -u) == 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
shots=$ORN_ROOT/screenshots
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "The Message Center opens with its viewer; exit it from its tray menu (or press Ctrl+C)."
  "$bin/msgdesk" /view | tee "$desk_out" || true
else
  echo "No display: running it on a virtual one and taking screenshots"
  xvfb-run -a -s "-screen 0 1024x768x24" demo/desktop_session.sh "$shots" "$bin"
  cat "$desk_out"
fi

say "What to look at"
page=$message_folder/messages.html
echo "the message page:     $page"
echo "  (open it in a browser: file://$page)"
echo "the engine log:       $message_folder/logs/lf000.log"
echo "the activity log:     $message_folder/log.dat"
echo "the read messages:    $(ls "$message_folder/Read" | tr '\n' ' ')"
if [[ -d "$shots" ]]; then
  echo "the window with the page: $shots/message_center_window.png"
  echo "the tray menu:            $shots/tray_menu.png"
fi
echo
echo "What the engine logged about the packages (first run):"
grep -hE 'Downloading|Package|Executing|Manifest' "$message_folder/logs/lf001.log" | tr -d '\r'
