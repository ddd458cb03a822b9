/*
 * Turns what the AI's actions asked for into pedal, wheel and gear commands, with one control
 * object per job that reads everything through the shared interface cache. A control's CanRun
 * tests the request bit and the presence bits, and its Update then uses the cached pointers
 * without testing them again, so CanRun has to pass first. The controls talk to each other through
 * two marks on the owner. The reverse control says whether reversing is wanted, the steering
 * controls say whether the target lies behind, and the throttle controls read both to choose a
 * hand-brake turn. The simple set works from the current angle and speed alone, while the PID set
 * also keeps error histories and a pedal value from tick to tick.
 */
#include "game/ai/AIControls.h"

#include "game/ai/AIPerformanceLimiter.h"
#include "game/ai/AIVehicle.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kAIControlTwoPi = 6.28318530717958647692f;
constexpr float kAIControlMphPerMetrePerSecond = 2.23693629f;
// Gear numbers of the transmission.
constexpr int kAIControlGearReverse = 0, kAIControlGearNeutral = 1, kAIControlGearFirst = 2;
// Drive-request bits of the vehicle AI.
constexpr uint32_t kAIControlSteerBit = 1, kAIControlThrottleBit = 2, kAIControlReverseBit = 4;

// ---- the tables ----

const bVector2 kAIControlSteeringPoints[] = {{0.0f, 0.0f},    {3.0f, -1.0f},   {6.0f, -2.05f},  {9.0f, -3.5f},
                                             {12.0f, -4.94f}, {15.0f, -6.14f}, {18.0f, -7.35f}, {21.0f, -8.55f},
                                             {24.0f, -9.4f},  {27.0f, -10.0f}};
// The wanted rates have the opposite sign to the error, so following them shrinks it: 10 m/s too
// fast asks for -3 m/s^2, 5 m/s too slow asks for +7. Between 0 and 2 m/s too fast the wanted rate
// is 0.
const bVector2 kAIControlThrottlePoints[] = {{-20.0f, 100.0f}, {-10.0f, 10.0f}, {-5.0f, 7.0f},
                                             {-2.0f, 3.0f},    {0.0f, 0.0f},    {2.0f, 0.0f},
                                             {10.0f, -3.0f},   {20.0f, -10.0f}, {30.0f, -100.0f}};
// The point counts are written by hand and must follow the arrays above, ten and nine. A count
// larger than its array would read past the end.
const PointTable kAIControlSteeringReference{kAIControlSteeringPoints, 10};
const PointTable kAIControlThrottleReference{kAIControlThrottlePoints, 9};

const float kAIControlLowSpeedP[] = {0.328f, 0.22f, 0.148f, 0.115f, 0.09f, 0.074f, 0.057f, 0.049f, 0.043f, 0.04f};
const float kAIControlLowSpeedI[] = {0.21f, 0.244f, 0.267f, 0.29f, 0.305f, 0.321f, 0.328f, 0.336f, 0.341f, 0.344f};
const float kAIControlLowSpeedD[] = {0.0f,    0.0758f, 0.0758f, 0.0738f, 0.0604f,
                                     0.047f,  0.047f,  0.0403f, 0.0403f, 0.0403f};
// Within this code these tables are read with ground speeds below kLowSpeed (10), which is the low
// end of their 0 to 160 range.
UniformTable gAIControlLowSpeedP{10, 0.0f, 160.0f, 0.0f, kAIControlLowSpeedP};
UniformTable gAIControlLowSpeedI{10, 0.0f, 160.0f, 0.0f, kAIControlLowSpeedI};
UniformTable gAIControlLowSpeedD{10, 0.0f, 160.0f, 0.0f, kAIControlLowSpeedD};
// The registrations stand after the tables because statics of one source file are built in order
// of definition, so each one receives a table that already exists.
const UniformTable::Registration gAIControlLowSpeedPRegistration{gAIControlLowSpeedP};
const UniformTable::Registration gAIControlLowSpeedIRegistration{gAIControlLowSpeedI};
const UniformTable::Registration gAIControlLowSpeedDRegistration{gAIControlLowSpeedD};

// ---- ground-plane geometry ----

bVector3 AIControlFlat(const bVector3& v) { return bVector3{v.x, 0.0f, v.z}; }


// The sine of the turn from the heading f toward the direction d, positive toward increasing
// steering input.
float AIControlSide(const bVector3& f, const bVector3& d) { return std::clamp(f.z * d.x - f.x * d.z, -1.0f, 1.0f); }

