// Cars lap the small generated city in simple physics: a test AI that wants simple physics thinks
// (the physics switch, then its goal), its goal's one action runs the drive-to navigator ahead
// along the road and aims the drive-to point at it at 15 m/s, and every tick the car is checked:
// on a road, at the road's height, never against a one-way street, and the road search's near and
// far points on the road ahead of it.
#include "game/ai/AIAction.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace ailap {

constexpr float kLapDt = 1.0f / 60.0f;
constexpr float kLapSpeed = 15.0f;
constexpr float kLapHalfHeight = 0.7f;

float LapFlat(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The half width of a segment's road: the farthest lane edge from its middle.
float LapHalfWidth(const RoadSegment& segment)
{
    float half = 0.0f;
    for (int end = 0; end < 2; ++end) {
        const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(segment, end);
        for (int l = 0; l < p.Count(); ++l)
            half = std::fmax(half, std::fabs(RoadLaneProfile::LaneOffset(p.lanes[l])) +
                                       0.5f * RoadLaneProfile::LaneWidth(p.lanes[l]));
    }
    return half;
}

// Where a point lies on the road network: the segment whose road (half width) holds it
// horizontally and whose surface lies highest at or below `below`, its surface height and the
// segment's direction there. -1 when the point is on no road.
struct LapRoadSpot {
    int segment = -1;
    float height = 0.0f;
    bVector3 tangent{0.0f, 0.0f, 0.0f};
    float margin = 0.0f; // how far inside the road edge
};

// Every segment's curve sampled once (64 chords) with its road's half width and bounding box.
struct LapRoadTable {
    static constexpr int kSamples = 64;
    struct Segment {
        bVector3 points[kSamples + 1];
        float half;
        float x0, x1, z0, z1;
    };
    std::vector<Segment> segments;
    void Build()
    {
        segments.assign(size_t(WRoadNetwork::GetSegmentCount()), Segment{});
        for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s) {
            Segment& g = segments[size_t(s)];
            const RoadSegment& segment = *WRoadNetwork::GetSegment(s);
            g.half = LapHalfWidth(segment);
            g.x0 = g.z0 = 1e30f;
            g.x1 = g.z1 = -1e30f;
            for (int i = 0; i <= kSamples; ++i) {
                WRoadNetwork::GetSegmentPoint(segment, float(i) / kSamples, &g.points[i]);
                g.x0 = std::fmin(g.x0, g.points[i].x - g.half), g.x1 = std::fmax(g.x1, g.points[i].x + g.half);
                g.z0 = std::fmin(g.z0, g.points[i].z - g.half), g.z1 = std::fmax(g.z1, g.points[i].z + g.half);
            }
        }
    }
};
LapRoadTable gLapRoads;

LapRoadSpot LapFindRoad(const bVector3& p, float below, float tolerance)
{
    LapRoadSpot best;
    for (size_t s = 0; s < gLapRoads.segments.size(); ++s) {
        const LapRoadTable::Segment& g = gLapRoads.segments[s];
        if (p.x < g.x0 - tolerance || p.x > g.x1 + tolerance || p.z < g.z0 - tolerance || p.z > g.z1 + tolerance)
            continue;
        // The nearest point of the sampled curve, horizontally.
        float nearest = 1e30f, height = 0.0f;
        bVector3 tangent{};
        for (int i = 0; i < LapRoadTable::kSamples; ++i) {
            const bVector3 a = g.points[i], b = g.points[i + 1];
            const float ex = b.x - a.x, ez = b.z - a.z, l2 = ex * ex + ez * ez;
            float t = l2 > 0.0f ? ((p.x - a.x) * ex + (p.z - a.z) * ez) / l2 : 0.0f;
            t = std::fmin(1.0f, std::fmax(0.0f, t));
            const bVector3 q = a + (b - a) * t;
            const float d = LapFlat(p, q);
            if (d < nearest) {
                nearest = d;
                height = q.y;
                const float l = std::sqrt(l2);
                tangent = l > 0.0f ? bVector3{ex / l, 0.0f, ez / l} : bVector3{0.0f, 0.0f, 0.0f};
            }
        }
        const float margin = g.half + tolerance - nearest;
        if (margin < 0.0f || height > below)
            continue;
        if (best.segment < 0 || height > best.height + 0.5f || (height > best.height - 0.5f && margin > best.margin)) {
            best.segment = int(s);
            best.height = height;
            best.tangent = tangent;
            best.margin = margin;
        }
    }
    return best;
}

