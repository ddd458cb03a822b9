// The pursuit formations: the thirteen as one table (class, car counts, attack, slots with offset,
// aim, order and goal, and their times), the closing in of box in and the rolling blocks, and the
// index outside the table that gives none; then on a pursuit with stand-in police cars: the extra
// cars spread out, a reversing suspect mirrors every formation, box in waits for its second car,
// an attack starts and ends, a slow suspect is surrounded, and the level's tightness is read.
#include "game/ai/AIFormation.h"
#include "game/ai/AIFormationSlots.h"
#include "game/core/UCrc32.h"
#include "tests/game/ai/AIFormationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FormationTableSlot {
    bVector3 offset;
    bVector3 aim;
    int32_t order;
    const char* goal;
};

struct FormationTableRow {
    const char* className;
    int32_t maxCars, minCars;
    bool attacks;
    float tolerance, holdTime, readyTime;
    std::vector<FormationTableSlot> slots;
};

// With the default tightness a = 0.5: box in k = 0.7 - 0.5 a = 0.45, rolling blocks k = 1 - 0.8 a = 0.6,
// both aiming z = 2 - 5 a = -0.5 ahead.
const std::vector<FormationTableRow>& FormationTable()
{
    static const bVector3 none{0, 0, 0};
    static const std::vector<FormationTableRow> rows = {
        {"AIFormationFollow", 6, 1, false, 1.0f, 2.0f, 4.0f,
         {{{-3.5f, 0, 1}, none, 1, nullptr},
          {{3.5f, 0, 1}, none, 1, nullptr},
          {{0, 0, -12}, none, 3, nullptr},
          {{3.5f, 0, -15}, none, 4, nullptr},
          {{-3.5f, 0, -15}, none, 4, nullptr},
          {{0, 0, -17}, none, 5, nullptr}}},
        {"AIChaseUpFront", 2, 1, false, 1.0f, 2.0f, 4.0f, {{{3, 0, 8}, none, 1, nullptr}, {{-4, 0, 1}, none, 2, nullptr}}},
        {"AIChaseDiagonal", 2, 1, false, 1.0f, 2.0f, 4.0f, {{{3, 0, 5}, none, 1, nullptr}, {{-3, 0, -5}, none, 2, nullptr}}},
        {"AIChaseRightTriangle", 3, 1, false, 1.0f, 2.0f, 4.0f,
         {{{3, 0, 12}, none, 1, nullptr}, {{3, 0, 0}, none, 2, nullptr}, {{-8, 0, 0}, none, 3, nullptr}}},
        {"AIChaseTriangle", 3, 1, false, 1.0f, 2.0f, 4.0f,
         {{{0, 0, 13}, none, 1, nullptr}, {{4, 0, -3}, none, 2, nullptr}, {{-4, 0, -3}, none, 3, nullptr}}},
        {"AIChaseReverseTriangle", 3, 1, false, 1.0f, 2.0f, 4.0f,
         {{{4, 0, 13}, none, 1, nullptr}, {{-4, 0, 13}, none, 2, nullptr}, {{0, 0, -8}, none, 3, nullptr}}},
        {"AIFormationBoxIn", 4, 2, true, 1.0f, 2.0f, 2.0f,
         {{{0, 0, 14}, {0, 0, -0.5f}, 1, "AIGoalRam"},
          {{-3.5f, 0, 0}, {-1.575f, 0, 0}, 2, "AIGoalRam"},
          {{3.5f, 0, 0}, {1.575f, 0, 0}, 2, "AIGoalRam"},
          {{0, 0, -7.5f}, {0, 0, -3.375f}, 4, "AIGoalRam"}}},
        {"AIFormationPit", 1, 1, true, 0.5f, 2.0f, 1.2f,
         {{{4, 0, -2.7f}, {-10, 0, -2.7f}, 1, "AIGoalPit"}, {{-4, 0, -2.7f}, {10, 0, -2.7f}, 1, "AIGoalPit"}}},
        {"AIFormationRollingBlockSmall", 4, 2, true, 1.0f, 2.0f, 4.0f,
         {{{0, 0, 14}, {0, 0, -0.5f}, 1, "AIGoalRam"},
          {{-2.5f, 0, 14}, {-1.5f, 0, -0.5f}, 2, "AIGoalRam"},
          {{2.5f, 0, 14}, {1.5f, 0, -0.5f}, 2, "AIGoalRam"},
          {{-5, 0, 14}, {-3, 0, -0.5f}, 3, "AIGoalRam"},
          {{5, 0, 14}, {3, 0, -0.5f}, 3, "AIGoalRam"}}},
        {"AIFormationRollingBlockLarge", 6, 2, true, 1.0f, 2.0f, 4.0f,
         {{{0, 0, 14}, {0, 0, -0.5f}, 1, "AIGoalRam"},
          {{-2.5f, 0, 14}, {-1.5f, 0, -0.5f}, 2, "AIGoalRam"},
          {{2.5f, 0, 14}, {1.5f, 0, -0.5f}, 2, "AIGoalRam"},
          {{-5, 0, 14}, {-3, 0, -0.5f}, 3, "AIGoalRam"},
          {{5, 0, 14}, {3, 0, -0.5f}, 3, "AIGoalRam"},
          {{-7.5f, 0, 14}, {-4.5f, 0, -0.5f}, 4, "AIGoalRam"},
          {{7.5f, 0, 14}, {4.5f, 0, -0.5f}, 4, "AIGoalRam"}}},
        {"AIFormationRamRear", 1, 1, true, 1.0f, 2.0f, 0.1f, {{{0, 0, -13}, {0, 0, 13}, 1, "AIGoalRam"}}},
        {"AIFormationRamSide", 1, 1, true, 1.0f, 2.0f, 0.1f,
         {{{10, 0, 0}, {-10, 0, 0}, 1, "AIGoalRam"}, {{-10, 0, 0}, {10, 0, 0}, 1, "AIGoalRam"}}},
        {"AIFormationRamFront", 1, 1, true, 1.0f, 2.0f, 0.1f, {{{0, 0, 13}, {0, 0, -13}, 1, "AIGoalRam"}}},
    };
    return rows;
}

