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
#   6. installs the disk-space solution and its alert; the alert service runs
#      with a threshold above the free space, the alert fires, the solution's
#      message reaches the message folder, ready for the Message Center;
#   7. without the Message Center, the alert service's run leaves the alert
#      pending and the agent of the person's session shows the solution's own
#      dialog there, on a virtual display; a screenshot of it is saved.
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
# Waits up to 10 s for a line matching the pattern in the file.
wait_for() { for _ in $(seq 100); do grep -q "$1" "$2" && return 0; sleep 0.1; done; return 1; }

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
# The machine type-model list the solution validates the machine against,
# served beside the packages.
printf '<mtmlist><mt>2373</mt></mtmlist>\n' > "$ORN_ROOT/catalogue/vel_mtm_all.xml"
server_log=$ORN_ROOT/msgserver.log
"$bin/msgserver" --catalogue "$ORN_ROOT/catalogue" --signing-key "$ORN_ROOT/keys/publisher.pem" \
  --port 0 >"$server_log" 2>&1 &
server=$!
desk=
alertd=
cleanup() {
  kill "$server" 2>/dev/null || true
  [[ -n "$desk" ]] && kill "$desk" 2>/dev/null || true
  [[ -n "$alertd" ]] && kill "$alertd" 2>/dev/null || true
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

say "The disk-space solution: install, and the alert fires"
solution="$ORN_ROOT/Program Files/ORN/SOLN0921"
system32="$ORN_ROOT/Windows/system32"
mkdir -p "$solution" "$system32"
# Installed programs carry the shared platform library beside them.
for file in SOLN0921 SOLN0921.en SOLN0921.de soln0921.reg libvelCommon.so liborn_platform.so; do cp "$bin/$file" "$solution/"; done
cp "$bin/logman" "$bin/liborn_platform.so" "$system32/"
# The helper that the delivered message's launch link starts.
ln -sfn "$bin/Helpwise" "$ORN_ROOT/Program Files/ORN/Helpwise"
"$bin/ornreg" import /s "$bin/sysmonlog.reg"
"$bin/ornreg" add 'HKLM\SOFTWARE\ORN\Invo' /v MachineTypeModel /d 2373ABC /f >/dev/null
"$bin/ornreg" add 'HKLM\SOFTWARE\ORN\Helpwise\SOLN0921' /v MtmListURL /d "${url%/}/packages/vel_mtm_all.xml" /f >/dev/null
# Run as the alert service runs it: no display, ornreg found along PATH.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$bin:$PATH" "$@"; }
headless "$solution/SOLN0921" -install
echo "SOLN0921 -install exit status $?"
for _ in $(seq 100); do "$bin/logman" query | grep -q Running && break; sleep 0.1; done
"$bin/logman" query
echo "threshold raised above the free space, sampled every 2 s:"
"$bin/ornreg" add 'HKLM\SYSTEM\CurrentControlSet\Services\SysmonLog\Log Queries\HDD Alert 0921' /v Threshold /t REG_DWORD /d 101 /f >/dev/null
"$bin/ornreg" add 'HKLM\SYSTEM\CurrentControlSet\Services\SysmonLog\Log Queries\HDD Alert 0921' /v "Sample Interval" /t REG_DWORD /d 2 /f >/dev/null
alertd_out=$ORN_ROOT/ornalertd.out
PATH="$bin:$PATH" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/ornalertd" >"$alertd_out" 2>&1 &
alertd=$!
notification=$message_folder/Notification0921-1.xml
for _ in $(seq 300); do [[ -f "$notification" ]] && break; sleep 0.1; done
kill "$alertd"; wait "$alertd" || true
alertd=
cat "$alertd_out"
[[ -f "$notification" ]] || { echo "demo: the alert did not deliver its message" >&2; exit 1; }
echo "delivered: ${notification#$ORN_ROOT/}"
# The delivered document is an ordinary message of the folder: its title is
# what the Message Center lists the next time its viewer opens.
echo "its title: $(sed -n 's:.*<title>\(.*\)</title>.*:\1:p' "$notification" | head -1)"

say "Without the Message Center: the alert waits for the person's session"
"$bin/ornreg" delete 'HKLM\SOFTWARE\ORN\Messaging\OptIn' /f >/dev/null
# The alert service has no display: its run leaves the alert pending ...
headless "$solution/SOLN0921" 7
echo "SOLN0921 exit status $? (0: its part done); pending: $(ls "$ORN_ROOT/ProgramData/ORN/Alerts")"
# ... and the agent in the person's session shows the solution's dialog there.
dialog_shot=$ORN_ROOT/solution-dialog.png
xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  QT_QPA_PLATFORM=xcb "$1" --once & agent=$!
  window=$(xdotool search --sync --onlyvisible --name "Hard disk drive alert" | head -n1)
  sleep 1
  import -window root "$2"
  xdotool key --window "$window" Escape 2>/dev/null || true
  wait "$agent"; echo "the agent ended (the dialog was cancelled: result code 70200001 in the trace log)"
' demo "$bin/ornalert-agent" "$dialog_shot"
echo "the dialog's screenshot: $dialog_shot"
echo "the solution's trace log: $(ls "$ORN_ROOT"/drive_c/Program\ Files/Tandrel/bin/OrnHelpwise/logs/SOLN0921_*_000.txt)"

say "What to look at"
page=$ORN_ROOT/run/$(id -u)/messages.html  # the person's own folder below the demo's root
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
echo "What the engine logged about the packages (its logs, oldest first):"
# The Message Center's own scheduled checks add logs of their own.
cat $(ls -r "$message_folder"/logs/lf*.log) | grep -E 'Downloading|Package|Executing|Manifest' | tr -d '\r'
