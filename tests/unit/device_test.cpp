// Device discovery, the report channel and the load protocol, run against a
// fake platform that records every call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/channel.h"
#include "device/discovery.h"
#include "device/protocol.h"
#include "fakes.h"

namespace fsprog {
namespace {

using testing::FakeHid;
using testing::hex;
using Strings = std::vector<std::string>;

// Two interfaces of one product with their ids in lower case, as the lookup pattern for product
// 3102 expects. They differ only in the mi_ part, so both match and the order of the path list
// decides which one is met first.
const std::wstring kKeyboard = L"\\\\?\\hid#vid_2c7e&pid_3102&mi_00#7&1&0&0000#{4d1e55b2}";
const std::wstring kSettings = L"\\\\?\\hid#vid_2c7e&pid_3102&mi_01#7&2&0&0000#{4d1e55b2}";
// Same vendor, other product id: the listing pattern finds it because it ends after pid_, but the
// lookup for 3102 never does.
const std::wstring kOtherModel = L"\\\\?\\hid#vid_2c7e&pid_3103#8&0#{4d1e55b2}";
// The ids of kKeyboard in upper case. Matching is case-sensitive, so both patterns skip this path.
const std::wstring kCapitals = L"\\\\?\\HID#VID_2C7E&PID_3102#9&0#{4d1e55b2}";
// Another vendor id, so no pattern in these tests matches it.
const std::wstring kMouse = L"\\\\?\\hid#vid_046d&pid_c077#1&0#{4d1e55b2}";

class DeviceTest : public ::testing::Test {
 protected:
  // Every test starts from a reset state with product 3102 set, the id the lookup pattern is built
  // from.
  void SetUp() override {
    state.reset();
    state.productId = 0x3102;
  }
  LoadState state;
  StringConsole console;
  FakeHid hid;
};

// Ids are written as lower-case hex with the product padded to four digits, so 0 becomes pid_0000.
// The listing pattern stops right after pid_, so it matches every product of the vendor.
TEST_F(DeviceTest, PatternsCarryLowerCaseIds) {
  EXPECT_EQ(listingPattern(0x2C7E), L"vid_2c7e&pid_");
  EXPECT_EQ(lookupPattern(0x2C7E, 0x3101), L"vid_2c7e&pid_3101");
  EXPECT_EQ(lookupPattern(0x2C7E, 0), L"vid_2c7e&pid_0000");
  // Ids wider than 16 bits are formatted whole and so match no real path.
  EXPECT_EQ(lookupPattern(0x12C7E, -1), L"vid_12c7e&pid_ffffffff");
}

// Collections as the fake describes an interface: usage page, usage, and whether an output report
// is declared.
const HidCollection kKeyboardWithLeds{0x01, 0x06, true};
const HidCollection kVendorWithOutput{0xFF00, 0x01, true};
const HidCollection kVendorInputOnly{0xFF00, 0x01, false};

// Trace: the mouse and capitals paths miss the pattern. kKeyboard matches, has no collections in
// the fake and fails its probe. kSettings matches and passes, so the result is 1, path holds
// kSettings and nothing is printed.
TEST_F(DeviceTest, LookupTakesTheFirstMatchingPathThatPassesTheProbe) {
  hid.paths = {kMouse, kCapitals, kKeyboard, kSettings};
  hid.probeFails = {kKeyboard};
  std::wstring path;
  EXPECT_EQ(findDevicePath(state, console, hid, path), 1);
  EXPECT_EQ(path, kSettings);
  EXPECT_EQ(console.text, "");
  // Paths without the pattern (capitals included) are never probed. Where the
  // system cannot describe the collections, the write probe alone decides.
  const std::string keyboard = FakeHid::narrow(kKeyboard);
  const std::string settings = FakeHid::narrow(kSettings);
  EXPECT_EQ(hid.calls, (Strings{"enumerate", "describe " + keyboard, "probe " + keyboard,
                                "describe " + settings, "probe " + settings}));
}

// Only the keyboard node's collections change per case. kSettings always holds a vendor collection
// with output, so every lookup succeeds, and the case only decides whether kKeyboard, listed
// first, is taken.
TEST_F(DeviceTest, TheSettingsRuleComesBeforeTheWriteProbe) {
  struct Case {
    const char* what;
    std::vector<HidCollection> keyboardNode;  // what the first matching path holds
    bool keyboardTaken;
  };
  const Case cases[] = {
      {"a keyboard with LEDs is passed over unopened", {kKeyboardWithLeds}, false},
      {"an interface without collections is passed over", {}, false},
      {"input only: nothing to write to", {kVendorInputOnly}, false},
      {"a keyboard beside a vendor collection takes it",
       {kKeyboardWithLeds, kVendorWithOutput},
       true},
  };
  const std::string keyboard = FakeHid::narrow(kKeyboard);
  for (const Case& c : cases) {
    // Each case gets a fresh fake so that its call log and counts start empty.
    FakeHid fake;
    fake.paths = {kKeyboard, kSettings};
    fake.collections = {{kKeyboard, c.keyboardNode}, {kSettings, {kVendorWithOutput}}};
    std::wstring path;
    StringConsole out;
    EXPECT_EQ(findDevicePath(state, out, fake, path), 1) << c.what;
    EXPECT_EQ(path, c.keyboardTaken ? kKeyboard : kSettings) << c.what;
    // A refused interface is never probed, because the rule is applied before any handle is
    // opened.
    EXPECT_EQ(fake.count("probe " + keyboard), c.keyboardTaken ? 1 : 0) << c.what;
    // The listing shows exactly the interfaces a load would take.
    StringConsole listing;
    // The listing prints one line per interface that passes, so it shows two identical lines when
    // both interfaces of 3102 are taken.
    listDevices(state, listing, fake);
    EXPECT_EQ(listing.text, c.keyboardTaken ? "Korvane PID=3102 is Connected\n"
                                              "Korvane PID=3102 is Connected\n"
                                            : "Korvane PID=3102 is Connected\n")
        << c.what;
  }
  // Only interfaces that the rule refuses: as if the probe had failed.
  FakeHid keyboardOnly;
  keyboardOnly.paths = {kKeyboard};
  keyboardOnly.collections = {{kKeyboard, {kKeyboardWithLeds}}};
  std::wstring path;
  StringConsole out;
  EXPECT_EQ(findDevicePath(state, out, keyboardOnly, path), 0);
  EXPECT_EQ(out.text, "Can not connect to Device\n");
  EXPECT_EQ(keyboardOnly.count("probe"), 0);
}

// Each failure returns 0 with its own message: the HID class cannot be listed, no path matches
// (upper-case ids and other products included), or a matching path fails the probe.
TEST_F(DeviceTest, LookupFailures) {
  struct Case {
    const char* what;
    bool classAvailable;
    std::vector<std::wstring> paths;
    bool probeFails;
    const char* message;
  };
  const Case cases[] = {
      {"no HID class", false, {kSettings}, false, "Can not find Device\n"},
      {"no interface", true, {}, false, "Device not found !\n"},
      {"ids in capitals", true, {kCapitals}, false, "Device not found !\n"},
      {"another product id", true, {kOtherModel, kMouse}, false, "Device not found !\n"},
      {"probe fails", true, {kSettings}, true, "Can not connect to Device\n"},
  };
  for (const Case& c : cases) {
    FakeHid fake;
    fake.classAvailable = c.classAvailable;
    fake.paths = c.paths;
    if (c.probeFails) fake.probeFails = {kSettings};
    StringConsole out;
    std::wstring path;
    EXPECT_EQ(findDevicePath(state, out, fake, path), 0) << c.what;
    EXPECT_EQ(out.text, c.message) << c.what;
  }
}

// The vendor pattern finds both 3102 and 3103. kKeyboard fails its probe and is left out, while
// kSettings still gives 3102 its one line.
TEST_F(DeviceTest, ListingShowsEveryFootSwitchOfTheVendor) {
  hid.paths = {kMouse, kKeyboard, kSettings, kOtherModel, kCapitals};
  hid.probeFails = {kKeyboard};
  listDevices(state, console, hid);
  EXPECT_EQ(console.text, "Korvane PID=3102 is Connected\nKorvane PID=3103 is Connected\n");
}

// The PID shown is the text after the first pid_ in the path. A short id is shown as it is, an
// empty one as nothing, and a second match further on is never looked at.
TEST_F(DeviceTest, ListingCutsThePidTextBehindTheFirstMatch) {
  const std::vector<std::wstring> paths[] = {
      {L"x#vid_2c7e&pid_31"}, {L"x#vid_2c7e&pid_"}, {L"vid_2c7e&pid_3101#vid_2c7e&pid_3103"}};
  const char* const expected[] = {"Korvane PID=31 is Connected\n", "Korvane PID= is Connected\n",
                                  "Korvane PID=3101 is Connected\n"};
  for (int i = 0; i < 3; ++i) {
    FakeHid fake;
    fake.paths = paths[i];
    StringConsole out;
    listDevices(state, out, fake);
    EXPECT_EQ(out.text, expected[i]);
  }
}

// When no path passes, a single not-found line is printed. Without the HID class only the class
// message appears.
TEST_F(DeviceTest, ListingFailures) {
  hid.paths = {kSettings, kMouse};
  hid.probeFails = {kSettings};
  listDevices(state, console, hid);
  EXPECT_EQ(console.text, "Korvane not found !\n");

  FakeHid noClass;
  noClass.classAvailable = false;
  StringConsole out;
  listDevices(state, out, noClass);
  EXPECT_EQ(out.text, "Can not find Device\n");  // and nothing else
}

// A console that notes its flushes among the platform's calls.
class FlushRecordingConsole : public StringConsole {
 public:
  // Shares the fake's call vector by reference, so each flush lands in order among the platform
  // calls. The vector must outlive this console.
  explicit FlushRecordingConsole(Strings& calls) : calls_(calls) {}
  void flush() override { calls_.push_back("flush"); }

