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
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/speech/SpeechFlowRoadblock.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/engine/TestAttributeDatabase.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <bit>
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

// The host's police car's handle: far beyond the handles the table gives the test's own cars
// (numbered from 1 up through the whole program), so a car of a test, however many ran before it,
// is never taken for the police car.
constexpr HSIMABLE kHostCop = 0x70000007u;

class SoundAITestHost final : public Speech::ISoundAIHost {
public:
    SoundAITestHost()
    {
        EXPECT_TRUE(events.ok);
        const char* const kEvents[] = {"InterruptRam_RE", "InterruptRam_HO", "InterruptRam_SS", "InterruptRam_TB",
                                       "InterruptRam",    "InterruptRamHigh", "DispArrestReply", "Arrest",
                                       "AttmptVehStp",    "DispGoAhead",      "M01",             "M40",
                                       "M00_M",           "VO_A",             "CollWorld_Air",
                                       "Bailout",         "Disp911Report",    "CollWorld_Civi",
                                       "CollisionWorld"};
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
        c.vehicle = kHostCop;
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
        // A test that stopped at a failed check has not released its speech activity; the next
        // test's Create would hand that one back, bound to this host's destroyed queues. Release
        // it here so a failure reports and the next test starts without one.
        if (SoundAI* left = SoundAI::Get()) {
            while (left->RefCount() > 0)
                left->Release();
        }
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
    Speech::CopVoiceActor* cop = first->Radio().Cops().Find(kHostCop);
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
    EXPECT_NE(ai->Radio().Cops().Find(kHostCop), nullptr);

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
    Speech::CopVoiceActor* cop = ai->Radio().Cops().Find(kHostCop);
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
        ai->OnPlayerRam(kHostCop, c.s, rear, false);
        EXPECT_EQ(ai->LastRammedCar(), kHostCop);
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
    ai->OnPlayerRam(kHostCop, 0.6f, rear, true);
    cop->SetDamaged(true);
    ai->OnPlayerRam(kHostCop, 0.6f, rear, false);
    cop->SetDamaged(false);
    ai->Radio().SetMode(Speech::kModeClosed);
    ai->OnPlayerRam(kHostCop, 0.6f, rear, false);
    EXPECT_EQ(host.QueuedCount(), 0);
    // A car that is not voiced is no ram of the radio's.
    ai->Radio().SetMode(Speech::kModeStrategy);
    ai->OnPlayerRam(99, 0.6f, rear, false);
    EXPECT_EQ(host.QueuedCount(), 0);
    EXPECT_EQ(ai->LastRammedCar(), kHostCop);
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
    EXPECT_EQ(host.Queued("Arrest")[0]->voiceActor, ai->Radio().Cops().Find(kHostCop));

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
    EXPECT_EQ(line->voiceActor, ai->Radio().Cops().Find(kHostCop));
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
    Speech::CopVoiceActor* cop = ai->Radio().Cops().Find(kHostCop);
    ASSERT_NE(cop, nullptr);
    ASSERT_TRUE(cop->IsEngaged());
    ASSERT_GE(ai->Radio().PursuitTime(), 0.0f);
    // Below the tuning's strength only the observer hears of it.
    ai->OnWorldCollision(kHostCop, 0.4f);
    EXPECT_EQ(host.Queued("Bailout").size(), 0u);
    // At it, slot 68 without the line variant: value 8.
    ai->OnWorldCollision(kHostCop, 0.5f);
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

namespace {

// A car the radio's collisions can find by its handle: the player's or another of a driver class,
// with a world id of its own and a body at the speed the test gives it (m/s).
struct HitTestCar {
    struct Body final : IRigidBody {
        explicit Body(UCOM::Object* owner) : IRigidBody(owner) {}
        float GetMass() const override { return 1400.0f; }
        const bVector3* GetPosition() const override { return &position; }
        void SetPosition(const bVector3& p) override { position = p; }
        const bVector3* GetLinearVelocity() const override { return &velocity; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.7f, 2.3f}; }
        void SetLinearVelocity(const bVector3& v) override { velocity = v; }
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        void LocalToWorld(bVector3*, bool) const override {}
        bVector3 position{0.0f, 0.0f, 0.0f}, velocity{0.0f, 0.0f, 0.0f};
    };
    struct Simable final : simtest::RegisteredSimable {
        Simable(UCOM::Object* owner, bool player, Body* body) : simtest::RegisteredSimable(owner), player(player), body(body) {}
        bool IsPlayer() const override { return player; }
        uint32_t GetWorldID() const override { return 0x40000000u | handle; }
        IRigidBody* GetRigidBody() override { return body; }
        bool player;
        Body* body;
    };
    struct Vehicle final : simtest::QuietVehicle {
        Vehicle(UCOM::Object* owner, ISimable* simable, int driver) : simtest::QuietVehicle(owner, simable), driver(driver) {}
        int GetDriverClass() const override { return driver; }
        int driver;
    };
    HitTestCar(bool player, int driver, float speed = 0.0f)
        : body(&object), simable(&object, player, &body), vehicle(&object, &simable, driver)
    {
        body.velocity = bVector3{speed, 0.0f, 0.0f};
    }
    UCOM::Object object{3};
    Body body;
    Simable simable;
    Vehicle vehicle;
};

// The record's closing velocity: `speed` m/s along x.
void SetHitTestClosing(Sim::Collision::Info& info, float speed)
{
    info.unread0[0] = std::bit_cast<uint32_t>(speed);
    info.unread0[1] = info.unread0[2] = std::bit_cast<uint32_t>(0.0f);
}

// A car-against-car record of the two cars at closing speeds a and b (m/s) along x, closing on
// one another at a + b.
Sim::Collision::Info HitTestRecord(const HitTestCar& first, const HitTestCar& second, float a, float b)
{
    Sim::Collision::Info info{};
    info.kindFlags = 1;
    info.impact = 500.0f;
    SetHitTestClosing(info, a + b);
    info.body1 = first.simable.GetHandle();
    info.body2 = second.simable.GetHandle();
    info.velocity1 = bVector3{a, 0.0f, 0.0f};
    info.velocity2 = bVector3{-b, 0.0f, 0.0f};
    return info;
}

} // namespace

// Away from the police, after a pursuit of a level whose 911 count is 2, the player's hard hits on
// traffic and parked cars are what a caller reports: the second such hit brings the dispatcher's
// 911 report. A soft hit, a hit on a racer, two cars of which neither is the player's, and a hit
// while a cinematic plays (which clears the count) bring none.
TEST(SoundAITest, HardHitsOnTrafficAwayFromThePoliceBringTheDispatchers911Report)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> hits; // {other car's driver class, closing speed sum}
        int cinematicHit; // the hit that comes while a cinematic plays (-1 none)
        bool player; // the player's car is one of the two
        size_t reports;
    } cases[] = {
        {"two hard hits on traffic", {{IVehicle::kDriverTraffic, 30.0f}, {IVehicle::kDriverTraffic, 30.0f}}, -1, true, 1},
        {"a hard hit on traffic and one on a parked car", {{IVehicle::kDriverTraffic, 30.0f}, {IVehicle::kDriverNone, 25.0f}}, -1, true, 1},
        {"one hard hit", {{IVehicle::kDriverTraffic, 30.0f}}, -1, true, 0},
        {"a hard and a soft hit", {{IVehicle::kDriverTraffic, 30.0f}, {IVehicle::kDriverTraffic, 12.0f}}, -1, true, 0},
        {"hard hits on racers", {{IVehicle::kDriverRacer, 30.0f}, {IVehicle::kDriverRacer, 30.0f}}, -1, true, 0},
        {"a hit during a cinematic", {{IVehicle::kDriverTraffic, 30.0f}, {IVehicle::kDriverTraffic, 30.0f}, {IVehicle::kDriverTraffic, 30.0f}}, 1, true, 0},
        {"two other cars", {{IVehicle::kDriverTraffic, 30.0f}, {IVehicle::kDriverTraffic, 30.0f}}, -1, false, 0},
    };
    for (const Case& c : cases) {
        SoundAITestHost host;
        host.world.pursuits[0].levelBound = true;
        host.world.pursuits[0].levelKey = 0x551e22b3u;
        host.world.pursuits[0].level911Count = 2;
        host.world.pursuits[0].levelCount = 100;
        host.world.player.travelCode = 4;
        SoundAI* ai = SoundAI::Create();
        ASSERT_NE(ai, nullptr);
        const auto task = [&] {
            host.clock += 400;
            host.queues.Environment().now = host.clock;
            ai->RunFastTask();
        };
        for (int i = 0; i < 20; ++i)
            task();
        host.world.pursuits.clear();
        host.world.cops.clear();
        host.world.heatServiceActive = true;
        task();
        task();
        ASSERT_EQ(ai->Radio().SubState(), Speech::kNoPursuit) << c.name;
        host.queues.ClearQueues();
        HitTestCar player(c.player, c.player ? IVehicle::kDriverHuman : IVehicle::kDriverTraffic);
        for (size_t i = 0; i < c.hits.size(); ++i) {
            HitTestCar other(false, c.hits[i].first);
            host.queues.Environment().cinematicPlaying = c.cinematicHit == int(i);
            ai->OnCollision(HitTestRecord(player, other, c.hits[i].second * 0.5f, c.hits[i].second * 0.5f));
            host.queues.Environment().cinematicPlaying = false;
            task();
            EXPECT_EQ(host.Queued("Disp911Report").size(), i + 1 == c.hits.size() ? c.reports : 0u) << c.name << " hit " << i;
        }
        const auto reports = host.Queued("Disp911Report");
        if (c.reports == 1 && reports.size() == 1) {
            EXPECT_EQ(reports[0]->voiceActor, &host.dispatcher) << c.name;
            EXPECT_EQ(SoundAIWord(reports[0], 1), 1u) << c.name << ": the first report";
            EXPECT_EQ(SoundAIWord(reports[0], 4), 4u) << c.name << ": the direction of travel";
        }
        ai->Release();
    }
}

