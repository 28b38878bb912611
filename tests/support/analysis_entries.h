#pragma once

// What an analysis printed about each line, read back from its text, for
// checks that compare a description of the file with what /t prints.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/describe.h"

namespace fsprog::support {

// One printed item that stands for a line of the file, in file order.
struct AnalysisEntry {
  enum Kind {
    PidEcho,     // "PID=0x%04x"
    VidEcho,     // "VID=0x%04x"
    OutOfRange,  // "FS%d is out of range", "AUX%d is out of range"
    Listing,     // a listing entry ("FS n  ...", "AUXnn ..."), with its continuation line
    Refusal,     // "\tMacro count [NN] is out of range." in place of an entry
  };
  Kind kind = Listing;
  std::uint32_t value = 0;  // an echo's id; a listing entry's CODE value (a wait: FD or FE)
  int switchNumber = 0;     // OutOfRange and Listing
  int mode = 0;             // Listing: 1 Key State, 2 Front Edge, 3 Rear Edge, 4 Macro
  int macroStep = 0;        // a Macro entry's [NN], a refusal's NN
  int combination = -1;     // ",Combination=%x" when the entry shows it, else -1
  bool refused = false;     // kind == Refusal
  bool repeated = false;    // "Multiple definition !"
  bool noMacros = false;    // "Can not use MACRO."
  bool endsMacro = false;   // "End of MACRO. Ignore after this."
  std::string text;         // the item's console lines, joined
};

// The items of an analysis text in order. Notices, the "... is necessary for the head." warnings
// and the summary stand for no line and are left out.
std::vector<AnalysisEntry> analysisEntries(const std::string& text);

// Compares a description with the analysis text of the same file: every described line that
// prints something (PID and VID lines, out-of-range switches, key lines) against its item in
// order, field by field, and the steps after a macro's end against the entries' "End of
// MACRO." as the listing shows them. Empty when they agree, else the first difference.
std::string descriptionMismatch(const std::vector<DescribedLine>& lines,
                                const std::string& analysisText);

}  // namespace fsprog::support
