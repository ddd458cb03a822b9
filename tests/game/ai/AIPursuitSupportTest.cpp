// The pursuit's reinforcement decisions: the cap on wanted cars and the kinds it wants, the spawn
// choice, the support request choice, the road-block-or-spikes query, the escalation that stops
// them all, and the balancing that sends surplus cars away.
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitLevel.h"
#include "tests/game/ai/AIPursuitTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using putest::Cop;
using putest::PursuitWorld;

namespace {

using Layout = AIPursuitLevelLayout;

// A suspect that is a player's car while `player` is set.
struct SupportSuspect : putest::Suspect {
    // The pursuit tells a player's car by this entity: the first test below sets `player` and
    // expects IsPlayerSuspect to follow it. Any non-null object will do, so the suspect hands out
    // its own table.
    UCOM::Object* GetEntity() override { return player ? Table() : nullptr; }
    bool player = false;
};

// The cop manager, answering whether another pursuit is active.
struct SupportCopMgr : putest::CopMgr {
    bool IsPursuitActive() override { return active; }
    bool active = false;
};

// A vehicle AI whose goal the test sets.
struct SupportVehicleAI : IVehicleAI {
    explicit SupportVehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    void GetGoalKey(uint32_t* key) const override { *key = goal; }
    IPursuit* GetPursuit() override { return pursuit; }
    void SetPursuit(IPursuit* p) override { pursuit = p; }
    uint32_t goal = 0;
    IPursuit* pursuit = nullptr;
};

// A cop car whose vehicle also carries a vehicle AI, so that a test can give it a goal such as
// fleeing. The name decides the kind the pursuit counts it under, and `heli` marks it as a
// helicopter independently of that name.
struct SupportCop : Cop {
    explicit SupportCop(const char* name = "cop_car_mid_05", bool heli = false) : Cop(name, heli), vehicleAI(Table())
    {
        // This pointer leads back into the same object. A copied SupportCop would still point at
        // the AI of the one it was copied from, so the tests build their cops in place and hand
        // out addresses only.
        vehicle.ai = &vehicleAI;
    }
    SupportVehicleAI vehicleAI;
};

// The demo's records with every level edited by `edit`.
template <class Edit>
nrtools::DemoPursuitSpec SupportSpecWith(Edit edit)
{
    nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
    // The levels are taken by reference, since `edit` must change the stored records. Every level
    // gets the same values, so a test's settings hold whatever heat its pursuit runs at.
    for (auto& level : spec.levels)
        edit(level);
    return spec;
}

void SupportSetFloat(nrtools::DemoPursuitLevelSpec& l, uint16_t at, float v)
{
    // An offset already in the list is overwritten, which keeps one value per offset when the
    // demo's records or an earlier call have set it. Appending blindly would leave two values for
    // the same field.
    for (auto& [offset, value] : l.floats)
        if (offset == at) {
            value = v;
            return;
        }
    l.floats.emplace_back(at, v);
}

// Integers have a list of their own, so a field has to be set through the function that matches
// its type; this one does not look among the floats.
void SupportSetInt(nrtools::DemoPursuitLevelSpec& l, uint16_t at, int32_t v)
{
    for (auto& [offset, value] : l.ints)
        if (offset == at) {
            value = v;
            return;
        }
    l.ints.emplace_back(at, v);
}

int32_t SupportWanted(const AIPursuit& p, const char* name)
{
    // A kind that is missing from the list and one listed with a count of 0 both come back as 0. A
    // test that must tell them apart looks at the size of WantedKinds as well.
    for (const auto& [key, n] : p.WantedKinds())
        if (key == Attrib::StringToKey(name))
            return n;
    return 0;
}

// A pursuit of `suspect` whose suspect is seen, a minute into the chase, with its timers run out.
AIPursuit* SupportPursuit(PursuitWorld& world, SupportSuspect& suspect, float heat = 3.0f)
{
    AIPursuit* p = world.Make(&suspect);
    if (p == nullptr)
        return nullptr;
    // The heat is set first and the fields after it, so the values below stand whatever SetHeat
    // leaves behind.
    p->SetHeat(heat);
    AIPursuit::Fields& f = p->MutableData();
    f.heatFixed = false;
    f.pursuitLength = 60.0f;
    // Far beyond the 60 s already run, so no pursuit escalates unless a test lowers this, as the
    // escalation test does with 50.
    f.escalateAfter = 1000.0f;
    // A timer has run out only once it is below 0. At exactly 0 it still blocks, which the cases
    // "spawn timer at 0" and "pause" check, so -1 is used here instead of 0.
    f.spawnTimer = f.heliTimer = f.requestTimer = f.supportTimer = -1.0f;
    f.seen = true;
    return p;
}

} // namespace

