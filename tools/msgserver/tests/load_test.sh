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
fail() {
  echo "load test: FAILED: $*" >&2
  for log in "$scratch"/*.log; do echo "--- $log"; tail -n 20 "$log"; done >&2
  exit 1
}
source "$source/tools/msgserver/tests/deployment.sh"
deployment_init "$(mktemp -d)"
trap 'deployment_stop; rm -rf "$scratch"' EXIT

# The demo catalogue, published; two instances (cutting slow senders off
# after 2 s) and nginx in front.
catalogue=$scratch/catalogue
cp -r "$source/demo/catalogue" "$catalogue"
publish_catalogue "$catalogue"
start_instance 1 --read-timeout 2
port1=$instance_port pid1=$instance_pid
start_instance 2 --read-timeout 2
port2=$instance_port
start_front "$port1" "$port2"

body=$request_body
curl -sf --data-binary @"$body" "$front/messages" | grep -q '<msg id="welcome-1">' || fail "no answer through nginx"
package=$(cd "$root/current/packages" && ls | head -n1)
cmp -s <(curl -sf "$front/packages/$package") "$root/current/packages/$package" || fail "package through nginx"

# Runs ab; fails unless every request completed with a 2xx answer.
load() {  # NAME ab-options... URL
  local name=$1
  shift
  run_ab "$@"
  printf '%-52s %6s requests, %s failed, %s non-2xx, %8s/s\n' "$name" "${ab_complete:-?}" "${ab_failed:-?}" \
    "$ab_non2xx" "${ab_rate:-?}"
  [[ -n "$ab_complete" && "$ab_failed" == 0 && "$ab_non2xx" == 0 ]] || { cat "$ab_output" >&2; fail "$name"; }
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
  publish_catalogue "$catalogue" --keep 2
  sleep 1
  publish_catalogue "$catalogue" --keep 2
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
for pid in "${deployment_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
wait "${deployment_pids[@]}" 2>/dev/null || true
deployment_pids=()
headers=$(curl -s -o /dev/null -D - --data-binary @"$body" "$front/messages")
grep -q '^HTTP/1.1 503' <<<"$headers" && grep -qi '^Retry-After: 600' <<<"$headers" ||
  fail "without instances nginx answered: $headers"
echo "no instance: 503 with Retry-After"
echo "load test: passed"
