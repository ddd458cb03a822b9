#pragma once
// A game state for tests that need a running simulation: an activity registered under
// "TestClockState" whose time scale, state and input block are whatever the test sets.
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"

#include <cstdint>

namespace simtest {

class ClockState final : public Sim::Activity, public Sim::ITimeManager, public Sim::IStateManager {
public:
    static inline float scale = 1.0f;
    static inline int32_t state = Sim::kStateRunning;
    static inline bool inputBlocked = false;

    ClockState() : Sim::Activity(2), Sim::ITimeManager(AsObject()), Sim::IStateManager(AsObject()) {}
    float UpdateTimeScale(float, float) override { return scale; }
    int32_t UpdateState(int32_t) override { return state; }
    bool IsInputBlocked() override { return inputBlocked; }

    // Back to scale 1, running, input not blocked.
    static void Reset()
    {
        scale = 1.0f;
        state = Sim::kStateRunning;
        inputBlocked = false;
    }
};

inline Sim::IActivity* CreateClockState(Sim::Param)
{
    return Sim::Activity::CanCreate() ? new ClockState : nullptr;
}
inline const Sim::ActivityFactory::Prototype gClockStatePrototype("TestClockState", &CreateClockState);

inline uint32_t ClockStateKey()
{
    return UCrc32::HashString("TestClockState");
}

// A fresh simulation whose game state is the clock state with `scale` and `state`; the first tick's
// state query has been made (no time has passed), so the state already holds.
inline void StartSimulation(float scale = 1.0f, int32_t state = Sim::kStateRunning, int32_t startMode = 0)
{
    Sim::Stop();
    ClockState::Reset();
    ClockState::scale = scale;
    ClockState::state = state;
    Sim::Start(ClockStateKey(), startMode);
    Sim::GetSystem()->BeginTick();
}

// Changes the state and lets the system ask for it at once.
inline void SetState(int32_t state)
{
    ClockState::state = state;
    if (Sim::GetSystem() != nullptr)
        Sim::GetSystem()->BeginTick();
}

inline void StopSimulation()
{
    Sim::Stop();
    ClockState::Reset();
}

} // namespace simtest
