#pragma once
// What the engine loop asks of the game audio.
#include "game/engine/services/ServiceSlot.h"

namespace Engine {

// One audio player's car as game audio keeps it (game axes).
struct AudioPlayerCar {
    float position[3];
    float forward[3];
    float speed;
};

class IAudio {
public:
    virtual ~IAudio() = default;
    // True when the sound system exists.
    virtual bool Exists() { return false; }
    // QvXSound::Update with the frame time.
    virtual void UpdateSound(float frameTime) { (void)frameTime; }
    // QvXSound::UpdateCarRenderSounds.
    virtual void UpdateCarRenderSounds(float dt) { (void)dt; }
    // The audio player count, and player i's car; false when there is none.
    virtual int PlayerCount() { return 0; }
    virtual bool GetPlayerCar(int player, AudioPlayerCar* out) { (void)player, (void)out; return false; }
};

using Audio = ServiceSlot<IAudio>;

} // namespace Engine
