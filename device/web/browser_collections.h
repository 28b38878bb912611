#pragma once

#include "device/interface_rule.h"

namespace fsprog {

// True for a collection whose input and output reports Chromium-based
// browsers keep from web pages: the Keyboard/Keypad page, and the Generic
// Desktop pointer, mouse, keyboard, keypad and system controls.
bool isBrowserProtectedCollection(const HidCollection& collection);

}  // namespace fsprog
