/*
 * Tests two parsers and the rule built on them. parseHidIdLine picks the HID_ID line out of a
 * uevent text and reads its bus, vendor and product as hex. parseTopLevelCollections walks a raw
 * report descriptor and returns each top-level collection with its usage page, its usage and
 * whether it declares an output report; isSettingsInterface then judges that list. The descriptors
 * are hand-built byte tables, joined and given report ids to form interfaces with several
 * collections. Any malformed or truncated input must still end the parse within its bounds.
 */
#include "device/linux/hid_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fsprog {
namespace {

// The HID_ID line is found among other lines, and each field is hex: 0003 gives bus 3, 00002C7E
// gives vendor 0x2C7E.
TEST(ParseHidIdLine, ReadsTheKernelsUeventLine) {
  HidIds ids;
  ASSERT_TRUE(
      parseHidIdLine("DRIVER=hid-generic\nHID_ID=0003:00002C7E:00003102\n"
                     "HID_NAME=Foot Switch\nHID_PHYS=usb-0000:00:14.0-2/input1\n"
                     "MODALIAS=hid:b0003g0001v00002C7Ep00003102\n",
                     ids));
  EXPECT_EQ(ids.bus, 0x3u);
  EXPECT_EQ(ids.vendor, 0x2C7Eu);
  EXPECT_EQ(ids.product, 0x3102u);
  // The same ids object is read again and overwritten. A final line without a line feed and
  // lower-case digits are both accepted.
  ASSERT_TRUE(parseHidIdLine("HID_ID=0005:0000046d:0000b01a", ids));  // no line feed, lower case
  EXPECT_EQ(ids.vendor, 0x046Du);
  EXPECT_EQ(ids.product, 0xB01Au);
}

// Each line must fail: a missing or empty field, a non-hex digit, a value over 32 bits, or a key
// that does not start the line exactly.
TEST(ParseHidIdLine, RefusesMalformedLines) {
  const char* const bad[] = {
      "",
      "DRIVER=hid-generic\n",
      "HID_ID=0003:00002C7E\n",
      "HID_ID=0003:00002C7E:\n",
      "HID_ID=0003::00003102\n",
      "HID_ID=0003:2C7G:3102\n",
      "HID_ID=0003:100002C7E:3102\n",  // more than 32 bits
      " HID_ID=0003:00002C7E:00003102\n",
      "XHID_ID=0003:00002C7E:00003102\n",
  };
  for (const char* text : bad) {
    HidIds ids;
    EXPECT_FALSE(parseHidIdLine(text, ids)) << text;
  }
}

using Bytes = std::vector<std::uint8_t>;

// Concatenates the parts in order, so several collections form one descriptor.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Whole descriptors as devices send them.
const Bytes kVendorWithOutput = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x07,        //   Report Count (7)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output
    0xC0,              // End Collection
};
const Bytes kVendorInputFeature = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
    0x08, 0x95, 0x07, 0x09, 0x01, 0x81, 0x02,  // Input
    0x09, 0x01, 0xB1, 0x02,                    // Feature
    0xC0,
};
// A boot keyboard with its LED output report.
const Bytes kKeyboardWithLeds = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,              // Generic Desktop, Keyboard, Application
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,              //   modifier keys
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08,  //
    0x81, 0x02,                                      //   Input: modifier bits
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08,              //   5 bits on the LED page
    0x19, 0x01, 0x29, 0x05, 0x91, 0x02,              //   Output: the LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              //   Output: padding
    0xC0,
};
// A Consumer Control collection with report id 2: media keys, input only.
const Bytes kConsumerControl = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,  // Consumer, Consumer Control, Application
    0x85, 0x02,                          //   Report ID (2)
    0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A,
    0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00,  //   Input: one usage
    0xC0,
};
const Bytes kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,  // Generic Desktop, Mouse, Application
    0x09, 0x01, 0xA1, 0x00,              //   Pointer, Physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00,
    0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,  //     buttons
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0xC0, 0xC0,
};

// The collection with a Report ID item right after its Collection item.
Bytes withReportId(std::uint8_t id, const Bytes& collection) {
  // Copies the bytes and adds 85 id after the first A1 01 pair. In kKeyboardWithLeds that pair
  // sits at offsets 4 and 5, so 85 01 lands at offset 6. A collection without such a pair comes
  // back unchanged.
  Bytes bytes;
  bool inserted = false;
  for (std::size_t i = 0; i < collection.size(); ++i) {
    bytes.push_back(collection[i]);
    if (!inserted && i > 0 && collection[i - 1] == 0xA1 && collection[i] == 0x01) {
      bytes.push_back(0x85);
      bytes.push_back(id);
      inserted = true;
    }
  }
  return bytes;
}

// The verdict for a whole descriptor: parse it, then apply the rule to its collections.
bool takesSettings(const Bytes& bytes) {
  return isSettingsInterface(parseTopLevelCollections(bytes.data(), bytes.size()));
}

