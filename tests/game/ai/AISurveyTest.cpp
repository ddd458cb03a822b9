// The road-network survey on the small generated city over flat ground: where each spawn kind puts
// its point and which way it heads, how far the aim turns at the player's speed, the second aim
// through a road that lies too near, what validation refuses (flagged segments, a segment without
// a lane in the navigator's direction, the race's spawn restriction, a point without ground), the
// missing player or car, and the survey manager's task.
#include "AICityTestSupport.h"

#include "game/ai/AISurvey.h"
#include "game/core/math/bRandom.h"
#include "game/engine/sim/SimTask.h"
#include "game/world/WRoadTables.h"
#include "game/world/public/WWorldRay.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/world/RoadFixtures.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace surveytest {

constexpr float kPi = 3.14159265358979f;

// The player's car body: position, velocity and forward axis as the test sets them; answers its
// horizontal speed.
struct CarBody : aitest::Body {
    explicit CarBody(UCOM::Object* owner) : aitest::Body(owner)
    {
        halfExtents = bVector3{1.0f, 1.0f, 2.0f};
        answersHorizontalSpeed = true;
    }
};

struct CarSimable : simtest::QuietSimable {
    CarSimable(UCOM::Object* owner, IRigidBody* body) : simtest::QuietSimable(owner), body(body) {}
    HSIMABLE GetHandle() const override { return 0; }
    IRigidBody* GetRigidBody() override { return body; }
    IRigidBody* body;
};

struct CarPlayer : simtest::QuietPlayer {
    using simtest::QuietPlayer::QuietPlayer;
    ISimable* GetSimable() override { return car; }
    ISimable* car = nullptr;
};

// The race parameters: only the spawn-restriction attribute answers, as the test sets it.
struct SpawnRaceParameters : GRaceParameters {
    bool GetBoolAttribute(uint32_t key) override { return key == 0xB0A24ADCu && restricted; }
    bool restricted = false;
};

// The extra roads beside the small city, each alone in its area.
//   - a one-sided street along +x at z = 1000 from x = 1000 to 1600 (three segments): its two
//     lanes both run from west to east, so a navigator heading west has no lane;
//   - from (3000, 3000) a long straight road at 50 degrees from +x, from 60 m to 600 m out;
//   - from (5000, 3000) a short one at the same angle, from 60 m to 150 m out;
//   - two parallel streets along +x from x = 1000 to 1600, at z = 2000 and z = 2001.
constexpr float kDiagonalAngle = 50.0f * kPi / 180.0f;
const bVector3 kLongDiagonalBase{3000, 0, 3000};
const bVector3 kShortDiagonalBase{5000, 0, 3000};
constexpr float kNearStreetZ = 2000.0f, kFarStreetZ = 2001.0f;

nrtools::RoadPack ExtraRoads()
{
    nrtools::RoadPack pack;
    nrtools::RoadPackProfile oneSided;
    oneSided.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 5.25f}};
    oneSided.split = 0;
    pack.profiles = {oneSided, roadtest::TwoWayProfile(1)};
    pack.roads = {{}};
    for (int i = 0; i < 4; ++i)
        pack.nodes.push_back({1000.0f + 200.0f * float(i), 0, 1000, 0, {}});
    for (uint16_t i = 0; i < 3; ++i)
        roadtest::AddStraightSegment(pack, i, uint16_t(i + 1), 0);
    const float c = std::cos(kDiagonalAngle), s = std::sin(kDiagonalAngle);
    auto diagonal = [&](const bVector3& base, float from, float to) {
        const uint16_t a = uint16_t(pack.nodes.size());
        pack.nodes.push_back({base.x + from * c, 0, base.z + from * s, 1, {}});
        pack.nodes.push_back({base.x + to * c, 0, base.z + to * s, 1, {}});
        roadtest::AddStraightSegment(pack, a, uint16_t(a + 1), 0);
    };
    diagonal(kLongDiagonalBase, 60.0f, 600.0f);
    diagonal(kShortDiagonalBase, 60.0f, 150.0f);
    for (float z : {kNearStreetZ, kFarStreetZ}) {
        const uint16_t a = uint16_t(pack.nodes.size());
        pack.nodes.push_back({1000, 0, z, 1, {}});
        pack.nodes.push_back({1600, 0, z, 1, {}});
        roadtest::AddStraightSegment(pack, a, uint16_t(a + 1), 0);
    }
    return pack;
}

