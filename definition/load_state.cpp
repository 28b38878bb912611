/*
 * Maps a model's product id to its macro step limit (0 when unknown) and puts a run's LoadState
 * back to its starting values.
 */
#include "definition/load_state.h"

namespace fsprog {

std::int32_t macroStepLimit(std::int32_t productId) {
  switch (productId) {
    case kProductMacro8:
      return 8;
    case kProductMacro16:
      return 16;
    default:
      return 0;
  }
}

void LoadState::reset() {
  productId = 0;
  keysDefined = 0;
  currentSwitch = 0;
  macroStep = 0;
  modeMasks.fill(0);
  analysisOnly = 0;
  defaultTable = 0;
  saveSettings = 1;
}

}  // namespace fsprog
