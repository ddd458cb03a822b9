// The pursuit activity: its life in the pursuit list, the level records it reads, joins and leaves,
// formation choices, the call-off, cooldown, arrest, destroyed cops and the statistics.
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIPursuitTestSupport.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using putest::Cop;
using putest::PursuitWorld;
using putest::Suspect;

namespace {

// The demo's records with level `changed` altered by `edit`.
template <class Edit>
nrtools::DemoPursuitSpec PursuitSpecWith(Edit edit)
{
    nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
    for (auto& level : spec.levels)
        edit(level);
    return spec;
}

void PursuitSetKeyedFloat(nrtools::DemoPursuitLevelSpec& l, uint32_t key, float v)
{
    for (auto& [k, value] : l.keyedFloats)
        if (k == key)
            value = v;
}

void PursuitSetFixedInt(nrtools::DemoPursuitLevelSpec& l, uint16_t at, int32_t v)
{
    for (auto& [o, value] : l.ints)
        if (o == at)
            value = v;
}

} // namespace

TEST(AIPursuitLife, ANinthPursuitIsRefusedAndTheListHoldsEight)
{
    PursuitWorld world;
    std::vector<Sim::IActivity*> made;
    for (int i = 0; i < 8; ++i) {
        Sim::IActivity* a = Sim::CreateActivity(UCrc32::HashString("AIPursuit"), Sim::Param{});
        ASSERT_NE(a, nullptr) << i;
        made.push_back(a);
    }
    EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 8);
    EXPECT_EQ(Sim::CreateActivity(UCrc32::HashString("AIPursuit"), Sim::Param{}), nullptr);
    EXPECT_EQ(AIPursuit::Create(), nullptr);
    EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 8);
    for (Sim::IActivity* a : made)
        delete static_cast<AIPursuit*>(a);
    EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 0);
}

// With every simulation task node live a pursuit could never update: it is refused, announces
// nothing and leaves the list as it was.
TEST(AIPursuitLife, APursuitWithoutAFreeTaskIsRefusedAndSaysNothing)
{
    PursuitWorld world;
    struct Idle : Sim::ITaskable {
        bool OnTask(int32_t, float) override { return false; }
    } idle;
    std::vector<int32_t> held;
    for (int32_t t; (t = Sim::AddTask(3, 1.0f, &idle, 0.0f, Sim::TASK_PER_TICK)) != 0;)
        held.push_back(t);
    ASSERT_FALSE(held.empty());
    putest::Inbox inbox;
    EXPECT_EQ(Sim::CreateActivity(UCrc32::HashString("AIPursuit"), Sim::Param{}), nullptr);
    EXPECT_EQ(PursuitList::Count(PURSUIT_ACTIVE), 0);
    EXPECT_EQ(inbox.Count(MPursuitStarted::kType, AIPursuitPorts::kGameplay), 0);
    for (int32_t t : held)
        Sim::RemoveTask(t);
    Sim::PurgeAllRemovedTasks();
    AIPursuit* pursuit = AIPursuit::Create();
    ASSERT_NE(pursuit, nullptr);
    EXPECT_EQ(inbox.Count(MPursuitStarted::kType, AIPursuitPorts::kGameplay), 1);
    delete pursuit;
}