nrtools::DemoSmallCity SurveyCity()
{
    nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity();
    nrtools::AppendRoadPack(city.pack, ExtraRoads());
    return city;
}

// What the random stream will give the next request: the turn of the aim in degrees (before the
// spread is known: u - 1 in [-1, 1)), the range and, for kind 1, whether the point heads away.
struct Draws {
    float turn;
    float range;
    bool away;
};

Draws NextDraws(int kind, float distance)
{
    uint32_t seed = bGetRandomSeed();
    Draws d;
    d.turn = bRandomFloatWithSeed(2.0f, &seed) - 1.0f;
    d.range = distance > 0.0f ? distance : 225.0f + (bRandomFloatWithSeed(2.0f, &seed) - 1.0f) * 25.0f;
    d.away = kind == 2 || (kind == 1 && bRandomFloatWithSeed(3.0f, &seed) <= 1.0f);
    return d;
}

// The spread for a horizontal speed: 45 degrees standing, 15 degrees from 54 m/s.
float SpreadFor(float speed)
{
    const float t = std::fmin(std::fmax(speed / 54.0f, 0.0f), 1.0f);
    return (1.0f - t) * 30.0f + 15.0f;
}

class SurveyFixture : public world_test::WorldFixture {
protected:
    void SetUp() override
    {
        // Loading a road pack leaves the world's collision registry and grid maker behind; start
        // from none so that the ground below is the only collision and the city's grid the only grid.
        WorldCollision::Shutdown();
        world_test::WorldFixture::SetUp();
        float x0, z0, x1, z1;
        GroundArea(&x0, &z0, &x1, &z1);
        auto& ground = Keep(world_test::CollisionPack(
            1, {world_test::At(0, 0, 0, 0)}, {{0, world_test::MeshPackfile(world_test::FlatSquare(x0, z0, x1, z1, 0))}}));
        ASSERT_TRUE(WCollisionAssets::LoadPack(ground.Chunk()));
        city = std::make_unique<aitest::SmallCityScope>(SurveyCity());
        player.car = &car;
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
        bSetRandomSeed(kRandomInitialSeed);
    }
    void TearDown() override
    {
        PlayerList::RemoveEverywhere(&player);
        city.reset();
        world_test::WorldFixture::TearDown();
        bSetRandomSeed(kRandomInitialSeed);
    }
    // Flat ground at y = 0 under everything by default.
    virtual void GroundArea(float* x0, float* z0, float* x1, float* z1) const
    {
        *x0 = -2000, *z0 = -2000, *x1 = 7000, *z1 = 7000;
    }
    void Drive(const bVector3& position, const bVector3& velocity, const bVector3& forward = {1, 0, 0})
    {
        body.position = position;
        body.velocity = velocity;
        body.forward = forward;
    }
    // The highway segments (along z = -100 from x = -200 to 600).
    bool OnHighway(const WRoadNav& nav) const
    {
        for (uint16_t s : city->ids.highway)
            if (nav.GetSegment() == s)
                return true;
        return false;
    }
    void FlagHighway(uint16_t flags)
    {
        for (uint16_t s : city->ids.highway)
            aitest::SmallCityScope::Flags(s) |= flags;
    }
    // The navigator stands in a traffic lane of its travel side at its segment's end ahead.
    static bool InTravelLane(const WRoadNav& nav)
    {
        const RoadSegment* s = WRoadNetwork::GetSegment(nav.GetSegment());
        if (s == nullptr)
            return false;
        const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(*s, nav.GetDirection() == 1 ? 1 : 0);
        const int lane = nav.GetLaneIndex();
        if (lane < 0 || lane >= p.Count() || RoadLaneProfile::LaneType(p.lanes[lane]) != 1)
            return false;
        const int side = lane < p.Split() ? 0 : 1;
        return side == WRoadNav::TravelSide(*s, nav.GetDirection()) &&
               std::fabs(nav.GetLaneOffset() - WRoadNav::SignedLaneOffset(*s, nav.GetDirection(), p, lane)) < 1e-3f;
    }

    std::unique_ptr<aitest::SmallCityScope> city;
    UCOM::Object carObject{4};
    CarBody body{&carObject};
    CarSimable car{&carObject, &body};
    UCOM::Object playerObject{2};
    CarPlayer player{&playerObject};
};

