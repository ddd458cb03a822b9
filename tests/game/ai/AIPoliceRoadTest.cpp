// The police road: the cop manager on the small generated city from a patrol car to the end of a
// pursuit, headless. The manager ("AICopManager", made by the activity factory) borrows a patrol
// car from the vehicle factory through its dealer and places it on a road in the camera band
// round the traffic centre. The player's car (heat 3) speeds past it; the patrol car takes it, the
// manager starts the pursuit, the pursuit's joiners and backup are placed ahead of and behind the
// suspect, a road block with spike strips is built 250 m down the suspect's road and the
// helicopter joins: the real police helicopter, flown by its flight model with the demo's flight
// settings, climbs into its height band over the suspect and closes on it.
//   Run A: the player stops; the police close in and hold it: busted. The post-pursuit record
//   holds result 2 and the data layer's value 6018 is set.
//   Run B: the player races away from the police and parks out of their sight: the pursuit cools
//   down and ends escaped. The record holds result 3, "pursuits_in_a_row" counts 1, and
//   "MPerpEscaped" goes to the gameplay port.
// After either run a flush returns every police vehicle to the factory. The police cars stand in
// for the police car AI (see AIPoliceRoadTestSupport.h); patrol cars stand still.
// Every mover steps by the simulation's tick; every run is seeded and bounded in simulated seconds.
#include "tests/game/ai/AIPoliceRoadTestSupport.h"

#include "game/ai/AISystem.h"

#include <gtest/gtest.h>

namespace policeroad {
namespace {

constexpr uint32_t kPoliceRoadSeed = 24601;

// Simulated seconds as the run's ticks.
constexpr int Ticks(int seconds)
{
    return seconds * kRoadTicksPerSecond;
}

struct PoliceRoadCase {
    const char* name;
    bool busted;
};

class AIPoliceRoad : public ::testing::TestWithParam<PoliceRoadCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(road.events.ok);
        ASSERT_TRUE(road.loaded) << Attrib::GetLastVaultError();
        ASSERT_TRUE(road.props->loaded) << "the road-block props' collision models";
        // The camera and the traffic centre at the middle of the loop's block.
        const bVector3 middle{150.0f, 0.0f, 100.0f};
        road.camera.at = middle;
        road.centre.bodyMatrix.v3 = bVector4{middle.x, middle.y, middle.z, 1.0f};
    }
    template <class Done>
    bool RunUntil(int maxTicks, Done done)
    {
        return RunRoadUntil(road, maxTicks, done);
    }
    AICopManager::Fields& F() { return road.manager->MutableData(); }
    AIPursuit* Pursuit() { return F().pursuits.empty() ? nullptr : F().pursuits.front(); }
    // The first patrol car the manager placed (active, its goal "AIGoalPatrol").
    RoadCop* PlacedPatrolCar()
    {
        for (const auto& c : road.factory.made)
            if (c->vehicle.active && c->vehicleAI.goal == cmtest::Goal("AIGoalPatrol"))
                return c.get();
        return nullptr;
    }
    void ExpectListsSound() { ExpectCopListsSound(road); }

    PoliceRoad road{PoliceRoadSpec(), kPoliceRoadSeed};
};

