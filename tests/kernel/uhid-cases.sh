# shellcheck shell=dash
# shellcheck disable=SC2154  # node_* are set through eval
# The uhid cases, run by init.sh: virtual foot switches made through
# /dev/uhid (uhid-footswitch) test fsprog against the HID core and hidraw,
# with no USB below them. Expected: uhid-expected.txt.
#
# Every case removes its devices before the next one starts, so each begins
# with no hidraw node and the numbers it sees are the same in every run.

definition=/etc/fsprog/five-lines.txt

begin_case "listing"
start_uhid footswitch
show_node footswitch
say "ids: $(grep '^HID_ID=' "/sys/class/hidraw/$node_footswitch/device/uevent")"
run_listing fsprog /h
stop_device footswitch
show_device_log footswitch

begin_case "load"
start_uhid footswitch
show_node footswitch
run fsprog "$definition"
stop_device footswitch
show_device_log footswitch

begin_case "composite"
start_uhid keyboard --descriptor keyboard
start_uhid footswitch --descriptor vendor
show_node keyboard
show_node footswitch
run_listing fsprog /h
run fsprog "$definition"
write_pid_frame keyboard
stop_device keyboard
stop_device footswitch
show_keyboard_log keyboard
show_device_log footswitch

begin_case "permissions"
start_uhid footswitch
show_node footswitch
say "user id: $(run-as-user 1000 1000 /bin/id -u 2>&1)"
run_listing run-as-user 1000 1000 /bin/fsprog /h
run run-as-user 1000 1000 /bin/fsprog "$definition"
stop_device footswitch
show_device_log footswitch

begin_case "unplug"
start_uhid footswitch --unplug-after 3
show_node footswitch
run fsprog "$definition"
wait_gone "$node_footswitch"
stop_device footswitch
show_device_log footswitch

begin_case "chosen"
start_uhid first
start_uhid second
show_node first
show_node second
run_listing fsprog /h
run_listing env FSPROG_DEVICE="/dev/$node_second" fsprog /h
run env FSPROG_DEVICE="/dev/$node_second" fsprog "$definition"
# A set-user-id copy, run by an ordinary user, ignores the variable.
cp /bin/fsprog /tmp/fsprog-setuid
chmod 4755 /tmp/fsprog-setuid
run_listing run-as-user 1000 1000 /bin/env FSPROG_DEVICE="$node_second" /tmp/fsprog-setuid /h
rm /tmp/fsprog-setuid
stop_device first
stop_device second
show_device_log first
show_device_log second