std::unique_ptr<AIFormation> FormationTableMake(const char* className, AIFormationParams* params)
{
    return std::unique_ptr<AIFormation>(AIFormation::Factory::CreateInstance(UCrc32::HashString(className), params));
}

void FormationTableExpectNear(const bVector3& got, const bVector3& want, const std::string& where)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << where;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << where;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << where;
}

TEST(AIFormation, TheThirteenAsOneTable)
{
    const std::vector<FormationTableRow>& rows = FormationTable();
    ASSERT_EQ(int(rows.size()), AIFormation::kFormationCount);
    for (int index = 0; index < AIFormation::kFormationCount; ++index) {
        const FormationTableRow& row = rows[size_t(index)];
        const std::string where = std::string(row.className);
        ASSERT_STREQ(AIFormation::ClassName(index), row.className);
        AIFormationParams params;
        std::unique_ptr<AIFormation> f = FormationTableMake(row.className, &params);
        ASSERT_NE(f, nullptr) << where;
        EXPECT_STREQ(f->GetName(), row.className);
        EXPECT_EQ(f->GetKey(), UCrc32::HashString(row.className)) << where;
        EXPECT_EQ(f->GetPursuit(), nullptr) << where;
        EXPECT_EQ(f->GetMaxCars(), row.maxCars) << where;
        EXPECT_EQ(f->GetMinCars(), row.minCars) << where;
        EXPECT_EQ(f->Attacks(), row.attacks) << where;
        EXPECT_FLOAT_EQ(f->GetPositionTolerance(), row.tolerance) << where;
        EXPECT_FLOAT_EQ(f->GetHoldTime(), row.holdTime) << where;
        EXPECT_FLOAT_EQ(f->GetReadyTime(), row.readyTime) << where;
        // Before the first update (and after it, with no pursuit: readiness 0) the slots are the base.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(f->GetSlots().size(), row.slots.size()) << where;
            const FormationSlot* s = f->First();
            for (size_t i = 0; i < row.slots.size(); ++i, s = f->Next()) {
                const std::string at = where + " slot " + std::to_string(i) + " pass " + std::to_string(pass);
                ASSERT_NE(s, nullptr) << at;
                EXPECT_EQ(s, &f->GetSlots()[i]) << at;
                FormationTableExpectNear(s->offset, row.slots[i].offset, at);
                FormationTableExpectNear(s->aim, row.slots[i].aim, at);
                EXPECT_EQ(s->order, row.slots[i].order) << at;
                EXPECT_EQ(s->goal, row.slots[i].goal != nullptr ? UCrc32::HashString(row.slots[i].goal) : 0u) << at;
            }
            EXPECT_EQ(s, nullptr) << where;
            EXPECT_EQ(f->Next(), nullptr) << where;
            f->Update(0.1f);
        }
        // First starts the walk again.
        EXPECT_EQ(f->First(), &f->GetSlots()[0]) << where;
    }
}

