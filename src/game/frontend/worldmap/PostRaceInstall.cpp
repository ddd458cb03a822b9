// Hands the root manager the post-race and movie flows, registers their screens and lets the
// race set-up take the quick-race options at program start.
#include "game/frontend/worldmap/FEPostRaceFlow.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"

namespace {
[[maybe_unused]] const bool gPostRaceInstalled = (FE::InstallPostRaceFlows(), FE::InstallQuickRaceOptions(), true);
} // namespace
