/*
 * Plays one sample pack through the event sequencer and compares what fired with expected text.
 * Load decodes the pack, Create makes an engine from a definition, Input starts a transition's
 * action, and AdvanceClock moves running actions on. Fired events are logged by the test event
 * type, and Tags returns their numbers and empties the log, so a bare Tags() call throws away
 * earlier events before the next comparison. The clock is shared by the engines, and tests that
 * depend on its value set it first.
 */
#include "SequencerTestSupport.h"

#include "game/core/chunk/bChunk.h"

#include <algorithm>

namespace {

using namespace seqtest;
using EventSequencer::Engine;
using nrtools::PackActionKey;
using nrtools::PackListKey;
using nrtools::PackStateKey;
using nrtools::PackSystemKey;
using nrtools::PackTextKey;

constexpr uint32_t kNext = UCrc32::Constant("next");
constexpr uint32_t kLoop = UCrc32::Constant("loop");
constexpr uint32_t kHold = UCrc32::Constant("hold");

// Hashes at run time what UCrc32::Constant hashes at compile time. Definitions and dictionary
// strings are both found by the hash of their text, so Key("Looper") serves for either lookup.
uint32_t Key(const char* word)
{
    return UCrc32::HashString(word);
}

// The pack the tests play: "Car" runs idle -go-> done (action A0: lists at 0, 0.5 and 1.0 s,
// duration 1) and done -next-> idle (A2: 0.5 s); "Looper" and "Holder" start a 1-second action
// with a list at 0.5 s as their state's default, with hold and loop, and with hold alone.
nrtools::PackDescription SamplePack()
{
    nrtools::PackDescription d;
    d.texts = {"Car", "zero", "half", "one", "Looper", "Holder"};
    // A list's index and its tag are different numbers: indexes 0 to 2 carry tags 0, 50 and 100,
    // indexes 3 to 7 carry tags 1 to 5, index 8 carries 9 and index 9 carries 6. The pack refers
    // to lists by index, while the tests expect tags.
    d.lists = {List(0, PackTextKey(1)), List(50, PackTextKey(2)), List(100, PackTextKey(3)), List(1), List(2),
               List(3), List(4), List(5), List(9), List(6)};
    nrtools::PackAction a0;
    a0.duration = 1.0f;
    // In tags this reads start 1, end 2, pause 3, resume 4, stop 5 and unload 6. Played from start
    // to end without a break, the action therefore logs "1 0 50 100 2 ".
    a0.stimuli = {{Key("start"), PackListKey(3)}, {Key("end"), PackListKey(4)},   {Key("pause"), PackListKey(5)},
                  {Key("resume"), PackListKey(6)}, {Key("stop"), PackListKey(7)}, {Key("unload"), PackListKey(9)}};
    a0.timed = {{0.0f, PackListKey(0)}, {0.5f, PackListKey(1)}, {1.0f, PackListKey(2)}};
    nrtools::PackAction a1;
    a1.duration = 1.0f;
    a1.timed = {{0.5f, PackListKey(1)}};
    nrtools::PackAction a2;
    a2.duration = 0.5f;
    // Only "start" has a list here, so this action logs 9 when it begins and nothing when it ends
    // or is stopped.
    a2.stimuli = {{Key("start"), PackListKey(8)}};
    d.actions = {a0, a1, a2};
    nrtools::PackState idle, done, loop, hold;
    // Idle answers only "go" and done answers only "next". The queueing test relies on this to
    // tell which state an input is looked up in.
    idle.transitions = {{kGo, kDone, PackActionKey(0)}};
    done.transitions = {{kNext, kIdle, PackActionKey(2)}};
    loop.defaultAction = PackActionKey(1);
    loop.defaultFlags = EventSequencer::kActionHold | EventSequencer::kActionLoop;
    hold.defaultAction = PackActionKey(1);
    hold.defaultFlags = EventSequencer::kActionHold;
    d.states = {idle, done, loop, hold};
    nrtools::PackSystem car, looper, holder;
    car.initialState = kIdle;
    car.states = {{kIdle, PackStateKey(0)}, {kDone, PackStateKey(1)}};
    looper.initialState = kLoop;
    looper.states = {{kLoop, PackStateKey(2)}};
    holder.initialState = kHold;
    holder.states = {{kHold, PackStateKey(3)}};
    d.systems = {car, looper, holder};
    nrtools::PackEngine e0, e1, e2;
    e0.name = PackTextKey(0);
    e0.value = 77;
    e0.systems = {{kBody, PackSystemKey(0)}};
    e1.name = PackTextKey(4);
    e1.systems = {{kBody, PackSystemKey(1)}};
    e2.name = PackTextKey(5);
    e2.systems = {{kBody, PackSystemKey(2)}};
    d.engines = {e0, e1, e2};
    return d;
}

class EventSequencerTest : public SequencerTest {};

TEST_F(EventSequencerTest, PackIsDecodedIntoNativeStructures)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    const EventSequencer::EngineDefinition* car = EventSequencer::FindDefinition(Key("Car"));
    ASSERT_NE(car, nullptr);
    EXPECT_STREQ(car->name, "Car");
    EXPECT_EQ(car->value, 77u);
    ASSERT_EQ(car->systems.size(), 1u);
    const EventSequencer::SystemDefinition* body = car->systems[0];
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->initialState, kIdle);
    const EventSequencer::StateDefinition* idle = body->FindState(kIdle);
    ASSERT_NE(idle, nullptr);
    const EventSequencer::Transition* go = idle->FindTransition(kGo);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->target, kDone);
    ASSERT_NE(go->action, nullptr);
    EXPECT_FLOAT_EQ(go->action->duration, 1.0f);
    ASSERT_EQ(go->action->times.size(), 3u);
    // Timed lists are numbered in the order of their times, so 1 is the list at 0.5 s, whose
    // record holds tag 50 and the text "half".
    const EventSequencer::EventList* half = go->action->TimedList(1);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->entries.size(), 1u);
    // The text field is a distance to a copy of the text behind the record, not an address.
    const uint8_t* record = half->entries[0].record;
    EventSys::RecordReader reader(record);
    EXPECT_EQ(reader.U32(), 50u);
    EXPECT_STREQ(reader.Text(), "half");
    int32_t distance;
    std::memcpy(&distance, record + 8, 4);
    EXPECT_EQ(distance, 4); // from the field to the text right behind the 12-byte record
    // The strings are in the dictionary.
    EXPECT_STREQ(EventSequencer::FindString(Key("Looper")), "Looper");
    EXPECT_EQ(EventSequencer::FindString(Key("absent")), nullptr);
}

