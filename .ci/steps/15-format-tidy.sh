#!/usr/bin/env bash
# The repository's own rules: every C++ file as .clang-format formats it, and
# no clang-tidy finding (.clang-tidy) in the sources of the Linux build.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/ensure-packages.sh clang-format-14 clang-tidy-14 cmake make g++ libgtest-dev libgmock-dev
echo "--- clang-format"
scripts/format.sh --check
echo "--- clang-tidy"
scripts/tidy.sh build-tidy
