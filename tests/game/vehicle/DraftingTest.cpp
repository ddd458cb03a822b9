// Drafting: the zone behind each car, the records one car keeps of drafting behind the others, the
// draft amount and the pull toward the car ahead, and a seeded convoy through the physics tick's
// drafting pass checked against a direct evaluation of the zone rules.
#include "game/vehicle/Drafting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "game/engine/events/targets/SimInterfaces.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "game/physics/PhysicsTick.h"

namespace {

constexpr float kDraftMass = 1400.0f;
constexpr bVector3 kUp{0, 1, 0};
constexpr bVector3 kNorth{0, 0, 1};

// A leader at the origin heading north at `speed`, its zones settled behind it.
DraftZones Leader(float speed, const bVector3& position = {0, 0, 0})
{
    DraftZones z;
    for (int i = 0; i < 60; ++i)
        z.Update(position, bVector3{0, 0, speed}, kNorth, kUp);
    return z;
}

} // namespace

TEST(Drafting, TheZoneIs35MetresLongUpTo1MetrePerSecondAnd70FromSeventyOn)
{
    const struct {
        float speed, length;
    } cases[] = {{0, 35}, {0.5f, 35}, {1, 35}, {35.5f, 52.5f}, {70, 70}, {120, 70}};
    for (const auto& c : cases)
        EXPECT_NEAR(DraftZoneLength(c.speed), c.length, 1e-4f) << c.speed;
    EXPECT_FLOAT_EQ(Leader(80.0f).draft.length, 70.0f);
    EXPECT_FLOAT_EQ(Leader(0.0f).draft.length, 35.0f);
}

