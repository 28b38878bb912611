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

// Interprets one line as the line reader hands it (no line end, first kMaxLineLength characters
// read) and updates `state`: 1 with the key or PID record in `record` (PID: bytes 0-1 only), or 0
// with `record` untouched. switchChanged: 1 when a key line names a new switch. /t prints.
int interpretLine(LoadState& state, Console& console, std::string_view line, std::uint8_t* record,
                  int& switchChanged);

}  // namespace fsprog
