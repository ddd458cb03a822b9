// The full gate of a queued event against its speech data, case by case.
#include "SpeechTestSupport.h"

#include "game/speech/SpeechQueues.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the gate table. data edits the speech record before the table gets it, and world
// edits the environment and speaker after GateOf has set its defaults, so a row states just what
// differs.
struct GateCase {
    const char* what;
    std::function<void(Speech::SpeechDataRecord&)> data;
    std::function<void(Speech::SpeechEnvironment&, SpeechTest::FakeSpeaker&)> world;
    int expected;
};

// Each call builds its own table, queues and speaker, so no history or queued event carries over
// from one case to the next.
int GateOf(const GateCase& c, uint32_t flags = Speech::kTestAll)
{
    Speech::SpeechDataTable table;
    Speech::SpeechDataRecord r = SpeechTest::Record("Spotted", 27);
    c.data(r);
    EXPECT_TRUE(table.Add(r));
    Speech::SpeechEventQueues q;
    q.Start(table);
    SpeechTest::FakeSpeaker actor(3);
    q.Environment().activityExists = true;
    q.Environment().heat = 2;
    q.Environment().now = 40000;
    c.world(q.Environment(), actor);
    uint32_t word = 1;
    EXPECT_EQ(q.PostEvent(4, &word, SpeechTest::Event("Spotted"), &actor), Speech::kPosted) << c.what;
    return q.CheckEvent(q.QueueAt(Speech::SpeechEventQueues::kPosted).front(), flags);
}

} // namespace

TEST(SpeechGate, EachConditionWaitsOrPasses)
{
    using Speech::SpeechDataRecord;
    using Speech::SpeechEnvironment;
    using SpeechTest::FakeSpeaker;
    auto none = [](SpeechDataRecord&) {};
    auto plain = [](SpeechEnvironment&, FakeSpeaker&) {};
    // distanceRange[0] is the upper bound and [1] the lower, with distanceRangeCount set to the
    // number in use. Values equal to a bound pass where tried: distance 50 against 50, silence 2
    // against 2. The speed maximum looks at the magnitude, so -50 counts as 50 against 40. The
    // delay case waits because the event is posted and checked at the same tick, with none of its
    // 0.5 s gone.
    const GateCase cases[] = {
        {"plain", none, plain, Speech::kGateGo},
        {"beyond the upper distance", [](SpeechDataRecord& r) { r.distanceRange[0] = 50, r.distanceRangeCount = 1; },
         [](SpeechEnvironment&, FakeSpeaker& a) { a.distance = 60; }, Speech::kGateWait},
        {"within the upper distance", [](SpeechDataRecord& r) { r.distanceRange[0] = 50, r.distanceRangeCount = 1; },
         [](SpeechEnvironment&, FakeSpeaker& a) { a.distance = 50; }, Speech::kGateGo},
        {"closer than the lower distance",
         [](SpeechDataRecord& r) { r.distanceRange[0] = 50, r.distanceRange[1] = 20, r.distanceRangeCount = 2; },
         [](SpeechEnvironment&, FakeSpeaker& a) { a.distance = 10; }, Speech::kGateWait},
        {"heat below the minimum", [](SpeechDataRecord& r) { r.minHeat = 3, r.maxHeat = 5; }, plain, Speech::kGateWait},
        {"heat above the maximum", [](SpeechDataRecord& r) { r.minHeat = 0, r.maxHeat = 1; }, plain, Speech::kGateWait},
        {"heat within", [](SpeechDataRecord& r) { r.minHeat = 2, r.maxHeat = 2; }, plain, Speech::kGateGo},
        {"no activity counts heat -1", [](SpeechDataRecord& r) { r.minHeat = 0; },
         [](SpeechEnvironment& e, FakeSpeaker&) { e.activityExists = false; }, Speech::kGateWait},
        {"speed magnitude above the maximum", [](SpeechDataRecord& r) { r.maxSpeed = 40; },
         [](SpeechEnvironment& e, FakeSpeaker&) { e.pursuitSpeed = -50; }, Speech::kGateWait},
        {"speed below the minimum", [](SpeechDataRecord& r) { r.minSpeed = 10; },
         [](SpeechEnvironment& e, FakeSpeaker&) { e.pursuitSpeed = 5; }, Speech::kGateWait},
        {"too little silence", [](SpeechDataRecord& r) { r.minSilenceSeconds = 2; },
         [](SpeechEnvironment& e, FakeSpeaker&) { e.silenceSeconds = 1.5f; }, Speech::kGateWait},
        {"enough silence", [](SpeechDataRecord& r) { r.minSilenceSeconds = 2; },
         [](SpeechEnvironment& e, FakeSpeaker&) { e.silenceSeconds = 2; }, Speech::kGateGo},
        {"actor not pursuing", [](SpeechDataRecord& r) { r.requiresPursuingCar = 1; },
         [](SpeechEnvironment&, FakeSpeaker& a) { a.pursuing = false; }, Speech::kGateWait},
        {"actor not in contact", [](SpeechDataRecord& r) { r.requiresSpeakingActor = 1; },
         [](SpeechEnvironment&, FakeSpeaker& a) { a.inContact = false; }, Speech::kGateWait},
        {"a delay not yet over", [](SpeechDataRecord& r) { r.startDelaySeconds = 0.5f; }, plain, Speech::kGateWait},
    };
    // The two checks after the loop pick rows by index, 1 for the upper distance and 8 for the
    // speed maximum, so a row inserted before them shifts what they test.
    for (const GateCase& c : cases)
        EXPECT_EQ(GateOf(c), c.expected) << c.what;
    // The expiry test alone ignores every condition but the lifetime.
    EXPECT_EQ(GateOf(cases[1], Speech::kTestLifetime), Speech::kGateGo);
    // Speed outside its range waits only when its test is asked.
    EXPECT_EQ(GateOf(cases[8], Speech::kTestAll & ~uint32_t(Speech::kTestSpeed)), Speech::kGateGo);
}

