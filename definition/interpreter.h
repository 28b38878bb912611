#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "definition/console.h"
#include "definition/load_state.h"

namespace fsprog {

// Byte 1 of the record that a PID line yields. Its bit 7, clear in every key
// record, tells the two apart.
inline constexpr std::uint8_t kPidRecordCode = 0x80;

// The longest line the definition language has; the line reader cuts longer
// ones to this.
inline constexpr std::size_t kMaxLineLength = 255;

// What a line is, as the interpreter read it.
enum class LineKind : std::int32_t {
  Blank = 0,         // empty, blanks only, or only a comment
  Pid = 1,           // a PID line with its "="
  Vid = 2,           // a VID line with its "="
  Key = 3,           // a key line in range with its mode keywords
  NoSave = 4,        // NOSAVE
  DefaultTable = 5,  // DEFAULT_TBL
  Ignored = 6,       // anything else: the line has no effect
};

// Why a line is ignored, or why a key line yields no record.
enum class LineProblem : std::int32_t {
  None = 0,
  NoKeyword = 1,         // no line keyword in column 1 (a blank before it, or another word)
  NoEquals = 2,          // a PID or VID line without a usable "="
  OutOfRange = 3,        // FS or AUX with a switch number out of range
  NoMode = 4,            // a key line without its mode keywords in order
  NoCode = 5,            // a key line without a CODE field behind the mode keywords
  SpoiledByKeyword = 6,  // begins with a line keyword, but one tested before it stands further on
};

// What interpretLine made of one line, for tools that show a file's meaning.
// The key fields hold their values once the line has reached them.
struct LineMeaning {
  LineKind kind = LineKind::Blank;
  LineProblem problem = LineProblem::None;
  std::int32_t value = 0;         // PID or VID: the id read; key: the whole CODE value
  std::int32_t switchNumber = 0;  // key lines, and OutOfRange: the number read
  SwitchMode mode = KeyState;
  std::int32_t combination = 0;  // modifier bits of the record
  bool mouseWord = false;        // CODE came from a MOUSE_ word
  std::int32_t macroStep = 0;    // analysis mode: the step of a macro line
  bool refused = false;          // analysis mode: a macro step beyond the model's limit
  bool repeated = false;         // analysis mode: the line repeats an earlier definition
  bool noMacros = false;         // analysis mode: a macro step for a model that takes none
  // Analysis mode: the entry says "End of MACRO. Ignore after this.": code 0 while the switch's
  // macro steps are counted, a key line in another mode too.
  bool endsMacro = false;
  std::int32_t commentAt = -1;  // offset of the ";" that starts the comment, or -1
};

// Interprets one line as the line reader hands it (no line end, first kMaxLineLength characters
// read) and updates `state`: 1 with the key or PID record in `record` (PID: bytes 0-1 only), or 0
// with `record` untouched. switchChanged: 1 when a key line names a new switch. /t prints.
// `meaning`, when given, receives what the line is; it changes nothing else.
int interpretLine(LoadState& state, Console& console, std::string_view line, std::uint8_t* record,
                  int& switchChanged, LineMeaning* meaning = nullptr);

}  // namespace fsprog
