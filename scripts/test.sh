#!/usr/bin/env bash
# Builds fsprog with its tests and runs them all: unit tests, golden output
# cases, the end-to-end load cases against temporary system trees, and the
# kernel test (tests/kernel) when qemu and a kernel are there. When the kernel
# test was skipped, the last line says why and which command installs what
# it needs: CTest itself lists a skipped test without its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake make g++ libgtest-dev libgmock-dev time strace
preset=${FSPROG_PRESET:-default}
configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
cmake --preset "$preset" | tee "$configure_log"
build_dir=$(sed -n 's/^-- Build files have been written to: //p' "$configure_log")
cmake --build --preset "$preset" -j "$(nproc)"
status=0
ctest --preset "$preset" -j "$(nproc)" -LE realstack || status=$?
# The realstack boot takes minutes: alone, after the rest. Its tests skip
# themselves, naming the prep step, when a piece of it is missing here.
ctest --preset "$preset" -L realstack || status=$?
# tests/kernel/run-vm.sh leaves its reason in each suite's work folder when
# it skips: in "skipped" one missing piece per indented line, in
# "skipped-udev" one line for the udev cases alone.
if [ -n "$build_dir" ]; then
  shopt -s nullglob
  skipped=()
  for file in "$build_dir"/tests/kernel/vm-*/skipped; do
    [ "$file" = "$build_dir/tests/kernel/vm-realstack/skipped" ] || skipped+=("$file")
  done
  skipped_udev=("$build_dir"/tests/kernel/vm-*/skipped-udev)
  if [ ${#skipped[@]} -gt 0 ]; then
    needs=$(sed -n 's/^  //p' "${skipped[@]}" | awk '!seen[$0]++ {printf "%s%s", (n++ ? "; " : ""), $0}')
    echo "The kernel tests were skipped: they need $needs. bash .ci/steps/05-kernel-prep.sh installs them."
  elif [ ${#skipped_udev[@]} -gt 0 ]; then
    echo "The kernel tests' udev cases were skipped: $(head -n 1 "${skipped_udev[0]}")"
  fi
  if [ -f "$build_dir/tests/kernel/vm-realstack/skipped" ]; then
    needs=$(sed -n 's/^  //p' "$build_dir/tests/kernel/vm-realstack/skipped" | paste -s -d ';' | sed 's/;/; /g')
    echo "The realstack tests were skipped: they need $needs. bash .ci/steps/05-kernel-prep.sh installs and builds them."
  fi
fi
exit "$status"
