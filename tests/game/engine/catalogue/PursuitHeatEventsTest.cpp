// Pursuit, heat, infraction and speed-breaker events.
#include "CatalogueTestSupport.h"

#include "game/engine/events/catalogue/PursuitHeatEvents.h"

#include <gtest/gtest.h>

using namespace rec;
using EventSys::DynamicData;
using EventSys::Post;

namespace {

// ESpeedBreaker keeps its on/off state in static storage, which outlives a test. The fixture
// resets it on both sides, so a test neither inherits a breaker left on nor passes one to the next
// test.
class PursuitHeatEvents : public World {
public:
    void SetUp() override
    {
        // The base world is set up first and the breaker state is reset inside it; TearDown goes
        // in the opposite order.
        World::SetUp();
        ESpeedBreaker::ResetState();
    }
    void TearDown() override
    {
        // Reset while the world still exists, before the base class takes it down.
        ESpeedBreaker::ResetState();
        World::TearDown();
    }
};

// A minimal GMilestone that answers with a fixed number. The event turns that number into a
// two-digit text name, so 3 looks up PURSUIT_MILESTONE_03_HUD.
struct Milestone : GMilestone {
    explicit Milestone(int n) : number(n) {}
    int GetNumber() const override { return number; }
    int number;
};

} // namespace

// Builds events from records and compares the calls they make. The optional last member of a case
// changes the world, the scene or the event's context to reach another branch.
TEST_F(PursuitHeatEvents, RecordsReachTheirTargets)
{
    // Pairs of cases change one input to show what decides the outcome. In EBreakerStopCops a last
    // field of 0 expects a spawner radius of 20 and a 7 expects 7. In the immunity cases the
    // opponent is found by the hash of its name, and an empty name must make no call even though a
    // racer is registered under key 0.
    const std::vector<RecordCase> cases = {
        {"breaker stops cops and disables spawners", "EBreakerStopCops",
         [](Scene&) { return Record("EBreakerStopCops").F32(10).F32(5).F32(2).F32(0).Build(); },
         {"GManager::DisableNearbySpawners((1,2,3),20)", "MBreakerStopCops@AICopManager(0,1,2,3,5,10,2)"},
         [](World&, Scene&, DynamicData& c) {
             // With no activator the event also disables nearby spawners. The case further down
             // keeps the car as activator and expects the message alone, with the car's handle as
             // its first value.
             c.activator = 0;
             c.position = bVector4{1, 2, 3, 1};
         }},
        {"the icon radius is used when given", "EBreakerStopCops",
         [](Scene&) { return Record("EBreakerStopCops").F32(10).F32(5).F32(2).F32(7).Build(); },
         {"GManager::DisableNearbySpawners((1,2,3),7)", "MBreakerStopCops@AICopManager(0,1,2,3,5,10,2)"},
         [](World&, Scene&, DynamicData& c) {
             // Same context as the case before, so the change of radius from 20 to 7 comes from
             // the record's last field.
             c.activator = 0;
             c.position = bVector4{1, 2, 3, 1};
         }},
        {"set off by a vehicle: message only", "EBreakerStopCops",
         [](Scene&) { return Record("EBreakerStopCops").F32(10).F32(5).F32(2).F32(0).Build(); },
         {"MBreakerStopCops@AICopManager(%car%,1,2,3,5,10,2)"},
         [](World&, Scene&, DynamicData& c) { c.position = bVector4{1, 2, 3, 1}; }},
        {"disable a pursuit vehicle", "EDisablePursuitVehicle",
         [](Scene&) { return Record("EDisablePursuitVehicle").Build(); }, {"IPursuitAI::StartRoadBlock"}},
        {"set the mission heat", "ESetMissionHeat", [](Scene&) { return Record("ESetMissionHeat").F32(3.5f).Build(); },
         {"IPerpetrator::SetHeat(3.5)"}},
        {"no local player: no heat", "ESetMissionHeat", [](Scene&) { return Record("ESetMissionHeat").F32(3.5f).Build(); },
         {}, [](World&, Scene& s, DynamicData&) { PlayerList::RemoveEverywhere(&s.player.player); }},
        {"lock the heat", "ELockMissionHeat", [](Scene&) { return Record("ELockMissionHeat").U8(1).Build(); },
         {"IPerpetrator::LockHeat(1)"}},
        {"unlock the heat", "ELockMissionHeat", [](Scene&) { return Record("ELockMissionHeat").U8(0).Build(); },
         {"IPerpetrator::LockHeat(0)"}},
        {"fix the threat", "ESetMissionThreat", [](Scene&) { return Record("ESetMissionThreat").U32(4).Build(); },
         {"IThreatTracker::SetFixedThreat(4)"}},
        {"end the speed breaker", "EEndSpeedBreaker", [](Scene&) { return Record("EEndSpeedBreaker").Build(); },
         {"IPlayer::ToggleSpeedBreaker(0)"},
         [](World&, Scene& s, DynamicData&) { s.player.player.speedBreaker = true; }},
        {"speed breaker already off", "EEndSpeedBreaker", [](Scene&) { return Record("EEndSpeedBreaker").Build(); }, {}},
        {"immunity for a spawned opponent", "EToggleSpeedbreakerImmunity",
         [](Scene&) { return Record("EToggleSpeedbreakerImmunity").Text("opp").U8(1).Build(); },
         {"IRBVehicle::SetSpeedBreakerImmunity(1)"},
         [](World& w, Scene& s, DynamicData&) { w.ai.racers[UCrc32::HashString("opp")] = s.other.vehicle.get(); }},
        {"immunity with an empty name", "EToggleSpeedbreakerImmunity",
         [](Scene&) { return Record("EToggleSpeedbreakerImmunity").Text("").U8(1).Build(); }, {},
         [](World& w, Scene& s, DynamicData&) { w.ai.racers[0] = s.other.vehicle.get(); }},
        {"immunity for an opponent not spawned", "EToggleSpeedbreakerImmunity",
         [](Scene&) { return Record("EToggleSpeedbreakerImmunity").Text("opp").U8(1).Build(); }, {}},
    };
    RunCases(*this, cases);
}

