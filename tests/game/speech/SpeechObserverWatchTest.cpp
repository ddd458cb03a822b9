// The observer's driving watches: wrong way, roll-over, hard braking, outrun and the emergency
// vehicle; the re-sighting that drops queued lines; the pursuit breaker, tunnel and staging
// messages; and a ram outcome judged by when the unit rammed.
#include "SpeechFlowTestSupport.h"

#include "game/speech/SpeechObserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An engaged pursuit with two units in contact, past the opening.
struct WatchRig : SpeechRadioTest::Rig {
    // The 50 tasks let the flow get through its opening, and the lines spoken meanwhile are thrown
    // away, so each test counts only what it provokes itself.
    WatchRig()
    {
        world.player.speedMps = 30.0f;
        world.player.velocity[0] = 30.0f;
        AddPursuit();
        AddCop(100, -15.0f);
        AddCop(101, -20.0f);
        sound->RequestFlow(2);
        for (int i = 0; i < 50; ++i)
            Task();
        radio.lines.clear();
    }
    Speech::Observer& Watch() { return sound->Watch(); }
    // One speech task and one observer pass, 0.25 s on.
    void Step()
    {
        // The clock moves 0.15 s before the speech task and 0.1 s before the observer pass. Within
        // one step the speech task therefore runs ahead of that step's observer pass.
        radio.Advance(0.15f);
        sound->RunSpeechTask(world);
        radio.Advance(0.1f);
        sound->RunRoadBlockTask(world);
    }
};

// Builds a status message whose parameters are the given words, 4 bytes each; the words have to
// fit the event's parameter block.
Speech::ScheduledSpeechEvent WatchStatus(int id, std::vector<uint32_t> words = {})
{
    Speech::ScheduledSpeechEvent e;
    e.speechId = id;
    e.parameterBytes = uint32_t(words.size() * 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!words.empty())
        std::memcpy(e.parameters, words.data(), words.size() * 4);
    return e;
}

} // namespace

TEST(SpeechObserverWatchTest, WrongWaySecondsCountFromTheFirstWrongWayPass)
{
    WatchRig rig;
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    rig.world.player.wrongWay = true;
    rig.Step();
    // The first wrong-way pass only sets the flag and starts the clock. The nine passes after it
    // add 9 x 0.25 s, which is the 2.25 s expected below.
    EXPECT_EQ(rig.Watch().WrongWaySeconds(), 0.0f);
    EXPECT_NE(rig.Watch().Flags() & Speech::Observer::kWrongWay, 0u);
    for (int i = 0; i < 9; ++i)
        rig.Step();
    EXPECT_NEAR(rig.Watch().WrongWaySeconds(), 2.25f, 1e-3f);
    // From 2 s on a unit says "WrongWay" in the speech task.
    rig.Step();
    EXPECT_GE(rig.radio.Count("WrongWay"), 1);
    rig.world.player.wrongWay = false;
    rig.Step();
    EXPECT_EQ(rig.Watch().WrongWaySeconds(), 0.0f);
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kWrongWay, 0u);
}

TEST(SpeechObserverWatchTest, ACarUpsideDownLongEnoughIsAFlip)
{
    WatchRig rig;
    rig.Step(); // upright
    rig.world.player.upZ = -0.5f;
    rig.Step(); // 0.25 s upside down
    rig.Step();
    rig.Step();
    EXPECT_EQ(rig.radio.Count("CollWorld_Flip"), 0) << "below the tuning's seconds";
    // This is the fourth upside-down pass, one more than the three that had to stay silent.
    rig.Step();
    ASSERT_GE(rig.radio.Count("CollWorld_Flip"), 1);
    // 30 m/s is 67 mph, above the 60 mph of the second severity.
    EXPECT_EQ(rig.radio.Last("CollWorld_Flip")->words, (std::vector<uint32_t>{2}));
    // The line of the pass that turns upright is discarded with the clear; what counts is that the
    // next upright pass adds nothing.
    rig.world.player.upZ = 1.0f;
    rig.Step();
    rig.radio.lines.clear();
    rig.Step();
    EXPECT_EQ(rig.radio.Count("CollWorld_Flip"), 0);
}

