// The mission status: beginning a mission, legs, constraints, progress queries, look-ups by name,
// stimuli from the gameplay port, route guidance, difficulty records and the end of the event.
#include "tests/game/gameplay/MissionStatusTestSupport.h"

#include "formats/GameplayPackWriter.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/status/GGameStatus.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mstest::Key;
using mstest::MsStimulus;

// Both instance helpers read the fixture's status, which is null until Begin has run, so each test
// calls Begin before them.
class MissionStatusTest : public mstest::MissionFixture {
protected:
    // The timer progress of a constraint; false when the query fails.
    bool Timer(const char* constraint, float* elapsed, float* limit)
    {
        return status->GetTimerProgress(Key(constraint), elapsed, limit);
    }
    // Folds the failed query into the value -1. The tests advance time only by positive steps, so
    // -1 can't be mistaken for progress: a freshly armed timer gives 0, a disarmed one -1.
    float Elapsed(const char* constraint)
    {
        float elapsed = -1.0f, limit = -1.0f;
        return Timer(constraint, &elapsed, &limit) ? elapsed : -1.0f;
    }
    // Stimuli reach the services as hashes, so the expected entries have to go through the same
    // HashedName as the code under test.
    static uint32_t Hash(const char* name) { return Pellian::HashedName(name).key; }
};

TEST_F(MissionStatusTest, PublishedKeys)
{
    // The pack writer computes these keys from the record names while the game holds them as
    // constants. The two have to agree, or data built by the tool would not match what the game
    // looks for.
    EXPECT_EQ(nrtools::GameplayRecordKey("mission_leg"), GMissionLeg::kLegTemplateKey);
    EXPECT_EQ(nrtools::GameplayRecordKey("mission_constraint"), GMissionLeg::kConstraintTemplateKey);
    EXPECT_EQ(UCrc32::Constant("Name"), 0x3E225EC1u);
    EXPECT_EQ(GameplayKeys::kChildren, 0x916E0E78u);
}

TEST_F(MissionStatusTest, BeginEventArmsTheMissionConstraintsAndMakesTheLegsInChildrenOrder)
{
    GMissionStatus& s = Begin();
    EXPECT_EQ(GMissionStatus::Get(), &s);
    EXPECT_EQ(s.GetEventParameters(), &parameters);
    EXPECT_EQ(s.GetMissionActivity(), mission);
    // The template constraint and the record without instance are no mission constraints.
    ASSERT_EQ(s.GetMissionConstraints().size(), 1u);
    GMissionConstraint* timer = s.GetMissionConstraints()[0];
    EXPECT_EQ(timer, Constraint("m/timer"));
    EXPECT_EQ(timer->GetOwner(), mission);
    // A listener exists only while a constraint is armed. The tests below therefore use a null
    // listener as the sign of a disarmed or never armed constraint.
    EXPECT_NE(timer->GetListener(), nullptr);
    EXPECT_EQ(Constraint("m/template_timer")->GetListener(), nullptr);
    // Marker, trigger, state and constraint records are no legs.
    ASSERT_EQ(s.GetLegs().size(), 2u);
    EXPECT_EQ(s.GetLegs()[0]->GetActivity(), legAB);
    EXPECT_EQ(s.GetLegs()[1]->GetActivity(), legA);
    // BeginEvent makes the legs but selects none; a leg becomes current only through
    // SetMissionLeg.
    EXPECT_EQ(s.GetCurrentLeg(), nullptr);
    // Leg constraints wait for their leg.
    EXPECT_EQ(Constraint("m/ab_timer")->GetListener(), nullptr);
    EXPECT_EQ(Constraint("m/ab_timer")->GetOwner(), legAB);
    EXPECT_EQ(s.GetMissionType(), 0); // the parameters carry no attributes
}

TEST_F(MissionStatusTest, SetMissionLegPicksTheEarlierOfTwoLegsWhoseNamesContainTheTextInAnyCase)
{
    GMissionStatus& s = Begin();
    // Both "Leg_Alpha_Beta" and "Leg_Alpha_Gamma" contain this text, so the order of the legs
    // decides and the first one wins.
    s.SetMissionLeg("ALPHA");
    ASSERT_NE(s.GetCurrentLeg(), nullptr);
    EXPECT_EQ(s.GetCurrentLeg()->GetActivity(), legAB);
    s.SetMissionLeg("gAmMa");
    EXPECT_EQ(s.GetCurrentLeg()->GetActivity(), legA);
    // The second leg is current here and its name matches too, yet the first leg is chosen: the
    // search starts at the head of the list and not at the current leg.
    s.SetMissionLeg("leg_alpha");
    EXPECT_EQ(s.GetCurrentLeg()->GetActivity(), legAB);
    // A name no leg holds changes nothing.
    s.SetMissionLeg("delta");
    EXPECT_EQ(s.GetCurrentLeg()->GetActivity(), legAB);
}

