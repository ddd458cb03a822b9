// The navigator's cookie trail: when cookies drop, the ring of 68, the wide spacing, the corridor
// edges each cookie records, and switching the trail.
#include "RoadFixtures.h"
#include "VehicleAIStandIn.h"

#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roadtest;
using nrtools::RoadPack;
using nrtools::RoadPackNode;
using nrtools::RoadPackProfile;
using nrtools::RoadPackSegment;

namespace {

// A straight east-west road of `count` segments of 100 m from (0, 0).
RoadPack Straight(int count, int perSide = 2)
{
    RoadPack pack;
    pack.profiles = {TwoWayProfile(perSide)};
    for (int i = 0; i <= count; ++i)
        pack.nodes.push_back({100.0f * float(i), 0.0f, 0.0f, 0, {}});
    for (int i = 0; i < count; ++i) {
        RoadPackSegment s;
        s.node0 = uint16_t(i);
        s.node1 = uint16_t(i + 1);
        s.road = 0;
        s.handle0[0] = 100.0f / 3.0f;
        s.handle1[0] = -100.0f / 3.0f;
        pack.segments.push_back(s);
        pack.nodes[size_t(i)].segments.push_back(uint16_t(i));
        pack.nodes[size_t(i + 1)].segments.push_back(uint16_t(i));
    }
    pack.roads = {{}};
    return pack;
}

const bVector3 kCookieEast{1, 0, 0};

float CentreDistance(const WRoadCookie& a, const WRoadCookie& b)
{
    const float dx = a.centre[0] - b.centre[0], dy = a.centre[1] - b.centre[1], dz = a.centre[2] - b.centre[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

TEST(CookieTrail, AdvancingDropsACookieOnlyAtTheSpacingFromTheNewest)
{
    RoadNetworkScope scope;
    scope.Load(Straight(3));
    // Steps of at most 3.3 m: 10 m goes in four steps of 2.5 m, cookies at 5 m and 10 m.
    struct Case {
        float distance;
        int cookies;
        float lastX;
    } const cases[] = {{10.0f, 3, 20.0f}, {3.0f, 2, 13.0f}, {2.99f, 1, 10.0f}, {3.3f, 2, 13.3f}, {3.31f, 2, 13.31f},
                       {6.2f, 3, 16.2f}};
    for (const Case& c : cases) {
        WRoadNavWithCookies nav;
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(0, 0.1f, {10, 0, 0}, kCookieEast, true);
        ASSERT_EQ(nav.GetCookieCount(), 1);
        nav.Advance(c.distance, kCookieEast);
        const WRoadCookieTrail& trail = *nav.GetCookieTrail();
        EXPECT_EQ(trail.count, c.cookies) << c.distance;
        EXPECT_NEAR(trail.Newest().centre[0], c.lastX, 1e-3f) << c.distance;
        EXPECT_EQ(trail.At(0).spacing, 0.0f);
        for (int i = 1; i < trail.count; ++i) {
            EXPECT_GE(CentreDistance(trail.At(i), trail.At(i - 1)), 3.0f - 1e-4f);
            EXPECT_NEAR(trail.At(i).spacing, CentreDistance(trail.At(i), trail.At(i - 1)), 1e-4f);
        }
    }
}

TEST(CookieTrail, The69thCookieOverwritesTheOldest)
{
    RoadNetworkScope scope;
    scope.Load(Straight(3));
    WRoadNavWithCookies nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.0f, {0, 0, 0}, kCookieEast, true);
    for (int i = 1; i < kCookieCapacity; ++i)
        nav.Advance(3.05f, kCookieEast);
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    ASSERT_EQ(trail.count, 68);
    EXPECT_EQ(trail.head, 67);
    EXPECT_NEAR(trail.At(0).centre[0], 0.0f, 1e-3f);
    // The car is past the eleventh cookie: it is the current one.
    StandInCar car;
    nav.SetVehicle(&car);
    car.body.position = {10 * 3.05f + 1.0f, 0, 0};
    nav.UpdateCorridor(false, false);
    ASSERT_EQ(nav.GetCurrentCookie(), 10);
    nav.Advance(3.05f, kCookieEast);
    EXPECT_EQ(nav.GetCurrentCookie(), 9); // the same cookie, one place nearer the oldest
    EXPECT_NEAR(trail.At(9).centre[0], 10 * 3.05f, 1e-3f);
    EXPECT_EQ(trail.count, 68);
    EXPECT_EQ(trail.head, 0);
    EXPECT_NEAR(trail.At(0).centre[0], 3.05f, 1e-3f);
    EXPECT_NEAR(trail.At(67).centre[0], 68 * 3.05f, 1e-2f);
    EXPECT_NEAR(trail.Newest().centre[0], 68 * 3.05f, 1e-2f);
}

TEST(CookieTrail, WideSpacingKeepsCookiesExactly4Point2Apart)
{
    RoadNetworkScope scope;
    scope.Load(Straight(3));
    WRoadNavWithCookies nav;
    nav.SetNavMode(kNavMainRoadWide);
    nav.PlaceOnSegment(0, 0.0f, {0, 0, 0}, kCookieEast, true);
    nav.Advance(50.0f, kCookieEast);
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    ASSERT_GT(trail.count, 5);
    for (int i = 1; i < trail.count; ++i) {
        EXPECT_NEAR(trail.At(i).centre[0] - trail.At(i - 1).centre[0], 4.2f, 1e-4f);
        EXPECT_EQ(trail.At(i).spacing, 4.2f);
    }
}

TEST(CookieTrail, CookiesRecordTheCorridorEdgesAcrossTheDirection)
{
    RoadNetworkScope scope;
    scope.Load(Straight(2));
    // Traffic mode holds its lane: edges at half the width on both sides of the lane centre.
    WRoadNavWithCookies nav;
    nav.SetWidth(2.0f);
    nav.SetNavMode(kNavTraffic);
    nav.PlaceOnLane(0, 2, 0.1f);
    const WRoadCookie& c = nav.GetCookieTrail()->Newest();
    EXPECT_NEAR(c.forward[0], 1.0f, 1e-6f);
    EXPECT_NEAR(c.forward[1], 0.0f, 1e-6f);
    EXPECT_NEAR(c.leftOffset, -1.0f, 1e-5f);
    EXPECT_NEAR(c.rightOffset, 1.0f, 1e-5f);
    EXPECT_NEAR(c.fraction, 0.5f, 1e-5f);
    EXPECT_EQ(c.segment, 0x8000);
    EXPECT_EQ(c.t, uint16_t(std::lround(0.1f * 65535.0f)));
    EXPECT_NEAR(c.centre[0], 10.0f, 1e-4f);

    // Heading mode spans all lanes of the road, less the vehicle's room on each side and widened
    // to at least twice the width: lanes 3.5 m wide at +-1.75 and +-5.25 give [-7 + 2.4, 7 - 2.4].
    WRoadNavWithCookies wide;
    wide.SetWidth(2.0f);
    wide.SetNavMode(kNavHeading);
    wide.PlaceOnSegment(0, 0.5f, {50, 0, 0}, kCookieEast, true);
    const WRoadCookie& w = wide.GetCookieTrail()->Newest();
    // (lane widths and offsets are stored in steps of 100/8191 m)
    EXPECT_NEAR(w.leftOffset, -4.6f, 0.01f);
    EXPECT_NEAR(w.rightOffset, 4.6f, 0.01f);
    EXPECT_NEAR(w.fraction, 0.5f, 1e-5f);
}

TEST(CookieTrail, SwitchingTheTrailOffKeepsItsBufferForTheNextOn)
{
    RoadNetworkScope scope;
    scope.Load(Straight(1));
    WRoadNav nav;
    EXPECT_EQ(nav.GetCookieCount(), 0);
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.1f, {10, 0, 0}, kCookieEast, true);
    EXPECT_EQ(nav.GetCookieCount(), 0); // no trail yet
    nav.SetCookieTrail(true);
    const WRoadCookieTrail* buffer = nav.GetCookieTrail();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->head, -1);
    EXPECT_EQ(buffer->capacity, kCookieCapacity);
    nav.ResetCookieTrail();
    EXPECT_EQ(nav.GetCookieCount(), 1);
    nav.SetCookieTrail(false);
    nav.Advance(20.0f, kCookieEast);
    EXPECT_EQ(nav.GetCookieCount(), 1); // nothing dropped while off
    nav.SetCookieTrail(true);
    EXPECT_EQ(nav.GetCookieTrail(), buffer);
    nav.Advance(20.0f, kCookieEast);
    EXPECT_GT(nav.GetCookieCount(), 1);
}

