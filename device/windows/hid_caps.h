#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// hidsdi.h needs the types of windows.h; it brings HIDP_CAPS with the usage
// types that mingw-w64's hidpi.h lacks on its own.
#include <hidsdi.h>

#include "device/interface_rule.h"

namespace fsprog {

// The collection that hid.dll's capabilities describe. Its output report
// counts only when a write of one frame can succeed: Windows takes a write
// to a HID collection only at exactly OutputReportByteLength bytes.
HidCollection collectionFromCaps(const HIDP_CAPS& caps);

}  // namespace fsprog
