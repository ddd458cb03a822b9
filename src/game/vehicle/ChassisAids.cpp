/*
 * Turns one tick's plain values into driving-aid results: brake inputs, yaw torques, thrusts,
 * scale factors and a predicted landing. Steps that need memory take a pointer to the caller's
 * timer or state and advance it by dt, so they expect one call per tick. The drift exit help
 * differs: its timer and flags live in gDriftExit, which all callers share. The stability brakes
 * are meant to be fed into DistributeBrakes, and the normal found by PredictLanding suits
 * LandingAlignTorque. PredictLanding alone reads the world; the rest is arithmetic on the
 * arguments and this state.
 */
#include "game/vehicle/ChassisAids.h"

#include "game/engine/Seam.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr float kMsToMph = 2.23699f;
constexpr float kDegreesPerTurn = 360.0f;

float Ramp(float x, float a, float b)
{
    // An empty or reversed range has no slope to divide by, so it acts as a step at b.
    if (!(b > a))
        return x >= b ? 1.0f : 0.0f;
    return std::clamp((x - a) / (b - a), 0.0f, 1.0f);
}

// Rows for modes 1, 2, 3.
constexpr float kFrontBrake[3] = {0.4f, 0.5f, 0.85f};
constexpr float kRearBrake[3] = {0.75f, 0.8f, 0.6f};
// Yaw rate limits in rad/s. This row applies while the car gains forward speed; the base row, used
// otherwise, is lowered further by h.
constexpr float kAccelThreshold[3] = {0.85f, 0.65f, 0.45f};
constexpr float kBaseThreshold[3] = {0.75f, 0.55f, 0.35f};

DriftExitShared gDriftExit;

} // namespace

PursuitAssist ComputePursuitAssist(bool surroundedPlayer, float speed, float frontShare)
{
    PursuitAssist out;
    if (!surroundedPlayer)
        return out;
    // The lean is 0 for an even split and 1 for a single driven axle. At 7.5 m/s with frontShare
    // 0, e = 0.5 × 0.5 × 2 = 0.5, giving yawAssist 0.15 and factor 0.85.
    const float e = (1.0f - Ramp(speed, 0.0f, 15.0f)) * std::fabs(frontShare - 0.5f) * 2.0f;
    out.yawAssist = 0.3f * e;
    out.factor = 1.0f - 0.3f * e;
    return out;
}

float StepGroundHold(float level, bool speedBreaker, float dt)
{
    if (speedBreaker)
        return 1.0f;
    // The fall is linear and independent of tick length: a dt of 0.02 s takes 0.2 off the level.
    return std::max(level - dt / 0.1f, 0.0f);
}

StabilityOutput StepStabilityControl(const StabilityInput& in, float* fullLockTimer)
{
    StabilityOutput out;
    const float slip = std::fabs(in.slipAngle);
    // The tables hold three modes; anything above acts as the last.
    int n = std::clamp(in.mode, 0, kMaxStabilityMode);
    if (n == 1 && slip > 0.261795f)
        n = 2;
    // Below 40 km/h, with no slip or in mode 0, the full-lock time is lost and out.mode stays 0.
    // The slip and speed tests are negated so that a NaN also leaves here.
    if (n == 0 || !(in.speed * 3.6f > 40.0f) || !(slip > 0.0001f)) {
        *fullLockTimer = 0.0f;
        return out;
    }
    out.mode = n;
    const int row = n - 1;
    // The understeer test below reads the time gathered up to the previous tick; this tick's dt is
    // added only at the end.
    const float lastFullLock = *fullLockTimer;
    const float speed = std::max(in.speed, 1e-6f);
    // Acceleration times tan(slip) over speed, a turning rate. With 5 m/s², 0.2 rad and 20 m/s, h
    // is about 0.051, so the base limit of row 0 drops from 0.75 to about 0.70.
    const float h = std::fabs(in.longitudinalAcceleration) * std::sin(slip) / (speed * std::cos(slip));
    const float limit = in.longitudinalAcceleration > 0.0f ? kAccelThreshold[row] : kBaseThreshold[row] - h;
    if (std::fabs(in.yawRate) >= limit) {
        // Brake the side the car turns toward.
        const int front = in.yawRate > 0.0f ? 0 : 1;
        out.brake[front] = kFrontBrake[row];
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear, so adding 2 picks the rear wheel on
        // the same side.
        out.brake[front + 2] = kRearBrake[row];
        out.active = true;
    } else if (std::fabs(in.steering) > 0.95f && n > 1 && std::fabs(in.yawRate) < 0.4f - h && lastFullLock > 0.7f) {
        // Understeer at full lock: brake the inside wheel of the axle that can take it.
        const bool frontCanBrake = in.frontShare < 1.0f;
        // A purely front-driven car (share 1) brakes a rear wheel here; any other split brakes a
        // front one.
        int wheel = 0;
        if (in.steering > 0.0f)
            wheel = frontCanBrake ? 1 : 3;
        else
            wheel = frontCanBrake ? 0 : 2;
        out.brake[wheel] = wheel < 2 ? 0.5f : 0.85f;
        if (n == 3) {
            out.redirectTo = wheel;
            // Indices of diagonal wheels add up to 3: braking wheel 1 takes the drive torque from
            // wheel 2.
            out.redirectFrom = 3 - wheel; // the opposite corner
        }
        out.active = true;
    }
    *fullLockTimer = std::fabs(in.steering) > 0.95f ? lastFullLock + in.dt : 0.0f;
    return out;
}

