#!/usr/bin/env bash
# End-to-end cases of the Linux binding: the built fsprog runs against a
# temporary system tree (FSPROG_SYSROOT) whose /dev/hidrawN nodes are regular
# files that capture the frames, directories that fail the write probe, or
# links to /dev/full that fail every write.
#
# Usage: load_cases.sh FSPROG SOURCE_DIR CASE
set -euo pipefail
fsprog=$1
source_dir=$2
case_name=$3

# A choice of device in the caller's environment would change every case.
unset FSPROG_DEVICE

root=$(mktemp -d)
capture=$(mktemp)
trap 'rm -rf "$root" "$capture"' EXIT
mkdir -p "$root/sys/class/hidraw" "$root/dev"

# Report descriptors: a keyboard, a mouse, and the vendor-defined settings
# interface (one 8-byte output report).
keyboard='05 01 09 06 a1 01 05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02 c0'
mouse='05 01 09 02 a1 01 09 01 a1 00 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 c0 c0'
settings='06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 08 09 01 91 02 c0'
# A keyboard with its LED output report (report id 1) and a Consumer Control
# collection for media keys (report id 2, input only), on one interface.
keyboard_consumer='05 01 09 06 a1 01 85 01 05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02
  95 05 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 c0
  05 0c 09 01 a1 01 85 02 15 00 26 ff 03 19 00 2a ff 03 75 10 95 01 81 00 c0'

# skip WHY: the case cannot run here (exit 77); under CI that is a failure.
skip() {
  echo "skipped: $*"
  if [ "${CI:-}" = true ]; then
    echo "Under CI every case must run." >&2
    exit 1
  fi
  exit 77
}

# definition_around_block_end FILE: a definition whose key line straddles
# byte 65536, the end of the first read: read whole, FS2 gets code 1E with
# SHIFT; cut there, it would get code 01 and no SHIFT.
definition_around_block_end() {
  awk 'BEGIN {
    header = "PID=3102\n"; key = "FS2 KEY STATE CODE=1E SHIFT=1\n"
    pad = 65536 - 9 - 19 - 1             # "1E" starts at byte 65535
    line = ";" sprintf("%058d", 0) "\n"  # 60 bytes
    printf "%s", header
    for (; pad > 120; pad -= 60) printf "%s", line
    printf ";%s\n", sprintf("%0" (pad - 2) "d", 0)
    printf "%s", key
  }' >"$1"
}

# add_node N VENDOR PRODUCT DESCRIPTOR KIND: KIND is file, dir or full.
add_node() {
  local dir="$root/sys/class/hidraw/hidraw$1/device"
  mkdir -p "$dir"
  printf 'DRIVER=hid-generic\nHID_ID=0003:0000%s:0000%s\nHID_NAME=Test Device\n' "$2" "$3" >"$dir/uevent"
  [ -n "$4" ] && printf "$(printf '\\x%s' $4)" >"$dir/report_descriptor"
  case $5 in
    file) : >"$root/dev/hidraw$1" ;;
    dir) mkdir "$root/dev/hidraw$1" ;;
    full) ln -s /dev/full "$root/dev/hidraw$1" ;;
  esac
}

frames() { od -An -v -tx1 -w8 "$1" | sed 's/^ //'; }

failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

# run ARGS...: runs fsprog in $root, keeps its exact stdout (trailing line
# feeds included) in $out and the exit code in $rc.
run() {
  set +e
  (cd "$root" && FSPROG_SYSROOT="$root" "$fsprog" "$@") >"$capture"
  rc=$?
  set -e
  out=$(cat "$capture"; echo .)
  out=${out%.}
}

# run_device NAME ARGS...: run with FSPROG_DEVICE=NAME.
run_device() {
  local name=$1
  shift
  FSPROG_DEVICE=$name run "$@"
}

# check_output FORMAT: stdout must be the printf expansion of FORMAT.
check_output() {
  local want
  printf -v want "$1"
  check output "$want" "$out"
}

usage_head='Usage : '"$fsprog"' [FileName] [/t]
        FileName : Key code definition file (Default TolvarCode.txt)
        /t       : Only the analysis result of the definition file is displayed.
 Ver. 3.00
'

