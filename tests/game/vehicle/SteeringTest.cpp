#include "game/vehicle/Steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float kSteeringDt = 1.0f / 60.0f;

// Response records: the rate response and the digital tables pass their input on (capped at 1),
// the input-change response adds nothing.
float FakeResponse(float x, uint32_t key)
{
    if (key == SteeringHuman::kInputChangeResponse)
        return 0.0f;
    if (key == SteeringHuman::kRateResponse)
        return 1.0f;
    return std::fmin(x, 1.0f);
}

TuningCurve Const(float v)
{
    TuningCurve c;
    const float x = 0.0f;
    c.Set(&x, &v, 1);
    return c;
}

// A car whose lock is 45 degrees and whose rate is 180 deg/s at every speed, with no self-centring
// and plain counter-steer factors.
SteeringTuning Tuning()
{
    SteeringTuning t;
    t.steerLock = Const(1.0f);
    t.steerSpeed = Const(1.0f);
    t.steerRate = Const(1.0f);
    t.selfCentre = Const(0.0f);
    t.counterLow = Const(0.5f);
    t.counterMid = Const(1.0f);
    t.counterHigh = Const(1.5f);
    t.counterSpeed = Const(0.0f);
    t.rearToeAngle = Const(0.0f);
    t.counterBase = 20.0f;
    t.counterHold = 0.5f;
    t.reverseSteerRate = 2.0f;
    return t;
}

SteeringInput Input(float steer, float speed = 20.0f, int controlType = 1)
{
    SteeringInput in;
    in.controlType = controlType;
    in.gear = 3;
    in.speed = speed;
    in.dt = kSteeringDt;
    in.steer = steer;
    in.localVelocity = {0, 0, speed};
    in.velocity = {0, 0, speed};
    return in;
}

SteeringImpact Impact(float velocityChange)
{
    SteeringImpact i;
    i.velocityChange = velocityChange;
    i.normal = {0, 1, 0}; // no deflection
    return i;
}

} // namespace

TEST(Steering, FrontWheelsSplitTheAngleByAckermannWithToe)
{
    struct Case {
        float a, toe, left, right;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.01f, 0.01f, -0.01f},                          // straight ahead: toe only
        {0.5f, 0.0f, 0.5f * 2.5f / (0.75f + 2.5f), 0.5f},      // ≈ 0.385 outer, 0.5 inner
        {-0.5f, 0.0f, -0.5f, -(0.5f * 2.5f / (0.75f + 2.5f))}, // mirrored
        {0.5f + 2.0f * 3.1415927f, 0.0f, 0.5f + 2.0f * 3.1415927f - 2.0f * 3.1415927f, 0.5f},
    };
    for (const Case& c : cases) {
        const FrontWheelAngles w = SteerFrontWheels(c.a, 2.5f, 1.5f, c.toe);
        if (c.a > 3.1415927f) {
            // A full turn more is brought back into range first.
            EXPECT_NEAR(w.right, c.right, 1e-5f);
            EXPECT_NEAR(w.left, 0.5f * 2.5f / (0.75f + 2.5f), 1e-5f);
            continue;
        }
        EXPECT_NEAR(w.left, c.left, 1e-6f) << c.a;
        EXPECT_NEAR(w.right, c.right, 1e-6f) << c.a;
    }
    EXPECT_NEAR(SteerFrontWheels(0.5f, 2.5f, 1.5f, 0.0f).left, 0.385f, 0.0005f);
}

TEST(Steering, ImpactKickLastsByTheVelocityChange)
{
    struct Case {
        float change, kick;
    } cases[] = {{60.0f, 3.0f}, {50.0f, 3.0f}, {29.0f, 1.5f}, {8.0f, 0.0f}, {3.0f, 0.0f}};
    for (const Case& c : cases) {
        SteeringRacing model(&FakeResponse);
        model.OnImpact(Impact(c.change), SteeringBody{});
        EXPECT_NEAR(model.GetKick(), c.kick, 1e-5f) << c.change;
        EXPECT_TRUE(model.HasCollided());
    }
    // An immovable side A gives no kick; a smaller impact never shortens a running kick.
    SteeringRacing model(&FakeResponse);
    SteeringImpact wall = Impact(50.0f);
    wall.immovable = true;
    model.OnImpact(wall, SteeringBody{});
    EXPECT_EQ(model.GetKick(), 0.0f);
    model.OnImpact(Impact(50.0f), SteeringBody{});
    model.OnImpact(Impact(29.0f), SteeringBody{});
    EXPECT_EQ(model.GetKick(), 3.0f);
}

