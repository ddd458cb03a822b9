#include "game/ai/AIActionsPursuit.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AIRaceActionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

float PursuitLen(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

TEST(AIPursuitTerms, OppositionOfThirtyFiveKmhRemovesTheAlongComponentTenKeepsItWhole)
{
    struct PursuitOpposeCase {
        bVector3 chase, correction, expected;
    };
    const PursuitOpposeCase cases[] = {
        // Straight against the chase by 35 km/h: nothing of the chase along it is left.
        {{10, 0, 0}, {-9.722222f, 0, 0}, {0, 0, 0}},
        // 10 km/h against it: whole.
        {{10, 0, 0}, {-2.777778f, 0, 0}, {10, 0, 0}},
        // Halfway between (22.5 km/h): half of the along component.
        {{10, 0, 0}, {-6.25f, 0, 0}, {5, 0, 0}},
        // A correction with the chase never weakens it.
        {{10, 0, 0}, {20, 0, 0}, {10, 0, 0}},
    };
    for (const PursuitOpposeCase& c : cases) {
        const bVector3 w = AIActionPursuit::ApplyCorrection(c.chase, c.correction);
        EXPECT_NEAR(w.x, c.expected.x, 1e-3f) << c.correction.x;
        EXPECT_NEAR(w.z, c.expected.z, 1e-3f) << c.correction.x;
    }
    // A correction at an angle that opposes the chase by 35 km/h takes the chase's whole component
    // along the correction, and leaves the rest.
    const bVector3 w{10, 0, 0}, k{-9.722222f, 0, 3};
    const bVector3 slanted = AIActionPursuit::ApplyCorrection(w, k);
    const float along = (k.x * w.x + k.z * w.z) / (k.x * k.x + k.z * k.z);
    EXPECT_NEAR(slanted.x, w.x - k.x * along, 1e-4f);
    EXPECT_NEAR(slanted.z, w.z - k.z * along, 1e-4f);
    EXPECT_NEAR(slanted.x * k.x + slanted.z * k.z, 0.0f, 1e-3f) << "nothing left along the correction";
    EXPECT_FLOAT_EQ(AIActionPursuit::OppositionKeep(9.722222f), 0.0f);
    EXPECT_FLOAT_EQ(AIActionPursuit::OppositionKeep(2.777778f), 1.0f);
    // No chase or no correction: unchanged, no division by zero.
    const bVector3 still = AIActionPursuit::ApplyCorrection(bVector3{0, 0, 0}, bVector3{-5, 0, 0});
    EXPECT_EQ(PursuitLen(still), 0.0f);
}

TEST(AIPursuitTerms, RoadEdgesPushInwardByInverseSquareAndApproachSpeedCappedAtAHundredKmh)
{
    // A road along +x from z = -3.5 (left) to z = +3.5 (right); its side normal is (0, 0, -1).
    const bVector3 dir{1, 0, 0}, left{0, 0, 3.5f}, right{0, 0, -3.5f};
    // Note: with the normal (dz, 0, -dx) = (0, 0, -1) the left edge lies at +z.
    const bVector3 centred = AIActionPursuit::RoadEdgeTerm(bVector3{0, 0, 0}, bVector3{10, 0, 0}, left, right, dir);
    EXPECT_NEAR(PursuitLen(centred), 0.0f, 1e-5f) << "both edges balance in the middle";
    // One metre from the left edge: pushed toward the right edge (along -z... the normal).
    const bVector3 nearLeft = AIActionPursuit::RoadEdgeTerm(bVector3{0, 0, 2.5f}, bVector3{0, 0, 0}, left, right, dir);
    const float dl = 2.0f, dr = 7.0f;
    EXPECT_NEAR(nearLeft.z, -(0.5f / (dl * dl) - 0.5f / (dr * dr)), 1e-5f);
    // Racing toward the left edge at 30 m/s from 0.5 m inside it: capped at 27.777779 m/s.
    const bVector3 fast = AIActionPursuit::RoadEdgeTerm(bVector3{0, 0, 3.0f}, bVector3{0, 0, 30.0f}, left, right, dir);
    EXPECT_NEAR(-fast.z, AIActionPursuit::kEdgeCap - 0.5f / (7.5f * 7.5f), 1e-4f);
    // Beyond the edge the distance counts as 0.1 m, not negative.
    const bVector3 outside = AIActionPursuit::RoadEdgeTerm(bVector3{0, 0, 9.0f}, bVector3{0, 0, 0}, left, right, dir);
    EXPECT_TRUE(std::isfinite(outside.z));
    EXPECT_LT(outside.z, 0.0f);
}

TEST(AIPursuitTerms, ObstacleAheadPushesOffItsFaceOnlyWhenMovingAtTwoMetresPerSecond)
{
    const bVector3 wall{-1, 0, 0};
    // 20 m/s at a wall 10 m ahead, head on: cs = -1, time 0.5 s.
    const bVector3 o = AIActionPursuit::ObstacleTerm(bVector3{20, 0, 0}, 10.0f, wall);
    EXPECT_NEAR(o.x, -2.7777779f / 0.25f, 1e-4f);
    // Below 2 m/s nothing; moving away from the face nothing.
    EXPECT_EQ(PursuitLen(AIActionPursuit::ObstacleTerm(bVector3{1.9f, 0, 0}, 1.0f, wall)), 0.0f);
    EXPECT_EQ(PursuitLen(AIActionPursuit::ObstacleTerm(bVector3{-20, 0, 0}, 10.0f, wall)), 0.0f);
    // A hit at distance 0 gives a bounded push, not an infinite one.
    EXPECT_TRUE(std::isfinite(AIActionPursuit::ObstacleTerm(bVector3{20, 0, 0}, 0.0f, wall).x));
    EXPECT_FLOAT_EQ(AIActionPursuit::ObstacleLookAhead(20.0f), 30.0f);
    EXPECT_FLOAT_EQ(AIActionPursuit::ObstacleLookAhead(75.0f), 80.0f);
}

TEST(AIPursuitTerms, HeadOnClosingRaisesTheAvoidanceGainRecedingKeepsTwoPointSeven)
{
    bMatrix4 m{};
    m.v0 = bVector4{1, 0, 0, 0};
    m.v1 = bVector4{0, 1, 0, 0};
    m.v2 = bVector4{0, 0, 1, 0};
    m.v3 = bVector4{0, 0, 0, 1};
    const bVector3 half{1.0f, 0.7f, 2.2f};
    const AIActionPursuit::Capsule own = AIActionPursuit::CapsuleOf(m, half);
    // Along the longer (z) axis: l = 1/2.2, segment ± (2.2 - l), radius sqrt(l² + 1).
    const float l = 1.0f / 2.2f;
    EXPECT_NEAR(own.b.z, 2.2f - l, 1e-5f);
    EXPECT_NEAR(own.radius, std::sqrt(l * l + 1.0f), 1e-5f);
    m.v3 = bVector4{0.5f, 0, 20, 1};
    const AIActionPursuit::Capsule other = AIActionPursuit::CapsuleOf(m, half);

    float gain = 0.0f;
    const bVector3 headOn = AIActionPursuit::AvoidancePair(own, other, bVector3{0, 0, 15}, bVector3{0, 0, -15}, 2.7f,
                                                           5.3f, &gain);
    EXPECT_GT(gain, 2.7f) << "closing head-on";
    EXPECT_LT(headOn.z, 0.0f) << "pushed away from the other car";
    AIActionPursuit::AvoidancePair(own, other, bVector3{0, 0, -15}, bVector3{0, 0, 15}, 2.7f, 5.3f, &gain);
    EXPECT_FLOAT_EQ(gain, 2.7f) << "receding";
    AIActionPursuit::AvoidancePair(own, other, bVector3{0, 0, 5}, bVector3{0, 0, 5}, 2.7f, 5.3f, &gain);
    EXPECT_FLOAT_EQ(gain, 2.7f) << "no relative motion";
    // Overlapping bodies: the term stays within 160 km/h.
    const bVector3 touching = AIActionPursuit::AvoidancePair(own, own, bVector3{0, 0, 15}, bVector3{0, 0, -15}, 2.7f,
                                                             5.3f, &gain);
    EXPECT_LE(PursuitLen(touching), AIActionPursuit::kAvoidCap + 1e-3f);
}

TEST(AIPursuitTerms, ApproachClosesUpToOnePointEightBehindTheSlotAndEasesOffAhead)
{
    // Far behind the slot along the road: the full 1.8.
    EXPECT_FLOAT_EQ(AIActionPursuit::ApproachScale(1.0f, 20.0f, 50.0f), 1.8f);
    // Ahead of it: the distance weight, here 5.555556 / 50.
    EXPECT_NEAR(AIActionPursuit::ApproachScale(-1.0f, 0.0f, 50.0f), 5.555556f / 50.0f, 1e-6f);
    // Close to it the weight saturates at 1.
    EXPECT_FLOAT_EQ(AIActionPursuit::ApproachScale(-1.0f, 20.0f, 2.0f), 1.0f);
    // Beside it (m = 0): halfway.
    EXPECT_NEAR(AIActionPursuit::ApproachScale(0.0f, 0.0f, 2.0f), 0.5f * 1.0f + 0.5f * 1.8f, 1e-6f);
}

TEST(AIPursuitSpeedHistory, AnswersTheSuspectSpeedAsItWasTheDelayAgo)
{
    AIPursuitSpeedHistory h;
    h.Reset(10.0f);
    EXPECT_FLOAT_EQ(h.At(0.0f), 10.0f);
    EXPECT_FLOAT_EQ(h.At(1.0f), 10.0f);
    // The speed rises by 8 m/s each second for a second in 60 steps.
    float v = 10.0f;
    for (int i = 0; i < 60; ++i) {
        v += 8.0f / 60.0f;
        h.Add(v, 1.0f / 60.0f);
    }
    EXPECT_NEAR(h.At(0.0f), 18.0f, 1e-3f);
    EXPECT_NEAR(h.At(0.5f), 14.0f, 0.05f);
    EXPECT_NEAR(h.At(1.0f), 10.0f, 0.05f);
    // Beyond the ring (15 samples, 1.875 s) the oldest is answered, the start speed.
    EXPECT_NEAR(h.At(5.0f), 10.0f, 1e-3f);
    // A zero or broken step only takes the latest value and keeps the ring sound.
    h.Add(30.0f, 0.0f);
    h.Add(30.0f, std::nanf(""));
    EXPECT_FLOAT_EQ(h.At(0.0f), 30.0f);
    // A huge step fills the ring without walking more than it.
    h.Add(40.0f, 1e30f);
    EXPECT_TRUE(std::isfinite(h.At(1.0f)));
}

// ---- on the generated city ----

class AIPursuitActionCity : public ::testing::Test {
protected:
    template <class T>
    std::unique_ptr<T> Make(airacetest::RaceAI* ai)
    {
        AIActionParams params{ai->GetSimable()};
        return std::make_unique<T>(&params);
    }
    airacetest::RaceScope scope;
};

TEST_F(AIPursuitActionCity, BothChasesAreMadeByNameWithAQuarterScore)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* ai = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    for (const char* name : {"AIActionPursuitOffRoad", "AIActionFollow"}) {
        AIActionParams params{ai->GetSimable()};
        std::unique_ptr<AIAction> a(AIAction::Factory::CreateInstance(UCrc32::HashString(name), &params));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_STREQ(a->GetNameText(), name);
        EXPECT_FLOAT_EQ(a->GetScore(), 0.25f);
        // The test car has no gearbox: the chase cannot run.
        EXPECT_FALSE(a->CanRun(0.1f)) << name;
    }
}