TEST(SpeechObserverWatchTest, HardBrakingFromSpeedIsRemarked)
{
    WatchRig rig;
    rig.world.player.brake = 1.0f;
    rig.Step(); // armed at 67 mph
    EXPECT_NE(rig.Watch().Flags() & Speech::Observer::kBrakingArmed, 0u);
    rig.world.player.speedMps = 25.0f; // 17 % lost: not yet
    rig.Step();
    EXPECT_EQ(rig.radio.Count("SuspectBrake"), 0);
    rig.world.player.speedMps = 18.0f; // 40 % lost
    rig.Step();
    EXPECT_EQ(rig.radio.Count("SuspectBrake"), 1);
    // The remark itself disarms the watch, so one braking gives one line. Speed has to be back up
    // before the next step arms it again.
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kBrakingArmed, 0u);
    // Letting go of the pedals disarms the watch; a recent ram keeps it from arming.
    rig.world.player.speedMps = 30.0f;
    rig.Step();
    ASSERT_NE(rig.Watch().Flags() & Speech::Observer::kBrakingArmed, 0u);
    // A brake of 0.2 already counts as released. Speed stays at 30 m/s, so the pedal alone
    // accounts for the disarming.
    rig.world.player.brake = 0.2f;
    rig.Step();
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kBrakingArmed, 0u);
    // Speed and brake are again the values that armed the watch before, which leaves the fresh ram
    // as the only thing holding it back.
    rig.sound->Cops().Pairs()[0].actor->CountRam(rig.radio.Now());
    rig.world.player.brake = 1.0f;
    rig.Step();
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kBrakingArmed, 0u);
}

TEST(SpeechObserverWatchTest, UnitsInContactAreNeverOutrun)
{
    WatchRig rig;
    // Sixty steps are 15 s of unbroken contact.
    for (int i = 0; i < 60; ++i)
        rig.Step();
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    EXPECT_EQ(rig.radio.Count("SuspectOutrun"), 0);
    // Out of contact the pursuit is no longer engaged and the observer rests.
    for (Speech::RadioCopVehicle& c : rig.world.cops)
        c.sight = 1.0f;
    // Losing contact does not have to show at once; 40 steps give the sub-state 10 s to change.
    for (int i = 0; i < 40; ++i)
        rig.Step();
    EXPECT_EQ(rig.sound->SubState(), Speech::kNotEngaged);
    EXPECT_EQ(rig.radio.Count("SuspectOutrun"), 0);
}

TEST(SpeechObserverWatchTest, AReportedEmergencyVehicleBringsCallsFromUnitsNearIt)
{
    WatchRig rig;
    for (int i = 0; i < 4; ++i)
        rig.Step();
    EXPECT_EQ(rig.radio.Count("CallForEV"), 0) << "no emergency vehicle reported";
    // The units stand at -15 and -20, so the reported vehicle is 5 m and 10 m from them.
    const float at[3] = {-10.0f, 0.0f, 0.0f};
    rig.Watch().OnEmergencyVehicle(at);
    rig.Step();
    ASSERT_GE(rig.radio.Count("CallForEV"), 1);
    EXPECT_EQ(rig.radio.Last("CallForEV")->words, (std::vector<uint32_t>{2}));
    // Calls made during these 15 s are allowed and cleared. Only the single step after them has to
    // be silent, which shows that a report wears off.
    for (int i = 0; i < 60; ++i)
        rig.Step();
    rig.radio.lines.clear();
    rig.Step();
    EXPECT_EQ(rig.radio.Count("CallForEV"), 0) << "15 s later";
}

TEST(SpeechObserverWatchTest, BeingSeenAgainDropsTheQueuedSearchLines)
{
    WatchRig rig;
    // Order matters here: status 106 comes first, 107 is placed straight into the fake radio's
    // queue, and only then does status 160 arrive, so there is a queued line for it to drop.
    rig.Watch().OnSpeechStatus(WatchStatus(106));
    rig.radio.queued.insert(107);
    rig.Watch().OnSpeechStatus(WatchStatus(160));
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kRegainDue, 0u);
    EXPECT_EQ(rig.radio.cancelled, (std::vector<int>{107}));
    EXPECT_FALSE(rig.radio.IsQueued(107));
}