TEST_F(EventSequencerTest, TimedListsFollowTheClockAndTheRate)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    struct Step {
        float advance;
        const char* fired;
    };
    // The rate scales clock time into action time. At rate 2 a step of 0.25 s covers 0.5 s of the
    // action, so the first step reaches the list at 0.5 and the second ends the action at clock
    // 2.5. At rate 0.5 the same second of action takes 2 s and ends at 4.0. The steps and rates
    // are exact in binary, so no rounding moves a list into a neighbouring step.
    struct Case {
        float rate;
        std::vector<Step> steps;
        float endsAt;
    } cases[] = {
        {1.0f, {{0.25f, ""}, {0.25f, "50 "}, {0.25f, ""}, {0.25f, "100 2 "}}, 3.0f},
        {2.0f, {{0.25f, "50 "}, {0.25f, "100 2 "}}, 2.5f},
        {0.5f, {{0.5f, ""}, {0.5f, "50 "}, {0.5f, ""}, {0.5f, "100 2 "}}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // Each case ends at a different clock value, and AdvanceClock only goes forward, so the
        // start time has to be set again.
        EventSequencer::SetClock(2.0f);
        Engine* e = Create("Car", 2.0f, c.rate);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->Input(kGo, 2.0f, nullptr, EventSequencer::kInputWait));
        EXPECT_EQ(Tags(), "1 0 "); // "start", then the list at 0 at once
        EventSequencer::System* s = e->FindSystem(kBody);
        for (const Step& step : c.steps) {
            // Checked before the step, so the action must last right up to the final advance and
            // be over after it.
            EXPECT_TRUE(s->IsRunning());
            EventSequencer::AdvanceClock(step.advance);
            EXPECT_EQ(Tags(), step.fired) << "at " << EventSequencer::GetClock();
        }
        EXPECT_FLOAT_EQ(EventSequencer::GetClock(), c.endsAt);
        EXPECT_FALSE(s->IsRunning());
        EXPECT_EQ(s->stateKey, kDone);
        EXPECT_EQ(EventSequencer::ActiveCount(), 0u);
        Release(e);
    }
}

