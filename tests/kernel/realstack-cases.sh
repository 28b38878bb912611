# shellcheck shell=dash
# shellcheck disable=SC2154  # node_* are set through eval, the rest in realstack.env
# The realstack cases, run by init.sh: the same USB gadget foot switches as
# the usb cases, loaded by all three bindings of fsprog: the Linux binary,
# fsprog.exe under the host's Wine (its SetupAPI binding, through winebus and
# hidraw), and the page in the host's Chromium (its WebHID binding, Chromium's
# real WebHID, granted the device by an enterprise policy). Wine and Chromium
# run in a chroot into the host's root file system (mount_host_root).
# Expected: realstack-expected.txt.
#
# Every case makes its gadget before Wine or Chromium starts, and removes it
# before the next case: both read the device list from sysfs when they start,
# and without udev running they would not see a device plugged in later.

# shellcheck source=/dev/null  # written by realstack-host.sh
. /etc/fsprog/realstack.env

# The host's pieces keep their paths in the VM, also below /tmp.
mount_host_root "$source_dir" "${windows_exe%/*}" "$page_dir" "$wine_prefix"
# The page's server and the browser driver talk over 127.0.0.1.
ip link set lo up
# Wine runs only in a prefix that belongs to its user; the overlay gives the
# copy in the VM to root without touching the host's.
chown 0:0 "/host$wine_prefix"
cp /etc/fsprog/five-lines.txt /etc/fsprog/six-switches.txt /host/tmp/work/
echo "[$(uptime_seconds)] the host's root file system is mounted"

# ---- Wine --------------------------------------------------------------------
# The HID interface class, whose interfaces SetupAPI lists.
hid_interfaces_key='HKLM\System\CurrentControlSet\Control\DeviceClasses\{4d1e55b2-f16f-11cf-88cb-001111000030}'

# wine_interfaces: the HID interfaces of 2C7E:3102 that Wine has present, as
# "\\?\hid#vid_2c7e&pid_3102..." up to the instance part, sorted. Present
# means what SetupAPI's DIGCF_PRESENT means in Wine: the interface's
# Control\Linked value, which Wine's own reg.exe reads here.
wine_interfaces() {
  in-host-root "WINEPREFIX=$wine_prefix" WINEDEBUG=-all wine reg query "$hid_interfaces_key" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { key = tolower($0) }
         /^ +Linked +REG_DWORD +0x1$/ && key ~ /##\?#hid#vid_2c7e&pid_3102/ {
           split(substr(key, index(key, "##?#") + 4), part, "#")
           print "\\\\?\\" part[1] "#" part[2]
         }' | sort
}

# start_wine COUNT: starts a Wine session that lasts until stop_wine, and
# waits until its HID bus shows COUNT interfaces of the foot switch (up to
# 240 s; a new session takes 15-55 s here). winebus enumerates the hidraw
# nodes in the background while the session starts, so a program started at
# once could look before it has: waiting for the interfaces that SetupAPI
# will list makes each case see the whole device.
start_wine() {
  local want=$1 start count=0
  start=$(uptime_seconds)
  in-host-root "WINEPREFIX=$wine_prefix" WINEDEBUG=-all wineserver -p
  while :; do
    wine_interfaces >/tmp/wine-interfaces
    count=$(wc -l </tmp/wine-interfaces)
    [ "$count" -ge "$want" ] && break
    if awk -v a="$start" -v b="$(uptime_seconds)" 'BEGIN { exit !(b - a > 240) }'; then
      say "Wine showed $count of the $want interfaces after 240 s"
      break
    fi
    sleep 1
  done
  echo "Wine's session showed $count interfaces after $(awk -v a="$start" -v b="$(uptime_seconds)" 'BEGIN { print b - a }') s"
  say "Wine's HID interfaces of 2c7e:3102:"
  show_text /tmp/wine-interfaces
}

