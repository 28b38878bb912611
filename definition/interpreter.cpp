#include "definition/interpreter.h"

#include "definition/listing.h"
#include "definition/matchers.h"

namespace fsprog {
namespace {

struct ModeKeywords {
  std::string_view first;
  std::string_view second;
  SwitchMode mode;
};

// Tried in this order, all with the line's one cursor.
constexpr ModeKeywords kModeKeywords[] = {
    {"KEY", "STATE", KeyState},
    {"FRONT", "EDGE", FrontEdge},
    {"REAR", "EDGE", RearEdge},
    {"KEY", "MACRO", Macro},
};

struct ModifierField {
  std::string_view name;
  int bit;
};

constexpr ModifierField kModifierFields[] = {
    {"CTRL", 0x01},
    {"SHIFT", 0x02},
    {"ALT", 0x04},
    {"START", 0x08},
};

// The "=" of a PID or VID line: after the keyword and any blanks, with at
// least one byte behind it. Reads the hexadecimal number that follows.
bool readHeaderValue(std::string_view line, std::size_t keywordLength, std::int32_t& value) {
  std::size_t k = keywordLength;
  while (k < line.size() && isBlank(line[k])) ++k;
  if (k + 1 >= line.size() || line[k] != '=') return false;
  value = parseLong32(line.substr(k + 1), 16);
  return true;
}

// True when the line begins with one of the line keywords; used only to tell
// why a line was not recognised.
bool beginsWithLineKeyword(std::string_view line) {
  for (std::string_view keyword : {"PID", "VID", "FS", "AUX", "NOSAVE", "DEFAULT_TBL"}) {
    if (line.substr(0, keyword.size()) == keyword) return true;
  }
  return false;
}

// Repeated-definition bookkeeping of analysis mode. Returns -1 when a macro
// step exceeds the model's limit (the line is refused), else the
// multipleDefinition flag.
int keepBooks(LoadState& state, Console& console, int switchNumber, SwitchMode mode, int code) {
  const std::int32_t bit = std::int32_t{1} << switchNumber;
  auto& masks = state.modeMasks;
  int multipleDefinition = 0;
  if (mode == Macro) {
    countUp(state.macroStep);
    const std::int32_t limit = macroStepLimit(state.productId);
    if (limit != 0 && state.macroStep > limit) {
      printNarrow(console, "\tMacro count [%2d] is out of range.\n", state.macroStep);
      return -1;
    }
    if (state.macroStep == 1) {
      multipleDefinition = (masks[0] & bit) != 0 ? 1 : 0;
      masks[Macro] |= bit;
      masks[0] |= bit;
    }
  } else {
    multipleDefinition = ((masks[mode] | masks[Macro]) & bit) != 0 ? 1 : 0;
    masks[mode] |= bit;
    if (code != 0) masks[0] |= bit;
  }
  state.keysDefined = 1;
  return multipleDefinition;
}

}  // namespace

int interpretLine(LoadState& state, Console& console, std::string_view text, std::uint8_t* record,
                  int& switchChanged, LineMeaning* meaning) {
  // Callers that do not ask for the meaning get it written to a scratch copy,
  // so that the code below needs no test before each note.
  LineMeaning scratch;
  LineMeaning& noted = meaning != nullptr ? *meaning : scratch;
  noted = LineMeaning{};

  // The interpreter reads its own upper-case copy of the line, cut at the
  // comment.
  char copy[kMaxLineLength];
  std::size_t length = 0;
  for (char c : text.substr(0, kMaxLineLength)) {
    if (c == ';') {
      noted.commentAt = static_cast<std::int32_t>(length);
      break;
    }
    copy[length++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view line(copy, length);
  if (line.find_first_not_of(" \t") != std::string_view::npos) {
    noted.kind = LineKind::Ignored;
    noted.problem = LineProblem::NoKeyword;
  }

  switchChanged = 0;
  std::size_t cursor = 0;
  const bool analysis = state.analysisOnly != 0;

  if (matchKeyword(line, "PID", cursor)) {
    if (state.keysDefined == 1) printNarrow(console, "PID is necessary for the head.\n");
    noted.problem = LineProblem::NoEquals;
    if (!readHeaderValue(line, 3, state.productId)) return 0;
    noted.kind = LineKind::Pid;
    noted.problem = LineProblem::None;
    noted.value = state.productId;
    if (analysis) printWide(console, L"PID=0x%04x\n", state.productId);
    if (state.productId == 0) return 0;
    record[0] = 0x00;
    record[1] = kPidRecordCode;
    return 1;
  }
  if (matchKeyword(line, "VID", cursor)) {
    if (state.keysDefined == 1) printNarrow(console, "VID is necessary for the head.\n");
    noted.problem = LineProblem::NoEquals;
    if (!readHeaderValue(line, 3, state.vendorId)) return 0;
    noted.kind = LineKind::Vid;
    noted.problem = LineProblem::None;
    noted.value = state.vendorId;
    if (analysis) printWide(console, L"VID=0x%04x\n", state.vendorId);
    return 0;
  }

  std::int32_t switchNumber = 0;
  if (matchKeyword(line, "FS", cursor)) {
    switchNumber = parseLong32(line.substr(2), 10);
    noted.switchNumber = switchNumber;
    if (switchNumber < 0 || switchNumber > kLastFootSwitch) {
      noted.problem = LineProblem::OutOfRange;
      if (analysis) printNarrow(console, "FS%d is out of range\n", switchNumber);
      return 0;
    }
  } else if (matchKeyword(line, "AUX", cursor)) {
    switchNumber = parseLong32(line.substr(3), 10);
    noted.switchNumber = switchNumber;
    if (switchNumber < kFirstAuxInput || switchNumber > kLastAuxInput) {
      noted.problem = LineProblem::OutOfRange;
      if (analysis) printNarrow(console, "AUX%d is out of range\n", switchNumber);
      return 0;
    }
  } else if (matchKeyword(line, "NOSAVE", cursor)) {
    noted.kind = LineKind::NoSave;
    noted.problem = LineProblem::None;
    state.saveSettings = 0;
    return 0;
  } else {
    if (matchKeyword(line, "DEFAULT_TBL", cursor)) {
      noted.kind = LineKind::DefaultTable;
      noted.problem = LineProblem::None;
      state.defaultTable = 1;
    } else if (beginsWithLineKeyword(line)) {
      noted.problem = LineProblem::SpoiledByKeyword;
    }
    return 0;
  }

  const ModeKeywords* found = nullptr;
  for (const ModeKeywords& candidate : kModeKeywords) {
    if (matchKeywordPair(line, candidate.first, candidate.second, cursor)) {
      found = &candidate;
      break;
    }
  }
  if (found == nullptr) {
    noted.problem = LineProblem::NoMode;
    return 0;
  }
  const SwitchMode mode = found->mode;
  noted.mode = mode;

  // The switch change counts even if the line fails for want of a CODE field.
  if (switchNumber != state.currentSwitch) {
    state.currentSwitch = switchNumber;
    state.macroStep = 0;
    switchChanged = 1;
  }

  const std::size_t from = cursor;
  int combination = 0;
  int value = 0;
  int mouseWord = 0;
  for (const ModifierField& field : kModifierFields) {
    if (readFieldValue(line, field.name, from, value, mouseWord) && (value & 1) != 0) {
      combination |= field.bit;
    }
  }
  int code = 0;
  if (!readFieldValue(line, "CODE", from, code, mouseWord)) {
    noted.problem = LineProblem::NoCode;
    return 0;
  }
  noted.kind = LineKind::Key;
  noted.problem = LineProblem::None;
  noted.value = code;
  noted.combination = combination;
  noted.mouseWord = mouseWord != 0;

  int multipleDefinition = 0;
  if (analysis) {
    multipleDefinition = keepBooks(state, console, switchNumber, mode, code);
    noted.macroStep = mode == Macro ? state.macroStep : 0;
    if (multipleDefinition < 0) {
      noted.refused = true;
      return 0;
    }
    noted.repeated = multipleDefinition != 0;
    noted.noMacros = entryCannotUseMacro(state, mode);
    noted.endsMacro = entryEndsMacro(state, code);
  }

  record[0] = 0x00;
  record[1] = static_cast<std::uint8_t>(mode * 16 + switchNumber);
  record[2] = static_cast<std::uint8_t>(code & 0xFF);
  record[3] = static_cast<std::uint8_t>(combination);

  if (analysis) {
    printListingEntry(state, console, switchNumber, mode, code, combination, mouseWord,
                      multipleDefinition);
  }
  return 1;
}

}  // namespace fsprog
