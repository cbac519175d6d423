#!/usr/bin/env bash
# Page-framework figures on loopback, with the real server on a throwaway SQLite installation:
# login-page requests per second, asynchronous events per second on a handler that does no
# database work (the About entry of the timesheet menu), each for 1, 10 and 100 concurrent
# sessions with median and 99th-percentile latency; and the server's resident memory per idle
# session. Prints figures; asserts nothing.
#   bench/web/run_page_bench.sh [BUILD_DIR] [SECONDS_PER_RUN]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-5}
exe="$build/src/server/hourwise"
load="$build/bench/http/hw_load"
work=$(mktemp -d "${TMPDIR:-/tmp}/hourwise-bench.XXXXXX")
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

export HOURWISE_DOCUMENTS="$work/documents" HOURWISE_COMMON_DOCUMENTS="$work/common"
mkdir -p "$HOURWISE_DOCUMENTS" "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise"
printf '[Options]\nProtocol=sqlite\nDataBaseName=bench.db\n' > "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/TBHourwise.ini"
"$exe" --init-db --demo >/dev/null

port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
"$exe" --address 127.0.0.1 --port "$port" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q "Listening on port" "$work/server.log" && break; sleep 0.1; done

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }
# The loop's rate and the latency of its step (setup requests such as the logins left out).
figures() { local out; out=$(cat); { grep 'loop requests/s' <<<"$out"; grep -E ': n=' <<<"$out" | tail -n 1; grep '^error' <<<"$out" | head -n 3 || true; } | sed 's/^/    /'; }

csrf='__csrf" value="([^"]+)"'
page='name="__page" value="([^"]+)"'
for users in 1 10 100; do
  echo "== $users concurrent session(s)"
  echo "  login page (GET /):"
  "$load" --port "$port" --connections "$users" --seconds "$seconds" --requests 1000000 \
      --setup "GET /" --step "GET /" | figures
  echo "  asynchronous event without database work (About box):"
  "$load" --port "$port" --connections "$users" --seconds "$seconds" --requests 1000000 \
      --setup "GET /" --extract "csrf=$csrf" --extract "page=$page" \
      --setup "POST /\$/event __csrf={{csrf}}&__page={{page}}&__event=btnOK&__kind=click&__arg=&cboLogin=2&edtPassword=alice" \
      --setup "GET /" --extract "csrf=$csrf" --extract "page=$page" \
      --step "POST /\$/event __csrf={{csrf}}&__page={{page}}&__event=AboutHourwiseWeb1&__kind=click&__arg=" | figures
done

sessions=1000
before=$(rss_kb)
# Each request without a cookie opens a new session (with its database connection) at the login page.
for _ in $(seq 1 "$sessions"); do curl -s -o /dev/null "http://127.0.0.1:$port/"; done
after=$(rss_kb)
echo "== memory: $sessions idle sessions at the login page: RSS ${before} kB -> ${after} kB," \
     "$(( (after - before) / sessions )) kB per idle session"
