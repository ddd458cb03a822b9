// The speech activity: one activity for every creator with a reference each, the tasks' work with
// and without termination, the messages it hears and the ram lines of a voiced police car.
#include "SpeechTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/speech/SoundAI.h"
#include "game/speech/SpeechPursuitFlow.h"
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechRadioLink.h"
#include "game/speech/VoiceActors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The event system with its post office, for the activity's message handlers.
struct SoundAIEvents {
    SoundAIEvents()
    {
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = config.queueSize[1] = 1024;
        config.queueSize[2] = config.queueSize[3] = 256;
        config.postOffice = 1;
        ok = EventSys::Init(config);
    }
    ~SoundAIEvents()
    {
        if (ok)
            EventSys::Shutdown();
    }
    EventSys::EventAllocator allocator;
    bool ok = false;
};

class SoundAITestHost final : public Speech::ISoundAIHost {
public:
    SoundAITestHost()
    {
        EXPECT_TRUE(events.ok);
        const char* const kEvents[] = {"InterruptRam_RE", "InterruptRam_HO", "InterruptRam_SS", "InterruptRam_TB",
                                       "InterruptRam",    "InterruptRamHigh", "DispArrestReply", "Arrest",
                                       "AttmptVehStp",    "DispGoAhead",      "M01",             "M40",
                                       "M00_M",           "VO_A",             "CollWorld_Air",
                                       "Bailout"};
        int32_t id = 20;
        for (const char* e : kEvents) {
            Speech::SpeechDataRecord r = SpeechTest::Record(e, id++);
            r.lifetimeSeconds = 1.0f;
            EXPECT_TRUE(table.Add(r));
        }
        queues.Start(table);
        queues.Environment().now = 4000;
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
        SoundAI::SetHost(this);
    }
    ~SoundAITestHost() override
    {
        Sim::Activity::Garbage().Flush();
        SoundAI::SetHost(nullptr);
        queues.Stop();
    }

    bool SpeechOn() const override { return on; }
    Speech::SpeechEventQueues& Queues() override { return queues; }
    Speech::IRadio& Radio() override { return radio; }
    Speech::IVoiceActorPool& Pool() override { return pool; }
    Speech::RadioVoice& Dispatcher() override { return dispatcher; }
    const Speech::SpeechTuning& Tuning() const override { return tuning; }
    void GatherWorld(Speech::RadioWorld& out) override
    {
        ++gathers;
        out = world;
    }
    void StopAllPlayback() override { ++stops; }
    void FadeOut(float seconds) override
    {
        ++fades;
        EXPECT_EQ(seconds, 0.75f);
    }
    float SilenceSeconds() const override { return 0.0f; }
    int32_t Clock() const override { return clock; }
    Speech::VoiceLineContext* LineContext() override { return &context; }

    // Events of the four queues by name, in queue order.
    std::vector<const Speech::ScheduledSpeechEvent*> Queued(const char* name) const
    {
        std::vector<const Speech::ScheduledSpeechEvent*> out;
        for (int q = 0; q < Speech::SpeechEventQueues::kQueueCount; ++q)
            for (const Speech::ScheduledSpeechEvent* e : queues.QueueAt(Speech::SpeechEventQueues::Queue(q)))
                if (e->descriptor && std::string(e->descriptor->name) == name)
                    out.push_back(e);
        return out;
    }
    int QueuedCount() const
    {
        int n = 0;
        for (int q = 0; q < Speech::SpeechEventQueues::kQueueCount; ++q)
            n += int(queues.QueueAt(Speech::SpeechEventQueues::Queue(q)).size());
        return n;
    }

    SoundAIEvents events;
    Speech::SpeechDataTable table;
    Speech::SpeechEventQueues queues;
    Speech::QueueRadio radio{queues};
    Speech::VoiceLineContext context;
    Speech::SlotVoiceActorPool pool{queues, context};
    Speech::RadioVoice dispatcher{queues, context, Speech::kVoiceTypeDispatcher};
    Speech::SpeechTuning tuning;
    Speech::RadioWorld world;
    bool on = true;
    int32_t clock = 4000;
    int gathers = 0;
    int stops = 0;
    int fades = 0;
};