TEST_F(MissionStatusTest, SwitchingLegsDisarmsTheOldLegAndArmsTheNewOne)
{
    GMissionStatus& s = Begin();
    s.SetMissionLeg("beta");
    EXPECT_TRUE(legAB->IsActive());
    EXPECT_FALSE(legA->IsActive());
    // One Update advances the mission's own timer and the current leg's timer by the same 2 s.
    s.Update(2.0f);
    EXPECT_FLOAT_EQ(Elapsed("m/ab_timer"), 2.0f);
    EXPECT_FLOAT_EQ(Elapsed("m/timer"), 2.0f);
    // The other leg's constraints cost nothing until their leg is current.
    EXPECT_EQ(Constraint("m/a_gate")->GetListener(), nullptr);

    s.SetMissionLeg("gamma");
    EXPECT_FALSE(legAB->IsActive());
    EXPECT_TRUE(legA->IsActive());
    // 7 is neither an elapsed time nor a limit that could occur here, so finding it unchanged
    // proves that the failed query wrote nothing.
    float elapsed = 7.0f, limit = 7.0f;
    EXPECT_FALSE(Timer("m/ab_timer", &elapsed, &limit));
    EXPECT_EQ(elapsed, 7.0f); // outputs left alone
    EXPECT_EQ(limit, 7.0f);
    // The gate timer was not armed during the first Update, so it starts at 0 of its own 10 s and
    // does not inherit the 2 s already played.
    ASSERT_TRUE(Timer("m/a_gate", &elapsed, &limit));
    EXPECT_FLOAT_EQ(elapsed, 0.0f);
    EXPECT_FLOAT_EQ(limit, 10.0f);
    s.Update(0.5f);
    EXPECT_FLOAT_EQ(Elapsed("m/a_gate"), 0.5f);
    // 2 s from before the switch plus 0.5 s after it: changing legs does not touch the mission's
    // constraints.
    EXPECT_FLOAT_EQ(Elapsed("m/timer"), 2.5f); // the mission's own constraint keeps running
}

TEST_F(MissionStatusTest, SelectingTheCurrentLegAgainRecreatesItsListenersWithFreshProgress)
{
    GMissionStatus& s = Begin();
    s.SetMissionLeg("beta");
    s.Update(3.0f);
    ASSERT_FLOAT_EQ(Elapsed("m/ab_timer"), 3.0f);
    // Matches the leg that is already current. There is no early return for that case: the leg is
    // disarmed and armed again, which replaces its listeners, so the leg timer falls from 3 s to
    // 0.
    s.SetMissionLeg("BETA");
    EXPECT_EQ(s.GetCurrentLeg()->GetActivity(), legAB);
    EXPECT_TRUE(legAB->IsActive());
    EXPECT_FLOAT_EQ(Elapsed("m/ab_timer"), 0.0f);
    // The mission's timer keeps its 3 s, because only the leg's constraints are rebuilt.
    EXPECT_FLOAT_EQ(Elapsed("m/timer"), 3.0f);
}

TEST_F(MissionStatusTest, SetConstraintActiveKeepsAnArmedListenerAndRestartsAfterADisarm)
{
    GMissionStatus& s = Begin();
    s.SetMissionLeg("beta");
    s.Update(4.0f);
    s.SetConstraintActive("missiontimer", true); // armed already: kept
    EXPECT_FLOAT_EQ(Elapsed("m/timer"), 4.0f);
    s.SetConstraintActive("MISSIONTIMER", false);
    EXPECT_EQ(Constraint("m/timer")->GetListener(), nullptr);
    // -1 means the query failed, as no listener is left to ask. The 4 s went with the listener,
    // which is why arming the constraint again starts from 0.
    EXPECT_EQ(Elapsed("m/timer"), -1.0f);
    s.SetConstraintActive("MissionTimer", true);
    EXPECT_FLOAT_EQ(Elapsed("m/timer"), 0.0f);

    // The current leg's constraints are found after the mission's.
    s.SetConstraintActive("legtimer", false);
    EXPECT_EQ(Constraint("m/ab_timer")->GetListener(), nullptr);
    s.SetConstraintActive("legtimer", true);
    EXPECT_FLOAT_EQ(Elapsed("m/ab_timer"), 0.0f);
    // Another leg's constraint is not reached, nor a name nobody holds.
    s.SetConstraintActive("Checkpoint", true);
    EXPECT_EQ(Constraint("m/a_gate")->GetListener(), nullptr);
    s.SetConstraintActive("nobody", false);
    // The mission timer is still armed, so the failed look-up just before did not switch off some
    // other constraint.
    EXPECT_FLOAT_EQ(Elapsed("m/timer"), 0.0f);
}