TEST_F(EventSequencerTest, FiredEventsCarryTheirRecordAndCreationContext)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    EventSequencer::SetClock(0.0f);
    Engine* e = Create("Car", 0.0f, 1.0f);
    ASSERT_NE(e, nullptr);
    e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    // Entry 0 is the "start" list with tag 1, and entry 1 is the timed list at 0.
    ASSERT_EQ(Log().size(), 2u);
    const Fired& zero = Log()[1];
    EXPECT_EQ(zero.tag, 0u);
    EXPECT_EQ(zero.text, "zero");
    EXPECT_EQ(zero.engine, e->GetHandle());
    EXPECT_EQ(zero.system, kBody);
    // While the action runs, events still report the state being left; the target becomes the
    // current state only when the action ends.
    EXPECT_EQ(zero.state, kIdle);
    EXPECT_EQ(Log()[0].text, "(null)"); // a record whose text reference is 0
}

// A context whose answer the test can switch. The return value of GetDynamicData decides whether a
// list may fire, and checks counts the questions; it is mutable because the interface method is
// const. The same class serves as engine context and as input filter.
class Gate : public EventSequencer::IContext {
public:
    bool GetDynamicData(EventSys::DynamicData* context) const override
    {
        ++checks;
        context->activator = 0x1234;
        context->engine = 0xDEAD; // the sequencer keeps its own engine, system and state
        return open;
    }
    bool open = true;
    mutable int checks = 0;
};

TEST_F(EventSequencerTest, ContextAndFilterChecksGateTheLists)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    struct Case {
        bool contextOpen;
        bool useFilter;
        bool filterOpen;
        const char* fired;
    } cases[] = {
        {true, false, false, "1 0 "},
        {false, false, false, ""},
        {true, true, false, "0 "}, // the filter gates the input's own lists; the timeline fires without it
        {true, true, true, "1 0 "},
    };
    for (const Case& c : cases) {
        Gate context, filter;
        context.open = c.contextOpen;
        filter.open = c.filterOpen;
        EventSequencer::SetClock(0.0f);
        Engine* e = Create("Car", 0.0f, 1.0f, &context);
        e->Input(kGo, 0.0f, c.useFilter ? &filter : nullptr, EventSequencer::kInputWait);
        // With a closed context nothing is logged, and back() on an empty vector is undefined.
        // Where something did fire, its engine must be the real handle and not the 0xDEAD that
        // Gate wrote.
        if (!Log().empty()) {
            EXPECT_EQ(Log().back().engine, e->GetHandle());
        }
        EXPECT_EQ(Tags(), c.fired);
        // Without this an empty result could also mean that the context was never asked.
        EXPECT_GT(context.checks, 0);
        // The engine was given the address of a Gate local to this round, so it must be released
        // before the round ends.
        Release(e);
        Tags(); // the "unload" list of the release
    }
}

