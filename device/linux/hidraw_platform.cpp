// HID access on Linux through hidraw.
//
// Interfaces are the entries /sys/class/hidraw/hidrawN in ascending N. Their
// device path is "/dev/hidrawN#vid_xxxx&pid_yyyy": the node, then the ids
// from the uevent file in the form the discovery patterns look for.
//
// FSPROG_SYSROOT, when set, is put in front of /sys and /dev, so that tests
// can run the real binding against a tree of their own. It is read with
// secure_getenv: a program running with raised privileges ignores it.
//
// FSPROG_DEVICE, when set and not empty, names the one node to consider
// (namesHidrawNode); every other entry of the class directory is left out of
// the enumeration, so only a node found there is ever opened. It is read
// with secure_getenv too.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_platform.h"
#include "device/interface_choice.h"
#include "device/linux/hid_descriptor.h"

namespace fsprog {
namespace {

// The value of an environment variable, or "" when it is unset or the
// program runs with raised privileges.
std::string secureVariable(const char* name) {
  const char* value = ::secure_getenv(name);
  return value != nullptr ? value : "";
}

// Reads a small sysfs file whole; false when it cannot be read.
bool readSmallFile(const std::string& path, std::string& content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  content.clear();
  char buffer[4096];
  bool ok = true;
  while (content.size() < (1u << 16)) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ok = false;
    if (count <= 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return ok;
}

// "hidraw12" -> 12; -1 for any other name.
long hidrawNumber(const char* name) {
  constexpr std::string_view kPrefix = "hidraw";
  std::string_view text(name);
  if (text.substr(0, kPrefix.size()) != kPrefix || text.size() == kPrefix.size() ||
      text.size() > kPrefix.size() + 9) {
    return -1;
  }
  long number = 0;
  for (char c : text.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string narrowPath(const std::wstring& path) {
  std::string text;
  for (wchar_t c : path) text += static_cast<char>(c);
  return text;
}

// The node name ("hidrawN") of a device path.
std::string nodeName(const std::wstring& path) {
  std::string text = narrowPath(path.substr(0, path.find(L'#')));
  std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

class HidrawPlatform : public HidPlatform {
 public:
  HidrawPlatform()
      : root_(secureVariable("FSPROG_SYSROOT")), chosen_(secureVariable(kChosenDeviceVariable)) {}

  bool enumerateHidInterfaces(std::vector<std::wstring>& paths) override {
    DIR* directory = ::opendir(classDirectory().c_str());
    if (directory == nullptr) return false;
    std::vector<long> numbers;
    while (const dirent* entry = ::readdir(directory)) {
      long number = hidrawNumber(entry->d_name);
      if (number >= 0) numbers.push_back(number);
    }
    ::closedir(directory);
    std::sort(numbers.begin(), numbers.end());

    for (long number : numbers) {
      const std::string name = "hidraw" + std::to_string(number);
      if (!chosen_.empty() && !namesHidrawNode(chosen_, name)) continue;
      std::string uevent;
      HidIds ids;
      if (!readSmallFile(classDirectory() + "/" + name + "/device/uevent", uevent) ||
          !parseHidIdLine(uevent, ids)) {
        continue;
      }
      char path[64];  // fits any node number and any 32-bit ids
      const int length = std::snprintf(path, sizeof path, "/dev/%s#vid_%04x&pid_%04x", name.c_str(),
                                       ids.vendor, ids.product);
      if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) continue;
      paths.emplace_back(path, path + length);
    }
    return true;
  }

  // hidraw lets every node be opened, keyboards and mice too, so the report
  // descriptor tells which collections a node has.
  bool describeCollections(const std::wstring& path,
                           std::vector<HidCollection>& collections) override {
    std::string descriptor;
    if (!readSmallFile(classDirectory() + "/" + nodeName(path) + "/device/report_descriptor",
                       descriptor)) {
      return false;
    }
    collections = parseTopLevelCollections(reinterpret_cast<const std::uint8_t*>(descriptor.data()),
                                           descriptor.size());
    return true;
  }

  bool probeForWrite(const std::wstring& path) override {
    int fd = ::open(nodePath(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  DeviceHandle openReadWrite(const std::wstring& path) override {
    int fd = ::open(nodePath(path).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    return fd < 0 ? kInvalidHandle : fd;
  }

  WriteOutcome writeReport(DeviceHandle handle, const std::uint8_t* data,
                           std::size_t size) override {
    ssize_t count = 0;
    do {
      count = ::write(static_cast<int>(handle), data, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return {false, 0};
    return {true, static_cast<std::size_t>(count)};
  }

  void closeDevice(DeviceHandle handle) override { ::close(static_cast<int>(handle)); }

  void sleepMilliseconds(unsigned milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  std::string classDirectory() const { return root_ + "/sys/class/hidraw"; }
  std::string nodePath(const std::wstring& path) const { return root_ + "/dev/" + nodeName(path); }

  std::string root_;
  std::string chosen_;  // FSPROG_DEVICE; empty: every node
};

}  // namespace

std::unique_ptr<HidPlatform> createSystemHidPlatform() {
  return std::make_unique<HidrawPlatform>();
}

}  // namespace fsprog
