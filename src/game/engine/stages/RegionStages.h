#pragma once
// The region-and-track load and unload lists. Loading brings the phase from the front end through
// loading the region (4) and the track's resources (5) into the game (6); unloading goes through
// unloading the track (7) and the region (8). Each list asks for its loading screen while it is the
// current stage.
#include "game/engine/flow/Stage.h"
#include "game/engine/stages/ListStage.h"

#include <cstdint>

namespace GameFlow {

constexpr uint32_t kLoadRegionAndTrackScreen = 0x669FC497;
constexpr uint32_t kUnLoadRegionAndTrackScreen = 0xD2D2DB19;

// Region bundle name buffers: "TRACKS\STREAM" + name + ".BUN" must fit.
constexpr unsigned kRegionFileNameSize = 96;

class LoadRegionAndTrackStage final : public ListStage {
public:
    LoadRegionAndTrackStage();
};

class UnLoadRegionAndTrackStage final : public ListStage {
public:
    UnLoadRegionAndTrackStage();
    // Stops and frees the current in-game animation scene before the children run.
    void Begin() override;
};

// The region bundle is missing (or its name does not fit): the load cannot go on. The default
// stops the program with a message naming the file; tests may install their own.
using MissingRegionBundleHandler = void (*)(const char* fileName);
void SetMissingRegionBundleHandler(MissingRegionBundleHandler handler);

} // namespace GameFlow