TEST(Steering, RacingLockDropsAfterAnImpactAndRecovers)
{
    const SteeringTuning tuning = Tuning();
    SteeringRacing model(&FakeResponse);
    model.SetTuning(&tuning);
    model.OnImpact(Impact(50.0f), SteeringBody{});
    const SteeringInput in = Input(1.0f);
    model.Update(in, kSteeringDt);
    // Just after the impact: about 5 % of the 45 degree lock.
    EXPECT_NEAR(model.GetAngle(), 45.0f * SteeringImpactFactor(kSteeringDt / 3.0f), 1e-4f);
    EXPECT_NEAR(model.GetAngle(), 45.0f * 0.05f, 0.05f);
    float last = 0.0f;
    while (model.GetKick() > kSteeringDt)
        model.Update(in, kSteeringDt), last = model.GetAngle();
    EXPECT_NEAR(last, 45.0f / 3.0f, 0.1f); // recovered to a third at the end of the kick
    model.Update(in, kSteeringDt);
    model.Update(in, kSteeringDt);
    EXPECT_EQ(model.GetKick(), 0.0f);
    EXPECT_FLOAT_EQ(model.GetAngle(), 45.0f); // full lock once the kick is over
    EXPECT_NEAR(model.GetOutputTurns(), 45.0f / 360.0f, 1e-7f);
}

TEST(Steering, RacingRateHalvesDuringAKickAndQuadruplesInReverse)
{
    const SteeringTuning tuning = Tuning();
    SteeringRacing model(&FakeResponse);
    model.SetTuning(&tuning);
    SteeringInput in = Input(0.5f);
    EXPECT_NEAR(model.GetSteerRate(in), 180.0f, 1e-3f);
    in.rateScale = 2.0f;
    EXPECT_NEAR(model.GetSteerRate(in), 250.0f, 1e-3f); // ceiling
    in.rateScale = 1.0f;
    model.OnImpact(Impact(50.0f), SteeringBody{});
    EXPECT_NEAR(model.GetSteerRate(in), 90.0f, 1e-3f);
    in.gear = 0; // reverse: no kick terms, base and ceiling four times higher
    EXPECT_NEAR(model.GetSteerRate(in), 720.0f, 1e-3f);
    in.rateScale = 5.0f;
    EXPECT_NEAR(model.GetSteerRate(in), 1000.0f, 1e-3f);
    in.rateScale = 0.0f;
    EXPECT_NEAR(model.GetSteerRate(in), 15.0f, 1e-3f); // floor
}

TEST(Steering, DragKickFactorEndsAtTheTableEnd)
{
    const SteeringTuning tuning = Tuning();
    SteeringDrag model(&FakeResponse);
    model.SetTuning(&tuning);
    model.OnImpact(Impact(50.0f), SteeringBody{});
    SteeringInput in = Input(0.0f, 80.0f);
    in.gear = 0; // the drag lock feels the kick in every gear
    for (int i = 0; i < 120; ++i)
        model.Update(in, kSteeringDt);
    EXPECT_NEAR(model.GetKick(), 1.0f, 1e-3f);
    EXPECT_NEAR(model.GetLock(in), 45.0f * 0.33333f, 1e-3f);
}