TEST(SpeechObserverWatchTest, PursuitBreakerLinesByPursuitState)
{
    WatchRig rig;
    rig.Watch().OnPursuitBreaker(7, true);
    ASSERT_EQ(rig.radio.Count("PursuitBreaker"), 1);
    EXPECT_EQ(rig.radio.Last("PursuitBreaker")->words, (std::vector<uint32_t>{7}));
    EXPECT_EQ(rig.radio.Last("DispPurBreakerRep")->words, (std::vector<uint32_t>{7}));
    // Without a pursuit the dispatcher reports it and the callers follow.
    rig.world.pursuits.clear();
    rig.world.cops.clear();
    for (int i = 0; i < 3; ++i)
        rig.Step();
    ASSERT_EQ(rig.sound->SubState(), Speech::kNoPursuit);
    rig.radio.lines.clear();
    rig.Watch().OnPursuitBreaker(7, false);
    EXPECT_TRUE(rig.radio.lines.empty()) << "the gameplay activity does not answer";
    // Fixes the random draw before the message is sent, so the reply checked below does not depend
    // on chance.
    rig.radio.draws = {0.9f};
    rig.Watch().OnPursuitBreaker(7, true);
    EXPECT_EQ(rig.radio.Last("DispPurBreaker")->words, (std::vector<uint32_t>{7}));
    EXPECT_EQ(rig.radio.Last("Unit911Reply")->words, (std::vector<uint32_t>{5}));
}

TEST(SpeechObserverWatchTest, TunnelAndStagingAreKeptUntilAReset)
{
    WatchRig rig;
    rig.Watch().OnTunnel(1.0f);
    // With false as the first argument the 5 is not kept and the value reads 0; the same call with
    // true stores it.
    rig.Watch().OnStagingEntered(false, 5);
    EXPECT_TRUE(rig.Watch().InTunnel());
    EXPECT_TRUE(rig.Watch().StagingEntered());
    EXPECT_FALSE(rig.Watch().StagingEnteredByPlayer());
    EXPECT_EQ(rig.Watch().StagingValue(), 0);
    rig.Watch().OnStagingEntered(true, 5);
    EXPECT_EQ(rig.Watch().StagingValue(), 5);
    rig.Watch().OnTunnel(0.0f);
    EXPECT_FALSE(rig.Watch().InTunnel());
    // Enters the tunnel once more so that the reset has a tunnel state to clear, along with the
    // staging entry and its value.
    rig.Watch().OnTunnel(2.0f);
    rig.Watch().Reset();
    EXPECT_FALSE(rig.Watch().InTunnel());
    EXPECT_FALSE(rig.Watch().StagingEntered());
    EXPECT_EQ(rig.Watch().StagingValue(), 0);
}

TEST(SpeechObserverWatchTest, ARamBeforeTheLineIsAFailure)
{
    WatchRig rig;
    Speech::CopVoiceActor* rammer = rig.sound->Roster().Cops().back();
    // The ram is stamped 1 s before the status of the line arrives. Only a ram after the line
    // could make it come true, so the outcome must be the failure even though this unit did ram.
    rammer->CountRam(rig.radio.Now());
    rig.radio.Advance(1.0f);
    // The voice type in the message names the speaker, and the failure line has to come from that
    // same voice.
    rig.Watch().OnSpeechStatus(WatchStatus(113, {uint32_t(rammer->GetVoiceType())}));
    for (int i = 0; i < 14; ++i)
        rig.Step();
    ASSERT_EQ(rig.radio.Count("AnticipateFail"), 1);
    EXPECT_EQ(rig.radio.Last("AnticipateFail")->voiceType, rammer->GetVoiceType());
    EXPECT_EQ(rig.radio.Count("AnticipateSuccess"), 0);
}
