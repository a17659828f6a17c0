#!/usr/bin/env bash
# The Message Center on the desktop, measured against baselines in the same
# run, on a virtual display with a private session bus (nothing started on
# demand), with spreads over repeated rounds:
#   1. opening the viewer with 1,000 messages: from the view request to the
#      page's load finished, against bench_webview_floor starting, creating a
#      web view and loading the same messages.html (target: within 1.3x);
#   2. memory at rest: msgdesk's resident memory with all its child
#      processes after the viewer was opened and hidden again, against
#      bench_tray_floor, a bare tray program (target: at most 1.5x, and no
#      browser processes left); an old-style tray, no notification server;
#   3. wake-ups at rest: context switches of each in 60 s hidden in the tray,
#      counted in three windows (only msgdesk's tick timer, every 31 s, may
#      add to the floor's);
#   4. the same memory at rest on the D-Bus path: a modern tray (the Xfce
#      panel) holding msgdesk's item, a notification server (dunst) that has
#      shown its announcement, and the session's idle monitor (a stand-in)
#      as its idle source, against the bare tray program on the same desktop
#      (target: at most 1.5x).
# usage: bench_desktop            (runs itself under xvfb-run and dbus-run-session)
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$bin/../../.." && pwd)
if [[ -z "${BENCH_DESKTOP_INNER:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session --config-file="$source_dir/platform/desktop/tests/session_bus.conf" -- \
    env BENCH_DESKTOP_INNER=1 "$0" "$@"
fi
export ORN_ROOT=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d) NO_AT_BRIDGE=1
[[ $(id -u) == 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
rounds=3
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$ORN_ROOT" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The process and all its descendants.
tree() {
  local all=("$1") frontier=("$1") next
  while ((${#frontier[@]})); do
    next=()
    for parent in "${frontier[@]}"; do
      for child in $(ps -o pid= --ppid "$parent" 2>/dev/null); do next+=("$child"); all+=("$child"); done
    done
    frontier=("${next[@]}")
  done
  echo "${all[@]}"
}
rss_kb() {
  local total=0
  for pid in $(tree "$1"); do
    total=$((total + $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
switches() {
  awk '/ctxt_switches/ {sum += $2} END {print sum}' /proc/"$1"/task/*/status
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / (b > 0 ? b : 1)}'; }
wait_count() {  # file, text, count
  for _ in $(seq 1200); do
    (($(grep -c -- "$2" "$1" || true) >= $3)) && return 0
    sleep 0.05
  done
  echo "bench_desktop: \"$2\" did not come" >&2
  exit 1
}
# Memory of both programs, five samples a second apart: "min max" of each.
memory_samples() {  # desk pid, floor pid
  local desk=() floor=()
  for _ in 1 2 3 4 5; do
    desk+=("$(rss_kb "$1")")
    floor+=("$(rss_kb "$2")")
    sleep 1
  done
  printf '%s\n' "${desk[@]}" | sort -n | sed -n '1p;$p' | tr '\n' ' '
  printf '%s\n' "${floor[@]}" | sort -n | sed -n '1p;$p' | tr '\n' ' '
}
report_memory() {  # label, desk pid, floor pid
  read -r desk_min desk_max floor_min floor_max <<<"$(memory_samples "$2" "$3")"
  local children=$(($(tree "$2" | wc -w) - 1))
  echo "   msgdesk: ${desk_min}-${desk_max} kB with ${children} child process(es)   bare tray program:" \
       "${floor_min}-${floor_max} kB   ratio $(ratio "$desk_max" "$floor_min") at most," \
       "$(ratio "$desk_min" "$floor_max") at least (target <= 1.5$1)"
}
# The page's OK button, at the top right of the 900-pixel-wide window.
open_and_hide_viewer() {  # output file, round
  "$bin/msgdesk" view
  wait_count "$1" 'the viewer shows' "$2"
  sleep 1
  xdotool mousemove 857 27 click 1
  wait_count "$1" 'the window hides' "$2"
}

"$bin/ornreg" import /s "$source_dir/msgdesk/res/texts.reg"
"$bin/ornreg" import /s "$source_dir/demo/settings.reg"
for value in width:900 height:640 x:0 y:0; do
  "$bin/ornreg" add 'HKEY_CURRENT_USER\Software\ORN\Messaging' /v "${value%%:*}" /d "${value#*:}" /f >/dev/null
done
messages=$ORN_ROOT/ProgramData/ORN/Messages
mkdir -p "$messages"
for n in $(seq 1000); do
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<message><title>Support message %d about your computer</title><body>This is message %d. It explains a problem found on computers like this one and what to do about it.</body><url>http://support.example.test/%d</url><urltext>Read more</urltext><category>%d</category><priority>%d</priority><launch1><text>Fix it now</text><app>/usr/bin/true</app><param1>%d</param1></launch1></message>\n' \
    "$n" "$n" "$n" $((n % 5 + 1)) $((n % 3 + 1)) "$n" >"$messages/m$n.xml"
done
cp -a "$messages" "$ORN_ROOT/messages.kept"

trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
  --SetDockType false --transparent false >/dev/null 2>&1 &
tray=$!
pids+=("$tray")
sleep 1
"$bin/bench_tray_floor" >/dev/null 2>&1 &
floor=$!
pids+=("$floor")
out=$ORN_ROOT/msgdesk.out
"$bin/msgdesk" >"$out" 2>&1 &
desk=$!
pids+=("$desk")
wait_count "$out" 'started' 1
sleep 3

echo "1. Opening the viewer with 1,000 messages ($rounds rounds each, best and worst)"
desk_times=()
for round in $(seq "$rounds"); do
  start=$(now_ms)
  "$bin/msgdesk" view
  wait_count "$out" 'the viewer shows' "$round"
  desk_times+=($(($(now_ms) - start)))
  sleep 1
  xdotool mousemove 857 27 click 1
  wait_count "$out" 'the window hides' "$round"
  sleep 1
done
page=$ORN_ROOT/run/$(id -u)/messages.html  # the person's own folder below the relocated root
floor_times=()
for _ in $(seq "$rounds"); do
  start=$(now_ms)
  "$bin/bench_webview_floor" "$page" >/dev/null 2>&1
  floor_times+=($(($(now_ms) - start)))
done
read -r desk_best desk_worst <<<"$(printf '%s\n' "${desk_times[@]}" | sort -n | sed -n '1p;$p' | tr '\n' ' ')"
read -r floor_best floor_worst <<<"$(printf '%s\n' "${floor_times[@]}" | sort -n | sed -n '1p;$p' | tr '\n' ' ')"
echo "   msgdesk: ${desk_best}-${desk_worst} ms   minimal web view: ${floor_best}-${floor_worst} ms" \
     "  ratio of the best $(ratio "$desk_best" "$floor_best"), of the worst $(ratio "$desk_worst" "$floor_worst")" \
     "(target <= 1.3)"

echo "2. Memory at rest after the viewer was opened and hidden (old-style tray)"
sleep 5
report_memory ", no children" "$desk" "$floor"

echo "3. Wake-ups at rest in 60 s (three 20-second windows)"
desk_counts=()
floor_counts=()
for _ in 1 2 3; do
  desk_before=$(switches "$desk")
  floor_before=$(switches "$floor")
  sleep 20
  desk_counts+=($(($(switches "$desk") - desk_before)))
  floor_counts+=($(($(switches "$floor") - floor_before)))
done
sum() { local total=0; for count in "$@"; do total=$((total + count)); done; echo "$total"; }
echo "   msgdesk: $(sum "${desk_counts[@]}") context switches (${desk_counts[*]})" \
     "  bare tray program: $(sum "${floor_counts[@]}") (${floor_counts[*]})"
"$bin/msgdesk" exit
wait "$desk" || true
kill "$floor" "$tray" 2>/dev/null || true

echo "4. Memory at rest on the D-Bus path (modern tray, notification server, session idle monitor)"
rm -rf "$messages"
cp -a "$ORN_ROOT/messages.kept" "$messages"
config=$ORN_ROOT/config
mkdir -p "$config/xfce4/xfconf/xfce-perchannel-xml"
cp "$source_dir/msgdesk/desktop/window_tests/xfce4-panel.xml" "$config/xfce4/xfconf/xfce-perchannel-xml/"
for settings in /usr/lib/*/xfce4/xfconf/xfconfd; do
  XDG_CONFIG_HOME=$config "$settings" >/dev/null 2>&1 &
  pids+=($!)
done
XDG_CONFIG_HOME=$config xfce4-panel --disable-wm-check >/dev/null 2>&1 &
pids+=($!)
printf '[global]\n    font = DejaVu Sans 10\n[urgency_normal]\n    timeout = 0\n' >"$ORN_ROOT/dunstrc"
dunst -conf "$ORN_ROOT/dunstrc" >/dev/null 2>&1 &
pids+=($!)
"$bin/../tests/desktop_services_standin" --idle-seconds 0 >"$ORN_ROOT/standin.out" 2>&1 &
pids+=($!)
wait_count "$ORN_ROOT/standin.out" ready 1
for _ in $(seq 600); do
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
    2>/dev/null | grep -q true && break
  sleep 0.1
done
"$bin/bench_tray_floor" >/dev/null 2>&1 &
floor=$!
pids+=("$floor")
out=$ORN_ROOT/msgdesk-dbus.out
# The session counts as a Wayland session, whose idle time comes from the
# session's services, not the X server.
XDG_SESSION_TYPE=wayland "$bin/msgdesk" >"$out" 2>&1 &
desk=$!
pids+=("$desk")
wait_count "$out" "the tray icon is shown by the desktop's status notifier host" 1
wait_count "$out" "the idle time comes from GNOME's idle monitor" 1
wait_count "$out" "announced by the desktop's notification server" 1
for _ in $(seq 1200); do
  grep -q bubbleshown "$messages/m1.xml" && break
  sleep 0.1
done
open_and_hide_viewer "$out" 1
sleep 5
report_memory "" "$desk" "$floor"
"$bin/msgdesk" exit
