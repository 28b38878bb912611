// The HID report descriptors of the kernel test's virtual devices, shared by
// the uhid device and the USB gadget, so that both kinds show the kernel the
// same interfaces.
#ifndef FSPROG_TESTS_KERNEL_REPORT_DESCRIPTORS_H
#define FSPROG_TESTS_KERNEL_REPORT_DESCRIPTORS_H

#include <cstddef>
#include <cstring>

namespace descriptors {

// A vendor-defined interface, the foot switch's settings interface: one
// application collection on the vendor page 0xFF00 with a 7-byte input and a
// 7-byte output report and no report ids. A report written through hidraw is
// therefore one id byte (0x00) and seven data bytes; over USB the host drops
// the id byte and the device receives the seven.
constexpr unsigned char kVendor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x07,        //   Report Count (7)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x07,        //   Report Count (7)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// The report id of the keyboard's reports, its LED output report included.
constexpr unsigned char kKeyboardReportId = 0x01;

// The keyboard interface that a composite foot switch shows next to its
// settings interface: a keyboard with an LED output report (report id 1)
// and a Consumer Control collection (report id 2). The input layer may write
// the LED report on its own, as two bytes: 01, then the LED bits (bits 0-4;
// bits 5-7 are padding and stay 0). Any other report that reaches this
// interface was written by a program.
constexpr unsigned char kKeyboard[] = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0xE0,        //   Usage Minimum (Left Control)
    0x29, 0xE7,        //   Usage Maximum (Right GUI)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x08,        //   Report Count (8)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): modifier bits
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x08,        //   Report Size (8)
    0x81, 0x01,        //   Input (Constant): reserved byte
    0x05, 0x08,        //   Usage Page (LEDs)
    0x19, 0x01,        //   Usage Minimum (Num Lock)
    0x29, 0x05,        //   Usage Maximum (Kana)
    0x95, 0x05,        //   Report Count (5)
    0x75, 0x01,        //   Report Size (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute): LED bits
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x03,        //   Report Size (3)
    0x91, 0x01,        //   Output (Constant): padding to a whole byte
    0x95, 0x06,        //   Report Count (6)
    0x75, 0x08,        //   Report Size (8)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x65,        //   Logical Maximum (101)
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0x00,        //   Usage Minimum (0)
    0x29, 0x65,        //   Usage Maximum (101)
    0x81, 0x00,        //   Input (Data, Array): key codes
    0xC0,              // End Collection
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x02,        //   Report ID (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x03,  //   Logical Maximum (1023)
    0x19, 0x00,        //   Usage Minimum (0)
    0x2A, 0xFF, 0x03,  //   Usage Maximum (1023)
    0x75, 0x10,        //   Report Size (16)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x00,        //   Input (Data, Array): one consumer usage
    0xC0,              // End Collection
};

// One descriptor by the name the helpers' --descriptor and --function
// options use, with the size of its longest report including the report id
// byte, if any (what a USB gadget announces as its report length).
struct Descriptor {
  const char* name;
  const unsigned char* data;
  std::size_t size;
  unsigned reportLength;
};

constexpr Descriptor kAll[] = {
    {"vendor", kVendor, sizeof kVendor, 7},
    // Report 1 in: id, modifiers, reserved byte, six key codes.
    {"keyboard", kKeyboard, sizeof kKeyboard, 9},
};

// The descriptor named NAME; nullptr when there is none.
inline const Descriptor* find(const char* name) {
  for (const Descriptor& descriptor : kAll) {
    if (std::strcmp(descriptor.name, name) == 0) return &descriptor;
  }
  return nullptr;
}

}  // namespace descriptors

#endif  // FSPROG_TESTS_KERNEL_REPORT_DESCRIPTORS_H