TEST_F(EventSequencerTest, HoldActionsNeverEndAndLoopsFireAgain)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    // The action lasts 1 s with its list at 0.5 s, and the four steps reach 0.5, 1.0, 1.5 and 2.0
    // s. The loop passes its list at 0.5 and again at 1.5, while the held action passes it once
    // and then stays at its end.
    struct Case {
        const char* engine;
        const char* fired; // over four half-second steps
    } cases[] = {
        {"Looper", "50 50 "},
        {"Holder", "50 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        EventSequencer::SetClock(0.0f);
        Engine* e = Create(c.engine, 0.0f, 1.0f);
        ASSERT_NE(e, nullptr);
        // No input was sent: the state's default action starts when the engine is created.
        EXPECT_TRUE(e->IsRunning());
        for (int i = 0; i < 4; ++i)
            EventSequencer::AdvanceClock(0.5f);
        EXPECT_EQ(Tags(), c.fired);
        EXPECT_TRUE(e->IsRunning());
        EXPECT_EQ(EventSequencer::ActiveCount(), 1u);
        Release(e);
        EXPECT_EQ(EventSequencer::ActiveCount(), 0u);
    }
}

TEST_F(EventSequencerTest, PauseStopsTheTimelineAndResumeContinuesIt)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    EventSequencer::SetClock(0.0f);
    Engine* e = Create("Car", 0.0f, 1.0f);
    e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    Tags();
    EventSequencer::AdvanceClock(0.25f);
    e->Pause(0.25f);
    EXPECT_EQ(Tags(), "3 ");
    for (int i = 0; i < 12; ++i)
        EventSequencer::AdvanceClock(0.25f); // three seconds paused
    EXPECT_EQ(Tags(), "");
    e->Pause(3.25f); // already paused: nothing
    EXPECT_EQ(Tags(), "");
    // The pause began 0.25 s into the action and the clock now stands at 3.25. The three seconds
    // between must not count, so another 0.25 s reaches the list at 0.5 and not the end.
    e->Resume(3.25f);
    EXPECT_EQ(Tags(), "4 ");
    EventSequencer::AdvanceClock(0.25f);
    EXPECT_EQ(Tags(), "50 ");
    EventSequencer::AdvanceClock(0.5f);
    EXPECT_EQ(Tags(), "100 2 ");
}

TEST_F(EventSequencerTest, InputsWaitQueueOrAreRefusedWhileAnActionRuns)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    EventSequencer::SetClock(0.0f);
    Engine* e = Create("Car", 0.0f, 1.0f);
    EventSequencer::System* s = e->FindSystem(kBody);
    e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    Tags();
    // Kind 1 waits (the transition is looked up in the state the action leads to); a second one
    // is refused; kind 2 queues until the four places are full.
    EXPECT_TRUE(e->Input(kNext, 0.0f, nullptr, EventSequencer::kInputWait));
    EXPECT_FALSE(e->Input(kNext, 0.0f, nullptr, EventSequencer::kInputWait));
    EXPECT_FALSE(e->Input(kNext, 0.0f, nullptr, EventSequencer::kInputQueue)); // idle has no "next"
    // Each queued input is looked up in the state that the ones before it lead to. The waiting
    // "next" leads to idle, so "go" fits, then "next" from done, then "go" from idle again, which
    // leaves queuedState at done.
    EXPECT_TRUE(e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputQueue));
    EXPECT_TRUE(e->Input(kNext, 0.0f, nullptr, EventSequencer::kInputQueue));
    EXPECT_TRUE(e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputQueue));
    // Done does have a "next", so this refusal comes from the four places being taken and not from
    // a missing transition.
    EXPECT_FALSE(e->Input(kNext, 0.0f, nullptr, EventSequencer::kInputQueue));
    EXPECT_EQ(s->pending[0], kNext);
    EXPECT_EQ(s->pending[3], kGo);
    EXPECT_EQ(s->queuedState, kDone);
    // The action ends: "next" is taken at once (A2 starts), the rest stays queued.
    EventSequencer::AdvanceClock(1.0f);
    EXPECT_EQ(Tags(), "50 100 2 9 ");
    EXPECT_EQ(s->nextState, kIdle);
    // Taking "next" moved the remaining inputs one place forward.
    EXPECT_EQ(s->pending[0], kGo);
    // Kind 3 drops what is pending and is refused while the action runs.
    EXPECT_FALSE(e->Input(kGo, 1.0f, nullptr, EventSequencer::kInputReplace));
    // Although the input itself is refused, the queue has been emptied, and queuedState falls back
    // to idle, the target of the action that still runs.
    EXPECT_EQ(s->pending[0], 0u);
    EXPECT_EQ(s->queuedState, kIdle);
    // Kind 4 stops the running action first ("stop" of A2 has no list), entering its target.
    EXPECT_TRUE(e->Input(kGo, 1.0f, nullptr, EventSequencer::kInputInterrupt));
    EXPECT_EQ(Tags(), "1 0 ");
    EXPECT_EQ(s->nextState, kDone);
}

