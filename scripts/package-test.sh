#!/usr/bin/env bash
# Builds the Debian package and checks it on this machine, as a machine's
# owner would use it:
#   1. builds the packaged programs with the release preset (Debian's build
#      flags, hardening included) and two packages that differ only in their
#      revision (1 and 2);
#   2. lintian reports no errors; every program and library is hardened
#      (PIE, full RELRO, stack protector, fortified calls);
#   3. installs revision 1 with dpkg; the installed programs, run from their
#      installed paths without ORN_ROOT: the interface texts are in the
#      machine store, the engine, gatherer and the solution's library are
#      registered, the service account and the folders have their owners and
#      modes, the alert service's unit is enabled and sandboxed (rated 2.0 or
#      lower), `velpoll sync` by root against a loopback msgserver installs a
#      message into the machine's message folder as the service account and
#      the engine starts its cleanup program, the alert fired by the alert
#      service (and the solution started through /usr/bin) delivers a message
#      that tells the disk's use, and its launch link names the installed
#      helper;
#   3b. the multi-user attack suite (packaging/tests/multi_user_attacks.sh):
#      two people in the group and one outside it attack the installation
#      while it works; a person's Message Center on a virtual display shows
#      the messages;
#   4. upgrades to revision 2: settings, message folder and id list stay;
#   5. removes the package: registrations, texts and the alert are undone,
#      the settings stay; installing it again restores the installation with
#      the machine's settings; purges it: nothing of it remains.
# It really installs into /usr and /var/lib/orn, so it needs root; an earlier
# installation of the package is purged first, and the package is purged
# again however the test ends.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

package=orn-messaging
build=$repo/build/release
packages=$build/packages
unit=ornalertd.service
state=/var/lib/orn
messages=$state/ProgramData/ORN/Messages

step() { printf '\n== package-test: %s\n' "$*"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }
installed_version() { dpkg-query -W -f='${Status} ${Version}' "$package" 2>/dev/null | sed -n 's/^install ok installed //p'; }
purge() { dpkg --purge "$package" >/dev/null 2>&1 || true; }

[[ $(id -u) == 0 ]] || fail "needs root: it installs the package with dpkg"

# The tests' own runtime, temporary and home folders: nothing of root's is
# touched, and the programs run as they would for a person without ORN_ROOT.
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR=$scratch/run TMPDIR=$scratch/tmp HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$TMPDIR" "$HOME"
unset ORN_ROOT
server=
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null
  purge
  rm -rf "$scratch"
}
trap cleanup EXIT

step "building the packages (revisions 1 and 2)"
cmake --preset release >/dev/null
build_package() {
  cmake -S "$repo" -B "$build" -DORN_PACKAGE_REVISION="$1" >/dev/null
  cmake --build --preset release
  (cd "$build" && cpack >/dev/null)
  mkdir -p "$packages"
  mv "$build/${package}_"*"-$1_"*.deb "$packages/"
  ls "$packages/${package}_"*"-$1_"*.deb
}
rm -rf "$packages" "$build/${package}_"*.deb
deb1=$(build_package 1 | tail -n1)
deb2=$(build_package 2 | tail -n1)
echo "built $deb1 and $deb2"

step "lintian"
lintian --fail-on error "$deb1" || fail "lintian reports errors"

