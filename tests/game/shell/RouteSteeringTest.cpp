#include "game/shell/RouteSteering.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using RouteSteering::Route;

// A square of 100 m sides, counter-clockwise seen from above: (0, 0), (100, 0), (100, 100),
// (0, 100).
Route Square(bool ring)
{
    Route r;
    r.points = {{0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 100.0f}};
    r.ring = ring;
    return r;
}

void ExpectAt(const bVector3& p, double x, double z, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-3) << what;
    EXPECT_NEAR(p.z, z, 1e-3) << what;
}

} // namespace

// A car starting beside a route takes the leg nearest it, and its foot says how far along.
TEST(RouteSteering, TheCarTakesTheLegNearestItAndItsFootOnIt)
{
    struct Case {
        bool ring;
        bVector3 at;
        size_t leg;
        double along;
    } cases[] = {
        {true, {30.0f, 0.0f, -5.0f}, 1, 0.3},   // beside the first side
        {true, {105.0f, 0.0f, 60.0f}, 2, 0.6},  // beside the second
        {true, {-5.0f, 0.0f, 40.0f}, 0, 0.6},   // beside the ring's closing leg, from (0, 100) down
        {false, {-5.0f, 0.0f, 40.0f}, 1, 0.0},  // a route has no closing leg: the first side's start
        {false, {40.0f, 0.0f, 120.0f}, 3, 0.6}, // beside its last leg, from (100, 100) to (0, 100)
    };
    for (const Case& c : cases) {
        Route r = Square(c.ring);
        EXPECT_NEAR(RouteSteering::Follow(r, c.at), c.along, 1e-6) << c.at.x << ", " << c.at.z;
        EXPECT_EQ(r.next, c.leg) << c.at.x << ", " << c.at.z;
        EXPECT_TRUE(r.placed);
    }
    Route one;
    one.points = {{0.0f, 0.0f, 0.0f}};
    EXPECT_LT(RouteSteering::Follow(one, {0.0f, 0.0f, 0.0f}), 0.0);
}

// Once the car's foot reaches a leg's end it drives the next one: a ring leads from its last leg
// to its first, a route keeps its last leg (its foot there stays at the end).
TEST(RouteSteering, TheCarMovesOnAtALegsEndAndARingLeadsRound)
{
    Route ring = Square(true);
    RouteSteering::Follow(ring, {50.0f, 0.0f, 0.0f});
    ASSERT_EQ(ring.next, 1u);
    EXPECT_NEAR(RouteSteering::Follow(ring, {104.0f, 0.0f, 10.0f}), 0.1, 1e-6); // past the corner
    EXPECT_EQ(ring.next, 2u);
    // Beyond the second side's end (its foot there at the end): on beside the third.
    EXPECT_NEAR(RouteSteering::Follow(ring, {50.0f, 0.0f, 104.0f}), 0.5, 1e-6);
    EXPECT_EQ(ring.next, 3u);
    EXPECT_NEAR(RouteSteering::Follow(ring, {-3.0f, 0.0f, 60.0f}), 0.4, 1e-6);
    EXPECT_EQ(ring.next, 0u); // the closing leg
    // Short of the closing leg's end the car keeps to it, however near the next leg it is.
    EXPECT_NEAR(RouteSteering::Follow(ring, {20.0f, 0.0f, 2.0f}), 0.98, 1e-6);
    EXPECT_EQ(ring.next, 0u);
    EXPECT_NEAR(RouteSteering::Follow(ring, {20.0f, 0.0f, -1.0f}), 0.2, 1e-6);
    EXPECT_EQ(ring.next, 1u); // and round again

    Route route = Square(false);
    RouteSteering::Follow(route, {50.0f, 0.0f, 103.0f});
    ASSERT_EQ(route.next, 3u);
    EXPECT_NEAR(RouteSteering::Follow(route, {-20.0f, 0.0f, 100.0f}), 1.0, 1e-6);
    EXPECT_EQ(route.next, 3u);
}

