#!/usr/bin/env bash
# The browser build's products. scripts/test.sh, which .ci/run calls before
# the steps, built the page and ran its tests (scripts/web-tests.sh, which
# removes the screenshots of an earlier run first): what remains is to check
# that they ran here and left the page, the zip and the screenshots, and to
# name them in the log. scripts/web-tests.sh alone builds and tests the page.
set -euo pipefail
cd "$(dirname "$0")/../.."
products=(build-web/page/index.html build-web/fsprog-web-*.zip build-web/web-analysis.png
  build-web/configurator/*.png)
missing=()
for product in "${products[@]}"; do
  [ -f "$product" ] || missing+=("$product")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAIL: the page's tests did not leave ${missing[*]}: did scripts/web-tests.sh run?" >&2
  exit 1
fi
shots=(build-web/configurator/*.png)
echo "The page's products: the screenshots build-web/web-analysis.png and" \
  "build-web/configurator/*.png (${#shots[@]}, each step of the" \
  "new user's scenario), the page build-web/page/index.html, the zip $(ls build-web/fsprog-web-*.zip)"