TEST_P(AIPoliceRoad, APatrolCarTakesTheSpeederAndThePursuitEndsAsTheRunSays)
{
    const PoliceRoadCase& c = GetParam();
    ASSERT_NE(road.MakeManager(), nullptr) << "the activity factory makes no \"AICopManager\"";
    EXPECT_EQ(ICopMgr::Instance(), static_cast<ICopMgr*>(road.manager));
    EXPECT_TRUE(Seam<IAISystem>::Get().HasCopManager());
    // The start cooldown ends through the AI system's pursuit timer.
    Seam<IAISystem>::Get().SetPursuitTimer(false);
    EXPECT_FLOAT_EQ(road.manager->GetCooldown(), 0.0f);

    // 1: the patrol supply: a car borrowed and placed on a road in the camera band.
    ASSERT_TRUE(RunUntil(Ticks(20), [&] { return PlacedPatrolCar() != nullptr; }))
        << "no patrol car placed in 20 s; " << road.Describe();
    RoadCop* patrol = PlacedPatrolCar();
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
    EXPECT_EQ(patrol->duties.patrols, 1) << "sent on patrol";
    EXPECT_GT(road.data.Asked(kValueEventInProgress), 0) << "the manager asks whether an event runs";
    EXPECT_GT(road.online.flagQueries, 0) << "the manager asks the online game flag";
    EXPECT_GT(road.centre.calls.Count("GetTrafficCenter"), 0);
    EXPECT_GT(road.camera.queries, 0) << "the spot is tested against the camera";
    // Patrol cars stand where they were placed (no traffic driving for them yet).
    for (int i = 0; i < Ticks(1); ++i)
        road.Tick();
    EXPECT_EQ(RoadFlat(patrol->body.position, patrolAt), 0.0f) << "a patrol car stands";
    EXPECT_EQ(patrol->vehicleAI.pursuit, nullptr);

    // 2: the player comes down the patrol car's road at 33 m/s, past it.
    bVector3 back = patrol->body.forward * -1.0f;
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
    ASSERT_TRUE(RunUntil(Ticks(10), [&] { return Pursuit() != nullptr; })) << "no pursuit in 10 s; " << road.Describe();
    AIPursuit* pursuit = Pursuit();
    // The car that took the player: a patrol car of the manager's that sighted it.
    ASSERT_FALSE(pursuit->Data().pursuers.empty());
    RoadCop* taker = road.factory.CopOf(pursuit->Data().pursuers.front());
    ASSERT_NE(taker, nullptr);
    EXPECT_GE(taker->duties.patrols, 1) << "it was on patrol";
    EXPECT_EQ(taker->duties.investigateTarget, static_cast<ISimable*>(road.playerCar)) << "it sighted the speeder";
    EXPECT_EQ(pursuit->GetTarget(), static_cast<ISimable*>(road.playerCar)) << "the player is the suspect";
    EXPECT_TRUE(pursuit->IsPlayerSuspect());
    EXPECT_EQ(road.perp->GetPursuit(), static_cast<IPursuit*>(pursuit));
    EXPECT_EQ(taker->vehicleAI.pursuit, static_cast<IPursuit*>(pursuit)) << "the patrol car joins its pursuit";
    EXPECT_TRUE(road.manager->IsPursuitActive());
    EXPECT_TRUE(Seam<IAISystem>::Get().IsScriptedSpawnOnly()) << "the AI system asks the manager";

    // 3: the chase round the loop; joiners and backup come, a road block stands, the helicopter
    // joins (bounded: 90 s).
    policeroadreal::RealHeli* heli = nullptr;
    auto supportShown = [&] {
        ExpectListsSound();
        for (const auto& cop : road.factory.helis)
            if (cop->vehicle.active)
                heli = cop.get();
        return road.trace.placedAhead >= 1 && road.trace.placedBehind >= 1 && road.trace.blockTick >= 0 && heli != nullptr &&
               pursuit->Data().helisJoined > 0;
    };
    const bool shown = RunUntil(Ticks(90), supportShown);
    ASSERT_EQ(Pursuit(), pursuit) << "the pursuit ended early; " << road.Describe();
    const int ahead = road.trace.placedAhead, behind = road.trace.placedBehind;
    EXPECT_GE(ahead, 1) << "joiners placed ahead: " << ahead << ", behind " << behind << "; " << road.Describe();
    EXPECT_GE(behind, 1) << "joiners placed ahead: " << ahead << ", behind " << behind << "; " << road.Describe();
    road.notes.push_back("joiners and backup placed: " + std::to_string(ahead) + " ahead, " + std::to_string(behind) +
                         " behind; " + std::to_string(pursuit->Data().carsJoined) + " car(s) joined");
    EXPECT_GE(pursuit->Data().copsJoined, 3);
    EXPECT_GE(pursuit->Data().carsJoined, 3);
    ASSERT_GE(road.trace.blockTick, 0) << "no road block in 90 s; " << road.Describe();
    const RoadBlockView& block = road.trace.block;
    EXPECT_GE(block.spikeStrips, 1) << "a road block with spike strips; " << block.Text();
    EXPECT_GT(block.props, block.spikeStrips - 1) << "its props are placeables";
    EXPECT_GE(block.cars, 1) << "police cars stand in the block; " << block.Text();
    EXPECT_GE(pursuit->Data().roadBlocksDeployed, 1);
    EXPECT_NEAR(block.roadDistance, 250.0f, 12.0f) << "250 m down the suspect's road (straight: " << block.straightDistance << " m)";
    road.notes.push_back("road block at tick " + std::to_string(road.trace.blockTick) + ": " + std::to_string(block.cars) +
                         " car(s), " + std::to_string(block.spikeStrips) + " spike strip(s), " + std::to_string(block.props) +
                         " prop(s), " + std::to_string(int(block.roadDistance)) + " m down the road (" +
                         std::to_string(int(block.straightDistance)) + " m straight)");
    ASSERT_NE(heli, nullptr) << "no helicopter in 90 s; " << road.Describe();
    EXPECT_GT(pursuit->Data().helisJoined, 0) << road.Describe();
    ASSERT_NE(heli->ai, nullptr) << "no \"AIVehicleHelicopter\"";
    ASSERT_NE(heli->flight, nullptr) << "no \"SimpleChopper\"";
    EXPECT_EQ(heli->ai->GetChopper(), static_cast<ISimpleChopper*>(heli->flight)) << "the AI flies the helicopter's flight model";
    EXPECT_FLOAT_EQ(heli->flight->GetSpecs().maxSpeed, nrtools::DemoChopperSpecs{}.maxSpeed) << "the demo's flight settings";
    EXPECT_EQ(heli->ai->GetPursuit(), static_cast<IPursuit*>(pursuit)) << "the helicopter joins the pursuit";
    EXPECT_TRUE(road.manager->HelicopterExists());
    road.notes.push_back("helicopter joined at tick " + std::to_string(road.trace.heliJoinTick));
    EXPECT_EQ(road.trace.maxHelis, 1) << "one helicopter at most";
    // The helicopter's pursuit: 30 s of it while the suspect laps the loop. It climbs from the
    // street it was placed on into its band over the suspect: most seconds in the band, none
    // down at the street nor high above the band; it closes on the suspect and keeps with it.
    ASSERT_TRUE(RunUntil(Ticks(40), [&] { return road.heliFlight.size() >= 30 || Pursuit() != pursuit; }))
        << "the helicopter's pursuit not followed for 30 s; " << road.Describe();
    ASSERT_EQ(Pursuit(), pursuit) << road.Describe();
    {
        const policeroadreal::HeliFlight flight = policeroadreal::ReadHeliFlight(road.heliFlight);
        EXPECT_EQ(flight.offGoalTick, -1) << "tick " << flight.offGoalTick << ": the helicopter flies by " << flight.offGoal;
        ASSERT_TRUE(flight.climbed) << "the helicopter never climbs to its band (height/distance a second):" << flight.text;
        EXPECT_GE(flight.lowest, policeroadreal::kHeliFloor) << "the helicopter drops to the street;" << flight.text;
        EXPECT_LE(flight.highest, policeroadreal::kHeliCeiling) << "the helicopter climbs away;" << flight.text;
        EXPECT_GE(flight.inBand * 4, flight.flown * 3) << flight.inBand << " of " << flight.flown << " seconds in the band;" << flight.text;
        EXPECT_LT(flight.closest, 40.0f) << "the helicopter never closes on the suspect;" << flight.text;
        // It keeps with the suspect: it flies at least half as far as the suspect drives.
        EXPECT_GE(flight.heliMetres * 2.0f, flight.suspectMetres)
            << "the helicopter flew " << int(flight.heliMetres) << " m, the suspect drove " << int(flight.suspectMetres) << " m;" << flight.text;
        road.notes.push_back("the helicopter's height over the suspect and distance from it, a second:" + flight.text);
        road.notes.push_back("the helicopter flew " + std::to_string(int(flight.heliMetres)) + " m while the suspect drove " +
                             std::to_string(int(flight.suspectMetres)) + " m");
    }
    EXPECT_TRUE(shown) << road.Describe();
    EXPECT_GE(road.inbox->Count(MReqBackup::kType, AICopKeys::kPortRequest), 1) << "backup was sent";
    EXPECT_GE(road.inbox->Count(MReqRoadBlock::kType, AICopKeys::kPortCreated), 1) << "the block's creation is told";

    // 4: the end.
    if (c.busted) {
        road.playerSpeed = 0.0f;
        road.chaseGap = 5.0f;
        const bool busted = RunUntil(Ticks(60), [&] { return Pursuit() == nullptr || road.trace.bustedTick >= 0; });
        ASSERT_TRUE(busted) << "not busted in 60 s; " << road.Describe();
        // The arrest goes to gameplay; the busted pursuit waits there for the flush.
        for (int i = 0; i < Ticks(1); ++i)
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
        EXPECT_TRUE(road.online.awarded.empty());
        road.notes.push_back("busted at tick " + std::to_string(road.trace.bustedTick));
    } else {
        // A career high enough for the helicopter achievement when the pursuit ends. The player
        // races out of the city, straight away from its middle, faster than the police cars and
        // the helicopter, and parks once out of their sight with the helicopter gone from the
        // pursuit (a helicopter in it flies to the suspect wherever it is, and finds a parked car).
        road.gameplay.career = 8.0f;
        road.playerSpeed = 60.0f;
        road.chaseSpeed = 18.0f;
        const bVector3 away = road.PlayerAt() - bVector3{150.0f, 0.0f, 100.0f};
        const float awayLength = std::sqrt(away.x * away.x + away.z * away.z);
        ASSERT_GT(awayLength, 1.0f);
        road.leaveHeading = bVector3{away.x / awayLength, 0.0f, away.z / awayLength};
        int unseenFor = 0;
        const bool escaped = RunUntil(Ticks(150), [&] {
            unseenFor = road.AnySees() ? 0 : unseenFor + 1;
            bool heliPursues = false;
            for (const auto& h : road.factory.helis)
                heliPursues = heliPursues || (h->vehicle.active && h->ai != nullptr && h->ai->GetPursuit() != nullptr);
            if (unseenFor > Ticks(1) && !heliPursues)
                road.playerSpeed = 0.0f; // parked out of sight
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
        EXPECT_EQ(std::count(road.online.awarded.begin(), road.online.awarded.end(), std::string(AICopKeys::kAchievementHeli)), 1)
            << "a pursuit the helicopter joined, escaped";
        road.notes.push_back("cooldown at tick " + std::to_string(road.trace.cooldownTick) + ", escaped by tick " +
                             std::to_string(road.ticks));
        EXPECT_EQ(road.perp->GetPursuit(), nullptr) << "the suspect left the pursuit";
    }
    EXPECT_LE(road.trace.maxCopsInUse, AICopManager::kMaxCops);

    // 5: a flush returns every police vehicle.
    const int speechResets = road.speech.resets;
    road.manager->Flush(0x1);
    EXPECT_EQ(road.speech.resets, speechResets + 1) << "the flush resets the police speech";
    for (int i = 0; i < 3; ++i)
        road.Tick();
    EXPECT_TRUE(F().cops.empty()) << road.Describe();
    EXPECT_TRUE(F().roadBlockCops.empty());
    EXPECT_TRUE(F().requests.empty());
    EXPECT_EQ(road.manager->CopsInUse(), 0);
    EXPECT_TRUE(F().pursuits.empty()) << "no pursuit outlives the flush";
    EXPECT_EQ(road.perp->GetPursuit(), nullptr) << "the suspect left the pursuit";
    for (const auto& cop : road.factory.made)
        EXPECT_TRUE(road.factory.WasReturned(&cop->vehicle)) << "a car not returned";
    for (const auto& heli : road.factory.helis)
        EXPECT_TRUE(road.factory.WasReturned(&heli->vehicle)) << "the helicopter not returned";
    for (const std::string& note : road.notes)
        std::printf("  %s\n", note.c_str());
}

// The AI system's police operations reach the cop manager's slots of the same meaning; without a
// manager they do nothing and answer false.
TEST(AIPoliceRoadReach, TheAISystemsPoliceOperationsGoToTheCopManager)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    ASSERT_EQ(ICopMgr::Instance(), nullptr);
    EXPECT_FALSE(ai.HasEngagedPursuit());
    EXPECT_FALSE(ai.IsScriptedSpawnOnly());
    ai.ForcePursuitEnd(); // nothing to reach, no crash
    RoadCopMgrCalls mgr;
    putest::Cop car;
    coptest::Pursuit pursuit;
    IPursuit* const somePursuit = &pursuit;
    struct Op {
        const char* name;
        void (*call)(IAISystem&, IPursuit*, ISimable*);
        const char* slot;
    };
    static const Op ops[] = {
        {"SetPursuitTimer(true)", [](IAISystem& a, IPursuit*, ISimable*) { a.SetPursuitTimer(true); }, "StartCooldown on"},
        {"SetPursuitTimer(false)", [](IAISystem& a, IPursuit*, ISimable*) { a.SetPursuitTimer(false); }, "StartCooldown off"},
        {"StartPursuitAtHeat", [](IAISystem& a, IPursuit*, ISimable*) { a.StartPursuitAtHeat(4); }, "ForcePursuit 4"},
        {"HasEngagedPursuit", [](IAISystem& a, IPursuit*, ISimable*) { EXPECT_TRUE(a.HasEngagedPursuit()); }, "HasDeployedSupport"},
        {"SetAllowNewPursuits", [](IAISystem& a, IPursuit*, ISimable*) { a.SetAllowNewPursuits(false); }, "AllowNewPursuits off"},
        {"ReleasePursuit", [](IAISystem& a, IPursuit* p, ISimable*) { a.ReleasePursuit(p); }, "OnPursuitEnded"},
        {"SpawnCop", [](IAISystem& a, IPursuit*, ISimable*) { a.SpawnCop(77, 64, {1, 2, 3}, {0, 0, 1}, {}, 2, false, 9.0f); }, "SpawnCop"},
        {"IsScriptedSpawnOnly", [](IAISystem& a, IPursuit*, ISimable*) { EXPECT_TRUE(a.IsScriptedSpawnOnly()); }, "IsPursuitActive"},
        {"LockoutNonScriptedCops", [](IAISystem& a, IPursuit*, ISimable*) { a.LockoutNonScriptedCops(true); }, "SetLockout on"},
        {"ForcePursuitEnd", [](IAISystem& a, IPursuit*, ISimable*) { a.ForcePursuitEnd(); }, "EndAllPursuits"},
        {"CancelBusts", [](IAISystem& a, IPursuit*, ISimable*) { a.CancelBusts(); }, "PreventBusts"},
        {"ResetPursuitValues", [](IAISystem& a, IPursuit*, ISimable*) { a.ResetPursuitValues(); }, "PreventBusts"},
        {"RequestRoadblock", [](IAISystem& a, IPursuit*, ISimable* s) { a.RequestRoadblock(s, 0x1234, true); }, "RequestRoadBlock player"},
    };
    for (const Op& op : ops) {
        mgr.calls.clear();
        op.call(ai, somePursuit, &car);
        ASSERT_EQ(mgr.calls.size(), 1u) << op.name;
        EXPECT_EQ(mgr.calls.front(), op.slot) << op.name;
    }
    EXPECT_EQ(mgr.pursuit, somePursuit);
    EXPECT_EQ(mgr.model, 77u);
    EXPECT_EQ(mgr.kind, 64);
    EXPECT_EQ(mgr.placed, 2);
    EXPECT_FLOAT_EQ(mgr.position.y, 2.0f);
    EXPECT_FLOAT_EQ(mgr.speed, 9.0f);
    EXPECT_EQ(mgr.suspect, static_cast<IVehicle*>(&car.vehicle)) << "the road block's suspect is the simable's vehicle";
    EXPECT_EQ(mgr.blockCollection, 0x1234u);
}

INSTANTIATE_TEST_SUITE_P(Runs, AIPoliceRoad,
                         ::testing::Values(PoliceRoadCase{"Busted", true}, PoliceRoadCase{"Escaped", false}),
                         [](const ::testing::TestParamInfo<PoliceRoadCase>& info) { return info.param.name; });

} // namespace
} // namespace policeroad
