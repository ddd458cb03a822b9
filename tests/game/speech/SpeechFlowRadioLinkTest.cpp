// The pursuit radio on the real speech queues: its lines become scheduled events of the speakers
// that said them, the queues answer its questions, and the actor pool has a fixed size.
#include "SpeechTestSupport.h"

#include "game/speech/SpeechPursuitFlow.h"
#include "game/speech/SpeechRadioLink.h"
#include "game/speech/VoiceActors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Twenty tasks, 400 ticks apart on a clock of 4000 ticks a second, carry the time from 4000 to
// 12000; the 2 s they cover leave room for the 0.5 s opening delay before any line is looked for.
TEST(SpeechRadioLinkTest, LinesOfAnEngagedPursuitReachTheQueuesWithTheirSpeakers)
{
    // Ids are given in array order from 10, so the first two names get the 10 and 11 that the
    // queue checks below ask for; a name put in front of them would shift both.
    const char* const kEvents[] = {"AttmptVehStp", "DispGoAhead", "VehicleReport", "VehRepNoClr", "InitPursuit",
                                   "LocationReport", "DamagedCar", "SuspectConfirmed", "DriverHistory"};
    Speech::SpeechDataTable table;
    int32_t id = 10;
    for (const char* e : kEvents)
        ASSERT_TRUE(table.Add(SpeechTest::Record(e, id++)));
    Speech::SpeechEventQueues queues;
    queues.Start(table);
    Speech::QueueRadio radio(queues);
    Speech::VoiceLineContext context;
    Speech::SlotVoiceActorPool pool(queues, context);
    Speech::RadioVoice dispatcher(queues, context, Speech::kVoiceTypeDispatcher);
    Speech::SpeechTuning tuning;
    tuning.openingDelay = 0.5f;
    Speech::PursuitRadio sound(radio, pool, dispatcher, tuning);

    Speech::RadioWorld world;
    world.player.exists = true;
    world.player.roadId = 5;
    world.player.speedMps = 30.0f;
    Speech::RadioPursuit p;
    p.id = 1;
    world.pursuits.push_back(p);
    Speech::RadioCopVehicle c;
    c.vehicle = 7;
    c.model = "cop_car_ptn_01";
    c.engaged = true;
    c.sight = 0.0f;
    c.position[0] = 30.0f;
    c.roadId = 5;
    world.cops.push_back(c);
    int32_t now = 4000;
    for (int i = 0; i < 20; ++i) {
        now += 400;
        // The clock is written before the task runs, because the radio takes its time from the
        // queues' environment.
        queues.Environment().now = now;
        sound.RunSpeechTask(world);
    }
    EXPECT_GT(radio.LinesSaid(), 0);
    EXPECT_GT(radio.LinesQueued(), 0);
    EXPECT_EQ(radio.Now(), now);
    EXPECT_FALSE(radio.Busy()); // nothing is playing
    EXPECT_EQ(radio.PlayingId(), Speech::kNoSpeechId);
    EXPECT_TRUE(radio.IsQueued(10)); // "AttmptVehStp"
    EXPECT_TRUE(radio.IsQueued(11)); // "DispGoAhead"
    // Each queued line carries its speaker: the cop's report, the dispatcher's go-ahead.
    std::set<int> speakers;
    for (const Speech::ScheduledSpeechEvent* e : queues.QueueAt(Speech::SpeechEventQueues::kPosted)) {
        // A fatal check, since the speaker is dereferenced below.
        ASSERT_NE(e->voiceActor, nullptr);
        uint32_t first = 0;
        // The first parameter word of these lines holds the speaker's voice type; it is copied out
        // bytewise so that nothing depends on how the parameter storage is typed.
        std::memcpy(&first, e->parameters, 4);
        EXPECT_EQ(int(first), e->voiceActor->GetVoiceType());
        speakers.insert(e->voiceActor->GetVoiceType());
    }
    EXPECT_TRUE(speakers.count(Speech::kVoiceTypeDispatcher));
    // One cop is in the world, so the two speakers are that cop and the dispatcher.
    EXPECT_EQ(speakers.size(), 2u);
    // A flush drops what is scheduled.
    radio.FlushScheduled();
    EXPECT_FALSE(radio.IsQueued(10));
    queues.Stop();
}

TEST(SpeechRadioLinkTest, TheActorPoolHoldsTwenty)
{
    Speech::SpeechEventQueues queues;
    Speech::VoiceLineContext context;
    Speech::SlotVoiceActorPool pool(queues, context);
    static_assert(Speech::SlotVoiceActorPool::kSlots == 20);
    Speech::CopVoiceActor* made[Speech::SlotVoiceActorPool::kSlots] = {};
    for (auto& a : made) {
        a = pool.Make(3, false);
        ASSERT_NE(a, nullptr);
    }
    EXPECT_EQ(pool.Make(4, false), nullptr);
    EXPECT_EQ(pool.Make(2, true), nullptr); // the helicopter shares the slots
    EXPECT_EQ(pool.Refused(), 2);
    // One slot is given back first, so the live actors go from 20 to 19 and back to 20.
    pool.Destroy(made[0]);
    made[0] = pool.Make(4, false);
    EXPECT_NE(made[0], nullptr);
    // made[0] now holds the replacement, so each live actor is destroyed once and the pool ends at
    // zero.
    for (auto* a : made)
        pool.Destroy(a);
    EXPECT_EQ(pool.Live(), 0);
}

} // namespace
