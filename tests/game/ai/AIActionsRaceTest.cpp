// The race actions' rules: the look-ahead, the point a car off its line joins it at, the cornering
// ease-off, the nitrous decision and timer, the flee and outrun weaves, the chase's lead and advance
// distances and the follow speed; and the actions on a car of the generated city: off the road only
// the chases can start (beyond every road none), on it each begins with the racing drive settings and
// its road task, a chase started off the road drives back towards it, a chase never takes the
// follow speed, a flee turns away from a player ahead of it on its own way, a highway racer keeps
// its direction of travel once its main road ends, and a police car fleeing its pursuit aims 500 m
// back from the player.
#include "game/ai/AIActionsRace.h"
#include "game/ai/public/AITarget.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/world/WPathFinder.h"
#include "game/world/WRoadCookie.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AIRaceActionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using RaceDriving = AIActionRaceDriving;

TEST(AIRaceRules, LookAheadFollowsTheSpeedBetweenItsFloorAndSeventyMetres)
{
    struct Case {
        float speed;
        bool simple;
        float expected;
    };
    const Case cases[] = {{10.0f, false, 4.5f}, {2.0f, false, 2.0f}, {0.0f, false, 2.0f}, {200.0f, false, 70.0f},
                          {10.0f, true, 20.0f}, {100.0f, true, 45.0f}, {200.0f, true, 70.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RaceDriving::LookAheadDistance(c.speed, c.simple), c.expected) << c.speed << " " << c.simple;
}

// A planned line along +x at z = 0 in a corridor 3 m to either side, a cookie every 5 m from
// x = 0 to x = 100 (height 2).
WRoadCookieTrail StraightTrail()
{
    WRoadCookieTrail trail;
    for (int i = 0; i <= 20; ++i) {
        WRoadCookie c{};
        c.left[0] = c.right[0] = c.centre[0] = 5.0f * float(i);
        c.left[1] = 3.0f;
        c.right[1] = -3.0f;
        c.leftOffset = -3.0f;
        c.rightOffset = 3.0f;
        c.fraction = 0.5f;
        c.centre[1] = 2.0f;
        c.forward[0] = 1.0f;
        trail.Push(c);
    }
    return trail;
}

// A car off its planned line steers for the line's point 1.5 times its distance from the line on
// from where it is nearest it (at most 30 m on, or L when that is longer): it meets the line at a
// slant. Within L of the line, inside its corridor or less than 5 m outside it, it has no such
// point; the line starts at the current cookie; short of the point the line ends and the car
// makes for its end.
TEST(AIRaceRules, ACarOffItsLineMakesForTheLineFurtherOnByItsDistanceFromIt)
{
    struct Case {
        const char* name;
        bVector3 car;
        float L;
        int first;
        bool joins;
        float x; // of the point on the line (z = 0)
    };
    const Case cases[] = {
        {"withinL", {40.0f, 0.0f, 5.0f}, 6.0f, 0, false, 0.0f},
        {"withinALongL", {40.0f, 0.0f, 8.0f}, 13.5f, 0, false, 0.0f},
        {"beyondLInsideTheCorridor", {40.0f, 0.0f, 2.5f}, 2.0f, 0, false, 0.0f},
        {"tenBeside", {40.0f, 0.0f, 10.0f}, 6.0f, 0, true, 55.0f},
        {"tenBesideOnTheOtherSide", {40.0f, 0.0f, -10.0f}, 6.0f, 0, true, 55.0f},
        {"justOverTheCorridorsEdge", {40.0f, 0.0f, 7.5f}, 3.0f, 0, false, 0.0f},
        {"wellOutsideTheCorridor", {40.0f, 0.0f, -8.5f}, 3.0f, 0, true, 40.0f + 1.5f * 8.5f},
        {"farOutCappedAtThirty", {40.0f, 0.0f, 50.0f}, 6.0f, 0, true, 70.0f},
        {"farOutCappedAtALongL", {40.0f, 0.0f, 50.0f}, 40.0f, 0, true, 80.0f},
        {"behindTheStart", {-10.0f, 0.0f, 10.0f}, 6.0f, 0, true, 1.5f * std::sqrt(200.0f)},
        {"fromTheCurrentCookieOn", {30.0f, 0.0f, 10.0f}, 6.0f, 8, true, 40.0f + 1.5f * std::sqrt(200.0f)},
        {"pastTheEnd", {95.0f, 0.0f, 20.0f}, 6.0f, 0, true, 100.0f},
    };
    const WRoadCookieTrail trail = StraightTrail();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bVector3 point{-1.0f, -1.0f, -1.0f};
        EXPECT_EQ(RaceDriving::JoinPoint(trail, c.first, c.car, c.L, &point), c.joins);
        if (!c.joins) {
            EXPECT_EQ(point.x, -1.0f) << "nothing written";
            continue;
        }
        EXPECT_NEAR(point.x, c.x, 1e-3f);
        EXPECT_NEAR(point.z, 0.0f, 1e-4f);
        EXPECT_NEAR(point.y, 2.0f, 1e-4f);
    }
}