TEST_F(AIPursuitActionCity, FollowSettlesFiveMetresBehindTheSuspectAlongTheRoad)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    // The suspect drives east along the street A-B-C at 10 m/s; the police car starts 40 m back.
    airacetest::RaceAI* cop = scope.AddCar(bVector3{30.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{70.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceCar* suspectCar = scope.cars[1];
    airacetest::RaceCar* copCar = scope.cars[0];
    const bVector3 suspectVelocity{10.0f, 0.0f, 0.0f};
    suspectCar->body.velocity = suspectVelocity;
    copCar->body.velocity = suspectVelocity;
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());

    auto follow = Make<AIActionFollow>(cop);
    follow->Begin(airacetest::kRaceDt);
    ASSERT_NE(cop->GetTargetOffset(), nullptr);
    EXPECT_EQ(cop->GetTargetOffset()->z, -5.0f);
    EXPECT_EQ(cop->GetTargetOffset()->x, 0.0f);
    EXPECT_EQ(follow->GetNavOption(), 0);

    float gap = 0.0f, across = 0.0f;
    int roadThinks = 0;
    const int ticks = 9 * 60;
    for (int i = 0; i < ticks; ++i) {
        suspectCar->body.position = suspectCar->body.position + suspectVelocity * airacetest::kRaceDt;
        suspectCar->body.velocity = suspectVelocity;
        cop->GetTarget()->Update();
        follow->Update(airacetest::kRaceDt);
        roadThinks += follow->GetUsedRoad() ? 1 : 0;
        scope.Tick();
        gap = suspectCar->body.position.x - copCar->body.position.x;
        across = std::fabs(copCar->body.position.z - suspectCar->body.position.z);
    }
    EXPECT_NEAR(gap, 5.0f, 1.0f) << "the police car keeps 5 m behind the suspect";
    EXPECT_LT(across, 1.0f) << "in the suspect's lane";
    EXPECT_GT(roadThinks, ticks / 2) << "the chase point was brought onto the road";
    EXPECT_NEAR(cop->GetDesiredSpeed(), 10.0f, 1.0f);
    AITarget::UnregisterTargetable(suspect->GetSimable());
}

TEST_F(AIPursuitActionCity, SuspectsNitrousHoldsThePoliceNitrousOffForOneAndAHalfSeconds)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* cop = scope.AddCar(bVector3{30.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{50.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    // Each vehicle AI is its car's driving input.
    IVehicleInput& copNos = *cop;
    IVehicleInput& suspectNos = *suspect;
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());
    auto chase = Make<AIActionPursuitOffRoad>(cop);
    chase->Begin(0.1f);
    chase->Update(0.1f);
    EXPECT_FALSE(chase->GetSuspectNitrous());
    EXPECT_LE(chase->GetNitrousHold(), 0.0f);

    suspectNos.SetControlNOS(true);
    chase->Update(0.1f);
    EXPECT_TRUE(chase->GetSuspectNitrous());
    EXPECT_FLOAT_EQ(chase->GetNitrousHold(), 1.5f);
    // Held off for 1.5 s even when something switches it on meanwhile.
    for (int i = 0; i < 15; ++i) {
        copNos.SetControlNOS(true);
        chase->Update(0.1f);
        EXPECT_FALSE(copNos.GetControlNOS()) << "think " << i;
    }
    EXPECT_LE(chase->GetNitrousHold(), 1e-4f);
    // Still on at the suspect: no new hold, the own rule runs again.
    chase->Update(0.1f);
    EXPECT_LE(chase->GetNitrousHold(), 1e-4f);
    // A police car already boosting when the suspect fires keeps its rule (no hold).
    suspectNos.SetControlNOS(false);
    chase->Update(0.1f);
    suspectNos.SetControlNOS(true);
    copNos.SetControlNOS(true);
    chase->Update(0.1f);
    EXPECT_LE(chase->GetNitrousHold(), 1e-4f);
    // With nitrous not allowed it stays off.
    chase->SetAllowNitrous(false);
    copNos.SetControlNOS(true);
    chase->Update(0.1f);
    EXPECT_FALSE(copNos.GetControlNOS());
    AITarget::UnregisterTargetable(suspect->GetSimable());
}

TEST_F(AIPursuitActionCity, AChasePointOffTheRoadIsDrivenToDirectlyAndASlowSuspectGivesTheFrameByItsFacing)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    // The police car on the street E-F (z = 200), the suspect 30 m inside the block beside it,
    // facing south (-z).
    const float copZ = 200.0f - lane;
    airacetest::RaceAI* cop = scope.AddCar(bVector3{225.0f, 0.7f, copZ}, bVector3{1, 0, 0}, true, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{225.0f, 0.7f, 170.0f}, bVector3{0, 0, -1}, false, nullptr);
    airacetest::RaceCar* suspectCar = scope.cars[1];
    scope.cars[0]->body.velocity = bVector3{8.0f, 0.0f, 0.0f};
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());

    struct PursuitFrameCase {
        bVector3 suspectVelocity;
        bool byFacing; // the frame comes from the stored facing (-z), else from the motion (+x)
    };
    const PursuitFrameCase cases[] = {{{0.0f, 0.0f, 0.0f}, true}, {{0.9f, 0.0f, 0.0f}, true}, {{4.0f, 0.0f, 0.0f}, false}};
    for (const PursuitFrameCase& c : cases) {
        auto follow = Make<AIActionFollow>(cop);
        follow->Begin(0.1f);
        suspectCar->body.velocity = c.suspectVelocity;
        cop->GetTarget()->Update();
        follow->Update(0.1f);
        const bVector3 x = follow->GetChasePoint();
        // 30 m from the street: the road is not used, the car steers at the chase point.
        EXPECT_FALSE(follow->GetUsedRoad()) << c.suspectVelocity.x;
        const bVector3* to = cop->GetDriveToPoint();
        ASSERT_NE(to, nullptr);
        EXPECT_LT(to->z, copZ - 1.0f) << "heads off the road toward the suspect " << to->z;
        if (c.byFacing) {
            // The slot 5 m behind along -z: straight across from the police car.
            EXPECT_NEAR(x.x, 225.0f, 0.05f) << c.suspectVelocity.x;
        } else {
            // The slot 5 m behind along +x: the lateral (z) component is the suspect's.
            EXPECT_NEAR(x.z, 170.0f, 0.05f);
        }
    }
    AITarget::UnregisterTargetable(suspect->GetSimable());
}