// ---- the cap on wanted cars ----

TEST(AIPursuitSupportCap, APlayerSuspectLiftsTheCapOnWantedCars)
{
    // Two kinds of 30 and 20 cars; a wave as large and a cooldown allowance of a million.
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_car_mid_05", 30, 100.0f}, {"cop_car_mst_08", 20, 100.0f}, {"cop_hel_fed_01", 1, 0.0f}};
        // The wave equals the 30 + 20 cars listed, so it lets a player's pursuit have the full
        // counts: round(50·30/50) = 30, then round(20·20/20) = 20. In cooldown the allowance of a
        // million is shared out the same way, 600000 and 400000.
        SupportSetInt(l, Layout::kWaveSize, 50);
        SupportSetInt(l, Layout::kCooldownKindLimit, 1000000);
    }));
    struct Case {
        bool player, otherPursuit;
        // Without a player the cap is 3, and another active pursuit lowers it to 2. With a player
        // the other pursuit makes no difference.
        int32_t cap;
        int32_t mid, mst;           // wanted while pursuing: the wave bounds a player's cars
        int32_t coolMid, coolMst;   // wanted in cooldown: only the cap bounds them
    };
    const Case cases[] = {
        {true, false, 2147483645, 30, 20, 600000, 400000},
        {true, true, 2147483645, 30, 20, 600000, 400000},
        // 3 cars: round(3·30/50) = 2, then round(1·20/20) = 1.
        {false, false, 3, 2, 1, 2, 1},
        // 2 cars: round(2·30/50) = 1, then round(1·20/20) = 1.
        {false, true, 2, 1, 1, 1, 1},
    };
    SupportCopMgr manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " other pursuit " << c.otherPursuit);
        SupportSuspect suspect;
        suspect.player = c.player;
        manager.active = c.otherPursuit;
        AIPursuit* p = SupportPursuit(world, suspect);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->IsPlayerSuspect(), c.player);
        EXPECT_EQ(p->WantedCap(), c.cap);
        EXPECT_EQ(SupportWanted(*p, "cop_car_mid_05"), c.mid);
        EXPECT_EQ(SupportWanted(*p, "cop_car_mst_08"), c.mst);
        // The helicopter is wanted with its listed count whatever the cap.
        EXPECT_EQ(SupportWanted(*p, "cop_hel_fed_01"), 1);
        // The same pursuit is moved into cooldown, where the wave no longer counts. The player's
        // numbers jump from 30 and 20 to the large shares, while the others stay at what the cap
        // of 3 or 2 allows.
        p->MutableData().state = IPursuit::Cooldown;
        EXPECT_EQ(SupportWanted(*p, "cop_car_mid_05"), c.coolMid);
        EXPECT_EQ(SupportWanted(*p, "cop_car_mst_08"), c.coolMst);
        // The suspect lives for one pass of the loop, so its pursuit has to be deleted before the
        // pass ends; it would otherwise refer to a suspect that is gone.
        world.Delete(p);
    }
}

TEST(AIPursuitSupportCap, TheWaveLeftBoundsTheCarsAndKindsThatGetNoneAreNotWanted)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_car_mid_05", 3, 100.0f}, {"cop_car_mst_08", 1, 100.0f}};
        // One more than the 3 + 1 cars listed. What is left of the wave is this size less
        // waveUsed: 5 - 4 = 1 below, then 5 - 9 = -4, which must count as nothing and not as a
        // negative share.
        SupportSetInt(l, Layout::kWaveSize, 5);
    }));
    SupportSuspect suspect;
    // A player's suspect lifts the cap, which leaves the wave as the one bound under test.
    suspect.player = true;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    // One car of the wave left: round(1·3/4) = 1 of the first kind, none of the second.
    p->MutableData().waveUsed = 4;
    EXPECT_EQ(SupportWanted(*p, "cop_car_mid_05"), 1);
    // The size shows that the second kind is left out altogether; a listed count of 0 would make
    // the list two long.
    EXPECT_EQ(p->WantedKinds().size(), 1u);
    // A wave used up (or overdrawn) wants nothing.
    p->MutableData().waveUsed = 9;
    EXPECT_TRUE(p->WantedKinds().empty());
}