// The body's speed in the ground plane.
float AIControlGroundSpeed(const IRigidBody& body)
{
    // A body without a velocity reads as standing still. Height is left out, so a car falling
    // straight down also counts as standing.
    const bVector3* v = body.GetLinearVelocity();
    return v != nullptr ? std::sqrt(v->x * v->x + v->z * v->z) : 0.0f;
}

// The ground-plane unit directions to the drive-to point and of the heading.
void AIControlDirections(IVehicleAI& ai, bVector3* toTarget, bVector3* heading)
{
    // With no drive-to point the target is the car's own position. The direction then comes out as
    // zero, its sine and cosine are both 0, and the steering controls neither turn the wheel nor
    // see a target behind.
    const bVector3* point = ai.GetDriveToPoint();
    const bVector3 target = point != nullptr ? *point : ai.GetPosition();
    *toTarget = bUnitOrZero(AIControlFlat(target - ai.GetPosition()));
    *heading = bUnitOrZero(AIControlFlat(ai.GetForwardVector()));
}

// The wanted steering input for a wheel angle (radians) against the largest angle.
float AIControlSteeringInput(float angle, const AIComCache& cache)
{
    // A chassis reporting no lock would divide by zero: the least lock keeps the input finite
    // (it is clamped to full lock anyway).
    return angle / std::max(AIControlMaxSteeringAngle(cache), 1e-3f);
}

bool AIControlWants(const AIComCache& cache, uint32_t bit, uint32_t needs)
{
    // The presence test must come before vehicleAI is read. Both need masks contain the vehicle
    // AI, vehicle and transmission bits, and the steering mask adds the rigid body, which is what
    // lets each Update use those pointers directly.
    return cache.owner != nullptr && cache.Has(needs) && (cache.vehicleAI->GetDriveFlags() & bit) != 0;
}

// Traffic cars steer along their navigator's corridor: its look-ahead point while it rounds a
// corner or an obstacle, else its lane point.
void AIControlFollowCorridor(IVehicleAI& ai)
{
    WRoadNav* nav = ai.GetDriveToNav();
    // Without a valid navigator the drive-to point set earlier stays in force.
    if (nav == nullptr || !nav->IsValid())
        return;
    // The corridor has to be brought up to date before its steering target is read, or the car
    // would steer for the previous tick's point.
    nav->UpdateCorridor(true, false);
    ai.SetDriveToPoint(nav->GetSteeringTarget());
}

uint32_t AIControlKey(const char* name) { return UCrc32::HashString(name); }

template <class T>
AIControl* AIControlMake(AIComCache& cache)
{
    // The non-throwing new gives null when memory runs out, so whoever creates a control by name
    // has to expect a null result.
    return new (std::nothrow) T(cache);
}

const AIControl::Factory::Prototype gAIControlNonePrototype{"AIControlNone", &AIControlMake<AIControlNone>};
const AIControl::Factory::Prototype gAIControlReversePrototype{"AIControlReverse", &AIControlMake<AIControlReverse>};
const AIControl::Factory::Prototype gAIControlSteeringPrototype{"AIControlSteering", &AIControlMake<AIControlSteering>};
const AIControl::Factory::Prototype gAIControlThrottlePrototype{"AIControlThrottle", &AIControlMake<AIControlThrottle>};
const AIControl::Factory::Prototype gAIControlPidSteeringPrototype{"AIControlPidSteering",
                                                                   &AIControlMake<AIControlPidSteering>};
const AIControl::Factory::Prototype gAIControlPidThrottlePrototype{"AIControlPidThrottle",
                                                                   &AIControlMake<AIControlPidThrottle>};

} // namespace

// ---- tables and shared answers ----

namespace AIControlTables {
const PointTable& SteeringReference() { return kAIControlSteeringReference; }
const PointTable& ThrottleReference() { return kAIControlThrottleReference; }
const UniformTable& LowSpeedSteeringP() { return gAIControlLowSpeedP; }
const UniformTable& LowSpeedSteeringI() { return gAIControlLowSpeedI; }
const UniformTable& LowSpeedSteeringD() { return gAIControlLowSpeedD; }
} // namespace AIControlTables

