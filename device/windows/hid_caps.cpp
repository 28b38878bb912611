/*
 * Turns the capabilities that hid.dll reports for one top-level collection into the HidCollection
 * that the rest of the program examines.
 */
#include "device/windows/hid_caps.h"

#include "device/channel.h"

namespace fsprog {

HidCollection collectionFromCaps(const HIDP_CAPS& caps) {
  HidCollection collection;
  collection.usagePage = caps.UsagePage;
  collection.usage = caps.Usage;
  // An output report one byte longer or shorter than a frame counts as no output report at all.
  collection.hasOutputReport = caps.OutputReportByteLength == kFrameSize;
  return collection;
}

}  // namespace fsprog