// ---- the spawn choice ----

TEST(AIPursuitSpawnChoice, WithEveryWantedKindPresentNothingIsSpawnedAndNoneIsStillWanted)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_car_mid_05", 2, 100.0f}, {"cop_car_mst_08", 1, 0.0f}};
        // Negative delays keep the spawn timer below 0 when a choice restarts it, so the test can
        // draw hundreds of times in a row without resetting it.
        SupportSetFloat(l, Layout::kSpawnDelayFirst, -1.0f);
        SupportSetFloat(l, Layout::kSpawnDelayLater, -1.0f);
    }));
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    const uint32_t mid = Attrib::StringToKey("cop_car_mid_05"), mst = Attrib::StringToKey("cop_car_mst_08");
    // Nothing present: both kinds come up (a weight of 0 reads as 100).
    std::map<uint32_t, int> drawn;
    // Equal weights give each kind about 100 of the 200 draws. The standard deviation is about 7,
    // so the bound of 60 lies more than five deviations below and a chance failure is very
    // unlikely.
    for (int i = 0; i < 200; ++i)
        ++drawn[p->GetSpawnKind()];
    // The choice itself refreshes stillWanted: 2 + 1 cars are missing. Drawing a kind does not
    // lower it, as no car has joined yet; AddCop is what makes a car count as present.
    EXPECT_EQ(p->Data().stillWanted, 3);
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_GT(drawn[mid], 60);
    EXPECT_GT(drawn[mst], 60);
    // Both cars of the first kind present: only the second is still wanted.
    SupportCop a, b, c("cop_car_mst_08");
    ASSERT_TRUE(p->AddCop(&a.vehicle));
    ASSERT_TRUE(p->AddCop(&b.vehicle));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p->GetSpawnKind(), mst);
    EXPECT_EQ(p->Data().stillWanted, 1);
    ASSERT_TRUE(p->AddCop(&c.vehicle));
    // A kind of 0 means that nothing is to be spawned.
    EXPECT_EQ(p->GetSpawnKind(), 0u);
    EXPECT_EQ(p->Data().stillWanted, 0);
}

TEST(AIPursuitSpawnChoice, NothingIsChosenWhileTheSpawnTimerRunsTheMeterHoldsOrThePursuitIsOver)
{
    PursuitWorld world;
    struct Case {
        const char* what;
        void (*set)(AIPursuit::Fields&);
    };
    const Case cases[] = {
        {"spawn timer at 0", [](AIPursuit::Fields& f) { f.spawnTimer = 0.0f; }},
        {"over", [](AIPursuit::Fields& f) { f.over = true; }},
        {"heat may not rise", [](AIPursuit::Fields& f) { f.heatMayRise = false; }},
        {"meter held", [](AIPursuit::Fields& f) { f.meter.held = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SupportSuspect suspect;
        AIPursuit* p = SupportPursuit(world, suspect);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->GetSpawnKind(), 0u);
        c.set(p->MutableData());
        EXPECT_EQ(p->GetSpawnKind(), 0u);
        world.Delete(p);
    }
}

TEST(AIPursuitSpawnChoice, AHelicopterKindWaitsForTheHelicopterDelayAndTheSupportMinimum)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_hel_fed_01", 1, 0.0f}};
        l.support.minimumLength = 20.0f;
        // With the chance at 100, a refusal below can come only from the helicopter delay or the
        // support minimum, not from a draw.
        SupportSetFloat(l, Layout::kHeliChance, 100.0f);
    }));
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->SupportMinimumLength(), 20.0f);
    AIPursuit::Fields& f = p->MutableData();
    // Wanted, but its weight is 0 until the helicopter is allowed.
    f.heliTimer = 1.0f;
    EXPECT_EQ(p->GetSpawnKind(), 0u);
    // Wanted and choosable are separate: the helicopter is counted as missing although the choice
    // has just returned none.
    EXPECT_EQ(f.stillWanted, 1);
    f.heliTimer = -1.0f;
    // Exactly at the minimum is still too short; the length has to exceed 20, so 20.5 is the first
    // value here that lets the helicopter through.
    f.pursuitLength = 20.0f;
    EXPECT_EQ(p->GetSpawnKind(), 0u);
    f.pursuitLength = 20.5f;
    EXPECT_EQ(p->GetSpawnKind(), AIPursuit::HelicopterKind());
    EXPECT_TRUE(AIPursuit::IsHelicopterKind(Attrib::StringToKey("cop_hel_fed_01")));
    EXPECT_FALSE(AIPursuit::IsHelicopterKind(Attrib::StringToKey("cop_car_mid_05")));
}

