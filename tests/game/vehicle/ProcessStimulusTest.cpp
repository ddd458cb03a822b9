// A physics object's stimuli reach its event sequencer: `ProcessStimulus` hands the stimulus on
// as a queued input stamped with the simulation time, and a detached joint (the EJointDetached
// event fired by the pump) stimulates the object it names with 0xE16B3A09. Without a sequencer a
// stimulus does nothing.
#include "game/physics/PhysicsObject.h"

#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "tests/game/engine/events/EventTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sequencer that records its inputs.
struct StimulusRecorder : EventSequencer::IEngine {
    struct Received {
        uint32_t stimulus;
        float time;
        uint32_t filter;
        int kind;
    };
    uint32_t GetHandle() const override { return 0x5E0; }
    void Stimulus(uint32_t, const EventSequencer::IContext*) override {}
    EventSequencer::ISystem* FindSystem(uint32_t) override { return nullptr; }
    void Input(uint32_t stimulus, float time, uint32_t filter, int kind) override
    {
        inputs.push_back({stimulus, time, filter, kind});
    }
    void Reset(float) override {}
    std::vector<Received> inputs;
};

// A simulated object with (or without) a sequencer of its own.
class StimulatedThing : public PhysicsObject {
public:
    explicit StimulatedThing(EventSequencer::IEngine* engine) : PhysicsObject(nullptr, 2, 0, 4), fEngine(engine) {}
    void Update(float) override {}
    EventSequencer::IEngine* GetSequencerEngine() override { return fEngine; }

private:
    EventSequencer::IEngine* fEngine;
};

} // namespace

TEST(ProcessStimulusTest, AStimulusReachesTheObjectsSequencerAsAQueuedInputAtTheSimulationTime)
{
    StimulusRecorder sequencer;
    StimulatedThing thing(&sequencer);
    thing.ProcessStimulus(0xAB556D39);
    ASSERT_EQ(sequencer.inputs.size(), 1u);
    EXPECT_EQ(sequencer.inputs[0].stimulus, 0xAB556D39u);
    EXPECT_EQ(sequencer.inputs[0].time, Sim::GetTime());
    EXPECT_EQ(sequencer.inputs[0].filter, 0u);
    EXPECT_EQ(sequencer.inputs[0].kind, 2);

    StimulatedThing alone(nullptr);
    alone.ProcessStimulus(0xAB556D39); // no sequencer: nothing to reach, nothing happens
}

TEST(ProcessStimulusTest, ADetachedJointStimulatesTheObjectItNames)
{
    eventtest::SharedEvents events;
    ASSERT_TRUE(events.Start());
    StimulusRecorder sequencer;
    StimulatedThing trailer(&sequencer);
    ASSERT_NE(EventSys::Post<EJointDetached>(0, trailer.GetHandle()), nullptr);
    while (EventSys::Pump(0)) {
    }
    ASSERT_EQ(sequencer.inputs.size(), 1u);
    EXPECT_EQ(sequencer.inputs[0].stimulus, 0xE16B3A09u);
    events.Stop();
}
