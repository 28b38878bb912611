#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace fsprog {

// Vendor id of the foot switch until a VID line names another one.
inline constexpr std::int32_t kDefaultVendorId = 0x2C7E;

// The foot switch models, told apart by their USB product id.
inline constexpr std::int32_t kProductNoMacro = 0x3101;  // takes no macros
inline constexpr std::int32_t kProductMacro8 = 0x3102;   // macros of up to 8 steps
inline constexpr std::int32_t kProductMacro16 = 0x3103;  // macros of up to 16 steps

// The most steps a macro may have on the model `productId`; 0 for a model
// whose limit is not known (no step is refused then).
std::int32_t macroStepLimit(std::int32_t productId);

// Switch numbers: the foot switches FS0 to FS8, the auxiliary inputs AUX9 to
// AUX14.
inline constexpr std::int32_t kLastFootSwitch = 8;
inline constexpr std::int32_t kFirstAuxInput = 9;
inline constexpr std::int32_t kLastAuxInput = 14;

// Adds one to a count of lines or steps, stopping at the largest value
// instead of overflowing: a file of 2^31 lines shows its last numbers alike.
inline void countUp(std::int32_t& counter) {
  if (counter < std::numeric_limits<std::int32_t>::max()) ++counter;
}

// Key modes; the value is the high nibble of a key record's second byte and
// the index of the mode's entry in LoadState::modeMasks.
enum SwitchMode : std::int32_t {
  KeyState = 1,
  FrontEdge = 2,
  RearEdge = 3,
  Macro = 4,
};

// Everything one run remembers between definition lines. The driver owns the
// one instance of a run and hands it down by reference.
struct LoadState {
  std::int32_t vendorId = kDefaultVendorId;
  std::int32_t productId = 0;  // 0: no PID line yet
  std::int32_t keysDefined = 0;
  std::int32_t currentSwitch = 0;  // 0..14 at all times
  std::int32_t macroStep = 0;      // counts only in analysis mode
  // Bit n stands for switch n. Entry 0: switch has a macro or a non-zero code;
  // entries 1..4: switch has a definition in that SwitchMode.
  std::array<std::int32_t, 5> modeMasks{};
  std::int32_t analysisOnly = 0;
  std::int32_t defaultTable = 0;
  std::int32_t saveSettings = 1;  // until a NOSAVE line

  // Start of a run: clears everything but vendorId and sets saveSettings,
  // giving the values a new LoadState starts with (bar a changed vendorId).
  void reset();
};

}  // namespace fsprog
