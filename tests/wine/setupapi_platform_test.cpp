// The Windows binding against a real system: Wine's SetupAPI with its two
// virtual HID devices (mouse vid_845e&pid_0001, keyboard pid_0002), and
// ordinary files where the open, write and close calls need something that
// takes a write.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/channel.h"
#include "device/hid_platform.h"
#include "device/windows/hid_caps.h"

namespace fsprog {
namespace {

// The HID interface class, as SetupAPI spells it at the end of each path.
const std::wstring kHidClassSuffix = L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::wstring kMissingDevice = L"\\\\?\\hid#vid_2c7e&pid_3102#0&0000&0&0" + kHidClassSuffix;

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string describe(const std::vector<std::wstring>& paths) {
  std::string text;
  for (const std::wstring& path : paths) text += narrow(path) + "\n";
  return text;
}

// A scratch file in the temporary folder, removed at the end of the test.
class ScratchFile {
 public:
  ScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) != 0 && GetTempFileNameW(folder, L"fsp", 0, name) != 0) {
      path_ = name;
    }
  }
  ~ScratchFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::wstring& path() const { return path_; }

  std::string content() const {
    std::string bytes;
    HANDLE handle = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "<cannot be read>";
    char buffer[64];
    DWORD count = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count != 0) {
      bytes.append(buffer, count);
    }
    CloseHandle(handle);
    return bytes;
  }

 private:
  std::wstring path_;
};

class SetupApiPlatformTest : public ::testing::Test {
 protected:
  std::unique_ptr<HidPlatform> hid = createSystemHidPlatform();
};

TEST_F(SetupApiPlatformTest, EnumeratesTheHidInterfacesWithTheirPaths) {
  std::vector<std::wstring> paths;
  ASSERT_TRUE(hid->enumerateHidInterfaces(paths));
  // Wrong record sizes make SetupAPI refuse every member, and the list comes
  // back empty: both virtual devices must be there, each with a whole path.
  int mice = 0;
  int keyboards = 0;
  for (const std::wstring& path : paths) {
    EXPECT_EQ(path.rfind(L"\\\\?\\hid#", 0), 0u) << narrow(path);
    EXPECT_GT(path.size(), kHidClassSuffix.size());
    EXPECT_EQ(path.substr(path.size() - kHidClassSuffix.size()), kHidClassSuffix) << narrow(path);
    EXPECT_EQ(path.find(L'\0'), std::wstring::npos) << narrow(path);
    if (path.find(L"vid_845e&pid_0001#") != std::wstring::npos) ++mice;
    if (path.find(L"vid_845e&pid_0002#") != std::wstring::npos) ++keyboards;
  }
  EXPECT_EQ(mice, 1) << describe(paths);
  EXPECT_EQ(keyboards, 1) << describe(paths);
}

// Sets an environment variable for the length of a test; unset again after.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name_, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

std::wstring upperCase(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

TEST_F(SetupApiPlatformTest, FsprogDeviceLeavesOnlyTheNamedInterface) {
  std::vector<std::wstring> all;
  ASSERT_TRUE(hid->enumerateHidInterfaces(all));
  std::wstring mouse;
  for (const std::wstring& path : all) {
    if (path.find(L"vid_845e&pid_0001#") != std::wstring::npos) mouse = path;
  }
  ASSERT_FALSE(mouse.empty()) << describe(all);
  ASSERT_GT(all.size(), 1u) << describe(all);

  {
    // Named in capitals, found in SetupAPI's own spelling, and alone.
    ScopedVariable chosen(L"FSPROG_DEVICE", upperCase(mouse));
    std::vector<std::wstring> paths;
    ASSERT_TRUE(createSystemHidPlatform()->enumerateHidInterfaces(paths));
    EXPECT_EQ(paths, std::vector<std::wstring>{mouse}) << describe(paths);
  }
  {
    // A name of no interface leaves none, but the class is still there.
    ScopedVariable chosen(L"FSPROG_DEVICE", kMissingDevice);
    std::vector<std::wstring> paths;
    EXPECT_TRUE(createSystemHidPlatform()->enumerateHidInterfaces(paths));
    EXPECT_TRUE(paths.empty()) << describe(paths);
  }
  {
    // Empty is as unset.
    ScopedVariable chosen(L"FSPROG_DEVICE", L"");
    std::vector<std::wstring> paths;
    ASSERT_TRUE(createSystemHidPlatform()->enumerateHidInterfaces(paths));
    EXPECT_EQ(paths, all);
  }
}

TEST_F(SetupApiPlatformTest, ProbeOpensForWritingAndClosesAtOnce) {
  std::vector<std::wstring> paths;
  ASSERT_TRUE(hid->enumerateHidInterfaces(paths));
  ASSERT_FALSE(paths.empty());
  // Wine lets every virtual device be opened for writing.
  for (const std::wstring& path : paths) {
    EXPECT_TRUE(hid->probeForWrite(path)) << narrow(path);
  }
  EXPECT_FALSE(hid->probeForWrite(kMissingDevice));

  ScratchFile file;
  ASSERT_FALSE(file.path().empty());
  EXPECT_TRUE(hid->probeForWrite(file.path()));
  // The probe shares writing only. Had it kept its handle, the read-write
  // open behind it would fail; and while that open is held, a probe fails.
  DeviceHandle handle = hid->openReadWrite(file.path());
  ASSERT_NE(handle, kInvalidHandle);
  EXPECT_FALSE(hid->probeForWrite(file.path()));
  hid->closeDevice(handle);
  EXPECT_TRUE(hid->probeForWrite(file.path()));
}

TEST_F(SetupApiPlatformTest, DescribesEachPathAsOneCollectionFromItsCapabilities) {
  std::vector<std::wstring> paths;
  ASSERT_TRUE(hid->enumerateHidInterfaces(paths));
  int described = 0;
  for (const std::wstring& path : paths) {
    std::vector<HidCollection> collections;
    const bool mouse = path.find(L"vid_845e&pid_0001#") != std::wstring::npos;
    const bool keyboard = path.find(L"vid_845e&pid_0002#") != std::wstring::npos;
    if (!mouse && !keyboard) continue;
    ASSERT_TRUE(hid->describeCollections(path, collections)) << narrow(path);
    ASSERT_EQ(collections.size(), 1u) << narrow(path);
    EXPECT_EQ(collections[0].usagePage, 0x01u) << narrow(path);  // Generic Desktop
    EXPECT_EQ(collections[0].usage, mouse ? 0x02u : 0x06u) << narrow(path);
    // Either way the settings rule passes over them.
    EXPECT_FALSE(isSettingsInterface(collections)) << narrow(path);
    ++described;
  }
  EXPECT_EQ(described, 2) << describe(paths);

  // No such device, or a file that is no HID collection: nothing to read,
  // and the write probe decides alone.
  std::vector<HidCollection> none;
  EXPECT_FALSE(hid->describeCollections(kMissingDevice, none));
  ScratchFile file;
  ASSERT_FALSE(file.path().empty());
  EXPECT_FALSE(hid->describeCollections(file.path(), none));
  EXPECT_TRUE(none.empty());
  // The capability handle is closed again: the sharing probe still works.
  EXPECT_TRUE(hid->probeForWrite(file.path()));
}

TEST_F(SetupApiPlatformTest, WritesOneReportThroughAReadWriteHandle) {
  ScratchFile file;
  ASSERT_FALSE(file.path().empty());
  const std::array<std::uint8_t, 8> frame = {0x00, 0x11, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFF};

  DeviceHandle handle = hid->openReadWrite(file.path());
  ASSERT_NE(handle, kInvalidHandle);
  // Shared for reading and writing: a second open of the same path works
  // while the first is held.
  DeviceHandle second = hid->openReadWrite(file.path());
  EXPECT_NE(second, kInvalidHandle);
  if (second != kInvalidHandle) hid->closeDevice(second);

  WriteOutcome outcome = hid->writeReport(handle, frame.data(), frame.size());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.written, 8u);
  hid->closeDevice(handle);
  EXPECT_EQ(file.content(), std::string(frame.begin(), frame.end()));
}

