// HID access on Windows through SetupAPI and file handles.
//
// The HID interface class comes from hid.dll, which is loaded only for the
// one call that yields the class GUID. Device paths are those of the
// present interfaces of that class, as SetupAPI spells them
// ("\\?\hid#vid_2c7e&pid_3102#..."); each path is one top-level collection,
// whose capabilities hid.dll reads, loaded the same way.
//
// FSPROG_DEVICE, when set and not empty, is the device path of the one
// interface to consider (namesInterfacePath): every other interface is left
// out of the enumeration, so only a path SetupAPI gave is ever opened.
// Unlike FSPROG_SYSROOT on Linux, there is no privileged case to guard:
// Windows has no set-user-id programs that run under another user's
// environment.
//
// Builds with mingw-w64 and with MSVC alike.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// setupapi.h and hidsdi.h need the types of windows.h.
#include <hidsdi.h>
#include <setupapi.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "device/hid_platform.h"
#include "device/interface_choice.h"
#include "device/windows/hid_caps.h"

namespace fsprog {
namespace {

// HidD_GetHidGuid of hid.dll.
using GetHidGuidFunction = void(WINAPI*)(GUID*);
// The functions of hid.dll that read a collection's capabilities.
using GetPreparsedDataFunction = BOOLEAN(WINAPI*)(HANDLE, PHIDP_PREPARSED_DATA*);
using FreePreparsedDataFunction = BOOLEAN(WINAPI*)(PHIDP_PREPARSED_DATA);
using GetCapsFunction = NTSTATUS(WINAPI*)(PHIDP_PREPARSED_DATA, PHIDP_CAPS);

// Present interfaces only, listed by interface class.
constexpr DWORD kClassDevsFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
static_assert(kClassDevsFlags == 0x12, "present device interfaces");

// The fixed part of a detail record. It is 6 bytes in a 32-bit process and
// 8 bytes in a 64-bit one (the record is packed differently); SetupAPI
// checks cbSize against exactly this value and refuses anything else.
constexpr DWORD kDetailFixedSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);

// The handle value of a closed channel is INVALID_HANDLE_VALUE itself.
DeviceHandle toDeviceHandle(HANDLE handle) { return reinterpret_cast<DeviceHandle>(handle); }
HANDLE toWindowsHandle(DeviceHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// A function of a loaded module as its real type; nullptr when missing.
// Through void(*)() so that compilers take the cast of a FARPROC to the
// function's type without a warning.
template <typename Function>
Function moduleFunction(HMODULE module, const char* name) {
  FARPROC procedure = GetProcAddress(module, name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(procedure));
}

// hid.dll, loaded for the length of one call and released on every way out.
class HidLibrary {
 public:
  HidLibrary() : module_(LoadLibraryW(L"hid.dll")) {}
  ~HidLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HidLibrary(const HidLibrary&) = delete;
  HidLibrary& operator=(const HidLibrary&) = delete;

  template <typename Function>
  Function function(const char* name) const {
    return module_ == nullptr ? nullptr : moduleFunction<Function>(module_, name);
  }

 private:
  HMODULE module_;
};

// The HID interface class; false when hid.dll or its HidD_GetHidGuid is
// missing. The library is released at once: the GUID is all we need of it.
bool hidInterfaceClass(GUID& guid) {
  HidLibrary hid;
  auto getHidGuid = hid.function<GetHidGuidFunction>("HidD_GetHidGuid");
  if (getHidGuid == nullptr) return false;
  getHidGuid(&guid);
  return true;
}

// A handle of the system released exactly once, on every way out, by the
// function that goes with it; INVALID_HANDLE_VALUE stands for none.
template <typename Handle, BOOL(WINAPI* kRelease)(Handle)>
class Owned {
 public:
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() {
    if (valid()) kRelease(handle_);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  Handle get() const { return handle_; }

 private:
  Handle handle_;
};

using DeviceInfoList = Owned<HDEVINFO, SetupDiDestroyDeviceInfoList>;
using FileHandle = Owned<HANDLE, CloseHandle>;

// The capabilities of the collection at `path`: its usage and whether its
// output report takes a frame (collectionFromCaps). False when they cannot
// be read (no hid.dll function, no such path, not a HID collection).
bool readCapabilities(const std::wstring& path, HidCollection& collection) {
  HidLibrary hid;
  auto getPreparsedData = hid.function<GetPreparsedDataFunction>("HidD_GetPreparsedData");
  auto freePreparsedData = hid.function<FreePreparsedDataFunction>("HidD_FreePreparsedData");
  auto getCaps = hid.function<GetCapsFunction>("HidP_GetCaps");
  if (getPreparsedData == nullptr || freePreparsedData == nullptr || getCaps == nullptr) {
    return false;
  }
  // No access rights: enough for the capabilities, and possible even on the
  // keyboards and mice that the system keeps to itself.
  FileHandle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!handle.valid()) return false;
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!getPreparsedData(handle.get(), &preparsed)) return false;
  HIDP_CAPS caps{};
  const NTSTATUS status = getCaps(preparsed, &caps);
  freePreparsedData(preparsed);
  if (status != HIDP_STATUS_SUCCESS) return false;
  collection = collectionFromCaps(caps);
  return true;
}

// The device path of one enumerated interface; false when it cannot be read.
bool interfacePath(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& interfaceData, std::wstring& path) {
  // Size query: the call fails by design (no buffer); only the size counts.
  DWORD requiredSize = 0;
  SetupDiGetDeviceInterfaceDetailW(list, &interfaceData, nullptr, 0, &requiredSize, nullptr);
  // A size that does not even hold the fixed part leaves no room for
  // cbSize: such a member is skipped rather than written past its buffer.
  if (requiredSize < kDetailFixedSize) return false;

  // operator new aligns for any fundamental type, as the record needs.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[requiredSize]);
  if (buffer == nullptr) return false;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.get());
  detail->cbSize = kDetailFixedSize;
  DWORD detailSize = 0;
  if (!SetupDiGetDeviceInterfaceDetailW(list, &interfaceData, detail, requiredSize, &detailSize,
                                        nullptr)) {
    return false;
  }
  // The path ends in a NUL within the buffer; the bound only guards
  // against a record that lacks it.
  const std::size_t pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
  const std::size_t maxCharacters = (requiredSize - pathOffset) / sizeof(WCHAR);
  const WCHAR* begin = detail->DevicePath;
  path.assign(begin, std::find(begin, begin + maxCharacters, L'\0'));
  return true;
}

