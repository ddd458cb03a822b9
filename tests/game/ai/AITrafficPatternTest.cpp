// The highway traffic pattern on the small generated city: its slot count along the trail, the
// frame it runs ahead, its slots on the lanes, its headings, the cookie it drops per advance, its
// cars in transit and at a lane-count change, its release and its speed by the player's.
//
// The city's highway runs east along z = -100 with three lanes each way: profile lanes 0-2 run
// towards node 0 (west), 3-5 towards node 1 (east); its only segment whose two ends have different
// lane counts is the link street from corner A south to the highway.
#include "AICityTestSupport.h"

#include "game/ai/AITrafficPattern.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kTrafficPatternSpeed = 25.0f;

// A pattern car's AI: answers its slot, target slot and blending from fields and records every
// departure; told to, it takes itself off the pattern (as the vehicle AI does).
struct TrafficPatternCarAI : IVehicleAI {
    explicit TrafficPatternCarAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    void JoinPattern(ITrafficPattern* p) override
    {
        p->AddVehicle(vehicle);
        pattern = p;
    }
    bool LeavePattern(bool tellPattern) override
    {
        departures.push_back(tellPattern);
        if (pattern == nullptr)
            return false;
        ITrafficPattern* was = pattern;
        pattern = nullptr;
        if (tellPattern)
            was->RemoveVehicle(vehicle);
        return true;
    }
    ITrafficPattern* GetPattern() override { return pattern; }
    bool HasPattern() const override { return pattern != nullptr; }
    void GetPatternSlot(int* a, int* b) const override
    {
        *a = slot[0];
        *b = slot[1];
    }
    void GetPatternTargetSlot(int* a, int* b) const override
    {
        *a = target[0];
        *b = target[1];
    }
    bool IsPatternBlending() const override { return blending; }

    IVehicle* vehicle = nullptr;
    ITrafficPattern* pattern = nullptr;
    int slot[2] = {0, 0};   // index, lane
    int target[2] = {0, 0}; // index, lane
    bool blending = false;
    std::vector<bool> departures;
};

struct TrafficPatternVehicle : simtest::QuietVehicle {
    using simtest::QuietVehicle::QuietVehicle;
    IVehicleAI* GetVehicleAI() override { return ai; }
    IVehicleAI* ai = nullptr;
};

struct TrafficPatternCar {
    TrafficPatternCar()
    {
        ai.vehicle = &vehicle;
        vehicle.ai = &ai;
    }
    TrafficPatternCar(const TrafficPatternCar&) = delete;
    TrafficPatternCar& operator=(const TrafficPatternCar&) = delete;
    void Slot(int index, int lane) { ai.slot[0] = ai.target[0] = index, ai.slot[1] = ai.target[1] = lane; }
    void Moving(int fromIndex, int fromLane, int toIndex, int toLane)
    {
        ai.slot[0] = fromIndex, ai.slot[1] = fromLane, ai.target[0] = toIndex, ai.target[1] = toLane;
    }

    UCOM::Object table{4};
    TrafficPatternCarAI ai{&table};
    TrafficPatternVehicle vehicle{&table, nullptr};
};

// The first local player, its car's body moving at `velocity`.
struct TrafficPatternPlayerSimable : simtest::QuietSimable {
    using simtest::QuietSimable::QuietSimable;
    HSIMABLE GetHandle() const override { return 0; }
    IRigidBody* GetRigidBody() override { return body; }
    IRigidBody* body = nullptr;
};

struct TrafficPatternPlayer : simtest::QuietPlayer {
    TrafficPatternPlayer() : simtest::QuietPlayer(nullptr)
    {
        simable.body = &body;
        PlayerList::Add(PLAYER_ALL, this);
        PlayerList::Add(PLAYER_LOCAL, this);
    }
    ~TrafficPatternPlayer() override { PlayerList::RemoveEverywhere(this); }
    TrafficPatternPlayer(const TrafficPatternPlayer&) = delete;
    TrafficPatternPlayer& operator=(const TrafficPatternPlayer&) = delete;
    ISimable* GetSimable() override { return &simable; }

    UCOM::Object table{4};
    aitest::Body body{&table};
    TrafficPatternPlayerSimable simable{&table};
};

bVector3 TrafficPatternCookieAt(const WRoadCookie& c) { return {c.centre[0], c.centre[1], c.centre[2]}; }