// The ground is the road surface under a point (the highest within a metre above the point's
// height), and nothing off the roads.
struct LapGround : IWorld {
    bool FindGround(const bVector3& point, float* height, bVector3* normal) override
    {
        const LapRoadSpot spot = LapFindRoad(point, point.y + 1.0f, 0.5f);
        if (spot.segment < 0)
            return false;
        *height = spot.height;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
};

// Faces +x until the test turns it, level (right from the facing, up along +y).
struct LapBody : aitest::Body {
    explicit LapBody(UCOM::Object* owner) : aitest::Body(owner)
    {
        forward = bVector3{1.0f, 0.0f, 0.0f};
        halfExtents = bVector3{1.0f, kLapHalfHeight, 2.2f};
        flatFrame = true;
    }
};

// Simple physics' moves: the body goes there, faces where it moved, has the move's velocity.
class LapCar : public aitest::CarOf<LapBody> {
public:
    LapCar() : blend(Table(), &body, kLapDt) {}
    aitest::MovingBlend blend;
};

// Wants simple physics; thinks the physics switch, then its goal.
struct LapAI : aitest::GoalAI {
    explicit LapAI(const BehaviorParams& p) : aitest::GoalAI(p, true) {}
};

// Runs the drive-to navigator ahead of the car along the road and drives at it.
struct LapAction : aitest::RoadAction {
    explicit LapAction(AIActionParams* p) : aitest::RoadAction(p, "AICityLapAction", kLapSpeed, false) {}
};
AIAction* MakeLapAction(AIActionParams* p) { return new LapAction(p); }

class LapGoal : public AIGoal {
public:
    explicit LapGoal(AIGoalParams* p) : AIGoal(p, "AICityLapGoal") { AddAction("AICityLapAction"); }
};
AIGoal* MakeLapGoal(AIGoalParams* p) { return new LapGoal(p); }

using LapEvents = aitest::Events;

struct LapRunner {
    LapCar* car = nullptr;
    std::unique_ptr<LapAI> ai;
    float travelled = 0.0f;
    float longestStep = 0.0f;
    std::set<int> segments;
};

class AICityLap : public ::testing::Test {
protected:
    // A running simulation, so the clock advances with every tick.
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        simtest::StartSimulation();
    }
    void TearDown() override
    {
        runners.clear();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
    }
    void AddCar(const bVector3& at, const bVector3& heading)
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AICityLapVehicle");
        LapRunner r;
        r.car = new LapCar;
        r.car->body.position = at;
        r.car->body.forward = heading;
        const BehaviorParams params{custom, r.car, key, GetBehaviorMechanics().ai};
        r.ai = std::make_unique<LapAI>(params);
        r.ai->SetPerformance(50.0f, kLapTable);
        r.ai->SetGoal(UCrc32::HashString("AICityLapGoal"));
        runners.push_back(std::move(r));
    }
    static constexpr float kLapTable[10] = {6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1};
    // One simulation tick (the think tasks run every second tick), then every car's step and its
    // checks. False at the first failed check.
    bool Tick(int tick);

    AIGoal::Factory::Prototype goalPrototype{"AICityLapGoal", &MakeLapGoal};
    AIAction::Factory::Prototype actionPrototype{"AICityLapAction", &MakeLapAction};
    LapEvents events;
    LapGround ground;
    ScopedSeam<IWorld> groundSeam{&ground};
    std::vector<LapRunner> runners;
};