float AIControlSteeringGain(const AIComCache& cache)
{
    // A gain of 0 centres the wheel wherever a steering control multiplies by it.
    // AIControlSteering can get here without a chassis, since its need mask does not ask for one.
    if (cache.chassis == nullptr || cache.vehicle == nullptr)
        return 0.0f;
    const float speed = cache.vehicle->GetSpeed();
    if (speed < 0.0f)
        return 0.0f;
    const float exponent = cache.owner != nullptr ? cache.owner->GetSteeringExponent() : 0.9f;
    // At zero slip the power term is 0 and the gain is 1. With a slip angle of 0.1 turns and the
    // exponent 0.9, it is 0.2^0.9 + 1, about 1.23, and a grip of 0.8 then raises it to about 1.54.
    float gain = std::pow(std::fabs(2.0f * cache.vehicle->GetSlipAngle()), exponent) + 1.0f;
    // The grip lookup takes the speed in miles per hour, while GetSpeed is in metres per second. A
    // grip of 0 or less is skipped so that the division cannot blow up or flip the sign.
    const float tyre = cache.chassis->GetFrontTireGrip(speed * kAIControlMphPerMetrePerSecond);
    if (tyre > 0.0f)
        gain /= tyre;
    return gain;
}

float AIControlMaxSteeringAngle(const AIComCache& cache)
{
    const float turns = cache.chassis != nullptr ? cache.chassis->GetMaxSteeringAngle() : 0.125f;
    return turns * kAIControlTwoPi;
}

// ---- AIControlNone ----

void AIControlNone::GetName(uint32_t* key) const { *key = AIControlKey("AIControlNone"); }

// ---- AIControlReverse ----

void AIControlReverse::GetName(uint32_t* key) const { *key = AIControlKey("AIControlReverse"); }

bool AIControlReverse::CanRun() const
{
    return AIControlWants(fCache, kAIControlReverseBit, AIComCache::kThrottleNeeds) && !fCache.vehicleAI->IsReversing();
}

void AIControlReverse::Update(float dt)
{
    (void)dt;
    ITransmission& gearbox = *fCache.transmission;
    IVehicleAI& ai = *fCache.vehicleAI;
    const bool inReverse = gearbox.IsInReverse();
    // A car in reverse gear stays wanted at any speed, so it always reaches the shift-back test
    // below. In a forward gear at 15 m/s or more the mark is cleared, which leaves a target behind
    // to the throttle control's hand-brake turn.
    const bool wanted = inReverse || fCache.vehicle->GetSpeed() < kWantedBelow;
    fCache.owner->SetReverseWanted(wanted);
    if (!wanted)
        return;
    // In three dimensions here: a target far above or below counts as less behind.
    const bVector3* point = ai.GetDriveToPoint();
    const bVector3 position = ai.GetPosition();
    const bVector3 d = bUnitOrZero((point != nullptr ? *point : position) - position);
    // The cosine of the angle between heading and target: 1 straight ahead, 0 abeam, -1 straight
    // behind. It is 0 without a drive-to point, and then neither shift below happens.
    const float k = bDot(bUnitOrZero(ai.GetForwardVector()), d);
    // The two thresholds differ so that the gear does not flip back and forth. A target 120
    // degrees off (cosine -0.5) leaves a forward car in its forward gear and a reversing car in
    // reverse. Neutral is below first gear, so a car in neutral is not shifted here.
    if (inReverse) {
        if (k > 0.0f)
            gearbox.Shift(kAIControlGearFirst, false);
    } else if (gearbox.GetGear() >= kAIControlGearFirst && k < kBehindCosine) {
        gearbox.Shift(kAIControlGearReverse, false);
    }
}

// ---- AIControlSteering ----

void AIControlSteering::GetName(uint32_t* key) const { *key = AIControlKey("AIControlSteering"); }

bool AIControlSteering::CanRun() const { return AIControlWants(fCache, kAIControlSteerBit, AIComCache::kSteeringNeeds); }

