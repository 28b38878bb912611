#include "device/interface_choice.h"

#include <cstddef>

namespace fsprog {
namespace {

// "hidraw" and a number: the name of a node, never a path.
bool isHidrawNodeName(std::string_view name) {
  constexpr std::string_view kPrefix = "hidraw";
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view number = name.substr(kPrefix.size());
  if (number.empty()) return false;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

wchar_t foldAscii(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

bool namesHidrawNode(std::string_view name, std::string_view node) {
  // Only the node's own directory is meant: with FSPROG_SYSROOT set, the
  // binding looks for "/dev/hidraw3" inside that tree, as for every node.
  constexpr std::string_view kDeviceDirectory = "/dev/";
  if (name.substr(0, kDeviceDirectory.size()) == kDeviceDirectory) {
    name.remove_prefix(kDeviceDirectory.size());
  }
  return isHidrawNodeName(name) && name == node;
}

bool namesInterfacePath(std::wstring_view name, std::wstring_view path) {
  if (name.empty() || name.size() != path.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (foldAscii(name[i]) != foldAscii(path[i])) return false;
  }
  return true;
}

}  // namespace fsprog
