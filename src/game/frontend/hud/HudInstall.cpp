// Installs the HUD system at program start. Kept apart so that only the program (which links the
// front-end library whole) installs it; test programs install what they test themselves.
#include "game/frontend/hud/HudSystem.h"

namespace {
[[maybe_unused]] const bool gHudInstalled = (HudSystem::Install(), true);
} // namespace