# load_nosave_pedal: loads a three-line file without a save. The node that
# takes the settings must then hold exactly nosave_pedal_frames: the PID
# frame, FS1's key state 04, the group end, and the closing frames (no save).
load_nosave_pedal() {
  printf 'PID=3102\nNOSAVE\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
  run pedal.txt
  check_output '\nLOAD END\n'
  check exit 0 "$rc"
}
nosave_pedal_frames="00 80 00 00 00 00 00 00
00 11 04 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 00 00 00 00 00 00 00
00 8c 00 00 00 00 00 00
00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00"

case $case_name in
  example)
    # The bundled example, frame by frame: record frames in file order, a
    # group end before each new switch other than 0, then the closing frames.
    add_node 0 2C7E 3102 "$settings" file
    run "$source_dir/examples/TolvarCode.txt"
    check_output '\nLOAD END\n'
    check exit 0 "$rc"
    check frames "00 80 00 00 00 00 00 00
00 11 e1 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 22 06 01 00 00 00 00
00 32 19 01 00 00 00 00
00 8e 00 00 00 00 00 00
00 13 f1 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 44 0b 02 00 00 00 00
00 44 0c 00 00 00 00 00
00 44 fd 00 00 00 00 00
00 44 28 00 00 00 00 00
00 44 00 00 00 00 00 00
00 10 29 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 29 f2 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 1a 2c 04 00 00 00 00
00 ee 8e 00 00 00 00 00
00 00 00 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 00 00 00 00 00 00 00
00 8c 00 00 00 00 00 00
00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00" "$(frames "$root/dev/hidraw0")"
    ;;

  composite)
    # One foot switch with keyboard, mouse and settings interfaces: only the
    # settings interface passes the probe, so it alone receives the load.
    add_node 0 2C7E 3102 "$keyboard" file
    add_node 1 2C7E 3102 "$mouse" file
    add_node 2 2C7E 3102 "$settings" file
    load_nosave_pedal
    check keyboard-node "" "$(frames "$root/dev/hidraw0")"
    check mouse-node "" "$(frames "$root/dev/hidraw1")"
    check settings-node "$nosave_pedal_frames" "$(frames "$root/dev/hidraw2")"
    run /h
    check usage "${usage_head}
Korvane PID=3102 is Connected
" "$out"
    check usage-exit 64 "$rc"
    ;;

  usage)
    # Every foot switch of the vendor gets a line, in hidraw number order.
    add_node 10 2C7E 3103 "$settings" file
    add_node 2 2C7E 3101 "" file
    add_node 3 046D C077 "$mouse" file
    run /?
    check usage "${usage_head}
Korvane PID=3101 is Connected
Korvane PID=3103 is Connected
" "$out"
    check exit 64 "$rc"
    ;;

  usage-none)
    add_node 3 046D C077 "$mouse" file
    run /H
    check usage "${usage_head}
Korvane not found !
" "$out"
    check exit 64 "$rc"
    ;;

  absent)
    # Another vendor's device only; its node is never written.
    add_node 0 046D C077 "" file
    printf 'PID=3102\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    run pedal.txt
    check_output 'Device not found !\n\nOPEN ERROR\n'
    check exit 11 "$rc"
    check other-node "" "$(frames "$root/dev/hidraw0")"
    ;;

  other-model)
    # The lookup wants the product id of the file; a 3103 does not match 3102.
    add_node 0 2C7E 3103 "$settings" file
    printf 'PID=3102\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    run pedal.txt
    check_output 'Device not found !\n\nOPEN ERROR\n'
    check exit 11 "$rc"
    check node "" "$(frames "$root/dev/hidraw0")"
    ;;

  keys-before-pid)
    add_node 0 2C7E 3102 "$settings" file
    printf 'FS1 KEY STATE CODE=04\nPID=3102\n' >"$root/pedal.txt"
    run pedal.txt
    check_output 'Device not found !\n\nOPEN ERROR\n'
    check exit 11 "$rc"
    ;;

  no-hid-class)
    rm -r "$root/sys/class/hidraw"
    printf 'PID=3102\n' >"$root/pedal.txt"
    run pedal.txt
    check_output 'Can not find Device\n\nOPEN ERROR\n'
    check exit 11 "$rc"
    ;;

  probe-fails)
    add_node 0 2C7E 3102 "$settings" dir
    printf 'PID=3102\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    run pedal.txt
    check_output 'Can not connect to Device\n\nOPEN ERROR\n'
    check exit 11 "$rc"
    ;;

  write-fails)
    add_node 0 2C7E 3102 "$settings" full
    printf 'PID=3102\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    run pedal.txt
    check_output '\nLOAD ERROR\n'
    check exit 2 "$rc"
    ;;

  bad-uevent)
    # An entry whose ids cannot be read is passed over.
    add_node 0 2C7E 3102 "$settings" file
    printf 'HID_ID=garbage\n' >"$root/sys/class/hidraw/hidraw0/device/uevent"
    add_node 1 2C7E 3102 "$settings" file
    mkdir -p "$root/sys/class/hidraw/hidraw5"  # no device folder at all
    printf 'PID=3102\n' >"$root/pedal.txt"
    run pedal.txt
    check_output '\nLOAD END\n'
    check exit 0 "$rc"
    check unreadable-node "" "$(frames "$root/dev/hidraw0")"
    check used-node "00 80 00 00 00 00 00 00" "$(frames "$root/dev/hidraw1" | head -1)"
    ;;

  keyboard-consumer)
    # The keyboard's only Output item (its LEDs) does not make it a settings
    # interface, and the Consumer Control collection has none: the node in
    # front is passed over by the load and by the listing alike.
    add_node 0 2C7E 3102 "$keyboard_consumer" file
    add_node 1 2C7E 3102 "$settings" file
    load_nosave_pedal
    check keyboard-node "" "$(frames "$root/dev/hidraw0")"
    check settings-node "$nosave_pedal_frames" "$(frames "$root/dev/hidraw1")"
    run /h
    check usage "${usage_head}
