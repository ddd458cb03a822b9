/*
 * Drives the speech queues from outside with scripted speakers and a scripted sentence builder,
 * following lines from post to release. A posted line waits in the posted queue, a flush asks the
 * builder for its sentence and moves it to the ready queue, and later frames choose it. The chosen
 * event then belongs to the caller, who records it and must release it, which also frees its
 * sample nodes. The environment's clock and flags are shared state that a test sets before the
 * step they should affect. Further tests cover the sample map alone and the start and stop of the
 * queues.
 */
#include "SpeechTestSupport.h"

#include "game/speech/SpeechQueues.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Speech;
using SpeechTest::Event;
using SpeechTest::FakeSpeaker;
using SpeechTest::Record;

namespace {

// The environment's clock counts in these ticks, so a start delay of 1.0 second comes due 4000
// ticks after the post.
constexpr int32_t kTicksPerSecond = 4000;

// Each test gets freshly started queues with a small table. A derived fixture changes the table by
// overriding Records(), which works because SetUp() makes the call after construction, when
// virtual dispatch reaches the override.
class QueuesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table has to be filled before Start(), which builds the history and the id map from
        // its records.
        for (const SpeechDataRecord& r : Records())
            ASSERT_TRUE(table.Add(r));
        queues.Start(table);
        queues.SetSentenceBuilder(&builder);
        // A known start time lets tests recognise an unchanged post time: an event posted now
        // carries 1000.
        queues.Environment().now = 1000;
    }
    virtual std::vector<SpeechDataRecord> Records()
    {
        return {Record("CallForBU", 40), Record("Spotted", 27), Record("Arrest", 59), Record("LostVisual", 23)};
    }
    // The default word is 1 because a zero parameter word is a reason of its own for turning a
    // post down.
    int Post(const char* name, ISpeaker* actor = nullptr, uint32_t word = 1)
    {
        return queues.PostEvent(4, &word, Event(name), actor);
    }
    // Flushes and then serves frames until an event is chosen (at most `frames`).
    ScheduledSpeechEvent* Play(int frames = 4)
    {
        queues.FlushScheduledEvents();
        // One frame is not enough: the first call only marks a ready event and returns null, and a
        // later one hands it out. The caller must release the event it gets; null means nothing
        // was chosen within the given frames.
        for (int i = 0; i < frames; ++i)
            if (ScheduledSpeechEvent* e = queues.ChooseNextEvent())
                return e;
        return nullptr;
    }
    size_t Size(SpeechEventQueues::Queue q) const { return queues.QueueAt(q).size(); }

    SpeechDataTable table;
    SpeechEventQueues queues;
    // Declared after the queues because it is constructed with a reference to them; members are
    // destroyed in reverse order, so it also goes first.
    SpeechTest::ScriptedBuilder builder{queues};
};

} // namespace

TEST_F(QueuesFixture, SecondPostKeepsOneNodeAndMovesTheLineOnlyToAnotherActor)
{
    FakeSpeaker a(3), b(4);
    ASSERT_EQ(Post("CallForBU", &a, 7), kPosted);
    queues.Environment().now = 2000;
    EXPECT_EQ(Post("CallForBU", &a, 8), kPostAlreadyQueued); // same actor: unchanged
    // The pointer is taken once and read after each later post, which works because a repeated
    // post updates the existing node instead of replacing it.
    const ScheduledSpeechEvent* e = queues.QueueAt(SpeechEventQueues::kPosted).front();
    uint32_t word;
    std::memcpy(&word, e->parameters, 4);
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(e->postedTime, 1000);
    queues.Environment().now = 3000;
    EXPECT_EQ(Post("CallForBU", &b, 9), kPostAlreadyQueued); // another actor takes it over
    std::memcpy(&word, e->parameters, 4);
    EXPECT_EQ(word, 9u);
    EXPECT_EQ(e->voiceActor, &b);
    EXPECT_EQ(e->postedTime, 3000);
    EXPECT_EQ(Post("CallForBU", nullptr, 5), kPostAlreadyQueued); // an actor-less post changes nothing
    EXPECT_EQ(e->voiceActor, &b);
    EXPECT_EQ(Size(SpeechEventQueues::kPosted), 1u);
    EXPECT_EQ(queues.EventsInUse(), 1);
}