TEST_F(EventSequencerTest, StopFinishAndReset)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    EventSequencer::SetClock(0.0f);
    Engine* e = Create("Car", 0.0f, 1.0f);
    e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    Tags();
    // Finish fires the remaining timed lists up to the duration and ends with "end".
    EventSequencer::AdvanceClock(0.25f);
    // The clock does not move here: Finish itself plays the lists at 0.5 and 1.0, and the system
    // enters its target state as if the time had passed.
    e->Finish(0.25f);
    EXPECT_EQ(Tags(), "50 100 2 ");
    EXPECT_EQ(e->FindSystem(kBody)->stateKey, kDone);
    // StopAll exits with "stop".
    e->Reset(0.25f);
    EXPECT_EQ(e->FindSystem(kBody)->stateKey, kIdle);
    e->Input(kGo, 0.25f, nullptr, EventSequencer::kInputWait);
    Tags();
    e->StopAll(0.25f);
    EXPECT_EQ(Tags(), "5 ");
    EXPECT_FALSE(e->IsRunning());
    // Stop detaches every system with "unload" and invalidates the engine.
    e->Reset(0.25f);
    // Fetched before Stop because FindSystem returns null on a stopped engine. The engine itself
    // is not released until TearDown, which lets the test look at s->owner afterwards.
    EventSequencer::System* s = e->FindSystem(kBody);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(e->Input(kGo, 0.25f, nullptr, EventSequencer::kInputWait));
    Tags();
    e->Stop();
    // Tag 5 is absent: Stop fires "unload" in place of the "stop" list that StopAll fires.
    EXPECT_EQ(Tags(), "6 ");
    EXPECT_FALSE(e->IsValid());
    EXPECT_EQ(e->GetName(), nullptr);
    EXPECT_EQ(s->owner, nullptr);
    EXPECT_EQ(EventSequencer::ActiveCount(), 0u);
    // The pointer may still be used after Stop, but its methods now answer false, null or 0.
    EXPECT_FALSE(e->Input(kGo, 0.25f, nullptr, EventSequencer::kInputWait));
    EXPECT_EQ(e->FindSystem(kBody), nullptr);
    EXPECT_EQ(e->GetSystemKey(0), 0u);
}

TEST_F(EventSequencerTest, SystemsLeavingTheActiveListTogetherAreAllStepped)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    EventSequencer::SetClock(0.0f);
    std::vector<Engine*> cars;
    for (int i = 0; i < 3; ++i) {
        cars.push_back(Create("Car", 0.0f, 1.0f));
        cars.back()->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    }
    // Created last so that it follows the three cars, which leave the active list during the same
    // step. If a removal made the walk skip a neighbour, some of the expected tags would be
    // missing.
    Engine* looper = Create("Looper", 0.0f, 1.0f);
    EXPECT_EQ(EventSequencer::ActiveCount(), 4u);
    Tags();
    EventSequencer::AdvanceClock(1.0f);
    // Each car plays its whole second before the next is stepped, so the tags come grouped by
    // engine and not sorted by time.
    EXPECT_EQ(Tags(), "50 100 2 50 100 2 50 100 2 50 ");
    EXPECT_EQ(EventSequencer::ActiveCount(), 1u);
    for (Engine* e : cars)
        EXPECT_EQ(e->FindSystem(kBody)->stateKey, kDone);
    EXPECT_TRUE(looper->IsRunning());
    // The clock never runs backwards, and a step of 0 or less does nothing.
    EventSequencer::AdvanceClock(-1.0f);
    EventSequencer::AdvanceClock(0.0f);
    EXPECT_FLOAT_EQ(EventSequencer::GetClock(), 1.0f);
}