// Ground only west of x = 450: the highway's east end has none.
class SurveyPartialGroundFixture : public SurveyFixture {
protected:
    void GroundArea(float* x0, float* z0, float* x1, float* z1) const override
    {
        *x0 = -2000, *z0 = -2000, *x1 = 450, *z1 = 7000;
    }
};

const bVector3 kHighwayPlayer{350, 0, -100};

} // namespace surveytest

using namespace surveytest;

TEST_F(SurveyFixture, KindsPlaceAheadOrBehindHeadingAsTheirTableSays)
{
    // On the highway at x = 350 the aim reaches only the highway itself, so the spawn point's x
    // is the aimed point's: the player's x plus the range times the cosine of the turn.
    struct Case {
        const char* name;
        int kind;
        float distance;
        bVector3 velocity;
        bVector3 forward;
        float speed;        // horizontal
        float pointSide;    // +1 east of the player, -1 west
        int heading;        // +1 east, -1 west, 0: by the kind-1 draw (east when away)
    };
    const Case cases[] = {
        {"kind 1, driving east", 1, 0.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, 0},
        {"kind 1, a given distance", 1, 230.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, 0},
        {"kind 2, same way", 2, 0.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, 1},
        {"kind 3, oncoming", 3, 0.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, -1},
        {"kind 3, a given distance", 3, 210.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, -1},
        {"kind 4, behind a westbound car", 4, 0.0f, {-60, 0, 0}, {-1, 0, 0}, 60, 1, -1},
        {"kind 0 as kind 3", 0, 0.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, -1},
        {"kind 9 as kind 3", 9, 0.0f, {60, 0, 0}, {1, 0, 0}, 60, 1, -1},
        {"standing: the forward axis, spread 45", 3, 0.0f, {0, 0, 0}, {1, 0, 0}, 0, 1, -1},
        {"creeping south, facing east: the forward axis", 3, 0.0f, {0, 0, -2.5f}, {1, 0, 0}, 2.5f, 1, -1},
        {"27 m/s: spread 30", 3, 0.0f, {27, 0, 0}, {1, 0, 0}, 27, 1, -1},
        {"54 m/s: spread 15", 2, 0.0f, {54, 0, 0}, {1, 0, 0}, 54, 1, 1},
        {"90 m/s: spread 15", 3, 0.0f, {90, 0, 0}, {1, 0, 0}, 90, 1, -1},
    };
    AIRandomSurveyor surveyor;
    for (const Case& c : cases) {
        Drive(kHighwayPlayer, c.velocity, c.forward);
        const float spread = SpreadFor(c.speed);
        bool sawAway = false, sawTowards = false, sawDirect = false;
        for (uint32_t seed = 1; seed <= 120; ++seed) {
            bSetRandomSeed(seed * 2654435761u);
            const Draws d = NextDraws(c.kind, c.distance);
            const float turn = d.turn * spread * kPi / 180.0f;
            const float along = d.range * std::cos(turn), across = d.range * std::fabs(std::sin(turn));
            // Past 150 m across the highway lies outside the widest road search; near 195 m along,
            // the lane offset decides whether the point counts as too close.
            if (across > 150.0f || std::fabs(along - 195.0f) < 1.0f)
                continue;
            WRoadNav* nav = surveyor.GetSpawnNav(c.kind, c.distance);
            ASSERT_NE(nav, nullptr) << c.name << " seed " << seed;
            EXPECT_EQ(nav, surveyor.GetLastSpawnNav());
            ASSERT_TRUE(OnHighway(*nav)) << c.name;
            EXPECT_TRUE(InTravelLane(*nav)) << c.name;
            const float x = nav->GetPosition().x;
            if (along > 195.0f) {
                sawDirect = true;
                EXPECT_NEAR(x, kHighwayPlayer.x + c.pointSide * along, 0.05f) << c.name << " seed " << seed;
            } else {
                // Snapped nearer than 195 m: aimed again along the road point, the full range out.
                EXPECT_NEAR(x, kHighwayPlayer.x + c.pointSide * d.range, 0.01f * d.range) << c.name;
            }
            const int heading = c.heading != 0 ? c.heading : (d.away ? 1 : -1);
            EXPECT_NEAR(nav->GetForward().x, float(heading), 1e-4f) << c.name << " seed " << seed;
            (heading == 1 ? sawAway : sawTowards) = true;
        }
        EXPECT_TRUE(sawDirect) << c.name;
        if (c.kind == 1) {
            EXPECT_TRUE(sawAway && sawTowards) << c.name;
        }
    }
}

