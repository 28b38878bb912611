/*
 * Implements the test HID platform by logging each call to calls, with its path narrowed where it
 * has one, before answering from the configured fields. openReadWrite, writeReport and closeDevice
 * share openHandles: a second open, or a write or close while not exactly one handle is open, adds
 * a text to misuses instead of failing. Writes are numbered from 1 in writes_, so failWriteNumber
 * and shortWriteNumber each pick one write. hex spells recorded frames for failure messages.
 */
#include "fake_hid.h"

#include <algorithm>
#include <cstring>

namespace fsprog::support {

int FakeHid::count(const std::string& prefix) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.compare(0, prefix.size(), prefix) == 0;
  }));
}

bool FakeHid::enumerateHidInterfaces(std::vector<std::wstring>& out) {
  calls.push_back("enumerate");
  if (!classAvailable) return false;
  out = paths;
  return true;
}

bool FakeHid::describeCollections(const std::wstring& path, std::vector<HidCollection>& out) {
  calls.push_back("describe " + narrow(path));
  const auto found = collections.find(path);
  if (found == collections.end()) return false;
  out = found->second;
  return true;
}

bool FakeHid::probeForWrite(const std::wstring& path) {
  calls.push_back("probe " + narrow(path));
  return probeFails.count(path) == 0;
}

DeviceHandle FakeHid::openReadWrite(const std::wstring& path) {
  calls.push_back("open " + narrow(path));
  // A refused open returns before the count, so it never raises openHandles.
  if (openFails.count(path) != 0) return kInvalidHandle;
  // One channel per run: a second open would leak the first handle.
  if (openHandles != 0) misuses.push_back("open while a handle is open");
  ++openHandles;
  return kHandle;
}

WriteOutcome FakeHid::writeReport(DeviceHandle handle, const std::uint8_t* data, std::size_t size) {
  calls.push_back("write");
  if (handle != kHandle || openHandles != 1) misuses.push_back("write on a handle not open");
  if (size != 8) misuses.push_back("write of " + std::to_string(size) + " bytes");
  OutputFrame frame{};
  // At most the frame's bytes are copied, so a longer write is kept cut; a shorter one leaves the
  // rest of the frame zero.
  std::memcpy(frame.data(), data, std::min(size, frame.size()));
  frames.push_back(frame);
  ++writes_;
  // The frame is recorded before the failure is chosen, so a failed write still appears in frames.
  if (writes_ == failWriteNumber) return {false, 0};
  // A short write reports one byte fewer than asked, 7 for an 8-byte report.
  if (writes_ == shortWriteNumber) return {true, size - 1};
  return {true, size};
}

void FakeHid::closeDevice(DeviceHandle handle) {
  calls.push_back("close");
  if (handle != kHandle || openHandles != 1) misuses.push_back("close of a handle not open");
  // The count drops even after a misuse, so a second close leaves openHandles at -1.
  --openHandles;
}

void FakeHid::sleepMilliseconds(unsigned milliseconds) {
  calls.push_back("sleep " + std::to_string(milliseconds));
}

std::string hex(const OutputFrame& frame) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : frame) {
    if (!text.empty()) text += ' ';
    // High nibble first: 0x8E gives '8' then 'E'.
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::vector<std::string> hex(const std::vector<OutputFrame>& frames) {
  std::vector<std::string> texts;
  texts.reserve(frames.size());
  for (const OutputFrame& frame : frames) texts.push_back(hex(frame));
  return texts;
}

}  // namespace fsprog::support