TEST(AIRaceRules, CorneringHalvesAtFortySevenAndAHalfDegreesAndStopsFromSixty)
{
    struct Case {
        float angle, speed;
        bool applied;
        float factor, blend;
    };
    const Case cases[] = {
        {30.0f, 30.0f, false, 1.0f, 0.0f},  {35.0f, 30.0f, false, 1.0f, 0.0f},
        {47.5f, 30.0f, true, 0.5f, 0.25f},  {60.0f, 30.0f, true, 0.0f, 0.5f},
        {90.0f, 30.0f, true, 0.0f, 0.5f},   {60.0f, 60.0f, true, 0.0f, 0.75f},
    };
    for (const Case& c : cases) {
        const RaceDriving::Cornering r = RaceDriving::CorneringFor(c.angle, c.speed);
        EXPECT_EQ(r.applied, c.applied) << c.angle;
        EXPECT_NEAR(r.speedFactor, c.factor, 1e-6f) << c.angle;
        EXPECT_NEAR(r.blend, c.blend, 1e-6f) << c.angle;
    }
}

// A car below its wanted speed with nitrous in the tank, its matched nitrous its own.
RaceDriving::NitrousInputs NitrousCar(float skill, bool on, float timer)
{
    RaceDriving::NitrousInputs in;
    in.limitsReady = in.hasEngine = true;
    in.on = on;
    in.speed = 20.0f;
    in.limitSpeed = 40.0f;
    in.lastSpeed = 40.0f; // no rise of the wanted speed: the speed tests fail
    in.desiredSpeed = 40.0f;
    in.desiredAccel = 4.0f;
    in.accel = 4.0f;
    in.charge = 0.9f;
    in.skill = skill;
    in.curve = 1.0f;
    in.timer = timer;
    in.matchedDuration = in.fullDuration = 5.0f;
    in.matchedBoost = in.fullBoost = 0.5f;
    return in;
}