// Covers the two results of EReportInfraction, the text on the HUD and the sound message. The two
// are decided separately: several cases suppress the text and still expect the sound.
TEST_F(PursuitHeatEvents, InfractionsShowLocalisedTextsSafely)
{
    static int32_t sinkCounter = 0;
    (void)sinkCounter;
    // The infraction type selects a text by a fixed key, and the value is put into it as an
    // integer. Cases register just the text they need. Type 3 registers none and still expects a
    // Show call, with an empty text, followed by its sound.
    const std::vector<CodeCase> cases = {
        {"free roam shows the value",
         [](World& w, Scene&) {
             w.frontEnd.texts[0xEE780B95] = "Speeding %d mph";
             // The fraction is cut off, not rounded: 57.9 is shown as 57.
             Post<EReportInfraction>(0, 57.9f, 1u);
         },
         {"IInfractions::Show(Speeding 57 mph)", "MMiscSound@Infraction(1)"}},
        {"race type 7 hides type 1 but still sounds",
         [](World& w, Scene&) {
             w.frontEnd.texts[0xEE780B95] = "Speeding %d mph";
             w.race.raceType = 7;
             // The race type has an effect through this pointer to the current race; the free-roam
             // case above leaves it alone and shows the same text.
             w.gameplay.race = &w.race;
             Post<EReportInfraction>(0, 57.9f, 1u);
         },
         {"MMiscSound@Infraction(1)"}},
        {"race type 7 shows type 16",
         [](World& w, Scene&) {
             // Types 16 and 32 are still shown in race type 7, so the hiding depends on the
             // infraction type as well as on the race.
             w.frontEnd.texts[0x209B0CB1] = "Reckless %d";
             w.race.raceType = 7;
             w.gameplay.race = &w.race;
             Post<EReportInfraction>(0, 3.0f, 16u);
         },
         {"IInfractions::Show(Reckless 3)", "MMiscSound@Infraction(16)"}},
        {"race type 7 shows type 32",
         [](World& w, Scene&) {
             w.frontEnd.texts[0x2DFE32A5] = "Hit %d";
             w.race.raceType = 7;
             w.gameplay.race = &w.race;
             Post<EReportInfraction>(0, 1.0f, 32u);
         },
         {"IInfractions::Show(Hit 1)", "MMiscSound@Infraction(32)"}},
        {"a mission with the cost display hides type 128",
         [](World& w, Scene&) {
             w.frontEnd.texts[0x47B9B767] = "Damage %d";
             // A status target other than 0 stands for the cost display being up. The next case
             // posts the same infraction without setting it and expects the text to appear.
             w.missionHud.statusTarget = 0x55;
             Post<EReportInfraction>(0, 1.0f, 128u);
         },
         {"MMiscSound@Infraction(128)"}},
        {"a mission without the cost display shows type 128",
         [](World& w, Scene&) {
             w.frontEnd.texts[0x47B9B767] = "Damage %d";
             Post<EReportInfraction>(0, 1.0f, 128u);
         },
         {"IInfractions::Show(Damage 1)", "MMiscSound@Infraction(128)"}},
        {"a value beyond the integer range is clamped",
         [](World& w, Scene&) {
             w.frontEnd.texts[0xEE780B95] = "Speeding %d mph";
             // 1e12 does not fit a 32-bit integer, and C++ leaves such a conversion undefined. The
             // value must therefore be limited first, which gives 2147483647.
             Post<EReportInfraction>(0, 1e12f, 1u);
         },
         {"IInfractions::Show(Speeding 2147483647 mph)", "MMiscSound@Infraction(1)"}},
        {"a text asking for more than the value is shown as it is",
         [](World& w, Scene&) {
             // The event has one integer to offer, while this text asks for strings, a write
             // through %n and a hex number. Formatting it would be undefined behaviour, so the
             // text is expected unchanged, percent signs included.
             w.frontEnd.texts[0x4EA1129A] = "%s %s %n %x";
             Post<EReportInfraction>(0, 9.0f, 2u);
         },
         {"IInfractions::Show(%s %s %n %x)", "MMiscSound@Infraction(2)"}},
        {"an unknown type shows the fallback text",
         [](World&, Scene&) { Post<EReportInfraction>(0, 9.0f, 3u); },
         {"IInfractions::Show()", "MMiscSound@Infraction(3)"}},
        {"the text is bounded to 127 characters",
         [](World& w, Scene&) {
             // The 300 letters are cut to 127, which leaves room for the terminator in 128 bytes.
             // The %d lies beyond the cut, so the value 9 does not show up in the result.
             w.frontEnd.texts[0x40EC7D74] = std::string(300, 'a') + "%d";
             Post<EReportInfraction>(0, 9.0f, 4u);
         },
         {"IInfractions::Show(" + std::string(127, 'a') + ")", "MMiscSound@Infraction(4)"}},
        {"no local player: nothing",
         [](World&, Scene& s) {
             // The player has to be removed before the post. Without a local player the sound is
             // dropped too, unlike in the cases that hide just the text.
             PlayerList::RemoveEverywhere(&s.player.player);
             Post<EReportInfraction>(0, 9.0f, 1u);
         },
         {}},
    };
    RunCodeCases(*this, cases);
}