namespace {

// A prop the player's car can knock over: a registered simable of the prop kind whose body gives
// its attribute record.
struct HitTestProp {
    struct Simable final : simtest::RegisteredSimable {
        explicit Simable(UCOM::Object* owner) : simtest::RegisteredSimable(owner) {}
        int GetSimableType() const override { return kSimableSmackable; }
    };
    struct Body final : IBody {
        Body(UCOM::Object* owner, Attrib::Collection* record) : IBody(owner), record(record, nullptr) {}
        void GetTransform(bMatrix4*) const override {}
        void GetLinearVelocity(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 0.0f}; }
        void GetAngularVelocity(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 0.0f}; }
        void GetHalfExtents(bVector3* out) const override { *out = bVector3{0.5f, 0.5f, 0.5f}; }
        const Attrib::Instance& GetAttributes() const override { return record; }
        uint32_t GetWorldID() const override { return 0; }
        Attrib::Instance record;
    };
    explicit HitTestProp(Attrib::Collection* record) : simable(&object), body(&object, record) {}
    UCOM::Object object{2};
    Simable simable;
    Body body;
};

} // namespace

// Away from the police the damage values of the props the player's car knocks over add up (the
// 32-bit word 9 of a prop's record): once they reach the level's count at 248 (5), the dispatcher
// gives the 911 report. A record of another class, or one too short for the word, adds nothing;
// while a pursuit runs nothing is added.
TEST(SoundAITest, PropsThePlayerKnocksOverAddTheirDamageTowardsThe911Report)
{
    TestAttributeDatabase attributes;
    const uint32_t kSmackable = 0xCE70D7DBu, kOther = 0x12345678u, kShort = 0x0BADC0DEu;
    attributes.AddClass(kSmackable, {{0x1001, 36}});
    attributes.AddClass(kOther, {{0x1001, 36}});
    attributes.AddClass(kShort, {{0x1001, 32}});
    struct Case {
        const char* name;
        uint32_t cls;
        int32_t value;
        int props;
        bool inPursuit;
        size_t reports;
    } cases[] = {
        {"two props of 3", kSmackable, 3, 2, false, 1},
        {"one prop of 5", kSmackable, 5, 1, false, 1},
        {"one prop of 4", kSmackable, 4, 1, false, 0},
        {"a negative value", kSmackable, -9, 2, false, 0},
        {"another class", kOther, 5, 2, false, 0},
        {"a short record", kShort, 5, 2, false, 0},
        {"in a pursuit", kSmackable, 5, 2, true, 0},
    };
    for (const Case& c : cases) {
        Attrib::Collection* record = attributes.AddCollection(c.cls, 0x100u + uint32_t(&c - cases));
        ASSERT_NE(record, nullptr);
        if (c.cls != kShort)
            TestAttributeDatabase::SetValue(record, 36, c.value);
        SoundAITestHost host;
        host.world.pursuits[0].levelBound = true;
        host.world.pursuits[0].levelKey = 0x551e22b3u;
        host.world.pursuits[0].level911Count = 100;
        host.world.pursuits[0].levelCount = 5;
        host.world.player.travelCode = 4;
        SoundAI* ai = SoundAI::Create();
        ASSERT_NE(ai, nullptr);
        const auto task = [&] {
            host.clock += 400;
            host.queues.Environment().now = host.clock;
            ai->RunFastTask();
        };
        for (int i = 0; i < 20; ++i)
            task();
        if (!c.inPursuit) {
            host.world.pursuits.clear();
            host.world.cops.clear();
        }
        host.world.heatServiceActive = true;
        task();
        task();
        HitTestCar player(true, IVehicle::kDriverHuman);
        HitTestProp prop(record);
        for (int i = 0; i < c.props; ++i) {
            Sim::Collision::Info info{};
            info.kindFlags = 1;
            info.impact = 500.0f;
            SetHitTestClosing(info, 20.0f);
            info.body1 = prop.simable.GetHandle();
            info.body2 = player.simable.GetHandle();
            info.velocity2 = bVector3{20.0f, 0.0f, 0.0f};
            ai->OnCollision(info);
        }
        if (c.inPursuit) {
            // The pursuit ends: what was hit during it is not counted.
            host.world.pursuits.clear();
            host.world.cops.clear();
            task();
        }
        host.queues.ClearQueues();
        task();
        EXPECT_EQ(host.Queued("Disp911Report").size(), c.reports) << c.name;
        ai->Release();
    }
}