TEST(Drafting, TheZonesSitAheadOfTheCarAndOpenBehindIt)
{
    const DraftZones z = Leader(30.0f, {5, 0, 100});
    EXPECT_NEAR(z.draft.origin.z, 110.0f, 1e-3f); // 10 m ahead
    EXPECT_NEAR(z.close.origin.z, 102.0f, 1e-3f); // 2 m ahead
    EXPECT_NEAR(z.draft.axis.z, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(z.draft.nearEnd, 10.0f);
    EXPECT_FLOAT_EQ(z.close.length, 5.0f);
    // The axis swings a fifth of the way each tick toward a new heading.
    DraftZones turning = Leader(30.0f);
    turning.Update({0, 0, 0}, bVector3{30, 0, 0}, bVector3{1, 0, 0}, kUp);
    EXPECT_NEAR(std::atan2(-turning.draft.axis.x, -turning.draft.axis.z), std::atan2(0.2f, 0.8f), 1e-4f);
}

TEST(Drafting, ACarTwentyMetresBehindALeaderAt30MetresPerSecondIsPulledBySinPoint7TimesPoint3)
{
    const DraftZones leader = Leader(30.0f);
    DraftState follower;
    const bVector3 behind{0, 0, -20};
    follower.UpdateRecord(7, leader.draft, 30.0f, true, behind, 1.0f / 60.0f, 0.0f);
    ASSERT_TRUE(follower.Find(7)->inside);
    const bVector3 f = follower.ComputeForce(behind, 1.0f, kDraftMass, [&](HSIMABLE) { return &leader.draft; });
    const float expected = std::sin(0.7f) * 0.75f * 9.8f * kDraftMass * 0.3f;
    EXPECT_NEAR(f.z, expected, expected * 1e-5f); // toward the leader
    EXPECT_NEAR(f.x, 0.0f, 1e-3f);
    // Without gas there is no pull.
    const bVector3 coasting = follower.ComputeForce(behind, 0.0f, kDraftMass, [&](HSIMABLE) { return &leader.draft; });
    EXPECT_FLOAT_EQ(coasting.z, 0.0f);
}

TEST(Drafting, ThePushDependsOnWhereInTheZoneTheCarIs)
{
    const DraftZones leader = Leader(30.0f);
    const DraftZone& z = leader.draft;
    const struct {
        bVector3 p;
        float value;
        float alongAxis; // the direction's component along the zone's axis
    } cases[] = {
        {{0, 0, -1.5f}, 1.4f, 1.0f},                  // within 2 m behind: pushed back
        {{0, 0, -20}, 0.7f, -1.0f},                   // pulled toward the leader
        {{0, 0, 10.0f - z.length + 0.3f}, 0.0157f, 1.0f}, // at the far end
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(z.Contains(c.p)) << c.p.z;
        float value = 0.0f;
        bVector3 d{0, 0, 0};
        z.Push(c.p, &value, &d);
        EXPECT_FLOAT_EQ(value, c.value) << c.p.z;
        EXPECT_NEAR(d.x * z.axis.x + d.y * z.axis.y + d.z * z.axis.z, c.alongAxis, 1e-5f) << c.p.z;
    }
    // Beside the car or ahead of it is outside.
    EXPECT_FALSE(z.Contains({4, 0, -20}));
    EXPECT_FALSE(z.Contains({0, 0, 5}));
    EXPECT_FALSE(z.Contains({0, 0, 10.0f - z.length - 1.0f}));
}

TEST(Drafting, DraftTimeNeverExceedsFiveSecondsAndNeverGoesBelowZero)
{
    const DraftZones leader = Leader(30.0f);
    DraftState s;
    const float dt = 0.1f;
    float now = 0.0f;
    for (int i = 0; i < 70; ++i, now += dt) {
        s.UpdateRecord(3, leader.draft, 30.0f, true, {0, 0, -20}, dt, now);
        EXPECT_LE(s.GetDraftTime(3), 5.0f);
    }
    EXPECT_FLOAT_EQ(s.GetDraftTime(3), 5.0f);
    EXPECT_FLOAT_EQ(s.Find(3)->entryTime, 0.0f);
    for (int i = 0; i < 70; ++i, now += dt) {
        s.UpdateRecord(3, leader.draft, 30.0f, true, {30, 0, -20}, dt, now);
        EXPECT_GE(s.GetDraftTime(3), 0.0f);
    }
    EXPECT_FLOAT_EQ(s.GetDraftTime(3), 0.0f);
    // Entering again restarts the run at 0 with a new entry time.
    s.UpdateRecord(3, leader.draft, 30.0f, true, {0, 0, -20}, dt, now);
    EXPECT_FLOAT_EQ(s.GetDraftTime(3), 0.0f);
    EXPECT_FLOAT_EQ(s.Find(3)->entryTime, now);
    // An inactive leader gives no draft.
    s.UpdateRecord(3, leader.draft, 30.0f, false, {0, 0, -20}, dt, now);
    EXPECT_FALSE(s.Find(3)->inside);
}

TEST(Drafting, TheAmountSumsTheRecordsInsideAndUnknownCarsContributeNothing)
{
    const DraftZones leader = Leader(50.0f);
    DraftState s;
    EXPECT_FLOAT_EQ(s.GetContribution(99), 0.0f);
    EXPECT_FLOAT_EQ(s.GetDraftTime(99), 0.0f);
    s.UpdateRecord(1, leader.draft, 50.0f, true, {0, 0, -10}, 0.1f, 0.0f);
    s.UpdateRecord(2, leader.draft, 25.0f, true, {0, 0, -10}, 0.1f, 0.0f);
    s.UpdateRecord(3, leader.draft, 50.0f, true, {50, 0, -10}, 0.1f, 0.0f);
    const float d = 20.0f / leader.draft.length;
    const float full = ((1.0f - d) * 8.0f + 2.0f) / 10.0f;
    EXPECT_NEAR(s.ComputeAmount(), std::fmin(full + 0.5f * full, 1.0f), 1e-5f);
    EXPECT_NEAR(s.GetContribution(1), full, 1e-5f);
    EXPECT_NEAR(s.GetContribution(2), 0.5f * full, 1e-5f);
    EXPECT_FLOAT_EQ(s.GetContribution(3), 0.0f);
    EXPECT_TRUE(s.IsDrafting());
}

namespace {

// A drafter of the convoy: a car that is nothing but a pose, its zones and its records.
struct ConvoyDrafter : IDrafter {
    struct Handle : simtest::QuietSimable {
        Handle(HSIMABLE h) : simtest::QuietSimable(nullptr), handle(h) {}
        HSIMABLE GetHandle() const override { return handle; }
        HSIMABLE handle;
    };
    explicit ConvoyDrafter(HSIMABLE h) : simable(h) {}
    void UpdateZone() override { zones.Update(position, velocity, forward, kUp); }
    ISimable* GetSimable() override { return &simable; }
    void UpdateRecord(HSIMABLE other, float dt) override
    {
        auto* d = static_cast<ConvoyDrafter*>(FindDrafter(other));
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d, this);
        const bVector3& v = d->velocity;
        state.UpdateRecord(other, d->zones.draft, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), true, position, dt,
                           0.0f);
    }
    void ComputeDraftAmount(float) override { state.ComputeAmount(); }
    float GetDraftAmount() const override { return state.GetAmount(); }
    const DraftZone* GetZone() const override { return &zones.draft; }
    Handle simable;
    bVector3 position{0, 0, 0}, velocity{0, 0, 0}, forward{0, 0, 1};
    DraftZones zones;
    DraftState state;
};