TEST_F(MissionStatusTest, ProgressQueriesAnswerOnlyForTheirListenerKind)
{
    GMissionStatus& s = Begin();
    s.SetMissionLeg("beta");
    // -3 marks outputs that were not written; none of the queries below has a reason to produce
    // it.
    float a = -3.0f, b = -3.0f;
    int vehicle = -3;
    // Wrong kinds, unknown keys and disarmed constraints leave the outputs alone.
    EXPECT_FALSE(s.GetBountyProgress(Key("m/timer"), &a, &b));
    EXPECT_FALSE(s.GetDistanceProgress(Key("m/timer"), &a, &b));
    EXPECT_FALSE(s.GetDamageProgress(Key("m/timer"), &vehicle, &a, &b));
    EXPECT_FALSE(s.GetTimerProgress(Key("m/ab_bounty"), &a, &b));
    EXPECT_FALSE(s.GetTimerProgress(Key("m/nothing"), &a, &b));
    // This one is a timer, but its leg is not current, so it has no listener to answer.
    EXPECT_FALSE(s.GetTimerProgress(Key("m/a_gate"), &a, &b));
    EXPECT_EQ(a, -3.0f);
    EXPECT_EQ(b, -3.0f);
    EXPECT_EQ(vehicle, -3);

    // The bounty: collected and the integer target as a float.
    ASSERT_TRUE(s.GetBountyProgress(Key("m/ab_bounty"), &a, &b));
    EXPECT_FLOAT_EQ(a, 0.0f);
    EXPECT_FLOAT_EQ(b, 1000.0f);
    // The size of 20 given in the header covers the 16 header bytes and the float that follows
    // them, so the two members must stay adjacent and in this order.
    struct {
        Pellian::Message header;
        float bounty;
    } up{{UCrc32::Constant("MBountyPointUp"), 0, 20, 0}, 400.0f};
    // Goes through the real port and is handled before the call returns, so the next query sees
    // the 400 points without an Update in between.
    Pellian::PortMessage::SendNow(&up.header, GameCore::Lua::PostOffice::kGameplayPort);
    ASSERT_TRUE(s.GetBountyProgress(Key("m/ab_bounty"), &a, &b));
    EXPECT_FLOAT_EQ(a, 400.0f);

    // The damage listener's vehicle is unknown: its handle is 0 and the answer false, with the
    // car-damage limit that is set.
    a = b = -3.0f;
    // Unlike the failures above, this query writes its outputs and still answers false. Callers
    // can't take a false result as a promise that their variables are unchanged.
    EXPECT_FALSE(s.GetDamageProgress(Key("m/ab_damage"), &vehicle, &a, &b));
    EXPECT_EQ(vehicle, 0);
    EXPECT_FLOAT_EQ(a, 0.0f);
    EXPECT_FLOAT_EQ(b, 0.5f);
}

TEST_F(MissionStatusTest, AFiredTimerStillAnswersItsProgress)
{
    GMissionStatus& s = Begin();
    // A single step jumps over the limit. The elapsed time is not cut off at 30 and reads 31
    // afterwards.
    s.Update(31.0f); // past the 30 s limit
    float elapsed = 0.0f, limit = 0.0f;
    ASSERT_TRUE(Timer("m/timer", &elapsed, &limit));
    EXPECT_FLOAT_EQ(elapsed, 31.0f);
    EXPECT_FLOAT_EQ(limit, 30.0f);
    // Firing makes the listener inactive but leaves it attached. That is the difference from a
    // disarmed constraint, whose listener is null and whose query fails.
    EXPECT_FALSE(Constraint("m/timer")->GetListener()->IsActive());
}

