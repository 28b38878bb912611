#pragma once

#include <cstdint>

#include "definition/interpreter.h"
#include "definition/load_state.h"
#include "driver/input_file.h"

namespace fsprog {

// One line of a definition file as the analysis reads it.
struct DescribedLine {
  std::int32_t number = 0;  // from 1, as in "Line N is longer ..."
  bool overLong = false;    // the line was cut to kMaxLineLength characters
  LineMeaning meaning;
};

// Receives the lines of a description in file order.
class DescriptionSink {
 public:
  virtual ~DescriptionSink() = default;
  virtual void line(const DescribedLine& line) = 0;
};

// Reads `file` line by line exactly as "fsprog FILE /t" does, through the same reader and
// interpreter, printing nothing, and hands every line that is not blank to `sink`. `state` is
// reset first and holds the final state. False when the file cannot be read to its end.
bool describeDefinition(InputFile& file, LoadState& state, DescriptionSink& sink);

}  // namespace fsprog