BrakeOutput DistributeBrakes(const BrakeInput& in)
{
    BrakeOutput out;
    // A stability brake replaces the pedal instead of adding to it: a pedal of 0.2 and a stability
    // brake of 0.5 give 0.5.
    for (int i = 0; i < 4; ++i)
        out.brake[i] = in.stabilityBrake[i] > 0.0f ? in.stabilityBrake[i] : in.brake;
    const float mph = in.speed * kMsToMph;
    if (in.gas > 0.8f && in.brake > 0.5f && mph < 10.0f) {
        // Burnout: the driven axle spins against a light brake, the other holds the car.
        out.burnout = true;
        // i / 2 is 0 for the front axle and 1 for the rear. With frontShare 0 the front wheels
        // match and keep their brake, while the rear ones drop to 0.25 at 5 mph. A split such as
        // 0.3 matches neither axle, so all four are lightened.
        for (int i = 0; i < 4; ++i)
            if (float(i / 2) != in.frontShare)
                out.brake[i] = std::fabs(mph) / 20.0f;
    }
    float rear = in.handbrake;
    // The slip is compared with its sign, so a negative slide earns no bonus. The sum is not
    // capped: a full handbrake becomes 1.5.
    if (in.handbrake > 0.2f && in.slipAngle > 0.3f && in.forwardSpeed * kMsToMph < 80.0f)
        rear += 0.5f;
    out.handbrake[2] = out.handbrake[3] = rear;
    return out;
}

bVector3 LimitAngularSpeed(const bVector3& w, float maxSpeed)
{
    const float l = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (!(l > maxSpeed))
        return w;
    // One factor for all three components keeps the spin axis; a zero vector has already returned
    // when maxSpeed is not negative.
    const float k = maxSpeed / l;
    return {w.x * k, w.y * k, w.z * k};
}

DriftExitShared& GetDriftExitShared() { return gDriftExit; }

void ResetDriftExitForTest() { gDriftExit = DriftExitShared{}; }

float StepDriftExit(const DriftExitInput& in, float* collisionCooldown)
{
    // A car without human control returns before touching the shared state or its own cooldown.
    if (!in.humanControl)
        return 0.0f;
    DriftExitShared& d = gDriftExit;
    const float slipDegrees = std::fabs(in.slipAngle) * kDegreesPerTurn;
    // While the help runs, slip neither arms nor clears it. After the timer reaches 0, a later
    // tick with slip within the exit angle clears both flags, which allows the next start.
    if (d.timer > 0.0f)
        d.timer = std::max(d.timer - in.dt, 0.0f);
    else if (slipDegrees > in.exitAngle)
        d.armed = true;
    else if (d.started)
        d.armed = d.started = false;
    if (*collisionCooldown > 0.0f)
        *collisionCooldown = std::max(*collisionCooldown - in.dt, 0.0f);
    // A recent collision or a gear index under 3 cancels help already running, for every chassis,
    // since the state is shared.
    if (*collisionCooldown > 0.0f || in.gear < 3) {
        d.armed = d.started = false;
        d.timer = 0.0f;
    }
    // Starting takes two stages: slip beyond exitAngle arms the help, then slip back within
    // releaseAngle starts it. The started flag stops the timer from being refilled on each
    // following tick.
    if (slipDegrees <= in.releaseAngle && in.rearGroundSlip <= 0.18f && d.armed && !(*collisionCooldown > 0.0f) &&
        std::fabs(in.steering) < 0.9f && !d.started) {
        d.timer = in.duration;
        d.started = true;
    }
    if (!(d.timer > 0.0f))
        return 0.0f;
    const float q = std::clamp(in.speed / 50.0f, 0.0f, 1.0f);
    // The strength blends linearly up to 50 m/s: at 25 m/s, q is 0.5 and the factor is 2.5 million
    // + 175 million = 177.5 million.
    return (0.002f * in.steering + in.slipAngle) * ((1.0f - q) * 5000000.0f + q * 350000000.0f) * in.gain * in.dt;
}

