#!/usr/bin/env bash
# The perceived-speed benchmark (bench/ux/perceived.mjs) on a throwaway SQLite installation: the
# demo data (logged in as alice), or the large reference data (500 clients, 2,000 projects,
# 5,000 tasks, about 1,040,000 time rows; logged in as emp1, whose weeks hold ten rows). Starts
# the real server on 127.0.0.1, runs the browser, stops the server. Prints figures; asserts
# nothing.
#   bench/ux/run_perceived.sh BUILD_DIR [demo|large] [RUNS] [WORK_DIR]
# A WORK_DIR that already holds the data set is used again (building the large one takes a
# minute or so); without one a temporary folder is made and removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
data=${2:-demo}
runs=${3:-10}
exe="$build/src/server/hourwise"
case $data in
  demo) login=alice ;;
  large) login=emp1 ;;
  *) echo "the data set is demo or large" >&2; exit 2 ;;
esac
if [ -n "${4:-}" ]; then
  work=$4
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/hourwise-perceived.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)

export HOURWISE_DOCUMENTS="$work/documents" HOURWISE_COMMON_DOCUMENTS="$work/common"
data_folder="$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise"
database="$data_folder/$data.db"
mkdir -p "$HOURWISE_DOCUMENTS" "$data_folder"
printf '[Options]\nProtocol=sqlite\nDataBaseName=%s.db\n' "$data" > "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/TBHourwise.ini"
if [ ! -s "$database" ]; then
  echo "== building the $data data set"
  if [ "$data" = demo ]; then
    "$exe" --init-db --demo >"$work/init-db.log" 2>&1 || { cat "$work/init-db.log"; exit 1; }
  else
    "$exe" --init-db >"$work/init-db.log" 2>&1 || { cat "$work/init-db.log"; exit 1; }
    sqlite3 "$database" < "$root/bench/ux/large_reference.sql"
  fi
fi
echo "== $data data: $(sqlite3 "$database" 'SELECT COUNT(*) FROM Clients') clients," \
     "$(sqlite3 "$database" 'SELECT COUNT(*) FROM Projects') projects," \
     "$(sqlite3 "$database" 'SELECT COUNT(*) FROM Tasks') tasks," \
     "$(sqlite3 "$database" 'SELECT COUNT(*) FROM EmployeeTime') time rows"

port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
"$exe" --address 127.0.0.1 --port "$port" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; [ -n "${4:-}" ] || rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  grep -q "Listening on port" "$work/server.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "Listening on port" "$work/server.log" || { cat "$work/server.log"; exit 1; }

cd "$root"
HOURWISE_E2E_URL="http://127.0.0.1:$port" node bench/ux/perceived.mjs "$runs" "$login" "$login"
