#pragma once
// The boot list: one stage whose children bring up everything after the engine start-up, over
// many frames, while the boot loading screen shows progress from 5 to 100. It schedules the boot
// main event at its start and the full frame of main events near its end, and its last child
// enters the front end or, in a benchmark run, a race.
#include "game/engine/stages/ListStage.h"

namespace GameFlow {

class LoadBootStage final : public ListStage {
public:
    // Queues itself in the global sequencer, enters the loading requests (never loading), advances
    // the 60 Hz frame counters once and builds its children. The car streaming headers stage is
    // built only when the benchmark-run flag is set now.
    LoadBootStage();
    uint32_t IsLoading() override { return 0; }
};

constexpr int32_t kBootLoadingScreenLevel = 602;

} // namespace GameFlow

// The launch at the end of the boot list: a benchmark run starts its race directly, any other run
// enters the front end; then the game counts as launched and the main loop's last-frame ticker is
// reset so the boot time is not counted as frame time.
void StartSkipFERace();