TEST(AIRaceRules, NitrousIsKeptForFourSecondsAtSkillOneAndTwoAtSkillZero)
{
    struct Case {
        float skill, timer;
        bool kept;
    };
    const Case cases[] = {{1.0f, 0.5f, true}, {1.0f, 3.9f, true}, {1.0f, 4.1f, false},
                          {0.0f, 1.9f, true}, {0.0f, 2.1f, false}, {0.5f, 2.9f, true}, {0.5f, 3.1f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(RaceDriving::NitrousWanted(NitrousCar(c.skill, true, c.timer)), c.kept) << c.skill << " " << c.timer;
    // After the hold, a rising wanted speed and acceleration keep it burning.
    RaceDriving::NitrousInputs rising = NitrousCar(1.0f, true, 10.0f);
    rising.lastSpeed = 34.0f;  // dv = 6
    rising.accel = 3.0f;       // da = 1 >= 0.6
    EXPECT_TRUE(RaceDriving::NitrousWanted(rising));
    rising.accel = 3.5f;       // da = 0.5 < 0.6
    EXPECT_FALSE(RaceDriving::NitrousWanted(rising));
}

TEST(AIRaceRules, NitrousStartsOnlyAfterTheOffTimeOnAStrongRise)
{
    RaceDriving::NitrousInputs in = NitrousCar(0.5f, false, -12.1f); // off for more than 20 - 8 s
    in.lastSpeed = 20.0f;  // dv = 20 > 15
    in.accel = 1.0f;       // da = 3 > 2
    EXPECT_TRUE(RaceDriving::NitrousWanted(in));
    in.timer = -11.9f;
    EXPECT_FALSE(RaceDriving::NitrousWanted(in));
    in.timer = -12.1f;
    in.onPath = true;
    EXPECT_FALSE(RaceDriving::NitrousWanted(in)) << "not while the navigator follows a path";
    in.onPath = false;
    in.hasEntity = true;
    EXPECT_FALSE(RaceDriving::NitrousWanted(in)) << "not for a car a driver drives";
    in.hasEntity = false;
    // No reserve: at or above the wanted speed, slower than 10 m/s, or no tank left over the keep.
    for (auto change : {+[](RaceDriving::NitrousInputs& x) { x.speed = 40.0f; },
                        +[](RaceDriving::NitrousInputs& x) { x.speed = 9.0f; },
                        +[](RaceDriving::NitrousInputs& x) { x.charge = 0.05f; },
                        +[](RaceDriving::NitrousInputs& x) { x.matchedBoost = 0.0f; },
                        +[](RaceDriving::NitrousInputs& x) { x.fullDuration = 0.0f; },
                        +[](RaceDriving::NitrousInputs& x) { x.limitsReady = false; }}) {
        RaceDriving::NitrousInputs y = in;
        change(y);
        EXPECT_FALSE(RaceDriving::NitrousWanted(y));
    }
    // The chase's pursued ratio ignores the blocks' nitrous figures.
    RaceDriving::NitrousInputs chase = in;
    chase.fullDuration = 5.0f;
    chase.fullBoost = 0.0f;
    EXPECT_FALSE(RaceDriving::NitrousWanted(chase));
    chase.fullRatio = true;
    EXPECT_TRUE(RaceDriving::NitrousWanted(chase));
}

TEST(AIRaceRules, NitrousReserveKeepsTheSkillsShareOfTheTank)
{
    // Skill 0, off: e = 0.67, threshold (0.5)(0.33) = 0.165; reserve (0.9 - 0.165) x 5.
    RaceDriving::NitrousInputs in = NitrousCar(0.0f, false, 0.0f);
    EXPECT_NEAR(RaceDriving::NitrousReserve(in), (0.9f - 0.165f) * 5.0f, 1e-4f);
    // Burning: the threshold is e itself.
    in.on = true;
    EXPECT_NEAR(RaceDriving::NitrousReserve(in), (0.9f - 0.67f) * 5.0f, 1e-4f);
    in.charge = 0.6f;
    EXPECT_EQ(RaceDriving::NitrousReserve(in), 0.0f);
}

TEST(AIRaceRules, NitrousTimerRestartsFromZeroAtEachChange)
{
    float t = 0.0f;
    t = RaceDriving::NitrousTimerStep(t, true, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    t = RaceDriving::NitrousTimerStep(t, true, 0.5f);
    EXPECT_FLOAT_EQ(t, 1.0f);
    t = RaceDriving::NitrousTimerStep(t, false, 0.25f);
    EXPECT_FLOAT_EQ(t, -0.25f);
    t = RaceDriving::NitrousTimerStep(t, false, 0.25f);
    EXPECT_FLOAT_EQ(t, -0.5f);
    t = RaceDriving::NitrousTimerStep(t, true, 0.25f);
    EXPECT_FLOAT_EQ(t, 0.25f);
}

// The weave's extremes over a long run at a fixed amplitude, and whether it rests at each limit.
struct RaceWeaveRun {
    float lowest = 0.0f, highest = 0.0f;
    int restsAtTop = 0;
};
RaceWeaveRun RunWeave(float amplitude, float rate, float dt, int steps)
{
    RaceWeaveRun run;
    float angle = 0.0f, direction = 1.0f;
    for (int i = 0; i < steps; ++i) {
        const float next = AIActionWeaving::WeaveStep(angle, &direction, amplitude, rate, dt);
        if (next == angle && next == amplitude)
            ++run.restsAtTop;
        angle = next;
        run.lowest = std::min(run.lowest, angle);
        run.highest = std::max(run.highest, angle);
    }
    return run;
}

TEST(AIRaceRules, FleeWeaveSwingsFortyDegreesAtAHundredMetresAndStopsFromOneFifty)
{
    EXPECT_FLOAT_EQ(AIActionWeaving::FleeAmplitude(100.0f), 40.0f);
    EXPECT_FLOAT_EQ(AIActionWeaving::FleeAmplitude(50.0f), 0.0f);
    EXPECT_FLOAT_EQ(AIActionWeaving::FleeAmplitude(149.0f), 79.2f);
    const RaceWeaveRun run = RunWeave(40.0f, 2.0f, 0.25f, 200);
    EXPECT_FLOAT_EQ(run.highest, 40.0f);
    EXPECT_FLOAT_EQ(run.lowest, -40.0f);
    EXPECT_GT(run.restsAtTop, 0) << "the angle rests one think at its limit before turning back";

    // The action's own weave: swinging at 100 m, straight from 150 m on.
    AIActionParams params{nullptr};
    AIActionFlee flee(&params);
    float highest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        flee.Weave(100.0f, 0.25f);
        highest = std::max(highest, std::fabs(flee.GetWeaveAngle()));
    }
    EXPECT_FLOAT_EQ(highest, 40.0f);
    flee.Weave(150.0f, 0.25f);
    EXPECT_EQ(flee.GetWeaveAngle(), 0.0f);
    flee.Weave(100.0f, 0.25f);
    EXPECT_NE(flee.GetWeaveAngle(), 0.0f);
    flee.Weave(-1.0f, 0.25f); // no player
    EXPECT_EQ(flee.GetWeaveAngle(), 0.0f);
}

TEST(AIRaceRules, OutrunWeaveGrowsFromTheSkillsShareToEightyDegrees)
{
    EXPECT_FLOAT_EQ(AIActionWeaving::OutrunAmplitude(15.0f, 0.5f), 40.0f);
    EXPECT_FLOAT_EQ(AIActionWeaving::OutrunAmplitude(5.0f, 0.5f), 40.0f);
    EXPECT_FLOAT_EQ(AIActionWeaving::OutrunAmplitude(100.0f, 0.5f), 80.0f);
    EXPECT_FLOAT_EQ(AIActionWeaving::OutrunAmplitude(500.0f, 0.0f), 80.0f);
    AIActionParams params{nullptr};
    AIActionOutrun outrun(&params);
    outrun.Weave(899.0f, 0.0f, 0.5f);
    EXPECT_NE(outrun.GetWeaveAngle(), 0.0f);
    outrun.Weave(900.0f, 0.0f, 0.5f);
    EXPECT_EQ(outrun.GetWeaveAngle(), 0.0f);
}

TEST(AIRaceRules, ChaseLeadsFifteenMetresBesideSevenAndAHalfAtTwentyNoneFromForty)
{
    struct Case {
        float distance, lead;
    };
    for (const Case& c : {Case{0.0f, 15.0f}, Case{20.0f, 7.5f}, Case{40.0f, 0.0f}, Case{80.0f, 0.0f}})
        EXPECT_FLOAT_EQ(AIActionRaceChase::LeadDistance(c.distance), c.lead) << c.distance;
}

TEST(AIRaceRules, ChaseAdvancesSixtyFiveMetresAtFiftyThirtyStandingAtMostAHundred)
{
    struct Case {
        float speed, distance;
    };
    for (const Case& c : {Case{50.0f, 65.0f}, Case{0.0f, 30.0f}, Case{-5.0f, 30.0f}, Case{100.0f, 100.0f},
                          Case{250.0f, 100.0f}})
        EXPECT_FLOAT_EQ(AIActionRaceChase::AdvanceDistance(c.speed), c.distance) << c.speed;
}

TEST(AIRaceRules, FollowSpeedMatchesTheTargetCloseByAndNeverExceedsTheLimit)
{
    // 10 m behind a target doing 20 m/s, headings agreeing: faster than the target, closing the gap.
    EXPECT_NEAR(AIActionRaceChase::FollowSpeed(40.0f, 20.0f, 10.0f, 0.0f, 1.0f, 50.0f), 20.0f + 5.555556f, 1e-4f);
    // 50 m behind a target at rest: it comes on at 100 km/h, below the limit.
    EXPECT_NEAR(AIActionRaceChase::FollowSpeed(40.0f, 0.0f, 50.0f, 0.0f, 1.0f, 50.0f), 27.77778f, 1e-4f);
    // 200 m behind a crawling target: the limit, never a crawl behind it.
    EXPECT_FLOAT_EQ(AIActionRaceChase::FollowSpeed(40.0f, 3.0f, 200.0f, 0.0f, 1.0f, 50.0f), 40.0f);
    // Ahead of the target: slow down to let it come up, but not below 10 km/h.
    EXPECT_NEAR(AIActionRaceChase::FollowSpeed(40.0f, 20.0f, -18.0f, 0.0f, 1.0f, 50.0f), 20.0f - 5.0f, 1e-4f);
    EXPECT_NEAR(AIActionRaceChase::FollowSpeed(40.0f, 2.0f, -20.0f, 0.0f, 1.0f, 50.0f), 2.777778f, 1e-4f);
    // Never above limitSpeed, nor the maximum speed.
    EXPECT_FLOAT_EQ(AIActionRaceChase::FollowSpeed(15.0f, 30.0f, -5.0f, 0.0f, 1.0f, 50.0f), 15.0f);
    EXPECT_FLOAT_EQ(AIActionRaceChase::FollowSpeed(80.0f, 70.0f, 0.0f, 0.0f, 1.0f, 50.0f), 50.0f);
    // Far away, or heading the other way: the limit.
    EXPECT_FLOAT_EQ(AIActionRaceChase::FollowSpeed(40.0f, 20.0f, 700.0f, 0.0f, 1.0f, 50.0f), 40.0f);
    EXPECT_FLOAT_EQ(AIActionRaceChase::FollowSpeed(40.0f, 20.0f, 10.0f, 0.0f, -1.0f, 50.0f), 40.0f);
}

// ---- on the generated city ----

class AIRaceActionCity : public ::testing::Test {
protected:
    template <class T>
    std::unique_ptr<T> Make(airacetest::RaceAI* ai)
    {
        AIActionParams params{ai->GetSimable()};
        return std::make_unique<T>(&params);
    }
    airacetest::RaceScope scope;
};

TEST_F(AIRaceActionCity, OffTheRoadEveryActionCanStartAndBeyondEveryRoadNoneCan)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    struct Spot {
        const char* name;
        bVector3 at;
        bool racesStart, chasesStart;
    };
    const Spot spots[] = {
        {"on a street", bVector3{60.0f, 0.7f, -lane}, true, true},
        // Inside the block, 70 m from every street: every action plans its way back to the road.
        {"inside the block", bVector3{225.0f, 0.7f, 130.0f}, true, true},
        // Two kilometres out of the city, no road within reach of the search.
        {"out of the city", bVector3{-2000.0f, 0.7f, -2000.0f}, false, false},
    };
    for (const Spot& spot : spots) {
        airacetest::RaceAI* ai = scope.AddCar(spot.at, bVector3{1, 0, 0}, false, nullptr);
        std::unique_ptr<AIAction> actions[] = {Make<AIActionRace>(ai),       Make<AIActionFlee>(ai),
                                               Make<AIActionOutrun>(ai),     Make<AIActionRaceHighway>(ai),
                                               Make<AIActionRaceChase>(ai),  Make<AIActionChase>(ai),
                                               Make<AIActionLead>(ai)};
        for (auto& a : actions) {
            const std::string name = a->GetNameText();
            const bool chase = name == "AIActionRaceChase" || name == "AIActionChase";
            // The lead action also needs a target car to lead.
            const bool lead = name == "AIActionLead";
            const bool expected = chase ? spot.chasesStart : spot.racesStart && !lead;
            EXPECT_EQ(a->CanRun(0.1f), expected) << name << " " << spot.name;
        }
    }
}

// A pursuing police car that has chased its suspect over open ground, the suspect now far off
// along the streets: the race chase starts where the car stands and drives it, at speed, to a
// point nearer the road than the car is.
TEST_F(AIRaceActionCity, AChaseStartedOffTheRoadDrivesTheCarBackTowardsTheRoad)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    const bVector3 field{225.0f, 0.7f, 130.0f};
    airacetest::RaceAI* cop = scope.AddCar(field, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    scope.cars[1]->body.velocity = bVector3{25.0f, 0.0f, 0.0f};
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());
    struct Pursuit : IPursuit {
        bool IsActive() const override { return true; }
        void EndPursuit() override {}
        ISimable* GetTarget() const override { return target; }
        ISimable* target = nullptr;
    } pursuit;
    pursuit.target = suspect->GetSimable();
    cop->SetPursuit(&pursuit);

    auto chase = Make<AIActionRaceChase>(cop);
    ASSERT_TRUE(chase->CanRun(0.1f));
    chase->Begin(0.1f);
    for (int i = 0; i < 3; ++i)
        chase->Update(0.1f);
    EXPECT_EQ(cop->GetDriveFlags(), 7u);
    EXPECT_GT(cop->GetDesiredSpeed(), 5.0f);
    // Its drive-to point lies off the spot where it stands and closer to a road than the car.
    const bVector3 point = *cop->GetDriveToPoint();
    const float moved = std::hypot(point.x - field.x, point.z - field.z);
    EXPECT_GT(moved, 1.0f);
    WRoadNav probe;
    probe.SetNavMode(4);
    probe.PlaceAtPoint(field, bVector3{1, 0, 0}, true, 1.0f);
    ASSERT_TRUE(probe.IsValid());
    const bVector3 road = probe.GetPosition();
    EXPECT_LT(std::hypot(point.x - road.x, point.z - road.z), std::hypot(field.x - road.x, field.z - road.z));
    AITarget::UnregisterTargetable(suspect->GetSimable());
}