// Two stamps run side by side. The line was last said at tick 6000 and the event is posted at
// 10000, with 4000 ticks a second: the 2 s repeat interval ends at 14000, the 3 s lifetime at
// 22000.
TEST(SpeechGate, RepeatIntervalAndLifetimeCountFromTheirStamps)
{
    Speech::SpeechDataTable table;
    Speech::SpeechDataRecord r = SpeechTest::Record("Spotted", 27);
    r.minRepeatSeconds = 2.0f;
    r.lifetimeSeconds = 3.0f;
    ASSERT_TRUE(table.Add(r));
    Speech::SpeechEventQueues q;
    q.Start(table);
    q.Environment().now = 10000;
    q.History().Record(27, 3, 10000 - 4000); // said one second ago
    uint32_t word = 1;
    ASSERT_EQ(q.PostEvent(4, &word, SpeechTest::Event("Spotted"), nullptr), Speech::kPosted);
    Speech::ScheduledSpeechEvent* e = q.QueueAt(Speech::SpeechEventQueues::kPosted).front();
    EXPECT_EQ(q.CheckEvent(e, Speech::kTestAll), Speech::kGateWait);
    // 8000 ticks since 6000 is exactly the minimum, and equal is enough.
    q.Environment().now = 14000; // two seconds since it was said
    EXPECT_EQ(q.CheckEvent(e, Speech::kTestAll), Speech::kGateGo);
    // This gives 22001, one tick over; an expired event is dropped, not kept waiting.
    q.Environment().now = 10000 + 3 * 4000 + 1; // just past three seconds since posting
    EXPECT_EQ(q.CheckEvent(e, Speech::kTestLifetime), Speech::kGateDrop);
}

TEST(SpeechGate, CancelListRemovesQueuedEventsAndRecordingWithNotifyOnlyReports)
{
    Speech::SpeechDataTable table;
    ASSERT_TRUE(table.Add(SpeechTest::Record("LostVisual", 23)));
    Speech::SpeechDataRecord regain = SpeechTest::Record("RegainVisual", 26);
    // The cancel list holds lower-case keys of event names, not speech ids.
    regain.cancels = {Attrib::StringToLowerCaseKey("LostVisual")};
    ASSERT_TRUE(table.Add(regain));
    Speech::SpeechEventQueues q;
    q.Start(table);
    uint32_t word = 1;
    // LostVisual goes in first so that there is something to cancel: posting RegainVisual removes
    // it at once, with no gate check between.
    ASSERT_EQ(q.PostEvent(4, &word, SpeechTest::Event("LostVisual"), nullptr), Speech::kPosted);
    ASSERT_EQ(q.PostEvent(4, &word, SpeechTest::Event("RegainVisual"), nullptr), Speech::kPosted);
    EXPECT_FALSE(q.IsQueued(23));
    EXPECT_EQ(q.EventsInUse(), 1);

    struct StatusNotices : Speech::ISpeechNotices {
        int status = 0;
        void SentenceStatus(const Speech::ScheduledSpeechEvent&) override { ++status; }
    } notices;
    q.SetNotices(&notices);
    SpeechTest::FakeSpeaker cop(5);
    Speech::ScheduledSpeechEvent* e = q.QueueAt(Speech::SpeechEventQueues::kPosted).front();
    // The event was posted without a speaker; one is set here so that the last speaking voice type
    // can become 5.
    e->voiceActor = &cop;
    // With true the status notice is sent and the last speaker is updated, while the history and
    // the recent list stay untouched.
    q.RecordSentence(e, true);
    EXPECT_EQ(notices.status, 1);
    EXPECT_EQ(q.History().Count(26), 0);
    EXPECT_TRUE(q.Recent().Empty());
    EXPECT_EQ(q.LastSpeakingVoiceType(), 5);
    // Detached before the end of the scope, where notices is destroyed ahead of q.
    q.SetNotices(nullptr);
}
