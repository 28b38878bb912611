// The log that the kernel test's virtual foot switches write, uhid devices
// and USB gadgets alike, one line per event:
//
//   output 7: 80 00 00 00 00 00 00    a report the device received: its type,
//                                     the size that reached the device, then
//                                     the bytes in hex
//   unplugged                         the device left the bus on purpose
//   stalled / reading again           the device stopped and resumed reading
//
// The test scripts print these logs into the VM's transcript as they are.
#ifndef FSPROG_TESTS_KERNEL_DEVICE_LOG_H
#define FSPROG_TESTS_KERNEL_DEVICE_LOG_H

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace devicelog {

// The bytes as upper-case hex pairs separated by one blank.
inline std::string hexBytes(const unsigned char* data, std::size_t size) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", data[i]);
    text += byte;
  }
  return text;
}

// "output 7: 80 00 ...": a report of the given type as it reached the device.
inline std::string reportLine(const char* type, std::size_t size, const unsigned char* data,
                              std::size_t shown) {
  return std::string(type) + " " + std::to_string(size) + ": " + hexBytes(data, shown);
}

// Appends one line to the log with a single write to a file opened with
// O_APPEND, so that a reader never sees half a line. False when the write
// failed or was short.
inline bool logLine(int log, const std::string& line) {
  std::string text = line + "\n";
  return ::write(log, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace devicelog

#endif  // FSPROG_TESTS_KERNEL_DEVICE_LOG_H
