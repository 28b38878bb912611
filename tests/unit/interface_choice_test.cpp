// Which interface a name in FSPROG_DEVICE chooses: the hidraw node of Linux,
// the device interface path of Windows.
#include "device/interface_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace fsprog {
namespace {

TEST(NamesHidrawNode, TheNodeOrItsDevPathAndNothingElse) {
  struct Case {
    std::string name;
    bool namesHidraw3;
  };
  const Case cases[] = {
      {"hidraw3", true},
      {"/dev/hidraw3", true},
      // The kernel's spelling only: no other number, no padding, no sign.
      {"hidraw30", false},
      {"hidraw03", false},
      {"hidraw+3", false},
      {"hidraw", false},
      {"/dev/hidraw", false},
      {"3", false},
      {"HIDRAW3", false},
      // No path but the node's own directory, and that spelled plainly: a
      // name never leads anywhere else, not even to the same node.
      {"/dev/../dev/hidraw3", false},
      {"/dev//hidraw3", false},
      {"dev/hidraw3", false},
      {"./hidraw3", false},
      {"/dev/hidraw3/", false},
      {"/sys/class/hidraw/hidraw3", false},
      {"../../etc/hidraw3", false},
      {"hidraw3/../../etc/passwd", false},
      // Blanks and control characters are part of the name.
      {" hidraw3", false},
      {"hidraw3\n", false},
      {"", false},
      {"hidraw" + std::string(4096, '3'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesHidrawNode(c.name, "hidraw3"), c.namesHidraw3) << '"' << c.name << '"';
  }
  EXPECT_TRUE(namesHidrawNode("hidraw0", "hidraw0"));
  EXPECT_TRUE(namesHidrawNode("/dev/hidraw12", "hidraw12"));
  EXPECT_FALSE(namesHidrawNode("hidraw1", "hidraw12"));
  // A node that is no hidraw node is never named, whatever the name.
  EXPECT_FALSE(namesHidrawNode("../x", "../x"));
  EXPECT_FALSE(namesHidrawNode("", ""));
}

TEST(NamesInterfacePath, ThePathInAnyCaseOfItsLetters) {
  const std::wstring path = L"\\\\?\\hid#vid_2c7e&pid_3102&mi_01#7&2a3b&0&0000#{4d1e55b2-f16f}";
  struct Case {
    std::wstring name;
    bool namesIt;
  };
  const Case cases[] = {
      {path, true},
      {L"\\\\?\\HID#VID_2C7E&PID_3102&MI_01#7&2A3B&0&0000#{4D1E55B2-F16F}", true},
      // The same interface in other words is not the path.
      {L"HID\\VID_2C7E&PID_3102&MI_01\\7&2A3B&0&0000", false},
      {path.substr(4), false},  // without "\\?\"
      {path + L" ", false},
      {path.substr(0, path.size() - 1), false},
      // The foot switch's other interface.
      {L"\\\\?\\hid#vid_2c7e&pid_3102&mi_00#7&2a3b&0&0000#{4d1e55b2-f16f}", false},
      {L"", false},
      {std::wstring(40000, L'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesInterfacePath(c.name, path), c.namesIt) << c.name.size() << " characters";
  }
  // Letters fold; other characters must be the same.
  EXPECT_TRUE(namesInterfacePath(L"A[z]@", L"a[Z]@"));
  EXPECT_FALSE(namesInterfacePath(L"a{", L"A["));  // '[' and '{' differ by 32 too
  EXPECT_FALSE(namesInterfacePath(L"", L""));
}

}  // namespace
}  // namespace fsprog