TEST(AIFormation, AnIndexOutsideTheTableNamesNoFormation)
{
    for (int index : {13, 14, 100, -1, -13})
        EXPECT_EQ(AIFormation::ClassName(index), nullptr) << index;
    EXPECT_EQ(AIFormation::Factory::CreateInstance(0, nullptr), nullptr);
}

TEST(AIFormation, BoxInAndRollingBlocksCloseInAsTheCarsHoldTheirSlots)
{
    // d = w (R - ready) / R + (1 - w); default a = 0.5: box in w = 0.2 a + 0.2 = 0.3, R = 2;
    // rolling blocks w = 0.4 a = 0.2, R = 4.
    struct Case {
        const char* className;
        float weight, readyTime;
    };
    const Case cases[] = {{"AIFormationBoxIn", 0.3f, 2.0f},
                          {"AIFormationRollingBlockSmall", 0.2f, 4.0f},
                          {"AIFormationRollingBlockLarge", 0.2f, 4.0f}};
    for (const Case& c : cases) {
        AIFormationParams params;
        std::unique_ptr<AIFormation> f = FormationTableMake(c.className, &params);
        auto* closing = dynamic_cast<AIFormationClosing*>(f.get());
        ASSERT_NE(closing, nullptr) << c.className;
        EXPECT_FLOAT_EQ(closing->GetTightness(), 0.5f);
        EXPECT_FLOAT_EQ(closing->GetHoldTime(), 2.0f);
        const std::vector<bVector3> aims = [&] {
            std::vector<bVector3> a;
            for (const FormationSlot& s : f->GetSlots())
                a.push_back(s.aim);
            return a;
        }();
        const FormationTableRow* row = nullptr;
        for (const FormationTableRow& r : FormationTable())
            if (std::string(r.className) == c.className)
                row = &r;
        ASSERT_NE(row, nullptr);
        for (float ready : {0.0f, 0.5f * c.readyTime, c.readyTime, c.readyTime - 0.01f}) {
            const float d = c.weight * (c.readyTime - ready) / c.readyTime + (1.0f - c.weight);
            EXPECT_NEAR(closing->ClosingScale(ready), d, 1e-6f) << c.className << " " << ready;
            closing->CloseIn(ready);
            for (size_t i = 0; i < row->slots.size(); ++i) {
                const std::string at = std::string(c.className) + " ready " + std::to_string(ready) + " slot " +
                                       std::to_string(i);
                FormationTableExpectNear(f->GetSlots()[i].offset, row->slots[i].offset * d, at);
                // The aims stay where they were.
                EXPECT_EQ(f->GetSlots()[i].aim, aims[i]) << at;
            }
        }
        // Fully ready: box in stands at 70 % of its base, the rolling blocks at 80 %.
        EXPECT_NEAR(closing->ClosingScale(c.readyTime), 1.0f - c.weight, 1e-6f);
    }
    // The box-in front slot at readiness 1 s: d = 0.3 * 0.5 + 0.7 = 0.85, z = 11.9.
    AIFormationParams params;
    std::unique_ptr<AIFormation> box = FormationTableMake("AIFormationBoxIn", &params);
    static_cast<AIFormationClosing*>(box.get())->CloseIn(1.0f);
    EXPECT_NEAR(box->GetSlots()[0].offset.z, 11.9f, 1e-5f);
    EXPECT_NEAR(box->GetSlots()[1].offset.x, -2.975f, 1e-5f);
    EXPECT_NEAR(box->GetSlots()[3].offset.z, -6.375f, 1e-5f);
}

// ---- on a pursuit ----

const uint32_t kFormationTestRam = UCrc32::HashString("AIGoalRam");
const uint32_t kFormationTestPullOver = UCrc32::HashString("AIGoalPullOver");
const uint32_t kFormationTestPursuit = UCrc32::HashString("AIGoalPursuit");
const uint32_t kFormationTestHeli = UCrc32::HashString("AIGoalHeliPursuit");