TEST(CookieTrail, ALaneChangeRequestWidensTheCorridorOutwardsAndSignals)
{
    RoadNetworkScope scope;
    scope.Load(Straight(2));
    const struct {
        uint8_t request;
        int lane; // travel-side lanes 2 (inner, 1.75 m) and 3 (outer, 5.25 m)
        float left, right;
        int signals;
    } cases[] = {
        // The stand-in car's body answers a half width of 1 m: the navigator's width.
        {0, 2, -0.5f, 0.5f, 0},  // traffic keeps to its lane: half the width either side
        {1, 2, -0.5f, 4.0f, 2},  // one lane more, away from the centre
        {1, 3, -4.0f, 0.5f, 2},  // the outermost lane widens back towards the centre
        {2, 3, -4.0f, 0.5f, 2},  // but never across to the other side
    };
    for (const auto& c : cases) {
        StandInCar car;
        WRoadNavWithCookies nav;
        nav.SetVehicle(&car);
        nav.SetNavMode(kNavTraffic);
        nav.SetLaneChangeRequest(c.request);
        nav.PlaceOnLane(0, c.lane, 0.5f);
        const WRoadCookie& k = nav.GetCookieTrail()->Newest();
        EXPECT_NEAR(k.leftOffset, c.left, 0.02f) << int(c.request) << " " << c.lane;
        EXPECT_NEAR(k.rightOffset, c.right, 0.02f) << int(c.request) << " " << c.lane;
        EXPECT_EQ(car.signalCount > 0 ? car.signals[0] : 0, c.signals) << int(c.request) << " " << c.lane;
    }
}

TEST(CookieTrail, WithATrailTheLaneStaysInsideTheCorridor)
{
    RoadNetworkScope scope;
    scope.Load(Straight(1));
    // Snapped 6 m right of the centre line: the corridor of the road's lanes ends at 4.6 m.
    WRoadNavWithCookies trailed;
    trailed.SetWidth(2.0f);
    trailed.SetNavMode(kNavHeading);
    trailed.PlaceOnSegment(0, 0.5f, {50, 0, -6}, kCookieEast, false);
    EXPECT_NEAR(trailed.GetPosition().z, -4.5f, 0.02f);
    WRoadNav plain;
    plain.SetNavMode(kNavHeading);
    plain.PlaceOnSegment(0, 0.5f, {50, 0, -6}, kCookieEast, false);
    EXPECT_NEAR(plain.GetPosition().z, -6.0f, 1e-4f);
}
