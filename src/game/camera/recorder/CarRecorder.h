#pragma once
// The simulation entity that drives the car recorder: created by name ("CarRecorder") through the
// entity factory, it registers one simulation task (phase 17, rate 1) whose tick is the
// program-wide replay object's Update.
#include "game/engine/sim/SimActivity.h"

#include <cstdint>

class CarRecorder final : public Sim::Entity {
public:
    static constexpr const char* kClassName = "CarRecorder";
    static constexpr int32_t kTaskPhase = 17;

    CarRecorder();
    ~CarRecorder() override;
    bool OnTask(int32_t task, float dt) override;
    int32_t TaskHandle() const { return mTask; }
    // Recorder entities alive now.
    static int LiveCount();
    // Makes the recorder entity through the entity factory unless one lives; true when one lives
    // afterwards.
    static bool Ensure();
    // At a simulation's start: makes the recorder entity when the switches ask for recording (with
    // them off no recorder ticks until a replay scene asks for one).
    static void StartIfSwitchedOn();

private:
    int32_t mTask = 0;
};
