#pragma once
// The gameplay activity: joins the gameplay layer to the simulation. While it lives, the gameplay
// manager, the game status and the current gameplay event exist, the typed message types are known
// to the post office's registry, and every simulation tick first sends MNotifySimTick to the port
// "Gameplay" and then updates the gameplay manager. The game state creates it by its class name,
// "GameplayActivity", through the activity factory; there is one at a time.
#include "game/engine/sim/SimActivity.h"
#include "game/script/LuaHeap.h"

#include <cstdint>

namespace GameCore::Lua {

class GameplayActivity final : public Sim::Activity {
public:
    static constexpr const char* kClassName = "GameplayActivity";
    // The phase the activity's task runs in: the last of the tick.
    static constexpr int32_t kTaskPhase = 23;

    GameplayActivity();
    ~GameplayActivity() override;

    // Its own task: sends MNotifySimTick (the clock's total and this tick's step) queued to
    // "Gameplay", then updates the gameplay manager with `dt`. Other tasks answer false.
    bool OnTask(int32_t task, float dt) override;

    int32_t TaskHandle() const { return mTask; }

    // The factory's create function: null when the activity table is full.
    static Sim::IActivity* Create(Sim::Param param);

private:
    int32_t mTask = 0; // 0 when the task table was full
    // Lent to the gameplay manager from construction to destruction.
    GPolicy mPolicy;
};

} // namespace GameCore::Lua