TEST(AIPursuitLife, AMissionPursuitStartsAtHeatOneOnItsLevelAndSaysSo)
{
    PursuitWorld world;
    aitest::Events::Drain();
    ai_standins::RecordingMissionStatus mission;
    world.gameplay.mission = &mission;
    AIPursuit* p = world.Make();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Data().heat, 1.0f);
    EXPECT_EQ(p->Data().maxHeat, 1.0f);
    ASSERT_TRUE(p->GetLevel().IsBound());
    EXPECT_EQ(p->GetLevel().GetClassKey(), AIPursuitLevel::ClassKey());
    EXPECT_EQ(p->GetLevel().GetCollectionKey(), Attrib::StringToKey("pursuit_level_1"));
    EXPECT_EQ(p->GetSupport().GetCollectionKey(), Attrib::StringToKey("pursuit_support_1"));
    float nearRange = 0, farRange = 0;
    EXPECT_TRUE(p->GetSightRanges(&nearRange, &farRange));
    EXPECT_EQ(nearRange, 50.0f);
    EXPECT_EQ(farRange, 150.0f);
    // The escalation window is drawn from the level's range; the wave from its size.
    EXPECT_GE(p->Data().escalateAfter, 120.0f);
    EXPECT_LE(p->Data().escalateAfter, 240.0f);
    EXPECT_EQ(p->Data().wave, 4);
    // Announced at once to gameplay, 16 bytes.
    const putest::Inbox::Got* started = world.inbox->Find(MPursuitStarted::kType, AIPursuitPorts::kGameplay);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->size, 16u);
    // A new heat level reloads the records.
    p->SetHeat(3.5f);
    EXPECT_TRUE(p->Data().heatFixed);
    EXPECT_EQ(p->GetLevel().GetCollectionKey(), Attrib::StringToKey("pursuit_level_3"));
    // Beyond the table the last level serves.
    p->SetHeat(40.0f);
    EXPECT_EQ(p->GetLevel().GetCollectionKey(), Attrib::StringToKey("pursuit_level_5"));
}

TEST(AIPursuitLife, FreeRoamDrawsItsHeatsFromTheThreatWeights)
{
    PursuitWorld world;
    for (int i = 0; i < 20; ++i) {
        AIPursuit* p = world.Make();
        ASSERT_NE(p, nullptr);
        // Start weights {0, 70, 30}; the maximum is drawn from the start on.
        EXPECT_TRUE(p->Data().startHeat == 1.0f || p->Data().startHeat == 2.0f) << p->Data().startHeat;
        EXPECT_GE(p->Data().maxHeat, p->Data().startHeat);
        EXPECT_LE(p->Data().maxHeat, 4.0f);
        // Without a race status the event settings are the default ones: the heat may rise.
        EXPECT_GT(p->Data().heatRisePeriod, 0.0f);
        world.Delete(p);
    }
}

TEST(AIPursuitJoins, CopsAndHelicoptersJoinAndLeaveWithTheirCountsAndStatistics)
{
    PursuitWorld world;
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTarget(), static_cast<ISimable*>(&suspect));
    EXPECT_FALSE(p->IsPlayerSuspect());
    Cop a, b("cop_car_mst_08"), heli("cop_hel_fed_01", true);
    ASSERT_TRUE(p->AddCop(&a.vehicle));
    ASSERT_TRUE(p->AddCop(&b.vehicle));
    ASSERT_TRUE(p->AddCop(&heli.vehicle));
    aitest::Events::Drain();
    const AIPursuit::Fields& f = p->Data();
    EXPECT_EQ(f.pursuers.size(), 3u);
    EXPECT_EQ(f.copsJoined, 3);
    EXPECT_EQ(f.carsJoined, 2);
    EXPECT_EQ(f.helisJoined, 1);
    EXPECT_EQ(a.ai.pursuits, 1);
    EXPECT_EQ(a.ai.pursuedTarget, p->GetAITarget());
    EXPECT_EQ(world.gameplay.Last("total_cops_in_pursuit"), 3.0f);
    EXPECT_EQ(world.gameplay.Last("cops_in_pursuit"), 2.0f);
    EXPECT_EQ(world.gameplay.Last("helis_in_pursuit"), 1.0f);
    // The helicopter said it joined (the pursuit had cars already), 20 bytes.
    const putest::Inbox::Got* joined = world.inbox->Find(MHeliJoinedPursuit::kType, AIPursuitPorts::kGameplay);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->size, 20u);
    EXPECT_EQ(joined->bytes[16], 0);
    // Kinds by vehicle key.
    auto count = [&](const char* name) {
        for (const auto& [k, n] : p->Data().typeCounts)
            if (k == Attrib::StringToKey(name))
                return n;
        return -1;
    };
    EXPECT_EQ(count("cop_car_mid_05"), 1);
    EXPECT_EQ(count("cop_car_mst_08"), 1);
    EXPECT_EQ(count("cop_hel_fed_01"), 1);
    // The first three joins wait the first spawn delay, later ones the later delay.
    EXPECT_EQ(f.spawnTimer, 2.0f);
    // A car leaves: disengaged, its kind counted down, the live counts reported again.
    ASSERT_TRUE(p->Detach(static_cast<UCOM::IUnknown*>(&b.vehicle)));
    EXPECT_EQ(f.pursuers.size(), 2u);
    EXPECT_EQ(b.ai.disengages, 1);
    EXPECT_EQ(count("cop_car_mst_08"), 0);
    EXPECT_EQ(world.gameplay.Last("cops_in_pursuit"), 1.0f);
    // The suspect leaves: the target is cleared and the pursuit is finished.
    ASSERT_TRUE(p->Detach(static_cast<IAttachable*>(&suspect)));
    EXPECT_EQ(p->GetTarget(), nullptr);
    EXPECT_TRUE(p->IsFinished());
}