TEST(AIPursuitSpawnChoice, AfterCooldownAnUnseenSuspectMayCallTheHelicopterByTheLevelChance)
{
    struct Case {
        float chance;
        bool seen;
        bool wanted;
    };
    // A chance of 100 comes up whatever is drawn and one of -1 cannot, so the draw has no say in
    // the results. The middle case shows that a seen suspect rules the helicopter out even at 100.
    const Case cases[] = {{100.0f, false, true}, {100.0f, true, false}, {-1.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chance " << c.chance << " seen " << c.seen);
        PursuitWorld world(SupportSpecWith([&c](nrtools::DemoPursuitLevelSpec& l) {
            // No helicopter is listed, so one can come up only through the call made after
            // cooldown. The two listed cars give the choice something else to return in the other
            // cases.
            l.kinds = {{"cop_car_mid_05", 2, 100.0f}};
            SupportSetFloat(l, Layout::kHeliChance, c.chance);
        }));
        SupportSuspect suspect;
        AIPursuit* p = SupportPursuit(world, suspect);
        ASSERT_NE(p, nullptr);
        AIPursuit::Fields& f = p->MutableData();
        // This flag is separate from `state`, which the test leaves alone. The spawn choice clears
        // it whether or not the helicopter is called, so the chance is tried once for each time
        // the flag is set.
        f.inCooldown = true;
        f.seen = c.seen;
        const uint32_t kind = p->GetSpawnKind();
        EXPECT_FALSE(f.inCooldown);
        EXPECT_EQ(f.heliWanted, c.wanted);
        EXPECT_EQ(kind == AIPursuit::HelicopterKind(), c.wanted);
    }
}

// ---- the support request ----

TEST(AIPursuitSupportRequest, ATimedStrategyEntryBlocksFurtherTriesForTheLevelEvenWhenItsChanceFailed)
{
    // The first entry is due at once but never comes up; the second is sure but due at 90 s.
    auto edit = [](bool withFailing) {
        // The inner lambda is used after the outer one has returned, so it must copy
        // `withFailing`. A reference to that parameter would dangle by the time the levels are
        // edited.
        return [withFailing](nrtools::DemoPursuitLevelSpec& l) {
            l.support.minimumLength = 10.0f;
            l.support.strategies.clear();
            if (withFailing)
                l.support.strategies.push_back({5, 0, 30.0f, 0, 0.0f});
            // The entry's kind comes first, its third value becomes the request's timer, and the
            // last two are its chance and the length at which it is due. At 60 s this one is not
            // yet due.
            l.support.strategies.push_back({7, 0, 40.0f, 100, 90.0f});
            // A road block of weight 0 cannot be drawn, so whether a request comes back depends on
            // the strategies alone.
            l.support.roadBlocks = {{1, 0, 20.0f}};
        };
    };
    for (bool withFailing : {true, false}) {
        SCOPED_TRACE(withFailing ? "with a failing entry" : "without");
        PursuitWorld world(SupportSpecWith(edit(withFailing)));
        SupportSuspect suspect;
        AIPursuit* p = SupportPursuit(world, suspect);
        ASSERT_NE(p, nullptr);
        AIPursuit::Fields& f = p->MutableData();
        // With the failing entry, 0 s is already past, its chance of 0 fails and the block is set.
        // Without it nothing is due at 60 s, so nothing is tried and the block stays off. The 10 s
        // between choices start in both cases.
        EXPECT_EQ(p->GetSupportRequest(), nullptr);
        EXPECT_EQ(f.requestBlocked, withFailing);
        EXPECT_EQ(f.requestTimer, 10.0f);
        // Within the 10 s between choices nothing is chosen.
        f.pursuitLength = 95.0f;
        EXPECT_EQ(p->GetSupportRequest(), nullptr);
        f.requestTimer = -1.0f;
        PursuitSupportRequest* r = p->GetSupportRequest();
        if (withFailing) {
            // The second entry is now due and sure, at 95 s against 90, yet it is not tried: the
            // block outlasts the timer that was just reset.
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(f.strategy.state, PursuitSupportRequest::Idle);
        } else {
            // The request is a member of the pursuit's fields, not a new object. The caller does
            // not own it, and a later request reuses the same place.
            ASSERT_EQ(r, &f.strategy);
            EXPECT_EQ(r->state, PursuitSupportRequest::Waiting);
            EXPECT_EQ(r->StrategyKind(), 7);
            EXPECT_EQ(r->timer, 40.0f);
            // A successful try blocks the level just as a failed one does.
            EXPECT_TRUE(f.requestBlocked);
        }
        // A new level lifts the block.
        f.maxHeat = 5.0f;
        // The pursuit was made at heat 3, so 4 is another level. The ceiling is raised to 5
        // beforehand to leave room for it.
        p->ApplyHeat(4.0f);
        EXPECT_FALSE(f.requestBlocked);
    }
}

TEST(AIPursuitSupportRequest, ARoadBlockEntryIsChosenByWeightAndTheWaitingRequestComesBackUnchanged)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.support.minimumLength = 10.0f;
        // Due at 500 s, so at 60 s it is not tried and the choice goes on to the road blocks.
        l.support.strategies = {{5, 0, 30.0f, 0, 500.0f}};
        // A weight of 0 means that the entry cannot be drawn here, unlike the 0 of a wanted kind,
        // which reads as 100. Only kind 3 can therefore come up, and the result needs no luck.
        l.support.roadBlocks = {{4, 0, 20.0f}, {3, 100, 25.0f}};
    }));
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    AIPursuit::Fields& f = p->MutableData();
    PursuitSupportRequest* r = p->GetSupportRequest();
    ASSERT_EQ(r, &f.strategy);
    EXPECT_EQ(r->state, PursuitSupportRequest::Waiting);
    EXPECT_EQ(r->RoadBlockKind(), 3);
    // A request holds either a strategy or a road block; the entry that does not apply stays null.
    EXPECT_EQ(r->strategyEntry, nullptr);
    EXPECT_EQ(r->timer, 25.0f);
    // Choosing a road block also starts the pause of ChooseRoadBlockOrSpikes, so the two ways of
    // asking for one do not follow on each other at once.
    EXPECT_EQ(f.supportTimer, 15.0f);
    PursuitRoadBlockEntry e;
    ASSERT_TRUE(r->GetRoadBlockEntry(&e));
    EXPECT_EQ(e.weight, 100);
    // Until it ends it is returned as it is.
    r->state = PursuitSupportRequest::Active;
    EXPECT_EQ(p->GetSupportRequest(), r);
    EXPECT_EQ(r->RoadBlockKind(), 3);
    // Not while the suspect is unseen, the pursuit over or the meter held.
    f.seen = false;
    // These conditions come before the request in hand, so a caller can be given null while a
    // request is still active.
    EXPECT_EQ(p->GetSupportRequest(), nullptr);
    f.seen = true;
    f.meter.held = true;
    EXPECT_EQ(p->GetSupportRequest(), nullptr);
    f.meter.held = false;
    // Ending it leaves it idle and empty.
    p->EndSupportRequest();
    // `r` may still be read because the request is part of the fields: ending it resets it in
    // place.
    EXPECT_EQ(r->state, PursuitSupportRequest::Idle);
    EXPECT_EQ(r->roadBlockEntry, nullptr);
    EXPECT_EQ(r->RoadBlockKind(), 0);
    // Before the support minimum nothing is chosen.
    f.requestTimer = -1.0f;
    f.pursuitLength = 9.0f;
    EXPECT_EQ(p->GetSupportRequest(), nullptr);
}

