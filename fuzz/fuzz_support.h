#pragma once

// What the fuzz targets add to the shared test support: the check that turns
// a broken contract into a crash that libFuzzer reports with its input, and
// the HID faults a run can meet.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fake_hid.h"

namespace fsprog::fuzzing {

// Aborts with a message when a contract does not hold.
#define FSPROG_REQUIRE(condition)                                                           \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: contract broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

// How the fake HID platform misbehaves during one run.
enum class HidFault : std::uint8_t {
  None,
  NoHidClass,    // enumeration fails
  NoFootSwitch,  // only interfaces of other vendors
  ProbeFails,    // the foot switches are there but refuse the probe
  OpenFails,     // the probe works, the read-write open does not
  WriteFails,    // the Nth write fails
  ShortWrite,    // the Nth write reports 7 bytes
  Count,
};

// A platform with a mouse and the three foot switch models of vendor 2C7E
// attached (none with NoFootSwitch), misbehaving as `fault` says; a write
// fault hits the write numbered `faultyWrite`.
inline void attachDevices(support::FakeHid& hid, HidFault fault, int faultyWrite) {
  hid.classAvailable = fault != HidFault::NoHidClass;
  hid.paths = {L"/dev/hidraw0#vid_046d&pid_c31c"};
  if (fault != HidFault::NoFootSwitch) {
    hid.paths.push_back(L"/dev/hidraw1#vid_2c7e&pid_3101");
    hid.paths.push_back(L"/dev/hidraw2#vid_2c7e&pid_3102");
    hid.paths.push_back(L"/dev/hidraw3#vid_2c7e&pid_3103");
  }
  for (const std::wstring& path : hid.paths) {
    if (fault == HidFault::ProbeFails) hid.probeFails.insert(path);
    if (fault == HidFault::OpenFails) hid.openFails.insert(path);
  }
  if (fault == HidFault::WriteFails) hid.failWriteNumber = faultyWrite;
  if (fault == HidFault::ShortWrite) hid.shortWriteNumber = faultyWrite;
}

}  // namespace fsprog::fuzzing