TEST_F(QueuesFixture, PostingRefusals)
{
    FakeSpeaker off(3);
    off.inService = false;
    const uint32_t zeroSecond[2] = {5, 0};
    // Both words are read at size 8, and the zero in the second is enough for the refusal although
    // the first is 5.
    EXPECT_EQ(queues.PostEvent(8, zeroSecond, Event("Spotted"), nullptr), kPostZeroParameter);
    EXPECT_EQ(Post("Bailout"), kPostRefused); // no speech data for it
    EXPECT_EQ(Post("Spotted", &off), kPostRefused);
    // Size 4 covers only the word 5, so the null event is the reason here and not the zero behind
    // it.
    EXPECT_EQ(queues.PostEvent(4, zeroSecond, nullptr, nullptr), kPostRefused);
    // Only the first byte is nonzero, yet the expected answer is the plain refusal and not the one
    // for a zero parameter: at 65 bytes the size decides.
    const uint8_t big[65] = {1};
    EXPECT_EQ(queues.PostEvent(sizeof big, big, Event("Spotted"), nullptr), kPostRefused);
    queues.Environment().activityExists = true;
    queues.Environment().inRefusingGameplayEvent = true;
    EXPECT_EQ(Post("Arrest"), kPostRefused); // id 59 is refused in that event
    EXPECT_EQ(Post("Spotted"), kPosted);
    queues.Environment().inRefusingGameplayEvent = false;
    // Getting kPosted and not kPostAlreadyQueued also shows that the refused post above left
    // nothing in the queue.
    EXPECT_EQ(Post("Arrest"), kPosted);
    queues.Environment().cinematicPlaying = true;
    FakeSpeaker moment(11);
    EXPECT_EQ(Post("CallForBU"), kPostRefused);
    // The same event was refused without an actor one line earlier, so during a cinematic the
    // speaker decides whether the line is taken.
    EXPECT_EQ(Post("CallForBU", &moment), kPosted);
}

TEST_F(QueuesFixture, AFullEventPoolRefusesPosts)
{
    // Distinct actors on one event only refresh it, so fill the pool through distinct ids.
    SpeechDataTable big;
    const SpeechEventDescriptor* d = SpeechEventDescriptors();
    // Every descriptor gets a record under its own index as id; a post for an event without speech
    // data would be refused before the pool could fill.
    for (int i = 0; i < kSpeechEventCount; ++i)
        ASSERT_TRUE(big.Add(Record(d[i].name, i)));
    SpeechEventQueues q;
    q.Start(big);
    uint32_t word = 1;
    for (int i = 0; i < kScheduledEventSlots; ++i)
        ASSERT_EQ(q.PostEvent(4, &word, &d[i], nullptr), kPosted) << i;
    // This id has not been posted yet, so the answer comes from the lack of a free slot and not
    // from a duplicate.
    EXPECT_EQ(q.PostEvent(4, &word, &d[kScheduledEventSlots], nullptr), kPostPoolFull);
    q.ClearQueues();
    EXPECT_EQ(q.EventsInUse(), 0);
}

TEST_F(QueuesFixture, APostedLineBecomesASentenceAndPlays)
{
    FakeSpeaker a(3);
    ASSERT_EQ(Post("Spotted", &a), kPosted);
    queues.FlushScheduledEvents();
    EXPECT_EQ(Size(SpeechEventQueues::kPosted), 0u);
    ASSERT_EQ(Size(SpeechEventQueues::kReady), 1u);
    ScheduledSpeechEvent* e = queues.QueueAt(SpeechEventQueues::kReady).front();
    EXPECT_EQ(e->sampleCount, 2);
    EXPECT_EQ(e->sampleNodes, 2);
    EXPECT_EQ(queues.ChooseNextEvent(), nullptr); // this frame marks it ready
    EXPECT_TRUE(e->ready);
    EXPECT_EQ(queues.ChooseNextEvent(), e);
    EXPECT_EQ(Size(SpeechEventQueues::kReady), 0u);
    queues.RecordSentence(e, false);
    EXPECT_EQ(queues.History().Count(27), 1);
    // The mask has one bit per voice type: the speaker was built with 3, so bit 3 is set.
    EXPECT_EQ(queues.History().Find(27)->mask, 1u << 3);
    EXPECT_EQ(queues.Recent().At(0), 27);
    EXPECT_EQ(queues.LastSpeakingVoiceType(), 3);
    // Leaving the ready queue and being recorded do not free the samples; the two nodes stay in
    // use until the event is released.
    EXPECT_EQ(queues.SampleMap().Used(), 2);
    queues.ReleaseEvent(e);
    EXPECT_EQ(queues.SampleMap().Used(), 0);
    EXPECT_EQ(queues.EventsInUse(), 0);
}