// The value of FSPROG_DEVICE; empty when it is unset (or cannot be read).
std::wstring chosenInterface() {
  const std::wstring name(kChosenDeviceVariable,
                          kChosenDeviceVariable + sizeof kChosenDeviceVariable - 1);
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name.c_str(), &value[0], size);
  // A variable changed between the two calls is taken as unreadable.
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return value;
}

class SetupApiPlatform : public HidPlatform {
 public:
  SetupApiPlatform() : chosen_(chosenInterface()) {}

  bool enumerateHidInterfaces(std::vector<std::wstring>& paths) override {
    GUID hidClass;
    if (!hidInterfaceClass(hidClass)) return false;
    DeviceInfoList list(SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, kClassDevsFlags));
    if (!list.valid()) return false;

    SP_DEVICE_INTERFACE_DATA interfaceData{};
    // sizeof, not a number: the record is 28 bytes in a 32-bit process and
    // 32 in a 64-bit one, and SetupAPI accepts only its own size.
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(list.get(), nullptr, &hidClass, index, &interfaceData);
         ++index) {
      std::wstring path;
      if (!interfacePath(list.get(), interfaceData, path)) continue;
      if (chosen_.empty() || namesInterfacePath(chosen_, path)) paths.push_back(std::move(path));
    }
    return true;
  }

  // Each path is one top-level collection. Windows keeps keyboards and mice
  // to itself, and Wine may not: the capabilities tell them apart, and a
  // collection without an output report cannot take a write either.
  bool describeCollections(const std::wstring& path,
                           std::vector<HidCollection>& collections) override {
    HidCollection collection;
    if (!readCapabilities(path, collection)) return false;
    collections.assign(1, collection);
    return true;
  }

  bool probeForWrite(const std::wstring& path) override {
    FileHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    return handle.valid();
  }

  DeviceHandle openReadWrite(const std::wstring& path) override {
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return toDeviceHandle(handle);
  }

  WriteOutcome writeReport(DeviceHandle handle, const std::uint8_t* data,
                           std::size_t size) override {
    DWORD written = 0;
    if (!WriteFile(toWindowsHandle(handle), data, static_cast<DWORD>(size), &written, nullptr)) {
      return {false, 0};
    }
    return {true, written};
  }

  void closeDevice(DeviceHandle handle) override { CloseHandle(toWindowsHandle(handle)); }

  void sleepMilliseconds(unsigned milliseconds) override { Sleep(milliseconds); }

 private:
  std::wstring chosen_;  // FSPROG_DEVICE; empty: every interface
};

}  // namespace

std::unique_ptr<HidPlatform> createSystemHidPlatform() {
  return std::make_unique<SetupApiPlatform>();
}

}  // namespace fsprog