TEST(Steering, RearSlideOpensTheLockForCounterSteer)
{
    SteeringTuning tuning = Tuning();
    SteeringRacing model(&FakeResponse);
    model.SetTuning(&tuning);
    const float xs[2] = {0.0f, 1.0f}, ys[2] = {0.0f, 2.0f};
    ASSERT_TRUE(model.SetResponseCurve(xs, ys, 2));
    SteeringInput in = Input(0.2f);
    in.rearAngleRight = 30.0f; // 30 degrees beyond the toe, steering right
    EXPECT_NEAR(model.GetLock(in), 30.0f, 1e-4f);
    EXPECT_TRUE(model.IsCounterSteering());
    EXPECT_EQ(model.GetSlideLeft(), 0);
    EXPECT_EQ(model.GetSlideHold(), 0.5f);
    SteeringOutput out;
    model.GetOutput(&out);
    EXPECT_TRUE(out.counterSteering);
    // The lock through the inverse curve: (30 / 45) / 2 × 45 degrees.
    EXPECT_NEAR(out.lock, 15.0f / 360.0f, 1e-5f);
    EXPECT_FLOAT_EQ(out.constant, 0.12500010430812836f);

    // The factor blends: a 45 degree slide is capped, a 10 degree one meets the base lock.
    tuning.counterSpeed = Const(0.5f);
    in.rearAngleRight = 30.0f;
    EXPECT_NEAR(model.GetLock(in), 45.0f, 1e-4f); // 30 × (1 + 0.5 × (1 - gas 0)) = 45
    tuning.counterSpeed = Const(0.0f);
    in.rearAngleRight = 10.0f;
    EXPECT_NEAR(model.GetLock(in), 20.0f * (0.5f + 0.5f * (2.0f / 12.0f)), 1e-4f);
    // Steering away from the slide, in reverse or during a kick: no help.
    in.steer = -0.2f;
    EXPECT_NEAR(model.GetLock(in), 45.0f, 1e-4f);
    EXPECT_FALSE(model.IsCounterSteering());
    in.steer = 0.2f;
    in.gear = 0;
    model.GetLock(in);
    EXPECT_FALSE(model.IsCounterSteering());
    in.gear = 3;
    model.OnImpact(Impact(50.0f), SteeringBody{});
    model.GetLock(in);
    EXPECT_FALSE(model.IsCounterSteering());
}

TEST(Steering, DigitalControlsWalkTowardTheTargetAtRest)
{
    const SteeringTuning tuning = Tuning();
    SteeringRacing model(&FakeResponse);
    model.SetTuning(&tuning);
    SteeringInput in = Input(1.0f, 0.0f, 0);
    model.Update(in, kSteeringDt);
    EXPECT_NEAR(model.GetAngle(), 180.0f * kSteeringDt, 1e-4f); // one tick at the rate
    for (int i = 0; i < 30; ++i)
        model.Update(in, kSteeringDt);
    EXPECT_FLOAT_EQ(model.GetAngle(), 45.0f); // the lock steer_lock(0) × 45
    in.steer = 0.0f;
    model.Update(in, kSteeringDt);
    EXPECT_EQ(model.GetAngle(), 0.0f); // no input at standstill: straight at once
}

TEST(Steering, RacingAssistBlendsTowardTheAssistAngle)
{
    const SteeringTuning tuning = Tuning();
    SteeringRacing model(&FakeResponse);
    model.SetTuning(&tuning);
    SteeringInput in = Input(0.5f, 20.0f, 2);
    in.assistBlend = 0.5f;
    model.Update(in, kSteeringDt);
    // The wheel type with a blend: 22.5 degrees, blended halfway toward 60 × 0.5.
    EXPECT_NEAR(model.GetOutputTurns() * 360.0f, 22.5f + (30.0f - 22.5f) * 0.5f, 1e-4f);
    SteeringDrag drag(&FakeResponse); // drag ignores the blend
    drag.SetTuning(&tuning);
    drag.Update(in, kSteeringDt);
    EXPECT_NEAR(drag.GetOutputTurns() * 360.0f, 22.5f, 1e-4f);
}

TEST(Steering, NoTuningNoSteering)
{
    SteeringRacing model(&FakeResponse);
    model.Update(Input(1.0f), kSteeringDt);
    EXPECT_EQ(model.GetOutputTurns(), 0.0f);
    SteeringDrift drift(&FakeResponse);
    drift.Update(Input(1.0f), kSteeringDt);
    EXPECT_EQ(drift.GetOutputTurns(), 0.0f);
}