// On a route that takes cut corners, a car that cut one (its foot on its leg short of the leg's
// end, but the car nearer the next leg, past that leg's start) drives the next leg, so the point
// ahead lies on along the route, not back across the corner: on a street that turns left down
// another, the car 14 m short of the corner and 16 m down steers for the point 30 m on down the
// second street. Without it the foot stays on the first street and the point ahead is (0, -16.4),
// straight across the second street. Short of the corner and nearer its own leg, the car keeps
// that leg.
TEST(RouteSteering, ACarThatCutAStreetCornerDrivesTheNextLeg)
{
    for (const bool takes : {true, false}) {
        Route route;
        route.points = {{37.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -25.0f}, {0.0f, 0.0f, -50.0f}};
        route.takeCutCorners = takes;
        RouteSteering::Follow(route, {30.0f, 0.0f, -1.0f});
        ASSERT_EQ(route.next, 1u);
        const double along = RouteSteering::Follow(route, {13.6f, 0.0f, -16.4f});
        const bVector3 ahead = RouteSteering::PointAhead(route, along, 30.0, 0.0f);
        if (takes) {
            EXPECT_EQ(route.next, 2u);
            EXPECT_NEAR(along, 16.4 / 25.0, 1e-6);
            ExpectAt(ahead, 0.0, -46.4, "on down the second street");
        } else {
            EXPECT_EQ(route.next, 1u);
            ExpectAt(ahead, 0.0, -16.4, "back across the corner");
        }
    }
    Route early;
    early.points = {{37.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -25.0f}, {0.0f, 0.0f, -50.0f}};
    early.takeCutCorners = true;
    RouteSteering::Follow(early, {30.0f, 0.0f, -1.0f});
    EXPECT_NEAR(RouteSteering::Follow(early, {3.0f, 0.0f, 2.0f}), 34.5 / 37.5, 1e-6);
    EXPECT_EQ(early.next, 1u);
    // Past the corner and nearer the next leg, though not yet past the first leg's end.
    EXPECT_NEAR(RouteSteering::Follow(early, {1.0f, 0.0f, -5.0f}), 0.2, 1e-6);
    EXPECT_EQ(early.next, 2u);
}

// The point a distance on along the route from the car's foot: on the same leg, round a corner,
// round a ring's closing leg, and the route's end when it ends sooner.
TEST(RouteSteering, ThePointAheadFollowsTheLegsRoundTheirCorners)
{
    Route ring = Square(true);
    ring.placed = true;
    ring.next = 1; // (0, 0) to (100, 0)
    ExpectAt(RouteSteering::PointAhead(ring, 0.2, 30.0, 7.0f), 50.0, 0.0, "on the leg");
    EXPECT_EQ(RouteSteering::PointAhead(ring, 0.2, 30.0, 7.0f).y, 7.0f);
    ExpectAt(RouteSteering::PointAhead(ring, 0.5, 80.0, 0.0f), 100.0, 30.0, "round the corner");
    ExpectAt(RouteSteering::PointAhead(ring, 0.5, 50.0, 0.0f), 100.0, 0.0, "at the corner");
    ring.next = 0; // (0, 100) down to (0, 0)
    ExpectAt(RouteSteering::PointAhead(ring, 0.9, 25.0, 0.0f), 15.0, 0.0, "round the closing leg");
    // Once round at most: back to where the car's leg starts.
    ExpectAt(RouteSteering::PointAhead(ring, 0.0, 1000.0, 0.0f), 0.0, 100.0, "at most once round");

    Route route = Square(false);
    route.placed = true;
    route.next = 3;
    ExpectAt(RouteSteering::PointAhead(route, 0.5, 500.0, 0.0f), 0.0, 100.0, "the route's end");
}