uint32_t SoundAIWord(const Speech::ScheduledSpeechEvent* e, int i)
{
    uint32_t w = 0;
    if (uint32_t(i + 1) * 4 <= e->parameterBytes)
        std::memcpy(&w, e->parameters + i * 4, 4);
    return w;
}

TEST(SoundAITest, ASecondCreateSharesTheActivityAndNeedsASecondRelease)
{
    SoundAITestHost host;
    SoundAI* first = SoundAI::Create();
    ASSERT_NE(first, nullptr);
    SoundAI* second = SoundAI::Create();
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_TRUE(host.queues.Environment().activityExists);

    first->Release();
    Sim::Activity::Garbage().Flush();
    ASSERT_EQ(SoundAI::Get(), first); // one reference is left: not collected
    EXPECT_FALSE(first->IsReleased());

    // Lines of the activity's voices are queued when it goes: they go with it.
    for (int i = 0; i < 5; ++i) {
        host.clock += 400;
        first->RunFastTask();
    }
    Speech::CopVoiceActor* cop = first->Radio().Cops().Find(7);
    ASSERT_NE(cop, nullptr);
    ASSERT_EQ(cop->Line("Arrest", {1}), Speech::kPosted);
    ASSERT_GT(host.QueuedCount(), 0);
    first->Release();
    EXPECT_TRUE(first->IsReleased());
    Sim::Activity::Garbage().Flush();
    EXPECT_EQ(SoundAI::Get(), nullptr);
    EXPECT_FALSE(host.queues.Environment().activityExists);
    EXPECT_EQ(host.QueuedCount(), 0);
    host.queues.FlushScheduledEvents();
}

TEST(SoundAITest, NoActivityWithoutSpeech)
{
    {
        SoundAITestHost host;
        host.on = false;
        EXPECT_EQ(SoundAI::Create(), nullptr);
    }
    EXPECT_EQ(SoundAI::Create(), nullptr); // no host at all
}

TEST(SoundAITest, TheTasksRunTheFlowsUntilTerminatedButTheSlowTaskStillFlushes)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    for (int i = 0; i < 10; ++i) {
        host.clock += 400;
        ai->RunFastTask();
    }
    EXPECT_EQ(host.gathers, 10);
    EXPECT_EQ(ai->Radio().PursuitCount(), 1);
    EXPECT_NE(ai->Radio().Cops().Find(7), nullptr);

    uint32_t flows = 0;
    struct Counter {
        uint32_t* n;
        void On(const Pellian::Message&) { ++*n; }
    } counter{&flows};
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&counter, &Counter::On, MNotifyMusicFlow::kType, 0, true),
        UCrc32::HashString("Terminate"));
    Pellian::Message terminate{SoundAI::kTerminateType, 0, sizeof(Pellian::Message), 0};
    Pellian::PortMessage::SendNow(&terminate, SoundAI::kGameplayPort);
    Pellian::Handler::Unregister(&handler);
    EXPECT_EQ(flows, 1u);
    EXPECT_TRUE(ai->Radio().HasFlag(Speech::kFlagTerminated));
    EXPECT_EQ(ai->Radio().Mode(), Speech::kModeClosed);

    // A line posted now is pumped by the slow task although the flows are silent: past its
    // lifetime of 1 s it is dropped.
    host.queues.ClearQueues();
    ASSERT_EQ(host.dispatcher.Line("DispGoAhead", {}), Speech::kPosted);
    ASSERT_EQ(host.QueuedCount(), 1);
    const int gathers = host.gathers;
    const int states = ai->Radio().Pursuit().StatesEntered();
    host.clock += 8000;
    ai->RunFastTask();
    ai->RunSlowTask();
    EXPECT_EQ(host.gathers, gathers);
    EXPECT_EQ(ai->Radio().Pursuit().StatesEntered(), states);
    EXPECT_EQ(host.QueuedCount(), 0);
    EXPECT_EQ(ai->FastTasks(), 11);
    EXPECT_EQ(ai->SlowTasks(), 1);
    ai->Release();
}