# stop_wine: ends the session with all its processes.
stop_wine() {
  in-host-root "WINEPREFIX=$wine_prefix" WINEDEBUG=-all wineserver -k
  in-host-root "WINEPREFIX=$wine_prefix" WINEDEBUG=-all wineserver -w
}

# run_windows [--listing] ARGUMENTS...: fsprog.exe under Wine, in /tmp/work
# (Wine's Z:\tmp\work), with a limit of 120 s: a load takes 3-8 s here.
run_windows() {
  local listing=--output
  if [ "$1" = --listing ]; then
    listing=--listing
    shift
  fi
  run_host "$listing" 120 in-host-root "WINEPREFIX=$wine_prefix" WINEDEBUG=-all \
    wine "$windows_exe" "$@"
}

# ---- Chromium ----------------------------------------------------------------
policy_file=/host/etc/chromium/policies/managed/fsprog-webhid.json

# run_page: the browser driver (tests/web/realstack.mjs) loads five-lines.txt
# with the page, which 127.0.0.1:8000 serves; a new Chromium each time, which
# reads the policy as it starts. 40-110 s here: the limit is 400 s.
run_page() {
  run_host 400 in-host-root FSPROG_CHROMIUM="$chromium" \
    node "$source_dir/tests/web/realstack.mjs" load "$page_dir" /tmp/work/five-lines.txt
}

# ---- The cases -----------------------------------------------------------------
definition=/etc/fsprog/five-lines.txt

# The Linux binary on the same gadget, for comparison with the other two.
begin_case "linux-load"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
show_usb_parent footswitch
run_listing fsprog /h
run fsprog "$definition"
stop_device footswitch
show_device_log footswitch

# A device that is pulled out after the third report. The load of
# six-switches.txt has twelve record frames before its closing sequence,
# while the gadget keeps only four unread reports queued: with two CPUs up to
# four writes may still complete into that queue before the unplug lands, but
# a record frame is always left that cannot, and its write fails. (The five
# lines have five record frames: the queue could take them all, and failures
# in the closing sequence do not count.)
begin_case "linux-unplug"
start_gadget footswitch --function vendor:/tmp/footswitch.log --unplug-after 3
find_node footswitch footswitch
run fsprog /etc/fsprog/six-switches.txt
wait_gone "$node_footswitch"
stop_device footswitch
show_device_log footswitch

begin_case "windows-load"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
start_wine 1
run_windows --listing /h
run_windows five-lines.txt
stop_wine
stop_device footswitch
show_device_log footswitch

# One USB device with a keyboard interface (keyboard with LEDs and Consumer
# Control, report ids 1 and 2) and the vendor interface. After the load the
# test writes a frame through the keyboard's node itself, to show that a
# write there would be seen.
begin_case "windows-composite"
start_gadget composite --function keyboard:/tmp/keyboard.log --function vendor:/tmp/footswitch.log
find_node keyboard composite 0
find_node footswitch composite 1
start_wine 2
run_windows --listing /h
run_windows five-lines.txt
stop_wine
write_pid_frame keyboard
stop_device composite
show_keyboard_log keyboard
show_device_log footswitch

# As linux-unplug.
begin_case "windows-unplug"
start_gadget footswitch --function vendor:/tmp/footswitch.log --unplug-after 3
find_node footswitch footswitch
start_wine 1
run_windows six-switches.txt
wait_gone "$node_footswitch"
stop_wine
stop_device footswitch
show_device_log footswitch

mkdir -p "$(dirname "$policy_file")"
cp /etc/fsprog/webhid-policy.json "$policy_file"

begin_case "browser-load"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
run_page
stop_device footswitch
show_device_log footswitch

begin_case "browser-composite"
start_gadget composite --function keyboard:/tmp/keyboard.log --function vendor:/tmp/footswitch.log
find_node keyboard composite 0
find_node footswitch composite 1
run_page
write_pid_frame keyboard
stop_device composite
show_keyboard_log keyboard
show_device_log footswitch

rm "$policy_file"

begin_case "browser-no-policy"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
run_page
stop_device footswitch
show_device_log footswitch
