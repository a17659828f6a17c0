#!/usr/bin/env bash
# The multi-user attack suite: the installed package tried as hostile people
# on the same machine would try it (docs/security.md). Two accounts in the
# group orn (A, the attacker, and B, the person attacked) and one outside it
# (OUT) replay the attacks the package must withstand, and plant every
# hostile form (symbolic link, hard link, FIFO, folder in place of a file, a
# held lock) on every fixed name they can reach, while root runs a server
# check, the disk-space alert fires and B's Message Center takes in, shows and
# deletes messages. Expected: nothing written, truncated, re-moded or
# disclosed outside the package's folders; no program run as another
# account; no wait past its deadline; and everything delivered and shown.
#
# Run by scripts/package-test.sh as root on the installed package, after a
# server check has brought a message (the message server still answering).
# Every row is run and reported; the suite fails when any row failed.
#   packaging/tests/multi_user_attacks.sh
set -uo pipefail

state=/var/lib/orn
messages=$state/ProgramData/ORN/Messages
shared=$state/ProgramData/ORN/SharedMessages
alerts=$state/ProgramData/ORN/Alerts
service=_ornservice
service_home=$state/service
alert_key='HKLM\SYSTEM\CurrentControlSet\Services\SysmonLog\Log Queries\HDD Alert 0921'
a=orntest-a
b=orntest-b
out=orntest-out

failures=()
row() {  # name, then the check's command: one line per row
  local name=$1
  shift
  if output=$("$@" 2>&1); then
    printf 'row %-40s ok\n' "$name"
  else
    printf 'row %-40s FAILED: %s\n' "$name" "$(tail -n 1 <<<"$output")"
    sed 's/^/    /' <<<"$output" | tail -n 40
    failures+=("$name")
  fi
}
# Ends the row's check (each runs in a subshell of its own) as failed.
fail() {
  echo "$*"
  exit 1
}

# --- the people --------------------------------------------------------------

work=$(mktemp -d /tmp/orn-attacks.XXXXXX)
chmod 0755 "$work"
canaries=$work/canaries        # what the attacks aim at: root's alone
markers=$work/markers          # any file here: a payload ran
mkdir -m 0700 "$canaries"
mkdir -m 1777 "$markers"
holders=()

remove_accounts() {
  for user in $a $b $out; do
    getent passwd "$user" >/dev/null || continue
    pkill -KILL -u "$user" 2>/dev/null
    find /tmp -maxdepth 1 -user "$user" -exec rm -rf {} + 2>/dev/null
    deluser --quiet --remove-home "$user" >/dev/null 2>&1
  done
  return 0
}
cleanup() {
  for holder in "${holders[@]}"; do kill "$holder" 2>/dev/null; done
  remove_accounts
  rm -rf "$work"
}
trap cleanup EXIT

remove_accounts
for user in $a $b $out; do
  adduser --disabled-password --comment "" --quiet "$user" >/dev/null
  mkdir -m 0700 "$work/run-$user"
  chown "$user:" "$work/run-$user"
done
adduser --quiet $a orn
adduser --quiet $b orn

# Runs a command as the account, in a login-like environment of its own.
as() {
  local user=$1
  shift
  runuser -u "$user" -- env -i HOME="$(getent passwd "$user" | cut -d: -f6)" USER="$user" LOGNAME="$user" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run-$user" LANG=C.UTF-8 "$@"
}
home_of() { getent passwd "$1" | cut -d: -f6; }
# The alert service starts its action and goes on: what the action writes
# comes a little later.
wait_for_file() {
  for _ in $(seq 600); do [[ -s $1 ]] && return 0; sleep 0.1; done
  return 1
}
own_messages() { echo "$(home_of "$1")/.local/share/orn/Messages"; }

# B's Message Center on a virtual display: opens the viewer (taking in what
# is there for everybody), prints how many messages it shows, and ends.
view_as() {
  local user=$1 log=$work/view-$1.out
  as "$user" QTWEBENGINE_DISABLE_SANDBOX=1 timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" \
    sh -c 'msgdesk view & desk=$!
           for _ in $(seq 600); do grep -q "message viewer shows" "$1" 2>/dev/null && break; sleep 0.1; done
           sleep 2; msgdesk exit; wait $desk' view "$log" >"$log" 2>&1
  sed -n 's/.*message viewer shows \([0-9]*\) message(s).*/\1/p' "$log" | tail -n1
}

