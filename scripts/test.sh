#!/usr/bin/env bash
# Builds fsprog with its tests and runs them all: unit tests, golden output
# cases, the end-to-end load cases against temporary system trees, and the
# kernel tests (tests/kernel) when qemu and a kernel are there. When kernel
# tests were skipped, the last line says why and which command installs what
# they need: CTest itself lists a skipped test without its reason.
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
# "skipped-udev" one line for the udev cases alone. All of it goes into one
# last line, with the command that installs what is missing.
if [ -n "$build_dir" ]; then
  shopt -s nullglob
  skipped=()
  for file in "$build_dir"/tests/kernel/vm-*/skipped; do
    [ "$file" = "$build_dir/tests/kernel/vm-realstack/skipped" ] || skipped+=("$file")
  done
  skipped_udev=("$build_dir"/tests/kernel/vm-*/skipped-udev)
  realstack_skipped=()
  [ ! -f "$build_dir/tests/kernel/vm-realstack/skipped" ] ||
    realstack_skipped=("$build_dir/tests/kernel/vm-realstack/skipped")
  kernel_needs=$(if [ ${#skipped[@]} -gt 0 ]; then sed -n 's/^  //p' "${skipped[@]}" | awk '!seen[$0]++'; fi)
  # The realstack boot needs what the kernel tests need, and more.
  realstack_needs=$(if [ ${#realstack_skipped[@]} -gt 0 ]; then
    sed -n 's/^  //p' "${realstack_skipped[0]}" | grep -vxF -f <(printf '%s\n' "$kernel_needs") || true
  fi)
  join() { awk 'NF {printf "%s%s", (n++ ? "; " : ""), $0}'; }
  clauses=()
  if [ -n "$kernel_needs" ]; then
    clauses+=("the kernel tests need $(join <<<"$kernel_needs")")
  elif [ ${#skipped_udev[@]} -gt 0 ]; then
    clauses+=("the kernel tests' udev cases need udevadm and the seat rules (packages udev and systemd)")
  fi
  if [ ${#realstack_skipped[@]} -gt 0 ]; then
    if [ -z "$realstack_needs" ]; then
      clauses+=("the realstack tests need the same")
    else
      clauses+=("the realstack tests need ${kernel_needs:+also }$(join <<<"$realstack_needs")")
    fi
  fi
  if [ ${#clauses[@]} -gt 0 ]; then
    text=$(printf '%s, and ' "${clauses[@]}")
    echo "Some tests were skipped: ${text%, and }. bash .ci/steps/05-kernel-prep.sh installs what they need."
  fi
fi
exit "$status"
