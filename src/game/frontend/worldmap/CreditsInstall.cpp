// Registers the credits screen (screen 91) at program start, so that every flow that shows the
// credits gets the screen whose natives roll them.
#include "game/frontend/worldmap/FECredits.h"

namespace {
[[maybe_unused]] const bool gCreditsInstalled = (FE::FECreditsScreen::RegisterScreen(), true);
} // namespace