 private:
  Strings& calls_;
};

// The first write runs the whole lookup, opens the path, flushes, waits 800 and only then writes.
// The second write reuses the open handle with no lookup and no wait.
TEST_F(DeviceTest, ChannelOpensOnTheFirstWriteOnly) {
  hid.paths = {kSettings};
  FlushRecordingConsole flushing(hid.calls);
  ReportChannel channel(hid);
  OutputFrame frame{0, 0x80};
  EXPECT_EQ(channel.writeFrame(frame, state, flushing), WriteOk);
  EXPECT_EQ(channel.writeFrame(frame, state, flushing), WriteOk);
  EXPECT_TRUE(channel.isOpen());
  const std::string settings = FakeHid::narrow(kSettings);
  // The console is flushed right before the pause, so that its messages show.
  EXPECT_EQ(hid.calls, (Strings{"enumerate", "describe " + settings, "probe " + settings,
                                "open " + settings, "flush", "sleep 800", "write", "write"}));
  channel.close();
  EXPECT_FALSE(channel.isOpen());
  EXPECT_EQ(hid.openHandles, 0);
  channel.close();  // closing twice closes once
  EXPECT_EQ(std::count(hid.calls.begin(), hid.calls.end(), "close"), 1);
}

// Leaving the scope destroys the channel, and its destructor must close the handle it opened.
TEST_F(DeviceTest, ChannelClosesItsHandleOnEveryWayOut) {
  hid.paths = {kSettings};
  {
    ReportChannel channel(hid);
    EXPECT_EQ(channel.writeFrame(OutputFrame{}, state, console), WriteOk);
    EXPECT_EQ(hid.openHandles, 1);
  }
  EXPECT_EQ(hid.openHandles, 0);
  EXPECT_EQ(hid.calls.back(), "close");
}

TEST_F(DeviceTest, ChannelResultCodes) {
  OutputFrame frame{};
  {  // no device: 11, no wait, still closed; the next write looks again
    FakeHid fake;
    ReportChannel channel(fake);
    EXPECT_EQ(channel.writeFrame(frame, state, console), DeviceNotFound);
    EXPECT_EQ(channel.writeFrame(frame, state, console), DeviceNotFound);
    EXPECT_EQ(fake.calls, (Strings{"enumerate", "enumerate"}));
    // A failed lookup prints its message once per write.
    EXPECT_EQ(console.text, "Device not found !\nDevice not found !\n");
    EXPECT_FALSE(channel.isOpen());
  }
  {  // found but not openable: 10 after the wait, still closed
    FakeHid fake;
    fake.paths = {kSettings};
    fake.openFails = {kSettings};
    console.text.clear();
    ReportChannel channel(fake);
    // OpenFailed is returned only after the wait, and unlike a missing device it prints nothing.
    EXPECT_EQ(channel.writeFrame(frame, state, console), OpenFailed);
    EXPECT_EQ(fake.calls.back(), "sleep 800");
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(console.text, "");
  }
  {  // short write: 1; failed write: 2; the channel stays open either way
    FakeHid fake;
    fake.paths = {kSettings};
    // Writes are counted from 1: the first comes back short, the second fails and the third
    // succeeds. None of these closes the channel or starts a new lookup.
    fake.shortWriteNumber = 1;
    fake.failWriteNumber = 2;
    ReportChannel channel(fake);
    EXPECT_EQ(channel.writeFrame(frame, state, console), WriteShort);
    EXPECT_EQ(channel.writeFrame(frame, state, console), WriteFailed);
    EXPECT_EQ(channel.writeFrame(frame, state, console), WriteOk);
    EXPECT_TRUE(channel.isOpen());
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "enumerate"), 1);
    channel.close();
    EXPECT_EQ(fake.openHandles, 0);
  }
}

