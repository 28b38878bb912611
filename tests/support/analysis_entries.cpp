/*
 * Splits the text an analysis prints into AnalysisEntry records and checks them against a list of
 * described lines. analysisEntries reads the text one line at a time. It sorts each line into a
 * refusal, a PID or VID echo, an out-of-range message or a listing entry, and drops anything else.
 * descriptionMismatch builds the entry that each described line should produce and takes the
 * entries in order, one per printing line. It compares the fields that matter for that kind and
 * also tracks whether a macro has ended. It returns the first disagreement as text, or an empty
 * string when lines and entries pair up exactly.
 */
#include "analysis_entries.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace fsprog::support {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr from position 0 never throws, so a text shorter than the prefix simply compares
  // unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size check comes first because substr with a start past the end would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

long number(std::string_view text, int base) {
  // The copy supplies the terminating null that strtol needs. strtol skips leading spaces and
  // stops at the first non-digit, so " 3]" gives 3 and text with no digits gives 0.
  return std::strtol(std::string(text).c_str(), nullptr, base);
}

std::uint32_t hexNumber(std::string_view text) {
  return static_cast<std::uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 16));
}

// "FS %d  " or "AUX%2d ": a listing entry's switch column. The range
// messages ("FS9 is out of range", "AUX15 is out of range") share the start
// of the second form and end in their own words.
bool isListingEntry(std::string_view line) {
  if (endsWith(line, " is out of range")) return false;
  // The length check keeps line[5] and the later substr(6) in range. For "AUX 3 Key State",
  // line[5] is the space after the two-wide number.
  return startsWith(line, "FS ") || (startsWith(line, "AUX") && line.size() > 6 && line[5] == ' ');
}

// The warnings an entry's line may carry.
void readWarnings(std::string_view line, AnalysisEntry& entry) {
  if (contains(line, "\tMultiple definition ! ")) entry.repeated = true;
  if (contains(line, "\tCan not use MACRO. ")) entry.noMacros = true;
}

