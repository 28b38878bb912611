#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on every source of the Linux
# build: the logic, the hidraw binding, the entry point and the test support.
# The Windows and web bindings are compiled by their own toolchains and
# checked by their compilers' warnings. Fails on any finding.
#
#   scripts/tidy.sh [BUILD_DIR]     (default build-tidy)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tidy}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy is not installed (apt-get install clang-tidy)" >&2
  exit 1
fi
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DFSPROG_BUILD_TESTS=ON >/dev/null
mapfile -t sources < <(git ls-files 'definition/*.cpp' 'device/*.cpp' 'device/linux/*.cpp' \
  'driver/*.cpp' 'tests/support/*.cpp' | grep -v -E '(_windows|_web)\.cpp$|/(windows|web)/')
echo "clang-tidy on ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet
echo "clang-tidy: no findings"