Korvane PID=3102 is Connected
" "$out"
    ;;

  chosen)
    # Two identical foot switches: FSPROG_DEVICE names the second, which
    # takes the whole load while the first receives nothing. "/dev/hidraw1"
    # is the tree's node, as every path is with FSPROG_SYSROOT. The usage
    # screen lists the named one alone.
    add_node 0 2C7E 3102 "$settings" file
    add_node 1 2C7E 3102 "$settings" file
    printf 'PID=3102\nNOSAVE\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    run_device /dev/hidraw1 pedal.txt
    check_output '\nLOAD END\n'
    check exit 0 "$rc"
    check first-node "" "$(frames "$root/dev/hidraw0")"
    check second-node "$nosave_pedal_frames" "$(frames "$root/dev/hidraw1")"
    run_device hidraw1 /h
    check usage "${usage_head}
Korvane PID=3102 is Connected
" "$out"
    check usage-exit 64 "$rc"
    run /h
    check usage-unchosen "${usage_head}
Korvane PID=3102 is Connected
Korvane PID=3102 is Connected
" "$out"
    # Empty is the same as unset: the first foot switch takes the load.
    : >"$root/dev/hidraw1"
    run_device "" pedal.txt
    check_output '\nLOAD END\n'
    check empty-first-node "$nosave_pedal_frames" "$(frames "$root/dev/hidraw0")"
    check empty-second-node "" "$(frames "$root/dev/hidraw1")"
    ;;

  chosen-none)
    # Names of no node in the tree: the load finds no device and writes
    # nowhere, and the usage screen lists none. A path never leads out of
    # the class directory, not even to a real node.
    add_node 0 2C7E 3102 "$settings" file
    printf 'PID=3102\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    long=hidraw$(printf '%05000d' 0)
    for name in hidraw7 hidrawX hidraw ../hidraw0 ../../dev/hidraw0 /dev/../dev/hidraw0 "$root/dev/hidraw0" \
      /sys/class/hidraw/hidraw0 "$long"; do
      run_device "$name" pedal.txt
      check "output for ${name:0:40}" $'Device not found !\n\nOPEN ERROR\n' "$out"
      check "exit for ${name:0:40}" 11 "$rc"
      run_device "$name" /h
      check "usage for ${name:0:40}" "${usage_head}
