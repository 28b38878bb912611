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
  // A macro step that comes after its macro's end (an entry that said "End of MACRO. Ignore
  // after this.") with no other switch named between: the steps the foot switch does not play.
  bool afterEnd = false;
  LineMeaning meaning;
};

// Receives the lines of a description in file order.
class DescriptionSink {
 public:
  virtual ~DescriptionSink() = default;
  virtual void line(const DescribedLine& line) = 0;
};

// What a description tells of the file as a whole, beyond the final LoadState.
struct DescriptionResult {
  bool whole = false;  // the file was read to its end
  // A load sends anything at all: a line yields a record (a PID line with a product id, or a
  // key line). Else a load looks up no device.
  bool sends = false;
  // The ids a load looks the device up by: those in force when its first record goes out; 0
  // and 0 when it sends nothing.
  std::int32_t lookupVendorId = 0;
  std::int32_t lookupProductId = 0;
};

// Reads `file` line by line exactly as "fsprog FILE /t" does, through the same reader and
// interpreter, printing nothing, and hands every line that is not blank to `sink`. `state`
// starts anew, as a new run's (its vendor id too), and holds the final state. `whole` is false
// when the file cannot be read to its end.
DescriptionResult describeDefinition(InputFile& file, LoadState& state, DescriptionSink& sink);

}  // namespace fsprog
