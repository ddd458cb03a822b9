#pragma once
// The simulation frame chain, started each frame by EMainSimulation:
//   ESyncSimTime (queue 2) -> ESimLoop (queue 1) -> the scheduler posts ESimFrameBegin (queue 1)
//   -> ESimTick per tick (queue 1), each posting its 24 ESimTask events before the next tick
//   -> ESimFrameEnd (queue 1), which posts the frame's update events into queue 0.
// Every event's action is its destructor, as for all events.
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/SimFrameRecord.h"

#include <cstdint>

// The time step of this frame, in seconds of game time; `simulated` is 0 when posted.
class ESyncSimTime final : public EventSys::Event {
public:
    ESyncSimTime(float timeStep, float simulated)
        : EventSys::Event(sizeof(ESyncSimTime)), timeStep(timeStep), simulated(simulated)
    {
    }
    ~ESyncSimTime() override;
    const char* GetName() const override { return "ESyncSimTime"; }

    float timeStep;
    float simulated;
};

class ESimLoop final : public EventSys::Event {
public:
    ESimLoop(float timeStep, float simulated)
        : EventSys::Event(sizeof(ESimLoop)), timeStep(timeStep), simulated(simulated)
    {
    }
    ~ESimLoop() override;
    const char* GetName() const override { return "ESimLoop"; }

    float timeStep;
    float simulated;
};

#define NIGHTRUN_DECLARE_SIM_FRAME_EVENT(ClassName)                                              \
    class ClassName final : public EventSys::Event {                                             \
    public:                                                                                      \
        explicit ClassName(const SimFrameRecord& record)                                         \
            : EventSys::Event(sizeof(ClassName)), record(record)                                 \
        {                                                                                        \
        }                                                                                        \
        ~ClassName() override;                                                                   \
        const char* GetName() const override { return #ClassName; }                             \
        SimFrameRecord record;                                                                   \
    }

NIGHTRUN_DECLARE_SIM_FRAME_EVENT(ESimFrameBegin);
NIGHTRUN_DECLARE_SIM_FRAME_EVENT(ESimTick);
NIGHTRUN_DECLARE_SIM_FRAME_EVENT(ESimFrameEnd);

#undef NIGHTRUN_DECLARE_SIM_FRAME_EVENT

// One task phase of one tick.
class ESimTask final : public EventSys::Event {
public:
    ESimTask(int32_t phase, float dt, float lastSimTime)
        : EventSys::Event(sizeof(ESimTask)), phase(phase), dt(dt), lastSimTime(lastSimTime)
    {
    }
    ~ESimTask() override;
    const char* GetName() const override { return "ESimTask"; }

    int32_t phase;
    float dt;
    float lastSimTime; // the previous frame's total on the first tick of a frame, else 0
};
