#!/usr/bin/env bash
# Builds fsprog for the browser and serves the page on http://127.0.0.1:8080
# (FSPROG_WEB_PORT chooses another port) until Ctrl+C. The page is one file,
# build-web/page/index.html; the zip build-web/fsprog-web-<version>.zip holds
# it with the example. --build-only builds without serving.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake make python3 emscripten
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" --target fsprog_page
[ "${1:-}" = --build-only ] && exit 0
port=${FSPROG_WEB_PORT:-8080}
echo "Serving the page: open http://127.0.0.1:$port/ in a Chromium-based browser (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
