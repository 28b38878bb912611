#pragma once

#include "definition/console.h"
#include "definition/load_state.h"

namespace fsprog {

// The verdicts of an entry that tools showing a file's meaning share with
// the listing, read from the same state at the same moment.

// The entry of a line whose CODE value is `code` says " Code= 0x00 End of MACRO. Ignore after
// this.": code 0 while the current switch's macro steps are counted, whatever the line's mode.
inline bool entryEndsMacro(const LoadState& state, int code) {
  return code == 0 && state.macroStep != 0;
}

// The entry says "\tCan not use MACRO. ": a macro step for the model that takes no macros.
inline bool entryCannotUseMacro(const LoadState& state, SwitchMode mode) {
  return mode == Macro && state.productId == kProductNoMacro;
}

// Prints the analysis entry of one accepted key line: switch, mode, mouse
// label, code with its combination, and the line's warnings. The texts depend
// on state.productId; a macro entry shows state.macroStep.
void printListingEntry(const LoadState& state, Console& console, int switchNumber, SwitchMode mode,
                       int code, int combination, int mouseWord, int multipleDefinition);

}  // namespace fsprog