void FormationTestExpectOffset(const bVector3& got, float x, float z, const std::string& where)
{
    EXPECT_NEAR(got.x, x, 1e-4f) << where;
    EXPECT_NEAR(got.y, 0.0f, 1e-4f) << where;
    EXPECT_NEAR(got.z, z, 1e-4f) << where;
}

TEST(AIFormationPursuit, CarsBeyondMaxCarsAndCarsThatSeeNothingSpreadOut)
{
    formationtest::LevelSetup setup;
    setup.formationIndex = 1; // chase up front: two cars
    formationtest::Scope s(setup);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.ChooseFormation(1));
    ASSERT_NE(s.pursuit->GetFormation(), nullptr);
    EXPECT_STREQ(s.pursuit->GetFormation()->GetName(), "AIChaseUpFront");
    formationtest::Cop* c0 = s.Join({3, 0, 8});
    formationtest::Cop* c1 = s.Join({-4, 0, 1});
    formationtest::Cop* c2 = s.Join({0, 0, 30});
    formationtest::Cop* c3 = s.Join({0, 0, -30});
    formationtest::Cop* c4 = s.Join({0, 0, 10});
    c4->ai.visible = false;
    formationtest::Cop* heli = s.Join({0, 20, 0});
    heli->vehicle.vehicleClass = UCrc32::HashString("CHOPPER");
    // A support car (it keeps its own goal) stays out of both, whatever its flags say.
    formationtest::Cop* support = s.Join({3, 0, 8.2f});
    support->pursuit.supportGoal = UCrc32::HashString("AIGoalStrategy");
    support->pursuit.inFormation = true;
    for (int pass = 0; pass < 2; ++pass) {
        s.Fly(0.0f);
        // The two slots go to the cars on them.
        for (formationtest::Cop* c : {c0, c1}) {
            EXPECT_TRUE(c->pursuit.inFormation);
            EXPECT_TRUE(c->pursuit.inPosition);
            EXPECT_EQ(c->pursuit.pursuitGoal, 0u);
        }
        FormationTestExpectOffset(c0->ai.targetOffset, 3, 8, "c0");
        FormationTestExpectOffset(c1->ai.targetOffset, -4, 1, "c1");
        // The rest take the spread pattern's first three places: c3 (farthest from the
        // right-hand lane ahead) names it and c2 takes it; then c4 (not seeing the suspect) the
        // middle lane ahead, and c3 the middle lane behind.
        for (formationtest::Cop* c : {c2, c3, c4}) {
            EXPECT_FALSE(c->pursuit.inFormation);
            EXPECT_FALSE(c->pursuit.inPosition);
            EXPECT_EQ(c->pursuit.pursuitGoal, 0u);
            EXPECT_EQ(c->pursuit.attackOffset, (bVector3{0, 0, 0}));
        }
        FormationTestExpectOffset(c2->ai.targetOffset, 3.5f, 25, "c2");
        FormationTestExpectOffset(c4->ai.targetOffset, 0, 25, "c4");
        FormationTestExpectOffset(c3->ai.targetOffset, 0, -25, "c3");
        // The helicopter flies its own goal, once started.
        EXPECT_TRUE(heli->pursuit.inFormation);
        EXPECT_EQ(heli->pursuit.pursuitGoal, kFormationTestHeli);
        EXPECT_EQ(heli->ai.goal, kFormationTestHeli);
        EXPECT_EQ(heli->pursuit.applied, 1);
        EXPECT_EQ(heli->ai.targetOffset, (bVector3{0, 0, 0}));
        EXPECT_TRUE(support->pursuit.inFormation);
        EXPECT_FALSE(support->pursuit.inPosition);
        EXPECT_EQ(support->ai.targetOffset, (bVector3{0, 0, 0}));
        EXPECT_EQ(support->pursuit.applied, 0);
    }
}