TEST(AIPursuitFormationChoice, ALevelWithoutFormationEntriesNeverChangesFormation)
{
    PursuitWorld world(PursuitSpecWith([](nrtools::DemoPursuitLevelSpec& l) { l.formations.clear(); }));
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    suspect.tyres.blown = 1;
    PursuitWorld::Run(p, 30.0f);
    EXPECT_EQ(p->GetLevel().FormationCount(), 0u);
    EXPECT_EQ(p->Data().formationPicks, 0);
    EXPECT_EQ(p->Data().formationIndex, 0);
}

TEST(AIPursuitFormationChoice, ASpikedSuspectIsBoxedInForSixThousandSeconds)
{
    PursuitWorld world;
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    PursuitWorld::Run(p, 0.1f);
    const int picks = p->Data().formationPicks;
    EXPECT_GE(picks, 1);
    suspect.tyres.blown = 1;
    PursuitWorld::Run(p, 1.0f / 60.0f);
    EXPECT_TRUE(p->Data().suspectSpiked);
    EXPECT_EQ(p->Data().formationIndex, 6);
    EXPECT_GE(p->Data().formationTimer, 6000.0f - 0.1f);
    EXPECT_LT(p->Data().formationTimer, 6003.0f);
    EXPECT_EQ(p->Data().formationPicks, picks + 1);
}

namespace {

// A pursuit whose cost reaches the call-off limit at heat `heat`; the ticks until cooldown and
// until escape.
struct PursuitCallOffCase {
    float heat;
    bool message;
};

} // namespace

