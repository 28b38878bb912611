/*
 * Checks isBrowserProtectedCollection against a table of usage page and usage pairs, each tried
 * with and without an output report, so the answer must depend on page and usage alone.
 */
#include "device/web/browser_collections.h"

#include <gtest/gtest.h>

namespace fsprog {
namespace {

TEST(BrowserProtectedCollections, ChromiumsSetAndNothingElse) {
  struct Case {
    const char* what;
    std::uint32_t usagePage;
    std::uint32_t usage;
    bool isProtected;
  };
  // On the Generic Desktop page the table marks 0x80 to 0x8F and 0xA0 to 0xB6 protected and tests
  // the usages just outside each run; the same usage numbers on the Consumer page and a vendor
  // page stay open.
  const Case cases[] = {
      {"Keyboard/Keypad page, any usage", 0x07, 0x00, true},
      {"Keyboard/Keypad page, a key usage", 0x07, 0xE1, true},
      {"Generic Desktop pointer", 0x01, 0x01, true},
      {"Generic Desktop mouse", 0x01, 0x02, true},
      {"Generic Desktop joystick: open", 0x01, 0x04, false},
      {"Generic Desktop game pad: open", 0x01, 0x05, false},
      {"Generic Desktop keyboard", 0x01, 0x06, true},
      {"Generic Desktop keypad", 0x01, 0x07, true},
      {"Generic Desktop multi-axis controller: open", 0x01, 0x08, false},
      {"last usage before System Control: open", 0x01, 0x7F, false},
      {"System Control", 0x01, 0x80, true},
      {"System Warm Restart", 0x01, 0x8F, true},
      {"D-pad Up, between the two runs: open", 0x01, 0x90, false},
      {"last usage before System Dock: open", 0x01, 0x9F, false},
      {"System Dock", 0x01, 0xA0, true},
      {"System Display Swap", 0x01, 0xB6, true},
      {"System Display LCD Autoscale, after the run: open", 0x01, 0xB7, false},
      {"system control usage on the Consumer page: open", 0x0C, 0x80, false},
      {"Consumer Control: open", 0x0C, 0x01, false},
      {"keyboard usage on a vendor page: open", 0xFF00, 0x06, false},
      {"vendor page: open", 0xFF00, 0x01, false},
  };
  for (const Case& c : cases) {
    for (bool output : {false, true}) {
      HidCollection collection;
      collection.usagePage = c.usagePage;
      collection.usage = c.usage;
      collection.hasOutputReport = output;
      // The message names the failing case and whether it had an output report.
      EXPECT_EQ(isBrowserProtectedCollection(collection), c.isProtected)
          << c.what << (output ? ", with an output report" : "");
    }
  }
}

}  // namespace
}  // namespace fsprog