// A road block on the way ahead is passed by `clear` beside it, on the target's side; a block
// off the way, behind the car or out of range changes nothing.
TEST(RouteSteering, ARoadBlockOnTheWayIsPassedByOnTheTargetsSide)
{
    const bVector3 at{0.0f, 0.0f, 0.0f};
    struct Case {
        bVector3 target, block;
        bool passed;
        double x, z; // where the drive steers
    } cases[] = {
        {{200.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 10.0f}, true, 100.0 + 24.0 * 10.0 / std::hypot(100.0, 10.0),
         10.0 - 24.0 * 100.0 / std::hypot(100.0, 10.0)},                                  // block left: pass right
        {{200.0f, 0.0f, 0.0f}, {100.0f, 0.0f, -10.0f}, true, 100.0 + 24.0 * 10.0 / std::hypot(100.0, 10.0),
         -10.0 + 24.0 * 100.0 / std::hypot(100.0, 10.0)},                                 // block right: pass left
        {{200.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, true, 100.0, 24.0},                  // dead ahead: left
        {{200.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 30.0f}, false, 200.0, 0.0},                 // off the way
        {{200.0f, 0.0f, 0.0f}, {-50.0f, 0.0f, 0.0f}, false, 200.0, 0.0},                  // behind
        {{200.0f, 0.0f, 0.0f}, {160.0f, 0.0f, 0.0f}, false, 200.0, 0.0},                  // out of range
    };
    for (const Case& c : cases) {
        const bVector3 p = RouteSteering::PassBy(at, c.target, c.block, 150.0f, 24.0f);
        ExpectAt(p, c.x, c.z, c.passed ? "passed by" : "left alone");
        if (c.passed) {
            EXPECT_NEAR(std::hypot(double(p.x) - c.block.x, double(p.z) - c.block.z), 24.0, 1e-3);
        }
    }
}

// A car closing on a target along a road is lined up on the road's line through the target: it
// steers for the point on that line half its way along the road short of the target (whatever
// the way's length, from beside the line or on it), and for the target itself once level with it
// or past it, or without a way.
// A drive gives way only where its route turns into another road: a point along a straight road
// (or one that bends a little) has no crossing traffic to wait for.
TEST(RouteSteering, ADriveGivesWayOnlyWhereItsRouteTurns)
{
    struct Case {
        const char* what;
        bVector3 from, corner, beyond;
        bool givesWay;
    } cases[] = {
        {"a right-angle turn left", {0, 0, 0}, {0, 0, 100}, {-50, 0, 100}, true},
        {"a right-angle turn right", {0, 0, 0}, {0, 0, 100}, {50, 0, 100}, true},
        {"a turn back", {0, 0, 0}, {0, 0, 100}, {5, 0, 20}, true},
        {"45 degrees", {0, 0, 0}, {100, 0, 0}, {150, 0, 50}, true},
        {"straight on", {0, 0, 0}, {0, 0, 100}, {0, 0, 250}, false},
        {"10 degrees", {0, 0, 0}, {100, 0, 0}, {100.0f + 98.48f, 0, 17.36f}, false},
        {"29 degrees", {0, 0, 0}, {0, 0, -100}, {-48.48f, 0, -187.46f}, false},
        {"a leg under a metre in", {0, 0, 100}, {0.5f, 0, 100}, {0.5f, 0, 200}, false},
        {"a leg under a metre out", {0, 0, 0}, {0, 0, 100}, {0.5f, 0, 100}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteSteering::GivesWayAtCorner(c.from, c.corner, c.beyond), c.givesWay) << c.what;
}

// A drive heading north (+z) from the origin is nose to tail only with a car just ahead in its
// way while it crawls.
TEST(RouteSteering, ADriveIsNoseToTailOnlyWithACarJustAheadInItsWayAtACrawl)
{
    struct Case {
        float x, z, speed;
        bool noseToTail;
        const char* what;
    } cases[] = {
        {0.0f, 5.0f, 0.5f, true, "touching its tail"},
        {1.5f, 6.5f, 0.0f, true, "a little aside, standing"},
        {-1.5f, 6.5f, 1.0f, true, "a little aside on the left"},
        {0.0f, 5.0f, 2.0f, false, "driving on"},
        {0.0f, 8.0f, 0.5f, false, "a car's length off"},
        {2.5f, 4.0f, 0.5f, false, "in the lane beside"},
        {0.0f, -5.0f, 0.5f, false, "behind"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteSteering::NoseToTail({0.0f, 0.0f, 0.0f}, 0.0, 1.0, c.speed, {{c.x, c.z}}), c.noseToTail) << c.what;
    // Heading east, the same car north of it lies beside, not ahead.
    EXPECT_FALSE(RouteSteering::NoseToTail({0.0f, 0.0f, 0.0f}, 1.0, 0.0, 0.5f, {{0.0f, 5.0f}}));
    EXPECT_TRUE(RouteSteering::NoseToTail({0.0f, 0.0f, 0.0f}, 1.0, 0.0, 0.5f, {{0.0f, 5.0f}, {5.0f, 0.5f}}));
    EXPECT_FALSE(RouteSteering::NoseToTail({0.0f, 0.0f, 0.0f}, 1.0, 0.0, 0.5f, {}));
}

TEST(RouteSteering, ACarIsLinedUpOnTheRoadsLineThroughItsTarget)
{
    const bVector3 target{100.0f, 0.0f, 10.0f};
    struct Case {
        bVector3 at, way;
        double x, z; // where the drive steers
        const char* what;
    } cases[] = {
        {{0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, 50.0, 10.0, "on the line"},
        {{20.0f, 0.0f, -30.0f}, {1.0f, 0.0f, 0.0f}, 60.0, 10.0, "beside the line"},
        {{20.0f, 0.0f, -30.0f}, {4.0f, 0.0f, 0.0f}, 60.0, 10.0, "a longer way"},
        {{100.0f, 0.0f, 90.0f}, {0.0f, 0.0f, -1.0f}, 100.0, 50.0, "coming south"},
        {{60.0f, 0.0f, -50.0f}, {0.6f, 0.0f, 0.8f}, 100.0 - 0.6 * 36.0, 10.0 - 0.8 * 36.0, "a slanting road"},
        {{100.0f, 0.0f, 30.0f}, {1.0f, 0.0f, 0.0f}, 100.0, 10.0, "level with it"},
        {{130.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, 100.0, 10.0, "past it"},
        {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 100.0, 10.0, "no way"},
    };
    for (const Case& c : cases)
        ExpectAt(RouteSteering::LineUp(c.at, target, c.way, 0.5f), c.x, c.z, c.what);
}

// A drive that starts on the tick of its input script's last change keeps the keys it presses:
// the script releases the up arrow on the read after the drive pressed it, and the drive's next
// hold of the same keys presses it again (it believed the key held and pressed nothing before), so
// the read after that sees it down, while the keys the drive does not hold stay up.
TEST(RouteSteering, AKeyTheScriptReleasesAfterTheDrivePressedItIsPressedAgain)
{
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript("keyboard\nat 1 key 200 up\n", &error)) << error;
    std::vector<uint32_t> ids;
    source.EnumDevices(
        [](const host::InputDeviceInstance& i, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(i.instanceId);
            return true;
        },
        &ids);
    ASSERT_EQ(ids.size(), 1u);
    host::IInputDevice* keyboard = source.CreateDevice(ids[0]);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->SetDataFormat(host::InputDataFormat::Keyboard), host::kInputOk);
    ASSERT_EQ(keyboard->Acquire(), host::kInputOk);
    uint8_t keys[256] = {};
    auto read = [&]() {
        EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), host::kInputOk);
        return (keys[200] & 0x80) != 0;
    };
    int held = 0;
    EXPECT_FALSE(read()); // step 0
    RouteSteering::HoldKeys(&source, held, RouteSteering::kGas);
    EXPECT_FALSE(read()) << "the script's release at step 1 comes after the press";
    RouteSteering::HoldKeys(&source, held, RouteSteering::kGas);
    EXPECT_TRUE(read()) << "the drive's press was lost";
    EXPECT_EQ(held, RouteSteering::kGas);
    for (uint8_t other : {uint8_t(208), uint8_t(203), uint8_t(205)})
        EXPECT_EQ(keys[other], 0) << int(other);
    keyboard->Release();
}