// The zone rules written out for one point: inside, the contribution and the push.
struct Direct {
    bool inside = false;
    float contribution = 0.0f;
    float pushValue = 0.0f;
    bVector3 pushDirection{0, 0, 0};
};
Direct Evaluate(const DraftZone& z, const bVector3& p, float otherSpeed)
{
    Direct out;
    const bVector3 r{p.x - z.origin.x, p.y - z.origin.y, p.z - z.origin.z};
    const float d = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    float a = 0.0f;
    if (d > 0.0f) {
        const float c = (r.x * z.axis.x + r.y * z.axis.y + r.z * z.axis.z) / d;
        a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
    }
    out.inside = d >= 10.0f && d <= z.length && a <= 0.11f;
    if (!out.inside)
        return out;
    const float lateral = std::fmin(a / 0.11f, 1.0f), along = std::fmin(d / z.length, 1.0f);
    out.contribution = ((1 - along) * 8 + std::cos(lateral * 1.5707963f) * 2) / 10 * std::fmin(otherSpeed / 50, 1.0f);
    const bool leftSide = (r.x * z.right.x + r.y * z.right.y + r.z * z.right.z) < 0.0f;
    if (z.length - d <= 0.5f) {
        out.pushValue = 0.0157f;
        out.pushDirection = z.axis;
    } else if (std::fabs(std::cos(a) * d) < 10.0f) {
        out.pushValue = 0.0157f;
        out.pushDirection = leftSide ? bVector3{-z.right.x, -z.right.y, -z.right.z} : z.right;
    } else if (d - 10.0f <= 2.0f) {
        out.pushValue = 1.4f;
        out.pushDirection = z.axis;
    } else {
        out.pushValue = 0.7f;
        out.pushDirection = {-z.axis.x, -z.axis.y, -z.axis.z};
    }
    return out;
}

} // namespace

