#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/interface_rule.h"

namespace fsprog {

// A platform file handle; kInvalidHandle (the value of Windows'
// INVALID_HANDLE_VALUE) stands for "not open".
using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle kInvalidHandle = -1;

// What a write reported: whether the call worked, and how many bytes it took.
struct WriteOutcome {
  bool ok;              // false: the write call itself failed
  std::size_t written;  // bytes written when ok
};

// What the device logic needs from the operating system. One binding per OS
// implements it; tests substitute a fake so that the logic runs without a
// foot switch and without sleeping.
class HidPlatform {
 public:
  virtual ~HidPlatform() = default;

  // The present HID interfaces' device paths, holding "vid_xxxx&pid_yyyy" in lower case, in the
  // platform's order; an interface whose path cannot be read is left out. False when the HID
  // interface class itself cannot be had.
  virtual bool enumerateHidInterfaces(std::vector<std::wstring>& paths) = 0;

  // The top-level collections of the interface at `path`, as far as the system describes them
  // without opening it for reading or writing. False when it cannot: the write probe alone
  // then decides whether the interface takes the settings.
  virtual bool describeCollections(const std::wstring& path,
                                   std::vector<HidCollection>& collections) = 0;

  // Opens the path for writing (shared for writing, only if it exists) and
  // closes it again at once. True when the open succeeded.
  virtual bool probeForWrite(const std::wstring& path) = 0;

  // Opens the path for reading and writing, shared for both, only if it
  // exists. kInvalidHandle on failure.
  virtual DeviceHandle openReadWrite(const std::wstring& path) = 0;

  // One synchronous write of `size` bytes: {false, 0} when the call fails, else the count
  // written, which may be short.
  virtual WriteOutcome writeReport(DeviceHandle handle, const std::uint8_t* data,
                                   std::size_t size) = 0;

  // Closes a handle that openReadWrite returned.
  virtual void closeDevice(DeviceHandle handle) = 0;

  // Waits; nothing else happens meanwhile.
  virtual void sleepMilliseconds(unsigned milliseconds) = 0;
};

// The binding of the system this program was built for.
std::unique_ptr<HidPlatform> createSystemHidPlatform();

}  // namespace fsprog
