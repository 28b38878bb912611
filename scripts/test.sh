#!/usr/bin/env bash
# Builds fsprog with its tests and runs them all: unit tests, golden output
# cases, the end-to-end load cases against temporary system trees, the
# page's bundler, then the page and its browser tests (scripts/web-tests.sh,
# which installs emscripten, Chromium, Node.js and the pinned npm packages),
# and the kernel tests (tests/kernel) when qemu and a kernel are there. When
# tests were skipped, the output ends with what each skipped suite lacks,
# then one line per skipped suite naming the command that installs it: CTest
# itself lists a skipped test without its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake make g++ libgtest-dev libgmock-dev time strace python3
preset=${FSPROG_PRESET:-default}
configure_log=$(mktemp)
web_skipped=$(mktemp)
trap 'rm -f "$configure_log" "$web_skipped"' EXIT
cmake --preset "$preset" | tee "$configure_log"
build_dir=$(sed -n 's/^-- Build files have been written to: //p' "$configure_log")
cmake --build --preset "$preset" -j "$(nproc)"
status=0
ctest --preset "$preset" -j "$(nproc)" -LE realstack || status=$?
# The page, compared with the fsprog just built. A piece that cannot be
# installed skips it (exit 77) and leaves its line for the end.
web_status=0
FSPROG_LINUX_FSPROG=${build_dir:+$build_dir/fsprog} FSPROG_WEB_SKIP_REPORT=$web_skipped \
  scripts/web-tests.sh || web_status=$?
[ $web_status -eq 0 ] || [ $web_status -eq 77 ] || status=$web_status
# The realstack boot takes minutes: alone, after the rest. Its tests skip
# themselves, naming the prep step, when a piece of it is missing here.
ctest --preset "$preset" -L realstack || status=$?
# The kernel suites skip themselves when a piece is missing and leave their
# report in their work folder (tests/kernel/skip.sh): "skipped" for a whole
# suite, "skipped-udev" for the USB suite's udev cases alone. CTest lists a
# skipped test without its reason, so each report follows here, and then one
# short line per skipped suite: its tests, what they are, and the command
# that installs what they need.
reports=()
summary=()
if [ -n "$build_dir" ]; then
  kernel_work=$build_dir/tests/kernel
  prep="bash .ci/steps/05-kernel-prep.sh"
  # skipped_suite TESTS WHAT REPORT...: a suite of which one REPORT is there.
  skipped_suite() {
    local tests=$1 what=$2 report found=0
    shift 2
    for report in "$@"; do
      [ -f "$kernel_work/$report" ] || continue
      reports+=("$kernel_work/$report")
      found=1
    done
    [ $found -eq 0 ] || summary+=("Skipped $tests ($what): $prep")
  }
  skipped_suite "kernel.uhid.*" "the kernel test with uhid devices" vm-uhid/skipped
  skipped_suite "kernel.usb.*" "the kernel test with USB gadgets" vm-usb/skipped
  skipped_suite "kernel.usb.rule-*" "the kernel test's udev cases" vm-usb/skipped-udev
  # The realstack boot and the policy check before it skip together, but for
  # a piece that only one of them needs.
  realstack_what="Wine and Chromium against USB gadgets"
  if [ -f "$kernel_work/vm-realstack/skipped" ] && [ -f "$kernel_work/realstack-policy/skipped" ]; then
    skipped_suite "realstack.*" "$realstack_what" vm-realstack/skipped realstack-policy/skipped
  else
    skipped_suite "realstack.* but realstack.policy" "$realstack_what" vm-realstack/skipped
    skipped_suite "realstack.policy" "Chromium's WebHID policy, on the host" realstack-policy/skipped
  fi
fi
if [ ${#summary[@]} -gt 0 ] || [ -s "$web_skipped" ]; then
  echo
  echo "What the skipped tests need:"
  for report in "${reports[@]}"; do
    echo
    cat "$report"
  done
  echo
  cat "$web_skipped"
  [ ${#summary[@]} -eq 0 ] || printf '%s\n' "${summary[@]}"
fi
exit "$status"
