#!/usr/bin/env bash
# The browser build: the page compiled with Debian's emscripten, then its
# tests: the type check and the pure modules' unit tests in Node, and the
# page in headless Chromium (Debian's chromium, driven by puppeteer-core, with
# axe-core; all pinned in tests/web/package-lock.json), among them the
# comparison with a Linux binary built here. usb.ids is the key table's
# independent source. Node.js and npm: the machine's, or Debian's.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/ensure-packages.sh cmake make g++ python3 emscripten chromium usb.ids
scripts/ensure-node.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

# The Linux binary that the page's analysis and frames are compared with.
cmake -S . -B build-web-linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFSPROG_BUILD_TESTS=OFF >/dev/null
cmake --build build-web-linux -j 2 --target fsprog

cmake --preset web -DFSPROG_LINUX_FSPROG="$PWD/build-web-linux/fsprog"
cmake --build --preset web -j 2
# The suites start a browser each: two at a time on two cores.
CI=${CI:-} ctest --preset web -j 2
echo "Browser tests passed; the screenshots are build-web/web-analysis.png and" \
  "build-web/configurator/*.png (each step of the new user's scenario)," \
  "the page build-web/page/index.html, the zip $(ls build-web/fsprog-web-*.zip)"