TEST(Steering, ModelFollowsThePhysicsMode)
{
    std::unique_ptr<SteeringHuman> model;
    struct Case {
        int mode;
        int32_t kind;
        bool replaced;
    } cases[] = {{0, 1, true}, {0, 1, false}, {1, 5, true}, {2, 3, true}, {3, 7, true}, {4, 7, false},
                 {-1, 7, false}, {0, 1, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(EnsureSteeringModel(&model, c.mode, &FakeResponse), c.replaced) << c.mode;
        ASSERT_TRUE(model);
        EXPECT_EQ(model->GetKind(), c.kind) << c.mode;
    }
}

TEST(Steering, ReverseAtFullLockLimitsThenFreesTheRate)
{
    float held = 0.0f;
    SteeringInput in = Input(-1.0f);
    in.gear = 0;
    in.dt = 0.1f;
    for (int i = 0; i < 3; ++i) {
        SteeringInput r = in;
        ApplySteeringLimits(&r, false, 2.0f, &held);
        EXPECT_EQ(r.rateScale, 2.0f);
        EXPECT_EQ(r.lockLimit, 10.0f);
    }
    SteeringInput r = in;
    ApplySteeringLimits(&r, false, 2.0f, &held);
    EXPECT_EQ(r.rateScale, 5.0f);
    EXPECT_EQ(r.lockLimit, 45.0f);
    // Another gear clears the time; no brakes cuts the rate and the lock.
    r = Input(0.3f);
    ApplySteeringLimits(&r, true, 2.0f, &held);
    EXPECT_EQ(held, 0.0f);
    EXPECT_FLOAT_EQ(r.rateScale, 0.1f);
    EXPECT_EQ(r.lockLimit, 10.0f);
    // Without a driver in control: 45 degrees in drag racing at every speed.
    SteeringTuning t = Tuning();
    t.steerSpeed = Const(0.5f);
    EXPECT_EQ(FallbackSteeringLock(1, t, 150.0f), 45.0f);
    EXPECT_EQ(FallbackSteeringLock(0, t, 150.0f), 22.5f);
}

TEST(Steering, ImpactDeflectsTheSteeringFrontAndRear)
{
    SteeringRacing model(&FakeResponse);
    model.SetCollisionGate(true);
    SteeringBody body;
    body.halfLength = 2.0f;
    SteeringImpact hit;
    hit.velocityChange = 5.0f;
    hit.normal = {0.6f, 0.0f, -0.8f}; // facing back and to the right
    hit.contactPoint = {0.5f, 0.0f, 1.8f};
    model.OnImpact(hit, body);
    EXPECT_NEAR(model.GetFrontHitSteer(), 1.0f - 0.6f, 1e-6f);
    EXPECT_EQ(model.GetRearHitSteer(), 0.0f); // not reversing
    body.vehicleSpeed = -2.0f;
    hit.contactPoint = {0.5f, 0.0f, -1.8f};
    model.OnImpact(hit, body);
    EXPECT_NEAR(model.GetRearHitSteer(), 0.6f, 1e-6f);
    // Cleared by the next update; without the gate nothing deflects.
    const SteeringTuning tuning = Tuning();
    model.SetTuning(&tuning);
    model.Update(Input(0.0f), kSteeringDt);
    EXPECT_EQ(model.GetFrontHitSteer(), 0.0f);
    model.SetCollisionGate(false);
    hit.contactPoint = {0.5f, 0.0f, 1.8f};
    model.OnImpact(hit, body);
    EXPECT_EQ(model.GetFrontHitSteer(), 0.0f);
}

// ---- Drift ----

namespace {

// A straight road along +z, entries 4 m apart, 10 m wide.
class StraightRoad : public ISteeringRoad {
public:
    bool GetEntry(int j, SteeringRoadEntry* out) const override
    {
        if (j < 0 || j > 12)
            return false;
        out->centre = {0.0f, 0.0f, 4.0f * (float)j};
        out->side[0][0] = -5.0f, out->side[0][1] = 4.0f * (float)j;
        out->side[1][0] = 5.0f, out->side[1][1] = 4.0f * (float)j;
        return true;
    }
};

// A bend of radius 50 m to the right (+x), entries 4 m apart.
class BendRoad : public ISteeringRoad {
public:
    bool GetEntry(int j, SteeringRoadEntry* out) const override
    {
        const float a = 4.0f * (float)j / 50.0f;
        out->centre = {50.0f - 50.0f * std::cos(a), 0.0f, 50.0f * std::sin(a)};
        out->side[0][0] = out->centre.x - 5.0f, out->side[0][1] = out->centre.z;
        out->side[1][0] = out->centre.x + 5.0f, out->side[1][1] = out->centre.z;
        return true;
    }
};

SteeringInput DriftInput(float steer, float slipTurns, float gas, int32_t counterA)
{
    SteeringInput in = Input(steer, 25.0f, 0);
    in.slipAngle = slipTurns;
    in.gas = gas;
    in.driftBlendInput = counterA;
    in.rearAngleRight = steer > 0 ? 30.0f : 0.0f;
    in.rearAngleLeft = steer < 0 ? -30.0f : 0.0f;
    return in;
}

} // namespace

TEST(SteeringDrift, CounterAZeroLeavesTheDriverAngleInEveryState)
{
    const SteeringTuning tuning = Tuning();
    const StraightRoad road;
    SteeringDrift model(&FakeResponse);
    model.SetTuning(&tuning);
    model.SetRoadPath(&road);
    bool seen[4] = {false, false, false, false};
    std::mt19937 rng(44);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        // Phases of drifting and gripping, so the machine passes through all its states.
        const bool drift = (i / 40) % 2 == 0;
        const float steer = 0.1f + 0.9f * unit(rng);
        SteeringInput in = DriftInput(steer, drift ? 0.08f : 0.01f, drift ? 0.8f : 0.0f, 0);
        model.GetLock(in); // the slide sets the counter-steer flag
        const float x = 75.0f * unit(rng);
        const float y = model.DriftAssist(in, x);
        seen[model.GetDriftAssistState()] = true;
        EXPECT_NEAR(y, x, 1e-3f) << i;
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(seen[s]) << s;
}

TEST(SteeringDrift, NeverSteersAgainstTheInputNorBeyond75Degrees)
{
    SteeringTuning tuning = Tuning();
    tuning.counterMid = Const(3.0f); // a lock that wants to open far
    tuning.counterHigh = Const(3.0f);
    const BendRoad road;
    std::mt19937 rng(4401);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int type = 0; type <= 3; ++type) {
        SteeringDrift model(&FakeResponse);
        model.SetTuning(&tuning);
        model.SetRoadPath(&road);
        for (int i = 0; i < 1500; ++i) {
            const float steer = (i % 7 == 0) ? 0.0f : unit(rng);
            SteeringInput in = DriftInput(steer, 0.15f * unit(rng), 0.5f + 0.5f * unit(rng), (i / 100) % 15);
            in.controlType = type;
            in.rearAngleRight = 40.0f * unit(rng);
            in.rearAngleLeft = 40.0f * unit(rng);
            model.Update(in, kSteeringDt);
            const float a = model.GetOutputTurns() * 360.0f;
            ASSERT_TRUE(std::isfinite(a));
            EXPECT_LE(std::fabs(a), 75.0f + 1e-4f);
            if (type == 0) {
                // The assist result never opposes the input; the rate limit may only lag behind.
                const float o = model.DriftAssist(in, 75.0f * steer);
                if (steer > 0.0f)
                    EXPECT_GE(o, 0.0f);
                else if (steer < 0.0f)
                    EXPECT_LE(o, 0.0f);
                else
                    EXPECT_EQ(o, 0.0f);
            }
            EXPECT_LE(model.GetLockDegrees(), 75.0f);
        }
    }
}