TEST_F(MissionStatusTest, FindChildKeyWalksTheMissionThenEachLeg)
{
    GMissionStatus& s = Begin();
    // Type -1 accepts a record by its name alone, even one without an instance. Another type
    // accepts only records with a registered instance of that type, so the same "orphan" is found
    // in one row and not in the next.
    struct Case {
        const char* text;
        int type;
        const char* expected; // null: 0
    } cases[] = {
        {"leg_alpha", -1, "m/leg_ab"},                          // a leg record
        {"missiontimer", -1, "m/timer"},                        // a constraint record
        {"homestate", -1, "m/state"},                           // any record
        {"orphan", -1, "m/orphan"},                             // a record without instance
        {"orphan", GRuntimeInstance::kMissionConstraint, nullptr}, // ... is no registered constraint
        {"HOMEMARKER", GRuntimeInstance::kMarker, "m/home"},
        {"home", GRuntimeInstance::kTrigger, "m/gate"},         // the marker is skipped for type 4
        {"homestate", GRuntimeInstance::kState, nullptr},       // not registered as a state
        {"dropmarker", GRuntimeInstance::kMarker, "m/ab_marker"}, // found in a leg
        {"checkpoint_gate", GRuntimeInstance::kMissionConstraint, "m/a_gate"},
        {"", -1, nullptr},
        {nullptr, -1, nullptr},
        {"nothing", -1, nullptr},
    };
    // No leg is current here, yet "dropmarker" and "checkpoint_gate" are found inside the two
    // legs, so the search does not depend on SetMissionLeg. A result of 0 stands for nothing
    // found.
    for (const Case& c : cases)
        EXPECT_EQ(s.FindChildKey(c.text, c.type), c.expected != nullptr ? Key(c.expected) : 0u)
            << (c.text != nullptr ? c.text : "(null)") << " " << c.type;

    // Without parameters nothing is found.
    GMissionStatus other;
    EXPECT_EQ(other.FindChildKey("home", -1), 0u);
    // Constructing a status is enough to make it the one Get returns, before any BeginEvent and
    // although the fixture's status still exists.
    EXPECT_EQ(GMissionStatus::Get(), &other);
}

TEST_F(MissionStatusTest, FindInstancePrefersMarkersAndFindsTriggersOnlyWhenAsked)
{
    GMissionStatus& s = Begin();
    EXPECT_EQ(s.FindInstance("home", false), home);
    // The text fits both "HomeMarker" and "HomeGate". Allowing triggers does not change the
    // answer, because markers are tried first.
    EXPECT_EQ(s.FindInstance("home", true), home);
    // Only the trigger holds this text, so the result depends on the flag alone.
    EXPECT_EQ(s.FindInstance("homegate", false), nullptr);
    EXPECT_EQ(s.FindInstance("homegate", true), gate);
    EXPECT_EQ(s.FindInstance("", true), nullptr);
    EXPECT_EQ(s.FindInstance(nullptr, true), nullptr);

    // The marker belongs to a leg that is not current; the minimap look-up reaches it all the
    // same.
    s.SetMinimapTarget("drop");
    EXPECT_EQ(s.GetMinimapTarget(), dropMarker);
    s.SetMinimapTarget("nothing"); // not found: cleared
    EXPECT_EQ(s.GetMinimapTarget(), nullptr);
    // The target becomes a trigger, so this look-up runs with triggers allowed.
    s.SetMinimapTarget("homegate");
    EXPECT_EQ(s.GetMinimapTarget(), gate);
    s.ClearMinimapTarget();
    EXPECT_EQ(s.GetMinimapTarget(), nullptr);
}