bool AICityLap::Tick(int tick)
{
    Sim::Tick(SimFrameRecord{});
    LapEvents::Drain();
    for (size_t i = 0; i < runners.size(); ++i) {
        LapRunner& r = runners[i];
        SCOPED_TRACE(testing::Message() << "car " << i << " tick " << tick);
        const bVector3 before = r.car->body.position;
        r.ai->OnTaskSimulate(kLapDt);
        if (tick < 2)
            continue;
        const bVector3 p = r.car->body.position;
        EXPECT_EQ(r.car->vehicle.state, 3);
        // On a road, at its height.
        const LapRoadSpot spot = LapFindRoad(p, p.y, 0.25f);
        EXPECT_GE(spot.segment, 0) << "off the road at " << p.x << ", " << p.y << ", " << p.z;
        if (spot.segment < 0)
            return false;
        EXPECT_NEAR(p.y - kLapHalfHeight, spot.height, 0.3f) << "segment " << spot.segment;
        r.segments.insert(spot.segment);
        const bVector3 move = p - before;
        r.travelled += LapFlat(p, before);
        // Never faster than its own speed, round corners too.
        EXPECT_LE(LapFlat(p, before), std::fabs(r.ai->GetSimpleSpeed()) * kLapDt + 1e-4f)
            << "at " << before.x << ", " << before.z << " speed " << r.ai->GetSimpleSpeed();
        // Never against a one-way street.
        const RoadSegment& segment = *WRoadNetwork::GetSegment(spot.segment);
        if (segment.flags & 0x40) {
            const float along = move.x * spot.tangent.x + move.z * spot.tangent.z;
            EXPECT_GE(along, -1e-3f) << "against one-way segment " << spot.segment;
            if (along < -1e-3f)
                return false;
        }
        EXPECT_FALSE(r.ai->GetDriveToNav()->IsAgainstOneWay());
        // The road search's points: the road position beside the car, the near and far points on
        // the road ahead of it.
        const bVector3 forward = r.car->body.forward;
        const WRoadNav* nav = r.ai->GetRoadNav();
        const WRoadNav* ahead = r.ai->GetRoadNavAhead();
        const bVector3 far = *r.ai->GetFarRoadPoint();
        EXPECT_TRUE(nav->IsValid());
        EXPECT_TRUE(ahead->IsValid());
        r.longestStep = std::fmax(r.longestStep, LapFlat(p, before));
        // The car's own road position trails it by at most the search interval's travel.
        EXPECT_GE(LapFindRoad(nav->GetPosition(), nav->GetPosition().y + 0.5f, 0.25f).segment, 0);
        EXPECT_LE(LapFlat(nav->GetPosition(), p), 0.33f * kLapSpeed + LapHalfWidth(segment));
        for (const bVector3& q : {ahead->GetPosition(), far}) {
            EXPECT_GE(LapFindRoad(q, q.y + 0.5f, 0.25f).segment, 0) << "a search point off the road";
            const bVector3 d = q - p;
            // At a corner a point along the next street lies beside the car's line, within the
            // street's width.
            EXPECT_GT(d.x * forward.x + d.z * forward.z, -(LapHalfWidth(segment) + 1.0f))
                << "a search point behind the car: car " << p.x << ", " << p.z << " facing " << forward.x << ", "
                << forward.z << ", point " << q.x << ", " << q.z << ", speed " << r.ai->GetSimpleSpeed();
        }
        if (::testing::Test::HasFailure())
            return false;
    }
    return true;
}

TEST_F(AICityLap, CarsLapTheCityOnTheRoadNeverAgainstAOneWayStreet)
{
    aitest::SmallCityScope city;
    gLapRoads.Build();
    const float lane = city.ids.streetLane;
    // In a street lane: eastbound along z = 0, northbound along x = 300, westbound along z = 200.
    AddCar(bVector3{30.0f, kLapHalfHeight, -lane}, bVector3{1, 0, 0});
    AddCar(bVector3{300.0f + lane, kLapHalfHeight, 60.0f}, bVector3{0, 0, 1});
    AddCar(bVector3{250.0f, kLapHalfHeight, 200.0f + lane}, bVector3{-1, 0, 0});
    // Two laps of the loop's length (1,000 m) each, at most twice the time they need.
    const float distance = 2000.0f;
    const int maxTicks = int(2.0f * distance / kLapSpeed / kLapDt);
    int tick = 0;
    bool done = false;
    for (; tick < maxTicks && !done; ++tick) {
        ASSERT_TRUE(Tick(tick));
        done = true;
        for (const LapRunner& r : runners)
            done = done && r.travelled >= distance;
    }
    for (size_t i = 0; i < runners.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(runners[i].travelled, distance);
        EXPECT_GE(runners[i].segments.size(), 6u) << "the car kept to a few streets";
        EXPECT_GT(runners[i].car->blend.moves, tick - 2);
        // Never thrown along: at most the step at full speed.
        EXPECT_LE(runners[i].longestStep, kLapSpeed * kLapDt + 1e-4f);
        EXPECT_GT(runners[i].ai->thinks, 0);
    }
}

// The same start gives the same laps, to the bit.
TEST_F(AICityLap, TheLapsAreTheSameOnEveryRun)
{
    aitest::SmallCityScope city;
    gLapRoads.Build();
    std::vector<bVector3> first;
    for (int run = 0; run < 2; ++run) {
        runners.clear();
        AddCar(bVector3{30.0f, kLapHalfHeight, -city.ids.streetLane}, bVector3{1, 0, 0});
        AddCar(bVector3{120.0f, kLapHalfHeight, -city.ids.streetLane}, bVector3{1, 0, 0});
        for (int tick = 0; tick < 1200; ++tick) {
            Sim::Tick(SimFrameRecord{});
            LapEvents::Drain();
            for (size_t i = 0; i < runners.size(); ++i) {
                runners[i].ai->OnTaskSimulate(kLapDt);
                if (run == 0)
                    first.push_back(runners[i].car->body.position);
                else
                    ASSERT_EQ(first[size_t(tick) * runners.size() + i], runners[i].car->body.position) << tick;
            }
        }
    }
}

} // namespace ailap