AnalysisEntry readListingEntry(std::string_view line) {
  AnalysisEntry entry;
  entry.kind = AnalysisEntry::Listing;
  // Offset 3 lands after "FS " or after "AUX"; strtol skips the padding, so "AUX12 " gives 12.
  entry.switchNumber = static_cast<int>(number(line.substr(3), 10));
  const std::string_view mode = line.substr(6);
  if (startsWith(mode, "Key State")) {
    entry.mode = 1;
  } else if (startsWith(mode, "Front Edge")) {
    entry.mode = 2;
  } else if (startsWith(mode, "Rear Edge")) {
    entry.mode = 3;
  } else if (startsWith(mode, "Macro[")) {
    entry.mode = 4;
    // Offset 6 skips "Macro[", so "Macro[ 2]" gives step 2.
    entry.macroStep = static_cast<int>(number(mode.substr(6), 10));
  }
  const std::size_t code = line.find(" Code= 0x");
  if (code != std::string_view::npos) {
    // 9 is the length of " Code= 0x"; the code is read as hex.
    entry.value = hexNumber(line.substr(code + 9));
    const std::size_t combination = line.find(",Combination=", code);
    if (combination != std::string_view::npos) {
      // 13 is the length of ",Combination="; it is also read as hex. Without that field,
      // combination keeps its default.
      entry.combination = static_cast<int>(number(line.substr(combination + 13), 16));
    }
  } else if (contains(line, " WAIT(A) ")) {
    // Wait steps print no code, so they get these fixed values to compare against the described
    // line's value.
    entry.value = 0xFD;
  } else if (contains(line, " WAIT(B) ")) {
    entry.value = 0xFE;
  }
  entry.endsMacro = contains(line, " Code= 0x00 End of MACRO. Ignore after this.");
  readWarnings(line, entry);
  entry.text = line;
  return entry;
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
    // When the last line has no newline, start passes the size and the loop ends. A trailing
    // newline adds no empty line.
    start = end + 1;
    // Only a listing entry sets continues, so this note is folded into that entry. Its warnings
    // are read as well.
    if (continues && startsWith(line, "\tThe combinations key is ignored.")) {
      entries.back().text += '\n';
      entries.back().text += line;
      readWarnings(line, entries.back());
      continue;
    }
    continues = false;
    AnalysisEntry entry;
    entry.text = line;
    constexpr std::string_view kRefusal = "\tMacro count [";
    if (startsWith(line, kRefusal) && endsWith(line, "] is out of range.")) {
      entry.kind = AnalysisEntry::Refusal;
      entry.refused = true;
      entry.macroStep = static_cast<int>(number(line.substr(kRefusal.size()), 10));
    } else if (startsWith(line, "PID=0x") || startsWith(line, "VID=0x")) {
      entry.kind = line[0] == 'P' ? AnalysisEntry::PidEcho : AnalysisEntry::VidEcho;
      entry.value = hexNumber(line.substr(6));
    } else if (endsWith(line, " is out of range") &&
               (startsWith(line, "FS") || startsWith(line, "AUX"))) {
      entry.kind = AnalysisEntry::OutOfRange;
      // "FS9" has a two-letter prefix and "AUX15" a three-letter one.
      entry.switchNumber = static_cast<int>(number(line.substr(line[0] == 'F' ? 2 : 3), 10));
    } else if (isListingEntry(line)) {
      entry = readListingEntry(line);
      continues = true;
    } else {
      // Unrecognised lines are dropped. Since continues was cleared above, a note that follows one
      // is dropped too.
      continue;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string descriptionMismatch(const std::vector<DescribedLine>& lines,
                                const std::string& analysisText) {
  const std::vector<AnalysisEntry> entries = analysisEntries(analysisText);
  std::size_t at = 0;
  // The listing's own account of a macro's end: an entry said "End of
  // MACRO.", and no macro has started again since (its first step prints
  // Macro[ 1]).
  bool ended = false;
  for (const DescribedLine& line : lines) {
    const LineMeaning& m = line.meaning;
    AnalysisEntry expected;
    if (m.kind == LineKind::Pid || m.kind == LineKind::Vid) {
      expected.kind = m.kind == LineKind::Pid ? AnalysisEntry::PidEcho : AnalysisEntry::VidEcho;
      expected.value = static_cast<std::uint32_t>(m.value);
    } else if (m.problem == LineProblem::OutOfRange) {
      expected.kind = AnalysisEntry::OutOfRange;
      expected.switchNumber = m.switchNumber;
    } else if (m.kind == LineKind::Key) {
      expected.kind = m.refused ? AnalysisEntry::Refusal : AnalysisEntry::Listing;
      expected.macroStep = m.macroStep;
    } else {
      // A line that prints nothing may not sit after a macro's end.
      if (line.afterEnd)
        return "line " + std::to_string(line.number) + ": after an end, no key line";
      continue;  // prints nothing
    }
    std::ostringstream where;
    where << "line " << line.number << " (" << static_cast<int>(m.kind) << "): ";
    if (at == entries.size()) return where.str() + "the analysis printed nothing for it";
    const AnalysisEntry& entry = entries[at++];
    where << "the analysis printed \"" << entry.text << "\": ";
    if (entry.kind != expected.kind) return where.str() + "another kind of line";
    switch (entry.kind) {
      case AnalysisEntry::PidEcho:
      case AnalysisEntry::VidEcho:
        if (entry.value != expected.value) return where.str() + "another id";
        break;
      case AnalysisEntry::OutOfRange:
        if (entry.switchNumber != expected.switchNumber) return where.str() + "another switch";
        break;
      case AnalysisEntry::Refusal:
        if (entry.macroStep != m.macroStep) return where.str() + "another macro step";
        break;
      case AnalysisEntry::Listing:
        if (entry.switchNumber != m.switchNumber) return where.str() + "another switch";
        if (entry.mode != m.mode) return where.str() + "another mode";
        if (entry.value != static_cast<std::uint32_t>(m.value)) return where.str() + "another code";
        // The combination is compared only when the listing printed one.
        if (entry.combination >= 0 && entry.combination != m.combination) {
          return where.str() + "another combination";
        }
        if (entry.macroStep != m.macroStep) return where.str() + "another macro step";
        if (entry.repeated != m.repeated) return where.str() + "repeated or not";
        if (entry.noMacros != m.noMacros) return where.str() + "\"Can not use MACRO\" or not";
        if (entry.endsMacro != m.endsMacro) return where.str() + "the macro's end or not";
        break;
    }
    // A new macro's first step clears the end before the check below. That way "Macro[ 1]" after
    // an ended macro must not be marked afterEnd.
    if (entry.mode == 4 && entry.macroStep == 1) ended = false;
    const bool macroStep = entry.kind == AnalysisEntry::Refusal || entry.mode == 4;
    // Example: a Macro[2] entry ending the macro, then Macro[3], requires afterEnd on the Macro[3]
    // line. The ending entry itself is checked before ended is set.
    if (line.afterEnd != (ended && macroStep)) return where.str() + "after the macro's end or not";
    if (entry.endsMacro) ended = true;
  }
  // Any leftover entry means the analysis printed more lines than were described.
  if (at != entries.size()) {
    return "the analysis printed \"" + entries[at].text + "\" for no described line";
  }
  return "";
}

}  // namespace fsprog::support