class TrafficPatternFixture : public ::testing::Test {
protected:
    // A pattern on a navigator placed at the point with the heading, in mode 3 and branch mode 8,
    // as the traffic manager makes them (null when the point finds no road).
    std::unique_ptr<AITrafficPattern> MakePattern(const bVector3& point, const bVector3& heading,
                                                  float speed = kTrafficPatternSpeed)
    {
        auto nav = std::make_unique<WRoadNav>();
        nav->SetNavMode(kNavMainRoadWide);
        nav->SetBranchMode(8);
        nav->PlaceAtPoint(point, heading, false, 1.0f);
        if (!nav->IsValid())
            return nullptr;
        return std::make_unique<AITrafficPattern>(std::move(nav), speed);
    }
    // Eastwards on the highway's west end.
    std::unique_ptr<AITrafficPattern> MakeHighwayPattern()
    {
        return MakePattern(bVector3{-180.0f, 0.0f, -101.75f}, bVector3{1.0f, 0.0f, 0.0f});
    }
    // The cookie `back` places behind the newest of the pattern's trail.
    static const WRoadCookie& CookieBack(const AITrafficPattern& pattern, int back)
    {
        const WRoadCookieTrail& trail = *const_cast<AITrafficPattern&>(pattern).GetNav()->GetCookieTrail();
        return trail.cookies[((trail.head - back) % trail.capacity + trail.capacity) % trail.capacity];
    }
    // Runs the navigator on (0.5 m steps, at most 200) until it drops one more cookie.
    static bool DropOneCookie(WRoadNav& nav)
    {
        const WRoadCookieTrail* trail = nav.GetCookieTrail();
        const int head = trail->head, count = trail->count;
        for (int i = 0; i < 200; ++i) {
            nav.Advance(0.5f, nav.GetForward());
            if (trail->head != head || trail->count != count)
                return true;
        }
        return false;
    }
    // Updates at 60 Hz until the frame has caught up with its trail (progress at most 1).
    static void CatchUp(AITrafficPattern& pattern)
    {
        for (int i = 0; i < 400 && pattern.GetProgress() > 1.0f; ++i)
            pattern.Update(1.0f / 60.0f);
        ASSERT_LE(pattern.GetProgress(), 1.0f);
    }
    // Advances without ageing by exactly `amount` of progress (a negative amount sets it back).
    static void AddProgress(AITrafficPattern& pattern, float amount)
    {
        const float speed = pattern.GetSpeed();
        pattern.SetSpeed(pattern.GetNav()->GetCookieSpacing());
        pattern.Advance(amount, false);
        pattern.SetSpeed(speed);
    }

    aitest::SmallCityScope city;
};

// ---- the trail and its slots ----

TEST_F(TrafficPatternFixture, SlotTotalIsTheCookiesPastTheThreeLeadingOnesUpToFifty)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    WRoadNav& nav = *pattern->GetNav();
    nav.ResetCookieTrail();
    ASSERT_EQ(1, nav.GetCookieCount());
    struct TrafficPatternTotalCase {
        int cookies;
        int slots;
    };
    const TrafficPatternTotalCase cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {10, 7}, {53, 50}, {60, 50}, {68, 50}};
    for (const TrafficPatternTotalCase& c : cases) {
        while (nav.GetCookieCount() < c.cookies)
            ASSERT_TRUE(DropOneCookie(nav)) << "the highway runs out at " << nav.GetCookieCount() << " cookies";
        EXPECT_EQ(c.slots, pattern->GetSlotTotal()) << c.cookies << " cookies";
    }
}

