# shellcheck shell=dash
# shellcheck disable=SC2154  # node_* and pid_* are set through eval
# The kernel test's shell harness, sourced by init.sh inside the VM: virtual
# devices of both kinds (uhid-footswitch, gadget-footswitch), their hidraw
# nodes, and the transcript on file descriptor 3. A case prints a "== name"
# line, then what the kernel, fsprog and the devices showed; the host
# compares each section with its expected text (check-case.sh).
#
# Devices are known by a name: NAME's process id is in pid_NAME, its hidraw
# node in node_NAME (e.g. "hidraw0"), and a device that logs its reports
# writes them to /tmp/NAME.log.

say() { echo "$*" >&3; }

# The seconds since boot, for the console's timings.
uptime_seconds() { cut -d ' ' -f 1 /proc/uptime; }

# begin_case NAME: starts the transcript's section of a case. The console
# gets the time, so that console.log shows what each case costs.
begin_case() {
  echo "[$(uptime_seconds)] case $1"
  say "== $1"
}

# Prints a file for the transcript, each line behind "  | " (a blank line
# as "  |"), so that blank lines and the last line's end stay visible.
show_text() {
  if [ ! -s "$1" ]; then
    say "  (nothing)"
    return
  fi
  sed -e 's/^$/  |/' -e t -e 's/^/  | /' "$1" >&3
  if [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    echo >&3
    say "  (no line end after the last line)"
  fi
}

# start_uhid NAME [OPTIONS...]: a uhid foot switch whose uniq string is
# NAME, logging to /tmp/NAME.log; then waits for its node (find_node).
start_uhid() {
  local name=$1
  shift
  uhid-footswitch --tag "$name" --log "/tmp/$name.log" "$@" 3>&- &
  eval "pid_$name=$!"
  find_node "$name" "$name"
}

# start_gadget TAG [OPTIONS...]: a USB gadget (gadget-footswitch) with
# serial number TAG and the options given, such as
# --function vendor:/tmp/footswitch.log. The caller then finds its nodes
# with find_node; stop_device TAG removes it.
start_gadget() {
  local tag=$1
  shift
  gadget-footswitch --tag "$tag" "$@" 3>&- &
  eval "pid_$tag=$!"
}

# find_node NAME TAG [INTERFACE]: waits until a hidraw node of the device
# TAG (its HID_UNIQ) is there, on USB interface INTERFACE if given, and
# records it in node_NAME ("none" after 10 s, or when the device's program
# has ended).
find_node() {
  local name=$1 tag=$2 interface=${3:-} pid tries=0 uevent node
  eval "pid=\$pid_$tag"
  # The node appears asynchronously: the kernel binds a driver to the new
  # device and only then creates the hidraw node and its /dev entry.
  while :; do
    # shellcheck disable=SC2013  # sysfs paths: no blanks
    for uevent in $(grep -l "^HID_UNIQ=$tag\$" /sys/class/hidraw/hidraw*/device/uevent 2>/dev/null); do
      node=${uevent#/sys/class/hidraw/}
      node=${node%%/*}
      if [ -n "$interface" ] &&
        [ "$(cat "/sys/class/hidraw/$node/device/../bInterfaceNumber" 2>/dev/null)" != "0$interface" ]; then
        continue
      fi
      if [ -c "/dev/$node" ]; then
        eval "node_$name=$node"
        return 0
      fi
    done
    tries=$((tries + 1))
    if ! kill -0 "$pid" 2>/dev/null; then
      say "device $tag: its program has ended"
      break
    fi
    if [ $tries -gt 1000 ]; then
      say "device $tag: no hidraw node after 10 s"
      break
    fi
    usleep 10000
  done
  eval "node_$name=none"
  return 1
}

# stop_device NAME: ends the device's program, which removes the device.
stop_device() {
  local pid
  eval "pid=\$pid_$1"
  kill "$pid" 2>/dev/null
  wait "$pid"
}

# wait_gone NODE: waits up to 5 s until the hidraw node NODE has left sysfs,
# and says whether it did. USB removes a device asynchronously.
wait_gone() {
  local tries=0
  while [ -e "/sys/class/hidraw/$1" ] && [ $tries -lt 500 ]; do
    usleep 10000
    tries=$((tries + 1))
  done
  if [ -e "/sys/class/hidraw/$1" ]; then
    say "after the run: $1 still present"
  else
    say "after the run: $1 removed"
  fi
}

# The node of a device, its mode and owner as /dev shows them.
show_node() {
  local node
  eval "node=\$node_$1"
  say "node of $1: $node $(stat -c '%A owner %u' "/dev/$node" 2>&1)"
}

# The USB device and interface above a device's hidraw node, and the
# interface's driver: what udev rules match with ATTRS{...}.
show_usb_parent() {
  local node interface
  eval "node=\$node_$1"
  interface=/sys/class/hidraw/$node/device/..
  say "USB device of $1: $(cat "$interface/../idVendor"):$(cat "$interface/../idProduct")," \
    "interface $(cat "$interface/bInterfaceNumber"), driver $(basename "$(readlink "$interface/driver")")"
}

show_device_log() {
  say "reports received by $1:"
  show_text "/tmp/$1.log"
}

# write_pid_frame NAME: writes the 8 bytes of a PID frame (00 80 00 ...)
# through the hidraw node of NAME, as fsprog would: a check that a program's
# write to that node shows in the device's log.
write_pid_frame() {
  local node
  eval "node=\$node_$1"
  printf '\000\200\000\000\000\000\000\000' >"/dev/$node"
  say "the test wrote 00 80 00 00 00 00 00 00 to $node: exit $?"
}

# A keyboard's log without the LED reports that the kernel's input layer
# writes on its own: two bytes, the LED report id 01 and the LED bits 0-4
# (report_descriptors.h). A program's 8-byte write never looks like that.
show_keyboard_log() {
  echo "reports received by $1, all of them:"
  cat "/tmp/$1.log"
  say "reports received by $1, the kernel's LED reports (output 2: 01 xx) left out:"
  grep -v -x -E 'output 2: 01 [01][0-9A-F]' "/tmp/$1.log" >"/tmp/$1.log.filtered"
  show_text "/tmp/$1.log.filtered"
}

# run_within SECONDS COMMAND...: runs it and prints its exit code and its
# output. Past the time limit the command is killed, and shows exit 137.
run_within() {
  local limit=$1 start status
  shift
  start=$(uptime_seconds)
  timeout -s KILL "$limit" "$@" >/tmp/stdout 2>/tmp/stderr 3>&-
  status=$?
  echo "$* took $(awk -v a="$start" -v b="$(uptime_seconds)" 'BEGIN { print b - a }') s"
  say "exit $status"
  say "stdout:"
  show_text /tmp/stdout
  if [ -s /tmp/stderr ]; then
    say "stderr:"
    show_text /tmp/stderr
  fi
}

# run COMMAND...: run_within 20 s. A load takes about a second.
run() {
  run_within 20 "$@"
}

# run_listing COMMAND...: like run, but shows only what follows the usage
# text (its lines up to the first blank one): the device listing.
run_listing() {
  timeout -s KILL 20 "$@" >/tmp/stdout 2>/tmp/stderr 3>&-
  say "exit $?"
  say "listing:"
  sed '1,/^$/d' /tmp/stdout >/tmp/listing
  show_text /tmp/listing
  if [ -s /tmp/stderr ]; then
    say "stderr:"
    show_text /tmp/stderr
  fi
}

# ---- The host's root file system (the realstack boot) ----------------------
# Programs too big for the initramfs, Wine and Chromium, run from the host's
# own root file system, which qemu shares read-only over virtio's 9p (tag
# "hostroot"). A tmpfs overlay on top takes every write, so nothing reaches
# the host. The programs run in a chroot into it (in-host-root); the harness,
# the devices and the logs stay in the initramfs.

# mount_host_root [PATH...]: mounts it at /host with its own /proc, /sys,
# /dev, /dev/pts, /dev/shm, /run and /tmp, and makes /bin/in-host-root. A
# PATH of the host below /tmp (a checkout or build folder there) stays
# visible at its own path, over the VM's /tmp; writes to it stay in the VM.
mount_host_root() {
  mkdir -p /mnt/host-lower /mnt/host-upper /host
  mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 \
    hostroot /mnt/host-lower || say "mounting the host's root file system failed"
  mount -t tmpfs -o mode=0755 tmpfs /mnt/host-upper
  mkdir -p /mnt/host-upper/upper /mnt/host-upper/work
  mount -t overlay overlay \
    -o lowerdir=/mnt/host-lower,upperdir=/mnt/host-upper/upper,workdir=/mnt/host-upper/work /host ||
    say "the overlay on the host's root file system failed"
  mount -t proc proc /host/proc
  mount -t sysfs sysfs /host/sys
  mount -t devtmpfs devtmpfs /host/dev
  mkdir -p /host/dev/pts /host/dev/shm
  mount -t devpts devpts /host/dev/pts
  mount -t tmpfs -o mode=1777 tmpfs /host/dev/shm
  mount -t tmpfs -o mode=0755 tmpfs /host/run
  # The host's /tmp holds sockets and locks of the host's own programs
  # (a wineserver among them), which the VM's must not meet: a tmpfs of its
  # own, with the paths asked for bound back in from the overlay.
  mkdir -p /mnt/host-tmp
  mount --bind /host/tmp /mnt/host-tmp
  mount -t tmpfs -o mode=1777 tmpfs /host/tmp
  local path
  for path in "$@"; do
    case "$path" in
      /tmp/?*)
        mkdir -p "/host$path"
        mount --bind "/mnt/host-tmp${path#/tmp}" "/host$path" ||
          say "binding the host's $path into the VM failed"
        ;;
    esac
  done
  mkdir -p /host/tmp/home /host/tmp/work
  # in-host-root [NAME=VALUE...] COMMAND...: runs COMMAND in the chroot, in
  # /tmp/work, with the host's PATH, HOME=/tmp/home and the variables given
  # (a script, so that run_within's timeout can start it).
  cat >/bin/in-host-root <<'SCRIPT'
#!/bin/busybox sh
exec chroot /host /usr/bin/env -i -C /tmp/work PATH=/usr/local/bin:/usr/bin:/bin \
  HOME=/tmp/home LANG=C.UTF-8 "$@"
SCRIPT
  chmod 0755 /bin/in-host-root
}

# run_host [--output|--listing] SECONDS COMMAND...: like run_within, for a
# program of the host (in-host-root ...): its standard error goes to the
# console only, where Wine and Chromium leave their own remarks. A Windows
# program's output has "\r\n" line ends: the transcript shows the text with
# "\n" and says whether every line ended in "\r\n". With --listing, only what
# follows the usage text, as run_listing shows it.
run_host() {
  local mode=output limit start status
  case "$1" in
    --output | --listing)
      mode=${1#--}
      shift
      ;;
  esac
  limit=$1
  shift
  start=$(uptime_seconds)
  timeout -s KILL "$limit" "$@" >/tmp/stdout 2>/tmp/stderr 3>&-
  status=$?
  echo "$* took $(awk -v a="$start" -v b="$(uptime_seconds)" 'BEGIN { print b - a }') s"
  if [ -s /tmp/stderr ]; then
    echo "its standard error:"
    cat /tmp/stderr
  fi
  say "exit $status"
  show_output /tmp/stdout "$mode"
}

# show_output FILE output|listing: FILE as "stdout:" and its text, with the
# line ends as run_host describes; with "listing" only what follows the usage
# text (its lines up to the first blank one), as run_listing shows it.
show_output() {
  local lines crlf label=stdout
  lines=$(wc -l <"$1")
  crlf=$(grep -c "$(printf '\r')\$" "$1")
  tr -d '\r' <"$1" >/tmp/output.lf
  if [ "$2" = listing ]; then
    sed '1,/^$/d' /tmp/output.lf >/tmp/output.shown
    label=listing
  else
    cp /tmp/output.lf /tmp/output.shown
  fi
  if [ "$crlf" -eq 0 ]; then
    say "$label:"
  elif [ "$crlf" -eq "$lines" ]; then
    say "$label (every line of the output ends in CR LF):"
  else
    say "$label ($crlf of the output's $lines lines end in CR LF):"
  fi
  show_text /tmp/output.shown
}
