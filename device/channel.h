#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "definition/console.h"
#include "definition/load_state.h"
#include "device/hid_platform.h"

namespace fsprog {

// The size of each output report that fsprog writes: the report id 0 and
// seven bytes.
inline constexpr std::size_t kFrameSize = 8;

// One HID output report; byte 0 is the report id, always 0.
using OutputFrame = std::array<std::uint8_t, kFrameSize>;

// Results of writeFrame. 10 and above: the device could not be reached.
enum WriteResult : int {
  WriteOk = 0,
  WriteShort = 1,       // the write reported fewer than 8 bytes
  WriteFailed = 2,      // the write call failed
  OpenFailed = 10,      // found and probed, but not openable read-write
  DeviceNotFound = 11,  // the lookup failed and said why
};

// Milliseconds the channel waits after opening the device.
inline constexpr unsigned kOpenSettleMilliseconds = 800;

// The device handle of a run: closed until the first frame is written, and
// closed again by close() or, on any other way out, by the destructor.
class ReportChannel {
 public:
  // A closed channel to the device that `hid` finds.
  explicit ReportChannel(HidPlatform& hid) : hid_(hid) {}
  ~ReportChannel() { close(); }
  ReportChannel(const ReportChannel&) = delete;
  ReportChannel& operator=(const ReportChannel&) = delete;

  // Writes one frame, opening the channel first if it is closed (lookup by
  // the state's ids, open read-write, console flush, 800 ms wait). Returns a
  // WriteResult; a failed write leaves the handle open.
  int writeFrame(const OutputFrame& frame, const LoadState& state, Console& console);

  // True from a successful open until close().
  bool isOpen() const { return handle_ != kInvalidHandle; }

  // Closes an open handle; a closed channel is left alone.
  void close();

 private:
  HidPlatform& hid_;
  DeviceHandle handle_ = kInvalidHandle;
};

}  // namespace fsprog
