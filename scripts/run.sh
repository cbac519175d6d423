#!/usr/bin/env bash
# Sets up and builds Hourwise, prepares the embedded SQLite default and starts the server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${HOURWISE_BUILD_DIR:-build}
"$BUILD_DIR"/src/server/hourwise --prepare-default
exec "$BUILD_DIR"/src/server/hourwise "$@"
