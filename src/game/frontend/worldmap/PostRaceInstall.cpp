// Hands the root manager the post-race, movie and world-map flows, registers their screens and lets the
// race set-up take the quick-race options at program start.
#include "game/frontend/worldmap/FEPostRaceFlow.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/FEWorldMapStateManager.h"

namespace {
[[maybe_unused]] const bool gPostRaceInstalled = (FE::InstallPostRaceFlows(), FE::InstallQuickRaceOptions(), FE::InstallWorldMapFlow(), true);
} // namespace
