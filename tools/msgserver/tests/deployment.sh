# The message server's deployment on loopback, for the load test and the
# benchmark (sourced): a published catalogue, msgserver instances on free
# ports, and nginx with the shipped site in front of them, all started here
# and stopped by deployment_stop. Needs: bin, source (folders) and fail (a
# function that reports and exits).

deployment_init() {  # SCRATCH
  scratch=$1
  chmod 0755 "$scratch"  # nginx's workers (nobody when run as root) read the release
  root=$scratch/published
  deployment_pids=()
  nginx_pid=
  request_body=$scratch/request.txt
  printf 'method=MessageEnvelopes&path=x&xml=<data><language>EN</language></data>' >"$request_body"
  ulimit -n 8192 2>/dev/null || ulimit -n "$(ulimit -Hn)"
}

deployment_stop() {
  local pid
  for pid in "${deployment_pids[@]}" $nginx_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  deployment_pids=()
  nginx_pid=
}

publish_catalogue() {  # CATALOGUE [msgserver options]
  "$bin/msgserver" --catalogue "$1" --publish "$root" "${@:2}" >>"$scratch/publish.log" 2>&1 || fail "publishing $1"
}

# An instance serving the published release on a free port; sets
# instance_port and instance_pid.
start_instance() {  # NAME [msgserver options]
  local log=$scratch/instance-$1.log
  "$bin/msgserver" --published "$root" --port 0 --quiet --base-url http://messages.test "${@:2}" >"$log" 2>&1 &
  instance_pid=$!
  deployment_pids+=("$instance_pid")
  for _ in $(seq 100); do
    grep -q '^Listening on ' "$log" && break
    sleep 0.1
  done
  instance_port=$(sed -n 's/^Listening on http:\/\/127.0.0.1:\([0-9]*\)\/$/\1/p' "$log")
  [[ -n "$instance_port" ]] || fail "instance $1 did not start: $(cat "$log")"
}

# nginx with the shipped site on a free port, its upstream the instances on
# the given ports and its packages those of the published release; sets
# front (its address) and nginx_pid.
start_front() {  # PORT...
  local site=$source/tools/msgserver/deploy/nginx-orn-messages.conf prefix=$scratch/nginx port upstream=
  for port in "$@"; do upstream+="    server 127.0.0.1:$port max_fails=0;\n"; done
  mkdir -p "$prefix/logs"
  front=
  for _ in $(seq 10); do  # a taken port makes nginx end at once: another is tried
    port=$((20000 + RANDOM % 40000))
    sed -e "s|listen 80;|listen 127.0.0.1:$port;|" -e '/listen \[::\]:80;/d' \
        -e '/server 127.0.0.1:8082 /d' -e "s|^ *server 127.0.0.1:8081 .*|$upstream|" \
        -e "s|/srv/orn-messages|$root|" "$site" >"$prefix/site.conf"
    grep -q "127.0.0.1:$1 " "$prefix/site.conf" && grep -q "$root/current/packages/" "$prefix/site.conf" ||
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
      if curl -s -o /dev/null "http://127.0.0.1:$port/packages/"; then
        front=http://127.0.0.1:$port
        return 0
      fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  done
  fail "nginx did not start: $(tail -n 5 "$scratch/nginx.log")"
}

# Runs ab and reads its figures into ab_complete, ab_failed (Connect,
# Receive, Length and Exceptions; with lengths_vary=1 not Length: a new
# release changes the answers' length), ab_non2xx and ab_rate.
run_ab() {  # ab options... URL
  local out
  out=$(mktemp "$scratch/ab.XXXXXX")
  ab -q -r -s 30 "$@" >"$out" 2>&1 || true
  ab_complete=$(sed -n 's/^Complete requests: *//p' "$out")
  ab_failed=$(sed -n 's/^Failed requests: *//p' "$out")
  ab_non2xx=$(sed -n 's/^Non-2xx responses: *//p' "$out")
  ab_non2xx=${ab_non2xx:-0}
  ab_rate=$(sed -n 's/^Requests per second: *\([0-9.]*\).*/\1/p' "$out")
  if [[ "${lengths_vary:-0}" == 1 && -n "$ab_failed" && "$ab_failed" != 0 ]]; then
    ab_failed=$(sed -n 's/^ *(Connect: \([0-9]*\), Receive: \([0-9]*\), Length: [0-9]*, Exceptions: \([0-9]*\))/\1 \2 \3/p' "$out" |
      awk '{ print $1 + $2 + $3 }')
  fi
  ab_output=$out
}

# ab posting the engine's request.
run_ab_answers() { run_ab -p "$request_body" -T application/x-www-form-urlencoded "$@"; }
