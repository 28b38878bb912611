#!/usr/bin/env bash
# Runs one browser test suite (SUITE.test.mjs) with node's test runner; the
# suite "unit" runs the pure modules' tests in unit/ (no browser), "actions"
# the pedals view's actions against the module itself in Node (no browser), and
# "types" type-checks the page's JavaScript with TypeScript (web/tsconfig.json).
# CTest starts it with the environment of tests/web/CMakeLists.txt. A missing
# prerequisite skips the suite (exit 77) with the command that installs it,
# and fails it under CI=true.
set -euo pipefail
suite=$1
here=$(cd "$(dirname "$0")" && pwd)

missing=()
command -v node >/dev/null || missing+=("Node.js: apt-get install nodejs npm")
if [ "$suite" = actions ] && [ ! -d "$here/node_modules/fast-check" ]; then
  missing+=("fast-check: (cd tests/web && npm ci)")
fi
if [ "$suite" = types ] && [ ! -x "$here/node_modules/.bin/tsc" ]; then
  missing+=("typescript: (cd tests/web && npm ci)")
fi
if [ "$suite" != size ] && [ "$suite" != unit ] && [ "$suite" != types ] && [ "$suite" != actions ]; then
  [ -x "${FSPROG_CHROMIUM:-/usr/bin/chromium}" ] || missing+=("chromium: apt-get install chromium")
  [ -d "$here/node_modules/puppeteer-core" ] || missing+=("puppeteer-core: (cd tests/web && npm ci)")
fi
# The suites that read back or compare with the command line's own results.
if [[ $suite =~ ^(parity|unit|page|configurator)$ ]] && [ ! -x "${FSPROG_LINUX:-}" ]; then
  missing+=("the Linux fsprog to compare with: cmake -S . -B build-web-linux -DFSPROG_BUILD_TESTS=OFF && cmake --build build-web-linux --target fsprog, then configure the web build with -DFSPROG_LINUX_FSPROG=\$PWD/build-web-linux/fsprog")
fi
if [ ${#missing[@]} -ne 0 ]; then
  for item in "${missing[@]}"; do echo "missing: $item" >&2; done
  if [ "${CI:-}" = true ]; then
    echo "FAIL: the browser suite $suite cannot run" >&2
    exit 1
  fi
  echo "SKIP: the browser suite $suite" >&2
  exit 77
fi
cd "$here"
case $suite in
  unit) exec node --test --test-reporter=spec "$here"/unit/*.test.mjs ;;
  types) exec "$here/node_modules/.bin/tsc" -p "$FSPROG_SOURCE_DIR/web/tsconfig.json" ;;
  *) exec node --test --test-reporter=spec "$here/$suite.test.mjs" ;;
esac
