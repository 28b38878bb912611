#include "definition_lines.h"

#include <string_view>

namespace fsprog::support {

DefinitionLines splitDefinitionLines(const std::string& content, long readableBytes) {
  DefinitionLines result;
  std::string_view rest = content;
  // A read fails even when the bytes before it were the whole file: the
  // reader cannot know that nothing follows.
  if (readableBytes >= 0 && static_cast<std::size_t>(readableBytes) <= content.size()) {
    rest = rest.substr(0, static_cast<std::size_t>(readableBytes));
    result.readFailed = true;
  }
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    if (feed == std::string_view::npos && result.readFailed) break;  // cut by the error
    std::string_view line = rest.substr(0, feed);
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const bool overLong = line.size() > 255;
    line = line.substr(0, 255);
    result.lines.push_back({std::string(line.substr(0, line.find('\0'))), overLong});
  }
  return result;
}

}  // namespace fsprog::support