// ---- escalation ----

TEST(AIPursuitEscalation, AfterEscalationTheSpawnChoiceTheSupportRequestAndTheRoadBlockQueryStop)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_car_mid_05", 2, 100.0f}};
        l.support.minimumLength = 10.0f;
        l.support.strategies = {{5, 0, 30.0f, 0, 500.0f}};
        // The strategy is not due and the road block has no weight, so the first request returns
        // null in all three cases. What differs between them is only whether that call escalates
        // the pursuit.
        l.support.roadBlocks = {{1, 0, 20.0f}};
    }));
    struct Case {
        const char* what;
        bool fixed;
        bool policeEvent;
        bool escalates;
        // Escalation ends at 4, the ceiling of 3 plus the step of 1, not at the running heat of 2
        // plus 1. Heat fixed from outside still escalates, and so stops the reinforcements, but
        // keeps its value.
        float heat; // after the request
    };
    // The demo's escalation step is 1; the pursuit runs at heat 2 below a ceiling of 3.
    const Case cases[] = {
        {"free roam", false, false, true, 4.0f},
        {"heat fixed from outside", true, false, true, 2.0f},
        {"police event", false, true, false, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct PoliceRace : putest::RaceStatus {
            bool HasCops() override { return true; }
        } police;
        world.gameplay.race = c.policeEvent ? static_cast<IRaceStatus*>(&police) : nullptr;
        SupportSuspect suspect;
        AIPursuit* p = SupportPursuit(world, suspect, 2.0f);
        ASSERT_NE(p, nullptr);
        AIPursuit::Fields& f = p->MutableData();
        f.maxHeat = 3.0f;
        f.heatFixed = c.fixed;
        // Already passed at 60 s, so the pursuit escalates at the first chance. That happens
        // inside GetSupportRequest: the spawn choice before it still finds a kind.
        f.escalateAfter = 50.0f;
        EXPECT_NE(p->GetSpawnKind(), 0u);
        EXPECT_EQ(p->GetSupportRequest(), nullptr);
        EXPECT_EQ(f.heatMayRise, !c.escalates);
        EXPECT_EQ(f.heat, c.heat);
        EXPECT_EQ(f.requestTimer, 10.0f);
        // Both timers are run out again, so that in the escalated cases a refusal cannot be put
        // down to a wait.
        f.requestTimer = -1.0f;
        f.spawnTimer = -1.0f;
        if (c.escalates) {
            EXPECT_EQ(p->GetSpawnKind(), 0u);
            EXPECT_EQ(p->GetSupportRequest(), nullptr);
            EXPECT_EQ(f.requestTimer, -1.0f); // not even tried
            EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 0);
            EXPECT_EQ(f.supportTimer, -1.0f);
        } else {
            EXPECT_NE(p->GetSpawnKind(), 0u);
            // The answer is ignored, as it belongs to an earlier draw. A restarted pause is enough
            // to show that the query went through.
            p->ChooseRoadBlockOrSpikes();
            EXPECT_GE(f.supportTimer, 8.0f);
        }
        // `police` ends with this pass of the loop, so the world must not keep pointing at it.
        world.gameplay.race = nullptr;
        world.Delete(p);
    }
}