// The protocol over a run of records: each entry is a record frame and the
// switch-changed flag, with currentSwitch set as the interpreter would.
struct Record {
  OutputFrame frame;
  // 1 when the line moved the current switch, else 0. The sender reads it to decide whether to end
  // a group.
  int switchChanged;
};

// Each protocol test starts with only kSettings present, so the sender's first write can open it.
class ProtocolTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    hid.paths = {kSettings};
  }
  int send(const Record& record) {
    // Byte 1 with its high bit clear is a key record whose low nibble is the switch, so 0x12 sets
    // switch 2. PID frames such as 0x80 leave currentSwitch alone, as the interpreter does.
    if ((record.frame[1] & 0x80) == 0) state.currentSwitch = record.frame[1] & 0x0F;
    return sender.sendRecord(record.frame, record.switchChanged);
  }
  static Record key(int mode, int switchNumber, int code, int changed) {
    // Byte 1 is mode times 16 plus switch, so mode 2 and switch 1 give 0x21. Byte 2 is the code.
    return {
        {0, static_cast<std::uint8_t>(mode * 16 + switchNumber), static_cast<std::uint8_t>(code)},
        changed};
  }
  static Record pid() { return {{0, 0x80}, 0}; }

  // The sender keeps state, console and hid, which live in the base class and so exist before it
  // is built.
  LoadSender sender{state, console, hid};
};

