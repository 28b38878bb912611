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

// Interprets one definition line as the line reader hands it: without its
// line end, cut at a NUL, at most kMaxLineLength characters (only that many
// of a longer text are read).
// Returns 1 when `record` (4 bytes) now holds a key record or the PID record,
// 0 when the line yields nothing; `record` is written only on 1, and the PID
// record writes bytes 0 and 1 only. switchChanged is set on every call: 1 when
// a key line with a known mode names another switch than state.currentSwitch.
// Header lines update `state`. In analysis mode (state.analysisOnly) the line's
// listing entry and warnings are printed; in load mode nothing is printed.
int interpretLine(LoadState& state, Console& console, std::string_view line,
                  std::uint8_t* record, int& switchChanged);

}  // namespace fsprog
