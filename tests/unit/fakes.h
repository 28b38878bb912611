#pragma once

// The shared fakes of the operating system, made to report every misuse of
// a device handle as a test failure.

#include <gtest/gtest.h>

#include "definition_lines.h"
#include "fake_hid.h"
#include "memory_files.h"

namespace fsprog::testing {

using support::hex;
using support::MemoryFile;
using support::MemoryFileOptions;
using support::MemoryFileSystem;

class FakeHid : public support::FakeHid {
 public:
  ~FakeHid() override {
    for (const std::string& misuse : misuses) ADD_FAILURE() << "HID platform misused: " << misuse;
  }
};

}  // namespace fsprog::testing
