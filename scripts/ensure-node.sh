#!/usr/bin/env bash
# Makes sure Node.js and npm are there for the browser tests, installing
# Debian's nodejs and npm where they are missing. A machine whose Node.js
# comes from elsewhere brings its own npm, which Debian's npm package would
# conflict with: there nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v node >/dev/null; then
  scripts/ensure-packages.sh nodejs npm
elif ! command -v npm >/dev/null; then
  scripts/ensure-packages.sh npm
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "FAIL: Node.js and npm are needed (apt-get install nodejs npm)" >&2
  exit 1
fi
