#include "device/interface_rule.h"

#include <algorithm>

namespace fsprog {
namespace {

// Generic Desktop usages that every system claims for its own input:
// Windows keeps these collections to itself, browsers hide them.
constexpr std::uint32_t kPointerUsage = 0x01;
constexpr std::uint32_t kMouseUsage = 0x02;
constexpr std::uint32_t kKeyboardUsage = 0x06;
constexpr std::uint32_t kKeypadUsage = 0x07;

}  // namespace

bool isSystemInputCollection(const HidCollection& collection) {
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

bool isSettingsCollection(const HidCollection& collection) {
  return collection.hasOutputReport && !isSystemInputCollection(collection);
}

bool isSettingsInterface(const std::vector<HidCollection>& collections) {
  return std::any_of(collections.begin(), collections.end(), isSettingsCollection);
}

}  // namespace fsprog