TEST(Drafting, ASeededConvoyMatchesADirectEvaluationOfTheZoneRulesAndNoCarDraftsItself)
{
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int insideSeen = 0;
    for (int round = 0; round < 40; ++round) {
        ResetPhysicsTickForTest();
        const int n = 2 + int(unit(rng) * 29.0f) % 29;
        std::vector<std::unique_ptr<ConvoyDrafter>> cars;
        for (int i = 0; i < n; ++i) {
            auto c = std::make_unique<ConvoyDrafter>(HSIMABLE(100 + i));
            // Mostly a column along one road so that many cars draft; some beside and turned.
            const float heading = unit(rng) < 0.8f ? 0.05f * (unit(rng) - 0.5f) : 6.2831853f * unit(rng);
            c->forward = {std::sin(heading), 0, std::cos(heading)};
            const float speed = 80.0f * unit(rng);
            c->velocity = {c->forward.x * speed, 0, c->forward.z * speed};
            c->position = {6.0f * (unit(rng) - 0.5f), 0, 400.0f * unit(rng)};
            cars.push_back(std::move(c));
        }
        for (auto& c : cars)
            ASSERT_TRUE(AddDrafter(c.get()));
        for (int tick = 0; tick < 3; ++tick) {
            RunDraftingPass(1.0f / 60.0f);
            for (auto& me : cars) {
                EXPECT_EQ(me->state.CountRecords(), n - 1);
                EXPECT_EQ(me->state.Find(me->simable.handle), nullptr);
                float sum = 0.0f, best = 0.0f;
                bVector3 force{0, 0, 0};
                for (auto& other : cars) {
                    if (other == me)
                        continue;
                    const bVector3& v = other->velocity;
                    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                    const Direct e = Evaluate(other->zones.draft, me->position, speed);
                    const DraftRecord* r = me->state.Find(other->simable.handle);
                    ASSERT_NE(r, nullptr);
                    ASSERT_EQ(r->inside, e.inside) << round << " " << tick;
                    insideSeen += e.inside ? 1 : 0;
                    EXPECT_NEAR(r->contribution, e.contribution, 1e-4f);
                    // Entering restarts the run at 0; staying inside adds each tick.
                    EXPECT_NEAR(r->draftTime, e.inside ? float(tick) / 60.0f : 0.0f, 1e-5f);
                    sum += e.contribution;
                    const float size = std::sin(e.pushValue) * 0.75f * kDraftMass * 9.8f;
                    if (e.inside && size > best) {
                        best = size;
                        const float k = size * std::fmin(speed / 100.0f, 1.0f);
                        force = {e.pushDirection.x * k, e.pushDirection.y * k, e.pushDirection.z * k};
                    }
                }
                EXPECT_NEAR(me->GetDraftAmount(), std::fmin(sum, 1.0f), 1e-4f);
                const bVector3 f = me->state.ComputeForce(me->position, 1.0f, kDraftMass, [](HSIMABLE h) {
                    IDrafter* d = FindDrafter(h);
                    return d != nullptr ? d->GetZone() : nullptr;
                });
                EXPECT_NEAR(f.x, force.x, 1e-2f);
                EXPECT_NEAR(f.z, force.z, 1e-2f);
            }
        }
    }
    EXPECT_GT(insideSeen, 100); // the convoy drafts often enough to mean something
    ResetPhysicsTickForTest();
}

TEST(Drafting, TheDrafterListHoldsThirtyAndRefusesMore)
{
    ResetPhysicsTickForTest();
    std::vector<std::unique_ptr<ConvoyDrafter>> cars;
    for (int i = 0; i < 31; ++i)
        cars.push_back(std::make_unique<ConvoyDrafter>(HSIMABLE(1 + i)));
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(AddDrafter(cars[i].get()));
    EXPECT_FALSE(AddDrafter(cars[30].get()));
    EXPECT_EQ(FindDrafter(31), nullptr);
    EXPECT_EQ(FindDrafter(30), cars[29].get());
    RemoveDrafter(cars[0].get());
    EXPECT_TRUE(AddDrafter(cars[30].get()));
    ResetPhysicsTickForTest();
}