float YawControlScale(const float* entries, int count, float speedMph, int physicsMode)
{
    float k = 1.0f;
    if (entries != nullptr && count > 0) {
        const float band = std::max(speedMph, 0.0f) / 20.0f;
        // 45 mph gives band 2.25 and entry 2. Testing against the last entry before the cast keeps
        // a huge speed from overflowing the int.
        const int i = band >= float(count - 1) ? count - 1 : int(band);
        k = entries[i];
    }
    if (physicsMode == 1)
        k *= 1.6f;
    return k;
}

bool StepDriftControl(const DriftControlInput& in, DriftControl* st)
{
    const bool wasDrifting = st->drifting;
    st->drifting = in.drifting;
    st->driftTime = in.drifting ? st->driftTime + in.dt : 0.0f;
    constexpr float kTwoDegrees = 2.0f * 3.14159265f / 180.0f;
    const float slip = std::fabs(in.slipAngle);
    // The flag only records the request; the turn counts once slip passes two degrees. The
    // one-second cooldown is also the time allowed for that, as its expiry clears the flag below.
    if (!wasDrifting && !in.drifting && !(st->cooldown > 0.0f) && std::fabs(in.steering) > 0.5f &&
        in.handbrake > 0.9f) {
        st->handbrakeTurn = true;
        st->cooldown = 1.0f;
    }
    // Renewed on each counter-steering tick, so a new handbrake turn has to wait two seconds after
    // the last one.
    if (in.counterSteering)
        st->cooldown = 2.0f;
    bool launch = false;
    if ((st->handbrakeTurn && slip > kTwoDegrees) || (in.gear == 0 && in.handbrake < 0.1f && in.forwardSpeed < -2.5f)) {
        st->shareOverride = true;
        // Read before the flag is cleared, so launch is reported once per handbrake turn and not
        // for the reversing case.
        launch = st->handbrakeTurn;
        st->handbrakeTurn = false;
    } else if (st->shareOverride) {
        // In reverse the even split outlasts its trigger until the car neither drifts nor slips
        // two degrees.
        if (!in.drifting && slip < kTwoDegrees)
            st->shareOverride = false;
        else if (in.gear != 0)
            st->shareOverride = false;
    }
    if (st->cooldown > 0.0f)
        st->cooldown = std::max(st->cooldown - in.dt, 0.0f);
    if (!(st->cooldown > 0.0f))
        st->handbrakeTurn = false;
    return launch;
}

float StepDonutHelp(const DonutInput& in, DonutState* st)
{
    if (st->holdTimer > 0.0f)
        st->holdTimer = std::max(st->holdTimer - in.dt, 0.0f);
    if (in.frontShare != 0.0f || !(in.donutTorque > 1e-6f))
        return 0.0f;
    if (!(in.rearGroundSlip > 1.5f) || !(std::fabs(in.rearSlipAngle) < 8.0f) || !(in.gas > 0.99f) ||
        in.wheelsOnGround < 4)
        return 0.0f;
    float sign = -1.0f;
    // From 3 up to 8 degrees the direction is fixed at -1 whatever the steering; below 3, negative
    // angles included, steering decides, and without steering the sign of the slip.
    if (in.rearSlipAngle < 3.0f) {
        if (in.steering != 0.0f)
            sign = in.steering > 0.0f ? 1.0f : -1.0f;
        else
            sign = in.rearSlipAngle <= 0.0f ? 1.0f : -1.0f;
    }
    // Each tick that gives torque refills the hold, so the direction can change only after a full
    // second without any.
    if (sign != st->lastSign && st->holdTimer > 0.0f)
        return 0.0f;
    st->lastSign = sign;
    st->holdTimer = 1.0f;
    return in.donutTorque * sign;
}