TEST_F(QueuesFixture, AnEventWithoutASentenceIsReportedAndDropped)
{
    struct Notices : ISpeechNotices {
        int none = 0;
        void NoSentence(const ScheduledSpeechEvent&) override { ++none; }
    } notices;
    queues.SetNotices(&notices);
    builder.sentence = false;
    ASSERT_EQ(Post("Spotted"), kPosted);
    queues.FlushScheduledEvents();
    EXPECT_EQ(notices.none, 1);
    EXPECT_EQ(queues.EventsInUse(), 0);
    // The notices object is local to this test and dies before the fixture's queues, so it is
    // detached first.
    queues.SetNotices(nullptr);
}

TEST_F(QueuesFixture, SamplesOutsideTheBankDropTheLine)
{
    builder.bankBytes = 40 * 1024 + 64; // the second part of id 40 ends past the bank
    ASSERT_EQ(Post("CallForBU"), kPosted);
    queues.FlushScheduledEvents();
    EXPECT_EQ(queues.EventsInUse(), 0);
    // One part outside the bank of 41024 bytes drops the whole line, and no sample node may stay
    // behind for it.
    EXPECT_EQ(queues.SampleMap().Used(), 0);
}

TEST_F(QueuesFixture, SpeechOffOrModeThreeLeavesTheLineWaiting)
{
    queues.Environment().startMode = 3;
    ASSERT_EQ(Post("Spotted"), kPosted);
    queues.FlushScheduledEvents();
    EXPECT_EQ(Size(SpeechEventQueues::kPosted), 1u); // put back at the front of the posted queue
    EXPECT_TRUE(builder.sent.empty());
    // No new post is needed: the line that was put back goes through with the next flush once the
    // mode allows it.
    queues.Environment().startMode = 1;
    queues.FlushScheduledEvents();
    EXPECT_EQ(Size(SpeechEventQueues::kReady), 1u);
}

TEST_F(QueuesFixture, SequenceNumberBreaksPriorityAndTimeTies)
{
    ASSERT_EQ(Post("LostVisual"), kPosted);
    ASSERT_EQ(Post("Spotted"), kPosted);
    ASSERT_EQ(Post("CallForBU"), kPosted);
    queues.FlushScheduledEvents();
    ASSERT_EQ(Size(SpeechEventQueues::kReady), 3u);
    // Marking each ready restamps it with the same clock; the sequence decides.
    std::vector<int32_t> order;
    // Some frames only mark an event and return null, so the loop allows more frames than there
    // are lines. All three were posted at clock 1000 and come out in posting order.
    for (int frame = 0; frame < 10 && order.size() < 3; ++frame)
        if (ScheduledSpeechEvent* e = queues.ChooseNextEvent()) {
            order.push_back(e->speechId);
            queues.ReleaseEvent(e);
        }
    EXPECT_EQ(order, (std::vector<int32_t>{23, 27, 40}));
}