// Expected frames as the hex helper writes them, eight bytes each.
const char* const kPidFrame = "00 80 00 00 00 00 00 00";
const char* const kGroupEnd = "00 8E 00 00 00 00 00 00";
const char* const kEmpty = "00 00 00 00 00 00 00 00";
const char* const kSave = "00 EE 8E 00 00 00 00 00";
const char* const kClosing = "00 8C 00 00 00 00 00 00";

// Trace: the first key line sets switch 1 with no group open, so no group end is sent. The mode-2
// line keeps switch 1. The switch-2 line ends the group first. The closing run then adds save,
// empty, group end, empty, closing, empty, empty.
TEST_F(ProtocolTest, TwelveFrameExample) {
  EXPECT_EQ(send(pid()), 0);
  EXPECT_EQ(send(key(1, 1, 0x04, 1)), 0);  // no group open yet
  EXPECT_EQ(send(key(2, 1, 0x05, 0)), 0);
  EXPECT_EQ(send(key(1, 2, 0x06, 1)), 0);
  sender.sendClosingFrames();
  EXPECT_EQ(hex(hid.frames),
            (Strings{kPidFrame, "00 11 04 00 00 00 00 00", "00 21 05 00 00 00 00 00", kGroupEnd,
                     "00 12 06 00 00 00 00 00", kSave, kEmpty, kGroupEnd, kEmpty, kClosing, kEmpty,
                     kEmpty}));
}