// ---- the road-block-or-spikes query ----

TEST(AIPursuitRoadBlockQuery, TheAnswerIsTheDrawOfThePreviousQuery)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.support.minimumLength = 10.0f;
        SupportSetFloat(l, Layout::kRoadBlockChanceSeen, 100.0f);
        SupportSetFloat(l, Layout::kRoadBlockChanceRange, 300.0f);
        SupportSetFloat(l, Layout::kRoadBlockChanceScale, 100.0f);
    }));
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    AIPursuit::Fields& f = p->MutableData();
    // Nothing has been drawn before, so the first answer is 0 even though the chance of 100 makes
    // its own draw succeed. That draw is kept in roadBlockDue for the next query.
    EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 0);
    EXPECT_TRUE(f.roadBlockDue);
    EXPECT_GE(f.supportTimer, 8.0f);
    EXPECT_LT(f.supportTimer, 12.0f);
    // Not again until the pause has run out.
    EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 0);
    EXPECT_TRUE(f.roadBlockDue);
    f.supportTimer = -1.0f;
    // This answers the first query's draw and, as the suspect is still seen, draws another road
    // block. The next query therefore answers 4 although its own draw, made unseen at 300 m,
    // fails; that failure shows one query later as 0.
    EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 4);
    // Unseen, 300 m or more from where it was last seen: no chance left.
    f.seen = false;
    f.lastSeen = bVector3{300.0f, 0.0f, 0.0f};
    f.supportTimer = -1.0f;
    EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 4);
    EXPECT_FALSE(f.roadBlockDue);
    f.supportTimer = -1.0f;
    EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 0);
}