namespace {

// What the port "Traffic" hears: each notice's car and strength.
struct HitTestTrafficPort {
    void On(const Pellian::Message& m)
    {
        const auto& notice = reinterpret_cast<const MAudioNotifyCollision&>(m);
        cars.push_back(notice.fOtherVehicle);
        strengths.push_back(notice.fIntensity);
    }
    std::vector<uint32_t> cars;
    std::vector<float> strengths;
};

} // namespace

// In an engaged pursuit the player's car runs into another car that no unit voices, the closing
// speeds summing to 30 m/s (strength 0.785 between the tuning's 20 and 80 mph) or 15 m/s (0.226):
// a traffic or parked car is a civilian hit that the nearest unit in contact reports by strength
// and that the car's horn hears of on the port "Traffic"; a hard hit on one of gameplay's special
// vehicles is reported as a collision of its own kind; a racer is a crash (stamped, nothing said);
// a police car no unit voices is nothing of the radio's. A hit that leaves the player's car with
// less than 70 % of the speed measured before it (30 m/s) stamps the ram, which the braking watch
// reads; one that leaves 80 % does not.
TEST(SoundAITest, ThePlayersHitsOnCarsNoUnitVoicesAreObservedHeardByTheTrafficAndStamped)
{
    struct Case {
        const char* name;
        int driver;
        bool special;
        float speedSum, speedAfter;
        const char* line; // null: nothing said
        uint32_t word1;   // the line's second word (its severity or collision kind)
        bool traffic;     // the port "Traffic" hears of it
        bool crash, ram;
    } cases[] = {
        {"a hard hit on traffic", IVehicle::kDriverTraffic, false, 30.0f, 24.0f, "CollWorld_Civi", 2, true, false, false},
        {"a soft hit on a parked car", IVehicle::kDriverNone, false, 15.0f, 24.0f, "CollWorld_Civi", 1, true, false, false},
        {"a hard hit on a special vehicle", IVehicle::kDriverTraffic, true, 30.0f, 24.0f, "CollisionWorld", 8, true, false, false},
        {"a soft hit on a special vehicle", IVehicle::kDriverTraffic, true, 15.0f, 24.0f, "CollWorld_Civi", 1, true, false, false},
        {"a hit on a racer", IVehicle::kDriverRacer, false, 30.0f, 24.0f, nullptr, 0, false, true, false},
        {"a hit on a racer that stops the car", IVehicle::kDriverRacer, false, 30.0f, 20.0f, nullptr, 0, false, true, true},
        {"a hit on traffic that stops the car", IVehicle::kDriverTraffic, false, 30.0f, 20.0f, "CollWorld_Civi", 2, true, false, true},
        {"a police car without a voice", IVehicle::kDriverCop, false, 30.0f, 24.0f, nullptr, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SoundAITestHost host;
        HitTestCar player(true, IVehicle::kDriverHuman, c.speedAfter);
        HitTestCar other(false, c.driver);
        if (c.special)
            host.world.specialVehicles[1] = other.simable.GetHandle();
        SoundAI* ai = SoundAI::Create();
        ASSERT_NE(ai, nullptr);
        for (int i = 0; i < 5; ++i) {
            host.clock += 400;
            host.queues.Environment().now = host.clock;
            ai->RunFastTask();
        }
        Speech::CopVoiceActor* cop = ai->Radio().Cops().Find(kHostCop);
        ASSERT_NE(cop, nullptr);
        ASSERT_EQ(ai->Radio().SubState(), Speech::kEngaged) << c.name;
        ai->Radio().SetMode(Speech::kModeStrategy);
        host.queues.ClearQueues();
        HitTestTrafficPort port;
        uint32_t handler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(&port, &HitTestTrafficPort::On, MAudioNotifyCollision::kType, 0, true),
            UCrc32::Constant("Traffic"));
        const int32_t at = host.queues.Environment().now;
        ai->OnCollision(HitTestRecord(player, other, c.speedSum * 0.5f, c.speedSum * 0.5f));
        while (EventSys::Pump(0)) {
        }
        Pellian::Handler::Unregister(&handler);
        // The observer's pass (the first update after the flows' state changes only settles it).
        ai->RunSlowTask();
        ai->RunSlowTask();
        const auto civi = host.Queued("CollWorld_Civi");
        const auto world = host.Queued("CollisionWorld");
        if (c.line == nullptr) {
            EXPECT_TRUE(civi.empty() && world.empty()) << c.name;
        } else {
            const auto lines = host.Queued(c.line);
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_EQ(civi.size() + world.size(), 1u) << c.name;
            EXPECT_EQ(lines[0]->voiceActor, cop) << c.name;
            EXPECT_EQ(SoundAIWord(lines[0], 1), c.word1) << c.name;
        }
        if (c.traffic) {
            ASSERT_EQ(port.cars.size(), 1u) << c.name;
            EXPECT_EQ(port.cars[0], other.simable.GetWorldID()) << c.name;
            EXPECT_NEAR(port.strengths[0], (c.speedSum - 20.0f * 0.44703f) / (60.0f * 0.44703f), 1e-4f) << c.name;
        } else {
            EXPECT_TRUE(port.cars.empty()) << c.name;
        }
        EXPECT_EQ(ai->LastCrashStamp(), c.crash ? at : 0) << c.name;
        EXPECT_EQ(ai->LastRamStamp(), c.ram ? at : 0) << c.name;
        EXPECT_EQ(ai->Radio().SecondsSinceBraking() < 60.0f, c.ram) << c.name;
        ai->Release();
    }
}

