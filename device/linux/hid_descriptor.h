#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "device/interface_rule.h"

namespace fsprog {

struct HidIds {
  std::uint32_t bus = 0;
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
};

// Reads the "HID_ID=BBBB:VVVVVVVV:PPPPPPPP" line of a sysfs uevent file
// (hexadecimal, as the kernel writes it). False when there is no such line or
// it is malformed.
bool parseHidIdLine(std::string_view uevent, HidIds& ids);

// The top-level application collections of a HID report descriptor, in order,
// each with the usage the kernel gives it and whether an Output item of
// non-zero size lies inside it. Any bytes are accepted: a truncated item ends
// the parse, and the collections met before it are returned as far as read.
std::vector<HidCollection> parseTopLevelCollections(const std::uint8_t* descriptor,
                                                    std::size_t size);

}  // namespace fsprog
