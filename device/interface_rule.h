#pragma once

#include <cstdint>
#include <vector>

namespace fsprog {

// One top-level application collection of a HID interface, as every system
// can describe it: its usage and whether it declares an output report. A
// binding whose writes must match the report's length (Windows) counts only
// an output report of the frame's size.
struct HidCollection {
  std::uint32_t usagePage = 0;
  std::uint32_t usage = 0;
  bool hasOutputReport = false;
};

// The HID usage page of pointers, mice, keyboards and system controls.
inline constexpr std::uint32_t kGenericDesktopPage = 0x01;

// True for a keyboard, keypad, mouse or pointer collection of the Generic
// Desktop page: every system claims these for its own input.
bool isSystemInputCollection(const HidCollection& collection);

// True when the collection can take the load's output reports: it declares
// one, and it is no keyboard, keypad, mouse or pointer (systems keep those).
bool isSettingsCollection(const HidCollection& collection);

// True when at least one of an interface's top-level collections is a
// settings collection; false for none at all.
bool isSettingsInterface(const std::vector<HidCollection>& collections);

}  // namespace fsprog
