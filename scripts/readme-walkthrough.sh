#!/usr/bin/env bash
# Follows the README word for word, as a new user on a fresh Debian 12
# container would, and checks that each step does what the README says.
#
#   scripts/readme-walkthrough.sh [WALK...]
#
# WALK is one of quick-start, deb, source, windows, kernel (default: all). Each
# walk starts from its own fresh root: Debian 12 "bookworm" made with
# debootstrap --variant=minbase, set up like the debian:12 container image
# (no package lists, no sudo, no git, no udev, LANG unset). A fresh clone of
# this repository's current commit goes to /root/fsprog in it. The README's
# ```sh blocks of the walk's sections then run there in order, each in one
# shell started in the clone, as root, its lines echoed as `bash -v` echoes
# them: `sudo` is left out, as the README says for root, and apt-get's
# question is answered "y". A command that fails, in whatever form (the
# first command of `a && b` too), is logged and fails the walk, unless the
# README says it ends so (`fsprog /h` exits 64); the block goes on to its
# end, as a reader's terminal would. The udev steps need a running udev and a foot
# switch and are not walked; in the walk of the Uninstall section, which
# calls udevadm, a stub udevadm records the call. The browser section's
# script serves the page until it is stopped: scripts/test.sh, walked in the
# Quick start, builds and tests the page (scripts/web-tests.sh).
#
# Needs root, debootstrap and git (installed when missing) and Debian's
# mirror; about 10 minutes for all the walks. The results stay in
# FSPROG_WALK_DIR (default /var/tmp/fsprog-readme-walk): per walk each block
# as run (blocks/NN.sh), its output (blocks/NN.out) and the transcript of the
# whole walk (transcript.txt). The roots (some GB) are removed at the end,
# unless FSPROG_WALK_KEEP_ROOTS=1. Exit status 0 when every block ran and
# every check passed.
#
#   scripts/readme-walkthrough.sh --self-check
#
# checks the block runner and the judgement of a block in a few seconds,
# without root, debootstrap or the mirror: planted blocks (`false && true`
# among them) run here as a walk runs the README's, and each must pass or
# fail the walk as expected.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
walk_dir=${FSPROG_WALK_DIR:-/var/tmp/fsprog-readme-walk}
mirror=${FSPROG_WALK_MIRROR:-http://deb.debian.org/debian}
all_walks=(quick-start deb source windows kernel)
self_check=false
walks=("$@")
if [ "${1:-}" == --self-check ]; then
  self_check=true
  walks=()
fi
if ! $self_check; then
  [ ${#walks[@]} -gt 0 ] || walks=("${all_walks[@]}")
  for walk in "${walks[@]}"; do
    [[ " ${all_walks[*]} " == *" $walk "* ]] || { echo "unknown walk: $walk (${all_walks[*]})" >&2; exit 2; }
  done
fi

# The README sections that each walk follows, in this order, by heading.
declare -A sections=(
  [quick-start]="Quick start|Trying fsprog without a foot switch"
  [deb]="Debian and Ubuntu: the .deb package"
  [source]="From source with cmake --install|Uninstall"
  [windows]="Windows: the zip"
  # The kernel test's commands build with the test suite, which the Quick
  # start installs: a reader who comes to them has done that first.
  [kernel]="Quick start|Testing against a real kernel"
)
failures=0
fail() {
  echo "FAIL $*" | tee -a "$transcript" >&2
  failures=$((failures + 1))
}
pass() { echo "ok   $*" | tee -a "$transcript"; }

# --- The fresh root ----------------------------------------------------------
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}
trap unmount_all EXIT

# Ends the processes that the walk started in ROOT and left running.
stop_leftovers() {
  local root=$1 process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" == "$root" ] || continue
    echo "     ending ${process#/proc/} ($(tr '\0' ' ' <"$process/cmdline")), left running in the root" |
      tee -a "$transcript"
    kill "${process#/proc/}" 2>/dev/null || true
  done
}

# make_root DIR WALK: a copy of the bootstrapped base, set up like debian:12.
make_root() {
  local root=$1 walk=$2
  cp -a "$walk_dir/base" "$root"
  # The container image has no package lists: apt-get update comes first.
  find "$root/var/lib/apt/lists" -maxdepth 1 -type f -delete
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The machine's network, as a container on it would get it: where HTTPS
  # goes through a proxy with a certificate authority of its own, Node.js
  # (npm ci of the browser tests' driver) is told about that authority.
  if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
    cp "$NODE_EXTRA_CA_CERTS" "$root/etc/walk-extra-ca.crt"
  fi
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
  # What the README's programs need of a running system: /proc, a /dev of
  # its own (nothing of the host's /dev is reachable) and a read-only /sys.
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs -o ro sysfs "$root/sys" && mounted+=("$root/sys")
  mount -t tmpfs -o mode=755,size=16m devtmp "$root/dev" && mounted+=("$root/dev")
  mknod -m 666 "$root/dev/null" c 1 3
  mknod -m 666 "$root/dev/zero" c 1 5
  mknod -m 666 "$root/dev/full" c 1 7
  mknod -m 666 "$root/dev/random" c 1 8
  mknod -m 666 "$root/dev/urandom" c 1 9
  mknod -m 666 "$root/dev/tty" c 5 0
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
  ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounted+=("$root/dev/shm")
  ln -s /proc/self/fd "$root/dev/fd"
  # No udev runs in a container; the stub says so where the Uninstall section
  # calls it. (The kernel walk installs the real one, for its VM.)
  if [ "$walk" == source ]; then
    cat >"$root/usr/local/sbin/udevadm" <<'EOF'
#!/bin/sh
echo "[walk-through stub] udevadm $*: no udev runs in this root"
EOF
    chmod 755 "$root/usr/local/sbin/udevadm"
  fi
  git clone --quiet --no-local "$source_dir" "$root/root/fsprog"
}

# Removes a walk's root once nothing is mounted below it any more.
remove_root() {
  local root=$1
  [ -d "$root" ] || return 0
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "Something is still mounted below $root; not removing it." >&2
    exit 1
  fi
  rm -rf --one-file-system "$root"
}

# in_root ROOT COMMAND: runs a shell command in the root, in the clone, with
# the environment of a fresh container's root shell.
in_root() {
  local extra_ca=()
  [ ! -f "$1/etc/walk-extra-ca.crt" ] || extra_ca=(NODE_EXTRA_CA_CERTS=/etc/walk-extra-ca.crt)
  chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb "${extra_ca[@]}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/fsprog && $2"
}

# --- The README's blocks -----------------------------------------------------
# Writes each ```sh block of README as NN.sh into DIR and lists "NN<TAB>heading".
extract_blocks() {
  awk -v dir="$2" '
    /^#+ / && !inside { heading = $0; sub(/^#+ /, "", heading) }
    /^ *```sh$/ { inside = 1; n++; file = sprintf("%s/%02d.sh", dir, n); printf "" > file
                  printf "%02d\t%s\n", n, heading; next }
    /^ *```$/ && inside { inside = 0; close(file); next }
    inside { line = $0; sub(/^  /, "", line); print line > file }
  ' "$1"
}

# Commands that the README says end with a status other than 0.
declare -A documented_status=([fsprog /h]=64)

# write_block_runner FILE: the script that runs one README block in the
# root, `bash FILE BLOCK`, with apt-get's answers on its standard input. It
# echoes the block's lines as `bash -v` would and runs them in one shell,
# one top-level command at a time: the lines up to where bash parses them
# whole. It logs "[walk-through] exit N from: COMMAND" for each simple
# command that fails (an ERR trap), and for each top-level command that
# ends with a status other than 0 where the trap logged nothing: bash fires
# no ERR, and set -e does not stop, for the first command of `a && b`. It
# goes on to the block's end and exits 0 there; any other status means the
# block itself exited.
write_block_runner() {
  cat >"$1" <<'RUNNER'
__walk_logged=0
__walk_log() {
  echo "[walk-through] exit $1 from: $2"
  __walk_logged=1
}
# The eval of a whole command fails with its last status; that is judged
# after it, where what failed inside it is known.
trap '__walk_status=$?
if [ "$BASH_COMMAND" != "eval \"\$__walk_command\"" ]; then
  __walk_log "$__walk_status" "$BASH_COMMAND"
fi' ERR
mapfile -t __walk_lines <"$1"
__walk_command=
for __walk_line in "${__walk_lines[@]}"; do
  __walk_command+=$__walk_line$'\n'
  # Incomplete while a backslash continues the line, or while bash finds
  # the text unfinished (an open quote, block or list) or warns about it
  # (an open here-document).
  if [[ $__walk_line =~ (^|[^\\])(\\\\)*\\$ ]]; then continue; fi
  if ! __walk_syntax=$(bash -n 2>&1 <<<"$__walk_command") || [ -n "$__walk_syntax" ]; then
    continue
  fi
  printf '%s' "$__walk_command" >&2
  __walk_logged=0
  eval "$__walk_command"
  __walk_status=$?
  if [ $__walk_status -ne 0 ] && [ $__walk_logged -eq 0 ]; then
    __walk_command=${__walk_command%$'\n'}
    __walk_log "$__walk_status" "${__walk_command//$'\n'/ }"
  fi
  __walk_command=
done
# What bash never found complete runs as it is, and fails as bash says.
if [ -n "$__walk_command" ]; then
  printf '%s' "$__walk_command" >&2
  __walk_logged=0
  eval "$__walk_command"
  __walk_status=$?
  if [ $__walk_status -ne 0 ] && [ $__walk_logged -eq 0 ]; then
    __walk_log "$__walk_status" "unfinished: ${__walk_command//$'\n'/ }"
  fi
fi
exit 0
RUNNER
}

# run_block ROOT NN: runs block NN as the README shows it (less "sudo ")
# with the block runner, and judges it.
run_block() {
  local root=$1 n=$2 started status=0
  sed -i -E 's/^( *)sudo /\1/' "$root/root/walk/$n.sh"
  [ -f "$root/root/walk/run-block.sh" ] || write_block_runner "$root/root/walk/run-block.sh"
  find "$root/tmp" -mindepth 1 -maxdepth 1 | sort >"$root/root/walk/$n.tmp-before"
  {
    echo
    echo "### block $n, under \"$(sed -n "s/^$n\t//p" "$root/root/walk/blocks")\""
  } >>"$transcript"
  started=$SECONDS
  in_root "$root" "yes | bash /root/walk/run-block.sh /root/walk/$n.sh" >"$root/root/walk/$n.out" 2>&1 ||
    status=$?
  find "$root/tmp" -mindepth 1 -maxdepth 1 | sort >"$root/root/walk/$n.tmp-after"
  cat "$root/root/walk/$n.out" >>"$transcript"
  echo "### block $n: $((SECONDS - started)) s" >>"$transcript"
  judge_block "$n" "$root/root/walk/$n.out" "$status" "$((SECONDS - started))"
}

# judge_block NN OUT STATUS SECONDS: passes or fails block NN by what the
# block runner logged in its output OUT and by its exit status STATUS.
judge_block() {
  local n=$1 out=$2 status=$3 seconds=$4 line code command failed=0
  while IFS= read -r line; do
    code=${line#\[walk-through\] exit }
    code=${code%% *}
    command=${line#* from: }
    if [ "${documented_status[$command]:-}" == "$code" ]; then
      pass "block $n: \"$command\" ended with $code, as the README says"
    else
      fail "block $n: \"$command\" failed with exit $code; see $transcript"
      failed=1
    fi
  done < <(grep '^\[walk-through\] exit ' "$out" || true)
  if [ "$status" -ne 0 ]; then
    fail "block $n: ended before its last line, with exit $status; see $transcript"
    failed=1
  fi
  [ $failed -eq 1 ] || pass "block $n ran ($seconds s)"
}

# --self-check: planted blocks through the block runner and judge_block,
# here, in a temporary folder, with "y" on standard input as in a walk, and
# a stub fsprog on PATH that exits 64. Each row: whether the block must
# pass or fail the walk, a text its output must hold ("" for none), the
# block.
self_check() {
  local i expect holds block status verdict wrong=0 before
  self_check_dir=$(mktemp -d)
  trap 'rm -rf "$self_check_dir"' EXIT
  local dir=$self_check_dir
  transcript=$dir/transcript.txt
  mkdir "$dir/bin"
  printf '#!/bin/sh\nexit 64\n' >"$dir/bin/fsprog"
  chmod 755 "$dir/bin/fsprog"
  write_block_runner "$dir/run-block.sh"
  local cases=(
    # The first command of an && list fails: no ERR, no set -e stop.
    fail "the rest ran" $'false && true\necho the rest ran'
    fail "" 'cd /nonexistent-folder && echo unreachable'
    fail "" 'true && false'
    fail "" 'false; true'
    fail "" $'for word in one; do\n  false\ndone'
    fail "" 'exit 3'
    fail "" 'echo "an open quote'
    # Exits 64, which the README documents only for /h.
    fail "" 'fsprog /t'
    pass "" 'fsprog /h     # a comment after it'
    pass "" $'if false; then echo no; fi\nfalse || true\n! false'
    # One shell for the block: a folder and a variable carry over.
    pass "" $'cd /\nvalue=1\n[ "$PWD" == / ] && [ "$value" == 1 ]'
    # Standard input is apt-get's answers, not the block.
    pass "" $'read -r answer\n[ "$answer" == y ]'
    pass "one two" $'echo one \\\n  two'
    pass "in the document" $'cat <<EOF\nin the document\nEOF'
  )
  for ((i = 0; i < ${#cases[@]}; i += 3)); do
    expect=${cases[i]}
    holds=${cases[i + 1]}
    block=${cases[i + 2]}
    printf '%s\n' "$block" >"$dir/block.sh"
    status=0
    # The runner's status, not that of yes, which the pipe's end kills.
    (cd "$dir" && set +o pipefail && yes | PATH=$dir/bin:$PATH bash "$dir/run-block.sh" "$dir/block.sh") \
      >"$dir/block.out" 2>&1 || status=$?
    before=$failures
    judge_block 01 "$dir/block.out" "$status" 0 >/dev/null 2>&1
    verdict=pass
    [ "$failures" -eq "$before" ] || verdict=fail
    if [ "$verdict" != "$expect" ]; then
      echo "WRONG: the block ${block//$'\n'/ \\n } should $expect the walk, but it would $verdict it:"
      sed 's/^/  | /' "$dir/block.out"
      wrong=$((wrong + 1))
    elif [ -n "$holds" ] && ! grep -qF "$holds" "$dir/block.out"; then
      echo "WRONG: the block ${block//$'\n'/ \\n } printed no \"$holds\":"
      sed 's/^/  | /' "$dir/block.out"
      wrong=$((wrong + 1))
    else
      echo "ok   $verdict: ${block//$'\n'/ \\n }"
    fi
  done
  if [ $wrong -ne 0 ]; then
    echo "$wrong planted blocks were judged wrongly" >&2
    return 1
  fi
  echo "The block runner and its judgement: all $((${#cases[@]} / 3)) planted blocks as expected."
}

# Output of block N without the lines that the runner echoes (those of the
# block) and its log.
block_output() {
  local root=$1 n=$2
  grep -vxFf "$root/root/walk/$n.sh" "$root/root/walk/$n.out" |
    grep -Ev '^(echo ")?\[walk-through\] ' || true
}

# Output of block N after the echo of its line that matches the pattern.
output_after() {
  local root=$1 n=$2 pattern=$3
  awk -v pattern="$pattern" 'on {print} $0 ~ pattern {on = 1}' "$root/root/walk/$n.out"
}

# The files that a README table names under a heading: `/...` in column 1.
table_paths() {
  awk -v heading="$2" '
    /^#+ / { title = $0; sub(/^#+ /, "", title); inside = (title == heading); next }
    inside && /^\| `\// { path = $2; gsub(/`/, "", path); print path }
  ' "$1" | sort
}

expected_analysis=$source_dir/tests/cases/example.expected

# --- The checks of each walk -------------------------------------------------
check_quick_start() {
  local root=$1 demo_block=$2 snippet_block=$3 out
  out=$(block_output "$root" "$demo_block")
  # scripts/demo.sh builds fsprog alone: its packages come first in apt's log.
  local first_install
  first_install=$(grep -m1 '^Commandline: apt-get' "$root/var/log/apt/history.log" || true)
  if [[ $first_install == *"cmake make g++" && $first_install != *gtest* ]]; then
    pass "demo.sh installed only cmake, make and g++ ($first_install)"
  else
    fail "demo.sh's installation: $first_install"
  fi
  local demo_text
  demo_text=$(output_after "$root" "$demo_block" '^\\+ build/fsprog examples/TolvarCode.txt /t$' |
              awk '/^scripts\/test.sh/ {stop = 1} !stop {print}')
  if [ "$demo_text" == "$(cat "$expected_analysis")" ]; then
    pass "demo.sh printed the analysis of examples/TolvarCode.txt"
  else
    fail "demo.sh's analysis differs from tests/cases/example.expected"
  fi
  # test.sh installed what the page's browser tests need and ran them.
  if grep -q '^Browser tests passed' <<<"$out" && ! grep -q '^Skipped web\.\*' <<<"$out"; then
    pass "test.sh built the page and ran its browser tests"
  else
    fail "test.sh did not run the page's browser tests: $(grep '^Skipped web' <<<"$out" || true)"
  fi
  # Nothing of the kernel tests is installed yet: test.sh lists what each
  # skipped suite needs, then ends with one line per suite and the command
  # that installs it. The browser tests brought Chromium and their driver,
  # which is all that the realstack boot's policy check on the host needs.
  local summary suites
  summary=$(tail -n 3 <<<"$out")
  suites=$(sed -E 's/^Skipped (.+) \([^)]*\): bash \.ci\/steps\/05-kernel-prep\.sh$/\1/' <<<"$summary")
  if [[ $suites == $'kernel.uhid.*\nkernel.usb.*\nrealstack.*' ||
    $suites == $'kernel.uhid.*\nkernel.usb.*\nrealstack.* but realstack.policy' ]] &&
    grep -qx 'What the skipped tests need:' <<<"$out"; then
    pass "test.sh ends with each skipped suite and the command that installs what it needs:"
    sed 's/^/       | /' <<<"$summary" | tee -a "$transcript"
  else
    fail "test.sh's last lines:
$summary"
  fi
  out=$(block_output "$root" "$snippet_block")
  local frames
  frames=$(grep -E '^( [0-9a-f]{2})+$' <<<"$out" || true)
  if grep -qx '\*' <<<"$out"; then
    fail "od folded frames into '*'"
  elif [ -z "$frames" ] || grep -qvE '^( [0-9a-f]{2}){8}$' <<<"$frames"; then
    fail "od did not print 8-byte frames: $frames"
  else
    pass "the fake device received $(wc -l <<<"$frames") frames, one per line"
  fi
  grep -qx 'LOAD END' <<<"$out" && pass "the load into the fake device ended with LOAD END" ||
    fail "the load into the fake device did not end with LOAD END"
  local left
  left=$(comm -13 "$root/root/walk/$snippet_block.tmp-before" "$root/root/walk/$snippet_block.tmp-after")
  [ -z "$left" ] && pass "the snippet removed its temporary folder" ||
    fail "the snippet left behind: $left"
}

check_deb() {
  local root=$1 check_block=$2 path missing=0 out
  for path in $(table_paths "$root/root/fsprog/README.md" "Debian and Ubuntu: the .deb package"); do
    [ -e "$root$path" ] || { fail "the package lacks $path of the README's table"; missing=1; }
  done
  [ $missing -eq 0 ] && pass "every file of the README's package table is installed"
  out=$(block_output "$root" "$check_block")
  local analysis usage_last
  analysis=$(sed -n "1,$(wc -l <"$expected_analysis")p" <<<"$out")
  [ "$analysis" == "$(cat "$expected_analysis")" ] &&
    pass "the installed fsprog analyses the installed example" ||
    fail "the installed example's analysis differs from tests/cases/example.expected"
  usage_last=$(tail -n 1 <<<"$out")
  grep -q "^Usage : fsprog \[FileName\] \[/t\]$" <<<"$out" || fail "fsprog /h printed no usage line"
  # No foot switch here: the listing ends with a message of the README's table.
  if grep -qF "| \`$usage_last\` |" "$root/root/fsprog/README.md"; then
    pass "fsprog /h ends with \"$usage_last\", which the README's message table explains"
  else
    fail "fsprog /h ends with \"$usage_last\", which the README does not explain"
  fi
  # Uninstall, as its section says for the package.
  [ -e "$root/usr/bin/fsprog" ] || return 0
  grep -qF '**Debian package:** `sudo dpkg -P fsprog`' "$root/root/fsprog/README.md" ||
    fail "the README's Uninstall section no longer says sudo dpkg -P fsprog"
  echo "### the Uninstall section's command: dpkg -P fsprog" >>"$transcript"
  in_root "$root" "dpkg -P fsprog" >>"$transcript" 2>&1 || fail "dpkg -P fsprog failed"
  local left=""
  for path in $(table_paths "$root/root/fsprog/README.md" "Debian and Ubuntu: the .deb package"); do
    [ ! -e "$root$path" ] || left+=" $path"
  done
  [ -z "$left" ] && pass "dpkg -P fsprog removed every file of the table" || fail "left after dpkg -P:$left"
}

check_source() {
  local root=$1 manifest
  manifest=$root/root/fsprog/build-release/install_manifest.txt
  if [ ! -f "$manifest" ]; then
    fail "no install_manifest.txt"
    return
  fi
  local table installed
  table=$(table_paths "$root/root/fsprog/README.md" "From source with cmake --install")
  installed=$(sort "$manifest")
  if [ "$table" == "$installed" ]; then
    pass "cmake --install installed exactly the files of the README's table"
  else
    fail "cmake --install and the README's table differ:
$(diff <(echo "$table") <(echo "$installed") | sed -n 's/^</  only in the table:/p; s/^>/  only installed:/p')"
  fi
  local path left=""
  while IFS= read -r path; do
    [ ! -e "$root$path" ] || left+=" $path"
  done <"$manifest"
  [ -z "$left" ] && pass "the Uninstall commands removed every installed file" ||
    fail "left after the Uninstall commands:$left"
}

check_windows() {
  local root=$1 build_block=$2 wine_block="" sdl_block="" n out
  for n in "${@:2}"; do
    grep -q 'wine fsprog.exe /t$' "$root/root/walk/$n.sh" && wine_block=$n
    grep -q "'Enable SDL'" "$root/root/walk/$n.sh" && sdl_block=$n
  done
  [ -n "$wine_block" ] || { fail "no block of the Windows section runs wine fsprog.exe /t"; return; }
  if grep -q 'Executing pre-build script' "$root/root/walk/$build_block.out"; then
    fail "cpack ran a pre-build script for the zip"
  else
    pass "cpack -G ZIP ran no pre-build script"
  fi
  local folder=fsprog-3.0.0-win64
  local listing
  listing=$(in_root "$root" "cmake -E tar tf build-pkg-win/$folder.zip" 2>&1 | LC_ALL=C sort || true)
  [ "$listing" == "$folder/INSTALL-Windows.txt
$folder/README.md
$folder/TolvarCode.txt
$folder/fsprog.exe
$folder/fsprog.html" ] && pass "the zip holds the five files the README names" ||
    fail "the zip holds: $listing"
  # Everything after the echo of the wine line is Wine's and fsprog's output.
  out=$(output_after "$root" "$wine_block" 'wine fsprog.exe /t$' | tr -d '\r')
  # $(...) drops the analysis' last, empty line, here and in $expected.
  local expected lines analysis
  expected=$(cat "$expected_analysis")
  lines=$(wc -l <<<"$expected")
  analysis=$(tail -n "$lines" <<<"$out")
  [ "$analysis" == "$expected" ] &&
    pass "wine fsprog.exe /t printed the analysis of TolvarCode.txt" ||
    fail "wine fsprog.exe /t differs from tests/cases/example.expected"
  echo "     with WINEDEBUG=-all, Wine's first start printed $(($(wc -l <<<"$out") - lines)) lines of its own:" |
    tee -a "$transcript"
  head -n -"$lines" <<<"$out" | sed 's/^/       | /' | tee -a "$transcript"
  # The README's reason for WINEDEBUG=-all: the same first start without it,
  # in a new Wine folder.
  local noisy
  noisy=$(in_root "$root" "cd build-pkg-win/$folder && WINEPREFIX=/root/wine-without-winedebug wine fsprog.exe /t 2>&1" |
          tr -d '\r' | head -n -"$lines" | wc -l)
  echo "     without WINEDEBUG, a first start printed $noisy lines of its own" | tee -a "$transcript"
  # The command that turns winebus's SDL backend off, so that Wine sees the
  # hidraw nodes, must leave the value in the prefix's registry.
  if [ -z "$sdl_block" ]; then
    fail "the Windows section gives no command that turns off winebus's SDL backend"
  elif awk '/^\[/ { inside = ($1 == "[System\\\\CurrentControlSet\\\\Services\\\\winebus]") }
            inside && $0 == "\"Enable SDL\"=dword:00000000" { found = 1 }
            END { exit !found }' "$root/root/.wine/system.reg"; then
    pass "block $sdl_block turned off winebus's SDL backend in ~/.wine/system.reg"
  else
    fail "block $sdl_block left no \"Enable SDL\"=dword:00000000 under winebus in ~/.wine/system.reg"
  fi
  # The Wine servers outlive the program by a few seconds.
  in_root "$root" "wineserver -w; WINEPREFIX=/root/wine-without-winedebug wineserver -w" >/dev/null 2>&1 || true
}

check_kernel() {
  local root=$1 kernel_block=$2 out
  out=$(block_output "$root" "$kernel_block")
  if grep -q '(Skipped)' <<<"$out"; then
    fail "kernel tests were skipped after the preparation: $(grep '(Skipped)' <<<"$out" | tr -d '\t' | paste -sd ' ')"
  elif grep -q '^100% tests passed, 0 tests failed out of [1-9]' <<<"$out"; then
    pass "the kernel tests ran and passed: $(grep '^100% tests passed' <<<"$out")"
  else
    fail "the kernel tests did not pass"
  fi
}

# --- The walks ---------------------------------------------------------------
if $self_check; then
  self_check
  exit
fi
[ "$(id -u)" -eq 0 ] || { echo "The walk-through makes chroots: run it as root." >&2; exit 2; }
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "Note: uncommitted changes are not walked; the clone has commit $(git rev-parse --short HEAD)." >&2
scripts/ensure-packages.sh debootstrap git
mkdir -p "$walk_dir"
remove_root "$walk_dir/base"
echo "--- debootstrap bookworm (minbase) into $walk_dir/base"
started=$SECONDS
debootstrap --variant=minbase bookworm "$walk_dir/base" "$mirror" >"$walk_dir/debootstrap.log" 2>&1 ||
  { tail -n 20 "$walk_dir/debootstrap.log"; exit 1; }
echo "    $((SECONDS - started)) s"

for walk in "${walks[@]}"; do
  root=$walk_dir/$walk/root
  remove_root "$root"
  rm -rf "${root%/root}"
  mkdir -p "${root%/root}"
  transcript=${root%/root}/transcript.txt
  echo "--- walk $walk (transcript: $transcript)"
  make_root "$root" "$walk"
  echo "commit $(git -C "$root/root/fsprog" rev-parse HEAD)" >"$transcript"
  mkdir "$root/root/walk"
  extract_blocks "$root/root/fsprog/README.md" "$root/root/walk" >"$root/root/walk/blocks"
  IFS='|' read -r -a headings <<<"${sections[$walk]}"
  numbers=()
  for heading in "${headings[@]}"; do
    found=$(awk -F'\t' -v h="$heading" '$2 == h {print $1}' "$root/root/walk/blocks")
    [ -n "$found" ] || { fail "the README has no sh block under \"$heading\""; continue; }
    numbers+=($found)
  done
  walk_started=$SECONDS
  for n in "${numbers[@]}"; do
    echo "     block $n under \"$(sed -n "s/^$n\t//p" "$root/root/walk/blocks")\":" | tee -a "$transcript"
    sed 's/^/       | /' "$root/root/walk/$n.sh" | tee -a "$transcript"
    run_block "$root" "$n"
  done
  if [ ${#numbers[@]} -gt 0 ]; then
    case $walk in
      quick-start) check_quick_start "$root" "${numbers[0]}" "${numbers[-1]}" ;;
      deb) check_deb "$root" "${numbers[-1]}" ;;
      source) check_source "$root" ;;
      windows) check_windows "$root" "${numbers[@]}" ;;
      kernel) check_kernel "$root" "${numbers[-1]}" ;;
    esac
  fi
  echo "     walk $walk: $((SECONDS - walk_started)) s"
  stop_leftovers "$root"
  unmount_all
  cp -a "$root/root/walk" "${root%/root}/blocks"
  [ "${FSPROG_WALK_KEEP_ROOTS:-}" == 1 ] || remove_root "$root"
done

echo "--- blocks of the README that this run did not walk:"
awk -F'\t' '{print "    " $1 " under \"" $2 "\""}' "$walk_dir/${walks[0]}/blocks/blocks" |
  while IFS= read -r line; do
    heading=${line#*\"}
    heading=${heading%\"}
    walked=0
    for walk in "${walks[@]}"; do
      [[ "|${sections[$walk]}|" == *"|$heading|"* ]] && walked=1
    done
    [ $walked -eq 1 ] || echo "$line"
  done
[ "${FSPROG_WALK_KEEP_ROOTS:-}" == 1 ] || remove_root "$walk_dir/base"
if [ $failures -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "The README's walked blocks ran and did what it says."