namespace ailap {

// Round a corner the drive-to navigator already runs along the next street: its lane line lies
// across the car's road, and the pull back toward it is no longer than the car's step.
TEST_F(AICityLap, PastACornerTheLanePullIsNoLongerThanTheStep)
{
    aitest::SmallCityScope city;
    gLapRoads.Build();
    const float lane = city.ids.streetLane;
    // Northbound on x = 300, 20 m before the corner at (300, 200); the navigator 10 m into the
    // westbound street.
    AddCar(bVector3{300.0f + lane, kLapHalfHeight, 180.0f}, bVector3{0, 0, 1});
    LapRunner& r = runners[0];
    r.car->vehicle.state = 3;
    WRoadNav* nav = r.ai->GetDriveToNav();
    nav->PlaceAtPoint(bVector3{290.0f, 0.0f, 200.0f + lane}, bVector3{-1, 0, 0}, false, 1.0f);
    ASSERT_TRUE(nav->IsValid());
    r.ai->SetDriveToPoint(nav->GetPosition());
    r.ai->SetDesiredSpeed(kLapSpeed);
    r.ai->SetSimpleSpeed(kLapSpeed);
    const bVector3 before = r.car->body.position;
    r.ai->MoveSimple(kLapDt);
    const bVector3 after = r.car->body.position;
    EXPECT_LE(LapFlat(before, after), kLapSpeed * kLapDt + 1e-4f);
    EXPECT_GE(LapFindRoad(after, after.y, 0.25f).segment, 0);
    // It went toward the drive-to point.
    EXPECT_GT(after.z, before.z);
    EXPECT_LT(after.x, before.x);
}

} // namespace ailap

namespace ailap {

// Southbound on the west street towards the corner at (0, 0) and round it into the eastbound
// street: the drive-to navigator looks along the next street well before the corner, and the car
// still covers no more than its speed a tick, at every tick.
TEST_F(AICityLap, TowardsACornerACarCoversNoMoreThanItsSpeedATick)
{
    aitest::SmallCityScope city;
    gLapRoads.Build();
    const float lane = city.ids.streetLane;
    AddCar(bVector3{-lane, kLapHalfHeight, 80.0f}, bVector3{0, 0, -1});
    LapRunner& r = runners[0];
    bool turned = false;
    float travelled = 0.0f, beyond = -1.0f;
    int ticks = 0;
    for (; ticks < int(4.0f * 120.0f / kLapSpeed / kLapDt) && !turned; ++ticks) {
        const bVector3 before = r.car->body.position;
        ASSERT_TRUE(Tick(ticks));
        const bVector3 after = r.car->body.position;
        if (ticks >= 2) {
            travelled += LapFlat(before, after);
            beyond = std::fmax(beyond, LapFlat(before, after) - r.ai->GetSimpleSpeed() * kLapDt);
        }
        turned = after.x > 20.0f && std::fabs(after.z + lane) < 2.0f;
    }
    EXPECT_TRUE(turned) << "the car never reached the eastbound street";
    // It drove at its speed all the way, not at a fraction of it, and never beyond it: some 80 m
    // south and 20 m east, with the corner cut a little, at 15 m/s.
    EXPECT_GT(r.ai->GetSimpleSpeed(), 0.9f * kLapSpeed);
    EXPECT_GT(travelled, 90.0f);
    EXPECT_LT(float(ticks) * kLapDt, 1.5f * travelled / kLapSpeed);
    EXPECT_LE(beyond, 1e-4f);
}

// A car beside its lane, driving parallel to it, is pulled back between the navigator's lane
// bounds, a little every tick and never by more than its step.
TEST_F(AICityLap, ACarBesideItsLaneIsPulledBackIntoIt)
{
    aitest::SmallCityScope city;
    gLapRoads.Build();
    const float lane = city.ids.streetLane;
    const float off = -lane + 4.0f;
    AddCar(bVector3{30.0f, kLapHalfHeight, off}, bVector3{1, 0, 0});
    LapRunner& r = runners[0];
    r.car->vehicle.state = 3;
    WRoadNav* nav = r.ai->GetDriveToNav();
    nav->PlaceAtPoint(bVector3{60.0f, 0.0f, -lane}, bVector3{1, 0, 0}, false, 1.0f);
    ASSERT_TRUE(nav->IsValid());
    const float a = nav->GetLeftEdge().z, b = nav->GetRightEdge().z;
    const float lo = std::fmin(a, b), hi = std::fmax(a, b);
    ASSERT_LT(lo, hi);
    ASSERT_GT(off, hi) << "the car starts beside the lane";
    r.ai->SetDesiredSpeed(kLapSpeed);
    r.ai->SetSimpleSpeed(kLapSpeed);
    int inside = -1;
    for (int tick = 0; tick < 60 && inside < 0; ++tick) {
        const bVector3 before = r.car->body.position;
        // The drive-to point runs parallel to the lane, beside it, so only the pull brings the
        // car back.
        r.ai->SetDriveToPoint(bVector3{before.x + 20.0f, 0.0f, before.z});
        r.ai->MoveSimple(kLapDt);
        const bVector3 after = r.car->body.position;
        EXPECT_LE(LapFlat(before, after), kLapSpeed * kLapDt + 1e-4f) << tick;
        EXPECT_LT(after.z, before.z) << "not pulled toward the lane at tick " << tick;
        EXPECT_GT(after.x, before.x) << "the car stopped going its way at tick " << tick;
        if (after.z <= hi + 1e-3f)
            inside = tick;
    }
    EXPECT_GE(inside, 0) << "still beside the lane at z = " << r.car->body.position.z << ", bounds " << lo << " to "
                         << hi;
    EXPECT_GE(r.car->body.position.z, lo - 1e-3f);
}

} // namespace ailap

