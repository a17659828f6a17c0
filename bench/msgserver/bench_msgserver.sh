#!/usr/bin/env bash
# The message server's deployment measured against nginx serving a file, in
# the same run, on loopback (ab, 256 concurrent connections, 3 s a figure):
#   1. answers per second through nginx with two instances, keep-alive,
#      against nginx serving a package file of the answer's size, keep-alive
#      (target: at least 0.5);
#   2. answers per second from one instance without keep-alive, against the
#      same nginx figure (target: at least 0.5); the nginx file without
#      keep-alive is printed beside it;
#   3. the answer rate of 40 fast keep-alive clients with 4 slow clients
#      beside them (one per ten, each sending a byte every 300 ms), against
#      the same clients alone (target: at least 0.9);
#   4. the memory of an instance per 1,000 idle kept-alive connections, and
#      nginx's for the same (resident memory before and after).
# Each round measures every figure with its baseline next to it (the order
# alternating), so a ratio comes from one moment of the machine; the median
# and the spread of the rounds are printed.
#
# usage: bench_msgserver [--rounds N]
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
tests=$bin/../tests
source=$(cd "$bin/../../.." && pwd)
rounds=3
[[ "${1:-}" == --rounds ]] && rounds=$2
seconds=3

fail() {
  echo "bench_msgserver: $*" >&2
  exit 1
}
source "$source/tools/msgserver/tests/deployment.sh"
deployment_init "$(mktemp -d)"
trap 'deployment_stop; rm -rf "$scratch"' EXIT

cp -r "$source/demo/catalogue" "$scratch/catalogue"
publish_catalogue "$scratch/catalogue"
start_instance 1
port1=$instance_port
start_instance 2 --read-timeout 2
port2=$instance_port
start_front "$port1" "$port2"

# A file of the answer's size among the packages nginx serves.
answer_bytes=$(curl -sf --data-binary @"$request_body" "$front/messages" | wc -c)
head -c "$answer_bytes" /dev/urandom >"$root/current/packages/same-size.bin"
file_url=$front/packages/same-size.bin
request=$scratch/request.http
printf 'POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s' \
  "$(wc -c <"$request_body")" "$(cat "$request_body")" >"$request"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Median and spread of a list of numbers.
summary() { tr ' ' '\n' <<<"$*" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
# One ab figure into VAR: requests per second of answers or of the file.
rate() {  # VAR answers|file OPTIONS... URL
  local var=$1 what=$2
  shift 2
  if [[ $what == answers ]]; then run_ab_answers -t "$seconds" -n 10000000 "$@"; else run_ab -t "$seconds" -n 10000000 "$@"; fi
  [[ -n "$ab_rate" && "$ab_failed" == 0 && "$ab_non2xx" == 0 ]] || fail "ab failed: $(cat "$ab_output")"
  printf -v "$var" '%s' "$ab_rate"
}

front_ratios=() direct_ratios=() direct_new_ratios=() slow_ratios=()
printf '%-6s %12s %12s %12s %12s %12s %12s\n' round "file ka/s" "front ka/s" "file new/s" "direct new/s" "fast/s" "beside slow/s"
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    rate file_ka file -k -c 256 "$file_url"
    rate front_ka answers -k -c 256 "$front/messages"
    rate direct_new answers -c 256 "http://127.0.0.1:$port1/"
    rate file_new file -c 256 "$file_url"
  else
    rate direct_new answers -c 256 "http://127.0.0.1:$port1/"
    rate file_new file -c 256 "$file_url"
    rate front_ka answers -k -c 256 "$front/messages"
    rate file_ka file -k -c 256 "$file_url"
  fi
  ((round % 2)) && rate fast answers -k -c 40 "http://127.0.0.1:$port2/"
  "$tests/msgserver_clients" slow "$port2" 4 $((seconds + 1)) "$request" 300 >"$scratch/slow.out" 2>&1 &
  slow=$!
  sleep 0.5
  rate beside_slow answers -k -c 40 "http://127.0.0.1:$port2/"
  wait "$slow" || fail "slow clients: $(cat "$scratch/slow.out")"
  ((round % 2)) || rate fast answers -k -c 40 "http://127.0.0.1:$port2/"
  printf '%-6s %12s %12s %12s %12s %12s %12s\n' "$round" "$file_ka" "$front_ka" "$file_new" "$direct_new" "$fast" "$beside_slow"
  front_ratios+=("$(ratio "$front_ka" "$file_ka")")
  direct_ratios+=("$(ratio "$direct_new" "$file_ka")")
  direct_new_ratios+=("$(ratio "$direct_new" "$file_new")")
  slow_ratios+=("$(ratio "$beside_slow" "$fast")")
done
echo
echo "answers through nginx, 2 instances, keep-alive / nginx file, keep-alive: $(summary "${front_ratios[@]}")  (target >= 0.5)"
echo "answers from one instance, new connections / nginx file, keep-alive:   $(summary "${direct_ratios[@]}")  (target >= 0.5)"
echo "  (the same / nginx file, new connections:                              $(summary "${direct_new_ratios[@]}"))"
echo "fast clients' rate beside slow clients / alone:                        $(summary "${slow_ratios[@]}")  (target >= 0.9)"

# Memory per 1,000 idle connections: a fresh instance, and nginx.
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
nginx_worker=$(ps -o pid= --ppid "$nginx_pid" | head -n1 | tr -d ' ')
idle_memory() {  # NAME PID PORT PATH-REQUEST
  local before after
  before=$(rss_kb "$2")
  "$tests/msgserver_clients" idle "$3" 1000 3 "$4" >"$scratch/idle.out" 2>&1 &
  local clients=$!
  for _ in $(seq 100); do grep -q '^open' "$scratch/idle.out" && break; sleep 0.1; done
  grep -q '^open 1000$' "$scratch/idle.out" || fail "idle connections: $(cat "$scratch/idle.out")"
  after=$(rss_kb "$2")
  wait "$clients" || true
  printf '%-44s %6d KiB per 1,000 (%d KiB before, %d KiB with them)\n' "$1" $((after - before)) "$before" "$after"
}
start_instance 3
idle_memory "msgserver instance, idle kept-alive:" "$instance_pid" "$instance_port" "$request"
printf 'GET /packages/same-size.bin HTTP/1.1\r\nHost: x\r\n\r\n' >"$scratch/get.http"
nginx_port=${front##*:}
idle_memory "nginx worker, idle kept-alive:" "$nginx_worker" "$nginx_port" "$scratch/get.http"