TEST_F(SurveyFixture, AShortSnapIsAimedOnceMoreThroughTheRoadPoint)
{
    // Driving east past a road at 50 degrees: every aim (within 15 degrees of east, 225 m out)
    // snaps onto that road 95-184 m from the player. Aimed again through that road point, the
    // long road takes the point 225 m out; the short one ends 150 m out, so it fails.
    AIRandomSurveyor surveyor;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        bSetRandomSeed(seed * 2654435761u);
        Drive(kLongDiagonalBase, {60, 0, 0});
        WRoadNav* nav = surveyor.GetSpawnNav(3, 225.0f);
        ASSERT_NE(nav, nullptr) << seed;
        const bVector3 rel = nav->GetPosition() - kLongDiagonalBase;
        EXPECT_NEAR(std::sqrt(rel.x * rel.x + rel.z * rel.z), 225.0f, 0.2f) << seed;
        EXPECT_NEAR(std::atan2(rel.z, rel.x), kDiagonalAngle, 0.012f) << seed;
        // Oncoming: heading back towards the player, down the road.
        EXPECT_LT(nav->GetForward().x, -0.6f);
        EXPECT_LT(nav->GetForward().z, -0.7f);

        Drive(kShortDiagonalBase, {60, 0, 0});
        EXPECT_EQ(surveyor.GetSpawnNav(3, 225.0f), nullptr) << seed;
        EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr) << "a short point is no spawn point";
    }
}

TEST_F(SurveyFixture, FlaggedSegmentsTakeNoSpawnPoint)
{
    Drive(kHighwayPlayer, {60, 0, 0});
    const uint16_t flags[] = {0, kSegJunctionLink, kSegRestricted, kSegOneWay};
    for (uint16_t flag : flags) {
        FlagHighway(flag);
        AIRandomSurveyor surveyor;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            bSetRandomSeed(seed * 2654435761u);
            WRoadNav* nav = surveyor.GetSpawnNav(3, 0.0f);
            if (flag == 0) {
                ASSERT_NE(nav, nullptr) << seed;
                EXPECT_TRUE(OnHighway(*nav));
            } else {
                EXPECT_EQ(nav, nullptr) << "flag " << flag << " seed " << seed;
                EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr);
            }
        }
        for (uint16_t s : city->ids.highway)
            aitest::SmallCityScope::Flags(s) &= uint16_t(~flag);
    }
}

TEST_F(SurveyFixture, ResetForgetsThePointAndKeepsRefusingRestrictedSegments)
{
    Drive(kHighwayPlayer, {60, 0, 0});
    AIRandomSurveyor surveyor;
    EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr);
    EXPECT_EQ(surveyor.GetMinSpawnDistance(), 195.0f);
    ASSERT_NE(surveyor.GetSpawnNav(2, 0.0f), nullptr);
    surveyor.Reset();
    EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr);
    EXPECT_FALSE(surveyor.GetNav().IsValid());

    // Of two streets side by side the navigator takes the free one when the other is restricted.
    const int nearStreet = WRoadNetwork::GetSegmentCount() - 2;
    ASSERT_EQ(WRoadNetwork::GetNode(WRoadNetwork::GetSegment(nearStreet)->node[0])->z, kNearStreetZ);
    Drive({1100, 0, kNearStreetZ}, {60, 0, 0});
    bool sawNear = false;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        bSetRandomSeed(seed * 2654435761u);
        WRoadNav* nav = surveyor.GetSpawnNav(2, 0.0f);
        ASSERT_NE(nav, nullptr);
        sawNear = sawNear || nav->GetSegment() == nearStreet;
    }
    EXPECT_TRUE(sawNear);
    aitest::SmallCityScope::Flags(nearStreet) |= kSegRestricted;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        bSetRandomSeed(seed * 2654435761u);
        WRoadNav* nav = surveyor.GetSpawnNav(2, 0.0f);
        ASSERT_NE(nav, nullptr) << seed;
        EXPECT_EQ(nav->GetSegment(), nearStreet + 1) << seed;
        surveyor.Reset();
    }
}