TEST_F(MissionStatusTest, RouteGuidanceGoesToObjectsAndNamedInstancesWithRadius35)
{
    GMissionStatus& s = Begin();
    s.EngageGpsToObject(nullptr);
    EXPECT_TRUE(services.Take().empty());
    // Declared before the object that points to it, so it is destroyed after that object.
    UCOM::Object owner(1);
    simtest::RegisteredSimable object(&owner);
    s.EngageGpsToObject(&object);
    // The logged line holds only the radius and the flags, so the object itself is checked through
    // the pointer the services kept.
    EXPECT_EQ(services.gpsObject, &object);
    bVector3 at{0.0f, 0.0f, 0.0f};
    // The expected point is read back from the marker, so the test does not depend on how the
    // record's vector becomes a world position.
    home->GetPosition(&at);
    s.EngageGpsToInstance("homemarker");
    s.EngageGpsToInstance("nothing");
    s.DisengageGps();
    // Three lines for four calls: the unknown name "nothing" asks for no guidance and does not end
    // the one in progress.
    const std::vector<std::string> expected = {
        "GpsObject 35 11",
        "GpsPoint " + mstest::MsServices::Num(at.x) + "," + mstest::MsServices::Num(at.y) + "," +
            mstest::MsServices::Num(at.z) + " 35 11",
        "DisengageGps"};
    EXPECT_EQ(services.Take(), expected);
    // Without route guidance nothing is asked.
    services.gps = false;
    s.EngageGpsToInstance("homemarker");
    s.DisengageGps();
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(MissionStatusTest, GameplayMessagesBecomeStimuliForTheMissionAndTheCurrentLeg)
{
    GMissionStatus& s = Begin();
    s.SetMissionLeg("gamma");
    // The word is the first payload word, at bytes 16 to 19, so a row needs a size of at least 20
    // for it to count. MPostMissionFlowDone with 20 bytes gives Continue for 0, Restart for 1 and
    // nothing for 2.
    struct Case {
        const char* message;
        uint32_t size;
        uint32_t word;
        const char* stimulus; // null: none
        int kind;
    } cases[] = {
        {"MNISComplete", 24, 0, "NISComplete", 2},
        {"MNISFailed", 20, 0, "NISFailed", 2},
        {"MNISStarted", 16, 0, "NISStarted", 2},
        {"MNotifyMovieFinished", 16, 0, "MovieFinished", 2},
        {"MPursuitStarted", 16, 0, "PursuitStarted", 2},
        {"MPerpBusted", 24, 0, "PlayerBusted", 4},
        {"MPerpEscaped", 20, 0, "PlayerEscaped", 2},
        {"MEnterCooldown", 16, 0, "EnteredCooldown", 2},
        {"MPostMissionFlowDone", 20, 0, "PostMission_Continue", 4},
        {"MPostMissionFlowDone", 20, 1, "PostMission_Restart", 4},
        {"MPostMissionFlowDone", 20, 2, nullptr, 0},
        {"MPostMissionFlowDone", 16, 0, nullptr, 0}, // too short to hold the choice
        {"MHeliJoinedPursuit", 20, 1, "HeliInitiatedPursuit", 2},
        {"MHeliJoinedPursuit", 20, 0, "HeliJoinedExistingPursuit", 2},
        {"MVehicleDamaged", 36, 99, nullptr, 0},
        {"MNotifyRaceAbandoned", 16, 0, nullptr, 0}, // not one of the mission's
    };
    for (const Case& c : cases) {
        // The list only grows, so it is emptied before each row; otherwise the stimuli of earlier
        // rows would be compared again.
        services.stimuli.clear();
        SendGameplay(UCrc32::HashString(c.message), c.size, c.word);
        std::vector<MsStimulus> expected;
        // The mission hears the stimulus first and the current leg second, both with the same hash
        // and kind. The vector comparison checks that order, and also that the other leg hears
        // nothing.
        if (c.stimulus != nullptr)
            expected = {{Key("m/mission"), Hash(c.stimulus), c.kind}, {Key("m/leg_a"), Hash(c.stimulus), c.kind}};
        EXPECT_EQ(services.stimuli, expected) << c.message << " " << c.word;
    }
}

TEST_F(MissionStatusTest, WithoutCurrentLegOnlyTheMissionHearsTheStimulus)
{
    GMissionStatus& s = Begin();
    s.SendStimulus("Anything", 2);
    const std::vector<MsStimulus> expected = {{Key("m/mission"), Hash("Anything"), 2}};
    EXPECT_EQ(services.stimuli, expected);
}

TEST_F(MissionStatusTest, DamageToThePlayersVehicleStartsTheScreenEffect)
{
    Begin();
    services.playerVehicle = 77;
    // The first payload word is the handle of the damaged vehicle. 76 is not the player's 77, so
    // no effect is started.
    SendGameplay(UCrc32::Constant("MVehicleDamaged"), 36, 76);
    EXPECT_TRUE(services.Take().empty());
    SendGameplay(UCrc32::Constant("MVehicleDamaged"), 36, 77);
    // Effect 10 at intensity 1 with the flag set, in the text form that MsServices logs.
    EXPECT_EQ(services.Take(), std::vector<std::string>{"VisualEffect 10 1 1"});
    services.playerVehicle = 0; // no player vehicle: a handle of 0 is nobody's
    SendGameplay(UCrc32::Constant("MVehicleDamaged"), 36, 0);
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(MissionStatusTest, DifficultyRecordsByVehicleNameWithTheDefaultForOthers)
{
    GMissionStatus& s = Begin();
    // "rival" has no record of its own yet, so it gets the default, the same object that a null
    // name yields.
    GMissionDifficulty* fallback = s.GetDifficulty("rival");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, s.GetDifficulty(nullptr));
    EXPECT_EQ(fallback->value2, 0.0f);

    GMissionDifficulty record{};
    record.value2 = 0.75f;
    record.key1 = 0x1234;
    s.SetDifficulty("", &record);
    EXPECT_EQ(s.GetDifficulty("rival")->value2, 0.75f);
    EXPECT_EQ(s.GetEncounterRecord("rival")->key1, 0x1234u);
    const uint32_t ai = Pellian::HashedName("AI").key;
    char posted[96];
    // Builds the line MsServices::Record writes: type, port, size 16, filter and payload word. The
    // filter is 0 here because no single vehicle is meant, and the payload reads 0 because the
    // message is only a header.
    std::snprintf(posted, sizeof posted, "Post %08X %08X 16 0 0", UCrc32::Constant("MRecomputePerformance"), ai);
    EXPECT_EQ(services.Take(), std::vector<std::string>{posted});

    // A vehicle the encounter manager does not know: stored, the AI not told.
    record.value2 = 0.25f;
    s.SetDifficulty("rival", &record);
    EXPECT_TRUE(services.Take().empty());
    record.value2 = 0.5f; // the stored record is a copy
    EXPECT_EQ(s.GetDifficulty("rival")->value2, 0.25f);
    EXPECT_EQ(s.GetDifficulty("RIVAL")->value2, 0.75f); // the hash tells letter case apart
    // A known vehicle: the AI recomputes that vehicle.
    services.encounters.push_back({UCrc32::HashString("boss"), 4242});
    s.SetDifficulty("boss", &record);
    // The same message as before, but the filter now carries 4242, the handle registered for
    // "boss".
    std::snprintf(posted, sizeof posted, "Post %08X %08X 16 4242 0", UCrc32::Constant("MRecomputePerformance"), ai);
    EXPECT_EQ(services.Take(), std::vector<std::string>{posted});
    // The record held 0.5 when it was stored for "boss"; "rival" has its own copy and is not
    // affected.
    EXPECT_EQ(s.GetDifficulty("boss")->value2, 0.5f);
    // A null record is refused.
    s.SetDifficulty("boss", nullptr);
    EXPECT_TRUE(services.Take().empty());
    // The refused call neither erases nor resets what was stored before.
    EXPECT_EQ(s.GetDifficulty("boss")->value2, 0.5f);
}

TEST_F(MissionStatusTest, BeginRacePlacesThePlayerOnlyWithAStartPositionAndDirection)
{
    UCOM::Object owner(1);
    simtest::RegisteredSimable player(&owner);
    services.player = &player;
    GMissionStatus& s = Begin();
    // A zero vector means that the value is not given. The first row lacks the position and the
    // second the direction, and either gap is enough to leave the player where he is.
    struct Case {
        bVector3 position, direction;
        bool placed;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, false},
        {{1, 2, 3}, {0, 0, 0}, false},
        {{1, 2, 3}, {0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        // Set after Begin and still effective: BeginRace reads the start place when it is called,
        // not when the event begins.
        parameters.start = c.position;
        parameters.direction = c.direction;
        s.BeginRace();
        const std::vector<std::string> expected =
            c.placed ? std::vector<std::string>{"PlaceOnGround 1,2,3 0,0,1"} : std::vector<std::string>{};
        // Take also empties the log, so each row is judged on its own calls.
        EXPECT_EQ(services.Take(), expected);
    }
    // Without a player vehicle nobody is placed.
    services.player = nullptr;
    s.BeginRace();
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(MissionStatusTest, EndEventRestoresTheWorldInOrder)
{
    GMissionStatus& s = Begin();
    // A recognisable handle, which has to turn up in the SetVehicleDamageable line below.
    services.playerVehicle = 31;
    s.SetMinimapTarget("home");
    s.EndEvent();
    char flush[96];
    // This message has 20 bytes, so the log also shows its payload word, 1040.
    std::snprintf(flush, sizeof flush, "SendNow %08X %08X 20 0 1040", UCrc32::Constant("MFlushVehicles"),
                  Pellian::HashedName("VehicleCache").key);
    // The whole log is compared, so the list fixes the order and rules out further calls. Whoever
    // adds a step to EndEvent has to add it here in its place.
    const std::vector<std::string> expected = {"DisengageGps",
                                               "EndAllPursuits",
                                               "SetCopSpawnHold 0",
                                               "ResetPlayerMissionSettings",
                                               flush,
                                               "SetVehicleDamageable 31 1",
                                               "ToggleCopCam 1",
                                               "ResetHudMissionDisplay"};
    EXPECT_EQ(services.Take(), expected);
    // Clearing the minimap target makes no service call, so it has to be checked separately from
    // the log.
    EXPECT_EQ(s.GetMinimapTarget(), nullptr);
}

TEST_F(MissionStatusTest, TheTwoHeldMissionsHoldRenderingAtTheStartAndTheEnd)
{
    // Parameters found by the activity's key whose own collection key is one of the two.
    struct HeldParameters : mstest::MsParameters {
        // FindMissionParameters compares the key field and never calls this method. The parameters
        // can thus be found under the mission's key while they report a held key.
        uint32_t GetCollectionKey() override { return held; }
        uint32_t held = 0;
    };
    services.playerVehicle = 8;
    for (uint32_t key : {GMissionStatus::kHeldMissionKeyA, GMissionStatus::kHeldMissionKeyB}) {
        HeldParameters held;
        held.key = Key("m/mission");
        held.held = key;
        // Points to a local of this loop pass. The status is destroyed before the pass ends, and
        // the list is replaced in the next pass or after the loop, so the pointer is not used once
        // the local is gone.
        services.parameters = {&held};
        auto s = std::make_unique<GMissionStatus>();
        s->BeginEvent(mission);
        ASSERT_EQ(s->GetEventParameters(), &held);
        s->BeginRace(); // no start place: nobody is placed
        EXPECT_EQ(services.Take(), (std::vector<std::string>{"HoldRendering 4", "UiTimer 0 1"}));
        // EndEvent is not called, so the lines expected next come from the destructor. Its last
        // one carries 8, the player's vehicle.
        s.reset();
        EXPECT_EQ(services.Take(),
                  (std::vector<std::string>{"UiTimerAlternate 1.5 0", "HoldRendering 4", "ResetFollowCamera 8"}));
    }
    // Any other mission does neither.
    services.parameters = {&parameters};
    auto s = std::make_unique<GMissionStatus>();
    s->BeginEvent(mission);
    s->BeginRace();
    s.reset();
    // One check covers BeginEvent, BeginRace and the destructor: for an ordinary mission without a
    // start place none of them calls a logged service.
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(MissionStatusTest, DestructionDisarmsEverythingReleasesTheActivityAndStopsListening)
{
    {
        GMissionStatus& s = Begin();
        s.SetMissionLeg("beta");
        // Starting the activity gives the destructor something to stop; otherwise the check on
        // IsActive below would prove nothing.
        mission->Start();
        ASSERT_TRUE(mission->IsActive());
    }
    status.reset();
    EXPECT_EQ(GMissionStatus::Get(), nullptr);
    EXPECT_FALSE(mission->IsActive());
    EXPECT_FALSE(legAB->IsActive());
    // Includes the template constraint and the other leg's timer, which were never armed and must
    // have stayed so.
    for (GMissionConstraint* c : constraints)
        EXPECT_EQ(c->GetListener(), nullptr);
    services.stimuli.clear();
    // The port still accepts the message, but the destroyed status must no longer be registered
    // there, or its handler would run on a deleted object.
    SendGameplay(UCrc32::Constant("MPursuitStarted"));
    EXPECT_TRUE(services.stimuli.empty());
}

TEST_F(MissionStatusTest, TheMissionTypeComesFromTheParametersAttributes)
{
    // A local that the parameters only point to. The pointer is set back to null before the test
    // ends, so TearDown does not meet a dangling one.
    Attrib::Gen::gameplay attributes(Key("m/mission"));
    parameters.attributes = &attributes;
    GMissionStatus& s = Begin();
    // 7 is the MissionType that the fixture writes into the mission's record.
    EXPECT_EQ(s.GetMissionType(), 7);
    parameters.attributes = nullptr;
    // The type is read from the parameters at each call and not kept from BeginEvent; without
    // attributes it is 0.
    EXPECT_EQ(s.GetMissionType(), 0);
}

TEST_F(MissionStatusTest, LoadingAndRacerQuestions)
{
    GMissionStatus& s = Begin();
    EXPECT_FALSE(s.IsLoading());
    services.renderPending = true;
    EXPECT_FALSE(s.IsRenderLoading()); // no player object
    UCOM::Object owner(1);
    simtest::RegisteredSimable player(&owner);
    services.player = &player;
    EXPECT_TRUE(s.IsRenderLoading());
    // IsLoading turns true through the pending rendering alone, since the audio and load-complete
    // questions below still answer false.
    EXPECT_TRUE(s.IsLoading());
    EXPECT_FALSE(s.IsAudioLoading());
    EXPECT_FALSE(s.IsLoadCompletePending());
    // Having a player object does not make it a racer: a mission keeps no racers, so the handle
    // list below stays empty as well.
    EXPECT_FALSE(s.IsRacer(&player));
    std::vector<HSIMABLE> handles;
    s.CollectRacerHandles(handles);
    EXPECT_TRUE(handles.empty());
}

TEST_F(MissionStatusTest, DrawDebugDescribesTheArmedListenersOfTheMissionAndTheCurrentLeg)
{
    GMissionStatus& s = Begin();
    // The result is the number of armed listeners: only the mission timer at first, then 4 once
    // the leg adds its timer, bounty and damage constraints.
    EXPECT_EQ(s.DrawDebug(), 1);
    s.SetMissionLeg("beta");
    EXPECT_EQ(s.DrawDebug(), 4);
}

TEST_F(MissionStatusTest, TheGameStatusMakesMissionStatusesOnceInstalled)
{
    // The factory is static and outlives this test, so the earlier value is kept and put back at
    // the end.
    auto* previous = GGameStatus::sMissionStatusFactory;
    GMissionStatus::InstallFactory();
    ASSERT_NE(GGameStatus::sMissionStatusFactory, nullptr);
    // The factory returns a plain pointer that the caller owns.
    std::unique_ptr<IEventStatus> made(GGameStatus::sMissionStatusFactory());
    // Hides the fixture's member of the same name, which is an activity and not a status.
    auto* mission = dynamic_cast<GMissionStatus*>(made.get());
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(GMissionStatus::Get(), mission);
    IMissionStatus* asMission = mission;
    EXPECT_EQ(asMission->GetEventParameters(), nullptr);
    // The rest of the game reaches it through the gameplay seam.
    Gameplay gameplay;
    EXPECT_EQ(gameplay.MissionStatus(), asMission);
    // Deletes the status through its event interface, which also withdraws it from Get. The same
    // Gameplay object then answers null, so it asks anew each time and keeps no pointer.
    made.reset();
    EXPECT_EQ(GMissionStatus::Get(), nullptr);
    EXPECT_EQ(gameplay.MissionStatus(), nullptr);
    GGameStatus::sMissionStatusFactory = previous;
}

} // namespace

namespace {

TEST_F(MissionStatusTest, TheAIsConstraintQueriesAnswerTheFirstArmedConstraintOfEachKind)
{
    GMissionStatus& s = Begin();
    // The queries are asked through the const interface, so they must not need a mutable status.
    const IMissionStatus& asked = s;
    float current = -1.0f, goal = -1.0f;
    s.Update(3.0f);
    // Kind 0 is the timer: 3 s of the mission timer's 30 s.
    ASSERT_TRUE(asked.GetConstraint(0, &current, &goal));
    EXPECT_FLOAT_EQ(current, 3.0f);
    EXPECT_FLOAT_EQ(goal, 30.0f);
    EXPECT_FALSE(asked.GetConstraint(3, &current, &goal)); // no bounty before the leg
    s.SetMissionLeg("beta");
    ASSERT_TRUE(asked.GetConstraint(3, &current, &goal));
    EXPECT_FLOAT_EQ(goal, 1000.0f);
    EXPECT_FALSE(asked.GetConstraint(1, &current, &goal)); // the damage listener's vehicle is gone
    // Kinds with no armed constraint behind them answer false, and so does a negative number.
    EXPECT_FALSE(asked.GetConstraint(2, &current, &goal));
    EXPECT_FALSE(asked.GetConstraint(4, &current, &goal));
    EXPECT_FALSE(asked.GetConstraint(-1, &current, &goal));
}

} // namespace