TEST(AIFormationPursuit, AReversingSuspectMirrorsEveryFormation)
{
    struct Held {
        bVector3 offset, aim;
        bool inFormation, inPosition;
        uint32_t goal;
    };
    for (int index = 0; index < AIFormation::kFormationCount; ++index) {
        formationtest::LevelSetup setup;
        setup.formationIndex = index;
        formationtest::Scope s(setup);
        ASSERT_TRUE(s.Ready()) << index;
        ASSERT_TRUE(s.ChooseFormation(index)) << index;
        AIFormation* f = s.pursuit->GetFormation();
        ASSERT_NE(f, nullptr) << index;
        ASSERT_STREQ(f->GetName(), AIFormation::ClassName(index));
        // Cars a little off the slots, one more than the formation takes.
        std::vector<bVector3> at;
        for (size_t i = 0; i < f->GetSlots().size() && int(i) <= f->GetMaxCars(); ++i)
            at.push_back(f->GetSlots()[i].offset + bVector3{0.3f * float(i % 2), 0.0f, -0.5f});
        std::vector<formationtest::Cop*> cops;
        for (const bVector3& p : at)
            cops.push_back(s.Join(p));
        auto record = [&] {
            std::vector<Held> h;
            for (formationtest::Cop* c : cops)
                h.push_back(Held{c->ai.targetOffset, c->pursuit.attackOffset, c->pursuit.inFormation,
                                 c->pursuit.inPosition, c->pursuit.pursuitGoal});
            return h;
        };
        s.Fly(0.0f);
        const std::vector<Held> ahead = record();
        int holding = 0;
        for (const Held& h : ahead)
            holding += h.inPosition ? 1 : 0;
        EXPECT_GE(holding, 1) << f->GetName();
        // Backwards, with every car at the mirror image (x and z negated) of its place.
        s.suspect->body.velocity = s.forward * -20.0f;
        for (size_t i = 0; i < cops.size(); ++i)
            s.Place(cops[i], bVector3{-at[i].x, at[i].y, -at[i].z});
        s.Fly(0.0f);
        const std::vector<Held> back = record();
        for (size_t i = 0; i < cops.size(); ++i) {
            const std::string where = std::string(f->GetName()) + " car " + std::to_string(i);
            EXPECT_EQ(back[i].offset, ahead[i].offset) << where;
            EXPECT_EQ(back[i].aim, ahead[i].aim) << where;
            EXPECT_EQ(back[i].inFormation, ahead[i].inFormation) << where;
            EXPECT_EQ(back[i].inPosition, ahead[i].inPosition) << where;
            EXPECT_EQ(back[i].goal, ahead[i].goal) << where;
        }
    }
}

TEST(AIFormationPursuit, BoxInWithOneCarInPositionNeverAttacksAndClosesInMeanwhile)
{
    formationtest::LevelSetup setup;
    setup.formationIndex = 6;
    formationtest::Scope s(setup);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.ChooseFormation(6));
    auto* box = dynamic_cast<AIFormationClosing*>(s.pursuit->GetFormation());
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetName(), "AIFormationBoxIn");
    // A holds the left side slot; B waits 5 m beyond the front slot (out of position).
    formationtest::Cop* a = s.Join({-3.5f, 0, 0});
    formationtest::Cop* b = s.Join({0, 0, 19});
    const float ready = box->GetReadyTime();
    ASSERT_FLOAT_EQ(ready, 2.0f);
    float highest = 0.0f;
    for (int tick = 0; tick < 60; ++tick) {
        const float before = s.pursuit->Data().formationReady;
        s.Fly(0.1f);
        // The slots stand where the readiness before the step puts them.
        const float d = 0.3f * (ready - before) / ready + 0.7f;
        EXPECT_NEAR(box->GetSlots()[0].offset.z, 14.0f * d, 1e-4f) << tick;
        EXPECT_NEAR(box->GetSlots()[1].offset.x, -3.5f * d, 1e-4f) << tick;
        EXPECT_NEAR(box->GetSlots()[3].offset.z, -7.5f * d, 1e-4f) << tick;
        EXPECT_TRUE(a->pursuit.inPosition) << tick;
        EXPECT_FALSE(b->pursuit.inPosition) << tick;
        EXPECT_LT(s.pursuit->Data().attackTime, 0.0f) << tick;
        EXPECT_FALSE(s.pursuit->IsAttacking()) << tick;
        highest = std::max(highest, s.pursuit->Data().formationReady);
        s.ToSlot(a);
    }
    EXPECT_EQ(s.pursuit->Data().formationReady, ready - 0.01f);
    EXPECT_LE(highest, ready - 0.01f);
    EXPECT_EQ(a->pursuit.applied, 0);
    EXPECT_EQ(b->pursuit.applied, 0);
    EXPECT_FLOAT_EQ(a->ai.targetOffset.x, box->GetSlots()[1].offset.x);
    // B comes up to its slot: both hold, the ram starts at once.
    s.ToSlot(b);
    s.Fly(0.1f);
    EXPECT_TRUE(b->pursuit.inPosition);
    EXPECT_TRUE(s.pursuit->IsAttacking());
    EXPECT_EQ(s.pursuit->Data().attackTime, 0.0f);
    for (formationtest::Cop* c : {a, b}) {
        EXPECT_EQ(c->pursuit.applied, 1);
        EXPECT_EQ(c->ai.goal, kFormationTestRam);
    }
    // Each car aims at its slot's aim point (default tightness).
    FormationTestExpectOffset(a->pursuit.attackOffset, -1.575f, 0.0f, "a");
    FormationTestExpectOffset(b->pursuit.attackOffset, 0.0f, -0.5f, "b");
}