TEST(SoundAITest, ARaceRestartStartsEveryFlowOverAndEmptiesTheQueues)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    for (int i = 0; i < 5; ++i)
        ai->RunFastTask();
    ai->Radio().SetMode(Speech::kModeStrategy);
    ASSERT_EQ(ai->Radio().SubState(), Speech::kEngaged);
    ASSERT_EQ(host.dispatcher.Line("DispGoAhead", {}), Speech::kPosted);
    MRestartRace restart;
    Pellian::PortMessage::SendNow(&restart.header, SoundAI::kGameplayPort);
    EXPECT_EQ(ai->Radio().Mode(), Speech::kModeOpening);
    EXPECT_EQ(ai->Radio().SubState(), Speech::kNoPursuit);
    EXPECT_TRUE(ai->Radio().Cops().Empty());
    EXPECT_EQ(host.QueuedCount(), 0);
    EXPECT_GE(host.stops, 1); // playback stopped
    EXPECT_EQ(host.pool.Live(), 0);
    ai->Release();
}

TEST(SoundAITest, TheRamStrengthPicksTheUnitsLine)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    for (int i = 0; i < 5; ++i)
        ai->RunFastTask();
    Speech::CopVoiceActor* cop = ai->Radio().Cops().Find(7);
    ASSERT_NE(cop, nullptr);
    ASSERT_TRUE(cop->IsEngaged());
    ai->Radio().SetMode(Speech::kModeStrategy);

    Speech::RamGeometry rear;
    rear.forwardDot = 0.9f;
    rear.halfWidth[0] = rear.halfWidth[1] = 1.0f;
    rear.rammerFront = 1.6f, rear.rammerHalfLength = 2.0f;
    rear.rammedRear = -1.5f, rear.rammedHalfLength = 2.0f;
    struct Case {
        float s;
        const char* event; // null: nothing said
        uint32_t variant;
    };
    const Case cases[] = {
        {0.15f, nullptr, 0},           {0.5f, "InterruptRam_RE", 1}, {0.75f, "InterruptRam_RE", 2},
        {0.7501f, "InterruptRamHigh", 0},
    };
    for (const Case& c : cases) {
        host.queues.ClearQueues();
        ai->OnPlayerRam(7, c.s, rear, false);
        EXPECT_EQ(ai->LastRammedCar(), 7u);
        if (!c.event) {
            EXPECT_EQ(host.QueuedCount(), 0) << c.s;
            continue;
        }
        const auto lines = host.Queued(c.event);
        ASSERT_EQ(lines.size(), 1u) << c.s;
        EXPECT_EQ(lines[0]->voiceActor, cop);
        EXPECT_EQ(SoundAIWord(lines[0], 0), uint32_t(cop->GetVoiceType()));
        if (c.variant) {
            EXPECT_EQ(SoundAIWord(lines[0], 1), c.variant) << c.s;
        }
    }
    // Held back by the road block, by a damaged unit or in the opening.
    host.queues.ClearQueues();
    ai->OnPlayerRam(7, 0.6f, rear, true);
    cop->SetDamaged(true);
    ai->OnPlayerRam(7, 0.6f, rear, false);
    cop->SetDamaged(false);
    ai->Radio().SetMode(Speech::kModeClosed);
    ai->OnPlayerRam(7, 0.6f, rear, false);
    EXPECT_EQ(host.QueuedCount(), 0);
    // A car that is not voiced is no ram of the radio's.
    ai->Radio().SetMode(Speech::kModeStrategy);
    ai->OnPlayerRam(99, 0.6f, rear, false);
    EXPECT_EQ(host.QueuedCount(), 0);
    EXPECT_EQ(ai->LastRammedCar(), 7u);
    ai->Release();
}