TEST_F(AIRaceActionCity, BeginTakesTheRacingSettingsAndTheRoadTaskEndDropsIt)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* ai = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceCar* car = scope.cars.back();
    car->body.velocity = bVector3{12.0f, 0.0f, 0.0f};
    auto race = Make<AIActionRace>(ai);
    EXPECT_EQ(race->GetSteerGain(), AIActionRaceDriving::kSteerGain);
    // The demo racer tuning: 300 km/h.
    EXPECT_GT(race->GetMaxSpeed(), 0.0f);
    race->Begin(0.1f);
    EXPECT_NE(race->GetTask(), 0);
    EXPECT_EQ(car->vehicle.settings[1], 1);
    EXPECT_EQ(car->vehicle.settings[0], 0);
    EXPECT_EQ(car->vehicle.settings[2], 0);
    EXPECT_FLOAT_EQ(race->GetLastSpeed(), 12.0f);
    EXPECT_FLOAT_EQ(race->GetLimitSpeed(), 12.0f);
    EXPECT_EQ(race->GetNitrousTimer(), 0.0f);
    WRoadNav* nav = ai->GetDriveToNav();
    EXPECT_EQ(nav->GetNavMode(), 4);
    EXPECT_TRUE(nav->IsCookieTrailOn());
    EXPECT_TRUE(race->GetLimits().ready);
    race->Update(0.1f);
    // On a straight street, at speed: the drive-to point lies ahead on the road, 5.4 m (0.45 s).
    const bVector3 point = *ai->GetDriveToPoint();
    EXPECT_GT(point.x, 60.0f);
    EXPECT_NEAR(point.z, -lane, 2.0f);
    EXPECT_GT(ai->GetDesiredSpeed(), 12.0f);
    EXPECT_EQ(ai->GetDriveFlags(), 7u);
    race->End(0.1f);
    EXPECT_EQ(race->GetTask(), 0);
}

