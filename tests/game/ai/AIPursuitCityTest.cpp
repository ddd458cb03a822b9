// A police pursuit from the sighting to its end on the small generated city, headless, with the
// cars moved in simple physics. Two police cars ("AIVehicleCopCar") parked by the road sight an AI
// racer on "AIGoalEvade" driving past; the test, playing the cop manager, creates an "AIPursuit"
// through the activity factory, attaches the suspect and adds both cars, which take up the chase.
//   Run A: once the chase runs, the suspect stops ("AIGoalStopShort"); the police close in and hold
//   it until the pursuit reaches Busted: "MPerpBusted" goes to the port "AIRacerBusted" with the
//   suspect's handle and the level's busted value, the suspect's race record is marked, and the
//   pursuit tells the cop manager it ended.
//   Run B: the suspect outruns the slower police round two corners of the loop's block (buildings
//   the sight rays cannot pass) and out of their sight range, and stops in a hiding zone on the
//   far side: unseen, the pursuit goes to Cooldown ("MEnterCooldown" to the gameplay port), the
//   hidden suspect stays unseen, and the pursuit ends Escaped, never Busted.
// Every run is seeded and bounded in ticks.
#include "game/ai/AIFormation.h"
#include "game/ai/AISystem.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace aipursuitcity {
namespace {

constexpr uint32_t kPursuitCitySeed = 90210;

// The tick each state was first reached (-1: never), and the snapshots of interest.
struct PursuitCityTrace {
    int first[5] = {-1, -1, -1, -1, -1};
    PursuitCitySnapshot atEnd;
    void Note(const PursuitCitySnapshot& s)
    {
        if (s.state >= 0 && s.state <= 4 && first[s.state] < 0)
            first[s.state] = s.tick;
    }
};

class AIPursuitCity : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(city.events.ok);
        ASSERT_TRUE(city.loaded) << Attrib::GetLastVaultError();
        lane = city.city->ids.streetLane;
    }
    // Ticks until both police cars have joined the pursuit (bounded).
    void RunToJoin(int maxTicks)
    {
        while (city.ticks < maxTicks && city.manager.joinTicks.size() < 2)
            city.Tick();
        ASSERT_NE(city.manager.createdTick, -1) << "no police car sighted the suspect in " << maxTicks << " ticks";
        ASSERT_EQ(city.manager.joinTicks.size(), 2u) << "both police cars join the pursuit";
        ASSERT_TRUE(city.manager.suspectAttached);
        const AIPursuit* p = city.manager.pursuit;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetTarget(), city.SuspectCar()) << "the suspect is the pursuit's target";
        EXPECT_EQ(p->Data().pursuers.size(), 2u);
        EXPECT_EQ(p->Data().copsJoined, 2);
        EXPECT_EQ(p->Data().carsJoined, 2);
        EXPECT_FLOAT_EQ(p->GetHeat(), 1.0f) << "a mission runs: the pursuit starts at heat 1";
        for (const PursuitCityCopMgr::Cop& cop : city.manager.cops) {
            EXPECT_EQ(cop.ai->GetPursuit(), static_cast<const IPursuit*>(p));
            ASSERT_NE(cop.pursuitAI, nullptr);
            EXPECT_TRUE(cop.pursuitAI->IsInPursuit());
            // On the chase, or already in a slot of the pursuit's formation round the suspect.
            const std::string goal = cop.ai->GetGoalName() != nullptr ? cop.ai->GetGoalName() : "";
            EXPECT_TRUE(goal == "AIGoalPursuit" || goal == "AIGoalPullOver") << goal;
            EXPECT_TRUE(cop.car->vehicle.lights != 0) << "lights and siren on";
        }
        EXPECT_EQ(city.inbox->Count(MPursuitStarted::kType, AIPursuitPorts::kGameplay), 1);
        EXPECT_EQ(city.gameplay.Last(AIPursuitStats::kTotalCops), 2.0f);
        EXPECT_EQ(city.gameplay.Last(AIPursuitStats::kCopsInPursuit), 2.0f);
    }
    // Ticks until `done` answers true or the pursuit is gone (bounded), noting every state.
    template <class Done>
    void RunUntil(int maxTicks, Done done)
    {
        while (city.ticks < maxTicks) {
            city.Tick();
            const PursuitCitySnapshot& s = city.last;
            if (!s.live)
                break;
            trace.Note(s);
            trace.atEnd = s;
            if (done(s))
                break;
        }
    }

    // Where the police cars are and what they do, for the failure messages.
    std::string Cops() const
    {
        std::string out;
        for (const PursuitCityCopMgr::Cop& c : city.manager.cops) {
            char text[160];
            const char* goal = c.ai->GetGoalName();
            std::snprintf(text, sizeof text, "%spolice car at (%.1f, %.1f) at %.1f m/s, %s / %s", out.empty() ? "" : "; ",
                          double(c.car->Position().x), double(c.car->Position().z), double(c.car->Speed()),
                          goal != nullptr && goal[0] != '\0' ? goal : "no goal", c.ai->GetActionName());
            out += text;
        }
        return out;
    }
    std::string State() const { return Describe(trace.atEnd) + "; " + Cops(); }

    PursuitCity city{kPursuitCitySeed};
    PursuitCityTrace trace;
    float lane = 0.0f;
};

