#!/usr/bin/env bash
# Load test of the deployment: the shipped nginx site in front of two
# msgserver instances serving a published catalogue, all on loopback,
# started and stopped here. Bounded in count and time; every case must end
# with zero failed requests:
#   - answers through nginx with and without keep-alive, 32 and 1000
#     concurrent connections; the same against one instance directly;
#   - packages through nginx;
#   - slow clients (one per ten fast ones) beside fast ones: the fast ones
#     all succeed, the slow ones are cut off by the read deadline;
#   - publishing a new catalogue twice while answers and packages are
#     fetched: nothing fails and the new message is offered soon after;
#   - an instance stopped while answers are fetched: nothing fails;
#   - no instance left: nginx answers 503 with Retry-After.
#
#   load_test.sh BIN_DIR TESTS_DIR SOURCE_DIR
set -euo pipefail

bin=$1 tests=$2 source=$3
for tool in nginx ab curl; do
  command -v "$tool" >/dev/null || { echo "load test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
chmod 0755 "$scratch"  # nginx's workers (nobody when run as root) read the release
pids=()
nginx_pid=
cleanup() {
  for pid in "${pids[@]}" $nginx_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "load test: FAILED: $*" >&2
  for log in "$scratch"/*.log; do echo "--- $log"; tail -n 20 "$log"; done >&2
  exit 1
}
ulimit -n 8192 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# The demo catalogue, published.
root=$scratch/published
catalogue=$scratch/catalogue
cp -r "$source/demo/catalogue" "$catalogue"
"$bin/msgserver" --catalogue "$catalogue" --publish "$root" >"$scratch/publish.log" 2>&1 || fail "publishing"

# An instance on a free port: sets instance_port and instance_pid.
start_instance() {
  local log=$scratch/instance-$1.log
  "$bin/msgserver" --published "$root" --port 0 --quiet --read-timeout 2 --base-url http://messages.test \
    >"$log" 2>&1 &
  instance_pid=$!
  pids+=("$instance_pid")
  for _ in $(seq 100); do
    grep -q '^Listening on ' "$log" && break
    sleep 0.1
  done
  instance_port=$(sed -n 's/^Listening on http:\/\/127.0.0.1:\([0-9]*\)\/$/\1/p' "$log")
  [[ -n "$instance_port" ]] || fail "instance $1 did not start"
}
start_instance 1
port1=$instance_port pid1=$instance_pid
start_instance 2
port2=$instance_port

# nginx with the shipped site, pointed at this test's ports and release.
site=$source/tools/msgserver/deploy/nginx-orn-messages.conf
prefix=$scratch/nginx
mkdir -p "$prefix/logs"
start_nginx() {
  local port=$1
  sed -e "s|listen 80;|listen 127.0.0.1:$port;|" -e '/listen \[::\]:80;/d' \
      -e "s|server 127.0.0.1:8081 |server 127.0.0.1:$port1 |" -e "s|server 127.0.0.1:8082 |server 127.0.0.1:$port2 |" \
      -e "s|/srv/orn-messages|$root|" "$site" >"$prefix/site.conf"
  grep -q "127.0.0.1:$port1 " "$prefix/site.conf" && grep -q "$root/current/packages/" "$prefix/site.conf" ||
    fail "the shipped site no longer has the lines this test adapts"
  cat >"$prefix/nginx.conf" <<EOF
daemon off;
worker_processes 1;
worker_rlimit_nofile 8192;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 4096; }
http {
  default_type application/octet-stream;
  access_log off;
  client_body_temp_path $prefix/body;
  proxy_temp_path $prefix/proxy;
  fastcgi_temp_path $prefix/fastcgi;
  uwsgi_temp_path $prefix/uwsgi;
  scgi_temp_path $prefix/scgi;
  include $prefix/site.conf;
}
EOF
  nginx -p "$prefix" -c "$prefix/nginx.conf" 2>>"$scratch/nginx.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/packages/" && return 0
    kill -0 "$nginx_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
nginx_port=
for _ in $(seq 10); do  # a free port: a taken one makes nginx end at once
  candidate=$((20000 + RANDOM % 40000))
  if start_nginx "$candidate"; then nginx_port=$candidate; break; fi
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
done
[[ -n "$nginx_port" ]] || fail "nginx did not start"
front=http://127.0.0.1:$nginx_port

body=$scratch/request.txt
printf 'method=MessageEnvelopes&path=x&xml=<data><language>EN</language></data>' >"$body"
curl -sf --data-binary @"$body" "$front/messages" | grep -q '<msg id="welcome-1">' || fail "no answer through nginx"
package=$(cd "$root/current/packages" && ls | head -n1)
cmp -s <(curl -sf "$front/packages/$package") "$root/current/packages/$package" || fail "package through nginx"

# Runs ab; fails unless every request completed with a 2xx answer. With
# lengths_vary=1 answers may differ in length (a new release adds a message),
# which ab counts among its failures: only the others count then.
# load NAME ab-options... URL
load() {
  local name=$1
  shift
  local out
  out=$(mktemp "$scratch/ab.XXXXXX")
  ab -q -r -s 30 "$@" >"$out" 2>&1 || true
  local complete failed non2xx rate
  complete=$(sed -n 's/^Complete requests: *//p' "$out")
  failed=$(sed -n 's/^Failed requests: *//p' "$out")
  non2xx=$(sed -n 's/^Non-2xx responses: *//p' "$out")
  rate=$(sed -n 's/^Requests per second: *\([0-9.]*\).*/\1/p' "$out")
  if [[ "${lengths_vary:-0}" == 1 && -n "$failed" && "$failed" != 0 ]]; then
    failed=$(sed -n 's/^ *(Connect: \([0-9]*\), Receive: \([0-9]*\), Length: [0-9]*, Exceptions: \([0-9]*\))/\1 \2 \3/p' "$out" |
      awk '{ print $1 + $2 + $3 }')
  fi
  printf '%-52s %6s requests, %s failed, %s non-2xx, %8s/s\n' "$name" "${complete:-?}" "${failed:-?}" "${non2xx:-0}" "${rate:-?}"
  [[ -n "$complete" && "$failed" == 0 && -z "$non2xx" ]] || { cat "$out" >&2; fail "$name"; }
}
answer() { load "$1" -p "$body" -T application/x-www-form-urlencoded "${@:2}"; }

answer "answers via nginx, keep-alive, 32 connections" -k -c 32 -n 4000 "$front/messages"
answer "answers via nginx, new connections, 32" -c 32 -n 2000 "$front/messages"
answer "answers via nginx, keep-alive, 1000 connections" -k -c 1000 -n 5000 "$front/messages"
answer "answers via nginx, new connections, 1000" -c 1000 -n 3000 "$front/messages"
answer "answers from one instance, keep-alive, 1000" -k -c 1000 -n 5000 "http://127.0.0.1:$port1/"
answer "answers from one instance, new connections, 1000" -c 1000 -n 3000 "http://127.0.0.1:$port1/"
load "packages via nginx, keep-alive, 32 connections" -k -c 32 -n 4000 "$front/packages/$package"
load "packages via nginx, new connections, 1000" -c 1000 -n 3000 "$front/packages/$package"

# One slow client per ten fast ones, against an instance directly: each
# trickles its request a byte every 300 ms and is cut off after 2 s.
request=$scratch/request.http
printf 'POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s' \
  "$(wc -c <"$body")" "$(cat "$body")" >"$request"
"$tests/msgserver_clients" slow "$port2" 4 6 "$request" 300 >"$scratch/slow.out" 2>&1 &
slow_pid=$!
sleep 0.5
answer "answers beside slow clients, keep-alive, 40" -k -c 40 -t 4 -n 200000 "http://127.0.0.1:$port2/"
wait "$slow_pid" || fail "slow clients: $(cat "$scratch/slow.out")"
cat "$scratch/slow.out"
grep -q ', 0 answered$' "$scratch/slow.out" && ! grep -q ', 0 cut off' "$scratch/slow.out" ||
  fail "the slow clients were not cut off"

# Publishing while answers and packages are fetched: nothing fails, and the
# instances and nginx move to the new release.
mkdir -p "$catalogue/late-news"
cat >"$catalogue/late-news/targeting.xml" <<'EOF'
<targeting><id>late-news-1</id><expires>12/31/2035</expires></targeting>
EOF
echo '<message><title>Late news</title></message>' >"$catalogue/late-news/message.xml"
(
  sleep 1
  "$bin/msgserver" --catalogue "$catalogue" --publish "$root" --keep 2 >>"$scratch/publish.log" 2>&1
  sleep 1
  "$bin/msgserver" --catalogue "$catalogue" --publish "$root" --keep 2 >>"$scratch/publish.log" 2>&1
) &
publisher=$!
load "packages via nginx while publishing" -k -c 16 -t 4 -n 200000 "$front/packages/$package" &
packages_load=$!
lengths_vary=1 answer "answers via nginx while publishing" -k -c 16 -t 4 -n 200000 "$front/messages"
wait "$packages_load" || fail "packages while publishing"
wait "$publisher" || fail "publishing under load"
offered=
for _ in $(seq 50); do
  if curl -sf --data-binary @"$body" "$front/messages" | grep -q 'late-news-1'; then offered=yes; break; fi
  sleep 0.1
done
[[ -n "$offered" ]] || fail "the published message is not offered"
curl -sf -o /dev/null "$front/packages/late-news-1.zip" || fail "the published package is not served"
echo "publishing under load: the new release is offered and served"

# An instance stopped under load: its requests under way finish, nginx
# sends the rest to the other.
(sleep 1; kill -TERM "$pid1") &
answer "answers via nginx while an instance stops" -k -c 32 -t 3 -n 200000 "$front/messages"
wait "$pid1" || fail "the stopped instance did not end cleanly"

# No instance left: the engine is told to come back later.
for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
wait "${pids[@]}" 2>/dev/null || true
pids=()
headers=$(curl -s -o /dev/null -D - --data-binary @"$body" "$front/messages")
grep -q '^HTTP/1.1 503' <<<"$headers" && grep -qi '^Retry-After: 600' <<<"$headers" ||
  fail "without instances nginx answered: $headers"
echo "no instance: 503 with Retry-After"
echo "load test: passed"