// A police car standing at the edge of the street beside a suspect parked off it drives straight
// at the chase point: the street's edges do not push it back onto the street (they held a police
// car at the end of a road 60 m from a suspect standing in open ground).
TEST_F(AIPursuitActionCity, AChasePointOffTheRoadIsNotHeldBackByTheRoadsEdges)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    // The police car in the street E-F's lane nearest the block (z = 200 - lane), turning slowly
    // off the street toward the suspect standing 40 m inside the block, ahead and off to the side.
    const float copZ = 200.0f - lane;
    airacetest::RaceAI* cop = scope.AddCar(bVector3{200.0f, 0.7f, copZ}, bVector3{1, 0, 0}, true, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{230.0f, 0.7f, 160.0f}, bVector3{0, 0, -1}, false, nullptr);
    scope.cars[0]->body.velocity = bVector3{3.0f, 0.0f, -3.0f};
    scope.cars[1]->body.velocity = bVector3{0.0f, 0.0f, 0.0f};
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());
    auto follow = Make<AIActionFollow>(cop);
    follow->Begin(0.1f);
    // Its drive-to navigator on the street, with the street's corridor.
    WRoadNav* nav = cop->GetDriveToNav();
    ASSERT_NE(nav, nullptr);
    for (int i = 0; i < 4 && !(nav->IsValid() && nav->GetLeftEdge().z != nav->GetRightEdge().z); ++i) {
        cop->GetTarget()->Update();
        follow->Update(0.1f);
        scope.Tick();
    }
    ASSERT_TRUE(nav->IsValid());
    ASSERT_NE(nav->GetLeftEdge().z, nav->GetRightEdge().z) << "the navigator has the street's corridor";
    cop->GetTarget()->Update();
    follow->Update(0.1f);
    EXPECT_FALSE(follow->GetUsedRoad());
    const bVector3 p = scope.cars[0]->body.position;
    const bVector3 x = follow->GetChasePoint();
    const bVector3* to = cop->GetDriveToPoint();
    ASSERT_NE(to, nullptr);
    const bVector3 toChase = bUnitOrZero(bVector3{x.x - p.x, 0.0f, x.z - p.z});
    const bVector3 toDrive = bUnitOrZero(bVector3{to->x - p.x, 0.0f, to->z - p.z});
    EXPECT_GT(bDot(toChase, toDrive), 0.999f) << "steered off the line to the chase point: (" << toDrive.x << ", "
                                              << toDrive.z << ") against (" << toChase.x << ", " << toChase.z << ")";
    AITarget::UnregisterTargetable(suspect->GetSimable());
}

