#pragma once

#include <string_view>

namespace fsprog {

// The environment variable that names the one HID interface discovery may consider, for a user
// with several identical foot switches. Unset or empty: every interface is considered.
inline constexpr char kChosenDeviceVariable[] = "FSPROG_DEVICE";

// Linux: true when `name` (the variable's value) names the hidraw node `node`, spelled as the
// kernel spells it ("hidraw3"), as "hidraw3" or "/dev/hidraw3". Any other spelling, "hidraw03" or
// "/dev/../dev/hidraw3" among them, names no node: a name never becomes a path of its own.
bool namesHidrawNode(std::string_view name, std::string_view node);

// Windows: true when `name` is the device interface path `path`, compared as Windows compares
// paths: ASCII letters in either case. An empty name names nothing.
bool namesInterfacePath(std::wstring_view name, std::wstring_view path);

}  // namespace fsprog
