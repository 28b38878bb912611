// HID access in the browser through WebHID (navigator.hid).
//
// The interfaces are the devices the page hands over for this run in
// Module.hidDevicesForRun (a load: what the user picked in this click's
// chooser), or else every device granted to the page, as getDevices()
// returns them (the usage screen); the device path of the Nth is
// "webhid:N#vid_xxxx&pid_yyyy". WebHID's calls return promises: built with
// ASYNCIFY, each EM_ASYNC_JS function below suspends the C++ caller until its
// promise settles, so the device logic stays synchronous while the page keeps
// running. A run must therefore be started with ccall(..., {async: true}),
// and only one at a time.
//
// The JavaScript side keeps the device list of the last enumeration in
// Module.webHidDevices; a device handle is an index into it. Before and after
// the settling pause it calls Module.onHidPause(milliseconds) and
// Module.onHidPause(0) when the page has set them.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "device/hid_platform.h"
#include "device/interface_rule.h"
#include "device/web/browser_collections.h"

namespace fsprog {
namespace {

// JavaScript, which clang-format would break.
// clang-format off
// The count of the run's devices, or -1 without WebHID or when it fails.
EM_ASYNC_JS(int, webHidEnumerate, (), {
  var hid = typeof navigator === 'undefined' ? undefined : navigator.hid;
  if (!hid) return -1;
  var chosen = Module['hidDevicesForRun'];
  if (chosen) {
    Module['webHidDevices'] = Array.from(chosen);
    return Module['webHidDevices'].length;
  }
  try {
    Module['webHidDevices'] = await hid.getDevices();
  } catch (error) {
    Module['webHidDevices'] = [];
    return -1;
  }
  return Module['webHidDevices'].length;
});

EM_JS(int, webHidVendorId, (int index), { return Module['webHidDevices'][index].vendorId; });
EM_JS(int, webHidProductId, (int index), { return Module['webHidDevices'][index].productId; });

EM_JS(int, webHidCollectionCount, (int index), {
  return (Module['webHidDevices'][index].collections || []).length;
});

// Writes usage page, usage and "has an output report" of the device's top
// level collection `which` to out[0..2]. A report of a nested collection
// belongs to its top-level collection.
EM_JS(void, webHidCollection, (int index, int which, std::uint32_t* out), {
  function hasOutput(collection) {
    return (collection.outputReports || []).length > 0 ||
           (collection.children || []).some(hasOutput);
  }
  var collection = Module['webHidDevices'][index].collections[which];
  HEAPU32[out >> 2] = collection.usagePage >>> 0;
  HEAPU32[(out >> 2) + 1] = collection.usage >>> 0;
  HEAPU32[(out >> 2) + 2] = hasOutput(collection) ? 1 : 0;
});

// 1 when the device is open afterwards.
EM_ASYNC_JS(int, webHidOpen, (int index), {
  var device = Module['webHidDevices'][index];
  try {
    if (!device.opened) await device.open();
    return 1;
  } catch (error) {
    return 0;
  }
});

// Sends data[0] as the report id and the rest as the report; 1 when the
// browser has sent it.
EM_ASYNC_JS(int, webHidSend, (int index, const std::uint8_t* data, int size), {
  // Copied before the await: memory growth may replace the heap meanwhile.
  var reportId = HEAPU8[data];
  var report = HEAPU8.slice(data + 1, data + size);
  try {
    await Module['webHidDevices'][index].sendReport(reportId, report);
    return 1;
  } catch (error) {
    return 0;
  }
});

EM_ASYNC_JS(void, webHidClose, (int index), {
  try {
    await Module['webHidDevices'][index].close();
  } catch (error) {
  }
});

// A timer, awaited: the page keeps running during the pause.
EM_ASYNC_JS(void, webHidSleep, (int milliseconds), {
  if (Module['onHidPause']) Module['onHidPause'](milliseconds);
  await new Promise(function(resolve) { setTimeout(resolve, milliseconds); });
  if (Module['onHidPause']) Module['onHidPause'](0);
});
// clang-format on

constexpr const wchar_t* kPathPrefix = L"webhid:";

// The device index of a path this binding made; -1 for any other text.
int deviceIndex(const std::wstring& path) {
  const std::wstring prefix(kPathPrefix);
  if (path.compare(0, prefix.size(), prefix) != 0) return -1;
  long index = 0;
  std::size_t at = prefix.size();
  if (at == path.size() || path[at] < L'0' || path[at] > L'9') return -1;
  for (; at < path.size() && path[at] >= L'0' && path[at] <= L'9'; ++at) {
    index = index * 10 + (path[at] - L'0');
    if (index > 1000000) return -1;
  }
  return static_cast<int>(index);
}

class WebHidPlatform : public HidPlatform {
 public:
  bool enumerateHidInterfaces(std::vector<std::wstring>& paths) override {
    deviceCount_ = webHidEnumerate();
    if (deviceCount_ < 0) {
      deviceCount_ = 0;
      return false;
    }
    for (int index = 0; index < deviceCount_; ++index) {
      char path[64];
      std::snprintf(path, sizeof path, "webhid:%d#vid_%04x&pid_%04x", index,
                    static_cast<unsigned>(webHidVendorId(index)),
                    static_cast<unsigned>(webHidProductId(index)));
      paths.emplace_back(path, path + std::char_traits<char>::length(path));
    }
    return true;
  }

  bool describeCollections(const std::wstring& path,
                           std::vector<HidCollection>& collections) override {
    // WebHID's own description of the top-level collections. Those that the
    // browser protects show no reports to a page, or would refuse them: they
    // are left out, so that the settings rule passes over them.
    int index = knownIndex(path);
    if (index < 0) return false;
    collections.clear();
    int count = webHidCollectionCount(index);
    for (int which = 0; which < count; ++which) {
      std::uint32_t fields[3];
      webHidCollection(index, which, fields);
      HidCollection collection{fields[0], fields[1], fields[2] != 0};
      if (!isBrowserProtectedCollection(collection)) collections.push_back(collection);
    }
    return true;
  }

  bool probeForWrite(const std::wstring& path) override {
    // A granted device can be written once it is open; opening is left to
    // openReadWrite, so that a device that refuses it ends the load with
    // OPEN ERROR after the pause, as elsewhere.
    return knownIndex(path) >= 0;
  }

  DeviceHandle openReadWrite(const std::wstring& path) override {
    int index = knownIndex(path);
    if (index < 0 || webHidOpen(index) == 0) return kInvalidHandle;
    return index;
  }

  WriteOutcome writeReport(DeviceHandle handle, const std::uint8_t* data,
                           std::size_t size) override {
    // WebHID takes the report id apart from the report's bytes; the browser
    // puts it in front again where the device uses report ids.
    if (size == 0 || webHidSend(static_cast<int>(handle), data, static_cast<int>(size)) == 0) {
      return {false, 0};
    }
    return {true, size};
  }

  void closeDevice(DeviceHandle handle) override { webHidClose(static_cast<int>(handle)); }

  void sleepMilliseconds(unsigned milliseconds) override {
    webHidSleep(static_cast<int>(milliseconds));
  }

 private:
  // The index of a path of the last enumeration, or -1.
  int knownIndex(const std::wstring& path) const {
    int index = deviceIndex(path);
    return index < deviceCount_ ? index : -1;
  }

  int deviceCount_ = 0;
};

}  // namespace

std::unique_ptr<HidPlatform> createSystemHidPlatform() {
  return std::make_unique<WebHidPlatform>();
}

}  // namespace fsprog