// The player's car hits a traffic car and pushes it along: the first contact closes at 12 m/s, and
// the physics then reports the held contact every step, at full speed but closing at almost
// nothing. The radio takes one hit: the traffic car's horn hears of one, and one hard hit counts
// towards the 911 report. A second hit after the push is a hit again.
TEST(SoundAITest, ACarPushedAlongIsOneHitNotOneAStep)
{
    SoundAITestHost host;
    SoundAI* ai = SoundAI::Create();
    ASSERT_NE(ai, nullptr);
    HitTestCar player(true, IVehicle::kDriverHuman, 30.0f);
    HitTestCar other(false, IVehicle::kDriverTraffic);
    HitTestTrafficPort port;
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&port, &HitTestTrafficPort::On, MAudioNotifyCollision::kType, 0, true),
        UCrc32::Constant("Traffic"));
    const auto contact = [&](float closing) {
        Sim::Collision::Info info = HitTestRecord(player, other, 15.0f, 15.0f);
        SetHitTestClosing(info, closing);
        ai->OnCollision(info);
        while (EventSys::Pump(0)) {
        }
    };
    contact(12.0f);
    for (int step = 0; step < 53; ++step)
        contact(0.05f + 0.01f * float(step % 5));
    EXPECT_EQ(port.cars.size(), 1u) << "the push told the traffic of a hit each step";
    EXPECT_EQ(ai->TrafficHits(), 1);
    contact(0.999f);
    EXPECT_EQ(port.cars.size(), 1u);
    contact(1.0f);
    EXPECT_EQ(port.cars.size(), 2u) << "a contact closing at 1 m/s is a hit";
    Pellian::Handler::Unregister(&handler);
    ai->Release();
}