TEST(AIFormationPursuit, AnAttackStartsWhenReadyAndEndsAfterItsHoldTime)
{
    formationtest::LevelSetup setup;
    setup.formationIndex = 10; // ram from behind: ready after 0.1 s
    formationtest::Scope s(setup);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.ChooseFormation(10));
    formationtest::Cop* c = s.Join({0.5f, 0, -13.5f});
    const int chasesBefore = c->pursuit.chases;
    s.Fly(0.1f);
    EXPECT_TRUE(c->pursuit.inPosition);
    ASSERT_TRUE(s.pursuit->IsAttacking());
    EXPECT_EQ(c->pursuit.applied, 1);
    EXPECT_EQ(c->ai.goal, kFormationTestRam);
    FormationTestExpectOffset(c->pursuit.attackOffset, 0, 13, "aim");
    FormationTestExpectOffset(c->ai.targetOffset, 0, -13, "slot");
    // The attack runs its 2 s, whatever the car does meanwhile.
    s.Place(c, {0, 0, -40});
    int ticks = 0;
    while (s.pursuit->IsAttacking() && ticks < 100) {
        s.Fly(0.1f);
        ++ticks;
        if (s.pursuit->IsAttacking()) {
            EXPECT_EQ(c->pursuit.applied, 1);
            EXPECT_EQ(c->pursuit.chases, chasesBefore);
        }
    }
    EXPECT_GE(ticks, 20);
    EXPECT_LE(ticks, 22);
    // Ended: back on the chase, the goal cleared, readiness from zero.
    EXPECT_EQ(s.pursuit->Data().attackTime, -1.0f);
    EXPECT_EQ(s.pursuit->Data().formationReady, 0.0f);
    EXPECT_EQ(c->pursuit.pursuitGoal, 0u);
    EXPECT_EQ(c->pursuit.chases, chasesBefore + 1);
    EXPECT_EQ(c->ai.goal, kFormationTestPursuit);
}

TEST(AIFormationPursuit, ASlowSuspectIsSurroundedStartingWithTheCarMostNearlyAhead)
{
    formationtest::LevelSetup setup; // follow; surround below 30 km/h on a 6 m circle
    formationtest::Scope s(setup);
    ASSERT_TRUE(s.Ready());
    ASSERT_NE(s.pursuit->GetFormation(), nullptr);
    ASSERT_STREQ(s.pursuit->GetFormation()->GetName(), "AIFormationFollow");
    formationtest::Cop* left = s.Join({-3.5f, 0, 1});
    formationtest::Cop* right = s.Join({3.5f, 0, 2});
    formationtest::Cop* behind = s.Join({0, 0, -12});
    formationtest::Cop* far = s.Join({70, 0, 0}); // beyond the 60 m reach: it spreads
    // Creeping at 0.5 m/s: the surround faces the suspect's heading.
    s.suspect->body.velocity = s.forward * 0.5f;
    s.Fly(0.1f);
    EXPECT_TRUE(s.pursuit->IsSurrounding());
    EXPECT_FALSE(far->pursuit.inFormation);
    EXPECT_EQ(far->pursuit.applied, 0);
    // Angles: left -1.29, right 1.05, behind pi; the right-hand car is most nearly ahead and
    // takes the point ahead, then round: behind at 120 degrees, left at 240.
    const float r = 6.0f, c120 = std::cos(2.0f * 3.14159265f / 3.0f), s120 = std::sin(2.0f * 3.14159265f / 3.0f);
    FormationTestExpectOffset(right->pursuit.attackOffset, 0, r, "right");
    FormationTestExpectOffset(behind->pursuit.attackOffset, s120 * r, c120 * r, "behind");
    FormationTestExpectOffset(left->pursuit.attackOffset, -s120 * r, c120 * r, "left");
    for (formationtest::Cop* c : {left, right, behind}) {
        EXPECT_EQ(c->pursuit.pursuitGoal, kFormationTestPullOver);
        EXPECT_EQ(c->ai.goal, kFormationTestPullOver);
        EXPECT_EQ(c->pursuit.applied, 1);
    }
    // Off again: the surround ends and every car is back on the chase.
    std::vector<int> chases;
    for (formationtest::Cop* c : {left, right, behind})
        chases.push_back(c->pursuit.chases);
    s.suspect->body.velocity = s.forward * 20.0f;
    s.Fly(0.1f);
    EXPECT_FALSE(s.pursuit->IsSurrounding());
    int i = 0;
    for (formationtest::Cop* c : {left, right, behind}) {
        EXPECT_EQ(c->pursuit.chases, chases[size_t(i++)] + 1);
        EXPECT_EQ(c->pursuit.pursuitGoal, 0u);
        EXPECT_EQ(c->ai.goal, kFormationTestPursuit);
    }
}

