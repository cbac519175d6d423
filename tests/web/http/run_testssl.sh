#!/usr/bin/env bash
# Probes the real server's HTTPS listener with Debian's testssl.sh: a throwaway certificate
# authority and server certificate (made as docs/admin-guide.md describes), the server on
# 127.0.0.1 with a throwaway SQLite installation, then testssl.sh with that authority added.
# Prints every finding of severity MEDIUM or worse and exits non-zero when one concerns the
# server (findings about the throwaway certificate itself are shown apart). Takes a few
# minutes; not part of ctest.
#   tests/web/http/run_testssl.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
command -v testssl >/dev/null || { echo "missing testssl: apt-get install testssl.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/hourwise-testssl.XXXXXX")
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The program folder: the executable beside its folders, plus SSL.ini and the PEM files.
program="$work/program"
mkdir -p "$program"
cp "$build/src/server/hourwise" "$program/"
for folder in wwwroot share schema; do ln -s "$(readlink -f "$build/src/server/$folder")" "$program/$folder"; done
(
  cd "$program"
  openssl req -x509 -newkey rsa:2048 -sha256 -days 365 -nodes -subj "/CN=Hourwise throwaway CA" \
      -keyout ca-key.pem -out root.pem 2>/dev/null
  openssl req -newkey rsa:2048 -sha256 -subj "/CN=localhost" -keyout key.pem -out server.csr \
      -passout pass:changeit 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > server.ext
  openssl x509 -req -in server.csr -CA root.pem -CAkey ca-key.pem -CAcreateserial -days 365 -sha256 \
      -extfile server.ext -out cert.pem 2>/dev/null
  rm ca-key.pem server.csr server.ext
)
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
https_port=$(free_port)
printf '[SSL]\nSSLPort=%s\nSSLCertificatePassword=changeit\n' "$https_port" > "$program/SSL.ini"
chmod 600 "$program/SSL.ini" "$program/key.pem"

export HOURWISE_DOCUMENTS="$work/documents" HOURWISE_COMMON_DOCUMENTS="$work/common"
mkdir -p "$HOURWISE_DOCUMENTS" "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/Hourwise"
printf '[Options]\nProtocol=sqlite\nDataBaseName=testssl.db\n' > "$HOURWISE_COMMON_DOCUMENTS/Tallybrook/TBHourwise.ini"
"$program/hourwise" --init-db >/dev/null
"$program/hourwise" --address 127.0.0.1 --port "$(free_port)" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null --cacert "$program/root.pem" "https://localhost:$https_port/" && break
  sleep 0.1
done

echo "== the session cookie and HSTS over HTTPS"
curl -s -D - -o /dev/null --cacert "$program/root.pem" "https://localhost:$https_port/" |
  grep -iE '^(set-cookie|strict-transport-security):'

echo "== testssl.sh"
testssl --quiet --color 0 --warnings off --add-ca "$program/root.pem" --jsonfile "$work/findings.json" \
    --ip 127.0.0.1 "https://localhost:$https_port/" >"$work/testssl.txt" 2>&1 || true
python3 - "$work/findings.json" <<'PY'
import json, sys
findings = json.load(open(sys.argv[1]))
serious = [f for f in findings if f.get("severity") in ("MEDIUM", "HIGH", "CRITICAL")]
# Findings about the certificate itself (a throwaway one here, without CRL or OCSP URI) are not
# the server's; they are shown apart and do not fail the probe.
certificate = [f for f in serious if f["id"].startswith("cert_")]
bad = [f for f in serious if not f["id"].startswith("cert_")]
counts = {}
for f in findings:
    counts[f.get("severity")] = counts.get(f.get("severity"), 0) + 1
print("findings by severity:", ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
for f in certificate:
    print(f'certificate (throwaway): {f["severity"]:8} {f["id"]}: {f["finding"]}')
for f in bad:
    print(f'{f["severity"]:8} {f["id"]}: {f["finding"]}')
sys.exit(1 if bad else 0)
PY