TEST_F(TrafficPatternFixture, ASlotReachingPastTheTrailAnswersNothing)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    WRoadNav& nav = *pattern->GetNav();
    const int highway = nav.GetSegment();
    nav.ResetCookieTrail();
    while (nav.GetCookieCount() < 4)
        ASSERT_TRUE(DropOneCookie(nav));
    // Four cookies: slot 0 stands on the oldest; the cookies behind it that were never dropped
    // are taken as that oldest one, so the slot still lies on the road.
    EXPECT_EQ(1, pattern->GetSlotTotal());
    EXPECT_EQ(highway, pattern->GetSlotSegment(0));
    EXPECT_EQ(6, pattern->GetLaneCountAt(0));
    EXPECT_TRUE(pattern->IsSlotReversed(0)) << "eastwards runs towards node 1";
    const bVector3 first = pattern->GetSlotPosition(3, 0);
    EXPECT_NEAR(-100.0f - city.ids.highwayLanes[0], first.z, 1.0f) << "on its lane of the highway";
    EXPECT_NE((bVector3{0, 0, 0}), pattern->GetSlotHeading(3, 0));
    for (int index : {-1, 1, 2, 1000, -1000}) {
        EXPECT_EQ(-1, pattern->GetSlotSegment(index)) << index;
        EXPECT_EQ(0, pattern->GetLaneCountAt(index)) << index;
        EXPECT_FALSE(pattern->IsSlotReversed(index)) << index;
        EXPECT_FALSE(pattern->LaneCountChangesAt(index)) << index;
        EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetSlotPosition(3, index)) << index;
        EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetSlotHeading(3, index)) << index;
    }
    // A full ring: the oldest of its 68 cookies is the last one a slot may stand on.
    while (nav.GetCookieCount() < kCookieCapacity)
        ASSERT_TRUE(DropOneCookie(nav));
    ASSERT_TRUE(DropOneCookie(nav)) << "the newest overwrites the oldest";
    EXPECT_EQ(highway, pattern->GetSlotSegment(kCookieCapacity - 4));
    EXPECT_EQ(-1, pattern->GetSlotSegment(kCookieCapacity - 3));
    EXPECT_NE((bVector3{0, 0, 0}), pattern->GetSlotPosition(3, kCookieCapacity - 4));
    EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetSlotPosition(3, kCookieCapacity - 3));
}

TEST_F(TrafficPatternFixture, ConstructionFillsTheTrailAndTheFrameRunsAheadCookieByCookie)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    const WRoadNav& nav = *pattern->GetNav();
    EXPECT_TRUE(nav.IsCookieTrailOn());
    EXPECT_EQ(kNavMainRoadWide, nav.GetNavMode());
    EXPECT_FLOAT_EQ(4.2f, nav.GetCookieSpacing());
    // The reset cookie, one per quarter-second advance (50 of them), one for the final run ahead.
    EXPECT_EQ(52, nav.GetCookieCount());
    EXPECT_EQ(49, pattern->GetSlotTotal());
    EXPECT_EQ(0.0f, pattern->GetAge());
    EXPECT_FLOAT_EQ(kTrafficPatternSpeed, pattern->GetSpeed());
    // The run ahead of 3 x 49 / 25 + 2 s is owed as progress, repaid one cookie per update.
    EXPECT_GT(pattern->GetProgress(), 60.0f);
    for (int i = 1; i < 52; ++i) {
        const bVector3 a = TrafficPatternCookieAt(CookieBack(*pattern, i)), b = TrafficPatternCookieAt(CookieBack(*pattern, i - 1));
        EXPECT_NEAR(4.2f, bLength(a - b), 1e-3f) << "cookie " << i;
    }
    // Meanwhile the frame stays on the newest usable cookie rather than far beyond it.
    EXPECT_EQ(TrafficPatternCookieAt(CookieBack(*pattern, 3)), pattern->GetPosition());
    EXPECT_NEAR(1.0f, pattern->GetHeading().x, 1e-4f);
    EXPECT_EQ(0.0f, pattern->GetHeading().y);
    EXPECT_NEAR(0.0f, pattern->GetHeading().z, 1e-4f);

    const float headX = pattern->GetHeadPosition().x, progress = pattern->GetProgress();
    pattern->Update(1.0f / 60.0f);
    EXPECT_EQ(53, nav.GetCookieCount());
    EXPECT_NEAR(headX + 4.2f, pattern->GetHeadPosition().x, 0.5f);
    EXPECT_NEAR(progress - 1.0f + kTrafficPatternSpeed / 60.0f / 4.2f, pattern->GetProgress(), 1e-4f);
    EXPECT_FLOAT_EQ(1.0f / 60.0f, pattern->GetAge());

    // Caught up, the frame moves between its two newest usable cookies by progress.
    CatchUp(*pattern);
    const bVector3 older = TrafficPatternCookieAt(CookieBack(*pattern, 4));
    const bVector3 newer = TrafficPatternCookieAt(CookieBack(*pattern, 3));
    const bVector3 expected = older + (newer - older) * pattern->GetProgress();
    EXPECT_NEAR(expected.x, pattern->GetPosition().x, 1e-3f);
    EXPECT_NEAR(expected.z, pattern->GetPosition().z, 1e-3f);
    EXPECT_GT(pattern->GetHeadPosition().x, pattern->GetPosition().x + 10.0f) << "the head runs 3 cookies ahead";
}

