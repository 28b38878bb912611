#pragma once

// The per-key-line verdicts of an analysis, read back from its printed text,
// for checks that compare a description of the file with what /t prints.

#include <string>
#include <vector>

namespace fsprog::support {

// One accepted or refused key line of the analysis, in file order.
struct AnalysisEntry {
  bool refused = false;   // "\tMacro count [NN] is out of range." in place of an entry
  int macroStep = 0;      // NN of a refused step
  bool repeated = false;  // the entry says "Multiple definition !"
  bool noMacros = false;  // the entry says "Can not use MACRO."
  std::string text;       // the entry's console lines, joined
};

// The entries of an analysis text: listing entries ("FS n  ...", "AUXnn ...", with their
// "\tThe combinations key is ignored." continuation) and the macro count refusals. Header
// echoes, range messages, notices and the summary are not entries.
std::vector<AnalysisEntry> analysisEntries(const std::string& text);

}  // namespace fsprog::support
