#!/usr/bin/env bash
# Hourwise beside nginx on loopback, in one run, on the same files: requests per second for the
# login page (Hourwise renders it for a live session; nginx serves a saved copy of it), a small
# static file, the style sheet and the largest static file, and the ratio Hourwise / nginx for
# each. Both keep connections alive; neither compresses (the clients send no Accept-Encoding);
# neither logs requests. nginx runs one worker process per core, Hourwise one I/O thread per core.
# Only answers with a 2xx status count as served: a refusal (503 over a connection or session
# cap, 429) is fast and would flatter whoever sends it. Every client comes from 127.0.0.1, so
# Hourwise's caps per client address are raised above the connections of the run; each figure
# line says how many answers were not 2xx.
# The machine's load average is printed before and after: other work on it moves the figures.
# Prints figures; asserts nothing. Needs Debian's nginx-light and wrk (TEST_PACKAGES).
#   bench/http/run_nginx_compare.sh [BUILD_DIR] [SECONDS_PER_RUN] [CONNECTIONS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-5}
connections=${3:-10}
exe="$build/src/server/hourwise"
load="$build/bench/http/hw_load"
for tool in nginx wrk; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "missing $tool: apt-get install nginx-light wrk" >&2; exit 1; }
done
nginx_exe=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d "${TMPDIR:-/tmp}/hourwise-nginx-bench.XXXXXX")
chmod 755 "$work"
server_pid=
nginx_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

# ---- Hourwise on a throwaway SQLite installation
export HOURWISE_DOCUMENTS="$work/documents" HOURWISE_COMMON_DOCUMENTS="$work/common"
mkdir -p "$HOURWISE_DOCUMENTS" "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise"
# Every virtual user opens a session and a connection from the same address: the caps per address
# (100 anonymous sessions, 64 connections by default) would turn most of a larger run away.
printf '[Options]\nProtocol=sqlite\nDataBaseName=bench.db\nMaxAnonymousSessionsPerAddress=%d\nMaxConnectionsPerAddress=%d\nMaxConnections=%d\n' \
  $((connections + 100)) $((connections + 100)) $((connections + 600)) > "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/TBHourwise.ini"
"$exe" --init-db --demo >/dev/null
hw_port=$(free_port)
"$exe" --address 127.0.0.1 --port "$hw_port" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q "Listening on port" "$work/server.log" && break; sleep 0.1; done

# ---- nginx on the same static files plus a saved login page, with a throwaway configuration
docroot="$work/docroot"
mkdir -p "$docroot"
cp -r "$build/src/server/wwwroot/." "$docroot/"
curl -s "http://127.0.0.1:$hw_port/" -o "$docroot/login.html"
chmod -R a+rX "$docroot"
ng_port=$(free_port)
mkdir -p "$work/nginx/tmp"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on; tcp_nopush on; tcp_nodelay on;
  keepalive_requests 1000000; keepalive_timeout 30s;
  client_body_temp_path $work/nginx/tmp; proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp; uwsgi_temp_path $work/nginx/tmp; scgi_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$ng_port;
    root $docroot;
  }
}
CONF
"$nginx_exe" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/stderr" &
nginx_pid=$!
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$ng_port/login.html" && break; sleep 0.1; done

# The smallest image, the style sheet of every page and the largest other file (htmx once
# `npm ci` has put it into wwwroot/js).
small=$(cd "$docroot" && find . -maxdepth 1 -type f -name '*.gif' -printf '%s %P\n' | sort -n | head -n 1 | cut -d' ' -f2)
large=$(cd "$docroot" && find . -type f ! -name login.html ! -name core-style.css -printf '%s %P\n' | sort -n | tail -n 1 | cut -d' ' -f2)
size() { stat -c %s "$docroot/$1"; }

# wrk's rate counts every answer; its summary says how many had a status of 400 or more, and a
# plain GET of an existing file gets no 1xx or 3xx from either server: the rest are the 2xx
# answers. Prints "served/s not-2xx".
cat > "$work/served.lua" <<'LUA'
done = function(summary, latency, requests)
  local served = summary.requests - summary.errors.status
  io.write(string.format("served %d %d %.3f\n", served, summary.errors.status, summary.duration / 1e6))
end
LUA
wrk_rate() {
  wrk -t2 -c"$connections" -d"${seconds}s" -s "$work/served.lua" "$1" |
    awk '/^served / {printf "%d %d", $2 / $4, $3}'
}
# Each virtual user of the load driver has its own session (its own cookie), as browsers do.
load_rate() {
  "$load" --port "$1" --connections "$connections" --seconds "$seconds" --requests 100000000 \
      --setup "GET $2" --step "GET $2" |
    awk '/^loop served\/s/ {total = $NF; sub(/\)/, "", total); printf "%d %d", $3, total - $(NF - 2)}'
}
row() {
  local name=$1 hw=$2 ng=$3
  local hw_rate=${hw% *} hw_refused=${hw#* } ng_rate=${ng% *} ng_refused=${ng#* }
  printf '%-44s %10s %10s %8s   %s\n' "$name" "$hw_rate" "$ng_rate" \
    "$(awk -v a="$hw_rate" -v b="$ng_rate" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')" \
    "not 2xx: $hw_refused / $ng_refused"
}

echo "== $connections keep-alive connections, ${seconds} s per run (2xx answers/s); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %10s %10s %8s\n' "what" "Hourwise" "nginx" "ratio"
row "login page ($(size login.html) B)" "$(load_rate "$hw_port" /)" "$(load_rate "$ng_port" /login.html)"
for file in "$small" core-style.css "$large"; do
  row "$file ($(size "$file") B)" "$(wrk_rate "http://127.0.0.1:$hw_port/$file")" "$(wrk_rate "http://127.0.0.1:$ng_port/$file")"
done
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