TEST_F(SurveyFixture, ASpawnPointNeedsALaneInTheNavigatorsDirection)
{
    // The one-sided street's lanes run east only.
    Drive({1100, 0, 1000}, {60, 0, 0});
    AIRandomSurveyor surveyor;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        bSetRandomSeed(seed * 2654435761u);
        WRoadNav* sameWay = surveyor.GetSpawnNav(2, 0.0f);
        ASSERT_NE(sameWay, nullptr) << seed;
        EXPECT_EQ(sameWay->GetDirection(), 1);
        EXPECT_TRUE(InTravelLane(*sameWay));
        EXPECT_EQ(surveyor.GetSpawnNav(3, 0.0f), nullptr) << "heading west " << seed;
    }
}

TEST_F(SurveyFixture, TheRacesSpawnRestrictionKeepsPointsOnFlaggedSegments)
{
    Drive(kHighwayPlayer, {60, 0, 0});
    SpawnRaceParameters parameters;
    ai_standins::RecordingRaceStatus race;
    ai_standins::RecordingGameplay gameplay;
    ScopedSeam<IGameplay> seam(&gameplay);
    struct Case {
        const char* name;
        bool raceRuns;
        bool withParameters;
        bool restricted;
        bool highwayOnRoute;
        bool found;
    } cases[] = {
        {"no race", false, false, false, false, true},
        {"a race without parameters", true, false, false, false, true},
        {"parameters without the restriction", true, true, false, false, true},
        {"restricted, the highway off the route", true, true, true, false, false},
        {"restricted, the highway on the route", true, true, true, true, true},
    };
    AIRandomSurveyor surveyor;
    for (const Case& c : cases) {
        gameplay.raceStatus = c.raceRuns ? &race : nullptr;
        race.parameters = c.withParameters ? &parameters : nullptr;
        parameters.restricted = c.restricted;
        FlagHighway(c.highwayOnRoute ? kSegOnRoute : 0);
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            bSetRandomSeed(seed * 2654435761u);
            EXPECT_EQ(surveyor.GetSpawnNav(3, 0.0f) != nullptr, c.found) << c.name << " seed " << seed;
        }
        for (uint16_t s : city->ids.highway)
            aitest::SmallCityScope::Flags(s) &= uint16_t(~kSegOnRoute);
    }
}

TEST_F(SurveyPartialGroundFixture, APointWithoutGroundIsRefused)
{
    float height = 0.0f;
    ASSERT_TRUE(WWorldRay::GroundHeightNear(bVector3{150, 0, -100}, &height, nullptr));
    ASSERT_FALSE(WWorldRay::GroundHeightNear(bVector3{560, 0, -100}, &height, nullptr));
    Drive(kHighwayPlayer, {60, 0, 0});
    AIRandomSurveyor surveyor;
    int behind = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        bSetRandomSeed(seed * 2654435761u);
        EXPECT_EQ(surveyor.GetSpawnNav(3, 0.0f), nullptr) << "ahead: x 543-600, no ground " << seed;
        EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr);
        behind += surveyor.GetSpawnNav(4, 0.0f) != nullptr ? 1 : 0;
    }
    EXPECT_GT(behind, 0) << "behind the player the ground is there";
}

TEST_F(SurveyFixture, NoPlayerOrNoCarGivesNoPoint)
{
    Drive(kHighwayPlayer, {60, 0, 0});
    AIRandomSurveyor surveyor;
    ASSERT_NE(surveyor.GetSpawnNav(2, 0.0f), nullptr);
    surveyor.Reset();

    // A player who is not local is not the player.
    PlayerList::Remove(PLAYER_LOCAL, &player);
    EXPECT_EQ(surveyor.GetSpawnNav(2, 0.0f), nullptr);
    PlayerList::Add(PLAYER_LOCAL, &player);
    // The player without a car, and a car without a body.
    player.car = nullptr;
    EXPECT_EQ(surveyor.GetSpawnNav(2, 0.0f), nullptr);
    UCOM::Object bodilessObject{2};
    CarSimable bodiless(&bodilessObject, nullptr);
    player.car = &bodiless;
    EXPECT_EQ(surveyor.GetSpawnNav(2, 0.0f), nullptr);
    EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr);
    player.car = &car;
    EXPECT_NE(surveyor.GetSpawnNav(2, 0.0f), nullptr);
}