TEST(AIPursuitCallOff, TheMeterFreezesDecaysToCooldownThenEscapeAndTheMessageGoesForHeatOneToTen)
{
    const PursuitCallOffCase cases[] = {{1.0f, true}, {4.0f, true}, {10.0f, true}, {10.5f, false}, {11.0f, false},
                                        {0.5f, false}};
    for (const PursuitCallOffCase& c : cases) {
        SCOPED_TRACE(c.heat);
        PursuitWorld world;
        Suspect suspect;
        AIPursuit* p = world.Make(&suspect);
        ASSERT_NE(p, nullptr);
        p->SetHeat(c.heat);
        const int32_t limit = p->GetLevel().KeyInt(AIPursuitKeys::kCallOffLimit);
        ASSERT_GT(limit, 0);
        p->AddCostToState(limit);
        EXPECT_GE(p->CostToState(), limit);
        PursuitWorld::Run(p, 1.0f / 60.0f);
        EXPECT_TRUE(p->Data().callOffStarted);
        EXPECT_TRUE(p->Data().over);
        EXPECT_EQ(world.inbox->Count(MNotifyPursuitCalloff::kType, AIPursuitPorts::kCalledOff), c.message ? 1 : 0);
        if (c.message) {
            const putest::Inbox::Got* m = world.inbox->Find(MNotifyPursuitCalloff::kType, AIPursuitPorts::kCalledOff);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->size, 20u);
            EXPECT_EQ(m->bytes[16], 1);
        }
        // The meter no longer runs; the frozen value decays one unit per decay time (10 s).
        const PursuitMeter frozen = p->Data().meter;
        const float start = p->Data().finalMeter;
        PursuitWorld::Run(p, 2.0f);
        EXPECT_EQ(p->Data().meter.bustTime, frozen.bustTime);
        EXPECT_NEAR(p->Data().finalMeter, start - 2.0f / 10.0f, 1e-3f);
        const float toCooldown = (start + 0.5f) * 10.0f;
        PursuitWorld::Run(p, toCooldown - 2.1f);
        EXPECT_NE(p->Data().state, IPursuit::Cooldown);
        PursuitWorld::Run(p, 0.2f);
        EXPECT_EQ(p->Data().state, IPursuit::Cooldown);
        EXPECT_EQ(p->GetMeterValue(), -1.0f);
        PursuitWorld::Run(p, 4.8f);
        EXPECT_EQ(p->Data().state, IPursuit::Cooldown);
        PursuitWorld::Run(p, 0.3f);
        EXPECT_EQ(p->Data().state, IPursuit::Escaped);
        EXPECT_TRUE(p->IsFinished());
        // Only one message however long it runs.
        EXPECT_LE(world.inbox->Count(MNotifyPursuitCalloff::kType, AIPursuitPorts::kCalledOff), 1);
    }
}

TEST(AIPursuitCallOff, ACallOffDecayOfZeroEscapesAtOnceWithoutDividing)
{
    PursuitWorld world(PursuitSpecWith(
        [](nrtools::DemoPursuitLevelSpec& l) { PursuitSetKeyedFloat(l, AIPursuitKeys::kCallOffDecay, 0.0f); }));
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    p->AddCostToState(p->GetLevel().KeyInt(AIPursuitKeys::kCallOffLimit));
    PursuitWorld::Run(p, 1.0f / 60.0f);
    EXPECT_EQ(p->Data().state, IPursuit::Escaped);
    EXPECT_TRUE(std::isfinite(p->Data().finalMeter));
    EXPECT_TRUE(std::isfinite(p->GetCooldownTimeLeft()));
    EXPECT_EQ(p->GetMeterValue(), -1.0f);
}