namespace {
class GateFixture : public QueuesFixture {
protected:
    std::vector<SpeechDataRecord> Records() override
    {
        SpeechDataRecord once = Record("Arrest", 59);
        once.maxCount = 1;
        SpeechDataRecord follow = Record("DispArrestReply", 37);
        // Prerequisites are stored as lower-case string keys of event names, not as speech ids.
        follow.prerequisites = {Attrib::StringToLowerCaseKey("Arrest")};
        follow.prerequisiteWindowSeconds = 0.0f;
        SpeechDataRecord ram = Record("InterruptRam", 67, 50);
        ram.interrupt = 1;
        SpeechDataRecord steady = Record("LocationReport", 170, 20);
        return {once, follow, ram, steady, Record("Spotted", 27)};
    }
    // ASSERT macros need a void function and return only from it, so a failure in here does not
    // end the calling test. The sentence is recorded before the release because recording still
    // reads the event.
    void Say(const char* name)
    {
        ASSERT_EQ(Post(name), kPosted) << name;
        ScheduledSpeechEvent* e = Play();
        ASSERT_NE(e, nullptr) << name;
        queues.RecordSentence(e, false);
        queues.ReleaseEvent(e);
    }
};
} // namespace

TEST_F(GateFixture, AnEventWithMaximumCountOneIsDroppedOnceSaid)
{
    Say("Arrest");
    EXPECT_EQ(queues.History().Count(59), 1);
    // The maximum count does not stop the post itself. It takes effect afterwards, when the event
    // is dropped and its slot freed instead of being left to wait.
    ASSERT_EQ(Post("Arrest"), kPosted);
    EXPECT_EQ(Play(), nullptr);
    EXPECT_FALSE(queues.IsQueued(59));
    EXPECT_EQ(queues.EventsInUse(), 0);
}

TEST_F(GateFixture, AZeroPrerequisiteWindowFollowsOnlyDirectlyAfterAPrerequisite)
{
    ASSERT_EQ(Post("DispArrestReply"), kPosted);
    EXPECT_EQ(Play(), nullptr); // nothing said yet: it waits
    EXPECT_TRUE(queues.IsQueued(37));
    // Without this the waiting reply would still be queued, and the post inside Say() would return
    // kPostAlreadyQueued.
    queues.ClearQueues();
    Say("Arrest");
    Say("DispArrestReply"); // directly after
    Say("Spotted");
    queues.History().Clear();
    ASSERT_EQ(Post("DispArrestReply"), kPosted);
    EXPECT_EQ(Play(), nullptr); // "Spotted" came between
    EXPECT_TRUE(queues.IsQueued(37));
}

TEST_F(GateFixture, AnInterruptWaitsWhileANonInterruptibleLinePlays)
{
    ASSERT_EQ(Post("LocationReport"), kPosted);
    ScheduledSpeechEvent* playing = Play();
    ASSERT_NE(playing, nullptr);
    // The test plays the module's part here: the chosen event counts as the line being spoken
    // until this pointer is cleared.
    queues.Module().current = playing;
    ASSERT_EQ(Post("InterruptRam"), kPosted);
    queues.FlushScheduledEvents();
    EXPECT_EQ(Size(SpeechEventQueues::kUrgent), 0u);
    ASSERT_EQ(Size(SpeechEventQueues::kPosted), 1u);
    EXPECT_EQ(queues.QueueAt(SpeechEventQueues::kPosted).front()->speechId, 67);
    queues.Module().forcedInterrupt = true;
    queues.FlushScheduledEvents();
    ASSERT_EQ(Size(SpeechEventQueues::kReady), 1u);
    // The record was built with 50 and the event now carries 150. With the interrupt forced it
    // arrives in the ready queue, not the urgent one.
    EXPECT_EQ(queues.QueueAt(SpeechEventQueues::kReady).front()->priority, 150);
    queues.Module().current = nullptr;
    queues.ReleaseEvent(playing);
}

TEST_F(GateFixture, ADelayedEventWaitsItsStartDelay)
{
    // The fixture's table already holds "Spotted" without a delay, so this test runs its own
    // table, queues and builder.
    SpeechDataTable t;
    SpeechDataRecord late = Record("Spotted", 27);
    late.startDelaySeconds = 1.0f;
    ASSERT_TRUE(t.Add(late));
    SpeechEventQueues q;
    SpeechTest::ScriptedBuilder b(q);
    q.Start(t);
    q.SetSentenceBuilder(&b);
    q.Environment().now = 0;
    uint32_t word = 1;
    ASSERT_EQ(q.PostEvent(4, &word, Event("Spotted"), nullptr), kPosted);
    q.Environment().now = kTicksPerSecond / 2;
    q.FlushScheduledEvents();
    EXPECT_EQ(q.QueueAt(SpeechEventQueues::kPosted).size(), 1u);
    // The limit is inclusive: posted at 0 with a delay of 4000 ticks, the line still waits at 2000
    // and goes on at exactly 4000.
    q.Environment().now = kTicksPerSecond;
    q.FlushScheduledEvents();
    EXPECT_EQ(q.QueueAt(SpeechEventQueues::kReady).size(), 1u);
}

