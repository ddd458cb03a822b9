#pragma once
// What the stage lists need of the game audio besides its per-frame update (Engine::IAudio). The
// interface's own methods are the one default while no audio is installed: they do nothing and the
// sound asset queue is idle.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

class IAudio {
public:
    virtual ~IAudio() = default;
    // QvXSound::InitializeSoundLoadStage: the game's global sound state.
    virtual void InitializeSoundLoadStage() {}
    virtual void ClearGameStateFlag(int32_t flag) { (void)flag; }
    virtual void UnloadTrackAudio() {}
    virtual bool SoundQueueBusy() { return false; }
    virtual void UnloadFrontEndAndRegionAudio() {}
};

using Audio = Engine::ServiceSlot<IAudio>;

} // namespace FlowHooks
