#include "device/web/browser_collections.h"

namespace fsprog {
namespace {

constexpr std::uint32_t kKeyboardPage = 0x07;
// The system control usages of the Generic Desktop page, in two runs:
// System Control to System Warm Restart, System Dock to System Display Swap.
constexpr std::uint32_t kSystemControlFirst = 0x80;
constexpr std::uint32_t kSystemControlLast = 0x8F;
constexpr std::uint32_t kSystemDockFirst = 0xA0;
constexpr std::uint32_t kSystemDisplaySwap = 0xB6;

}  // namespace

bool isBrowserProtectedCollection(const HidCollection& collection) {
  if (collection.usagePage == kKeyboardPage || isSystemInputCollection(collection)) return true;
  if (collection.usagePage != kGenericDesktopPage) return false;
  const std::uint32_t usage = collection.usage;
  return (usage >= kSystemControlFirst && usage <= kSystemControlLast) ||
         (usage >= kSystemDockFirst && usage <= kSystemDisplaySwap);
}

}  // namespace fsprog
