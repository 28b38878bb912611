#pragma once

// A HID platform for tests, fuzzers and benchmarks: it records every call,
// can be told to fail at any step, and notes every misuse of a handle.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/channel.h"
#include "device/hid_platform.h"

namespace fsprog::support {

class FakeHid : public HidPlatform {
 public:
  // Configuration.
  bool classAvailable = true;       // false: enumeration fails
  std::vector<std::wstring> paths;  // the interfaces present, in order
  // The collections the system describes for a path; a path not here has
  // none that can be read.
  std::map<std::wstring, std::vector<HidCollection>> collections;
  std::set<std::wstring> probeFails;  // paths whose write probe fails
  std::set<std::wstring> openFails;   // paths that cannot be opened read-write
  int failWriteNumber = 0;            // 1-based write that fails; 0: none
  int shortWriteNumber = 0;           // 1-based write that reports 7 bytes

  // What happened: calls in order ("enumerate", "describe <path>", "probe <path>", "open
  // <path>", "sleep <ms>", "write", "close"), the frames that reached a
  // write, and the uses of a handle that was not open or a size not 8.
  std::vector<std::string> calls;
  std::vector<OutputFrame> frames;
  std::vector<std::string> misuses;
  int openHandles = 0;

  // The number of recorded calls that begin with `prefix` ("open", "sleep").
  int count(const std::string& prefix) const;

  static constexpr DeviceHandle kHandle = 42;
  static std::string narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

  bool enumerateHidInterfaces(std::vector<std::wstring>& out) override;
  bool describeCollections(const std::wstring& path, std::vector<HidCollection>& out) override;
  bool probeForWrite(const std::wstring& path) override;
  DeviceHandle openReadWrite(const std::wstring& path) override;
  WriteOutcome writeReport(DeviceHandle handle, const std::uint8_t* data,
                           std::size_t size) override;
  void closeDevice(DeviceHandle handle) override;
  void sleepMilliseconds(unsigned milliseconds) override;

 private:
  int writes_ = 0;
};

// Spells a frame as "00 8E 00 00 00 00 00 00" for readable failures.
std::string hex(const OutputFrame& frame);
std::vector<std::string> hex(const std::vector<OutputFrame>& frames);

}  // namespace fsprog::support