// As the cases show, a top-level vendor collection with a real output report makes an interface
// the settings one; keyboard, keypad, pointer, mouse and consumer collections never do. The first
// Usage before the Collection item names it, and an extended usage carries its own page. A report
// count of 0 declares nothing, and an output outside any collection or nested under another
// top-level one does not count for a vendor collection.
TEST(SettingsInterfaceRule, OneVerdictPerDescriptor) {
  struct Case {
    const char* what;
    Bytes descriptor;
    bool takesSettings;
  };
  const Case cases[] = {
      {"vendor collection with an output report", kVendorWithOutput, true},
      {"vendor collection with input and feature reports only", kVendorInputFeature, false},
      {"keyboard with LEDs: its Output item does not count", kKeyboardWithLeds, false},
      {"keyboard and consumer control",
       join({withReportId(1, kKeyboardWithLeds), kConsumerControl}), false},
      {"keyboard and vendor collection, with report ids",
       join({withReportId(1, kKeyboardWithLeds), withReportId(3, kVendorWithOutput)}), true},
      {"mouse", kMouse, false},
      {"keypad (Generic Desktop 7) with an output",
       {0x05, 0x01, 0x09, 0x07, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0},
       false},
      {"pointer (Generic Desktop 1) with an output",
       {0x05, 0x01, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0},
       false},
      {"usage given twice: the first one names the collection (Keyboard, then vendor)",
       {0x05, 0x01, 0x09, 0x06, 0x09, 0x00, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0},
       false},
      {"usage given twice: the first one names the collection (vendor, then Keyboard)",
       {0x05, 0x01, 0x09, 0x00, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0},
       true},
      {"extended usage: its own page (Generic Desktop Keyboard) beats the vendor page",
       {0x06, 0x00, 0xFF, 0x0B, 0x06, 0x00, 0x01, 0x00, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91,
        0x02, 0xC0},
       false},
      {"extended usage on a vendor page under a Generic Desktop page",
       {0x05, 0x01, 0x0B, 0x06, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02,
        0xC0},
       true},
      {"Output item of size 0 declares nothing",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x00, 0x91, 0x02, 0xC0},
       false},
      {"Output item outside any collection",
       {0x06, 0x00, 0xFF, 0x75, 0x08, 0x95, 0x07, 0x91, 0x02, 0x09, 0x01, 0xA1, 0x01, 0xC0},
       false},
      {"Output in a vendor collection nested in a mouse belongs to the mouse",
       join({{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01}, kVendorWithOutput, {0xC0}}), false},
      {"a Push/Pop pair restores the report size",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0xA4, 0x95, 0x00, 0xB4,
        0x91, 0x02, 0xC0},
       true},
      {"a long item is skipped whole", join({{0xFE, 0x02, 0x10, 0xAA, 0xBB}, kVendorWithOutput}),
       true},
      {"no collection at all", {}, false},
      {"truncated inside the vendor collection, after its Output item",
       Bytes(kVendorWithOutput.begin(), kVendorWithOutput.end() - 1), true},
      {"truncated before the Output item's data byte",
       Bytes(kVendorWithOutput.begin(), kVendorWithOutput.end() - 2), false},
      {"truncated extended usage", {0x06, 0x00, 0xFF, 0x0B, 0x01, 0x00}, false},
      {"a long item that runs past the end", {0xFE, 0x05, 0x00, 0x01}, false},
      {"only End Collection items", Bytes(100, 0xC0), false},
  };
  // A descriptor cut inside a collection still yields that collection once its Output item is
  // complete. A cut item, or a long item running past the end, adds nothing.
  for (const Case& c : cases) {
    Bytes exact(c.descriptor);  // a heap block of exactly that size
    EXPECT_EQ(takesSettings(exact), c.takesSettings) << c.what;
  }
}

// Collections come out in descriptor order, and the report id items added by withReportId change
// neither usage page nor usage.
TEST(SettingsInterfaceRule, CollectionsCarryTheKernelsUsage) {
  const Bytes bytes = join(
      {withReportId(1, kKeyboardWithLeds), kConsumerControl, withReportId(3, kVendorWithOutput)});
  const std::vector<HidCollection> collections =
      parseTopLevelCollections(bytes.data(), bytes.size());
  ASSERT_EQ(collections.size(), 3u);
  EXPECT_EQ(collections[0].usagePage, 0x01u);
  EXPECT_EQ(collections[0].usage, 0x06u);
  EXPECT_TRUE(collections[0].hasOutputReport);  // the LEDs; the rule passes over it
  EXPECT_EQ(collections[1].usagePage, 0x0Cu);
  EXPECT_EQ(collections[1].usage, 0x01u);
  EXPECT_FALSE(collections[1].hasOutputReport);
  EXPECT_EQ(collections[2].usagePage, 0xFF00u);
  EXPECT_EQ(collections[2].usage, 0x01u);
  EXPECT_TRUE(collections[2].hasOutputReport);
}

TEST(SettingsInterfaceRule, AnyBytesEndTheParseWithinBounds) {
  // Every prefix of a real descriptor and pseudo-random bytes: each call must
  // return without reading past the end (the sanitizer build checks that),
  // and a prefix never yields more collections than the whole.
  const Bytes whole = join({kKeyboardWithLeds, kConsumerControl, kVendorWithOutput});
  // No cut of the whole may yield more than its three collections.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_LE(parseTopLevelCollections(prefix.data(), prefix.size()).size(), 3u) << cut;
  }
  // A fixed seed gives the same noise on every run. Only the top byte of each step is kept, since
  // the low bits of this linear congruential generator repeat with short periods.
  std::uint32_t seed = 12345;
  Bytes noise;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  const std::vector<HidCollection> found = parseTopLevelCollections(noise.data(), noise.size());
  // Each top-level collection takes at least its two-byte Collection item.
  EXPECT_LE(found.size(), noise.size() / 2);
}

}  // namespace
}  // namespace fsprog