TEST_F(TrafficPatternFixture, SlotsLieOnTheirLanesTwoMetresUp)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    // The lane lines eastwards: lanes 3-5 south of the middle (the right-hand side), 0-2 north.
    float laneZ[6];
    for (int i = 0; i < 3; ++i) {
        laneZ[3 + i] = -100.0f - city.ids.highwayLanes[i];
        laneZ[2 - i] = -100.0f + city.ids.highwayLanes[i];
    }
    const float laneWidth = city.ids.highwayLanes[1] - city.ids.highwayLanes[0];
    // Every usable slot lies on its lane, the last ones of a trail that is not full yet too.
    const auto check = [&](const char* when) {
        const float tailX = pattern->GetTailPosition().x, headX = pattern->GetHeadPosition().x;
        const int last = pattern->GetSlotTotal() - 1;
        float previousX = 1e9f;
        for (int index : {0, 1, 10, 25, last}) {
            for (int lane = 0; lane < 6; ++lane) {
                const bVector3 p = pattern->GetSlotPosition(lane, index);
                EXPECT_NEAR(laneZ[lane], p.z, 0.5f * laneWidth) << when << " lane " << lane << " slot " << index;
                EXPECT_NEAR(2.0f, p.y, 1e-4f) << when;
                EXPECT_GE(p.x, tailX) << when << ": at the tail at most";
                EXPECT_LT(p.x, headX) << when;
            }
            const float x = pattern->GetSlotPosition(3, index).x;
            EXPECT_LT(x, previousX) << when << ": slot " << index << " lies behind the one before";
            previousX = x;
        }
    };
    check("catching up");
    CatchUp(*pattern);
    AddProgress(*pattern, 0.5f - pattern->GetProgress());
    check("half way between cookies");
    // Slot i lies about one cookie spacing behind slot i - 1 (the edges are the navigator's where
    // it dropped the cookie, up to a step past the cookie's own point).
    EXPECT_NEAR(4.2f, pattern->GetSlotPosition(4, 0).x - pattern->GetSlotPosition(4, 1).x, 0.5f);
}

TEST_F(TrafficPatternFixture, SlotHeadingsBlendFromTheOlderCookieByProgressAndIgnoreTheLane)
{
    // South along the link, then onto the highway: the trail turns a corner.
    auto pattern = MakePattern(bVector3{1.75f, 0.0f, -20.0f}, bVector3{0.0f, 0.0f, -1.0f});
    ASSERT_NE(nullptr, pattern);
    const int total = pattern->GetSlotTotal();
    int corner = -1;
    for (int i = 0; i < total && corner < 0; ++i) {
        const WRoadCookie& newer = CookieBack(*pattern, i + 3);
        const WRoadCookie& older = CookieBack(*pattern, i + 4);
        if (std::fabs(newer.forward[0] - older.forward[0]) + std::fabs(newer.forward[1] - older.forward[1]) > 0.05f)
            corner = i;
    }
    ASSERT_GE(corner, 0) << "the trail holds the turn onto the highway";
    const WRoadCookie& newer = CookieBack(*pattern, corner + 3);
    const WRoadCookie& older = CookieBack(*pattern, corner + 4);
    for (float progress : {0.0f, 0.25f, 0.75f, 1.0f}) {
        AddProgress(*pattern, progress - pattern->GetProgress());
        ASSERT_NEAR(progress, pattern->GetProgress(), 1e-5f);
        const float w = pattern->GetProgress();
        for (int lane : {0, 5}) {
            const bVector3 h = pattern->GetSlotHeading(lane, corner);
            EXPECT_NEAR(older.forward[0] + (newer.forward[0] - older.forward[0]) * w, h.x, 1e-5f) << progress;
            EXPECT_EQ(0.0f, h.y);
            EXPECT_NEAR(older.forward[1] + (newer.forward[1] - older.forward[1]) * w, h.z, 1e-5f) << progress;
        }
    }
}

TEST_F(TrafficPatternFixture, AdvancePastProgressTwoDropsOneCookiePerCall)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    CatchUp(*pattern);
    const WRoadCookieTrail& trail = *pattern->GetNav()->GetCookieTrail();
    const int head = trail.head;
    AddProgress(*pattern, 2.5f - pattern->GetProgress());
    EXPECT_EQ((head + 1) % trail.capacity, trail.head) << "one cookie";
    EXPECT_NEAR(1.5f, pattern->GetProgress(), 1e-5f);
    pattern->Advance(0.0f, false);
    EXPECT_EQ((head + 2) % trail.capacity, trail.head) << "the next call drops another";
    EXPECT_NEAR(0.5f, pattern->GetProgress(), 1e-5f);
    pattern->Advance(0.0f, false);
    EXPECT_EQ((head + 2) % trail.capacity, trail.head) << "at 0.5 nothing more";
    EXPECT_NEAR(0.5f, pattern->GetProgress(), 1e-5f);
}