void AIControlSteering::Update(float dt)
{
    (void)dt;
    IVehicleInput& input = *fCache.owner;
    IVehicleAI& ai = *fCache.vehicleAI;
    // The wheel is centred first, so a car told to stop that has nearly done so leaves with
    // straight wheels instead of last tick's steering.
    input.SetControlSteering(0.0f);
    if (ai.GetDesiredSpeed() == 0.0f && AIControlGroundSpeed(*fCache.rigidBody) < 1.0f)
        return;
    if (fCache.vehicle->GetDriverClass() == IVehicle::kDriverTraffic)
        AIControlFollowCorridor(ai);
    bVector3 d, f;
    AIControlDirections(ai, &d, &f);
    // The arcsine covers only 90 degrees to either side, so a target 150 degrees off gives the
    // same angle as one 30 degrees off. The cosine test below tells them apart. With a 45 degree
    // lock, a target 10 degrees off gives 10 / 45, about 0.22.
    const float w = AIControlSteeringInput(std::asin(AIControlSide(f, d)), fCache);
    const float g = AIControlSteeringGain(fCache);
    // The mark is taken afresh each time, so a target that has come round to the front ends the
    // hand-brake turn.
    fCache.owner->SetTargetBehind(false);
    float steering;
    // Reverse gear is tested first because a target behind is normal there and must not be marked
    // for a hand-brake turn.
    if (fCache.transmission->IsInReverse()) {
        steering = -w;
    } else if (bDot(f, d) < kBehindCosine) {
        fCache.owner->SetTargetBehind(true);
        // A target exactly behind gives w = 0 and takes the positive side, so the car still
        // commits to one direction.
        steering = w < 0.0f ? -1.0f : 1.0f;
    } else {
        // While the hand brake is on, the plain angle is used without the slip and grip gain.
        steering = input.GetControlHandBrake() == 0.0f ? w * g : w;
    }
    input.SetControlSteering(std::clamp(steering, -1.0f, 1.0f));
}

// ---- AIControlThrottle ----

void AIControlThrottle::GetName(uint32_t* key) const { *key = AIControlKey("AIControlThrottle"); }

bool AIControlThrottle::CanRun() const { return AIControlWants(fCache, kAIControlThrottleBit, AIComCache::kThrottleNeeds); }

void AIControlThrottle::Update(float dt)
{
    (void)dt;
    IVehicleInput& input = *fCache.owner;
    IVehicle& vehicle = *fCache.vehicle;
    ITransmission& gearbox = *fCache.transmission;
    // All three inputs start at zero, so each branch below needs to set just what it presses, and
    // the early returns leave no pedal held over from the last tick.
    input.SetControlBrake(0.0f);
    input.SetControlGas(0.0f);
    input.SetControlHandBrake(0.0f);
    if (vehicle.GetDriverClass() == IVehicle::kDriverTraffic) {
        const bool damaged = vehicle.IsDamaged();
        // Shifts just when damage and gear disagree. A damaged car in first goes to neutral, a
        // repaired car in neutral goes back to a driving gear, and a damaged car already in
        // neutral gets no repeated shift.
        if (damaged != (gearbox.GetGear() == kAIControlGearNeutral))
            gearbox.Shift(damaged ? kAIControlGearNeutral : gearbox.IsInReverse() ? kAIControlGearReverse : kAIControlGearFirst,
                          false);
        if (damaged)
            return;
    }
    // A wanted reverse takes precedence over the hand-brake turn, because the reverse control
    // deals with a target behind by changing gear.
    if (!fCache.owner->IsReverseWanted() && fCache.owner->IsTargetBehind()) {
        input.SetControlHandBrake(1.0f);
        input.SetControlGas(1.0f);
        return;
    }
    // The catch-up limiter lets a car at rest move off by these same two speeds.
    static_assert(AIPerformanceLimiter::kMoveOffSpeed == kStopBelow);
    const float v = vehicle.GetSpeed();
    const float s = fCache.vehicleAI->GetDesiredSpeed();
    // The tests run from stopping to coasting. In a forward gear with a desired speed of 20, the
    // car coasts at 22 and brakes at 23, because 3 is beyond the 2.5 band. With a desired speed of
    // 4 it brakes at 4.1, as speeds below 5 do not coast. In reverse gear it takes the gas unless
    // it still rolls forward faster than 1 m/s.
    bool brake = false, gas = false;
    if (s < kStopBelow)
        brake = true;
    else if (gearbox.IsInReverse())
        (v > 1.0f ? brake : gas) = true;
    else if (v < -AIPerformanceLimiter::kRollBackSpeed)
        brake = true;
    else if (v <= s)
        gas = true;
    else
        brake = v - s > kCoastBand || s < kCoastFrom;
    if (brake)
        input.SetControlBrake(1.0f);
    if (gas)
        input.SetControlGas(1.0f);
}

// ---- AIControlPidSteering ----

AIControlPidSteering::AIControlPidSteering(AIComCache& cache) : AIControl(cache)
{
    // One row per controller term, lower limit then upper, so the array needs as many rows as the
    // controller has terms.
    const float gainLimits[3][2] = {{0.4f, 1.0f}, {0.1f, 0.4f}, {0.01f, 0.1f}};
    for (int i = 0; i < AdaptivePIDControllerBase::kTerms; ++i) {
        fController.SetGainLimits(i, gainLimits[i][0], gainLimits[i][1]);
        fController.SetThreshold(i, 0.01f);
        fController.SetLearningRate(i, 0.00001f);
    }
}

