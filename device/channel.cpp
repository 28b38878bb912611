#include "device/channel.h"

#include <string>

#include "device/discovery.h"

namespace fsprog {

int ReportChannel::writeFrame(const OutputFrame& frame, const LoadState& state, Console& console) {
  if (!isOpen()) {
    std::wstring path;
    if (findDevicePath(state, console, hid_, path) == 0) return DeviceNotFound;
    handle_ = hid_.openReadWrite(path);
    // The device gets its pause whether or not the open worked; what was
    // printed so far shows before it.
    console.flush();
    hid_.sleepMilliseconds(kOpenSettleMilliseconds);
    if (!isOpen()) return OpenFailed;
  }
  WriteOutcome outcome = hid_.writeReport(handle_, frame.data(), frame.size());
  if (!outcome.ok) return WriteFailed;
  return outcome.written == frame.size() ? WriteOk : WriteShort;
}

void ReportChannel::close() {
  if (isOpen()) {
    hid_.closeDevice(handle_);
    handle_ = kInvalidHandle;
  }
}

}  // namespace fsprog