TEST_F(EventSequencerTest, StimulusFiresAListWithoutChangingState)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    Engine* e = Create("Car", 0.0f, 1.0f);
    // Stimulus lists belong to the running action, and idle has no default action, so there is
    // nothing to look in yet.
    EXPECT_FALSE(e->StimulusAll(UCrc32::HashString("pause"), nullptr)); // no action runs
    e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    Tags();
    // Sent as a stimulus, "pause" only fires the list under that key, tag 3. The action goes on
    // running towards done.
    EXPECT_TRUE(e->StimulusAll(UCrc32::HashString("pause"), nullptr));
    EXPECT_TRUE(e->StimulusTo(kBody, UCrc32::HashString("resume"), nullptr));
    EXPECT_FALSE(e->StimulusTo(kBody, UCrc32::HashString("absent"), nullptr));
    EXPECT_FALSE(e->StimulusTo(UCrc32::HashString("nobody"), UCrc32::HashString("pause"), nullptr));
    EXPECT_EQ(Tags(), "3 4 ");
    EXPECT_TRUE(e->IsRunning());
    EXPECT_EQ(e->FindSystem(kBody)->nextState, kDone);
    EXPECT_EQ(e->GetDefinitionValue(), 77u);
    EXPECT_STREQ(e->GetName(), "Car");
}

TEST_F(EventSequencerTest, WithoutADictionaryNoStringsAreKept)
{
    // Init is called again on a sequencer that the fixture has already started, with the same
    // capacity of 8 but no dictionary. Definitions are still found, since they do not depend on
    // it.
    EventSequencer::Init(8, false);
    ASSERT_EQ(Load(SamplePack()), 3);
    EXPECT_EQ(EventSequencer::DictionarySize(), 0u);
    EXPECT_NE(EventSequencer::FindDefinition(Key("Car")), nullptr);
    EventSequencer::Init(8, true); // the loaded packs' strings come back
    EXPECT_STREQ(EventSequencer::FindString(Key("half")), "half");
}

TEST_F(EventSequencerTest, EngineListIsBoundedByItsCapacity)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 8; ++i) {
        Engine* e = Create("Holder", 0.0f, 1.0f);
        ASSERT_NE(e, nullptr);
        handles.push_back(e->GetHandle());
    }
    // The fixture configures room for 8 engines, so the ninth is refused with null. Create records
    // only engines it got, which keeps engines and handles in step by index.
    EXPECT_EQ(Create("Holder", 0.0f, 1.0f), nullptr);
    EXPECT_EQ(EventSequencer::EngineCount(), 8u);
    EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));
    EXPECT_EQ(EventSequencer::GetEngine(handles[3]), engines[3]);
    // The events find engines through the directory.
    EXPECT_EQ(EventSequencer::FindEngine(handles[3]), static_cast<EventSequencer::IEngine*>(engines[3]));
    EXPECT_EQ(EventSequencer::FindEngine(0), nullptr);
    Release(engines[3]);
    // Release has also erased the entry from engines, so engines[3] is now another engine. The old
    // one can be asked for only by its saved handle.
    EXPECT_EQ(EventSequencer::GetEngine(handles[3]), nullptr);
    EXPECT_EQ(EventSequencer::FindEngine(handles[3]), nullptr);
    Engine* again = Create("Holder", 0.0f, 1.0f);
    ASSERT_NE(again, nullptr);
    // The freed place is used again but the handle is new and larger than the earlier ones, so an
    // old handle cannot lead to the new engine.
    EXPECT_GT(again->GetHandle(), handles.back());
    EXPECT_EQ(Create("Absent", 0.0f, 1.0f), nullptr);
}