void AIControlPidSteering::GetName(uint32_t* key) const { *key = AIControlKey("AIControlPidSteering"); }

bool AIControlPidSteering::CanRun() const
{
    // The chassis bit is demanded here on top of the usual steering needs.
    return AIControlWants(fCache, kAIControlSteerBit, AIComCache::kSteeringNeeds | AIComCache::kChassis) &&
           !fCache.vehicleAI->IsReversing();
}

void AIControlPidSteering::Update(float dt)
{
    IVehicleInput& input = *fCache.owner;
    IVehicleAI& ai = *fCache.vehicleAI;
    input.SetControlSteering(0.0f);
    const float b = AIControlGroundSpeed(*fCache.rigidBody);
    const bVector3* velocity = fCache.rigidBody->GetLinearVelocity();
    if (b < 1.0f && ai.GetDesiredSpeed() == 0.0f)
        return;
    bVector3 d, f;
    AIControlDirections(ai, &d, &f);
    bVector3 u = AIControlFlat(velocity != nullptr ? *velocity : bVector3{0.0f, 0.0f, 0.0f});
    // The travel direction is made unit length only above 0.01 m/s, which keeps the division away
    // from zero. Below that its weight in the blend is next to nothing.
    if (b > 0.01f)
        u = u * (1.0f / b);
    // The heading at standstill, the direction of travel from 1 m/s on.
    const float h = std::clamp(b, 0.0f, 1.0f);
    // At 0.4 m/s the course is 0.4 parts direction of travel and 0.6 parts heading, so the course
    // error does not jump about while the car has hardly begun to move.
    const bVector3 course = bUnitOrZero(u * h + f * (1.0f - h));

    const float a1 = std::asin(AIControlSide(f, d));
    const float a2 = std::asin(AIControlSide(course, d));
    // The histories take this tick's errors before their integrals and derivatives are read below.
    fHeading.Update(a1, dt, false, false);
    fCourse.Update(a2, dt, false, false);

    // The larger error dominates; errors of opposite sides follow the heading alone.
    float k1, k2;
    if (a1 * a2 < 0.0f) {
        k1 = 1.0f;
        k2 = 0.0f;
    } else {
        // Weights go by the squared errors. With a heading error of 0.3 and a course error of 0.1
        // they are 0.9 and 0.1, and the blended error is 0.28. When both errors are nearly zero
        // the quotient would be 0 / 0, so they share equally.
        const float q1 = a1 * a1, q2 = a2 * a2;
        if (q1 + q2 >= 0.00001f) {
            k1 = q1 / (q1 + q2);
            k2 = q2 / (q1 + q2);
        } else {
            k1 = k2 = 0.5f;
        }
    }
    const float p = a2 * k2 + a1 * k1;
    const float i = std::clamp(fCourse.GetIntegral() * k2 + fHeading.GetIntegral() * k1, -kIntegralLimit, kIntegralLimit);
    const float dd = std::clamp(fCourse.GetDerivative() * k2 + fHeading.GetDerivative() * k1, -kDerivativeLimit,
                                kDerivativeLimit);
    fController.SetTerms(p, i, dd);

    const float wanted = AIControlTables::SteeringReference().GetValue(std::fabs(p) * kDegreesPerRadian);
    // Gives the rate a sign relative to the error: positive while the error grows, negative while
    // it shrinks.
    const float actual = dd * p >= 0.0f ? std::fabs(dd) : -std::fabs(dd);
    // With an error of 9 degrees the table wants -3.5 degrees per second. If the error shrinks at
    // only 2, the controller is told -2 - (-3.5) = 1.5, a decay slower than wanted.
    fController.Adapt(actual * kDegreesPerRadian - wanted, dt, -99999.0f);
    // The table gains are set after Adapt and before ComputeOutput, so at low speed they decide
    // this tick's output whatever the adaptation made of the gains.
    if (b < AIControlTables::kLowSpeed)
        fController.SetGains(AIControlTables::LowSpeedSteeringP().GetValue(b), AIControlTables::LowSpeedSteeringI().GetValue(b),
                             AIControlTables::LowSpeedSteeringD().GetValue(b));

    const float w = AIControlSteeringInput(fController.ComputeOutput(), fCache);
    const float g = AIControlSteeringGain(fCache);
    fCache.owner->SetTargetBehind(false);
    // Reverse gear takes full lock on the opposite side, not a proportional angle. A car rolling
    // backward in a forward gear keeps its wheels straight.
    float steering;
    if (fCache.transmission->IsInReverse())
        steering = w < 0.0f ? 1.0f : -1.0f;
    else if (fCache.vehicle->GetSpeed() < 0.0f)
        steering = 0.0f;
    else
        steering = input.GetControlHandBrake() == 0.0f ? w * g : w;
    input.SetControlSteering(std::clamp(steering, -1.0f, 1.0f));
}