TEST(SpeechSampleMapTest, SharedSamplesAreFoundOnceAndAFullPoolRefuses)
{
    SpeechSampleMap map;
    map.Reset();
    EXPECT_EQ(map.BucketCount(), kMinSampleBuckets);
    // Keys whose low words collide modulo 500 share one probe run.
    std::vector<SpeechSampleNode*> nodes;
    for (uint32_t i = 0; i < uint32_t(kSampleNodeSlots); ++i) {
        SpeechSampleNode* n = map.FindOrCreate(i % 3, i * 500u, 16, 0);
        ASSERT_NE(n, nullptr) << i;
        // FindOrCreate leaves the counting to its caller. With one reference per node, a single
        // Release below is enough to free it.
        ++n->refCount;
        nodes.push_back(n);
    }
    EXPECT_EQ(map.FindOrCreate(7, 7, 16, 0), nullptr); // all 500 nodes in use
    // A full pool still finds what it holds: index 1 was stored under (1 % 3, 1 * 500), which is
    // this key.
    EXPECT_EQ(map.FindOrCreate(1, 500, 16, 0), nodes[1]);
    // Freeing every second node leaves gaps throughout the shared probe run, and the odd entries
    // behind those gaps must still be found.
    for (size_t i = 0; i < nodes.size(); i += 2)
        map.Release(nodes[i]);
    for (uint32_t i = 0; i < uint32_t(kSampleNodeSlots); ++i)
        EXPECT_EQ(map.Find(i % 3, i * 500u), i % 2 ? nodes[i] : nullptr) << i;
    EXPECT_EQ(map.Used(), kSampleNodeSlots / 2);
    EXPECT_NE(InterleaveSampleKey(1, 2), InterleaveSampleKey(2, 1));
    EXPECT_EQ(InterleaveSampleKey(1, 1), 3u);
}

TEST(SpeechQueuesLifecycle, StartLoadsTheHistoryEachTimeAndStopRefusesPosts)
{
    SpeechDataTable table;
    ASSERT_TRUE(table.Add(Record("Spotted", 27)));
    SpeechEventQueues q;
    uint32_t word = 1;
    EXPECT_EQ(q.PostEvent(4, &word, Event("Spotted"), nullptr), kPostRefused); // not started
    q.Start(table);
    EXPECT_EQ(q.History().Size(), 1);
    EXPECT_EQ(q.IdMap().Size(), 1);
    ASSERT_EQ(q.PostEvent(4, &word, Event("Spotted"), nullptr), kPosted);
    SpeechTest::ScriptedBuilder b(q);
    q.SetSentenceBuilder(&b);
    q.FlushScheduledEvents(); // the line now holds two sample nodes
    ASSERT_EQ(q.SampleMap().Used(), 2);
    q.History().Record(27, 2, 5);
    q.Recent().Push(27);
    // Start() is called on running queues without a Stop(), so it has to give back the queued
    // event and its two sample nodes itself.
    q.Start(table); // a language change: queues, history and recent list start over
    EXPECT_EQ(q.EventsInUse(), 0);
    EXPECT_EQ(q.SampleMap().Used(), 0);
    EXPECT_EQ(q.History().Count(27), 0);
    EXPECT_TRUE(q.Recent().Empty());
    q.Stop();
    EXPECT_EQ(q.History().Size(), 0);
    EXPECT_EQ(q.PostEvent(4, &word, Event("Spotted"), nullptr), kPostRefused);
    // After Stop() the sample pool itself is gone, whereas a restart only empties it.
    EXPECT_FALSE(q.SampleMap().HasPool());
}