TEST_F(EventSequencerTest, UnloadingAPackStopsItsEnginesAndForgetsItsNames)
{
    ASSERT_EQ(Load(SamplePack()), 3);
    Engine* e = Create("Holder", 0.0f, 1.0f);
    ASSERT_TRUE(e->IsRunning());
    const uint32_t strings = EventSequencer::DictionarySize();
    EXPECT_GT(strings, 0u);
    // The same bytes loaded twice are refused.
    {
        Capture capture;
        EXPECT_EQ(EventSequencer::LoadPack(loaded[0]->Block(), 16), -1);
        EXPECT_NE(capture.text.find("loaded already"), std::string::npos);
    }
    EXPECT_EQ(EventSequencer::UnloadPack(loaded[0]->data, 16), 3);
    // Unloading stops the engine but does not release it. The pointer stays in engines, and
    // TearDown releases it after the pack's bytes are gone.
    EXPECT_FALSE(e->IsValid());
    EXPECT_EQ(EventSequencer::ActiveCount(), 0u);
    EXPECT_EQ(EventSequencer::FindDefinition(Key("Car")), nullptr);
    EXPECT_EQ(EventSequencer::FindString(Key("Car")), nullptr);
    EXPECT_EQ(EventSequencer::DictionarySize(), 0u);
    EXPECT_EQ(EventSequencer::UnloadPack(loaded[0]->data, 16), -1);
    // Cleared together with the delete, because TearDown unloads and deletes whatever is still in
    // loaded.
    delete loaded[0];
    loaded.clear();
}

TEST_F(EventSequencerTest, PacksArriveInChunkStreams)
{
    nrtools::PackDescription second = SamplePack();
    // Texts 0, 4 and 5 are the engine names. Only they are changed, so the two packs define
    // different engines but share "zero", "half" and "one".
    second.texts[0] = "Truck";
    second.texts[4] = "Looper2";
    second.texts[5] = "Holder2";
    nrtools::ChunkWriter w;
    w.Begin(EventSequencer::kPackContainerChunkId);
    nrtools::WriteEventPackChunk(w, SamplePack());
    w.CompressInPlaceChunk(std::vector<uint8_t>(20, 0)); // padding
    nrtools::WriteEventPackChunk(w, second);
    w.End();
    PackBytes stream(w.Bytes());
    bLoadChunks(stream.data, stream.size, "packs");
    EXPECT_NE(EventSequencer::FindDefinition(Key("Car")), nullptr);
    EXPECT_NE(EventSequencer::FindDefinition(Key("Truck")), nullptr);
    // Both packs hold "zero": unloading one keeps the other's copy.
    bChunk* container = bChunk::At(stream.data);
    bChunk* first = bChunk::At(container->GetData());
    bFindChunkLoader(EventSequencer::kPackChunkId)->unload(first);
    EXPECT_EQ(EventSequencer::FindDefinition(Key("Car")), nullptr);
    EXPECT_STREQ(EventSequencer::FindString(Key("zero")), "zero");
    // This covers the whole stream and so meets the first pack a second time. It has to run before
    // stream frees its bytes, since these packs are not in loaded and TearDown will not unload
    // them. An empty dictionary afterwards shows that the shared strings went with their last
    // pack.
    bUnloadChunks(stream.data, stream.size, "packs", false);
    EXPECT_EQ(EventSequencer::FindDefinition(Key("Truck")), nullptr);
    EXPECT_EQ(EventSequencer::DictionarySize(), 0u);
}

} // namespace