TEST(SteeringDrift, RecoveryReturnsToTheDriverAngle)
{
    const SteeringTuning tuning = Tuning();
    const StraightRoad road;
    SteeringDrift model(&FakeResponse);
    model.SetTuning(&tuning);
    model.SetRoadPath(&road);
    SteeringInput in = DriftInput(0.5f, 0.1f, 1.0f, 10);
    for (int i = 0; i < 3; ++i) {
        model.GetLock(in);
        model.DriftAssist(in, 20.0f);
    }
    EXPECT_EQ(model.GetDriftAssistState(), SteeringDrift::kDrifting);
    EXPECT_NEAR(model.GetEntrySlip(), 36.0f, 1e-4f);
    // Half the angle comes from the counter-steer angle while drifting.
    const float y = model.DriftAssist(in, 20.0f);
    EXPECT_NE(y, 20.0f);
    in.gas = 0.0f; // lift off: recovering (ticks of 0.1 s)
    in.dt = 0.1f;
    model.DriftAssist(in, 20.0f);
    EXPECT_EQ(model.GetDriftAssistState(), SteeringDrift::kRecovering);
    float last = 0.0f;
    for (int i = 0; i < 5 && model.GetDriftAssistState() == SteeringDrift::kRecovering; ++i)
        last = model.DriftAssist(in, 20.0f);
    EXPECT_EQ(model.GetDriftAssistState(), SteeringDrift::kGrip);
    EXPECT_NEAR(last, 20.0f, 1e-3f);
    EXPECT_EQ(model.DriftAssist(in, 20.0f), 20.0f);
}