step "hardening of every program and library"
unpacked=$scratch/unpacked
dpkg-deb -x "$deb1" "$unpacked"
elves=$(find "$unpacked" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)
[[ -n "$elves" ]] || fail "no programs in the package"
fortified=0
for elf in $elves; do
  name=${elf#$unpacked}
  headers=$(readelf -lW "$elf")
  dynamic=$(readelf -dW "$elf")
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -q GNU_RELRO <<<"$headers" || fail "$name: no RELRO"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$name: not bound at load (no full RELRO)"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$name: no stack protector"
  # Files without a call that fortify can check have no checked calls.
  grep -qE '__[a-z_]+_chk@' <<<"$symbols" && fortified=$((fortified + 1))
  if [[ $name != *.so* ]]; then
    grep -qE 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name: not a position-independent executable"
  fi
done
((fortified > 0)) || fail "no file has fortified calls"
echo "$(wc -w <<<"$elves") files: PIE, RELRO, BIND_NOW, stack protector; $fortified with fortified calls"

step "installing revision 1"
purge
[[ ! -e $state ]] || fail "$state is left from an earlier installation that is not this package's"
dpkg -i "$deb1"
[[ -n "$(installed_version)" ]] || fail "not installed"

step "the installed system"
ornreg query 'HKLM\SOFTWARE\ORN\Messaging\Text' /v Title | grep -q 'Message Center' ||
  fail "the interface texts are not in the machine store"
ornreg query 'HKLM\SOFTWARE\ORN\Messaging\OptIn' /v timeforcheck | grep -q 0x7 ||
  fail "the default settings were not imported"
for progid in VelPollingEngine.PollingEngine OrnInvo.OrnInvoCtl; do
  clsid=$(ornreg query "HKCR\\$progid\\CLSID" /ve | grep -o '{[^}]*}') || fail "$progid is not registered"
  ornreg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve | grep -q /usr/lib/orn/ ||
    fail "$progid is not registered with its installed library"
done
# The unit's enablement as systemd reads it (with or without systemd running),
# and as the package's helper records it for removal.
[[ $(readlink /etc/systemd/system/multi-user.target.wants/$unit) == /lib/systemd/system/$unit ]] ||
  fail "the alert service's unit is not enabled"
[[ -f /var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also ]] || fail "the unit's enablement is not recorded"
/usr/lib/orn/logman query | grep -q '^HDD Alert 0921 *Running' || fail "the disk-space alert is not running"
clsid=$(ornreg query 'HKCR\velCommon.MsgBox\CLSID' /ve | grep -o '{[^}]*}') || fail "the solution's library is not registered"
getent passwd _ornservice >/dev/null || fail "the service account is missing"
# The live store is its writers' alone (no reader can hold a lock in it);
# readers read the copy its writers publish after each commit.
[[ $(stat -c '%U %a' "$state/registry/machine.db") == "root 640" ]] ||
  fail "the machine store is not root's, closed to other accounts"
[[ $(stat -c '%U %a' "$state/registry/machine.db.snapshot") == "root 644" ]] ||
  fail "the machine store's copy for readers is not published, readable by all"
for folder in "$messages _ornservice orn 750" "$state/ProgramData/ORN/SharedMessages root orn 1770" \
    "$state/ProgramData/ORN/Alerts _ornservice _ornservice 755" "$state/service _ornservice _ornservice 700"; do
  read -r path owner group mode <<<"$folder"
  [[ $(stat -c '%U %G %a' "$path") == "$owner $group $mode" ]] ||
    fail "$path is $(stat -c '%U %G %a' "$path"), not $owner $group $mode"
done
rating=$(systemd-analyze security --offline=true /lib/systemd/system/$unit | sed -n "s/.*Overall exposure level for $unit: \([0-9.]*\).*/\1/p")
awk -v r="$rating" 'BEGIN { exit !(r != "" && r <= 2.0) }' || fail "systemd-analyze rates the unit '$rating', more than 2.0"
echo "texts, settings, registrations, account, unit (exposure $rating), alert and folders are in place"

step "a sync against a loopback message server"
# The publisher's key where the service account, which checks the packages,
# can read it.
keys=$scratch/keys
mkdir -p "$keys"
chmod 0755 "$scratch" "$keys"
velsign keygen "$keys/publisher.pem" "$keys/publisher.pub.pem" >/dev/null
chmod 0644 "$keys/publisher.pub.pem"
mkdir -p "$scratch/catalogue"
cp -r demo/catalogue/welcome "$scratch/catalogue/"
# A machine type-model list, served beside the packages, that the solution
# validates the machine against (in the attack suite below).
printf '<mtmlist><mt>2373</mt></mtmlist>\n' >"$scratch/catalogue/vel_mtm_all.xml"
msgserver --catalogue "$scratch/catalogue" --signing-key "$keys/publisher.pem" --port 0 >"$scratch/msgserver.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q '^Listening on ' "$scratch/msgserver.log" && break; sleep 0.1; done
url=$(sed -n 's/^Listening on //p' "$scratch/msgserver.log" | head -n1)
[[ -n "$url" ]] || fail "msgserver did not start: $(cat "$scratch/msgserver.log")"
# What an administrator sets to join the machine to a message server.
ornreg add 'HKLM\SOFTWARE\ORN\Messaging' /v ServerURL /d "$url/messages" /f >/dev/null
ornreg add 'HKLM\SOFTWARE\ORN\Messaging' /v PublisherKeys /d "$keys/publisher.pub.pem" /f >/dev/null
ornreg add 'HKLM\SOFTWARE\ORN\Messaging' /v LangCode /d EN /f >/dev/null
ornreg add 'HKLM\SOFTWARE\ORN\Messaging\OptIn' /v Check /t REG_DWORD /d 1 /f >/dev/null
# Started by root, the check runs as the service account, which keeps the
# machine's message folder.
velpoll --source PackageTest --oslangtype 3 --timeout 120 sync || fail "velpoll sync failed"
ls "$messages"/*.xml >/dev/null 2>&1 || fail "no message arrived in $messages"
[[ -s $messages/profile/msghistory ]] || fail "the id list was not written"
[[ -z $(find "$messages" ! -user _ornservice) ]] || fail "root wrote into the message folder"
echo "message folder: $(cd "$messages" && ls ./*.xml | tr '\n' ' ')"
# The engine starts its cleanup program from the folder the Path key names.
grep -q 'Successfully launched cleanup application' "$messages"/logs/lf00*.log ||
  fail "the engine did not start velcu: $(grep -h 'cleanup application' "$messages"/logs/lf00*.log)"

step "the disk-space alert delivers through the installed layout"
alert='HKLM\SYSTEM\CurrentControlSet\Services\SysmonLog\Log Queries\HDD Alert 0921'
threshold=$(ornreg query "$alert" /v Threshold | grep -o '0x[0-9a-f]*')
delivered=$messages/Notification0921-1.xml
# Uses the disk as the message tells it, "is N% full".
disk_use() { sed -n 's/.*is \([0-9]*\)% full.*/\1/p' "$delivered" | head -n1; }
# A threshold above any free space: the alert fires at its first sample, and
# the service starts the solution through its folder below Program Files.
ornreg add "$alert" /v Threshold /t REG_DWORD /d 101 /f >/dev/null
rm -f "$delivered"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/lib/orn/ornalertd --once >"$scratch/ornalertd.out" 2>&1
ornreg add "$alert" /v Threshold /t REG_DWORD /d "$((threshold))" /f >/dev/null
free=$(sed -n 's/.* has \([0-9]*\)% free (under 101%): started .*/\1/p' "$scratch/ornalertd.out")
[[ -n "$free" ]] || fail "the alert did not fire: $(cat "$scratch/ornalertd.out")"
for _ in $(seq 300); do [[ -s $delivered ]] && break; sleep 0.1; done
[[ $(disk_use) == $((100 - free)) ]] || fail "the message says $(disk_use)% full where $free% is free"
rm -f "$delivered"
env -u DISPLAY -u WAYLAND_DISPLAY SOLN0921 7 >/dev/null 2>&1 || true
[[ $(disk_use) == 93 ]] || fail "started as /usr/bin/SOLN0921 7, the message says $(disk_use)% full"
helper=$(sed -n 's|.*<app>%programfiles%\\ORN\\Helpwise\\\(.*\)\.exe</app>.*|\1|p' /usr/lib/orn/SOLN0921/SOLN0921.en)
[[ -x "$state/Program Files/ORN/Helpwise/$helper" ]] || fail "the message's launch link names no installed helper"
dpkg-deb -f "$deb1" Recommends | grep -qw baobab || fail "the package does not recommend the disk-usage tool"
# The runs' work files are the service account's, in its own folder.
[[ -z $(find /usr/lib/orn -name upgrade.txt -o -name 'Notification0921-1.xml') ]] ||
  fail "the solution wrote its work files beside itself"
echo "$free% free: the message says $((100 - free))% full; its link starts $state/Program Files/ORN/Helpwise/$helper"

step "the multi-user attack suite"
# The machine's type, listed in the machine type-model list the message
# server serves beside its packages, so that the solution validates the
# machine.
ornreg add 'HKLM\SOFTWARE\ORN\Invo' /v MachineTypeModel /d 2373ABC /f >/dev/null
chmod -R a+rX "$scratch/catalogue"
list_url="${url%/}/packages/vel_mtm_all.xml"
curl -sf "$list_url" | grep -q '<mt>2373</mt>' || fail "the message server does not serve the machine type-model list"
ornreg add 'HKLM\SOFTWARE\ORN\Helpwise\SOLN0921' /v MtmListURL /d "$list_url" /f >/dev/null
packaging/tests/multi_user_attacks.sh || fail "the multi-user attack suite failed"

step "upgrading to revision 2"
before=$scratch/before
mkdir -p "$before"
ornreg export "$before/settings.reg" 'HKLM\SOFTWARE\ORN\Messaging' /a
(cd "$messages" && find . -path ./logs -prune -o -type f -print | sort) >"$before/files"
cp "$messages/profile/msghistory" "$before/msghistory"
dpkg -i "$deb2"
[[ $(installed_version) == *-2 ]] || fail "revision 2 is not installed: $(installed_version)"
ornreg export "$scratch/settings.reg" 'HKLM\SOFTWARE\ORN\Messaging' /a
diff "$before/settings.reg" "$scratch/settings.reg" || fail "the upgrade changed the settings"
(cd "$messages" && find . -path ./logs -prune -o -type f -print | sort) | diff "$before/files" - ||
  fail "the upgrade changed the message folder"
cmp "$before/msghistory" "$messages/profile/msghistory" || fail "the upgrade changed the id list"
ornreg query 'HKCR\VelPollingEngine.PollingEngine\CLSID' /ve >/dev/null || fail "the engine is not registered after the upgrade"
echo "settings, message folder and id list kept"

step "removing: the installation is undone, the settings stay"
kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
server=
dpkg -r "$package"
# ornreg of the build reads the machine store the package left.
store_query() { "$build/bin/ornreg" query "$@" >/dev/null 2>&1; }
store_query 'HKCR\VelPollingEngine.PollingEngine' && fail "the engine is still registered"
store_query 'HKCR\OrnInvo.OrnInvoCtl' && fail "the gatherer is still registered"
store_query 'HKLM\SOFTWARE\ORN\Messaging\Text' && fail "the interface texts are still there"
store_query 'HKLM\SYSTEM\CurrentControlSet\Services\SysmonLog' && fail "the alert and its service record are still there"
store_query 'HKLM\SOFTWARE\ORN\Messaging' /v ServerURL || fail "removing lost the settings"
[[ -e /usr/lib/orn || -e /usr/bin/msgdesk ]] && fail "programs are left after removal"
[[ $(readlink "/etc/systemd/system/$unit") == /dev/null ]] || fail "the unit is not masked after removal"
echo "registrations, texts and alert undone; settings kept"

step "installing again after the removal: the installation is back, with the machine's settings"
dpkg -i "$deb2" >/dev/null
ornreg query 'HKCR\VelPollingEngine.PollingEngine\CLSID' /ve >/dev/null || fail "the engine is not registered again"
ornreg query 'HKLM\SOFTWARE\ORN\Messaging\Text' /v Title >/dev/null || fail "the texts are not imported again"
ornreg query 'HKLM\SOFTWARE\ORN\Messaging\OptIn' /v Check | grep -q 0x1 || fail "the settings were reset"
/usr/lib/orn/logman query | grep -q '^HDD Alert 0921 *Running' || fail "the disk-space alert is not set up again"
[[ ! -L /etc/systemd/system/$unit && -L /etc/systemd/system/multi-user.target.wants/$unit ]] ||
  fail "the alert service's unit is not enabled again"
echo "registrations, texts and alert back; settings kept"

step "purging: nothing remains"
dpkg --purge "$package"
leftovers=()
for path in /usr/lib/orn /usr/bin/msgdesk /usr/bin/SOLN0921 /usr/share/doc/$package /usr/share/man/man1/msgdesk.1.gz \
    /usr/share/applications/msgdesk.desktop /usr/share/icons/hicolor/scalable/apps/msgdesk.svg \
    /lib/systemd/system/$unit /etc/systemd/system/$unit /etc/systemd/system/multi-user.target.wants/$unit \
    /var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also \
    /var/lib/systemd/deb-systemd-helper-enabled/multi-user.target.wants/$unit \
    /var/lib/systemd/deb-systemd-helper-masked/$unit /etc/xdg/autostart/ornalert-agent.desktop "$state"; do
  [[ -e $path || -L $path ]] && leftovers+=("$path")
done
((${#leftovers[@]} == 0)) || fail "left after purging: ${leftovers[*]}"
getent group orn >/dev/null && fail "the group orn is left after purging"
getent passwd _ornservice >/dev/null && fail "the service account is left after purging"
dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows the package"
echo "nothing of the package remains"

step "passed"