Korvane not found !
" "$out"
    done
    check node "" "$(frames "$root/dev/hidraw0")"
    ;;

  chosen-mismatch)
    # The named interface must still be a settings interface of the file's
    # ids: another model, or the foot switch's own keyboard, is refused
    # unwritten, though the right device is plugged in beside them.
    add_node 0 2C7E 3102 "$keyboard" file
    add_node 1 2C7E 3103 "$settings" file
    add_node 2 2C7E 3102 "$settings" file
    printf 'PID=3102\nFS1 KEY STATE CODE=04\n' >"$root/pedal.txt"
    run_device hidraw1 pedal.txt
    check_output 'Device not found !\n\nOPEN ERROR\n'
    check exit 11 "$rc"
    run_device hidraw0 pedal.txt
    check_output 'Can not connect to Device\n\nOPEN ERROR\n'
    check keyboard-exit 11 "$rc"
    for node in 0 1 2; do
      check "node $node" "" "$(frames "$root/dev/hidraw$node")"
    done
    # The listing shows another model of the vendor, as without the choice.
    run_device hidraw1 /h
    check usage "${usage_head}
Korvane PID=3103 is Connected
" "$out"
    ;;

  read-error | read-interrupted)
    # strace makes the file's reads fail from the second on (EIO), or
    # interrupts the second one once (EINTR).
    command -v strace >/dev/null || skip "strace is not installed (apt-get install strace)"
    add_node 0 2C7E 3102 "$settings" file
    definition_around_block_end "$root/s2.txt"
    if [ "$case_name" = read-error ]; then
      inject=read:error=EIO:when=2+
    else
      inject=read:error=EINTR:when=2
    fi
    strace_run() {
      set +e
      # LeakSanitizer cannot run under ptrace; the sanitizer build's leak
      # check is left to the other cases.
      (cd "$root" && export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" &&
        FSPROG_SYSROOT="$root" strace -o /dev/null -P "$root/s2.txt" -e trace=read \
        -e inject="$inject" "$fsprog" "$@") >"$capture"
      rc=$?
      set -e
      out=$(cat "$capture"; echo .)
      out=${out%.}
    }
    if [ "$case_name" = read-error ]; then
      # Nothing more is sent once the file cannot be read: no torn key frame
      # and no closing sequence, so the foot switch saves nothing.
      strace_run s2.txt
      check_output 'Can not Read s2.txt\n\nLOAD ERROR\n'
      check exit 100 "$rc"
      check frames "00 80 00 00 00 00 00 00" "$(frames "$root/dev/hidraw0")"
      strace_run s2.txt /t
      check_output 'PID=0x3102\nCan not Read s2.txt\n'
      check analysis-exit 100 "$rc"
    else
      strace_run s2.txt
      check_output '\nLOAD END\n'
      check exit 0 "$rc"
      check frames "00 80 00 00 00 00 00 00
00 12 1e 02 00 00 00 00
00 ee 8e 00 00 00 00 00
00 00 00 00 00 00 00 00
00 8e 00 00 00 00 00 00
00 00 00 00 00 00 00 00
00 8c 00 00 00 00 00 00
00 00 00 00 00 00 00 00
00 00 00 00 00 00 00 00" "$(frames "$root/dev/hidraw0")"
    fi
    ;;

  privileged-sysroot)
    # A copy of fsprog that runs set-user-id (here as nobody, started by
    # root) must not take its device tree from the environment: it lists
    # what the real system has, not the tree's made-up product 3AAA.
    [ "$(id -u)" -eq 0 ] || skip "needs root to make a set-user-id copy of fsprog"
    nobody=$(id -u nobody 2>/dev/null) || skip "no user nobody"
    add_node 0 2C7E 3AAA "$settings" file
    chmod -R a+rX "$root"
    chmod 0666 "$root/dev/hidraw0"
    run /h
    check plain-listing "Korvane PID=3aaa is Connected" "$(printf '%s' "$out" | tail -n 1)"
    suid=$(mktemp -d)
    trap 'rm -rf "$root" "$capture" "$suid"' EXIT
    chmod 0755 "$suid"
    cp "$fsprog" "$suid/fsprog"
    chown "$nobody" "$suid/fsprog"
    chmod 4755 "$suid/fsprog"
    pointed=$(cd "$root" && FSPROG_SYSROOT="$root" "$suid/fsprog" /h | tail -n 1) || true
    plain=$(cd "$root" && env -u FSPROG_SYSROOT "$suid/fsprog" /h | tail -n 1) || true
    check privileged-listing "$plain" "$pointed"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

# Nothing besides the definition files may appear in the tree: fsprog never
# creates a file.
extra=$(cd "$root" && find . -newer "$root/sys" -type f ! -name '*.txt' ! -path './sys/*' ! -path './dev/*')
check created-files "" "$extra"

[ "$failures" -eq 0 ]
