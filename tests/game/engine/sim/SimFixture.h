#pragma once
// A fixture with the event system up, so the simulation's frame events run as in the game: a frame
// is scheduled and queue 1 pumped until its chain is done.
#include "../SimTestGameState.h"
#include "SimTestObjects.h"

#include "game/engine/events/EventTestSupport.h"
#include "game/engine/sim/SimSystem.h"

namespace simtest {

class SimFixture : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        Start(4096, 0x8000, 512, 512, false);
        Deleted().clear();
        Sim::FreeAllTasks();
        ClockState::Reset();
    }
    void TearDown() override
    {
        StopSimulation();
        Sim::FreeAllTasks();
        Deleted().clear();
        eventtest::EventSysFixture::TearDown();
    }
    // One frame of `frameTime` seconds through the frame events; the time dropped.
    static float Frame(float frameTime)
    {
        const float dropped = Sim::ScheduleFrame(frameTime);
        while (EventSys::Pump(1)) {
        }
        EventSys::ResetQueue(0); // the frame's render, sound and camera updates: not ours
        return dropped;
    }
};

} // namespace simtest
