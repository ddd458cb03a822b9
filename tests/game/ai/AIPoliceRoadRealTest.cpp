// The police road with the real police car AI: the run of AIPoliceRoadTest.cpp, with the manager's
// cars made under "AIVehicleCopCar" and moved in simple physics (see
// AIPoliceRoadRealTestSupport.h). The patrol car's own sight and speeding roll take the player;
// the pursuit's cars chase it with the AI's pursuit goals, the road-block cars stand with the
// road block's goal. The helicopter is the real police helicopter, flown by its flight model with
// the demo's flight settings: it joins the pursuit, climbs into its height band over the road
// ahead of the suspect and closes on it.
//   Run A: the player stops; the police close in, surround and hold it: busted (result 2, value
//   6018).
//   Run B: the player races out of the city, faster than the police cars, and parks once the
//   pursuit has not seen it for half a second: the pursuit cools down and ends escaped (result 3,
//   "pursuits_in_a_row", "MPerpEscaped").
// After either run a flush returns every police vehicle. Seeded and bounded in ticks.
#include "tests/game/ai/AIPoliceRoadRealTestSupport.h"

#include "game/ai/AISystem.h"

#include <gtest/gtest.h>

namespace policeroadreal {
namespace {

constexpr uint32_t kRealRoadSeed = 24601;

struct RealRoadCase {
    const char* name;
    bool busted;
};

class AIPoliceRoadReal : public ::testing::TestWithParam<RealRoadCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(road.events.ok);
        ASSERT_TRUE(road.loaded) << Attrib::GetLastVaultError();
        ASSERT_TRUE(road.props->loaded) << "the road-block props' collision models";
        const bVector3 middle{150.0f, 0.0f, 100.0f};
        road.camera.at = middle;
        road.centre.bodyMatrix.v3 = bVector4{middle.x, middle.y, middle.z, 1.0f};
    }
    template <class Done>
    bool RunUntil(int maxTicks, Done done)
    {
        return policeroad::RunRoadUntil(road, maxTicks, done);
    }
    AICopManager::Fields& F() { return road.manager->MutableData(); }
    AIPursuit* Pursuit() { return F().pursuits.empty() ? nullptr : F().pursuits.front(); }
    RealCop* PlacedPatrolCar()
    {
        for (const auto& c : road.factory.cars)
            if (c->vehicle.active && c->Goal() == cmtest::Goal("AIGoalPatrol"))
                return c.get();
        return nullptr;
    }
    void ExpectListsSound() { policeroad::ExpectCopListsSound(road); }

    RealPoliceRoad road{policeroad::PoliceRoadSpec(), kRealRoadSeed};
};