TEST(SteeringDrift, LockOpensTo75ForASlideAboveOneMetrePerSecond)
{
    SteeringTuning tuning = Tuning();
    tuning.counterMid = Const(2.0f);
    SteeringDrift model(&FakeResponse);
    model.SetTuning(&tuning);
    SteeringInput in = DriftInput(0.5f, 0.0f, 1.0f, 0);
    in.rearAngleRight = 30.0f;
    EXPECT_NEAR(model.GetLock(in), 60.0f, 1e-4f);
    in.rearAngleRight = 45.0f;
    tuning.counterHigh = Const(2.0f);
    EXPECT_NEAR(model.GetLock(in), 75.0f, 1e-4f); // 90 capped
    in.speed = 1.0f; // no slide help at 1 m/s
    EXPECT_NEAR(model.GetLock(in), 45.0f, 1e-4f);
    EXPECT_FALSE(model.IsCounterSteering());
}

TEST(SteeringDrift, TargetCarriesNoCorrectionWhenSteerSlipAndBendAgree)
{
    const SteeringTuning tuning = Tuning();
    const BendRoad road;
    SteeringDrift model(&FakeResponse);
    model.SetTuning(&tuning);
    model.SetRoadPath(&road);
    EXPECT_GT(model.GetPathCurveRadius(), 0.0f);
    EXPECT_NEAR(model.GetPathCurveRadius(), 50.0f, 1.0f);
    SteeringInput in = DriftInput(0.5f, 0.05f, 1.0f, 0);
    model.GetDriftTarget(in);
    EXPECT_EQ(model.GetCorrectionLimit(), 0.0f);
    in.steer = -0.5f;
    model.GetDriftTarget(in);
    EXPECT_EQ(model.GetCorrectionLimit(), 35.0f);
    // Far past the road's side toward the bend: a smaller correction.
    in.position = {30.0f, 0.0f, 0.0f};
    model.GetDriftTarget(in);
    EXPECT_EQ(model.GetCorrectionLimit(), 25.0f);
    const StraightRoad straight;
    model.SetRoadPath(&straight);
    EXPECT_EQ(model.GetPathCurveRadius(), 0.0f);
}

TEST(SteeringDrift, ControllerCarriesTheDriftSettings)
{
    const SteeringDrift model(&FakeResponse);
    const AdaptivePIDControllerSimple& c = model.GetDriftController();
    EXPECT_EQ(c.GetMode(), 0);
    EXPECT_FLOAT_EQ(c.GetAdaptationPeriod(), 0.1f);
    EXPECT_EQ(c.GetNormaliser(), 1.0f);
    const float gainMin[3] = {-2.0f, -1.0f, -1.0f}, gainMax[3] = {2.0f, 1.0f, 1.0f};
    const float gains[3] = {1.0f, 0.5f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.GetTermLimits(i).min, -99999.0f);
        EXPECT_EQ(c.GetTermLimits(i).max, 99999.0f);
        EXPECT_EQ(c.GetGainLimits(i).min, gainMin[i]);
        EXPECT_EQ(c.GetGainLimits(i).max, gainMax[i]);
        EXPECT_FLOAT_EQ(c.GetThreshold(i), 0.01f);
        EXPECT_FLOAT_EQ(c.GetLearningRate(i), 5e-6f);
        EXPECT_EQ(c.GetGain(i), gains[i]);
        EXPECT_EQ(c.GetGainStepWindow(i).GetCapacity(), 5);
    }
    EXPECT_EQ(c.GetHistory().GetTimeSteps().GetCapacity(), 5);
    EXPECT_EQ(c.GetHistory().GetDerivatives().GetCapacity(), 5);
    EXPECT_EQ(c.GetHistory().GetScale(), 30.0f);
}