namespace ailap {

// Inbound on a spoke of the city's dense junction, 20 m from its hub, where the road goes on round
// a bend of some 129 degrees into the hub's first spoke: the drive-to navigator (traffic lanes, its
// trail on) runs 45 m on, along that spoke, so its lane line lies across open ground beside the
// car's street. Driven at the hub, the car keeps to its own lane at every tick.
TEST_F(AICityLap, PastABendOfMoreThanARightAngleACarKeepsToItsOwnLane)
{
    aitest::SmallCityScope city;
    gLapRoads.Build();
    const nrtools::DemoSmallCityIds& ids = city.ids;
    const float lane = ids.streetLane;
    const float angle = 6.2831853f * 6.0f / 7.0f; // the last spoke, below the first (angle 0)
    const bVector3 out{std::cos(angle), 0.0f, std::sin(angle)};
    const bVector3 in = out * -1.0f;
    const bVector3 right{in.z, 0.0f, -in.x}; // right of the inbound way, where its lane lies
    const bVector3 hub{ids.hubX, 0.0f, ids.hubZ};
    const bVector3 start = hub + out * 20.0f + right * lane;
    AddCar(bVector3{start.x, kLapHalfHeight, start.z}, in);
    LapRunner& r = runners[0];
    r.car->vehicle.state = 3;
    WRoadNav* nav = r.ai->GetDriveToNav();
    nav->SetNavMode(kNavTraffic);
    nav->SetCookieTrail(true);
    nav->PlaceAtPoint(start, in, false, 1.0f);
    ASSERT_TRUE(nav->IsValid());
    ASSERT_EQ(nav->GetSegment(), int(ids.firstSpoke) + 6 * 7) << "placed on the last spoke";
    nav->Advance(45.0f, in);
    ASSERT_EQ(nav->GetSegment(), int(ids.firstSpoke)) << "the navigator runs on along the first spoke";
    const bVector3 f = nav->GetForward();
    ASSERT_LT(f.x * in.x + f.z * in.z, -0.5f) << "its lane runs back against the car's";
    r.ai->SetDesiredSpeed(kLapSpeed);
    r.ai->SetSimpleSpeed(kLapSpeed);
    // Some 10 m towards the hub, the drive-to point on the lane 2 m before it.
    const bVector3 aim = hub + out * 2.0f + right * lane;
    for (int tick = 0; tick < 40; ++tick) {
        const bVector3 p = r.car->body.position;
        nav->UpdateCorridorSample(p);
        r.ai->SetDriveToPoint(aim);
        r.ai->MoveSimple(kLapDt);
        const bVector3 q = r.car->body.position;
        const bVector3 d = q - hub;
        const float beside = d.x * right.x + d.z * right.z - lane; // from the lane's middle
        EXPECT_LT(std::fabs(beside), 0.6f) << "off its lane at tick " << tick << ": (" << q.x << ", " << q.z << ")";
        EXPECT_GT((q.x - p.x) * in.x + (q.z - p.z) * in.z, 0.9f * kLapSpeed * kLapDt)
            << "not on its way to the hub at tick " << tick;
    }
}

} // namespace ailap
