#include "device/interface_rule.h"

#include <algorithm>

namespace fsprog {
namespace {

constexpr std::uint32_t kGenericDesktopPage = 0x01;
// Generic Desktop usages that every system claims for its own input:
// Windows keeps these collections to itself, browsers hide them.
constexpr std::uint32_t kPointerUsage = 0x01;
constexpr std::uint32_t kMouseUsage = 0x02;
constexpr std::uint32_t kKeyboardUsage = 0x06;
constexpr std::uint32_t kKeypadUsage = 0x07;
constexpr std::uint32_t kKeyboardPage = 0x07;
// The system control usages of the Generic Desktop page, in two runs:
// System Control to System Warm Restart, System Dock to System Display Swap.
constexpr std::uint32_t kSystemControlFirst = 0x80;
constexpr std::uint32_t kSystemControlLast = 0x8F;
constexpr std::uint32_t kSystemDockFirst = 0xA0;
constexpr std::uint32_t kSystemDisplaySwap = 0xB6;

bool isSystemInput(const HidCollection& collection) {
  if (collection.usagePage != kGenericDesktopPage) return false;
  switch (collection.usage) {
    case kPointerUsage:
    case kMouseUsage:
    case kKeyboardUsage:
    case kKeypadUsage:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isSettingsCollection(const HidCollection& collection) {
  return collection.hasOutputReport && !isSystemInput(collection);
}

bool isSettingsInterface(const std::vector<HidCollection>& collections) {
  return std::any_of(collections.begin(), collections.end(), isSettingsCollection);
}

bool isBrowserProtectedCollection(const HidCollection& collection) {
  if (collection.usagePage == kKeyboardPage || isSystemInput(collection)) return true;
  if (collection.usagePage != kGenericDesktopPage) return false;
  const std::uint32_t usage = collection.usage;
  return (usage >= kSystemControlFirst && usage <= kSystemControlLast) ||
         (usage >= kSystemDockFirst && usage <= kSystemDisplaySwap);
}

}  // namespace fsprog
