#!/usr/bin/env bash
# Checks on the host that Chromium accepts the WebHID policy that the
# realstack boot installs in the VM (webhid-policy.json): Chromium, started
# with the file in /etc/chromium/policies/managed/, must show the policy on
# chrome://policy as the file sets it, with the status OK. In the VM that
# page would take over 40 s; here it takes a few.
#
#   check-policy.sh WORK EXPECTED
#
# The host's /etc stays as it is: the file is put in place in a private
# mount namespace, in a copy of /etc/chromium bound over the real one, and
# only the browser started in that namespace sees it. What Chromium showed
# goes to WORK/transcript.txt as the section "== policy", which is compared
# with that section of EXPECTED (check-case.sh).
#
# Exit codes as check-case.sh's; 77 when Chromium, Node.js, the browser
# driver or unshare is missing (a failure under CI=true).
set -euo pipefail

work=$1
expected=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
chromium=${FSPROG_CHROMIUM:-/usr/bin/chromium}

mkdir -p "$work"
# Copies of /etc/chromium that an interrupted run, or an older version of
# this script, left behind.
rm -f "$work/skipped" "$work/transcript.txt"
rm -rf "$work"/etc-chromium.*

missing=()
[ -x "$chromium" ] || missing+=("$chromium (apt-get install chromium)")
[ -d /etc/chromium ] || missing+=("/etc/chromium, which Chromium's package makes (apt-get install chromium)")
command -v node >/dev/null || missing+=("Node.js: apt-get install nodejs npm")
[ -d "$source_dir/tests/web/node_modules/puppeteer-core" ] ||
  missing+=("the browser tests' driver: (cd tests/web && npm ci)")
command -v unshare >/dev/null || missing+=("unshare (apt-get install util-linux)")
source "$here/skip.sh"
skip_unless_complete "The check of the WebHID policy" "$work"

etc=$(mktemp -d "$work/etc-chromium.XXXXXX")
# Removed on every way out: the end, a failed command (set -e), a signal.
# Nothing below may exec, which would drop the trap.
trap 'rm -rf "$etc"' EXIT
cp -a /etc/chromium/. "$etc/"
mkdir -p "$etc/policies/managed"
cp "$here/webhid-policy.json" "$etc/policies/managed/fsprog-webhid.json"

# A user other than root gets the right to mount from a user namespace of
# its own, in which it is root.
namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace+=(--map-root-user)
{
  echo "== policy"
  # shellcheck disable=SC2016  # the inner shell expands its arguments
  FSPROG_CHROMIUM=$chromium "${namespace[@]}" \
    sh -c 'mount --bind "$1" /etc/chromium && exec node "$2" policy "$3"' sh \
    "$etc" "$source_dir/tests/web/realstack.mjs" "$here/webhid-policy.json"
} >"$work/transcript.txt"
status=0
bash "$here/check-case.sh" "$work" policy "$expected" || status=$?
exit "$status"