TEST(AIPursuitCooldown, CopsBeyondTheKeepRadiusLeaveAtOnceAndTheTrimStopsAtTheFirstRefusal)
{
    // The level wants the far car's kind, in and out of cooldown, so the balancing of kinds never
    // sends it away; the surplus of the other kind is near (its score, distance + 40 m unseen,
    // stays below 140 m), so the balancing sends nobody away.
    PursuitWorld world(PursuitSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_car_mid_05", 3, 100.0f}, {"cop_car_mst_08", 1, 60.0f}};
        PursuitSetFixedInt(l, AIPursuitLevelLayout::kCooldownKindLimit, 4);
    }));
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    Cop nearCop, farCop("cop_car_mst_08"), third, fourth;
    nearCop.body.position = bVector3{95.0f, 0.0f, 0.0f};
    farCop.body.position = bVector3{200.0f, 0.0f, 0.0f};
    third.body.position = bVector3{0.0f, 0.0f, 90.0f};
    fourth.body.position = bVector3{0.0f, 0.0f, -90.0f};
    for (Cop* c : {&nearCop, &farCop, &third, &fourth})
        ASSERT_TRUE(p->AddCop(&c->vehicle));
    // Nobody sees the suspect: the meter goes to cooldown once the suspect has been unseen 7 s and
    // the condition has held 2.5 s. Until then nobody is sent away.
    int fleesBefore = -1;
    for (int n = 0; n < 60 * 30 && p->Data().state != IPursuit::Cooldown; ++n) {
        fleesBefore = farCop.ai.flees;
        PursuitWorld::Run(p, 1.0f / 60.0f);
    }
    ASSERT_EQ(p->Data().state, IPursuit::Cooldown);
    EXPECT_TRUE(p->Data().inCooldown);
    // The tick that enters cooldown sends the car beyond the keep radius away, once.
    EXPECT_EQ(fleesBefore, 0);
    EXPECT_EQ(farCop.ai.flees, 1);
    EXPECT_EQ(nearCop.ai.flees, 0);
    EXPECT_EQ(world.inbox->Count(MEnterCooldown::kType, AIPursuitPorts::kGameplay), 1);
    EXPECT_EQ(world.inbox->Find(MEnterCooldown::kType, AIPursuitPorts::kGameplay)->size, 16u);
    // Four pursuers above the limit of 2: one request per tick with the cars' class key, refused.
    const size_t asked = world.cops.dismissKeys.size();
    EXPECT_GE(asked, 1u);
    PursuitWorld::Run(p, 1.0f / 60.0f);
    EXPECT_EQ(world.cops.dismissKeys.size(), asked + 1);
    EXPECT_EQ(world.cops.dismissKeys.back(), UCrc32::HashString("CAR"));
    // A manager that says yes but removes nothing is asked no more often than there are pursuers.
    world.cops.dismisses = true;
    PursuitWorld::Run(p, 1.0f / 60.0f);
    EXPECT_EQ(world.cops.dismissKeys.size(), asked + 1 + 4);
    // Cooldown went on: nobody else was sent away, and the far car only the once.
    EXPECT_EQ(farCop.ai.flees, 1);
    for (const Cop* c : {&nearCop, &third, &fourth})
        EXPECT_EQ(c->ai.flees, 0);
}

TEST(AIPursuitArrest, AnOnlineGameNeverEntersBustedAnOfflineOneArrestsTheRacer)
{
    for (bool online : {true, false}) {
        SCOPED_TRACE(online);
        PursuitWorld world;
        world.online.active = online;
        Suspect suspect;
        AIPursuit* p = world.Make(&suspect);
        ASSERT_NE(p, nullptr);
        Cop cop;
        cop.body.position = bVector3{5.0f, 0.0f, 0.0f};
        cop.ai.sinceSeen = 0.0f;
        ASSERT_TRUE(p->AddCop(&cop.vehicle));
        PursuitWorld::Run(p, 6.0f);
        EXPECT_TRUE(p->Data().meter.IsHeld());
        if (online) {
            EXPECT_NE(p->Data().state, IPursuit::Busted);
            EXPECT_EQ(world.inbox->Count(MPerpBusted::kType, AIPursuitPorts::kRacerBusted), 0);
        } else {
            EXPECT_EQ(p->Data().state, IPursuit::Busted);
            EXPECT_TRUE(p->Data().over);
            ASSERT_EQ(world.cops.ended.size(), 1u);
            EXPECT_EQ(world.cops.ended[0], static_cast<IPursuit*>(p));
            const putest::Inbox::Got* busted = world.inbox->Find(MPerpBusted::kType, AIPursuitPorts::kRacerBusted);
            ASSERT_NE(busted, nullptr);
            EXPECT_EQ(busted->size, 24u);
            uint32_t handle = 0;
            int32_t level = 0;
            std::memcpy(&handle, busted->bytes.data() + 16, 4);
            std::memcpy(&level, busted->bytes.data() + 20, 4);
            EXPECT_EQ(handle, suspect.GetHandle());
            EXPECT_EQ(level, 1);
            // Over: the cops are sent away at every tick.
            EXPECT_GT(cop.ai.flees, 0);
        }
    }
}