TEST_F(AIRaceActionCity, AChaseNeverTakesTheFollowSpeedAPursuedRaceChaseDoes)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* chaser = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceAI* target = scope.AddCar(bVector3{70.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    scope.cars[0]->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    scope.cars[1]->body.velocity = bVector3{2.0f, 0.0f, 0.0f}; // slow, just ahead
    AITarget::RegisterTargetable(target->GetSimable());
    chaser->GetTarget()->SetTarget(target->GetSimable());
    struct Pursuit : IPursuit {
        bool IsActive() const override { return true; }
        void EndPursuit() override {}
        ISimable* GetTarget() const override { return suspect; }
        ISimable* suspect = nullptr;
    } pursuit;
    pursuit.suspect = target->GetSimable();
    chaser->SetPursuit(&pursuit);

    auto chase = Make<AIActionChase>(chaser);
    auto raceChase = Make<AIActionRaceChase>(chaser);
    for (AIActionRaceDriving* a : {static_cast<AIActionRaceDriving*>(chase.get()),
                                   static_cast<AIActionRaceDriving*>(raceChase.get())}) {
        a->Begin(0.1f);
        a->Update(0.1f);
        a->Update(0.1f);
    }
    EXPECT_TRUE(raceChase->GetPursuedState());
    // The chase keeps its own wanted speed, well above the slow target's.
    chase->Begin(0.1f);
    chase->Update(0.1f);
    const float chaseSpeed = chaser->GetDesiredSpeed();
    raceChase->Begin(0.1f);
    raceChase->Update(0.1f);
    const float followSpeed = chaser->GetDesiredSpeed();
    EXPECT_GT(chaseSpeed, 10.0f);
    // The pursued race chase follows the slow target, 10 m ahead: its speed plus 2 km/h a metre.
    EXPECT_LT(followSpeed, 8.0f) << "the pursued race chase follows the slow target";
    EXPECT_GT(followSpeed, 2.0f) << "and closes the gap to it";
    chaser->SetPursuit(nullptr);
    AITarget::UnregisterTargetable(target->GetSimable());
}

// The outrun turns its navigator round only when the car drives against the road its navigator
// runs at the car. On the bridge, heading east, the navigator runs on down the east ramp to its
// dead end and back, so at its own point it heads west; the car still drives with its road and
// keeps its navigator ahead, over three updates. Turned to face west, the car is against its road:
// at the next update the navigator is placed at the car facing west, 15 m on.
TEST_F(AIRaceActionCity, TheOutrunTurnsRoundOnlyWhenTheCarDrivesAgainstItsRoadWhereItIs)
{
    ASSERT_TRUE(scope.loaded);
    const auto& ids = scope.city->ids;
    const struct {
        const char* name;
        float facing; // +1 east, as the road runs at the start; -1 west
    } cases[] = {{"with its road", 1.0f}, {"against its road", -1.0f}};
    for (const auto& c : cases) {
        airacetest::RaceAI* ai = scope.AddCar(bVector3{120.0f, ids.bridgeHeight + 0.7f, 50.0f - ids.streetLane},
                                              bVector3{1, 0, 0}, false, nullptr);
        airacetest::RaceCar* car = scope.cars.back();
        car->body.velocity = bVector3{15.0f, 0.0f, 0.0f};
        auto outrun = Make<AIActionOutrun>(ai);
        outrun->Begin(0.1f);
        outrun->Update(0.1f);
        WRoadNav* nav = ai->GetDriveToNav();
        ASSERT_TRUE(nav->IsValid()) << c.name;
        car->body.forward = bVector3{c.facing, 0.0f, 0.0f};
        car->body.velocity = bVector3{15.0f * c.facing, 0.0f, 0.0f};
        for (int i = 0; i < (c.facing > 0.0f ? 3 : 1); ++i)
            outrun->Update(0.1f);
        const float ahead = (nav->GetPosition().x - 120.0f) * c.facing;
        if (c.facing > 0.0f) {
            EXPECT_LT(nav->GetForward().x, 0.0f) << "the navigator's own way, back from the dead end";
            EXPECT_GT(ahead, 20.0f) << c.name << ": not placed anew at the car";
        } else {
            EXPECT_LT(nav->GetForward().x, -0.9f) << c.name;
            EXPECT_GT(ahead, 10.0f) << c.name;
            EXPECT_LT(ahead, 60.0f) << c.name;
        }
        outrun->End(0.1f);
    }
}

// A chase whose target has just turned the corner ahead (at C, onto the loop's east side) plans
// its way on to the target's street: its navigator lies ahead of the car on that street, never
// back along the street the car came by.
TEST_F(AIRaceActionCity, AChaseWhoseTargetTurnedTheCornerAheadKeepsItsNavigatorAhead)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    PathFinder::Create();
    airacetest::RaceAI* chaser = scope.AddCar(bVector3{296.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceAI* target = scope.AddCar(bVector3{300.0f + lane, 0.7f, 30.0f}, bVector3{0, 0, 1}, false, nullptr);
    scope.cars[0]->body.velocity = bVector3{10.0f, 0.0f, 0.0f};
    scope.cars[1]->body.velocity = bVector3{0.0f, 0.0f, 10.0f};
    AITarget::RegisterTargetable(target->GetSimable());
    chaser->GetTarget()->SetTarget(target->GetSimable());
    auto chase = Make<AIActionChase>(chaser);
    chase->Begin(0.1f);
    for (int i = 0; i < 5; ++i) {
        chase->Update(0.1f);
        const bVector3 n = chaser->GetDriveToNav()->GetPosition();
        EXPECT_GT(n.z, 10.0f) << "up the target's street, think " << i << " (" << n.x << ", " << n.z << ")";
        EXPECT_NEAR(n.x, 300.0f, 6.0f) << i;
    }
    chase->End(0.1f);
    AITarget::UnregisterTargetable(target->GetSimable());
    PathFinder::Destroy();
}

// A race whose parameters keep the spawns on the route and whose status may hold its racers.
struct RaceRouteParameters : GRaceParameters {
    bool GetSpawnRestriction() override { return restricted; }
    bool restricted = true;
};
struct RaceRouteStatus : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
    bool HasFlag0() const override { return flag0; }
    bool HasFlag3() const override { return flag3; }
    GRaceParameters* GetRaceParameters() override { return &parameters; }
    bool flag0 = false, flag3 = false;
    RaceRouteParameters parameters;
};
struct RaceRouteGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return &status; }
    RaceRouteStatus status;
};
// The online layer, with or without a game running.
struct RaceRouteOnline : IOnline {
    bool IsGameActive() override { return active; }
    bool active = false;
};

