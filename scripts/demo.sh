#!/usr/bin/env bash
# Builds fsprog alone (no tests, so no test framework to install) and shows
# the analysis of the bundled example definition file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake make g++
cmake --preset default -DFSPROG_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default --target fsprog -j "$(nproc)"
echo "+ build/fsprog examples/TolvarCode.txt /t"
build/fsprog examples/TolvarCode.txt /t
