#!/usr/bin/env bash
# The Message Center on the desktop, measured against baselines in the same
# run, on a virtual display with a notification area:
#   1. opening the viewer with 1,000 messages: from the view request to the
#      page's load finished, against bench_webview_floor starting, creating a
#      web view and loading the same messages.html (target: within 1.3x);
#   2. memory at rest: msgdesk's resident memory with all its child
#      processes after the viewer was opened and hidden again, against
#      bench_tray_floor, a bare tray program (target: at most 1.5x, and no
#      browser processes left);
#   3. wake-ups at rest: context switches of each over 60 s hidden in the
#      tray (only msgdesk's tick timer may add to the floor's).
# usage: bench_desktop            (runs itself under xvfb-run)
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${BENCH_DESKTOP_INNER:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" env BENCH_DESKTOP_INNER=1 "$0" "$@"
fi
source_dir=$(cd "$bin/../../.." && pwd)
export ORN_ROOT=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d)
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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
wait_count() {  # file, text, count
  for _ in $(seq 1200); do
    (($(grep -c -- "$2" "$1" || true) >= $3)) && return 0
    sleep 0.05
  done
  echo "bench_desktop: \"$2\" did not come" >&2
  exit 1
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

trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
  --SetDockType false --transparent false >/dev/null 2>&1 &
pids+=($!)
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

echo "1. Opening the viewer with 1,000 messages ($rounds rounds each, best)"
best_desk=999999
for round in $(seq "$rounds"); do
  start=$(now_ms)
  "$bin/msgdesk" view
  wait_count "$out" 'the viewer shows' "$round"
  took=$(($(now_ms) - start))
  ((took < best_desk)) && best_desk=$took
  sleep 1
  # The page's OK button, at the top right of the 900-pixel-wide window.
  xdotool mousemove 857 27 click 1
  wait_count "$out" 'the window hides' "$round"
  sleep 1
done
page=$ORN_ROOT/run/$(id -u)/messages.html  # the person's own folder below the relocated root
best_floor=999999
for _ in $(seq "$rounds"); do
  start=$(now_ms)
  "$bin/bench_webview_floor" "$page" >/dev/null 2>&1
  took=$(($(now_ms) - start))
  ((took < best_floor)) && best_floor=$took
done
echo "   msgdesk: ${best_desk} ms   minimal web view: ${best_floor} ms   ratio $(ratio "$best_desk" "$best_floor") (target <= 1.3)"

echo "2. Memory at rest after the viewer was opened and hidden"
sleep 5
desk_kb=$(rss_kb "$desk")
floor_kb=$(rss_kb "$floor")
children=$(($(tree "$desk" | wc -w) - 1))
echo "   msgdesk: ${desk_kb} kB with ${children} child process(es)   bare tray program: ${floor_kb} kB   ratio $(ratio "$desk_kb" "$floor_kb") (target <= 1.5, no children)"

echo "3. Wake-ups over 60 s at rest"
desk_before=$(switches "$desk")
floor_before=$(switches "$floor")
sleep 60
desk_switches=$(($(switches "$desk") - desk_before))
floor_switches=$(($(switches "$floor") - floor_before))
echo "   msgdesk: ${desk_switches} context switches   bare tray program: ${floor_switches}   ratio $(ratio "$desk_switches" "$((floor_switches > 0 ? floor_switches : 1))")"
"$bin/msgdesk" exit
