# shellcheck shell=dash
# shellcheck disable=SC2154  # node_* are set through eval
# The USB cases, run by init.sh: virtual foot switches made with the kernel's
# USB gadget framework (gadget-footswitch) on the dummy USB controller, so
# that fsprog's reports go through hidraw, usbhid and usbcore to an interrupt
# OUT endpoint, as with a foot switch in a USB socket. The last cases run
# udev with the foot switch's rule. Expected: usb-expected.txt.
#
# Every case removes its gadgets before the next one starts, so each begins
# with no hidraw node and the numbers it sees are the same in every run.

definition=/etc/fsprog/five-lines.txt

begin_case "listing"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
show_node footswitch
say "ids: $(grep '^HID_ID=' "/sys/class/hidraw/$node_footswitch/device/uevent")"
show_usb_parent footswitch
run_listing fsprog /h
stop_device footswitch
show_device_log footswitch

begin_case "load"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
show_node footswitch
run fsprog "$definition"
stop_device footswitch
show_device_log footswitch

# One USB device with two interfaces: a keyboard (interface 0) and the
# settings interface (interface 1).
begin_case "composite"
start_gadget composite --function keyboard:/tmp/keyboard.log --function vendor:/tmp/footswitch.log
find_node keyboard composite 0
find_node footswitch composite 1
show_node keyboard
show_usb_parent keyboard
show_node footswitch
show_usb_parent footswitch
run_listing fsprog /h
run fsprog "$definition"
write_pid_frame keyboard
stop_device composite
show_keyboard_log keyboard
show_device_log footswitch

begin_case "permissions"
start_gadget footswitch --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
show_node footswitch
say "user id: $(run-as-user 1000 1000 /bin/id -u 2>&1)"
run_listing run-as-user 1000 1000 /bin/fsprog /h
run run-as-user 1000 1000 /bin/fsprog "$definition"
stop_device footswitch
show_device_log footswitch

begin_case "unplug"
start_gadget footswitch --function vendor:/tmp/footswitch.log --unplug-after 3
find_node footswitch footswitch
show_node footswitch
run fsprog "$definition"
wait_gone "$node_footswitch"
stop_device footswitch
show_device_log footswitch

# The device stops reading after the 4th report and reads again 7 s later.
# Four more reports fill the gadget's queue; usbhid gives up on the next
# write after 5 s, and fsprog must end there, before the device reads again.
# A correct run takes the open's pause and one write timeout (about 6 s);
# the limit of 12 s allows for a second timeout. Any write that fsprog made
# after the failed one would go through once the device reads again, and
# show in the log.
begin_case "stall"
start_gadget footswitch --function vendor:/tmp/footswitch.log --stall-after 4 --resume-after 7
find_node footswitch footswitch
show_node footswitch
run_within 12 fsprog /etc/fsprog/six-switches.txt
tries=0
while ! grep -q -x 'reading again' /tmp/footswitch.log && [ $tries -lt 1000 ]; do
  usleep 10000
  tries=$((tries + 1))
done
stop_device footswitch
show_device_log footswitch

# The gadgets in configfs, each with the controller it is bound to.
show_gadgets() {
  local gadget found=0
  for gadget in /sys/kernel/config/usb_gadget/*; do
    [ -d "$gadget" ] || continue
    say "gadget in configfs: ${gadget##*/}, bound to: $(cat "$gadget/UDC")"
    found=1
  done
  [ $found -eq 1 ] || say "gadgets in configfs: none"
}

# Gadgets that cannot be made. Each start fails, says why, and takes down
# what it made of its gadget and nothing else: no half-built gadget stays in
# configfs, none stays bound to a controller, and the next gadget gets the
# controller and the node hidraw0 as if the failed ones had never been.
begin_case "setup-failure"
say "a controller that does not exist: the bind fails"
run_within 10 gadget-footswitch --tag bad-udc --udc no-such-udc --function vendor:/tmp/bad-udc.log
show_gadgets
# The function's device node taken by a link to itself: the gadget binds,
# then opening its /dev/hidg0 fails.
say "/dev/hidg0 a link to itself: the bind works, the open fails"
ln -s hidg0 /dev/hidg0
run_within 10 gadget-footswitch --tag bad-node --function vendor:/tmp/bad-node.log
rm /dev/hidg0
show_gadgets
start_gadget footswitch --udc dummy_udc.0 --function vendor:/tmp/footswitch.log
find_node footswitch footswitch
show_node footswitch
say "the tag of a gadget that exists: mkdir fails"
run_within 10 gadget-footswitch --tag footswitch --udc dummy_udc.1 --function vendor:/tmp/other.log
say "a controller that another gadget holds: the bind fails"
run_within 10 gadget-footswitch --tag other --udc dummy_udc.0 --function vendor:/tmp/other.log
show_gadgets
write_pid_frame footswitch
stop_device footswitch
show_device_log footswitch
show_gadgets

# The rest needs udev; run-vm.sh leaves it out when udev is not installed on
# the host. systemd-udevd runs with Debian's rules. The seat state file is
# the one logind writes (logind itself does not run here): user 1000 is the
# active user at seat0, and udev's uaccess step gives that user an ACL on
# every node tagged "uaccess".
[ -x /usr/bin/udevadm ] || return 0
mkdir -p /run/systemd/seats
printf 'ACTIVE=c1\nACTIVE_UID=1000\n' >/run/systemd/seats/seat0
/lib/systemd/systemd-udevd --daemon

# The foot switch on the first controller, then on the second a device of
# another vendor (the test ids of pid.codes) with the same vendor-defined
# interface; then waits until udev has handled both. One after the other,
# so that the foot switch's node is always hidraw0.
plug_pair() {
  start_gadget footswitch --udc dummy_udc.0 --function vendor:/tmp/footswitch.log
  find_node footswitch footswitch
  start_gadget other --udc dummy_udc.1 --vendor 1209 --product 0001 --function vendor:/tmp/other.log
  find_node other other
  udevadm settle
}

unplug_pair() {
  stop_device footswitch
  stop_device other
  udevadm settle
}

# Each node's mode, the tags that udev's last event for it set (sorted:
# udev keeps them in no fixed order), and its ACL.
show_access() {
  local name node tags
  for name in footswitch other; do
    eval "node=\$node_$name"
    tags=$(udevadm info --query=property --name="/dev/$node" |
      sed -n 's/^CURRENT_TAGS=//p' | tr ':' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
    tags=${tags% }
    say "$name: $node $(stat -c '%A' "/dev/$node"), tags: ${tags:-none}, ACL: $(show-acl "/dev/$node" 2>&1)"
  done
}

begin_case "rule-absent"
plug_pair
show_access
run run-as-user 1000 1000 /bin/fsprog "$definition"
unplug_pair
show_device_log footswitch
show_device_log other

# Installing the rule while the foot switch is plugged in, as the README
# tells: copy it, have udev reload its rules and apply them again.
begin_case "rule-reload"
plug_pair
cp /etc/fsprog/70-fsprog.rules /etc/udev/rules.d/70-fsprog.rules
udevadm control --reload
udevadm trigger --action=change --subsystem-match=hidraw
udevadm settle
show_access
run_listing run-as-user 1000 1000 /bin/fsprog /h
unplug_pair
show_device_log footswitch
show_device_log other

# The rule in place, the devices plugged in anew.
begin_case "rule-replug"
plug_pair
show_access
run run-as-user 1000 1000 /bin/fsprog "$definition"
unplug_pair
show_device_log footswitch
show_device_log other
