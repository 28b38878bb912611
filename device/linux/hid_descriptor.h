#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "device/interface_rule.h"

namespace fsprog {

// The bus type and USB ids of a HID device, as its uevent file gives them.
struct HidIds {
  std::uint32_t bus = 0;
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
};

// Reads the "HID_ID=BBBB:VVVVVVVV:PPPPPPPP" line of a sysfs uevent file
// (hexadecimal, as the kernel writes it). False when there is no such line or
// it is malformed.
bool parseHidIdLine(std::string_view uevent, HidIds& ids);

// The top-level application collections of a report descriptor, in order, with the usage the
// kernel gives each and whether an Output item of non-zero size lies inside. Any bytes: a
// truncated item ends the parse, and what was read before it counts.
std::vector<HidCollection> parseTopLevelCollections(const std::uint8_t* descriptor,
                                                    std::size_t size);

}  // namespace fsprog