TEST(SteeringDrift, TargetIntegratesItsErrorAcrossTicksAndResets)
{
    const SteeringTuning tuning = Tuning();
    const StraightRoad road;
    SteeringDrift model(&FakeResponse);
    model.SetTuning(&tuning);
    model.SetRoadPath(&road);
    // Driving along a straight road: no heading error, road angle 0; steer, slip and (no) bend
    // agree, so m = 18 x 1.1 = 19.8. One 0.02 s tick: integral 0.198 / (30 x 0.02) = 0.33,
    // rate 19.8 / 0.02 = 990; target m + 0.5 x 0.33 + 0.5 x 990 + 0.33 x 1.2 x 18.
    SteeringInput in = DriftInput(0.5f, 0.05f, 1.0f, 0);
    in.dt = 0.02f;
    EXPECT_NEAR(model.GetDriftTarget(in), 19.8f + 0.165f + 495.0f + 7.128f, 1e-2f);
    EXPECT_EQ(model.GetDriftIntegrator().GetTimeSteps().GetCount(), 1);
    // A reset keeps the samples.
    model.Reset();
    EXPECT_EQ(model.GetDriftIntegrator().GetTimeSteps().GetCount(), 1);
    // A tick of no length records nothing and leaves the target finite.
    in.dt = 0.0f;
    EXPECT_TRUE(std::isfinite(model.GetDriftTarget(in)));
    EXPECT_EQ(model.GetDriftIntegrator().GetTimeSteps().GetCount(), 1);
    in.dt = 0.02f;
    model.GetDriftTarget(in);
    EXPECT_EQ(model.GetDriftIntegrator().GetTimeSteps().GetCount(), 2);
    EXPECT_NEAR(model.GetDriftIntegrator().GetDerivative(), 990.0f / 2.0f, 1e-2f);
}

// ---- The chassis's steering step ----

namespace {

SteeringStepInput StepInputFor(int mode, float steer, bool human)
{
    SteeringStepInput in;
    in.humanControl = human;
    in.physicsMode = mode;
    in.wheelbase = 2.5f;
    in.track = 1.5f;
    in.record = Input(steer, 20.0f, 0);
    return in;
}

} // namespace

TEST(SteeringStep, DragTouchdownNudgesTheSteeringForAFifthOfASecond)
{
    const SteeringTuning tuning = Tuning();
    for (const bool rightHeavier : {false, true}) {
        SteeringStep step(&FakeResponse);
        step.SetTuning(&tuning);
        SteeringStepInput in = StepInputFor(1, 0.0f, true);
        in.frontLoadLeft = rightHeavier ? 3000.0f : 4000.0f;
        in.frontLoadRight = rightHeavier ? 4000.0f : 3000.0f;
        in.frontTouchdown = true;
        const SteeringStepOutput first = step.Run(in, kSteeringDt);
        EXPECT_EQ(step.GetModel()->GetKind(), SteeringHuman::kDrag);
        EXPECT_NEAR(first.turns * 360.0f, (rightHeavier ? -1.0f : 1.0f) * 180.0f * kSteeringDt, 1e-3f);
        in.frontTouchdown = false;
        float angle = 0.0f;
        for (int i = 0; i < 11; ++i)
            angle = step.Run(in, kSteeringDt).turns * 360.0f;
        EXPECT_NEAR(angle, (rightHeavier ? -1.0f : 1.0f) * 0.3f * 45.0f, 1e-4f); // the nudge's target
        for (int i = 0; i < 60; ++i)
            angle = step.Run(in, kSteeringDt).turns * 360.0f;
        EXPECT_NEAR(angle, 0.0f, 1e-4f); // back to straight once the nudge is over
    }
    // Cars driving the front axle alone get no nudge.
    SteeringStep step(&FakeResponse);
    step.SetTuning(&tuning);
    SteeringStepInput in = StepInputFor(1, 0.0f, true);
    in.frontDriveShare = 1.0f;
    in.frontTouchdown = true;
    EXPECT_EQ(step.Run(in, kSteeringDt).turns, 0.0f);
    EXPECT_LE(step.GetNudgeTimer(), 0.0f);
}