float StepDriftThrust(const DriftThrustInput& in, float* level)
{
    *level = std::clamp(*level + (in.drifting ? in.dt / 0.6f : -in.dt / 3.0f), 0.0f, 1.0f);
    const float lateral = std::fabs(in.lateralVelocity);
    // Full effect up to 8.9406 m/s, none from 89.406 m/s. The sideways factor rises the other way:
    // a lateral speed of 5.588 m/s gives 0.5.
    const float fast = std::clamp((89.406f - in.speed) / (89.406f - 8.9406f), 0.0f, 1.0f);
    const float sideways = std::clamp((lateral - 2.23515f) / (8.9406f - 2.23515f), 0.0f, 1.0f);
    return in.gain * in.mass * in.gas * fast * sideways * lateral * *level * float(in.wheelsOnGround) / 4.0f;
}

float StepLaunchHelp(const LaunchHelpInput& in, LaunchHelpState* st)
{
    st->timer = in.gear == 0 ? 0.0f : st->timer + in.dt;
    constexpr float kDegree = 3.14159265f / 180.0f;
    const float slip = std::fabs(in.slipAngle);
    if (st->timer < 1.0f && in.allWheelsDown && in.brake < 0.1f) {
        // Arming also works in reverse, where the timer stays at 0. Between 1 and 8 degrees the
        // factor keeps its last value; at 35 mph it is set to 0.5.
        if (slip > 8.0f * kDegree)
            st->armed = true;
        if (st->armed && in.gear != 0 && slip < kDegree)
            st->factor = 1.0f - Ramp(in.speed * kMsToMph, 20.0f, 50.0f);
    } else {
        st->factor = 0.0f;
        st->armed = false;
    }
    return st->factor;
}

float AidTable::Value(float x) const
{
    if (count <= 0)
        return 0.0f;
    if (!(x > points[0][0]))
        return points[0][1];
    for (int i = 1; i < count; ++i) {
        if (x <= points[i][0]) {
            const float x0 = points[i - 1][0], x1 = points[i][0];
            // Two points sharing an x would divide by zero, so t becomes 1 and the later value is
            // taken. In the coast table, 0.75 s lies halfway from 0.5 to 1.0 and yields 1.5.
            const float t = x1 > x0 ? (x - x0) / (x1 - x0) : 1.0f;
            return points[i - 1][1] + t * (points[i][1] - points[i - 1][1]);
        }
    }
    return points[count - 1][1];
}

namespace {
// Coast timer (s) -> damping rate (1/s).
constexpr float kCoastDampingPoints[][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 2.0f}, {3.0f, 2.0f}};
// Reversal timer (s) -> push (m/s² per unit of gas).
constexpr float kReversalHelpPoints[][2] = {{0.0f, 6.0f}, {0.75f, 4.0f}, {1.5f, 0.0f}};
const AidTable kCoastDamping{kCoastDampingPoints, int(std::size(kCoastDampingPoints))};
const AidTable kReversalHelp{kReversalHelpPoints, int(std::size(kReversalHelpPoints))};
} // namespace

const AidTable& CoastCounterSteerDampingTable() { return kCoastDamping; }
const AidTable& ReversalHelpTable() { return kReversalHelp; }

float StepCoastCounterSteerDamping(const CoastDampingInput& in, float* coastTimer)
{
    if (!(in.gas < 0.2f && in.brake < 0.2f && in.counterSteering && in.speed > 8.9406f)) {
        *coastTimer = 0.0f;
        return 0.0f;
    }
    *coastTimer += in.dt;
    // The minus sign makes the torque oppose the yaw. The timer has already advanced, so the first
    // coasting tick reads the table at dt, not at 0.
    return -kCoastDamping.Value(*coastTimer) * std::fabs(in.steering) * in.yawInertia * in.yawRate;
}

float StepReversalHelp(const ReversalHelpInput& in, float* timer)
{
    const float mph = in.forwardSpeed * kMsToMph;
    const bool forwardGear = in.gear >= 2;
    if ((in.gear == 0 && mph > 35.0f) || (in.gear == 2 && mph < -35.0f) ||
        (*timer > 0.0f && (in.gear == 0 || forwardGear)))
        *timer += in.dt;
    // The help belongs to a reversal under way: a timer that never started pushes nothing.
    const bool running = *timer > 0.0f && *timer < kReversalHelp.XEnd();
    const bool slowForward = in.gear >= 1 && mph < 20.0f;
    const bool fastInReverse = in.gear == 0 && mph > 20.0f;
    // A single failed condition clears the timer, so the help does not resume until a new reversal
    // above 35 mph starts it.
    if (!running || std::fabs(in.steering) >= 0.2f || !in.allWheelsDown || !(slowForward || fastInReverse)) {
        *timer = 0.0f;
        return 0.0f;
    }
    float a = kReversalHelp.Value(*timer) * in.gas;
    // The result is along the travel, so it turns negative where the gear opposes the motion. At
    // 0.375 s and full gas the table gives 5, or -5 when braking the travel.
    if ((forwardGear && in.forwardSpeed < 0.0f) || (in.gear == 0 && in.forwardSpeed > 0.0f))
        a = -a;
    return a;
}