TEST_F(SurveyFixture, EveryAcceptedPointLiesOnALaneAtLeast195MetresAway)
{
    struct Start {
        bVector3 position;
        bVector3 velocity;
        bVector3 forward;
    } starts[] = {
        {{150, 0, -20}, {0, 0, 20}, {0, 0, 1}},      // the middle street's south end, northbound
        {{0, 0, 100}, {0, 0, 0}, {0, 0, -1}},        // the loop's west street, standing, facing south
        {{300, 0, 100}, {-60, 0, 0}, {-1, 0, 0}},    // the loop's east street, fast westwards
        {{-150, 0, -100}, {40, 0, 0}, {1, 0, 0}},    // the highway's west end
        {{150, 8, 50}, {30, 0, 0}, {1, 0, 0}},       // on the bridge
        {{200, 0, 150}, {5, 0, 5}, {0.7071f, 0, 0.7071f}}, // inside the block, diagonal
    };
    AIRandomSurveyor surveyor;
    for (const Start& s : starts) {
        Drive(s.position, s.velocity, s.forward);
        int accepted = 0;
        for (uint32_t seed = 1; seed <= 100; ++seed) {
            bSetRandomSeed(seed * 2246822519u);
            const int kind = 1 + int(seed % 4);
            const float distance = seed % 3 == 0 ? 240.0f : 0.0f;
            WRoadNav* nav = surveyor.GetSpawnNav(kind, distance);
            if (nav == nullptr) {
                EXPECT_EQ(surveyor.GetLastSpawnNav(), nullptr);
                continue;
            }
            ++accepted;
            EXPECT_EQ(nav, surveyor.GetLastSpawnNav());
            EXPECT_TRUE(nav->IsValid());
            const bVector3 at = nav->GetPosition();
            EXPECT_GE(bDistance(&at, &s.position), 195.0f) << "seed " << seed;
            const RoadSegment* segment = WRoadNetwork::GetSegment(nav->GetSegment());
            ASSERT_NE(segment, nullptr);
            EXPECT_FALSE(segment->Has(kSegJunctionLink | kSegRestricted | kSegOneWay));
            EXPECT_TRUE(InTravelLane(*nav)) << "seed " << seed;
            float height = 0.0f;
            EXPECT_TRUE(WWorldRay::GroundHeightNear(at, &height, nullptr));
        }
        EXPECT_GT(accepted, 0) << s.position.x << " " << s.position.z;
    }
}

TEST_F(SurveyFixture, TheManagerRunsItsSurveyorsTaskEveryTickFromTheSecond)
{
    AISurveyManager* manager = AISurveyManager::Create();
    ASSERT_NE(manager, nullptr);
    AISurveyor* surveyor = manager->GetSurveyor();
    ASSERT_NE(surveyor, nullptr);
    EXPECT_EQ(surveyor->GetMinSpawnDistance(), 195.0f);
    EXPECT_EQ(surveyor->GetLastSpawnNav(), nullptr);

    const int32_t task = manager->TaskHandle();
    const Sim::TaskNode* node = Sim::FindTask(task);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->phase, 11);
    EXPECT_EQ(node->rate, 1.0f);
    EXPECT_EQ(node->progress, -0.5f);
    EXPECT_EQ(node->flags & Sim::TaskNode::kModeMask, Sim::TASK_PER_TICK);
    EXPECT_EQ(node->target, static_cast<Sim::ITaskable*>(manager));

    EXPECT_TRUE(manager->OnTask(task, 1.0f / 60.0f));
    EXPECT_FALSE(manager->OnTask(task + 1, 1.0f / 60.0f));
    EXPECT_FALSE(manager->OnTask(0, 1.0f / 60.0f));
    const uint64_t runs = Sim::TaskRunCount();
    Sim::RunTaskList(11, 1.0f / 60.0f, 0.0f);
    EXPECT_EQ(Sim::TaskRunCount(), runs) << "half a run earned on the first tick";
    Sim::RunTaskList(11, 1.0f / 60.0f, 0.0f);
    Sim::RunTaskList(11, 1.0f / 60.0f, 0.0f);
    EXPECT_EQ(Sim::TaskRunCount(), runs + 2);

    // The surveyor answers requests through the manager as it would alone.
    Drive(kHighwayPlayer, {60, 0, 0});
    ASSERT_NE(surveyor->GetSpawnNav(2, 0.0f), nullptr);

    manager->Release();
    Sim::Activity::Garbage().Flush();
    const Sim::TaskNode* gone = Sim::FindTask(task);
    EXPECT_TRUE(gone == nullptr || (gone->flags & Sim::TaskNode::kRemoved) != 0);
    Sim::PurgeRemovedTasks(AISurveyManager::kTaskPhase);
    EXPECT_EQ(Sim::FindTask(task), nullptr);
}
