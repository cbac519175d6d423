#!/usr/bin/env bash
# Installs what Hourwise needs on Debian 12 (as root), then builds it. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config git curl
  libboost-dev libssl-dev zlib1g-dev libsodium-dev libargon2-dev libfmt-dev libpugixml-dev
  libsoci-dev libsqlite3-dev sqlite3 libmariadb-dev
  libfltk1.3-dev libcurl4-openssl-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libgtest-dev googletest clang-format
)
TEST_PACKAGES=(
  postgresql-15 postgresql-client-15 mariadb-server mariadb-client
  chromium python3-aiosmtpd openssl poppler-utils locales xvfb
  nginx-light wrk testssl.sh
  clang libclang-rt-dev llvm
)

want=("${APT_PACKAGES[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${TEST_PACKAGES[@]}"); fi

# Node.js may come from another source than Debian (whose npm would then conflict): ask for
# Debian's packages only when the commands are missing.
command -v node >/dev/null 2>&1 || want+=(nodejs)
command -v npm >/dev/null 2>&1 || want+=(npm)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # Keep package installs from starting database services; the scripts start their own.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d; chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get install -y -qq "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi

BUILD_DIR=${HOURWISE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