TEST_P(AIPoliceRoadReal, ARealPatrolCarTakesTheSpeederAndThePursuitEndsAsTheRunSays)
{
    ASSERT_NE(road.MakeManager(), nullptr) << "the activity factory makes no \"AICopManager\"";
    Seam<IAISystem>::Get().SetPursuitTimer(false);

    // 1: the patrol supply: a car of the real AI borrowed and placed on a road in the camera band.
    ASSERT_TRUE(RunUntil(1200, [&] { return PlacedPatrolCar() != nullptr; }))
        << "no patrol car placed in 20 s; " << road.Describe();
    RealCop* patrol = PlacedPatrolCar();
    ASSERT_NE(patrol->ai, nullptr) << "no \"AIVehicleCopCar\"";
    ASSERT_NE(patrol->pursuitAI, nullptr);
    const bVector3 patrolAt = patrol->body.position;
    const float fromCamera = RoadFlat(patrolAt, road.camera.at);
    EXPECT_GE(fromCamera, 149.0f) << "in the camera band";
    EXPECT_LE(fromCamera, 401.0f) << "in the camera band";
    {
        WRoadNav on;
        on.PlaceAtPoint(patrolAt, patrol->body.forward, false, 1.0f);
        ASSERT_TRUE(on.IsValid());
        EXPECT_LT(RoadFlat(on.GetPosition(), patrolAt), 6.0f) << "on a road";
    }
    EXPECT_NE(std::find(F().cops.begin(), F().cops.end(), &patrol->vehicle), F().cops.end());
    for (int i = 0; i < 60; ++i)
        road.Tick();
    EXPECT_TRUE(patrol->ai->IsSimplePhysics()) << "off the loaded world: simple physics";
    EXPECT_LT(RoadFlat(patrol->body.position, patrolAt), 0.5f) << "a patrol car stands; " << road.Describe();
    EXPECT_EQ(patrol->ai->GetPursuit(), nullptr);

    // 2: the player comes down the patrol car's road at 33 m/s, past it.
    const bVector3 facing = patrol->body.forward;
    bVector3 back = facing * -1.0f;
    WRoadNav up;
    up.SetBranchMode(0);
    up.SetNavMode(4);
    up.PlaceAtPoint(patrolAt, back, false, 1.0f);
    ASSERT_TRUE(up.IsValid());
    up.Advance(90.0f, back);
    ASSERT_TRUE(up.IsValid());
    const bVector3 start = up.GetPosition();
    const bVector3 toward{patrolAt.x - start.x, 0.0f, patrolAt.z - start.z};
    const float l = std::sqrt(toward.x * toward.x + toward.z * toward.z);
    ASSERT_GT(l, 1.0f);
    ASSERT_TRUE(road.AddPlayer(start, toward * (1.0f / l))) << "no perpetrator under \"AIVehicleHuman\"";
    road.playerSpeed = 33.0f;
    ASSERT_TRUE(RunUntil(600, [&] { return Pursuit() != nullptr; })) << "no pursuit in 10 s; " << road.Describe();
    AIPursuit* pursuit = Pursuit();
    ASSERT_FALSE(pursuit->Data().pursuers.empty());
    RealCop* taker = road.factory.CarOf(pursuit->Data().pursuers.front());
    ASSERT_NE(taker, nullptr);
    EXPECT_TRUE(taker->patrolled) << "it was on patrol";
    {
        const AITarget* sighted = taker->ai->GetTarget();
        ASSERT_NE(sighted, nullptr);
        EXPECT_EQ(sighted->GetTargetVehicle(), static_cast<ISimable*>(road.playerCar)) << "its own AI sighted the speeder";
    }
    road.notes.push_back("tick " + std::to_string(road.ticks) + ": a patrol car's AI takes the player at " +
                         std::to_string(int(road.playerCar->vehicle.speed)) + " m/s; the pursuit starts");
    EXPECT_EQ(pursuit->GetTarget(), static_cast<ISimable*>(road.playerCar)) << "the player is the suspect";
    EXPECT_TRUE(pursuit->IsPlayerSuspect());
    EXPECT_EQ(road.perp->GetPursuit(), static_cast<IPursuit*>(pursuit));
    EXPECT_EQ(taker->ai->GetPursuit(), static_cast<IPursuit*>(pursuit)) << "the patrol car joins its pursuit";
    EXPECT_TRUE(taker->pursuitAI->IsInPursuit());
    EXPECT_TRUE(road.manager->IsPursuitActive());

    // 3: the chase; joiners and backup come, a road block stands, the helicopter joins (90 s).
    RealHeli* heli = nullptr;
    float chased = 0.0f; // the farthest a pursuing car moved from where it was placed
    auto supportShown = [&] {
        ExpectListsSound();
        for (const auto& cop : road.factory.helis)
            if (cop->vehicle.active)
                heli = cop.get();
        for (const auto& cop : road.factory.cars)
            if (cop->ai != nullptr && cop->ai->GetPursuit() != nullptr && cop->ai->GetRoadBlock() == nullptr)
                chased = std::max(chased, RoadFlat(cop->body.position, cop->placedAt));
        return road.trace.placedAhead >= 1 && road.trace.placedBehind >= 1 && road.trace.blockTick >= 0 && heli != nullptr &&
               pursuit->Data().helisJoined > 0 && chased > 30.0f;
    };
    const bool shown = RunUntil(5400, supportShown);
    ASSERT_EQ(Pursuit(), pursuit) << "the pursuit ended early; " << road.Describe();
    const int ahead = road.trace.placedAhead, behind = road.trace.placedBehind;
    EXPECT_GE(ahead, 1) << "joiners placed ahead: " << ahead << ", behind " << behind << "; " << road.Describe();
    EXPECT_GE(behind, 1) << "joiners placed ahead: " << ahead << ", behind " << behind << "; " << road.Describe();
    road.notes.push_back("joiners and backup placed: " + std::to_string(ahead) + " ahead, " + std::to_string(behind) +
                         " behind; " + std::to_string(pursuit->Data().carsJoined) + " car(s) joined; chased " +
                         std::to_string(int(chased)) + " m");
    EXPECT_GT(chased, 30.0f) << "the pursuing cars drive after the suspect";
    EXPECT_GE(pursuit->Data().copsJoined, 3);
    EXPECT_GE(pursuit->Data().carsJoined, 3);
    ASSERT_GE(road.trace.blockTick, 0) << "no road block in 90 s; " << road.Describe();
    const policeroad::RoadBlockView& block = road.trace.block;
    EXPECT_GE(block.spikeStrips, 1) << "a road block with spike strips";
    EXPECT_GT(block.props, block.spikeStrips - 1) << "its props are placeables";
    EXPECT_GE(block.cars, 1) << "police cars stand in the block";
    EXPECT_GE(pursuit->Data().roadBlocksDeployed, 1);
    EXPECT_NEAR(block.roadDistance, 250.0f, 12.0f) << "250 m down the suspect's road (straight: " << block.straightDistance << " m)";
    road.notes.push_back("road block at tick " + std::to_string(road.trace.blockTick) + ": " + std::to_string(block.cars) +
                         " car(s), " + std::to_string(block.spikeStrips) + " spike strip(s), " +
                         std::to_string(int(block.roadDistance)) + " m down the road");
    // The block's cars stand with the road block's goal.
    for (const auto& cop : road.factory.cars)
        if (cop->ai != nullptr && cop->ai->GetRoadBlock() != nullptr) {
            const char* goal = cop->ai->GetGoalName();
            EXPECT_STREQ(goal != nullptr ? goal : "", "AIGoalStaticRoadBlock");
            EXPECT_LT(cop->vehicle.GetSpeed(), 0.5f) << "a road-block car stands";
        }
    ASSERT_NE(heli, nullptr) << "no helicopter in 90 s; " << road.Describe();
    EXPECT_GT(pursuit->Data().helisJoined, 0) << road.Describe();
    ASSERT_NE(heli->ai, nullptr) << "no \"AIVehicleHelicopter\"";
    ASSERT_NE(heli->flight, nullptr) << "no \"SimpleChopper\"";
    EXPECT_EQ(heli->ai->GetChopper(), static_cast<ISimpleChopper*>(heli->flight)) << "the AI flies the helicopter's flight model";
    EXPECT_FLOAT_EQ(heli->flight->GetSpecs().maxSpeed, nrtools::DemoChopperSpecs{}.maxSpeed) << "the demo's flight settings";
    EXPECT_FLOAT_EQ(heli->flight->GetMaxAcceleration(), nrtools::DemoChopperSpecs{}.maxAcceleration);
    EXPECT_EQ(heli->ai->GetPursuit(), static_cast<IPursuit*>(pursuit)) << "the helicopter joins the pursuit";
    road.notes.push_back("helicopter joined at tick " + std::to_string(road.trace.heliJoinTick));
    EXPECT_EQ(road.trace.maxHelis, 1) << "one helicopter at most";
    // The helicopter's pursuit: 30 s of it. It climbs from the street it was placed on into its
    // band, 22 m over the road ahead of the suspect (35 m while farther than 100 m from it): most
    // seconds within 5 m of the band, none within 5 m of the street (its clearance) nor 10 m over
    // the band; and it closes on the suspect.
    ASSERT_TRUE(RunUntil(2400, [&] { return road.heliFlight.size() >= 30 || Pursuit() != pursuit; }))
        << "the helicopter's pursuit not followed for 30 s; " << road.Describe();
    ASSERT_EQ(Pursuit(), pursuit) << road.Describe();
    {
        const HeliFlight flight = ReadHeliFlight(road.heliFlight);
        EXPECT_EQ(flight.offGoalTick, -1) << "tick " << flight.offGoalTick << ": the helicopter flies by " << flight.offGoal;
        ASSERT_TRUE(flight.climbed) << "the helicopter never climbs to its band (height/distance a second):" << flight.text;
        EXPECT_GE(flight.lowest, kHeliFloor) << "the helicopter drops to the street;" << flight.text;
        EXPECT_LE(flight.highest, kHeliCeiling) << "the helicopter climbs away;" << flight.text;
        EXPECT_GE(flight.inBand * 4, flight.flown * 3) << flight.inBand << " of " << flight.flown << " seconds in the band;" << flight.text;
        EXPECT_LT(flight.closest, 40.0f) << "the helicopter never closes on the suspect;" << flight.text;
        // It keeps with the suspect: it flies at least half as far as the suspect drives.
        EXPECT_GE(flight.heliMetres * 2.0f, flight.suspectMetres)
            << "the helicopter flew " << int(flight.heliMetres) << " m, the suspect drove " << int(flight.suspectMetres) << " m;" << flight.text;
        road.notes.push_back("the helicopter's height over the suspect and distance from it, a second:" + flight.text);
    }
    EXPECT_TRUE(shown) << road.Describe();
    EXPECT_GE(road.inbox->Count(MReqBackup::kType, AICopKeys::kPortRequest), 1) << "backup was sent";
    EXPECT_GE(road.inbox->Count(MReqRoadBlock::kType, AICopKeys::kPortCreated), 1) << "the block's creation is told";

    // 4: the run's end.
    if (GetParam().busted) {
        // The player stops: busted.
        road.playerSpeed = 0.0f;
        const bool busted = RunUntil(3600, [&] { return Pursuit() == nullptr || road.trace.bustedTick >= 0; });
        ASSERT_TRUE(busted) << "not busted in 60 s; " << road.Describe();
        for (int i = 0; i < 60; ++i)
            road.Tick();
        EXPECT_EQ(road.pursuitInbox->Count(MPerpBusted::kType, AIPursuitPorts::kGameplay), 1) << "the player's arrest";
        EXPECT_EQ(Pursuit(), pursuit);
        EXPECT_EQ(pursuit->GetState(), IPursuit::Busted);
        FE::FEPlayerPostPursuit* record = FE::FEPlayerPostPursuit::Get();
        ASSERT_NE(record, nullptr) << "no post-pursuit record";
        EXPECT_EQ(record->outcome, 2) << "busted";
        EXPECT_TRUE(road.data.WasSet(6018, 1)) << "value 6018 marks the bust";
        EXPECT_EQ(road.trace.escapedTick, -1);
        EXPECT_EQ(road.inbox->Count(MPerpEscaped::kType, AICopKeys::kPortGameplay), 0);
        EXPECT_GE(record->copsDeployed, 3);
        road.notes.push_back("busted at tick " + std::to_string(road.trace.bustedTick));
    } else {
        // The player races out of the city, straight away from its middle, faster than the police
        // cars can follow, and parks once out of the police's sight.
        road.gameplay.career = 8.0f;
        road.playerSpeed = 60.0f;
        const bVector3 away = road.PlayerAt() - bVector3{150.0f, 0.0f, 100.0f};
        const float awayLength = std::sqrt(away.x * away.x + away.z * away.z);
        ASSERT_GT(awayLength, 1.0f);
        road.leaveHeading = bVector3{away.x / awayLength, 0.0f, away.z / awayLength};
        int unseenFor = 0;
        const bool escaped = RunUntil(4500, [&] {
            unseenFor = Pursuit() != nullptr && !Pursuit()->IsSuspectSeen() ? unseenFor + 1 : 0;
            if (unseenFor > 30)
                road.playerSpeed = 0.0f;
            return Pursuit() == nullptr;
        });
        ASSERT_TRUE(escaped) << "the pursuit did not end in 150 s; " << road.Describe();
        EXPECT_GE(road.trace.cooldownTick, 0) << "a cooldown came first";
        EXPECT_EQ(road.trace.bustedTick, -1) << road.Describe();
        FE::FEPlayerPostPursuit* record = FE::FEPlayerPostPursuit::Get();
        ASSERT_NE(record, nullptr) << "no post-pursuit record";
        EXPECT_EQ(record->outcome, 3) << "escaped";
        EXPECT_FALSE(road.data.WasSet(6018, 1));
        EXPECT_FLOAT_EQ(road.gameplay.Last(AICopKeys::kStatEvadedInARow), 1.0f);
        EXPECT_EQ(road.inbox->Count(MPerpEscaped::kType, AICopKeys::kPortGameplay), 1);
        EXPECT_GT(road.manager->GetCooldown(), AICopManager::kCooldown - 1.0f) << "the manager cools down";
        road.notes.push_back("cooldown at tick " + std::to_string(road.trace.cooldownTick) + ", escaped by tick " +
                             std::to_string(road.ticks));
        EXPECT_EQ(road.perp->GetPursuit(), nullptr) << "the suspect left the pursuit";
    }
    EXPECT_LE(road.trace.maxCopsInUse, AICopManager::kMaxCops);

    // 5: a flush returns every police vehicle.
    road.manager->Flush(0x1);
    for (int i = 0; i < 3; ++i)
        road.Tick();
    EXPECT_TRUE(F().cops.empty()) << road.Describe();
    EXPECT_TRUE(F().roadBlockCops.empty());
    EXPECT_TRUE(F().requests.empty());
    EXPECT_EQ(road.manager->CopsInUse(), 0);
    EXPECT_TRUE(F().pursuits.empty()) << "no pursuit outlives the flush";
    EXPECT_EQ(road.perp->GetPursuit(), nullptr);
    for (const IVehicle* v : road.factory.all)
        EXPECT_TRUE(road.factory.WasReturned(v)) << "a police vehicle not returned";
    for (const std::string& note : road.notes)
        std::printf("  %s\n", note.c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, AIPoliceRoadReal,
                         ::testing::Values(RealRoadCase{"Busted", true}, RealRoadCase{"Escaped", false}),
                         [](const ::testing::TestParamInfo<RealRoadCase>& info) { return info.param.name; });

} // namespace
} // namespace policeroadreal