// A road block stands in an engaged pursuit, and the player's car hits a piece of it: its spike
// strip (a prop of the "spikestrip" record: a spike hit), a sawhorse or one of its cars that no unit
// voices (an object hit), or one of its units rams it (a car hit). The road
// block's flow hears of each; the same pieces hit with no road block standing, or a prop of another
// record, are no road block's.
TEST(SoundAITest, HitsOnARoadBlocksPiecesReachTheRoadBlocksFlow)
{
    TestAttributeDatabase attributes;
    const uint32_t kSmackable = 0xCE70D7DBu;
    attributes.AddClass(kSmackable, {{0x1001, 36}});
    Attrib::Collection* spikes = attributes.AddCollection(kSmackable, Attrib::StringToKey("spikestrip"));
    Attrib::Collection* sawhorse = attributes.AddCollection(kSmackable, Attrib::StringToKey("sawhorse"));
    Attrib::Collection* cone = attributes.AddCollection(kSmackable, Attrib::StringToKey("cone"));
    ASSERT_TRUE(spikes != nullptr && sawhorse != nullptr && cone != nullptr);
    using Flow = Speech::RoadblockFlow;
    enum Piece { kSpikes, kSawhorse, kCone, kBlockCar, kBlockUnit };
    struct Case {
        const char* name;
        Piece piece;
        bool standing;
        uint32_t flags; // of the road block's flow's hit bits
    } cases[] = {
        {"its spike strip", kSpikes, true, Flow::kSpikeHit | Flow::kHit},
        {"a sawhorse", kSawhorse, true, Flow::kObjectHit | Flow::kHit},
        {"one of its cars", kBlockCar, true, Flow::kObjectHit | Flow::kHit},
        {"one of its units", kBlockUnit, true, Flow::kCarHit | Flow::kHit},
        {"another prop", kCone, true, 0},
        {"a spike strip with no road block", kSpikes, false, 0},
        {"a police car with no road block", kBlockCar, false, 0},
    };
    for (const Case& c : cases) {
        SoundAITestHost host;
        SoundAI* ai = SoundAI::Create();
        ASSERT_NE(ai, nullptr);
        for (int i = 0; i < 5; ++i) {
            host.clock += 400;
            host.queues.Environment().now = host.clock;
            ai->RunFastTask();
        }
        Speech::CopVoiceActor* unit = ai->Radio().Cops().Find(kHostCop);
        ASSERT_NE(unit, nullptr);
        ai->Radio().SetMode(Speech::kModeStrategy);
        HitTestCar player(true, IVehicle::kDriverHuman, 20.0f);
        HitTestCar blockCar(false, IVehicle::kDriverCop);
        HitTestProp prop(c.piece == kSpikes ? spikes : c.piece == kSawhorse ? sawhorse : cone);
        if (c.standing) {
            host.world.roadBlock.exists = true;
            host.world.roadBlock.id = 1;
            host.world.roadBlock.vehicles = {blockCar.simable.GetHandle(), kHostCop};
            host.world.roadBlock.vehicleCount = 2;
        }
        host.clock += 400;
        host.queues.Environment().now = host.clock;
        ai->RunFastTask();
        const uint32_t before = ai->Radio().Roadblock().Flags();
        if (c.piece == kBlockUnit) {
            // The unit rams into the player's car side on: a classified ram.
            Sim::Collision::Info info{};
            info.kindFlags = 1;
            info.impact = 500.0f;
            SetHitTestClosing(info, 12.0f);
            info.body1 = kHostCop;
            info.body2 = player.simable.GetHandle();
            ai->OnCollision(info);
        } else {
            Sim::Collision::Info info = c.piece == kBlockCar ? HitTestRecord(player, blockCar, 10.0f, 0.0f)
                                                             : HitTestRecord(player, player, 10.0f, 0.0f);
            if (c.piece != kBlockCar)
                info.body2 = prop.simable.GetHandle();
            ai->OnCollision(info);
        }
        EXPECT_EQ(ai->Radio().Roadblock().Flags() & ~before & 0xF0u, c.flags) << c.name;
        ai->Release();
    }
}

