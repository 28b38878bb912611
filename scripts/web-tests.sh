#!/usr/bin/env bash
# Builds the page and runs its tests: the type check and the pure modules'
# unit tests in Node, and the page in headless Chromium (Debian's chromium,
# driven by puppeteer-core, with axe-core; all pinned in
# tests/web/package-lock.json), among them the comparison with the Linux
# fsprog. usb.ids is the key table's independent source. Node.js and npm:
# the machine's, or Debian's. scripts/test.sh runs it after the other tests.
#
# FSPROG_LINUX_FSPROG names a Linux fsprog built already to compare with;
# without it one is built in build-web-linux.
#
# What it needs is installed when missing. When that fails (no network, no
# such package), the tests are skipped: exit 77, after one line that names
# the command installing what is missing. With FSPROG_WEB_SKIP_REPORT set,
# that line goes to the file it names instead (scripts/test.sh prints it
# among the other skipped suites, at the end). Under CI=true a piece that
# cannot be installed fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."

cannot_install() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: the page's tests need what could not be installed: $1" >&2
    exit 1
  fi
  local line="Skipped web.* (the page's build and its browser tests): $1"
  if [ -n "${FSPROG_WEB_SKIP_REPORT:-}" ]; then
    echo "$line" >>"$FSPROG_WEB_SKIP_REPORT"
  else
    echo "$line"
  fi
  exit 77
}

packages=(cmake make g++ python3 emscripten chromium usb.ids)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  scripts/ensure-packages.sh "${missing[@]}" || cannot_install "apt-get install ${missing[*]}"
fi
scripts/ensure-node.sh || cannot_install "apt-get install nodejs npm"
# npm ci starts from nothing each time: only when the lock file is newer
# than what it installed last.
if [ ! tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error) || cannot_install "(cd tests/web && npm ci)"
fi

linux_fsprog=${FSPROG_LINUX_FSPROG:-}
if [ -z "$linux_fsprog" ]; then
  cmake -S . -B build-web-linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFSPROG_BUILD_TESTS=OFF >/dev/null
  cmake --build build-web-linux -j 2 --target fsprog
  linux_fsprog=$PWD/build-web-linux/fsprog
fi

cmake --preset web -DFSPROG_LINUX_FSPROG="$linux_fsprog" >/dev/null
cmake --build --preset web -j 2
# The screenshots of this run only (.ci/steps/50-web.sh checks them).
rm -rf build-web/web-analysis.png build-web/configurator
# The suites start a browser each: two at a time on two cores.
CI=${CI:-} ctest --preset web -j 2
echo "Browser tests passed; the screenshots are build-web/web-analysis.png and" \
  "build-web/configurator/*.png (each step of the new user's scenario)," \
  "the page build-web/page/index.html, the zip $(ls build-web/fsprog-web-*.zip)"