TEST(SteeringStep, WithoutTheDriverAFixedLockAndTheToeOnly)
{
    SteeringTuning tuning = Tuning();
    tuning.steerSpeed = Const(0.5f);
    SteeringStep step(&FakeResponse);
    step.SetTuning(&tuning);
    SteeringStepInput in = StepInputFor(1, 1.0f, false);
    EXPECT_NEAR(step.Run(in, kSteeringDt).turns, 45.0f / 360.0f, 1e-7f); // drag: 45 degrees at any speed
    EXPECT_EQ(step.GetModel()->GetMaxLock(), 45.0f);
    in.physicsMode = 0;
    EXPECT_NEAR(step.Run(in, kSteeringDt).turns, 22.5f / 360.0f, 1e-7f);
    // Straight ahead the wheels carry the toe, except in the drift state.
    in.record.steer = 0.0f;
    in.frontToe = 0.01f;
    SteeringStepOutput out = step.Run(in, kSteeringDt);
    EXPECT_FLOAT_EQ(out.wheels.left, 0.01f);
    EXPECT_FLOAT_EQ(out.wheels.right, -0.01f);
    in.driftState = true;
    out = step.Run(in, kSteeringDt);
    EXPECT_EQ(out.wheels.left, 0.0f);
    EXPECT_EQ(out.wheels.right, 0.0f);
}

TEST(SteeringStep, ReplacedModelsGetTheTuningAndReverseStartsAtTenDegrees)
{
    const SteeringTuning tuning = Tuning();
    SteeringStep step(&FakeResponse);
    step.SetTuning(&tuning);
    SteeringStepInput in = StepInputFor(2, 1.0f, true);
    in.reportedControlType = 1;
    step.Run(in, kSteeringDt);
    EXPECT_EQ(step.GetModel()->GetKind(), SteeringHuman::kDrift);
    EXPECT_NEAR(step.GetModel()->GetOutputTurns() * 360.0f, 45.0f, 1e-4f);
    // The controller kind stays when none is reported; reverse at full lock: 10 degrees first.
    in.physicsMode = 0;
    in.reportedControlType = -1;
    in.record.gear = 0;
    in.record.steer = -1.0f;
    float angle = 0.0f;
    for (int i = 0; i < 18; ++i)
        angle = step.Run(in, kSteeringDt).turns * 360.0f;
    EXPECT_EQ(step.GetModel()->GetKind(), SteeringHuman::kRacing);
    EXPECT_NEAR(angle, -10.0f, 1e-4f);
    for (int i = 0; i < 10; ++i)
        angle = step.Run(in, kSteeringDt).turns * 360.0f;
    EXPECT_NEAR(angle, -45.0f, 1e-4f);
    EXPECT_GE(step.GetReverseLockTime(), 0.35f);
    step.Reset();
    EXPECT_EQ(step.GetReverseLockTime(), 0.0f);
}

TEST(Steering, WheelInputIsShapedByTheWheelResponseRecord)
{
    // A record that squares the input; the inverse of its samples opens the counter-steer lock.
    const SteeringLookup squared = [](float x, uint32_t key) {
        return key == SteeringHuman::kWheelResponse ? x * x : FakeResponse(x, key);
    };
    const SteeringTuning tuning = Tuning();
    SteeringRacing model(squared);
    model.SetTuning(&tuning);
    model.Update(Input(0.5f, 20.0f, 2), kSteeringDt);
    EXPECT_NEAR(model.GetOutputTurns() * 360.0f, 0.25f * 45.0f, 0.05f);
    // Without a record the shape is the straight line.
    const SteeringLookup missing = [](float x, uint32_t key) {
        return key == SteeringHuman::kWheelResponse ? 0.0f : FakeResponse(x, key);
    };
    SteeringRacing plain(missing);
    plain.SetTuning(&tuning);
    plain.Update(Input(0.5f, 20.0f, 2), kSteeringDt);
    EXPECT_NEAR(plain.GetOutputTurns() * 360.0f, 22.5f, 1e-4f);
}