namespace {
// The collision kind of the landing prediction's casts (world geometry and bodies).
constexpr int kLandingCastKind = 3;

float Dot3(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bVector3 Cross3(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bVector3 Unit(const bVector3& a, const bVector3& fallback)
{
    const float l = std::sqrt(Dot3(a, a));
    return l > 1e-9f ? bVector3{a.x / l, a.y / l, a.z / l} : fallback;
}
} // namespace

bool PredictLanding(const bVector3& position, const bVector3& velocity, bVector3* point, bVector3* normal)
{
    IWorld& world = Seam<IWorld>::Get();
    bVector3 p = position, v = velocity;
    for (int k = 0; k < 8; ++k) {
        // The drop is ½ × 9.81 × 0.5², gravity over one half-second step. The position uses the
        // velocity from before this step's drag.
        bVector3 next{p.x + v.x * 0.5f, p.y + v.y * 0.5f - 1.22625f, p.z + v.z * 0.5f};
        v.x *= 0.78f * 0.78f;
        v.z *= 0.78f * 0.78f;
        v.y = 0.78f * (v.y - 2.4525f);
        SegmentHit hit{};
        // Rising steps are not cast, so ground met on the way up is passed over. On false, point
        // and normal are left unwritten.
        if (next.y < p.y && world.CastSegment(kLandingCastKind, p, next, &hit)) {
            const bVector3 d = Unit(bVector3{next.x - p.x, next.y - p.y, next.z - p.z}, bVector3{0, -1, 0});
            *point = bVector3{p.x + d.x * hit.distance, p.y + d.y * hit.distance, p.z + d.z * hit.distance};
            *normal = Unit(hit.normal, bVector3{0, 1, 0});
            return true;
        }
        p = next;
    }
    return false;
}

bVector3 LandingAlignTorque(const bVector3& right, const bVector3& up, const bVector3& forward,
                            const bVector3& landingNormal, float speed, const bVector3& inertia)
{
    bVector3 torque{0, 0, 0};
    if (!(up.y > 0.9f))
        return torque;
    const float alignment = Dot3(up, landingNormal);
    if (!(alignment > 0.8f))
        return torque;
    // The guard above has already required an alignment over 0.8, where the second ramp is 1, so k
    // follows speed alone: 0.5 at 2.5 m/s.
    const float k = Ramp(speed, 0.0f, 5.0f) * Ramp(alignment, 0.6f, 0.8f);
    if (!(k > 1e-6f))
        return torque;
    bVector3 e = Unit(Cross3(right, landingNormal), forward);
    // Aims the nose slightly above the ground plane. A level car over flat ground gets a pitch of
    // about 0.995, past the 0.99 limit, and so no pitch torque.
    e.y += 0.1f * up.y;
    e = Unit(e, forward);
    const float pitch = Dot3(e, forward);
    if (pitch < 0.99f) {
        const bVector3 axis = Unit(Cross3(e, forward), bVector3{0, 0, 0});
        // The axis is e × forward, so the negative size turns forward toward e. The roll part gets
        // its minus from roll - 1.
        const float size = -(inertia.x * k * 15.0f * (1.0f - pitch));
        torque = bVector3{axis.x * size, axis.y * size, axis.z * size};
    }
    // Where the turn has no axis (the two directions already parallel) there is nothing to turn.
    const bVector3 v = Cross3(landingNormal, forward);
    const float roll = Dot3(v, right);
    if (roll < 0.99f) {
        const bVector3 axis = Unit(Cross3(v, right), bVector3{0, 0, 0});
        const float size = inertia.z * k * 15.0f * (roll - 1.0f);
        torque = bVector3{torque.x + axis.x * size, torque.y + axis.y * size, torque.z + axis.z * size};
    }
    return torque;
}