TEST_F(AIPursuitCity, ARacerThatStopsIsBustedAndTheArrestGoesToTheRacerPort)
{
    // The suspect races east along A-B toward the loop's east side; the police cars wait in the
    // westbound lane 50 and 70 m ahead of it.
    AIVehicle* suspect = city.AddSuspect(bVector3{20.0f, kCityHalfHeight, -lane}, bVector3{1, 0, 0}, 40.0f);
    ASSERT_NE(suspect, nullptr) << "no racer AI under \"AIVehicleRacecar\"";
    ASSERT_NE(city.AddCop(bVector3{70.0f, kCityHalfHeight, lane}, bVector3{-1, 0, 0}, 40.0f), nullptr)
        << "no police car AI under \"AIVehicleCopCar\"";
    ASSERT_NE(city.AddCop(bVector3{90.0f, kCityHalfHeight, lane}, bVector3{-1, 0, 0}, 40.0f), nullptr);
    suspect->SetGoal(UCrc32::HashString("AIGoalEvade"));
    ASSERT_TRUE(suspect->IsGoal(UCrc32::HashString("AIGoalEvade")));
    suspect->GetTarget()->SetTargetPosition(bVector3{300.0f + lane, 0.0f, 180.0f});
    RunToJoin(600);
    if (HasFatalFailure())
        return;

    // Three seconds of chase, then the suspect gives up.
    const int chaseUntil = city.ticks + int(3.0f / kCityDt);
    RunUntil(chaseUntil, [](const PursuitCitySnapshot&) { return false; });
    ASSERT_NE(city.manager.pursuit, nullptr) << State();
    EXPECT_GT(city.SuspectCar()->Speed(), 5.0f) << "the suspect raced away";
    // The suspect's AI tracks its threat through its pursuit: a mission's fixed threat is the
    // pursuit's heat.
    ASSERT_EQ(suspect->GetThreatTracker(), static_cast<IThreatTracker*>(city.manager.pursuit));
    suspect->GetThreatTracker()->SetFixedThreat(1.5f); // the same level: the run goes on as it was
    EXPECT_EQ(city.manager.pursuit->Data().heat, 1.5f);
    EXPECT_TRUE(city.manager.pursuit->Data().heatFixed);
    suspect->RecruitOnce(); // a tyre burst: the pursuit has no road block to recruit from
    EXPECT_EQ(city.manager.pursuit->Data().roadBlockCopsAdded, 0);
    suspect->SetGoal(UCrc32::HashString("AIGoalStopShort"));
    ASSERT_TRUE(suspect->IsGoal(UCrc32::HashString("AIGoalStopShort")));

    // Within a minute the police hold the stopped suspect long enough for an arrest.
    const int bound = city.ticks + int(60.0f / kCityDt);
    RunUntil(bound, [](const PursuitCitySnapshot& s) { return s.state == IPursuit::Busted; });
    ASSERT_GE(trace.first[IPursuit::Busted], 0) << "not busted by tick " << bound << "; " << State();
    EXPECT_EQ(trace.first[IPursuit::Escaped], -1);
    EXPECT_LT(trace.atEnd.closest, 15.0f) << "a police car is at the suspect";
    EXPECT_LT(trace.atEnd.suspectSpeed, 4.0f) << "the suspect is at rest";
    EXPECT_TRUE(trace.atEnd.held);
    EXPECT_TRUE(trace.atEnd.over) << "an AI suspect's arrest ends the pursuit";
    EXPECT_FLOAT_EQ(trace.atEnd.meter, 1.0f);
    EXPECT_GT(trace.atEnd.bustTime, 5.0f);

    // The arrest on the racer port (queued: delivered by the tick's events), the race record and
    // the cop manager told; the manager took the ended pursuit down in the same tick.
    const CityInbox::Got* busted = city.inbox->Find(MPerpBusted::kType, AIPursuitPorts::kRacerBusted);
    ASSERT_NE(busted, nullptr) << "no MPerpBusted on \"AIRacerBusted\" by tick " << city.ticks;
    EXPECT_EQ(city.inbox->Count(MPerpBusted::kType, AIPursuitPorts::kRacerBusted), 1);
    EXPECT_EQ(city.inbox->Count(MPerpBusted::kType, AIPursuitPorts::kGameplay), 0) << "the suspect is no player";
    EXPECT_EQ(city.inbox->Count(MPerpBusted::kType, AIPursuitPorts::kNIS), 0);
    ASSERT_EQ(busted->size, sizeof(MPerpBusted));
    MPerpBusted message;
    std::memcpy(&message, busted->bytes.data(), sizeof message);
    EXPECT_EQ(message.fPerpetrator, city.SuspectCar()->GetHandle());
    EXPECT_EQ(message.fBustedLevel, 1) << "the level's busted value (level 1)";
    EXPECT_EQ(city.racerInfo.busted, 1) << "the suspect's race record is marked busted";
    ASSERT_EQ(city.manager.ended.size(), 1u) << "the pursuit tells the cop manager it ended";
    EXPECT_TRUE(city.manager.released) << "the cop manager took the ended pursuit down";
    EXPECT_EQ(city.inbox->Count(MEnterCooldown::kType, AIPursuitPorts::kGameplay), 0);
    // The statistics count (free roaming); an AI suspect commits no infraction and resets nothing.
    EXPECT_GT(city.gameplay.Last(AIPursuitStats::kPursuitLength), 3.0f);
    EXPECT_TRUE(city.gameplay.infractions.empty());
    EXPECT_EQ(city.gameplay.infractionClears, 0);
    EXPECT_EQ(city.gameplay.statResets, 0);

    // The released pursuit is gone at the next tick; the cars drive on without it.
    for (int i = 0; i < 30; ++i)
        city.Tick();
    EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 0);
    for (const PursuitCityCopMgr::Cop& cop : city.manager.cops) {
        EXPECT_EQ(cop.ai->GetPursuit(), nullptr);
        EXPECT_FALSE(cop.pursuitAI->IsInPursuit());
    }
    EXPECT_EQ(suspect->GetPursuit(), nullptr);
}