// ---- AIControlPidThrottle ----

AIControlPidThrottle::AIControlPidThrottle(AIComCache& cache) : AIControl(cache)
{
    // The limits are not positive because the error is speed minus desired speed: going too fast
    // must pull the pedal down.
    const float gainLimits[3][2] = {{-0.4f, 0.0f}, {-0.6f, 0.0f}, {-0.01f, 0.0f}};
    for (int i = 0; i < AdaptivePIDControllerBase::kTerms; ++i) {
        fController.SetGainLimits(i, gainLimits[i][0], gainLimits[i][1]);
        fController.SetThreshold(i, 0.01f);
        fController.SetLearningRate(i, 0.000005f);
    }
}

void AIControlPidThrottle::GetName(uint32_t* key) const { *key = AIControlKey("AIControlThrottlePid"); }

bool AIControlPidThrottle::CanRun() const
{
    return AIControlWants(fCache, kAIControlThrottleBit, AIComCache::kThrottleNeeds) && !fCache.vehicleAI->IsReversing();
}

void AIControlPidThrottle::Update(float dt)
{
    IVehicleInput& input = *fCache.owner;
    IVehicle& vehicle = *fCache.vehicle;
    input.SetControlBrake(0.0f);
    input.SetControlGas(0.0f);
    input.SetControlHandBrake(0.0f);
    const float s = fCache.vehicleAI->GetDesiredSpeed();
    // A held car keeps a fixed part-gas pedal. Neither the error history nor the controller runs,
    // so the wait does not build up in them.
    if (vehicle.IsHeld()) {
        fPedal = kHeldPedal;
    } else if (!fCache.owner->IsReverseWanted() && fCache.owner->IsTargetBehind()) {
        input.SetControlHandBrake(1.0f);
        fPedal = 1.0f;
    } else {
        const float v = vehicle.GetSpeed();
        const float e = v - s;
        fSpeedError.Update(e, dt, false, false);
        // A traffic car already at (or below) a stop set point keeps to its controller.
        const bool stop = s < AIControlThrottle::kStopBelow &&
                          !(vehicle.GetDriverClass() == IVehicle::kDriverTraffic && e <= 0.000001f);
        if (stop) {
            fPedal = -1.0f;
        } else if (fCache.transmission->IsInReverse()) {
            // In reverse gear the pedal brakes until forward motion has dropped to 1 m/s and then
            // pushes backward.
            fPedal = v > 1.0f ? -1.0f : 1.0f;
        } else if (v < -1.0f) {
            fPedal = -1.0f;
        } else {
            const float rate = AIControlTables::ThrottleReference().GetValue(e);
            // A jump of the desired speed would look like a sudden change of the error, so it is
            // passed on as a different kind of sample.
            const int type = std::fabs(s - fPreviousDesiredSpeed) > kSetPointJump ? 1 : 0;
            fController.Update(std::fabs(s), v, rate, dt, type);
            // Replaces the adapted gains before the output is computed: at low speed a shortfall
            // of 0.3 m/s raises the pedal by 0.3 in one tick.
            if (v < AIControlTables::kLowSpeed)
                fController.SetGains(-1.0f, 0.0f, 0.0f);
            fPedal += fController.ComputeOutput();
        }
    }
    // Stored on every path, including those that skip the controller, so the next jump test
    // compares with the tick just before.
    fPreviousDesiredSpeed = s;
    // The stored pedal itself is clamped, so it cannot wind up past full travel and reacts as soon
    // as the error changes sign.
    fPedal = std::clamp(fPedal, -1.0f, 1.0f);
    // One signed pedal feeds both inputs, so gas and brake are not pressed together: -0.4 gives
    // brake 0.4 and gas 0.
    input.SetControlBrake(std::clamp(-fPedal, 0.0f, 1.0f));
    input.SetControlGas(std::clamp(fPedal, 0.0f, 1.0f));
}