TEST(SoundAITest, AnArrestNeedsAPursuitAndABustClearsTheQueuesForTheDispatcher)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    Pellian::Message busted{SoundAI::kTerminateType, 0, sizeof(Pellian::Message), 0};
    Pellian::PortMessage::SendNow(&busted, UCrc32::HashString("AIRacerBusted"));
    EXPECT_TRUE(host.Queued("Arrest").empty()); // no pursuit yet
    for (int i = 0; i < 5; ++i)
        ai->RunFastTask();
    host.queues.ClearQueues();
    Pellian::PortMessage::SendNow(&busted, UCrc32::HashString("AIRacerBusted"));
    ASSERT_EQ(host.Queued("Arrest").size(), 1u);
    EXPECT_EQ(host.Queued("Arrest")[0]->voiceActor, ai->Radio().Cops().Find(7));

    ai->OnBustCompleted();
    EXPECT_TRUE(host.Queued("Arrest").empty());
    const auto reply = host.Queued("DispArrestReply");
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0]->parameterBytes, 4u);
    EXPECT_EQ(SoundAIWord(reply[0], 0), uint32_t(Speech::kVoiceTypeDispatcher));
    ai->Release();
}

} // namespace

namespace {

// The moment voice's posted line of `event`, or null.
const Speech::ScheduledSpeechEvent* SoundAIPosted(const SoundAITestHost& host, const char* event)
{
    const auto lines = host.Queued(event);
    return lines.empty() ? nullptr : lines.front();
}

TEST(SoundAIMomentTest, MomentLinesCarryTheMomentVoiceAndParameter)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    ai->PlayMoment(266, 7, false);
    ai->PlayMoment(394, 9, false);
    ai->PlayMoment(306, 1, false); // no line for 306
    const Speech::ScheduledSpeechEvent* m01 = SoundAIPosted(host, "M01");
    ASSERT_NE(m01, nullptr);
    EXPECT_EQ(m01->voiceActor, &ai->MomentVoice());
    EXPECT_EQ(SoundAIWord(m01, 0), 11u);
    EXPECT_EQ(SoundAIWord(m01, 1), 7u);
    const Speech::ScheduledSpeechEvent* m00m = SoundAIPosted(host, "M00_M");
    ASSERT_NE(m00m, nullptr);
    EXPECT_EQ(SoundAIWord(m00m, 0), 9u);
    EXPECT_EQ(SoundAIWord(m00m, 1), 11u);
    EXPECT_EQ(host.QueuedCount(), 2);

    // Only the first intro line after a mission restart is skipped; any request clears the flag.
    host.queues.ClearQueues();
    ai->SetIntroRestart(true);
    ai->PlayMoment(266, 256, false);
    EXPECT_EQ(SoundAIPosted(host, "M01"), nullptr);
    ai->PlayMoment(266, 256, false);
    EXPECT_NE(SoundAIPosted(host, "M01"), nullptr);
    host.queues.ClearQueues();
    ai->SetIntroRestart(true);
    ai->PlayMoment(305, 1, false);
    ai->PlayMoment(266, 256, false);
    EXPECT_NE(SoundAIPosted(host, "M40"), nullptr);
    EXPECT_NE(SoundAIPosted(host, "M01"), nullptr);
    ai->Release();
}

TEST(SoundAIMomentTest, AMomentThatWaitsForTheRadioIsSaidOnceTheFadeEnds)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    Speech::ScheduledSpeechEvent playing;
    host.queues.Module().current = &playing; // the radio is busy
    ai->PlayMoment(308, 4, true);
    EXPECT_TRUE(ai->HasPendingMoment());
    EXPECT_EQ(host.fades, 1);
    EXPECT_EQ(SoundAIPosted(host, "VO_A"), nullptr);
    // The fade ends: the line is said without waiting again, although the radio still looks busy.
    MNotifySpeechStatus done(&playing);
    Pellian::PortMessage::SendNow(&done, UCrc32::HashString("SpeechEventFadeDone"));
    host.queues.Module().current = nullptr;
    EXPECT_FALSE(ai->HasPendingMoment());
    EXPECT_EQ(host.stops, 1);
    const Speech::ScheduledSpeechEvent* line = SoundAIPosted(host, "VO_A");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(SoundAIWord(line, 1), 4u);
    EXPECT_EQ(host.fades, 1);
    // A second notice has nothing to replay.
    host.queues.ClearQueues();
    Pellian::PortMessage::SendNow(&done, UCrc32::HashString("SpeechEventFadeDone"));
    EXPECT_EQ(host.QueuedCount(), 0);
    ai->Release();
}