TEST(AIPursuitRoadBlockQuery, NoQueryDrawsOverInCooldownOrBeforeTheSupportMinimum)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.support.minimumLength = 10.0f;
        SupportSetFloat(l, Layout::kRoadBlockChanceSeen, 100.0f);
    }));
    struct Case {
        const char* what;
        void (*set)(AIPursuit::Fields&);
    };
    const Case cases[] = {
        {"over", [](AIPursuit::Fields& f) { f.over = true; }},
        {"cooldown", [](AIPursuit::Fields& f) { f.state = IPursuit::Cooldown; }},
        {"pause", [](AIPursuit::Fields& f) { f.supportTimer = 0.0f; }},
        {"too short", [](AIPursuit::Fields& f) { f.pursuitLength = 9.5f; }},
        {"meter held", [](AIPursuit::Fields& f) { f.meter.held = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SupportSuspect suspect;
        AIPursuit* p = SupportPursuit(world, suspect);
        ASSERT_NE(p, nullptr);
        // A draw is left waiting, so a query that got past the conditions would answer 4 and draw
        // again. The 0, the kept draw and the unchanged pause together show that it stopped before
        // doing either.
        p->MutableData().roadBlockDue = true;
        c.set(p->MutableData());
        // Read after the case has made its change, since the "pause" case sets this very timer.
        const float pause = p->Data().supportTimer;
        EXPECT_EQ(p->ChooseRoadBlockOrSpikes(), 0);
        EXPECT_TRUE(p->Data().roadBlockDue);
        EXPECT_EQ(p->Data().supportTimer, pause);
        world.Delete(p);
    }
}

// ---- balancing ----

TEST(AIPursuitBalance, TheTwoFarthestCarsOfAKindLeaveAndTwoSeeingCarsStay)
{
    struct Case {
        const char* what;
        int32_t n;
        float distances[4];
        bool sees[4];
        bool flees[4];
    };
    // The score is the distance plus 40 for a car that does not see the suspect. In "none far
    // enough" the best is 100 + 40 = 140, which is not above the limit. In "two farthest" the car
    // at 120 scores 160 and would qualify, but 340 and 240 come first and only two are asked for.
    const Case cases[] = {
        // Unseen cars count 40 m farther; only scores above 140 m go.
        {"two farthest", 2, {50, 120, 200, 300}, {false, false, false, false}, {false, false, true, true}},
        {"one asked", 1, {50, 120, 200, 300}, {false, false, false, false}, {false, false, false, true}},
        {"none far enough", 2, {50, 60, 100, 90}, {false, false, false, false}, {false, false, false, false}},
        // Three see the suspect: one of them may go, the second must stay.
        {"seeing cars", 2, {50, 60, 200, 300}, {true, false, true, true}, {false, false, false, true}},
        {"two seeing", 2, {50, 60, 200, 300}, {false, false, true, true}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PursuitWorld world;
        SupportSuspect suspect;
        AIPursuit* p = SupportPursuit(world, suspect);
        ASSERT_NE(p, nullptr);
        SupportCop cops[4];
        SupportCop other("cop_car_mst_08"); // another kind, farthest of all
        other.body.position = bVector3{0.0f, 0.0f, 900.0f};
        ASSERT_TRUE(p->AddCop(&other.vehicle));
        for (int i = 0; i < 4; ++i) {
            cops[i].body.position = bVector3{c.distances[i], 0.0f, 0.0f};
            // A time of 0 since the last sighting makes the car one that sees the suspect; 3 s
            // makes it one that does not.
            cops[i].ai.sinceSeen = c.sees[i] ? 0.0f : 3.0f;
            ASSERT_TRUE(p->AddCop(&cops[i].vehicle));
        }
        p->DismissKind(Attrib::StringToKey("cop_car_mid_05"), c.n);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cops[i].ai.flees, c.flees[i] ? 1 : 0) << i;
        EXPECT_EQ(other.ai.flees, 0);
    }
}

TEST(AIPursuitBalance, CarsAlreadyFleeingHelicoptersAndSupportCarsAreNotSentAgain)
{
    PursuitWorld world;
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    // The helicopter carries the car's name on purpose. It falls under the kind being dismissed,
    // so it must be spared for being a helicopter and not for having another key.
    SupportCop fleeing, far, support, heli("cop_car_mid_05", true);
    fleeing.vehicleAI.goal = UCrc32::Constant("AIGoalFleePursuit");
    support.ai.supportGoal = UCrc32::Constant("AIGoalPursuit");
    for (SupportCop* c : {&fleeing, &far, &support, &heli}) {
        c->body.position = bVector3{500.0f, 0.0f, 0.0f};
        ASSERT_TRUE(p->AddCop(&c->vehicle));
    }
    // One already flees: with n = 1 nobody else goes; with n = 2 the far car goes.
    p->DismissKind(Attrib::StringToKey("cop_car_mid_05"), 1);
    // The number asked for includes cars that are already leaving: 1 - 1 = 0 more here, and 2 - 1
    // = 1 with the next call.
    EXPECT_EQ(far.ai.flees, 0);
    p->DismissKind(Attrib::StringToKey("cop_car_mid_05"), 2);
    EXPECT_EQ(far.ai.flees, 1);
    EXPECT_EQ(fleeing.ai.flees, 0);
    EXPECT_EQ(support.ai.flees, 0);
    EXPECT_EQ(heli.ai.flees, 0);
}

TEST(AIPursuitBalance, ASurplusKindSendsAtMostTwoCarsAway)
{
    // Three cars wanted of one kind, five present and far away.
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        l.kinds = {{"cop_car_mid_05", 3, 100.0f}};
        // Larger than the 3 cars listed, so the wave does not reduce the wanted count; it stays at
        // 3 and the surplus is 5 - 3 = 2.
        SupportSetInt(l, Layout::kWaveSize, 10);
    }));
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    SupportCop cops[5];
    for (int i = 0; i < 5; ++i) {
        // Spread from 200 to 240 m, all beyond the 140 limit even without the 40 for not seeing,
        // so distance does not hold any car back and the order of leaving is clear: the last two
        // go first.
        cops[i].body.position = bVector3{200.0f + 10.0f * float(i), 0.0f, 0.0f};
        ASSERT_TRUE(p->AddCop(&cops[i].vehicle));
    }
    ASSERT_EQ(SupportWanted(*p, "cop_car_mid_05"), 3);
    p->BalanceKinds();
    int fled = 0;
    for (const SupportCop& c : cops)
        fled += c.ai.flees;
    EXPECT_EQ(fled, 2);
    EXPECT_EQ(cops[4].ai.flees, 1);
    EXPECT_EQ(cops[3].ai.flees, 1);
}

