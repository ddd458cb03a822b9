/*
 * Turns a driver's steering input into the angles of the two front wheels. SteeringStep::Run keeps
 * the model that fits the physics mode, completes the input record and runs the model, whose
 * output in turns SteerFrontWheels then splits. Racing, drag and speed challenge share CurveUpdate
 * and differ in their lock, rate and response record, while drift has its own update with an
 * assist. Within a tick the order matters: BeginUpdate advances the clock, GetLock decides whether
 * the car is counter-steering, GetSteerRate still sees the previous tick's input, and EndUpdate
 * then records the new one. Models borrow the tuning and the road path by pointer and do nothing
 * without tuning.
 */
#include "game/vehicle/Steering.h"

#include "game/core/math/PointTable.h"
#include "game/core/math/bMath.h"
#include "game/engine/services/AttribServices.h"

#include <cmath>

namespace {

// Metres per second to miles per hour, the unit the tuning curves are indexed by: 20 m/s becomes
// about 44.7.
constexpr float kMph = 2.236989974975586f;

// Zero input gives 0 and not 1, so angles built as sign times magnitude vanish when the driver
// lets go.
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bVector3 Sub(const bVector3& a, const bVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Length(const bVector3& v) { return std::sqrt(Dot(v, v)); }

// An angle in degrees brought into -180..180.
float Wrap180(float a)
{
    // The range is half open: 180 itself becomes -180, and 540 takes two passes to get there.
    while (a >= 180.0f)
        a -= 360.0f;
    while (a < -180.0f)
        a += 360.0f;
    return a;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace

void ReadSteeringTuning(const Attrib::Instance& r, SteeringTuning* out)
{
    out->steerLock = ReadTuningCurve(r, "steer_lock");
    out->steerSpeed = ReadTuningCurve(r, "steer_speed");
    out->steerRate = ReadTuningCurve(r, "steer_rate");
    out->selfCentre = ReadTuningCurve(r, "self_centre");
    out->counterLow = ReadTuningCurve(r, "counter_low");
    out->counterMid = ReadTuningCurve(r, "counter_mid");
    out->counterHigh = ReadTuningCurve(r, "counter_high");
    out->counterSpeed = ReadTuningCurve(r, "counter_speed");
    out->rearToeAngle = ReadTuningCurve(r, "rear_toe_angle");
    out->counterBase = ReadTuningFloat(r, "counter_base");
    out->counterHold = ReadTuningFloat(r, "counter_hold");
    out->reverseSteerRate = ReadTuningFloat(r, "reverse_steer_rate");
}

float SteeringImpactFactor(float x)
{
    // An x of 0.35 lies halfway between the points at 0.2 and 0.5 and gives (0.075 + 0.12) / 2 =
    // 0.0975.
    static const bVector2 kTable[] = {{0.0f, 0.05f}, {0.2f, 0.075f}, {0.5f, 0.12f}, {0.7f, 0.2f}, {1.0f, 0.33333f}};
    return PointTable(kTable, 5).GetValue(x);
}

// ---- SteeringHuman -------------------------------------------------------------------------

SteeringHuman::SteeringHuman(SteeringLookup l) : lookup(l ? l : &EvaluateSampleCurve)
{
    float xs[11], ys[11];
    bool any = false;
    for (int i = 0; i < 11; ++i) {
        xs[i] = 0.1f * (float)i;
        ys[i] = lookup(xs[i], kWheelResponse);
        any = any || ys[i] != 0.0f;
    }
    // A record that reads as zero at all eleven inputs would hold the wheels straight whatever the
    // driver did, so it is replaced by the straight line, as is one that the curve refuses.
    if (!any || !SetResponseCurve(xs, ys, 11)) {
        const float line[2] = {0.0f, 1.0f};
        SetResponseCurve(line, line, 2);
    }
    SteeringHuman::Reset();
}

bool SteeringHuman::SetResponseCurve(const float* xs, const float* ys, int count)
{
    // Built in a local first, so that a refused set of points leaves the present curves untouched.
    TuningCurve curve;
    if (!curve.Set(xs, ys, count))
        return false;
    responseCurve = curve;
    linearCurve = curve;
    // Cleared before the test below: when the new values do not rise strictly, no inverse of an
    // older curve may remain, and GetOutput falls back to the plain lock.
    inverseCurve.Clear();
    bool rising = count >= 2;
    for (int i = 1; i < count; ++i)
        rising = rising && ys[i] > ys[i - 1];
    // Swapping the axes gives a usable function only if no two values are equal, hence the strict
    // comparison.
    if (rising)
        inverseCurve.Set(ys, xs, count);
    return true;
}

// Clears the driving state but keeps the tuning, road path, collision gate, response curves and
// clock, so a reset model can run on without being handed them again.
void SteeringHuman::Reset()
{
    steerAverage.Reset(0.0f);
    rateAverage.Reset(0.0f);
    angle = 0.0f;
    maxLock = lock = 45.0f;
    lastSteer = 0.0f;
    kick = frontHitSteer = rearHitSteer = output = 0.0f;
    kind = kNone;
    counterSteering = false;
    slideFlips = 0;
    slideHold = 0.0f;
    slideLeft = 0;
    collided = false;
}

void SteeringHuman::GetOutput(SteeringOutput* out) const
{
    out->counterSteering = counterSteering;
    out->output = output;
    // The lock as a fraction of 45 degrees is mapped back to the input that would produce it. With
    // a straight response curve 30 degrees gives 0.667 * 45 / 360 = 0.083 turns, the same as the
    // other branch; a bent curve makes the two differ.
    if (counterSteering && !inverseCurve.IsEmpty())
        out->lock = inverseCurve.GetValue(lock / 45.0f) * 45.0f / 360.0f;
    else
        out->lock = lock / 360.0f;
    out->constant = 0.12500010430812836f;
}

void SteeringHuman::OnImpact(const SteeringImpact& impact, const SteeringBody& body)
{
    const float s = impact.immovable ? 0.0f : impact.velocityChange;
    // The kick is a time in seconds that BeginUpdate counts down. A change of 8 m/s or less adds
    // none, 29 m/s gives 3 * 21 / 42 = 1.5 s, and 50 m/s or more gives the full 3 s. Taking the
    // maximum keeps a weaker second hit from shortening a kick already running.
    if (s > 8.0f)
        kick = bMax(kick, 3.0f * bClamp((s - 8.0f) / 42.0f, 0.0f, 1.0f));
    // Set before the filter below, so impacts that cause no deflection are recorded too.
    collided = true;
    // The deflections are meant for slow contact with upright surfaces: the normal must be nearly
    // horizontal, the gate open and the closing speed below 7.5 m/s.
    if (!(std::fabs(impact.normal.y) < 0.1f && collisionGate && Length(impact.closingVelocity) < 7.5f))
        return;
    const float x = Dot(impact.normal, body.right);
    const bVector3 d = Sub(impact.contactPoint, body.position);
    const float along = Dot(d, body.forward);
    const float reach = 0.75f * body.halfLength;
    // The test against zero lets the first qualifying hit since the last BeginUpdate win. The
    // nearer the normal is to straight ahead, the larger the deflection: a sideways part of 0.6
    // gives 1 - 0.6 = 0.4, and -0.6 gives -0.4.
    if (frontHitSteer == 0.0f && Length(impact.sideVelocity) < 2.5f && Dot(impact.normal, body.forward) <= 0.0f &&
        along > reach)
        frontHitSteer = (x > 0.0f ? 1.0f : -1.0f) - x;
    if (rearHitSteer == 0.0f && body.vehicleSpeed < 0.0f && std::fabs(x) > 1e-6f && std::fabs(along) > reach)
        rearHitSteer = x;
}

float SteeringHuman::Mph(const SteeringInput& input) const { return std::fabs(input.speed) * kMph; }

void SteeringHuman::BeginUpdate(float dt)
{
    // The clock must move before the averages record anything this tick, as their samples are
    // stamped with it.
    clock += dt;
    kick = bMax(kick - dt, 0.0f);
    // Hit deflections last from the impact until the next update; whoever needs them must read
    // them before that.
    frontHitSteer = rearHitSteer = 0.0f;
}

void SteeringHuman::EndUpdate(float dt)
{
    (void)dt;
    // Records lastSteer, so the caller has to store the new input there first. The rate computed
    // earlier in the tick therefore used the average without this sample.
    steerAverage.Record(lastSteer, clock);
}

float SteeringHuman::CounterFactor(float slide, float mph, float lo0, float lo1, float hi0, float hi1) const
{
    // Between lo1 and hi0 the middle curve applies alone: with the limits 8, 20, 35 and 55 a slide
    // of 27 degrees takes it unblended.
    const float mid = tuning->counterMid.GetValue(mph);
    if (slide > hi0)
        return Lerp(mid, tuning->counterHigh.GetValue(mph), bRamp(slide, hi0, hi1));
    if (slide < lo1)
        return Lerp(tuning->counterLow.GetValue(mph), mid, bRamp(slide, lo0, lo1));
    return mid;
}

float SteeringHuman::PlainSteerRate(const SteeringInput& input)
{
    const float mph = Mph(input);
    // Input change per second; lastSteer still holds the previous tick's value here. A zero tick
    // length counts as no change instead of dividing by zero.
    const float change = input.dt > 0.0f ? std::fabs(input.steer - lastSteer) / input.dt : 0.0f;
    rateAverage.Record(1.0f + Response(change, kInputChangeResponse), clock);
    const float r = Response(std::fabs(steerAverage.GetAverage()), kRateResponse) * rateAverage.GetAverage() * 180.0f *
                    tuning->steerRate.GetValue(mph);
    const float forces = input.frontForceLeft + input.frontForceRight;
    float w = std::fabs(tuning->selfCentre.GetValue(mph) * forces);
    const float frontAngle = 0.5f * (input.frontAngleLeft + input.frontAngleRight);
    // The self-centring term speeds the wheel up when this product is negative and slows it down
    // otherwise, zero included.
    if (!((output - frontAngle) * (forces * (input.steer - output)) < 0.0f))
        w = -w;
    // The floor keeps the wheel moving even when self-centring outweighs the driver's rate. At a
    // tick of 0.02 s the limits allow 0.3 to 5 degrees.
    return bClamp(w + r, 15.0f, 250.0f);
}

// Besides returning the lock, this decides counterSteering and keeps the slide state, so callers
// must run it before they read that flag.
float SteeringHuman::DragLock(const SteeringInput& input, bool drift)
{
    const float mph = Mph(input);
    float L = tuning->steerLock.GetValue(mph) * 45.0f;
    if (kick > 0.0f) {
        const float k = 3.0f - kick;
        if (k > 0.0f && k < 3.0f) {
            const float e = SteeringImpactFactor(k);
            // The impact reduction grows with forward speed: none at standstill, the full factor e
            // from 53.2 m/s. With e = 0.2 at half that speed the lock is scaled by 0.8 * 0.5 + 0.2
            // = 0.6.
            L *= (1.0f - e) * (1.0f - bMin(input.localVelocity.z / 53.196570444165445f, 1.0f)) + e;
        }
    }
    const float toe = tuning->rearToeAngle.GetValue(mph);
    const float dr = input.rearAngleRight - toe;
    const float dl = input.rearAngleLeft + toe;
    const float threshold = drift ? 10.0f : 8.0f;
    const bool speedOk = !drift || input.speed > 1.0f;
    float slide = 0.0f;
    // A slide counts only when the driver steers to the same side as the rear slip: right input
    // with a positive right angle, left input with a negative left angle. Toe is removed with
    // opposite signs because the two wheels mirror each other.
    if (input.steer > 0.0f && dr > threshold && speedOk) {
        slide = dr;
        if (!drift)
            slideLeft = 0;
    } else if (input.steer < 0.0f && dl < -threshold && speedOk) {
        slide = -dl;
        if (!drift)
            slideLeft = 1;
    }
    float result = L;
    if (slide > 0.0f) {
        counterSteering = true;
        if (!drift)
            slideHold = tuning->counterHold;
        // The slide angle replaces the speed-based lock instead of adding to it. With a base of
        // 20, a slide of 25, B = 1.2, a speed addition of 0.2 and half throttle, the lock is 25 *
        // (1.2 + 0.2 * 0.5) = 32.5 degrees.
        result = bMax(tuning->counterBase, slide);
        const float B = drift ? CounterFactor(slide, mph, 10.0f, 20.0f, 40.0f, 60.0f)
                              : CounterFactor(slide, mph, 8.0f, 20.0f, 35.0f, 55.0f);
        // In a drift the handbrake counts like the throttle, so pulling it also withholds the
        // extra lock.
        const float pedal = drift ? bMax(input.gas, input.handbrake) : input.gas;
        result *= B + tuning->counterSpeed.GetValue(mph) * (1.0f - pedal);
    } else {
        counterSteering = false;
        if (!drift && slideHold > 0.0f) {
            slideHold -= input.dt;
            if (slideHold <= 0.0f)
                slideFlips = 0;
        }
    }
    lock = bMin(result, drift ? 75.0f : 45.0f);
    return lock;
}

void SteeringHuman::CurveUpdate(const SteeringInput& input, float dt, bool useAssist, uint32_t digitalKey,
                                bool steerOnlyKey)
{
    // Returns before the clock moves, so the last output stays in force until tuning is set.
    if (!tuning)
        return;
    BeginUpdate(dt);
    const float steer = input.steer;
    const float sign = Sign(steer);
    const float mph = Mph(input);
    float a = 0.0f;
    switch (input.controlType) {
    case 2:
        if (!useAssist || input.assistBlend == 0.0f) {
            // Called even though the plain branch ignores the value, because it refreshes
            // counterSteering for the test below.
            const float L = GetLock(input);
            if (counterSteering) {
                const float t = sign * L;
                const float v = linearCurve.GetValue(std::fabs(steer)) * sign * 45.0f;
                // Blends the lock angle t with the wheel's own angle v, leaning to v the further
                // they lie apart. With t = 45 and v = 27, u is 0.4, D is 0.16 / 0.3 = 0.53 and the
                // angle 35.4. When v is the larger one, the divisor 1.5 makes the shift to v much
                // slower.
                const float u = std::fabs(t / 45.0f) - std::fabs(v / 45.0f);
                const float w = u > 0.0f ? 0.3f : 1.5f;
                const float D = bClamp(u * u / w, 0.0f, 1.0f);
                a = (1.0f - D) * t + D * v;
                // Off the throttle the blend may not exceed the lock.
                if (input.gas <= 1e-6f)
                    a = bClamp(a, -L, L);
            } else {
                a = sign * responseCurve.GetValue(std::fabs(steer)) * 45.0f;
            }
        } else {
            // With the assist active the raw input is used and GetLock is skipped, so the lock and
            // counterSteering keep their last values.
            a = steer * 45.0f;
        }
        break;
    case 1:
        a = bClamp(steer * GetLock(input), -45.0f, 45.0f);
        break;
    case 3:
        a = bClamp(sign * responseCurve.GetValue(std::fabs(steer)) * GetLock(input), -45.0f, 45.0f);
        break;
    case 0: {
        const float S = tuning->steerSpeed.GetValue(mph);
        const float L = GetLock(input);
        const float nudged = steer + input.nudge;
        // The nudge can always change the sign of the target; whether it also changes its size
        // depends on steerOnlyKey.
        const float key = steerOnlyKey ? std::fabs(steer) : std::fabs(nudged);
        const float target = bClamp(Sign(nudged) * Response(key, digitalKey) * L * S, -45.0f, 45.0f);
        // At standstill a centred target snaps the wheels straight instead of letting them creep
        // back at the limited rate.
        if (input.speed == 0.0f && target == 0.0f) {
            a = 0.0f;
        } else {
            const float previous = Wrap180(angle);
            // Digital input jumps between its end values, so the angle approaches the target in
            // steps: 180 degrees per second at a tick of 0.02 s is 3.6 degrees.
            const float step = GetSteerRate(input) * dt;
            a = bClamp(target, previous - step, previous + step);
        }
        break;
    }
    default: {
        const float S = tuning->steerSpeed.GetValue(mph);
        a = bClamp(steer * GetLock(input) * S, -45.0f, 45.0f);
        break;
    }
    }
    // Stored before the assist is blended in, so the next tick's rate limit continues from the
    // driver's own angle.
    angle = a;
    lastSteer = steer;
    float result = a;
    // With an angle of 20, half input, an assist angle of 60 and a blend of 0.5, the result is 20
    // + (30 - 20) * 0.5 = 25 degrees.
    if (useAssist && input.assistBlend > 0.0f)
        result = a + (input.assistAngle * steer - a) * input.assistBlend;
    EndUpdate(dt);
    output = result / 360.0f;
}

// ---- Racing --------------------------------------------------------------------------------

SteeringRacing::SteeringRacing(SteeringLookup l) : SteeringHuman(l) { SteeringRacing::Reset(); }

void SteeringRacing::Reset()
{
    SteeringHuman::Reset();
    // The base reset sets kNone, so the kind has to be set after it; EnsureSteeringModel compares
    // this value and would rebuild the model if it were wrong. The other models do the same.
    kind = kRacing;
}

void SteeringRacing::Update(const SteeringInput& input, float dt)
{
    CurveUpdate(input, dt, true, kInputResponse, false);
}

float SteeringRacing::GetSteerRate(const SteeringInput& input)
{
    const float mph = Mph(input);
    const bool reverse = input.gear == 0;
    const bool kicking = kick > 0.0f && !reverse;
    const float change = input.dt > 0.0f ? std::fabs(input.steer - lastSteer) / input.dt : 0.0f;
    rateAverage.Record(1.0f + Response(change, kInputChangeResponse), clock);
    const float base = reverse ? 720.0f : 180.0f;
    const float ceiling = reverse ? 1000.0f : 250.0f;
    // rateScale acts on this term alone and before the clamp, so even a scale of 0.1 leaves the 15
    // degree floor in place.
    const float r = Response(std::fabs(steerAverage.GetAverage()), kRateResponse) * rateAverage.GetAverage() * base *
                    tuning->steerRate.GetValue(mph) * input.rateScale;
    const float forces = input.frontForceLeft + input.frontForceRight;
    float w = std::fabs((tuning->selfCentre.GetValue(mph) + (kicking ? 0.01f : 0.0f)) * forces);
    const float frontAngle = 0.5f * (input.frontAngleLeft + input.frontAngleRight);
    if (!((output - frontAngle) * (forces * (input.steer - output)) < 0.0f))
        w = -w;
    float rate = bClamp(w + r, 15.0f, ceiling);
    // Halved after the clamp, so during a kick the rate can fall to 7.5 degrees per second.
    if (kicking)
        rate *= 0.5f;
    return rate;
}

float SteeringRacing::GetLock(const SteeringInput& input)
{
    const float mph = Mph(input);
    const bool reverse = input.gear == 0;
    // The limit applies to the normal lock; a slide further down replaces the value and is capped
    // at 45 degrees alone.
    float L = bMin(tuning->steerLock.GetValue(mph) * 45.0f, input.lockLimit);
    if (kick > 0.0f && !reverse) {
        const float k = 3.0f - kick;
        // One second into a kick the table is read at 1/3 and gives 0.095, so a 45 degree lock
        // shrinks to about 4.3.
        if (k > 0.0f && k < 3.0f)
            L *= SteeringImpactFactor(k / 3.0f);
    }
    const float toe = tuning->rearToeAngle.GetValue(mph);
    const float dr = input.rearAngleRight - toe;
    const float dl = input.rearAngleLeft + toe;
    // Counter-steer help stays off during a kick, which would otherwise be overridden by the wider
    // slide lock, and in reverse.
    const bool allowed = kick <= 0.0f && !reverse;
    float slide = 0.0f;
    if (input.steer > 0.0f && dr > 8.0f && allowed) {
        slideLeft = 0;
        slide = dr;
    } else if (input.steer < 0.0f && dl < -8.0f && allowed) {
        slideLeft = 1;
        slide = -dl;
    }
    float result = L;
    if (slide > 0.0f) {
        slideHold = tuning->counterHold;
        counterSteering = true;
        result = bMax(tuning->counterBase, slide);
        const float B = CounterFactor(slide, mph, 8.0f, 20.0f, 35.0f, 55.0f);
        result *= B + tuning->counterSpeed.GetValue(mph) * (1.0f - input.gas);
    } else {
        counterSteering = false;
        // The slide is remembered for a while after it ends; the timer runs only in ticks without
        // a slide.
        if (slideHold > 0.0f) {
            slideHold -= input.dt;
            if (slideHold <= 0.0f)
                slideFlips = 0;
        }
    }
    lock = bMin(result, 45.0f);
    return lock;
}

// ---- Drag and speed challenge ----------------------------------------------------------------

SteeringDrag::SteeringDrag(SteeringLookup l) : SteeringHuman(l) { SteeringDrag::Reset(); }

void SteeringDrag::Reset()
{
    SteeringHuman::Reset();
    kind = kDrag;
}

void SteeringDrag::Update(const SteeringInput& input, float dt)
{
    CurveUpdate(input, dt, false, kInputResponse, false);
}

SteeringSpeedChallenge::SteeringSpeedChallenge(SteeringLookup l) : SteeringHuman(l)
{
    SteeringSpeedChallenge::Reset();
}

void SteeringSpeedChallenge::Reset()
{
    SteeringHuman::Reset();
    kind = kSpeedChallenge;
}

void SteeringSpeedChallenge::Update(const SteeringInput& input, float dt)
{
    // The last argument makes the size of a keyed input depend on the driver alone; a nudge can
    // still give it a direction.
    CurveUpdate(input, dt, false, kSpeedChallengeResponse, true);
}

// ---- Drift ---------------------------------------------------------------------------------

SteeringDrift::SteeringDrift(SteeringLookup l) : SteeringHuman(l)
{
    driftController.SetAdaptationPeriod(0.1f);
    const AdaptivePIDControllerBase::Range gainLimits[AdaptivePIDControllerBase::kTerms] = {
        {-2.0f, 2.0f}, {-1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < AdaptivePIDControllerBase::kTerms; ++i) {
        driftController.SetGainLimits(i, gainLimits[i].min, gainLimits[i].max);
        driftController.SetThreshold(i, 0.01f);
        driftController.SetLearningRate(i, 5e-6f);
    }
    driftController.SetGains(1.0f, 0.5f, 0.5f);
    SteeringDrift::Reset();
}

void SteeringDrift::Reset()
{
    // As the base, but an impact stays on record.
    const bool wasCollided = collided;
    // The base clears the collision flag, which is why it is saved before and restored after this
    // call.
    SteeringHuman::Reset();
    collided = wasCollided;
    kind = kDrift;
    correctionLimit = 30.0f;
    assistState = kGrip;
    entrySlip = 30.0f;
    assistValue = 0.0f;
    recoveryTimer = 0.0f;
}

float SteeringDrift::GetPathCurveRadius() const
{
    SteeringRoadEntry a, b, d;
    if (!roadPath || !roadPath->GetEntry(3, &a) || !roadPath->GetEntry(6, &b) || !roadPath->GetEntry(9, &d))
        return 0.0f;
    // The bend is the circle through three road centres: p and q are the chords, and its centre
    // lies where their perpendicular bisectors meet. For (0, 0), (0, 10) and (10, 10) in x and z,
    // o is 100, g is 0.5, the centre is (5, 5) and the radius 7.07, positive for a bend toward +x.
    const float px = b.centre.x - a.centre.x, pz = b.centre.z - a.centre.z;
    const float qx = d.centre.x - b.centre.x, qz = d.centre.z - b.centre.z;
    const float m1x = 0.5f * (a.centre.x + b.centre.x), m1z = 0.5f * (a.centre.z + b.centre.z);
    const float m2x = 0.5f * (b.centre.x + d.centre.x), m2z = 0.5f * (b.centre.z + d.centre.z);
    const float o = qx * pz - px * qz;
    // Points on one line have no circle. The negated comparison also sends NaN to the straight
    // result, here and for g.
    if (!(std::fabs(o) > 0.0001f))
        return 0.0f;
    const float g = (qx * (m2x - m1x) + qz * (m2z - m1z)) / o;
    if (!(std::fabs(g) < 100.0f))
        return 0.0f;
    const float cx = m1x + g * pz, cz = m1z - g * px;
    const float r = std::sqrt((a.centre.x - cx) * (a.centre.x - cx) + (a.centre.z - cz) * (a.centre.z - cz));
    return g < 0.0f ? -r : r;
}

float SteeringDrift::GetHeadingError(const SteeringInput& input, bVector3* direction) const
{
    SteeringRoadEntry e2, e3;
    if (!roadPath || !roadPath->GetEntry(2, &e2) || !roadPath->GetEntry(3, &e3)) {
        *direction = input.forward;
        return 0.0f;
    }
    bVector3 dir = Sub(e3.centre, e2.centre);
    const float len = Length(dir);
    if (len > 0.0f)
        dir = {dir.x / len, dir.y / len, dir.z / len};
    *direction = dir;
    bVector3 v = input.velocity;
    const float speed = Length(v);
    if (speed > 0.0f)
        v = {v.x / speed, v.y / speed, v.z / speed};
    // The length between two unit directions seen from above: 0 when travel follows the road,
    // about 1.41 at right angles and 2 when opposed on level ground. Travel straying toward +x on
    // a road along +z is negative.
    const float h = std::sqrt((dir.x - v.x) * (dir.x - v.x) + (dir.z - v.z) * (dir.z - v.z));
    return dir.z * v.x - v.z * dir.x > 0.0f ? -h : h;
}

float SteeringDrift::GetDriftTarget(const SteeringInput& input)
{
    bVector3 dir;
    const float h = GetHeadingError(input, &dir);
    // The clamp guards acos against a dot product that rounding pushed just past 1, which would
    // give NaN.
    float theta = std::acos(bClamp(Dot(input.forward, dir), -1.0f, 1.0f)) * (180.0f / bPi);
    if (!(input.forward.z * dir.x - dir.z * input.forward.x > 0.0f))
        theta = -theta;
    const float rho = GetPathCurveRadius();
    correctionLimit = 35.0f;
    const bool agree = (input.steer < 0.0f && input.slipAngle < 0.0f && rho <= 0.0f) ||
                       (input.steer > 0.0f && input.slipAngle > 0.0f && rho >= 0.0f);
    SteeringRoadEntry e;
    if (agree) {
        correctionLimit = 0.0f;
    } else if (roadPath && roadPath->GetEntry(0, &e)) {
        // How far the car has left the road past the side the bend turns toward.
        const bVector3 P{e.side[0][0], e.centre.y, e.side[0][1]};
        const bVector3 Q{e.side[1][0], e.centre.y, e.side[1][1]};
        const bVector3& X = input.position;
        // The dot product is scaled by the road's width, so on a 10 m road -10 means more than 1 m
        // past the edge.
        if ((rho < 0.0f && Dot(Sub(X, P), Sub(Q, P)) < -10.0f) || (rho > 0.0f && Dot(Sub(X, Q), Sub(P, Q)) < -10.0f))
            correctionLimit = 25.0f;
    }
    const float s = input.slipAngle * 360.0f;
    // Slip is corrected by the part beyond the limit: 0.125 turns is 45 degrees, which with a
    // limit of 35 leaves 10 * 1.1 = 11.
    const float m = h * 15.0f + (input.slipAngle > 0.0f ? s - correctionLimit : s + correctionLimit) * 1.1f;
    driftIntegrator.Update(m, input.dt, false, false);
    // The last term adds 0.396 of the slip and 0.264 of the nose's angle to the road. Continuing
    // with 45 degrees of slip and 10 of angle, 11 + 17.82 + 2.64 gives 31.46 before the integral
    // and derivative parts.
    return m + 0.5f * driftIntegrator.GetIntegral() + 0.5f * driftIntegrator.GetDerivative() +
           0.33f * (1.2f * s + 0.8f * theta);
}

float SteeringDrift::DriftAssist(const SteeringInput& input, float x)
{
    // Computed in all states, grip included, because it feeds the error history, which should have
    // no gaps when a drift begins. For the same reason it should run once per tick.
    const float cs = GetDriftTarget(input);
    const float s = std::fabs(input.slipAngle) * 360.0f;
    const bool drifting = input.gas > 0.000001f;
    const float b = bClamp((float)input.driftBlendInput / 10.0f, 0.0f, 1.0f);
    // A setting of 4 gives b = 0.4 and k = 0.8, so a fifth of the angle comes from the target.
    const float k = 1.0f - 0.5f * b; // the driver's share
    // A state change takes effect on the next tick; the grip and entry ticks pass the driver's
    // angle through unblended.
    switch (assistState) {
    case kGrip:
        if (counterSteering && s > 15.0f && drifting)
            assistState = kEntry;
        break;
    case kEntry:
        entrySlip = s;
        assistValue = 0.0f;
        assistState = kDrifting;
        break;
    case kDrifting:
        x = cs * (1.0f - k) + x * k;
        if (s < 15.0f || !drifting) {
            assistState = kRecovering;
            recoveryTimer = 0.0f;
        }
        break;
    case kRecovering: {
        // Fades from the blended angle back to the driver's over 0.2 s, so the help does not drop
        // out with a jolt; at 0.1 s each has half the weight.
        const float g = bClamp(recoveryTimer / 0.2f, 0.0f, 1.0f);
        const float y = cs * (1.0f - k) + x * k;
        x = (1.0f - g) * y + g * x;
        recoveryTimer += input.dt;
        if (drifting && s > 15.0f)
            assistState = kDrifting;
        else if (recoveryTimer > 0.2f)
            assistState = kGrip;
        break;
    }
    default:
        assistState = kGrip;
        break;
    }
    // Never an angle against the driver's input.
    if (input.steer > 0.0f)
        return bClamp(x, 0.0f, 75.0f);
    if (input.steer < 0.0f)
        return bClamp(x, -75.0f, 0.0f);
    // Without input the target is straight ahead, and the caller's rate limit brings the wheels
    // back gradually.
    return 0.0f;
}

void SteeringDrift::Update(const SteeringInput& input, float dt)
{
    if (!tuning)
        return;
    BeginUpdate(dt);
    const float steer = input.steer;
    const float sign = Sign(steer);
    float a = 0.0f;
    if (input.controlType == 2) {
        // A wheel bypasses the lock, so neither the 75 degree opening nor a fresh counterSteering
        // value applies here.
        a = sign * responseCurve.GetValue(std::fabs(steer)) * 45.0f;
    } else if (input.controlType == 1) {
        a = bClamp(steer * GetLock(input), -75.0f, 75.0f);
    } else {
        const float e = tuning->steerSpeed.GetValue(Mph(input));
        const float f = Wrap180(angle);
        // Must come before the digital branch, where both the input shaping and DriftAssist read
        // the counterSteering flag it sets.
        const float h = GetLock(input);
        if (input.controlType != 0) {
            a = bClamp(steer * h * e, -75.0f, 75.0f);
        } else {
            const float l = counterSteering ? steer : sign * Response(std::fabs(steer), kDigitalResponse);
            const float m = bClamp(l * h * e, -75.0f, 75.0f);
            const float o = DriftAssist(input, m);
            const float w = GetSteerRate(input) * dt;
            if (o == 0.0f && input.speed == 0.0f)
                a = 0.0f;
            else
                a = bClamp(o, f - w, f + w);
        }
    }
    lastSteer = steer;
    angle = a;
    EndUpdate(dt);
    output = a / 360.0f;
}

// ---- Model choice and geometry --------------------------------------------------------------

bool EnsureSteeringModel(std::unique_ptr<SteeringHuman>* model, int physicsMode, SteeringLookup lookup)
{
    int32_t want;
    switch (physicsMode) {
    case 0: want = SteeringHuman::kRacing; break;
    case 1: want = SteeringHuman::kDrag; break;
    case 2: want = SteeringHuman::kDrift; break;
    case 3: want = SteeringHuman::kSpeedChallenge; break;
    default:
        // An unknown mode keeps whatever model exists; racing is the fallback when there is none.
        if (*model)
            return false;
        want = SteeringHuman::kRacing;
        break;
    }
    // Keeping a model of the right kind preserves its averages, timers and current angle.
    if (*model && (*model)->GetKind() == want)
        return false;
    switch (want) {
    case SteeringHuman::kDrag: *model = std::make_unique<SteeringDrag>(lookup); break;
    case SteeringHuman::kDrift: *model = std::make_unique<SteeringDrift>(lookup); break;
    case SteeringHuman::kSpeedChallenge: *model = std::make_unique<SteeringSpeedChallenge>(lookup); break;
    default: *model = std::make_unique<SteeringRacing>(lookup); break;
    }
    // Tells the caller to hand over the tuning, road path and collision gate, which the new model
    // lacks.
    return true;
}

FrontWheelAngles SteerFrontWheels(float a, float b, float c, float t)
{
    // Angles past half a turn are read as turns the other way: 1.5 pi becomes -0.5 pi.
    if (a > bPi)
        a -= bTwoPi;
    FrontWheelAngles out;
    if (a >= 0.0f) {
        // A positive angle turns right, so the left wheel is on the outside and turns less. With a
        // = 0.5, b = 2.7 and c = 1.5 it gets 1.35 / 3.45 = 0.391 rad while the right keeps 0.5,
        // both before toe.
        out.left = a * b / (a * c + b) + t;
        out.right = a - t;
    } else {
        out.left = a + t;
        out.right = -((-a) * b / ((-a) * c + b)) - t;
    }
    return out;
}

void ApplySteeringLimits(SteeringInput* input, bool noBrakes, float reverseSteerRate, float* reverseLockTime)
{
    if (noBrakes) {
        input->rateScale = 0.1f;
        input->lockLimit = 10.0f;
    }
    if (input->gear != 0) {
        *reverseLockTime = 0.0f;
        return;
    }
    // The time adds up while the wheel is held near its end and is not lost when it is released;
    // leaving reverse clears it. At 0.02 s per tick the faster rate starts on the 18th such tick.
    if (std::fabs(input->steer) > 0.95f)
        *reverseLockTime += input->dt;
    if (*reverseLockTime < 0.35f) {
        input->rateScale = reverseSteerRate;
        input->lockLimit = 10.0f;
    } else {
        // The lock limit is left alone here, so with noBrakes the 10 degrees set above still hold.
        input->rateScale = 5.0f;
    }
}

float FallbackSteeringLock(int physicsMode, const SteeringTuning& tuning, float speedMph)
{
    if (physicsMode == 1)
        return 45.0f;
    return 45.0f * tuning.steerSpeed.GetValue(speedMph);
}

// ---- The chassis's steering step -------------------------------------------------------------

SteeringStep::SteeringStep(SteeringLookup l) : lookup(l) { model = std::make_unique<SteeringRacing>(l); }

// The model stores these as bare pointers, so the tuning and road must outlive the step or be
// replaced through the setters.
void SteeringStep::Hand(SteeringHuman* m) const
{
    m->SetTuning(tuning);
    m->SetRoadPath(road);
    m->SetCollisionGate(gate);
}

void SteeringStep::SetTuning(const SteeringTuning* t)
{
    tuning = t;
    Hand(model.get());
}

void SteeringStep::SetRoadPath(const ISteeringRoad* r)
{
    road = r;
    Hand(model.get());
}

void SteeringStep::SetCollisionGate(bool enabled)
{
    gate = enabled;
    Hand(model.get());
}

void SteeringStep::Reset()
{
    nudgeTimer = 0.0f;
    reverseLockTime = 0.0f;
    model->Reset();
}

SteeringStepOutput SteeringStep::Run(const SteeringStepInput& in, float dt)
{
    SteeringStepOutput out;
    const bool dragNudges = in.physicsMode == 1 && in.frontDriveShare < 1.0f;
    if (dragNudges && in.frontTouchdown)
        nudgeTimer = 0.2f;
    const float mph = std::fabs(in.record.speed) * kMph;
    if (in.humanControl) {
        // The model is exchanged only under human control; a mode change without it waits until
        // control returns.
        if (EnsureSteeringModel(&model, in.physicsMode, lookup))
            Hand(model.get());
        float nudge = 0.0f;
        // Steers away from the more heavily loaded side, and to the positive side when the loads
        // are equal.
        if (nudgeTimer > 0.0f && dragNudges)
            nudge = 0.3f * (in.frontLoadRight > in.frontLoadLeft ? -1.0f : 1.0f);
        nudgeTimer -= dt;
        // A negative report keeps the last known controller kind.
        if (in.reportedControlType >= 0)
            controlType = in.reportedControlType;
        SteeringInput record = in.record;
        record.controlType = controlType;
        record.nudge = nudge;
        // The defaults must be written before ApplySteeringLimits, which changes them only in its
        // special cases.
        record.rateScale = 1.0f;
        record.lockLimit = 45.0f;
        ApplySteeringLimits(&record, in.noBrakes, tuning != nullptr ? tuning->reverseSteerRate : 0.0f,
                            &reverseLockTime);
        // Comes after the reported kind is stored, so the override lasts for this tick alone and
        // the real controller returns when the blend ends.
        if (record.assistBlend > 0.0f)
            record.controlType = 2;
        model->Update(record, dt);
        out.turns = model->GetOutputTurns();
    } else {
        // Without human control the model is not updated; it just receives the lock. Half input at
        // 45 degrees gives 0.0625 turns, or 0.39 rad for the wheels.
        const float L = tuning != nullptr ? FallbackSteeringLock(in.physicsMode, *tuning, mph)
                                          : (in.physicsMode == 1 ? 45.0f : 0.0f);
        model->SetMaxLock(L);
        out.turns = in.record.steer * L / 360.0f;
    }
    const float toe = in.driftState ? 0.0f : in.frontToe;
    out.wheels = SteerFrontWheels(out.turns * bTwoPi, in.wheelbase, in.track, toe);
    return out;
}