TEST_F(TrafficPatternFixture, HeadAndTailAreTheNavigatorAndTheOldestCookie)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    const WRoadNav& nav = *pattern->GetNav();
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    EXPECT_EQ(nav.GetPosition(), pattern->GetHeadPosition());
    EXPECT_EQ(nav.GetForward(), pattern->GetHeadHeading());
    ASSERT_LT(trail.count, trail.capacity);
    EXPECT_EQ(TrafficPatternCookieAt(trail.cookies[0]), pattern->GetTailPosition()) << "not yet full: the first";
    for (int i = 0; i < 40; ++i)
        pattern->Update(1.0f / 60.0f);
    ASSERT_EQ(trail.capacity, trail.count);
    EXPECT_EQ(TrafficPatternCookieAt(trail.cookies[(trail.head + 1) % trail.capacity]), pattern->GetTailPosition())
        << "full: the one after the newest";
    EXPECT_NEAR(4.2f * float(trail.capacity - 1), pattern->GetHeadPosition().x - pattern->GetTailPosition().x, 1.0f);
}

TEST_F(TrafficPatternFixture, APatternWithoutNavigatorAnswersNothing)
{
    TrafficPatternCar car;
    auto* pattern = new AITrafficPattern(nullptr, kTrafficPatternSpeed);
    EXPECT_EQ(nullptr, pattern->GetNav());
    EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetHeadPosition());
    EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetTailPosition());
    EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetHeadHeading());
    EXPECT_EQ(0, pattern->GetSlotTotal());
    EXPECT_EQ((bVector3{0, 0, 0}), pattern->GetSlotPosition(0, 0));
    EXPECT_EQ(-1, pattern->GetSlotSegment(0));
    pattern->Update(0.5f);
    EXPECT_EQ(0.5f, pattern->GetAge());
    car.ai.JoinPattern(pattern);
    car.Slot(4, 0);
    pattern->CheckVehicle(&car.ai);
    EXPECT_TRUE(car.ai.departures.empty());
    pattern->Release();
    EXPECT_EQ(std::vector<bool>{false}, car.ai.departures);
}

// ---- the cars ----

TEST_F(TrafficPatternFixture, ASlotIsInTransitOnlyStrictlyBetweenACarsTwoSlots)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    EXPECT_FALSE(pattern->IsSlotInTransit(1, 7)) << "no cars";
    TrafficPatternCar parked, moving;
    parked.ai.JoinPattern(pattern.get());
    parked.Slot(7, 1);
    EXPECT_FALSE(pattern->IsSlotInTransit(1, 7)) << "a car in its slot moves across nothing";
    moving.ai.JoinPattern(pattern.get());
    struct TrafficPatternTransitCase {
        int lane, index;
        bool inTransit;
    };
    const TrafficPatternTransitCase cases[] = {
        {1, 6, true},  {2, 6, true},  {1, 8, true},  {0, 6, false}, {3, 6, false},
        {1, 5, false}, {2, 5, false}, {1, 9, false}, {2, 9, false}, {1, 10, false},
    };
    for (bool backwards : {false, true}) {
        if (backwards)
            moving.Moving(9, 2, 5, 1);
        else
            moving.Moving(5, 1, 9, 2);
        for (const TrafficPatternTransitCase& c : cases)
            EXPECT_EQ(c.inTransit, pattern->IsSlotInTransit(c.lane, c.index))
                << "lane " << c.lane << " index " << c.index << (backwards ? " backwards" : "");
    }
    pattern->RemoveVehicle(&moving.vehicle);
    EXPECT_FALSE(pattern->IsSlotInTransit(1, 6));
}

