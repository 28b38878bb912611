#!/bin/busybox sh
# shellcheck shell=dash
# /init of the kernel test's initramfs. Mounts the kernel's file systems,
# loads the modules that /etc/fsprog/modules lists (one per line, with its
# parameters), then runs the cases of /etc/fsprog/cases.sh with the harness
# of /etc/fsprog/harness.sh, and powers the VM off. The transcript goes to the
# second serial port (ttyS1); the console (ttyS0) keeps the kernel's own
# messages. run-vm.sh packs the initramfs and picks the cases.

/bin/busybox mount -t proc proc /proc
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /tmp

stty -F /dev/ttyS1 raw -echo
exec 3>/dev/ttyS1

# shellcheck source=/dev/null  # harness.sh
. /etc/fsprog/harness.sh

echo "kernel $(uname -r)"
while read -r module parameters; do
  # shellcheck disable=SC2086  # the parameters are separate words
  insmod "/lib/modules/$module.ko" $parameters || say "insmod $module.ko failed"
done </etc/fsprog/modules
if grep -q configfs /proc/filesystems; then
  mount -t configfs configfs /sys/kernel/config
fi

# shellcheck source=/dev/null  # uhid-cases.sh or usb-cases.sh
. /etc/fsprog/cases.sh

say "== end of run"
exec 3>&-  # the last close waits until the port has sent everything
poweroff -f