// With saving off and the default table on, the closing run keeps its seven frames. 8D stands
// where the save frame was, and 8F replaces both the first empty frame and the closing frame.
TEST_F(ProtocolTest, NoSaveAndDefaultTable) {
  state.saveSettings = 0;
  state.defaultTable = 1;
  send(pid());
  send(key(1, 1, 0x04, 1));
  sender.sendClosingFrames();
  EXPECT_EQ(hex(hid.frames),
            (Strings{kPidFrame, "00 11 04 00 00 00 00 00", "00 8D 00 00 00 00 00 00",
                     "00 8F 00 00 00 00 00 00", kGroupEnd, kEmpty, "00 8F 00 00 00 00 00 00",
                     kEmpty, kEmpty}));
}

// No key line means no group was opened, so the closing run has no group end: five frames follow
// the PID frame.
TEST_F(ProtocolTest, OnlyAPidLine) {
  send(pid());
  sender.sendClosingFrames();
  EXPECT_EQ(hex(hid.frames), (Strings{kPidFrame, kSave, kEmpty, kClosing, kEmpty, kEmpty}));
}

// A changed switch ends the open group before its key frame is sent, except for switch 0. A PID
// frame between key lines neither ends nor opens a group.
TEST_F(ProtocolTest, GroupsFollowTheSwitches) {
  send(key(1, 1, 0x01, 1));
  send(key(1, 2, 0x02, 1));
  send(pid());  // between key lines: no group end, group stays open
  send(key(1, 1, 0x03, 1));
  send(key(1, 0, 0x04, 1));  // switch 0 joins the open group
  EXPECT_EQ(hex(hid.frames),
            (Strings{"00 11 01 00 00 00 00 00", kGroupEnd, "00 12 02 00 00 00 00 00", kPidFrame,
                     kGroupEnd, "00 11 03 00 00 00 00 00", "00 10 04 00 00 00 00 00"}));
  EXPECT_TRUE(sender.groupOpen());
}

// The second write, the group end, fails. sendRecord returns WriteFailed without sending the key
// frame, and the group still counts as open. The fake records the failed frame too.
TEST_F(ProtocolTest, FailureOnAGroupEndKeepsTheKeyFrameBack) {
  hid.failWriteNumber = 2;
  EXPECT_EQ(send(key(1, 1, 0x01, 1)), 0);
  EXPECT_EQ(send(key(1, 2, 0x02, 1)), WriteFailed);
  EXPECT_EQ(hex(hid.frames), (Strings{"00 11 01 00 00 00 00 00", kGroupEnd}));
  EXPECT_TRUE(sender.groupOpen());
}

// The write of the save frame fails, yet every later closing frame is still sent.
TEST_F(ProtocolTest, ClosingFramesIgnoreFailures) {
  send(pid());
  hid.failWriteNumber = 2;  // the save frame
  sender.sendClosingFrames();
  EXPECT_EQ(hex(hid.frames), (Strings{kPidFrame, kSave, kEmpty, kClosing, kEmpty, kEmpty}));
}

}  // namespace
}  // namespace fsprog