// Posts bounty, milestone and speed-breaker events from code. The counter and the milestone are
// handed over by pointer, so they must outlive the lambda that posts them.
TEST_F(PursuitHeatEvents, BountyMilestonesAndSpeedBreaker)
{
    // Static, so the pointer stays valid until the event has used it, and so a lambda without
    // captures can name it. The value is checked after all cases have run.
    static int32_t counter = 0;
    static Milestone milestone(3);
    // In the speed-breaker cases the order of calls matters. Mix mode, sound, HUD and mass calls
    // of both posts come before the first camera call, because they are made while the event is
    // built; the camera moves when the event fires. MLastSpeedBreaker follows the camera call of
    // its own event.
    const std::vector<CodeCase> cases = {
        {"bounty raises counter, messages and heat",
         [](World& w, Scene& s) {
             // The points for the counter are 2.9 and are cut to 2, so it goes from 10 to 12.
             counter = 10;
             s.car.perpetrator->heat = 2.5f;
             // The heat rises by the share of a level that the bounty covers: at heat 2.5 a level
             // takes 2000, so 500 / 2000 = 0.25 and the new heat is 2.75.
             w.SetHeatBounty({1000, 2000, 4000});
             Post<EBountyPointsGained>(0, 500.0f, 2.9f, &counter);
         },
         {"IPerpetrator::SetHeat(2.75)", "MBountyPointUp@GameplayAdapters(500)", "MBountyPointUp@Gameplay(500)"}},
        {"bounty at heat below 1 leaves the heat",
         [](World& w, Scene& s) {
             // Heat below 1 belongs to no level in the list, so SetHeat is not called. The two
             // messages still go out, and a null counter is accepted.
             s.car.perpetrator->heat = 0.5f;
             w.SetHeatBounty({1000});
             Post<EBountyPointsGained>(0, 500.0f, 1.0f, nullptr);
         },
         {"MBountyPointUp@GameplayAdapters(500)", "MBountyPointUp@Gameplay(500)"}},
        {"bounty above the level count leaves the heat",
         [](World& w, Scene& s) {
             // Heat 4.2 lies past a list of two levels. The heat must stay as it is and the list
             // must not be read beyond its end.
             s.car.perpetrator->heat = 4.2f;
             w.SetHeatBounty({1000, 2000});
             Post<EBountyPointsGained>(0, 500.0f, 1.0f, nullptr);
         },
         {"MBountyPointUp@GameplayAdapters(500)", "MBountyPointUp@Gameplay(500)"}},
        {"milestone at stake raises a flasher",
         [](World& w, Scene&) {
             w.frontEnd.texts[0x071879A2] = "AT STAKE";
             // The second line of the message is looked up by a name built from the milestone
             // number, zero-padded to two digits.
             w.frontEnd.texts[UCrc32::HashString("PURSUIT_MILESTONE_03_HUD")] = "Roadblocks";
             Post<EReportMilestoneAtStake>(0, &milestone);
         },
         {"IGenericMessage::Show(AT STAKE\nRoadblocks,1,775E35E4,1,1,3)"}},
        {"milestone message is bounded to 63 characters",
         [](World& w, Scene&) {
             // The limit covers both lines together: 40 letters, the newline and 22 of the second
             // 40 letters make 63.
             w.frontEnd.texts[0x071879A2] = std::string(40, 'A');
             w.frontEnd.texts[UCrc32::HashString("PURSUIT_MILESTONE_03_HUD")] = std::string(40, 'B');
             Post<EReportMilestoneAtStake>(0, &milestone);
         },
         {"IGenericMessage::Show(" + std::string(40, 'A') + "\n" + std::string(22, 'B') + ",1,775E35E4,1,1,3)"}},
        {"speed breaker on twice changes the sound once, moves the camera twice",
         [](World&, Scene& s) {
             // The breaker is given twice the body's mass, so 1500 expects 3000. Cases that leave
             // the mass alone expect 2.
             s.car.body->mass = 1500;
             Post<ESpeedBreaker>(0, 1u, 0.75f);
             // The breaker is already on, so the second post changes no state and makes no sound,
             // HUD or mass call. It still moves the camera when it fires, but sends no second
             // MLastSpeedBreaker.
             Post<ESpeedBreaker>(0, 1u, 0.5f);
         },
         {"QvXSound::SetPreviousMixMode(1)", "QvXSound::SetMixMode(10)", "MMiscSound@Snd(3)", "IHud::SetSpeedBreakerDisplay(0)",
          "IRBVehicle::SetSpeedBreakerMass(3000)", "CameraAI::SetMoverValue(%car%,5)",
          "MLastSpeedBreaker@GameplayAdapters(0.75)", "CameraAI::SetMoverValue(%car%,5)"}},
        {"speed breaker on then off restores the mix mode",
         [](World& w, Scene&) {
             // The case before ends with the breaker on and the state is static. Without this
             // reset the first post below would not count as switching on, and its sound and HUD
             // calls would be absent.
             ESpeedBreaker::ResetState();
             // A mode of its own for this case, so the restored value can be recognised: 6 is
             // saved when the breaker goes on and set again when it goes off.
             w.sound.mixMode = 6;
             Post<ESpeedBreaker>(0, 1u, 0.75f);
             Post<ESpeedBreaker>(0, 0u, 0.0f);
             // Checked right after the posts, because the state changes when the event is built
             // and does not wait for it to fire.
             EXPECT_FALSE(ESpeedBreaker::IsStateOn());
         },
         {"QvXSound::SetPreviousMixMode(6)", "QvXSound::SetMixMode(10)", "MMiscSound@Snd(3)", "IHud::SetSpeedBreakerDisplay(0)",
          "IRBVehicle::SetSpeedBreakerMass(2)", "QvXSound::SetPreviousMixMode(10)", "QvXSound::SetMixMode(6)", "MMiscSound@Snd(4)",
          "IHud::SetSpeedBreakerDisplay(1)", "IRBVehicle::SetSpeedBreakerMass(0)", "CameraAI::SetMoverValue(%car%,5)",
          "MLastSpeedBreaker@GameplayAdapters(0.75)", "CameraAI::SetMoverValue(%car%,5)",
          "MLastSpeedBreaker@GameplayAdapters(0)"}},
    };
    RunCodeCases(*this, cases);
    // 10 + 2 = 12. The other bounty cases pass a null counter, so the first case accounts for the
    // whole change.
    EXPECT_EQ(counter, 12);
}