TEST_F(AIPursuitCity, ARacerHiddenBehindTheBlockCoolsThePursuitDownAndEscapes)
{
    // The suspect (40 m/s at most) races north along C-D past two slower police cars (20 m/s)
    // parked in the other lane, round the corner E, west along E-F-G and round the corner G south
    // along G-H; the hiding zone lies on G-H's south end, behind the west block from E-F-G and,
    // where the stopped suspect stands, more than the police's 150 m sight range from the corner G.
    // The police lose it out of range on F-G and behind the block on G-H; with no block they would
    // see it again from F-G, some 140 m away, and arrest it.
    AIVehicle* suspect = city.AddSuspect(bVector3{300.0f + lane, kCityHalfHeight, 10.0f}, bVector3{0, 0, 1}, 40.0f);
    ASSERT_NE(suspect, nullptr) << "no racer AI under \"AIVehicleRacecar\"";
    ASSERT_NE(city.AddCop(bVector3{300.0f - lane, kCityHalfHeight, 40.0f}, bVector3{0, 0, 1}, 20.0f), nullptr)
        << "no police car AI under \"AIVehicleCopCar\"";
    ASSERT_NE(city.AddCop(bVector3{300.0f - lane, kCityHalfHeight, 55.0f}, bVector3{0, 0, 1}, 20.0f), nullptr);
    HidingZones::Zone zone;
    zone.zone.type = 8; // pursuit hiding; its name hides from cars and helicopters alike
    zone.zone.nameKey = UCrc32::HashString("alley");
    zone.minX = -15.0f, zone.maxX = 10.0f, zone.minZ = 0.0f, zone.maxZ = 70.0f;
    city.zones.zones.push_back(zone);
    suspect->SetGoal(UCrc32::HashString("AIGoalEvade"));
    suspect->GetTarget()->SetTargetPosition(bVector3{-lane, 0.0f, 20.0f});
    RunToJoin(600);
    if (HasFatalFailure())
        return;

    // The suspect stops once it is in the zone.
    IPerpetrator* perp = FindOn<IPerpetrator>(city.SuspectCar()->Table());
    ASSERT_NE(perp, nullptr);
    bool stopped = false;
    int hiddenTick = -1;
    const int bound = city.ticks + int(120.0f / kCityDt);
    RunUntil(bound, [&](const PursuitCitySnapshot& s) {
        if (!stopped && city.zones.Contains(s.suspect)) {
            suspect->SetGoal(UCrc32::HashString("AIGoalStopShort"));
            stopped = true;
        }
        if (hiddenTick < 0 && perp->IsHiddenFromCars())
            hiddenTick = s.tick;
        return s.state == IPursuit::Escaped;
    });
    ASSERT_TRUE(stopped) << "the suspect never reached the hiding zone; " << State();
    ASSERT_GE(trace.first[IPursuit::Cooldown], 0) << "no cooldown by tick " << bound << "; " << State();
    ASSERT_GE(trace.first[IPursuit::Escaped], 0) << "not escaped by tick " << bound << "; " << State();
    EXPECT_LT(trace.first[IPursuit::Cooldown], trace.first[IPursuit::Escaped]);
    EXPECT_EQ(trace.first[IPursuit::Busted], -1);
    EXPECT_TRUE(city.zones.Contains(trace.atEnd.suspect)) << "the suspect stayed in the zone; " << State();
    EXPECT_GE(hiddenTick, trace.first[IPursuit::Cooldown]) << "hiding completes only once the cooldown counts";
    EXPECT_TRUE(perp->IsHiddenFromCars());
    EXPECT_TRUE(perp->IsHiddenFromHelicopter());
    EXPECT_GT(city.world.hits, 0) << "the block stopped sight rays";
    EXPECT_FALSE(trace.atEnd.seen);
    EXPECT_EQ(city.inbox->Count(MEnterCooldown::kType, AIPursuitPorts::kGameplay), 1);
    EXPECT_EQ(city.inbox->Count(MPerpBusted::kType, AIPursuitPorts::kRacerBusted), 0);
    EXPECT_EQ(city.racerInfo.busted, 0);
    EXPECT_TRUE(city.manager.cooldowns.empty()) << "only a player's escape starts the manager's cooldown";
    EXPECT_TRUE(city.gameplay.infractions.empty()) << "the cooldown infraction is a player's";
    EXPECT_TRUE(city.manager.dismissKeys.empty()) << "two cars are within the level's cooldown limit";
    EXPECT_TRUE(trace.atEnd.finished) << "an escaped pursuit is finished";
    EXPECT_FLOAT_EQ(trace.atEnd.meter, -1.0f);
    EXPECT_FALSE(trace.atEnd.held);
    EXPECT_FLOAT_EQ(trace.atEnd.cooldown, 1.0f);

    // The cop manager collected the finished pursuit; it is gone at the next tick.
    EXPECT_TRUE(city.manager.released);
    city.Tick();
    EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 0);
    for (const PursuitCityCopMgr::Cop& cop : city.manager.cops)
        EXPECT_EQ(cop.ai->GetPursuit(), nullptr);
}

TEST(AIPursuitCityReport, TheRunReportCountsTheFormationsAndNamesThePursuitActivity)
{
    const std::string report = Seam<IAISystem>::Get().DescribeRun();
    int formations = 0;
    for (const char* name : AIRegistryNames::kFormations)
        formations += AIFormation::Factory::Find(UCrc32::HashString(name)) != nullptr ? 1 : 0;
    EXPECT_EQ(formations, AIFormation::kFormationCount) << "every formation class is registered";
    EXPECT_NE(report.find(", " + std::to_string(formations) + " of 13 formation(s)"), std::string::npos) << report;
    EXPECT_NE(report.find("the activity factory makes \"AIPursuit\""), std::string::npos) << report;
    EXPECT_NE(report.find(" action(s), "), std::string::npos) << "the actions' count stays where it was";
}

} // namespace
} // namespace aipursuitcity