TEST_F(TrafficPatternFixture, ACarLeavesWhereTheLaneCountChangesNearItsSlotUnlessBlending)
{
    // South along the link street (two lanes at corner A, six at the highway), then the highway.
    auto pattern = MakePattern(bVector3{1.75f, 0.0f, -20.0f}, bVector3{0.0f, 0.0f, -1.0f});
    ASSERT_NE(nullptr, pattern);
    int changes = 0, steady = 0;
    for (int index = 0; index < pattern->GetSlotTotal(); ++index) {
        const int probe = std::max(index - 3, 1);
        const bool onLink = pattern->GetSlotSegment(probe) == city.ids.link;
        EXPECT_EQ(onLink, pattern->LaneCountChangesAt(probe)) << probe;
        if (onLink) {
            EXPECT_EQ(6, pattern->GetLaneCountAt(probe)) << "the larger count of the link's two ends";
        }
        TrafficPatternCar car;
        car.ai.JoinPattern(pattern.get());
        car.Slot(index, 0);
        car.ai.blending = true;
        pattern->CheckVehicle(&car.ai);
        EXPECT_TRUE(car.ai.departures.empty()) << "blending between slots, slot " << index;
        car.ai.blending = false;
        pattern->CheckVehicle(&car.ai);
        if (onLink) {
            ++changes;
            EXPECT_EQ(std::vector<bool>{true}, car.ai.departures) << "slot " << index;
            EXPECT_TRUE(pattern->GetVehicles().empty()) << "told, the car took itself off";
        } else {
            ++steady;
            EXPECT_TRUE(car.ai.departures.empty()) << "slot " << index;
            pattern->RemoveVehicle(&car.vehicle);
        }
    }
    EXPECT_GT(changes, 0);
    EXPECT_GT(steady, 0);
    EXPECT_EQ(6, pattern->GetLaneCountAt(0)) << "the highway ahead";
    pattern->CheckVehicle(nullptr);
}

TEST_F(TrafficPatternFixture, VehiclesJoinInOrderAndLeaveKeepingIt)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    TrafficPatternCar a, b, c;
    pattern->AddVehicle(&a.vehicle);
    pattern->AddVehicle(nullptr);
    pattern->AddVehicle(&b.vehicle);
    pattern->AddVehicle(&c.vehicle);
    EXPECT_EQ((std::vector<IVehicle*>{&a.vehicle, &b.vehicle, &c.vehicle}), pattern->GetVehicles());
    pattern->RemoveVehicle(&b.vehicle);
    pattern->RemoveVehicle(nullptr);
    pattern->RemoveVehicle(&b.vehicle);
    EXPECT_EQ((std::vector<IVehicle*>{&a.vehicle, &c.vehicle}), pattern->GetVehicles());
}

TEST_F(TrafficPatternFixture, ReleaseLetsEveryCarForgetThePatternWithoutCallingItBack)
{
    auto made = MakeHighwayPattern();
    ASSERT_NE(nullptr, made);
    AITrafficPattern* pattern = made.release();
    TrafficPatternCar cars[3];
    for (TrafficPatternCar& car : cars)
        car.ai.JoinPattern(pattern);
    ASSERT_EQ(3u, pattern->GetVehicles().size());
    pattern->Release(); // deletes the pattern and its navigator (the sanitizer run checks both)
    for (TrafficPatternCar& car : cars) {
        EXPECT_EQ(std::vector<bool>{false}, car.ai.departures);
        EXPECT_EQ(nullptr, car.ai.GetPattern());
    }
}

// ---- speed and age ----

TEST_F(TrafficPatternFixture, AgeingSpeedFollowsThePlayersBodySpeed)
{
    auto pattern = MakeHighwayPattern();
    ASSERT_NE(nullptr, pattern);
    pattern->SetSpeed(12.0f);
    pattern->Update(0.25f);
    EXPECT_EQ(12.0f, pattern->GetSpeed()) << "no local player";
    EXPECT_EQ(0.25f, pattern->GetAge());

    TrafficPatternPlayer player;
    struct TrafficPatternSpeedCase {
        bVector3 velocity;
        float speed;
    };
    const TrafficPatternSpeedCase cases[] = {
        {{0, 0, 0}, 25.0f},     {{25, 0, 0}, 25.0f},   {{0, 0, -45}, 27.5f},
        {{27, 0, 36}, 27.5f},   {{0, 65, 0}, 30.0f},   {{-120, 0, 0}, 30.0f},
    };
    for (const TrafficPatternSpeedCase& c : cases) {
        player.body.velocity = c.velocity;
        pattern->SetSpeed(0.0f);
        pattern->Advance(0.1f, false);
        EXPECT_EQ(0.0f, pattern->GetSpeed()) << "not ageing: the speed stays";
        pattern->Update(0.1f);
        EXPECT_NEAR(c.speed, pattern->GetSpeed(), 1e-4f) << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z;
    }
    EXPECT_NEAR(0.25f + 0.1f * 6, pattern->GetAge(), 1e-5f) << "only ageing advances count";
}

} // namespace
