#!/usr/bin/env bash
# Browser tests: starts the real server on 127.0.0.1 with a throwaway SQLite installation holding
# the demo data, runs the Playwright tests in Debian's Chromium against it, stops the server.
#   tests/e2e/run.sh BUILD_DIR WORK_DIR [TEST_FILE...]   (all tests/e2e/*.test.mjs by default)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
work=${2:?work folder}
shift 2
mkdir -p "$work"
exe="$build/src/server/hourwise"

export HOURWISE_DOCUMENTS="$work/documents"
export HOURWISE_COMMON_DOCUMENTS="$work/common"
mkdir -p "$HOURWISE_DOCUMENTS" "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise"
cat > "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/TBHourwise.ini" <<INI
[Options]
Protocol=sqlite
DataBaseName=e2e.db
INI
# The report templates the system ships, in the data folder's reports folder.
mkdir -p "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise/Reports"
cp "$root"/share/Reports/*.fr3 "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise/Reports/"
"$exe" --init-db --demo >"$work/init-db.log" 2>&1 || { cat "$work/init-db.log"; echo "# fail 1"; exit 1; }

# A real SMTP server (aiosmtpd) for the mails of the workflow; it ends when its input closes.
smtp_dir="$work/smtp"
mkdir -p "$smtp_dir"
rm -f "$work/smtp.in"; mkfifo "$work/smtp.in"
/usr/bin/python3 "$root/tests/mail/smtp_server.py" "$smtp_dir" <"$work/smtp.in" >"$work/smtp.port" 2>"$work/smtp.log" &
smtp_pid=$!
exec 4>"$work/smtp.in"
for _ in $(seq 1 100); do
  [ -s "$work/smtp.port" ] && break
  sleep 0.1
done
smtp_port=$(head -n1 "$work/smtp.port")
cat > "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise/TBHourwise.ini" <<INI
[MailOptions]
SendEmailReminders=1
EmailOnApproved=1
HostAddress=127.0.0.1
SMTPPort=$smtp_port
DefaultFromEMailAddress=hourwise@example.com
[Options]
ManagersApproveTimesheets=1
INI

port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
"$exe" --address 127.0.0.1 --port "$port" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; exec 4>&-; wait "$smtp_pid" 2>/dev/null' EXIT
for _ in $(seq 1 100); do
  grep -q "Listening on port" "$work/server.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Listening on port" "$work/server.log"; then
  cat "$work/server.log"; echo "# fail 1"; exit 1
fi

export HOURWISE_E2E_URL="http://127.0.0.1:$port"
export HOURWISE_E2E_WORK="$work"
export HOURWISE_E2E_SMTP_DIR="$smtp_dir"
export HOURWISE_E2E_EXE="$exe"
cd "$root"
if [ $# -eq 0 ]; then set -- tests/e2e/*.test.mjs; fi
node --test --test-concurrency=1 --test-reporter=tap "$@"