TEST(AIFormationPursuit, AnIndexOutsideTheTableLeavesNoFormationAndEveryCarSpreads)
{
    formationtest::LevelSetup setup;
    setup.formationIndex = 13;
    formationtest::Scope s(setup);
    ASSERT_TRUE(s.Ready());
    ASSERT_NE(s.pursuit->GetFormation(), nullptr); // follow until the second choice
    ASSERT_TRUE(s.ChooseFormation(13));
    EXPECT_EQ(s.pursuit->GetFormation(), nullptr);
    formationtest::Cop* a = s.Join({-3.5f, 0, 1});
    formationtest::Cop* b = s.Join({0, 0, -30});
    for (int tick = 0; tick < 5; ++tick)
        s.Fly(0.1f);
    for (formationtest::Cop* c : {a, b}) {
        EXPECT_FALSE(c->pursuit.inFormation);
        EXPECT_FALSE(c->pursuit.inPosition);
        EXPECT_EQ(c->pursuit.applied, 0);
    }
    FormationTestExpectOffset(a->ai.targetOffset, 0, 25, "a");
    FormationTestExpectOffset(b->ai.targetOffset, 0, -25, "b");
    EXPECT_EQ(s.pursuit->Data().formationReady, 0.0f);
    EXPECT_FALSE(s.pursuit->IsAttacking());
    EXPECT_FALSE(s.pursuit->IsSurrounding());
}

TEST(AIFormationPursuit, BoxInAndRollingBlocksReadTheirTightnessAndHoldTimeFromTheLevel)
{
    struct Case {
        int index;
        float tightness, hold;
        bVector3 aim1; // the second slot's aim
    };
    // Box in a = 0.3: k = 0.7 - 0.15 = 0.55, side aim -3.5 k; rolling block a = 0.25: k = 0.8,
    // aim (-2.5 k, 0, 2 - 1.25).
    const Case cases[] = {{6, 0.3f, 3.0f, {-1.925f, 0, 0}}, {8, 0.25f, 1.5f, {-2.0f, 0, 0.75f}},
                          {9, 0.25f, 1.5f, {-2.0f, 0, 0.75f}}};
    for (const Case& c : cases) {
        formationtest::LevelSetup setup;
        setup.formationIndex = c.index;
        setup.boxInTightness = c.index == 6 ? c.tightness : 0.9f;
        setup.boxInHoldTime = c.index == 6 ? c.hold : 9.0f;
        setup.rollingTightness = c.index == 6 ? 0.9f : c.tightness;
        setup.rollingHoldTime = c.index == 6 ? 9.0f : c.hold;
        formationtest::Scope s(setup);
        ASSERT_TRUE(s.Ready());
        ASSERT_TRUE(s.ChooseFormation(c.index));
        auto* f = dynamic_cast<AIFormationClosing*>(s.pursuit->GetFormation());
        ASSERT_NE(f, nullptr) << c.index;
        EXPECT_FLOAT_EQ(f->GetTightness(), c.tightness) << c.index;
        EXPECT_FLOAT_EQ(f->GetHoldTime(), c.hold) << c.index;
        FormationTableExpectNear(f->GetSlots()[1].aim, c.aim1, std::to_string(c.index));
    }
}

} // namespace
