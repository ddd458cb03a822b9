// Installs the gameplay layer at program start. Kept apart from Gameplay.cpp so that only the
// program (which links the gameplay library whole) installs it; test programs install what they
// test themselves.
#include "game/gameplay/Gameplay.h"

namespace {
[[maybe_unused]] const bool gGameplayInstalled = (Gameplay::Install(), true);
} // namespace