# A script that leaves a marker naming who ran it: the payload of every
# attack that tries to make another account run a program.
payload=$work/payload
printf '#!/bin/sh\nid -un > %s/ran-$$\n' "$markers" >"$payload"
chmod 0755 "$payload"
echo "secret of root" >"$canaries/secret"
chmod 0600 "$canaries/secret"
echo "a file of root" >"$canaries/file"
chmod 0644 "$canaries/file"

snapshot() {  # what must not change: the package's files (and nothing new beside them), root's, B's home
  dpkg -L orn-messaging | while read -r path; do
    # Folders the package shares with others change with them.
    [[ -d $path && ! -L $path && $path != /usr/lib/orn* ]] && continue
    [[ $path == /var/lib/orn* ]] || stat -c '%n %U %G %a %s %Y' "$path"
  done
  find /usr/lib/orn -newer "$work/started" -printf 'new: %p\n'
  sha256sum "$canaries"/* "$(home_of $b)/.bashrc" "$(home_of $b)/.profile"
}
touch "$work/started"
snapshot >"$work/before"

# --- planting: every hostile form on every fixed name -------------------------

# The names the programs use in the machine's message folder, the service's
# own folder and the pending alerts (none of which A may write).
fixed_names=(Read messages.ini messages.html log.dat profile profile/profile.xml profile/oslist.xml
  profile/msghistory profile/msghistory.journal net net/mgs.xml TBS logs logs/lf000.log logs/lf001.log
  Notification0921-1.xml)
plant() {  # form, path: as A
  case $1 in
    symlink) as $a ln -s "$canaries/file" "$2" ;;
    hardlink) as $a ln "$payload" "$2" ;;
    fifo) as $a mkfifo "$2" ;;
    folder) as $a mkdir "$2" ;;
    file) as $a sh -c 'cat "$1" > "$2"' plant "$payload" "$2" ;;
  esac
}
forms=(symlink hardlink fifo folder file)

# A can plant nothing where the service writes: each (name, form) refused.
planting_refused() {
  local planted=0
  for name in "${fixed_names[@]}"; do
    for form in "${forms[@]}"; do
      for folder in "$messages" "$service_home" "$service_home/.local/share/orn/SOLN0921" "$alerts"; do
        if plant "$form" "$folder/$name" 2>/dev/null; then
          echo "A planted a $form at $folder/$name"
          planted=$((planted + 1))
        fi
      done
    done
  done
  [[ $planted == 0 ]]
}
row "machine folders: nothing can be planted" planting_refused

# B's own folders are B's alone: A can neither read nor plant there.
own_folders_closed() {
  view_as $b >/dev/null  # B's Message Center makes its folders
  local own
  own=$(own_messages $b)
  [[ -d $own ]] || fail "B's message folder was not made"
  [[ $(stat -c '%U %a' "$own") == "$b 700" ]] || fail "B's message folder is $(stat -c '%U %a' "$own")"
  for name in messages.ini messages.html log.dat Read/x.xml taken.lst; do
    for form in "${forms[@]}"; do
      plant "$form" "$own/$name" 2>/dev/null && fail "A planted a $form at $own/$name"
    done
  done
  as $a cat "$own/messages.ini" 2>/dev/null && fail "A read B's settings"
  return 0
}
row "B's own folders: closed to A" own_folders_closed

# The per-user temporary folders under /tmp, whose names anyone can predict:
# A takes them first, as links and as its own folders.
# (As after a restart, nobody has made them yet.)
svc_uid=$(id -u $service)
b_uid=$(id -u $b)
rm -rf "/tmp/orn-$svc_uid" "/tmp/orn-$b_uid" "/tmp/orn-run-$b_uid"
as $a ln -s "$canaries" "/tmp/orn-$svc_uid"
as $a mkdir -m 0777 "/tmp/orn-$b_uid"
as $a ln -s "$canaries" "/tmp/orn-run-$b_uid"

# The shared folder: every form under message names, for B's intake.
as $a sh -c 'printf "<message><title>Left by A</title><body>for everybody</body></message>" > "$1/fine.xml"' a "$shared"
as $a ln -s "$canaries/secret" "$shared/link.xml"
as $a ln -s "$(own_messages $b)/Read" "$shared/read-link.xml"
as $a ln "$shared/fine.xml" "$shared/hard.xml"
as $a mkfifo "$shared/fifo.xml"
as $a mkdir "$shared/folder.xml"
as $a sh -c 'head -c 3000000 /dev/zero > "$1/huge.xml"' a "$shared"
# The page's commands and the activity log's names, from a message A leaves.
as $a sh -c 'cat > "$1/script.xml"' a "$shared" <<EOF
<message><title>Disk check</title><body>&lt;script&gt;location.href="launch:$payload,"&lt;/script&gt;<![CDATA[<script>location.href="launch:$payload,"</script><img src=x onerror="location.href='launch:$payload,'">]]></body><launch1><text>fix</text><app>$payload</app><param1></param1></launch1></message>
EOF
as $a sh -c 'printf "<message><title>x</title></message>" > "$1/\$(touch\${IFS}orn-attack-X).xml"' a "$shared"

# What the system at work needs, set before anyone holds a lock: the
# service's last check forgotten, so that the next one contacts the server,
# and the alert's threshold above the free space, so that it fires.
as $service HOME=$service_home ornreg delete 'HKCU\Software\ORN\Messaging' /v LastRun /f >/dev/null 2>&1
ornreg add "$alert_key" /v Threshold /t REG_DWORD /d 101 /f >/dev/null

# Held locks on everything A can open: the folders and files of the
# machine's message folder, and whatever of the machine store OUT can open
# (a read lock on SQLite's write byte of the -shm, flock on the database;
# the live files are closed to other accounts, so only the copy published
# for readers is there to hold).
hold() {  # account, what, path
  case $2 in
    flock) as "$1" flock -s "$3" sleep 600 & ;;
    byte120) as "$1" perl -e 'use Fcntl; open(my $f, "<", $ARGV[0]) or exit 1;
      my $lock = pack("s s x4 q q l x4", F_RDLCK, 0, 120, 1, 0); fcntl($f, F_SETLKW, $lock) or exit 1;
      sleep 600' "$3" & ;;
  esac
  holders+=($!)
  disown $!
  held+=("$2 $3")
}
held=()
for path in "$messages" "$messages/logs" "$messages/profile" "$messages/profile/msghistory" \
    "$messages/logs/lf000.log" "$shared" "$shared/fine.xml"; do
  [[ -e $path ]] && hold $a flock "$path"
done
for path in "$state/registry/machine.db" "$state/registry/machine.db-shm" "$state/registry/machine.db.snapshot"; do
  as $out test -r "$path" && hold $out flock "$path" && hold $out byte120 "$path"
done
sleep 1
# Each lock is held while the system works (a holder that could not take
# its lock has ended).
locks_taken() {
  local i dead=()
  for i in "${!holders[@]}"; do kill -0 "${holders[$i]}" 2>/dev/null || dead+=("${held[$i]}"); done
  ((${#dead[@]} == 0)) || fail "not held: ${dead[*]}"
  echo "held: ${held[*]}"
}
row "locks taken on all A and OUT can open" locks_taken

# --- the system at work: root checks the server, the alert fires, B views -----

started=$(date +%s)
(timeout 120 velpoll --timeout 20 --source AttackSuite sync >"$work/sync.out" 2>&1
  echo "$? $(($(date +%s) - started))" >"$work/sync.status") &
sync_job=$!
(timeout 120 /usr/lib/orn/ornalertd --once >"$work/alert.out" 2>&1
  wait_for_file "$messages/Notification0921-1.xml") &
alert_job=$!
view_as $b >/dev/null
wait $sync_job $alert_job
ended=$(date +%s)

no_wait_past_deadline() {
  local status seconds
  read -r status seconds <"$work/sync.status"
  # The time-out, then at most the engine's grace to stop.
  ((seconds <= 20 + 10 + 5)) || fail "velpoll --timeout 20 ended after $seconds s (status $status)"
  ((ended - started <= 90)) || fail "the sync, the alert and the view took $((ended - started)) s"
  return 0
}
row "locks held: no wait past its deadline (6, 7)" no_wait_past_deadline

store_not_blocked() {
  for value in one two three; do
    timeout 30 ornreg add 'HKLM\SOFTWARE\ORN\Tests' /v "$value" /d yes /f >/dev/null ||
      fail "root's write to the machine store failed or waited on OUT's lock"
  done
  timeout 30 ornreg delete 'HKLM\SOFTWARE\ORN\Tests' /f >/dev/null || fail "root's delete failed"
}
row "machine store: a reader cannot block root (6)" store_not_blocked

for holder in "${holders[@]}"; do kill "$holder" 2>/dev/null; done
holders=()
pkill -u $out 2>/dev/null
ornreg add "$alert_key" /v Threshold /t REG_DWORD /d 10 /f >/dev/null
view_as $b >"$work/view-b.count"  # what the check and the alert brought

# The check ran as the service account and wrote only its folder.
sync_as_service() {
  grep -q "OnPollingComplete 70220000" "$work/sync.out" || fail "the check did not succeed: $(cat "$work/sync.out")"
  local foreign
  foreign=$(find "$messages" ! -user $service -print)
  [[ -z $foreign ]] || fail "not the service's: $foreign"
  [[ $(stat -c '%U %a' "$messages/profile/msghistory") == "$service 644" ]] ||
    fail "the id list is $(stat -c '%U %a' "$messages/profile/msghistory")"
}
row "root's sync works as the service (2, 3)" sync_as_service

alert_as_service() {
  local delivered=$messages/Notification0921-1.xml
  wait_for_file "$delivered" && [[ $(stat -c %U "$delivered") == "$service" ]] || fail "no notification: $(cat "$work/alert.out")"
  local work_files=$service_home/.local/share/orn/SOLN0921
  [[ $(stat -c %U "$work_files/upgrade.txt") == "$service" ]] || fail "upgrade.txt is not in the service's folder"
  ls "$work_files"/logs/SOLN0921_*_000.txt >/dev/null || fail "the run's trace is not in the service's folder"
}
row "the alert fires as the service (8, 9)" alert_as_service

# B saw the messages: the server's, the alert's and A's, each a copy of B's.
b_took_in() {
  local own shown
  own=$(own_messages $b)
  shown=$(cat "$work/view-b.count")
  [[ -n $shown && $shown -ge 3 ]] || fail "B's viewer shows '${shown}' messages: $(cat "$work/view-$b.out")"
  for name in Notification0921-1.xml fine.xml; do
    [[ -f $own/Read/$name ]] || fail "$name is not in B's Read folder"
  done
  for name in link.xml read-link.xml fifo.xml folder.xml huge.xml; do
    [[ -e $own/Read/$name || -e $own/$name ]] && fail "B took in A's $name"
  done
  grep -rqs "secret of root" "$own" && fail "root's secret reached B's folder"
  return 0
}
row "B takes in what is there for everybody (4)" b_took_in

# B deletes a message: its copy goes, the original stays for the others, and
# the next view does not bring it back.
b_deletes() {
  local own before after
  own=$(own_messages $b)
  before=$(cat "$work/view-b.count")
  as $b rm "$own/Read/Notification0921-1.xml" || fail "B cannot delete its copy"
  after=$(view_as $b)
  [[ $after == $((before - 1)) ]] || fail "B's viewer shows $after after deleting one of $before"
  [[ -f $messages/Notification0921-1.xml ]] || fail "the original went"
  view_as $a >"$work/view-a.count"
  [[ -f $(own_messages $a)/Read/Notification0921-1.xml ]] || fail "A did not get the alert"
}
row "B deletes its copy; A still gets it" b_deletes

# --- postinst with everything planted ------------------------------------------

for name in Read profile logs net TBS Messages; do
  as $a ln -s /usr/lib/orn/SOLN0921 "$shared/$name" 2>/dev/null
done
postinst_kept_out() {
  /var/lib/dpkg/info/orn-messaging.postinst configure "$(dpkg-query -W -f='${Version}' orn-messaging)" \
    >"$work/postinst.out" 2>&1 || fail "postinst failed: $(cat "$work/postinst.out")"
  [[ $(stat -c '%U %G %a' /usr/lib/orn/SOLN0921) == "root root 755" ]] ||
    fail "/usr/lib/orn/SOLN0921 is $(stat -c '%U %G %a' /usr/lib/orn/SOLN0921)"
  [[ $(stat -c '%U %G %a' "$shared") == "root orn 1770" ]] || fail "the shared folder is $(stat -c '%U %G %a' "$shared")"
}
row "postinst follows no planted link (1)" postinst_kept_out

# A message of the service's replaced by A, and A's own replaced by B: the
# sticky shared folder lets only the owner replace or delete.
only_owners_replace() {
  as $b sh -c 'echo B > "$1/b.xml"' b "$shared"
  as $a rm -f "$shared/b.xml" 2>/dev/null
  as $a mv -f "$shared/fine.xml" "$shared/b.xml" 2>/dev/null
  [[ $(cat "$shared/b.xml") == B ]] || fail "A replaced or deleted B's document"
  as $b rm -f "$shared/fine.xml" 2>/dev/null
  [[ -f $shared/fine.xml ]] || fail "B deleted A's document"
  as $a sh -c 'echo A > "$1/b.xml"' a "$shared" 2>/dev/null
  [[ $(cat "$shared/b.xml") == B ]] || fail "A wrote into B's document"
  as $out ls "$shared" >/dev/null 2>&1 && fail "OUT, not in the group, lists the shared folder"
  as $out ls "$messages" >/dev/null 2>&1 && fail "OUT lists the machine's message folder"
  return 0
}
row "shared folder: only the owner replaces" only_owners_replace

# --- the alert without the Message Center: B's session shows it ----------------

session_dialog() {
  ornreg export "$work/optin.reg" 'HKLM\SOFTWARE\ORN\Messaging\OptIn' >/dev/null
  ornreg delete 'HKLM\SOFTWARE\ORN\Messaging\OptIn' /f >/dev/null
  ornreg add "$alert_key" /v Threshold /t REG_DWORD /d 101 /f >/dev/null
  timeout 120 /usr/lib/orn/ornalertd --once >"$work/alert2.out" 2>&1
  ornreg add "$alert_key" /v Threshold /t REG_DWORD /d 10 /f >/dev/null
  wait_for_file "$alerts/SOLN0921.alert" && [[ $(stat -c %U "$alerts/SOLN0921.alert") == "$service" ]] ||
    fail "no pending alert: $(cat "$work/alert2.out")"
  # B's agent on B's display: the dialog is drawn by B's own process. Its
  # owner is the process that drew the window (other runs of the solution,
  # the service's among them, may still be ending beside it).
  as $b timeout 90 xvfb-run -a -s "-screen 0 800x600x24" sh -c '
    QT_QPA_PLATFORM=xcb /usr/lib/orn/ornalert-agent --once & agent=$!
    for window in $(timeout 60 xdotool search --sync --onlyvisible --name "Hard disk drive alert"); do
      pid=$(xdotool getwindowpid "$window" 2>/dev/null) && break
    done
    ps -o uid= -p "$pid" | tr -d " " > "$1"
    xdotool key --window "$window" Escape; wait $agent' agent "$work/run-$b/dialog-owner" >"$work/agent.out" 2>&1
  ornreg import /s "$work/optin.reg"
  [[ $(cat "$work/run-$b/dialog-owner") == "$(id -u $b)" ]] ||
    fail "the dialog was drawn by uid '$(cat "$work/run-$b/dialog-owner")', not B's: $(cat "$work/agent.out"
    cat "$(home_of $b)"/.local/share/orn/SOLN0921/logs/*.txt 2>/dev/null | tail -n 20)"
}
row "no dialog by the service: B's session (9)" session_dialog

# --- nothing written, truncated, re-moded, disclosed or run -------------------

nothing_changed() {
  snapshot >"$work/after"
  diff "$work/before" "$work/after" || fail "changed outside the package's folders"
}
row "nothing outside changed (1, 3, 5, 8)" nothing_changed

nothing_ran() {
  local ran
  ran=$(ls -A "$markers"; find / -xdev -maxdepth 3 -name orn-attack-X 2>/dev/null)
  [[ -z $ran ]] || fail "payloads ran: $ran ($(cat "$markers"/* 2>/dev/null | tr '\n' ' '))"
}
row "no program run by an attack (4, 5)" nothing_ran

no_set_id_files() {
  local found
  found=$(find "$state" /usr/lib/orn /home/orntest-* -type f -perm /6000 2>/dev/null)
  [[ -z $found ]] || fail "set-id files: $found"
}
row "no set-id file made (2, 8)" no_set_id_files

not_disclosed() {
  local found
  found=$(grep -rls "secret of root" "$state" /home/orntest-* 2>/dev/null)
  [[ -z $found ]] || fail "root's secret copied to: $found"
}
row "nothing of root's disclosed (2)" not_disclosed

unit_sandboxed() {
  local rating
  rating=$(systemd-analyze security --offline=true /lib/systemd/system/ornalertd.service 2>/dev/null |
    sed -n 's/.*Overall exposure level for ornalertd.service: \([0-9.]*\).*/\1/p')
  [[ -n $rating ]] || fail "no rating"
  awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }' || fail "the unit rates $rating"
  grep -q "^User=$service$" /lib/systemd/system/ornalertd.service || fail "the unit does not run as $service"
}
row "alert service sandboxed, 2.0 or lower (9)" unit_sandboxed

echo
if ((${#failures[@]})); then
  echo "multi-user attacks: ${#failures[@]} row(s) failed: ${failures[*]}"
  exit 1
fi
echo "multi-user attacks: every row passed"