TEST(AIPursuitBalance, AnUnseenSuspectSendsTheCarsOfARoadBlockRequestHome)
{
    PursuitWorld world(SupportSpecWith([](nrtools::DemoPursuitLevelSpec& l) {
        // The single road block has a weight and no strategy competes with it, so the request is
        // certain to be this one.
        l.support.roadBlocks = {{2, 100, 25.0f}};
        l.support.strategies.clear();
    }));
    SupportSuspect suspect;
    AIPursuit* p = SupportPursuit(world, suspect);
    ASSERT_NE(p, nullptr);
    PursuitSupportRequest* r = p->GetSupportRequest();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->RoadBlockKind(), 2);
    SupportCop a, b, plain;
    for (SupportCop* c : {&a, &b}) {
        c->ai.supportGoal = UCrc32::Constant("AIGoalPursuit");
        // The request keeps a list of the vehicles serving it, and the test fills it by hand.
        // `plain` joins the pursuit without being on the list, to show that being in the pursuit
        // is not enough to be sent home.
        r->vehicles.push_back(&c->vehicle);
    }
    for (SupportCop* c : {&a, &b, &plain})
        ASSERT_TRUE(p->AddCop(&c->vehicle));
    r->state = PursuitSupportRequest::Active;
    AIPursuit::Fields& f = p->MutableData();
    // Seen: the request stands.
    p->BalanceKinds();
    EXPECT_EQ(a.ai.flees, 0);
    EXPECT_EQ(r->state, PursuitSupportRequest::Active);
    f.seen = false;
    // Losing sight of the suspect ends the request as part of balancing: its cars are told to
    // flee, their support goals are cleared, and the request goes back to idle with an empty list.
    p->BalanceKinds();
    EXPECT_EQ(a.ai.flees, 1);
    EXPECT_EQ(b.ai.flees, 1);
    EXPECT_EQ(plain.ai.flees, 0);
    EXPECT_EQ(r->state, PursuitSupportRequest::Idle);
    EXPECT_TRUE(r->vehicles.empty());
    // Their support goal is gone.
    EXPECT_EQ(a.ai.supportGoal, 0u);
}