TEST(AIPursuitStatistics, ADestroyedCopAlwaysUnspawnsButEarnsABountyOnlyWhileCounting)
{
    for (bool counting : {false, true}) {
        SCOPED_TRACE(counting);
        PursuitWorld world;
        putest::GameStatus game;
        putest::RaceStatus race;
        if (!counting) {
            game.eventMode = 1; // an event runs that keeps the police out
            world.gameplay.game = &game;
            world.gameplay.race = &race;
        }
        Suspect suspect;
        AIPursuit* p = world.Make(&suspect);
        ASSERT_NE(p, nullptr);
        PursuitWorld::Run(p, 1.0f / 60.0f);
        EXPECT_EQ(p->Data().countsStats, counting);
        Cop cop("cop_car_mst_08");
        putest::PursuitVehicleAI ai(cop.Table());
        cop.vehicle.ai = &ai;
        ASSERT_TRUE(p->AddCop(&cop.vehicle));
        cop.damage.destroyed = true;
        ASSERT_TRUE(p->Detach(static_cast<UCOM::IUnknown*>(&cop.vehicle)));
        aitest::Events::Drain();
        const putest::Inbox::Got* unspawn = world.inbox->Find(MUnspawnCop::kType, AIPursuitPorts::kSoundAI);
        ASSERT_NE(unspawn, nullptr);
        EXPECT_EQ(unspawn->size, 24u);
        int32_t param = 0;
        std::memcpy(&param, unspawn->bytes.data() + 20, 4);
        EXPECT_EQ(param, -666);
        const int bounties = world.inbox->Count(MBountyPointUp::kType, AIPursuitPorts::kFrontEnd) +
                             world.inbox->Count(MBountyPointUp::kType, AIPursuitPorts::kGameplay);
        if (!counting) {
            EXPECT_EQ(p->Data().bounty, 0);
            EXPECT_EQ(p->Data().copsDestroyed, 0);
            EXPECT_EQ(bounties, 0);
        } else {
            // 3000 from the cost table, x1.1 for the muscle car.
            EXPECT_EQ(p->Data().lastBounty, 3300);
            EXPECT_EQ(p->Data().bounty, 3300);
            EXPECT_EQ(p->Data().copsDestroyed, 1);
            EXPECT_EQ(bounties, 2);
            const putest::Inbox::Got* up = world.inbox->Find(MBountyPointUp::kType, AIPursuitPorts::kFrontEnd);
            float amount = 0;
            std::memcpy(&amount, up->bytes.data() + 16, 4);
            EXPECT_EQ(amount, 3300.0f);
            EXPECT_EQ(world.gameplay.Last("cops_destroyed_in_pursuit"), 1.0f);
            EXPECT_EQ(p->Data().comboCount, 1);
            // The bounty is part of the cost to the state, with the car that joined (1000).
            EXPECT_EQ(p->CostToState(), 3300 + 1000);
        }
    }
}

TEST(AIPursuitStatistics, TheCostToTheStatePricesEachTallyAndAddsTheSuspectsCosts)
{
    PursuitWorld world;
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    Cop car, heli("cop_hel_fed_01", true);
    ASSERT_TRUE(p->AddCop(&car.vehicle));
    ASSERT_TRUE(p->AddCop(&heli.vehicle));
    PursuitWorld::Run(p, 1.0f / 60.0f);
    p->CountCopDamaged(&car);
    p->CountTrafficHit();
    p->AddCostToState(123);
    EXPECT_EQ(p->Data().copsDamaged, 1);
    EXPECT_EQ(world.gameplay.increments, std::vector<std::string>{"cops_damaged"});
    // heli 5000 + car 1000 + damaged 750 + traffic 300 + the suspect's 123.
    EXPECT_EQ(p->CostToState(), 5000 + 1000 + 750 + 300 + 123);
    const IPursuit::Statistics s = p->GetStatistics();
    EXPECT_EQ(s.copsDeployed, 1);
    EXPECT_EQ(s.costToState, p->CostToState());
    EXPECT_GT(s.duration, 0.0f);
    EXPECT_EQ(world.gameplay.Last("pursuit_length"), p->Data().pursuitLength);
    // The bounty counter the bounty events raise is the pursuit's bounty, part of the cost.
    const int32_t cost = p->CostToState();
    int32_t* counter = static_cast<IPursuit*>(p)->BountyCounter();
    ASSERT_NE(counter, nullptr);
    *counter += 400;
    EXPECT_EQ(p->GetStatistics().bounty, s.bounty + 400);
    EXPECT_EQ(p->CostToState(), cost + 400);
}