// Without a HUD the breaker display cannot be told directly, so the event leaves its state in the
// mission HUD instead. The test builds its own scene because it has to look at that flag between
// the post and the drain.
TEST_F(PursuitHeatEvents, SpeedBreakerWithoutHudSetsTheMissionHudFlag)
{
    Scene s;
    // Must be done before the post, since the HUD is looked up while the event is built.
    s.player.player.hud = nullptr;
    Messages();
    // Empties the log, so the comparison at the end covers the calls from the post onwards.
    Calls().clear();
    Post<ESpeedBreaker>(0, 1u, 0.5f);
    // Read before Drain, which shows that the flag is set by the post itself.
    EXPECT_EQ(missionHud.speedBreakerActive, 1u);
    Drain();
    // There is no IHud::SetSpeedBreakerDisplay among these calls. Expand puts the car's handle in
    // place of %car%, because this list is compared directly and not through RunCodeCases.
    const Calls_t expected = {"QvXSound::SetPreviousMixMode(1)", "QvXSound::SetMixMode(10)",
                              "MMiscSound@Snd(3)", "IRBVehicle::SetSpeedBreakerMass(2)",
                              s.Expand("CameraAI::SetMoverValue(%car%,5)")};
    EXPECT_EQ(Calls(), expected);
}