namespace {

uint32_t DraftBits(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

} // namespace

// A record is the zone's own tests of the point, bit for bit: the inside test, both factors and the
// distance to the zone, for points close around the edges of the cone (the angle and both ends) and
// for zones of every opening, including none, more than a half turn and a non-number.
TEST(Drafting, ARecordIsTheZonesOwnTestsOfThePointAtEveryEdge)
{
    const float widths[] = {0.22f, 0.0f, 0.01f, 1.0f, 3.0f, 3.6f, 7.0f, -0.5f, std::nanf("")};
    const float angleOffsets[] = {-1e-2f, -2e-4f, -1e-4f, -1e-5f, -1e-6f, -1e-7f, 0.0f,
                                  1e-7f,  1e-6f,  1e-5f,  1e-4f,  2e-4f,  1e-2f};
    const float distances[] = {0.0f, 5.0f, 9.9999f, 10.0f, 10.0001f, 20.0f, 34.9999f, 35.0f, 35.0001f, 80.0f};
    int insideSeen = 0, outsideSeen = 0;
    for (float width : widths) {
        DraftZones zones = Leader(0.5f);
        DraftZone& z = zones.draft;
        z.width = width;
        for (float d : distances) {
            for (float off : angleOffsets) {
                for (float side : {-1.0f, 1.0f}) {
                    // A point at angle half-width + off off the axis, d from the apex.
                    const float angle = std::fabs(0.5f * (std::isnan(width) ? 0.22f : width)) + off;
                    const float c = std::cos(angle), s = std::sin(angle) * side;
                    const bVector3 p{z.origin.x + d * (c * z.axis.x + s * z.right.x),
                                     z.origin.y + d * (c * z.axis.y + s * z.right.y),
                                     z.origin.z + d * (c * z.axis.z + s * z.right.z)};
                    for (bool active : {true, false}) {
                        DraftState state;
                        state.UpdateRecord(9, z, 20.0f, active, p, 1.0f / 60.0f, 0.0f);
                        const DraftRecord* r = state.Find(9);
                        ASSERT_NE(r, nullptr);
                        const bool inside = active && z.Contains(p);
                        ASSERT_EQ(r->inside, inside) << width << " " << d << " " << off;
                        (inside ? insideSeen : outsideSeen) += 1;
                        EXPECT_EQ(DraftBits(r->DistanceToZone()), DraftBits(z.DistanceToZone(p)))
                            << width << " " << d << " " << off;
                        EXPECT_EQ(DraftBits(r->lateralFactor), DraftBits(inside ? z.LateralFactor(p) : 1.0f));
                        EXPECT_EQ(DraftBits(r->distanceFactor), DraftBits(inside ? z.DistanceFactor(p) : 1.0f));
                    }
                }
            }
        }
    }
    EXPECT_GT(insideSeen, 100);
    EXPECT_GT(outsideSeen, 100);
    // Before any update the record reads 1000 m from the zone.
    EXPECT_EQ(DraftRecord{}.DistanceToZone(), 1000.0f);
}

// Looking a drafter up by its vehicle gives the first drafter of the list with that vehicle, in
// whatever order the look-ups come and also when two drafters share one vehicle.
TEST(Drafting, FindingADrafterGivesTheFirstOneWithThatVehicleInAnyOrder)
{
    ResetPhysicsTickForTest();
    std::vector<std::unique_ptr<ConvoyDrafter>> cars;
    for (HSIMABLE h : {5u, 3u, 8u, 3u, 1u})
        cars.push_back(std::make_unique<ConvoyDrafter>(h));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AddDrafter(cars[i].get()));
    for (HSIMABLE h : {8u, 5u, 3u, 3u, 5u, 8u, 7u, 8u})
        EXPECT_EQ(FindDrafter(h), h == 5 ? cars[0].get() : h == 3 ? cars[1].get() : h == 8 ? cars[2].get() : nullptr)
            << h;
    // A second drafter with vehicle 3 joins: the first keeps being the answer.
    ASSERT_TRUE(AddDrafter(cars[3].get()));
    ASSERT_TRUE(AddDrafter(cars[4].get()));
    for (HSIMABLE h : {1u, 3u, 8u, 3u, 1u, 5u, 3u})
        EXPECT_EQ(FindDrafter(h), h == 5   ? cars[0].get()
                                  : h == 3 ? cars[1].get()
                                  : h == 8 ? cars[2].get()
                                           : cars[4].get())
            << h;
    RemoveDrafter(cars[1].get());
    EXPECT_EQ(FindDrafter(3), cars[3].get());
    ResetPhysicsTickForTest();
}
