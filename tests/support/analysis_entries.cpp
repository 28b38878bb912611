#include "analysis_entries.h"

#include <cstdlib>
#include <string_view>

namespace fsprog::support {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "FS %d  " or "AUX%2d ": a listing entry's switch column. The range
// messages ("FS9 is out of range", "AUX15 is out of range") share the start
// of the second form and end in their own words.
bool isListingEntry(std::string_view line) {
  if (endsWith(line, " is out of range")) return false;
  return startsWith(line, "FS ") || (startsWith(line, "AUX") && line.size() > 6 && line[5] == ' ');
}

}  // namespace

std::vector<AnalysisEntry> analysisEntries(const std::string& text) {
  std::vector<AnalysisEntry> entries;
  std::size_t start = 0;
  bool continues = false;  // the last line was an entry that may continue
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (continues && startsWith(line, "\tThe combinations key is ignored.")) {
      entries.back().text += '\n';
      entries.back().text += line;
      if (line.find("\tMultiple definition ! ") != std::string_view::npos) {
        entries.back().repeated = true;
      }
      if (line.find("\tCan not use MACRO. ") != std::string_view::npos) {
        entries.back().noMacros = true;
      }
      continue;
    }
    continues = false;
    constexpr std::string_view kRefusal = "\tMacro count [";
    if (startsWith(line, kRefusal) && endsWith(line, "] is out of range.")) {
      AnalysisEntry entry;
      entry.refused = true;
      entry.macroStep = static_cast<int>(
          std::strtol(std::string(line.substr(kRefusal.size())).c_str(), nullptr, 10));
      entry.text = line;
      entries.push_back(entry);
    } else if (isListingEntry(line)) {
      AnalysisEntry entry;
      entry.repeated = line.find("\tMultiple definition ! ") != std::string_view::npos;
      entry.noMacros = line.find("\tCan not use MACRO. ") != std::string_view::npos;
      entry.text = line;
      entries.push_back(entry);
      continues = true;
    }
  }
  return entries;
}

}  // namespace fsprog::support