TEST_F(AIPursuitActionCity, TheCatchUpSpeedRisesAFifthAsFastWhileTheSuspectBurnsNitrous)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* cop = scope.AddCar(bVector3{30.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{50.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceCar* copCar = scope.cars[0];
    copCar->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    scope.cars[1]->body.velocity = bVector3{25.0f, 0.0f, 0.0f};
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());
    auto chase = Make<AIActionPursuitOffRoad>(cop);
    // One step of the catch-up limit from the own speed of 20 m/s.
    auto rise = [&](bool burning) {
        scope.cars[1]->engine.burning = burning;
        chase->Begin(0.1f);
        copCar->vehicle.speed = 20.0f;
        const float from = chase->GetLimiter().GetLimit();
        return chase->GetMaxSpeed(0.1f) - from;
    };
    const float plain = rise(false);
    const float boosted = rise(true);
    ASSERT_GT(plain, 0.05f) << "the limit climbs with the suspect's acceleration";
    EXPECT_NEAR(boosted, 0.2f * plain, 1e-4f) << "a suspect on nitrous pulls away from the chasing cop";
    EXPECT_NEAR(rise(false), plain, 1e-5f) << "back to the full climb once the nitrous is spent";
    AITarget::UnregisterTargetable(suspect->GetSimable());
}

TEST_F(AIPursuitActionCity, AFreshCarStartsAtSixtyMphAndTheCatchUpSpeedRisesFromItsOwnSpeed)
{
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* cop = scope.AddCar(bVector3{30.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    airacetest::RaceAI* suspect = scope.AddCar(bVector3{50.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceCar* copCar = scope.cars[0];
    copCar->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    scope.cars[1]->body.velocity = bVector3{25.0f, 0.0f, 0.0f};
    AITarget::RegisterTargetable(suspect->GetSimable());
    cop->GetTarget()->SetTarget(suspect->GetSimable());

    auto chase = Make<AIActionPursuitOffRoad>(cop);
    ASSERT_FALSE(cop->GetStuckTime() > 0.0f);
    chase->Begin(0.1f);
    EXPECT_FLOAT_EQ(copCar->vehicle.speed, AIActionPursuit::kStartSpeed) << "not thought yet: placed at speed";
    // The history starts at the suspect's speed, the limiter at the own speed.
    EXPECT_FLOAT_EQ(chase->GetSuspectSpeed(), 25.0f);
    EXPECT_FLOAT_EQ(chase->GetLimiter().GetLimit(), 20.0f);
    // The catch-up speed climbs from the own speed, never above 1.6 times the suspect's top speed.
    float previous = 20.0f;
    for (int i = 0; i < 50; ++i) {
        const float limit = chase->GetMaxSpeed(0.1f);
        EXPECT_GE(limit, previous - 1e-4f) << i;
        EXPECT_LE(limit, suspect->GetTopSpeed() * 1.6f + 1e-3f) << i;
        previous = limit;
    }
    EXPECT_GT(previous, 20.0f) << "rose";
    // Follow has no catch-up limit.
    auto follow = Make<AIActionFollow>(cop);
    EXPECT_EQ(follow->GetMaxSpeed(0.1f), AIActionPursuit::kNoLimit);
    AITarget::UnregisterTargetable(suspect->GetSimable());
}