TEST_F(AIRaceActionCity, OnTheRouteTheRacerWaitsWhileTheRaceHoldsItsRacersAndAWreckStops)
{
    ASSERT_TRUE(scope.loaded);
    RaceRouteGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    RaceRouteOnline online;
    ScopedSeam<IOnline> onlineSeam{&online};
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* ai = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceCar* car = scope.cars.back();
    car->body.velocity = bVector3{12.0f, 0.0f, 0.0f};
    auto race = Make<AIActionRace>(ai);
    EXPECT_TRUE(race->IsRouteMode());
    race->Begin(0.1f);
    // An online game holds a racer on the route that has no target to make for (it has no way of
    // its own there); offline it races on along the road.
    struct Case {
        bool flag0, flag3, waypoint, wrecked, restricted, online;
        bool stops;
    };
    const Case cases[] = {
        {false, false, false, false, true, false, false}, {true, false, false, false, true, false, true},
        {false, true, false, false, true, false, true},   {true, false, true, false, true, false, false},
        {false, false, false, true, true, false, true},   {true, true, false, false, false, false, false},
        {false, false, false, false, true, true, true},   {false, false, true, false, true, true, false},
        {false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        online.active = c.online;
        gameplay.status.flag0 = c.flag0;
        gameplay.status.flag3 = c.flag3;
        gameplay.status.parameters.restricted = c.restricted;
        car->vehicle.wrecked = c.wrecked;
        if (c.waypoint)
            ai->GetTarget()->SetTargetPoint(bVector3{140.0f, 0.0f, -lane}, bVector3{1, 0, 0}, true);
        else
            ai->GetTarget()->Clear();
        race->Update(0.1f);
        const float speed = ai->GetDesiredSpeed();
        EXPECT_EQ(speed == 0.0f, c.stops) << c.flag0 << c.flag3 << c.waypoint << c.wrecked << c.restricted << c.online
                                          << " " << speed;
    }
    race->End(0.1f);
}


// The flee turns away from a player it meets running its own way ahead of it (both faster than
// 10 m/s): its navigator is placed at the car facing back and 30 m on, and the re-route timer
// restarts. Whether it already runs away is judged by the road where the car is: on the bridge,
// heading east, the navigator runs 175 m on, down the east ramp to its dead end and back, and at
// its own point heads west already, while the car still drives east towards the player.
TEST_F(AIRaceActionCity, TheFleeTurnsAwayFromAPlayerAheadOnItsOwnWay)
{
    ASSERT_TRUE(scope.loaded);
    const auto& ids = scope.city->ids;
    const float lane = ids.streetLane;
    const struct {
        const char* name;
        bVector3 at;
        float playerAhead;  // metres ahead of the car along its way (negative: behind)
        float playerSpeed;  // along the car's way
        bool turns;
    } cases[] = {
        {"on the street, the player ahead", bVector3{60.0f, 0.7f, -lane}, 30.0f, 15.0f, true},
        {"on the street, the player ahead but slow", bVector3{60.0f, 0.7f, -lane}, 30.0f, 5.0f, false},
        {"on the street, the player behind", bVector3{60.0f, 0.7f, -lane}, -30.0f, 15.0f, false},
        {"on the street, the player alongside", bVector3{60.0f, 0.7f, -lane}, 6.0f, 15.0f, false},
        {"on the bridge, the player ahead", bVector3{120.0f, ids.bridgeHeight + 0.7f, 50.0f - lane}, 30.0f, 15.0f,
         true},
    };
    for (const auto& c : cases) {
        airacetest::RaceAI* ai = scope.AddCar(c.at, bVector3{1, 0, 0}, false, nullptr);
        airacetest::RaceCar* car = scope.cars.back();
        car->body.velocity = bVector3{15.0f, 0.0f, 0.0f};
        // The player starts far behind, so the flee begins and plans its road ahead undisturbed.
        scope.AddCar(c.at - bVector3{100.0f, 0.0f, 0.0f}, bVector3{1, 0, 0}, false, nullptr);
        airacetest::RaceCar* player = scope.cars.back();
        player->body.velocity = bVector3{c.playerSpeed, 0.0f, 0.0f};
        VehicleList::Add(VEHICLE_LIST_HUMANS, &player->vehicle);
        auto flee = Make<AIActionFlee>(ai);
        flee->Begin(0.1f);
        flee->Update(0.1f);
        WRoadNav* nav = ai->GetDriveToNav();
        ASSERT_TRUE(nav->IsValid()) << c.name;
        ASSERT_GT(nav->GetPosition().x, c.at.x + 30.0f) << c.name << ": the navigator runs ahead of the car";
        player->body.position = c.at + bVector3{c.playerAhead, 0.0f, 0.0f};
        flee->Update(0.1f);
        if (c.turns) {
            EXPECT_LT(nav->GetForward().x, -0.9f) << c.name;
            EXPECT_NEAR(nav->GetPosition().x, c.at.x - 30.0f, 5.0f) << c.name;
            EXPECT_EQ(flee->GetRerouteTimer(), 0.0f) << c.name;
        } else {
            EXPECT_GT(nav->GetPosition().x, c.at.x + 30.0f) << c.name;
            EXPECT_GT(flee->GetRerouteTimer(), AIActionFlee::kRerouteTime) << c.name;
        }
        flee->End(0.1f);
        VehicleList::Remove(VEHICLE_LIST_HUMANS, &player->vehicle);
    }
}


// The highway racer follows the main road until its navigator comes to a stop: on the bridge,
// heading east, the main road ends at the east ramp's foot. There it keeps its direction of travel:
// the navigator is placed anew at the car, facing the way the car went, in heading mode, which
// turns at the dead end instead of stopping. The update that finds the navigator stopped wants no
// speed.
TEST_F(AIRaceActionCity, TheHighwayRacerKeepsItsDirectionOnceItsRoadEnds)
{
    ASSERT_TRUE(scope.loaded);
    const auto& ids = scope.city->ids;
    const bVector3 at{120.0f, ids.bridgeHeight + 0.7f, 50.0f - ids.streetLane};
    airacetest::RaceAI* ai = scope.AddCar(at, bVector3{1, 0, 0}, false, nullptr);
    scope.cars.back()->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    auto highway = Make<AIActionRaceHighway>(ai);
    ASSERT_TRUE(highway->CanRun(0.1f));
    highway->Begin(0.1f);
    WRoadNav* nav = ai->GetDriveToNav();
    EXPECT_EQ(nav->GetNavMode(), 2);
    EXPECT_FALSE(highway->GetKeepDirection());
    EXPECT_GT(highway->GetRememberedDirection().x, 0.99f);
    // The first update runs the navigator along the main road to the ramp's end, 120 m on, where
    // it stops.
    highway->Update(0.1f);
    EXPECT_EQ(ai->GetDesiredSpeed(), 0.0f) << "the navigator stopped at the dead end";
    EXPECT_TRUE(highway->GetKeepDirection());
    EXPECT_EQ(nav->GetNavMode(), 4);
    EXPECT_FALSE(nav->IsStuck());
    EXPECT_NEAR(nav->GetPosition().x, at.x, 5.0f) << "placed anew at the car";
    EXPECT_GT(nav->GetForward().x, 0.9f) << "facing the way the car went";
    // In heading mode the navigator runs on, round the dead end, and the car races on.
    highway->Update(0.1f);
    EXPECT_FALSE(nav->IsStuck());
    EXPECT_GT(ai->GetDesiredSpeed(), 5.0f);
    highway->End(0.1f);
    EXPECT_TRUE(highway->GetReseed());
}


// A police car told to flee its pursuit aims 500 m back from the player along the player's motion:
// his velocity as it is while he drives at 10 m/s or more, else the way from the car to him; and
// from more than 50 m off, the way from the car to him. A new point within 60 m of the one it
// makes for, which lies more than 450 m from the player, leaves it making for that one.
TEST_F(AIRaceActionCity, AFleeingCarAimsFiveHundredMetresBackFromThePlayer)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    const bVector3 at{100.0f, 0.7f, -lane};
    const struct {
        const char* name;
        float playerAhead, playerSpeed;
        float chaseX; // where the chase point lies along the street
    } cases[] = {
        {"the player near and fast", 30.0f, 15.0f, 130.0f - 500.0f * 15.0f},
        {"the player near and slow", 30.0f, 5.0f, 130.0f - 500.0f},
        {"the player far and fast", 100.0f, 15.0f, 200.0f - 500.0f},
    };
    for (const auto& c : cases) {
        airacetest::RaceAI* ai = scope.AddCar(at, bVector3{1, 0, 0}, false, "AIGoalFleePursuit");
        scope.cars.back()->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
        airacetest::RaceAI* playerAI =
            scope.AddCar(at + bVector3{c.playerAhead, 0.0f, 0.0f}, bVector3{1, 0, 0}, false, nullptr);
        airacetest::RaceCar* player = scope.cars.back();
        player->body.velocity = bVector3{c.playerSpeed, 0.0f, 0.0f};
        VehicleList::Add(VEHICLE_LIST_HUMANS, &player->vehicle);
        AITarget::RegisterTargetable(playerAI->GetSimable());
        ai->GetTarget()->SetTarget(playerAI->GetSimable());
        auto flee = Make<AIActionRaceChase>(ai);
        flee->Begin(0.1f);
        EXPECT_TRUE(flee->GetFleeingState()) << c.name;
        EXPECT_TRUE(flee->GetPursuedState()) << c.name;
        flee->Update(0.1f);
        EXPECT_NEAR(flee->GetChasePoint().x, c.chaseX, 0.5f) << c.name;
        EXPECT_NEAR(flee->GetChasePoint().z, -lane, 0.5f) << c.name;
        if (c.playerSpeed < 10.0f) {
            // 10 m on, the new point lies 10 m from the old one, which is 510 m from the player.
            player->body.position.x += 10.0f;
            flee->Update(0.1f);
            EXPECT_NEAR(flee->GetChasePoint().x, c.chaseX, 0.5f) << c.name << ": the point it makes for is kept";
            // Back 60 m, 20 m behind the car: the way from the car to him turns round, and so does
            // the point, now 500 m from him on the far side of the car.
            player->body.position.x -= 60.0f;
            flee->Update(0.1f);
            EXPECT_NEAR(flee->GetChasePoint().x, at.x - 20.0f + 500.0f, 0.5f) << c.name;
        }
        flee->End(0.1f);
        ai->SetGoal(0);
        AITarget::UnregisterTargetable(playerAI->GetSimable());
        VehicleList::Remove(VEHICLE_LIST_HUMANS, &player->vehicle);
    }
}

} // namespace