// The player's car into the world in an engaged pursuit of speech mode 2: a unit in contact reports
// it ("CollisionWorld", the suspect not yet hot: 64), and a hit that leaves the car with less than
// 70 % of its measured speed stamps the ram; in the opening (mode 1) the report waits for no one.
TEST(SoundAITest, ThePlayersCarIntoTheWorldIsReportedByAUnitInContact)
{
    for (const int mode : {Speech::kModeStrategy, Speech::kModeOpening}) {
        SoundAITestHost host;
        HitTestCar player(true, IVehicle::kDriverHuman, 12.0f);
        SoundAI* ai = SoundAI::Create();
        ASSERT_NE(ai, nullptr);
        for (int i = 0; i < 5; ++i) {
            host.clock += 400;
            host.queues.Environment().now = host.clock;
            ai->RunFastTask();
        }
        ASSERT_EQ(ai->Radio().SubState(), Speech::kEngaged);
        ai->Radio().SetMode(mode);
        host.queues.ClearQueues();
        Sim::Collision::Info info{};
        info.kindFlags = 2;
        info.impact = 500.0f;
        SetHitTestClosing(info, 25.0f);
        info.body1 = player.simable.GetHandle();
        info.velocity1 = bVector3{25.0f, 0.0f, 0.0f};
        ai->OnCollision(info);
        EXPECT_EQ(ai->LastRamStamp(), host.queues.Environment().now) << mode;
        ai->RunSlowTask();
        ai->RunSlowTask();
        const auto lines = host.Queued("CollisionWorld");
        if (mode == Speech::kModeStrategy) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0]->voiceActor, ai->Radio().Cops().Find(kHostCop));
            EXPECT_EQ(SoundAIWord(lines[0], 1), 64u);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        ai->Release();
    }
}
