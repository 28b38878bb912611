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
ctest --preset "$preset" -j "$(nproc)" || status=$?
# tests/kernel/run-vm.sh leaves its reason in each suite's work folder when
# it skips: in "skipped" one missing piece per indented line, in
# "skipped-udev" one line for the udev cases alone.
if [ -n "$build_dir" ]; then
  shopt -s nullglob
  skipped=("$build_dir"/tests/kernel/vm-*/skipped)
  skipped_udev=("$build_dir"/tests/kernel/vm-*/skipped-udev)
  if [ ${#skipped[@]} -gt 0 ]; then
    needs=$(sed -n 's/^  //p' "${skipped[@]}" | awk '!seen[$0]++ {printf "%s%s", (n++ ? "; " : ""), $0}')
    echo "The kernel tests were skipped: they need $needs. bash .ci/steps/05-kernel-prep.sh installs them."
  elif [ ${#skipped_udev[@]} -gt 0 ]; then
    echo "The kernel tests' udev cases were skipped: $(head -n 1 "${skipped_udev[0]}")"
  fi
fi
exit "$status"