TEST_F(SetupApiPlatformTest, FailuresComeBackAsValues) {
  // A path that does not exist opens as the closed channel's handle.
  EXPECT_EQ(hid->openReadWrite(kMissingDevice), kInvalidHandle);

  // A handle that refuses writes: the write call fails and says so.
  ScratchFile file;
  ASSERT_FALSE(file.path().empty());
  HANDLE readOnly =
      CreateFileW(file.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  const std::uint8_t frame[8] = {};
  WriteOutcome outcome =
      hid->writeReport(reinterpret_cast<DeviceHandle>(readOnly), frame, sizeof frame);
  EXPECT_FALSE(outcome.ok);
  CloseHandle(readOnly);
  EXPECT_EQ(file.content(), "");
}

// Windows takes a write to a HID collection only at exactly its output
// report's length, the report id included, and fsprog writes 8 bytes: a
// collection is taken only where that length is 8. Wine's own devices have
// no such collection, so the capabilities are given here as hid.dll would
// return them. Input and feature reports of 8 bytes must not count.
TEST(CollectionFromCapsTest, CountsAnOutputReportOnlyWhereAFrameIsItsExactLength) {
  ASSERT_EQ(kFrameSize, 8u);
  struct Case {
    const char* what;
    USHORT usagePage;
    USHORT usage;
    USHORT outputReportByteLength;
    bool hasOutputReport;
    bool settings;
  };
  const Case cases[] = {
      {"vendor page, report id 0 and 7 bytes: the foot switch", 0xFF00, 0x01, 8, true, true},
      {"vendor page, no output report", 0xFF00, 0x01, 0, false, false},
      {"vendor page, 7 bytes: the frame is one byte too long", 0xFF00, 0x01, 7, false, false},
      {"vendor page, 9 bytes: the frame is one byte short", 0xFF00, 0x01, 9, false, false},
      {"vendor page, id and 64 bytes", 0xFF00, 0x01, 65, false, false},
      {"consumer control, id and one byte", 0x0C, 0x01, 2, false, false},
      {"consumer control, 8 bytes: fits, and no system input", 0x0C, 0x01, 8, true, true},
      {"keyboard, 8 bytes: fits, but the system keeps it", 0x01, 0x06, 8, true, false},
  };
  for (const Case& test : cases) {
    HIDP_CAPS caps{};
    caps.UsagePage = test.usagePage;
    caps.Usage = test.usage;
    caps.InputReportByteLength = 8;
    caps.FeatureReportByteLength = 8;
    caps.OutputReportByteLength = test.outputReportByteLength;
    const HidCollection collection = collectionFromCaps(caps);
    EXPECT_EQ(collection.usagePage, test.usagePage) << test.what;
    EXPECT_EQ(collection.usage, test.usage) << test.what;
    EXPECT_EQ(collection.hasOutputReport, test.hasOutputReport) << test.what;
    EXPECT_EQ(isSettingsCollection(collection), test.settings) << test.what;
  }
}

}  // namespace
}  // namespace fsprog