TEST(SoundAIMomentTest, AJumpExactlyAtBothThresholdsIsRemarkedOn)
{
    SoundAITestHost host;
    host.tuning.jumpLength = 1.5f;
    host.tuning.jumpHeight = 2.0f;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    ai->OnSuspectJump(5.0f, 5.0f); // no cop in contact yet
    EXPECT_EQ(SoundAIPosted(host, "CollWorld_Air"), nullptr);
    for (int i = 0; i < 5; ++i) {
        host.clock += 400;
        ai->RunFastTask();
    }
    ASSERT_GE(ai->Radio().Roster().ContactCount(), 1);
    host.queues.ClearQueues();
    ai->OnSuspectJump(1.4999f, 2.0f);
    ai->OnSuspectJump(1.5f, 1.9999f);
    EXPECT_EQ(host.QueuedCount(), 0);
    ai->OnSuspectJump(1.5f, 2.0f);
    const Speech::ScheduledSpeechEvent* line = SoundAIPosted(host, "CollWorld_Air");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->voiceActor, ai->Radio().Cops().Find(7));
    // 30 m/s is about 67 mph: at or above the 60-mph threshold, the second variant.
    EXPECT_EQ(SoundAIWord(line, 1), 2u);
    ai->Release();
}

} // namespace

TEST(SoundAITest, APursuingUnitIntoTheWorldBailsOut)
{
    SoundAITestHost host;
    host.tuning.bailoutSeconds = 0.0f;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    for (int i = 0; i < 5; ++i)
        ai->RunFastTask();
    Speech::CopVoiceActor* cop = ai->Radio().Cops().Find(7);
    ASSERT_NE(cop, nullptr);
    ASSERT_TRUE(cop->IsEngaged());
    ASSERT_GE(ai->Radio().PursuitTime(), 0.0f);
    // Below the tuning's strength only the observer hears of it.
    ai->OnWorldCollision(7, 0.4f);
    EXPECT_EQ(host.Queued("Bailout").size(), 0u);
    // At it, slot 68 without the line variant: value 8.
    ai->OnWorldCollision(7, 0.5f);
    const auto lines = host.Queued("Bailout");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->voiceActor, cop);
    EXPECT_EQ(SoundAIWord(lines[0], 1), 8u);
    // A body that is no voiced unit says nothing.
    host.queues.ClearQueues();
    ai->OnWorldCollision(99, 1.0f);
    EXPECT_EQ(host.QueuedCount(), 0);
    ai->Release();
}

namespace {

// The lines of the host's voice actors carry the activity's escalation, variant and infraction.
TEST(SoundAITest, TheFastTaskGivesTheVoiceActorsTheActivitysLineContext)
{
    SoundAITestHost host;
    EXPECT_FALSE(host.context.activityExists);
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(host.context.activityExists) << "the activity exists from its creation";
    host.clock += 400;
    ai->RunFastTask();
    EXPECT_EQ(host.dispatcher.Escalation(), 1);
    EXPECT_EQ(host.dispatcher.Variant(), 1);
    EXPECT_EQ(host.dispatcher.InfractionClass(), 0) << "no infraction heard (-1)";
    ai->Radio().SetFlag(Speech::kFlagNear, true);
    ai->Radio().SetLastInfraction(8);
    host.tuning.hotPursuitSeconds = 0.0f; // every pursuit is hot
    host.clock += 400;
    ai->RunFastTask();
    EXPECT_EQ(host.dispatcher.Escalation(), 2);
    EXPECT_EQ(host.dispatcher.Variant(), 2);
    EXPECT_EQ(host.dispatcher.InfractionClass(), 2);
    EXPECT_EQ(host.context.infractionBits, 8u);
    ai->Release();
    Sim::Activity::Garbage().Flush();
    EXPECT_FALSE(host.context.activityExists) << "gone with the activity";
    EXPECT_EQ(host.dispatcher.Escalation(), 1);
}

} // namespace