TEST(AIPursuitLevelRecord, FieldsAndTablesAreReadOnlyAsFarAsTheRecordHoldsThem)
{
    TestAttributeDatabase db;
    // A level class whose layout ends after the engage radius (192 bytes).
    db.AddClass(AIPursuitLevel::ClassKey(), {{0x1111u, AIPursuitLevelLayout::kEngageRadius}});
    Attrib::Collection* c = db.AddCollection(AIPursuitLevel::ClassKey(), 0x2222u);
    ASSERT_NE(c, nullptr);
    TestAttributeDatabase::SetValue(c, AIPursuitLevelLayout::kEngageRadius, 40.0f);
    TestAttributeDatabase::SetValue(c, AIPursuitLevelLayout::kHeliDelay, 30.0f);
    // A kind table that claims 200 entries of a capacity of 255.
    uint8_t* layout = static_cast<uint8_t*>(c->GetLayout());
    const uint16_t header[4] = {255, 200, 16, 0};
    std::memcpy(layout, header, sizeof header);
    AIPursuitLevel level;
    level.SetCollection(c);
    ASSERT_TRUE(level.IsBound());
    EXPECT_EQ(level.EngageRadius(), 40.0f);
    EXPECT_EQ(level.HeliDelay(), 30.0f);
    EXPECT_EQ(level.CooldownDuration(), 0.0f); // past the class's layout
    EXPECT_EQ(level.HeliSightRange(), 0.0f);
    EXPECT_EQ(level.KindCount(), uint32_t(AIPursuitLevelLayout::kKindCapacity));
    AIPursuitKindEntry e;
    EXPECT_TRUE(level.Kind(7, &e));
    EXPECT_FALSE(level.Kind(8, &e));
    // A count above the capacity reads only the capacity; a wrong element size reads nothing.
    const uint16_t small[4] = {3, 9, 16, 0};
    std::memcpy(layout, small, sizeof small);
    EXPECT_EQ(level.KindCount(), 3u);
    const uint16_t narrow[4] = {8, 8, 4, 0};
    std::memcpy(layout, narrow, sizeof narrow);
    EXPECT_EQ(level.KindCount(), 0u);
    // No formation table, no keyed values: all zero.
    EXPECT_EQ(level.FormationCount(), 0u);
    EXPECT_EQ(level.KeyInt(AIPursuitKeys::kCallOffLimit), 0);
    level.SetCollection(nullptr);
    EXPECT_EQ(level.EngageRadius(), 0.0f);
    EXPECT_EQ(level.KindCount(), 0u);
}

TEST(AIPursuitLevelRecord, TheDemoLevelsHoldTheirKindsAndFormations)
{
    PursuitWorld world;
    Suspect suspect;
    AIPursuit* p = world.Make(&suspect);
    ASSERT_NE(p, nullptr);
    p->SetHeat(3.0f);
    const AIPursuitLevel& level = p->GetLevel();
    ASSERT_EQ(level.KindCount(), 3u);
    AIPursuitKindEntry e;
    ASSERT_TRUE(level.Kind(2, &e));
    EXPECT_EQ(e.vehicleKey, Attrib::StringToKey("cop_hel_fed_01"));
    EXPECT_EQ(e.count, 1);
    ASSERT_EQ(level.FormationCount(), 5u);
    AIPursuitFormationEntry fe;
    ASSERT_TRUE(level.Formation(3, &fe));
    EXPECT_EQ(fe.index, 6);
    EXPECT_EQ(fe.duration, 6.0f);
    EXPECT_EQ(level.CooldownDuration(), 40.0f);
    EXPECT_EQ(p->GetCooldownLength(), 33.0f);
    EXPECT_EQ(level.WaveSize(), 6);
}
