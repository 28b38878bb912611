#include "device/linux/hid_descriptor.h"

#include <array>

namespace fsprog {
namespace {

bool parseHexField(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  return true;
}

// Data bytes of a short item: the two low bits of the prefix code 0, 1, 2, 4.
constexpr std::size_t kShortItemSizes[] = {0, 1, 2, 4};
constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Item types and the tags used here (HID 1.11, section 6.2.2).
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kTypeLocal = 2;
constexpr unsigned kTagOutput = 0x9;
constexpr unsigned kTagCollection = 0xA;
constexpr unsigned kTagEndCollection = 0xC;
constexpr unsigned kTagUsagePage = 0x0;
constexpr unsigned kTagReportSize = 0x7;
constexpr unsigned kTagReportCount = 0x9;
constexpr unsigned kTagPush = 0xA;
constexpr unsigned kTagPop = 0xB;
constexpr unsigned kTagUsage = 0x0;
constexpr std::uint32_t kApplicationCollection = 0x01;

// The global items that matter here; Push and Pop save and restore them.
struct Globals {
  std::uint32_t usagePage = 0;
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
};

}  // namespace

bool parseHidIdLine(std::string_view uevent, HidIds& ids) {
  constexpr std::string_view kKey = "HID_ID=";
  std::size_t start = 0;
  while (start < uevent.size()) {
    std::size_t end = uevent.find('\n', start);
    if (end == std::string_view::npos) end = uevent.size();
    std::string_view line = uevent.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    std::size_t first = line.find(':');
    std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    return parseHexField(line.substr(0, first), ids.bus) &&
           parseHexField(line.substr(first + 1, second - first - 1), ids.vendor) &&
           parseHexField(line.substr(second + 1), ids.product);
  }
  return false;
}

std::vector<HidCollection> parseTopLevelCollections(const std::uint8_t* descriptor,
                                                    std::size_t size) {
  std::vector<HidCollection> collections;
  Globals globals;
  std::array<Globals, 8> pushed{};  // deeper pushes are ignored, as is their pop
  std::size_t pushDepth = 0;
  // The local state of the pending main item: its first Usage, as the
  // kernel's parser assigns a collection's usage.
  bool haveUsage = false;
  std::uint32_t usage = 0;
  bool usageHasPage = false;
  int depth = 0;
  bool insideApplication = false;  // the open top-level collection is one

  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t prefix = descriptor[i];
    if (prefix == kLongItemPrefix) {
      // Long item: size byte, tag byte, data. Nothing here uses them.
      if (size - i < 3) break;
      const std::size_t next = i + 3 + descriptor[i + 1];
      if (next > size) break;
      i = next;
      continue;
    }
    const std::size_t dataSize = kShortItemSizes[prefix & 0x3];
    if (size - i - 1 < dataSize) break;
    std::uint32_t data = 0;
    for (std::size_t k = 0; k < dataSize; ++k) {
      data |= static_cast<std::uint32_t>(descriptor[i + 1 + k]) << (8 * k);
    }
    const unsigned type = (prefix >> 2) & 0x3;
    const unsigned tag = prefix >> 4;
    i += 1 + dataSize;

    if (type == kTypeGlobal) {
      if (tag == kTagUsagePage) {
        globals.usagePage = data;
      } else if (tag == kTagReportSize) {
        globals.reportSize = data;
      } else if (tag == kTagReportCount) {
        globals.reportCount = data;
      } else if (tag == kTagPush) {
        if (pushDepth < pushed.size()) pushed[pushDepth] = globals;
        ++pushDepth;
      } else if (tag == kTagPop && pushDepth > 0) {
        --pushDepth;
        if (pushDepth < pushed.size()) globals = pushed[pushDepth];
      }
    } else if (type == kTypeLocal) {
      if (tag == kTagUsage && !haveUsage) {
        haveUsage = true;
        usage = data;
        usageHasPage = dataSize == 4;  // an extended usage carries its own page
      }
    } else if (type == kTypeMain) {
      if (tag == kTagCollection) {
        if (depth == 0) {
          insideApplication = (data & 0xFF) == kApplicationCollection;
          if (insideApplication) {
            HidCollection collection;
            collection.usagePage = usageHasPage ? usage >> 16 : globals.usagePage;
            collection.usage = usageHasPage ? usage & 0xFFFF : usage;
            collections.push_back(collection);
          }
        }
        ++depth;
      } else if (tag == kTagEndCollection) {
        if (depth > 0) --depth;
        if (depth == 0) insideApplication = false;
      } else if (tag == kTagOutput && insideApplication &&
                 static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount > 0) {
        collections.back().hasOutputReport = true;
      }
      // Local items hold for one main item only.
      haveUsage = false;
      usage = 0;
      usageHasPage = false;
    }
  }
  return collections;
}

}  // namespace fsprog
