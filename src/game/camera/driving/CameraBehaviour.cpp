/*
 * Turns driving events such as nitrous, braking, gear changes, drifts, nearby cars, bends and
 * impacts into changes of the camera for one frame. Each Update reads the car's state from the
 * frame's anchor and its tuning through DCTuning, then edits the shared DCFrame: eye, look-at
 * point, up vector, field of view or extra duration. Most edits add to what is already there, but
 * the drift blend scales the current values, so the order of the updates affects the result.
 * Timers and latches live in the behaviour objects, while the tuning instances are shared by the
 * whole program.
 */
#include "game/camera/driving/CameraBehaviour.h"

#include "game/camera/driving/CameraSettings.h"
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraSmoothing.h"
#include "game/core/math/Curve.h"

#include <algorithm>
#include <cmath>

namespace {

// Metres per second in one mile per hour: a tuning speed of 100 becomes 44.7, comparable with the
// anchor's speed.
constexpr float kBehaviourMph = 0.44703f;

float BehaviourClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

uint32_t BehaviourKey(const char* name)
{
    return DriveCamKeys::Key(name);
}

bVector3 BehaviourRow(const bMatrix4& m, int row)
{
    return bVector3{m[row].x, m[row].y, m[row].z};
}

bVector3 BehaviourUnit(const bVector3& v)
{
    bVector3 out;
    bNormalize(&out, &v);
    return out;
}

// A slot belongs to the class whose key it holds; key 0 marks an unclaimed one.
struct BehaviourTuningSlot {
    uint32_t classKey = 0;
    Attrib::Instance instance;
    bool bound = false;
};
BehaviourTuningSlot gBehaviourTuning[12];

// One program-wide tuning instance per class; the referenced ones are rebound to the collection
// the current camera names (the "default" collection when it names none).
Attrib::Instance& BehaviourTuning(uint32_t classKey, const DCFrame& f, uint32_t referenceKey)
{
    const uint32_t named = referenceKey != 0 && f.camera != nullptr ? f.camera->Reference(referenceKey) : 0;
    return DCTuning(classKey, referenceKey != 0, named);
}

float TuningFloat(const Attrib::Instance& i, const char* name, uint32_t index = 0)
{
    return DriveCamAttrib::Float(i, BehaviourKey(name), index);
}

bool TuningBool(const Attrib::Instance& i, const char* name)
{
    return DriveCamAttrib::Bool(i, BehaviourKey(name));
}

const Curve* TuningCurve(const Attrib::Instance& i, const char* name)
{
    return DriveCamAttrib::CurveAt(i, BehaviourKey(name));
}

} // namespace

// Finds the slot of the class or claims the first unclaimed one. Keys are claimed from the front
// and not cleared again, so the search may stop at the first zero. The returned reference is to
// the shared instance: a later call that rebinds the same class changes it for earlier holders
// too.
Attrib::Instance& DCTuning(uint32_t classKey, bool rebind, uint32_t collectionKey)
{
    BehaviourTuningSlot* slot = &gBehaviourTuning[0];
    for (BehaviourTuningSlot& s : gBehaviourTuning)
        if (s.classKey == classKey || s.classKey == 0) {
            slot = &s;
            break;
        }
    slot->classKey = classKey;
    // Classes that depend on the camera are bound again on each call, since the camera may have
    // changed. The others are bound once, and again after a release or when the collection is
    // empty.
    if (rebind || !slot->bound || slot->instance.GetCollection() == nullptr) {
        DriveCamAttrib::BindWithDefault(slot->instance, classKey, collectionKey);
        slot->bound = true;
    }
    return slot->instance;
}

// Lets go of the collections but keeps the class keys, so the next DCTuning call finds the same
// slot and binds it afresh.
void DCReleaseTuning()
{
    for (BehaviourTuningSlot& s : gBehaviourTuning) {
        s.instance.SetCollection(nullptr);
        s.bound = false;
    }
}

namespace DCBehaviorClasses {
// Each key is computed at the first call and kept.
uint32_t Nos() { static const uint32_t k = BehaviourKey("cameranos"); return k; }
uint32_t Braking() { static const uint32_t k = BehaviourKey("camerabraking"); return k; }
uint32_t GearChange() { static const uint32_t k = BehaviourKey("cameragearchange"); return k; }
uint32_t Drift() { static const uint32_t k = BehaviourKey("cameradrift"); return k; }
uint32_t Dodge() { static const uint32_t k = BehaviourKey("cameradodge"); return k; }
uint32_t LookAhead() { static const uint32_t k = BehaviourKey("cameralookahead"); return k; }
uint32_t Impact() { static const uint32_t k = BehaviourKey("cameraimpact"); return k; }
uint32_t Vibration() { static const uint32_t k = BehaviourKey("cameravibration"); return k; }
} // namespace DCBehaviorClasses

void DCNos::Update(DCFrame& f)
{
    static const uint32_t kRef = BehaviourKey("Nos");
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::Nos(), f, kRef);
    const float duration = TuningFloat(t, "Duration"), lag = TuningFloat(t, "Lag");
    const CameraAnchor& a = *f.anchor;
    // The effect needs a burning system, more than three quarters of the nitrous left and a gear
    // ratio below 0.98, so it stops near the top speed of the gearing.
    if (a.mNitrous && a.mNitrousAmount > 0.75f && a.mGearRatio < 0.98f) {
        f.extraDuration += lag;
        // Restarted on each burning frame, so the countdown begins when the burn condition ends.
        timer = duration;
        // Degrees to 16-bit angle units, 65536 to the turn: 10 degrees add 1820. The sum is made
        // in 32 bits and wraps on the way back to 16.
        const float units = TuningFloat(t, "FovIncrease") * 182.04444885253906f;
        f.fov = int16_t(uint16_t(int32_t(f.fov) + int32_t(units)));
        f.eye.x -= TuningFloat(t, "PullBack");
    } else if (timer > f.dt) {
        timer -= f.dt;
        if (duration > 0.0f)
            f.extraDuration += timer / duration * lag;
    }
}

void DCBraking::Update(DCFrame& f)
{
    static const uint32_t kRef = BehaviourKey("Braking");
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::Braking(), f, kRef);
    if (!TuningBool(t, "Enabled"))
        return;
    const CameraAnchor& a = *f.anchor;
    // Starting needs all of these conditions, but once active the effect ignores looking back,
    // drift and the minimum speed, which keeps it from flickering around a threshold. A
    // DecelerationThreshold of 50 asks for an x acceleration below -0.5.
    if (!active && !f.lookBack && a.mBraking && a.mBarrierImpact < 0.01f && a.mDriftAmount < 0.2f &&
        a.mSpeed > TuningFloat(t, "MinimumSpeed") * kBehaviourMph &&
        f.acceleration.x + TuningFloat(t, "DecelerationThreshold") * 0.01f < 0.0f)
        active = true;
    if (!active)
        return;
    // The offsets go in before the end test, so the frame that ends the effect still shows them.
    f.eye.z += TuningFloat(t, "EyeRise");
    f.lookAt.z -= TuningFloat(t, "LookAtDrop");
    if (!a.mBraking || a.mSpeed <= 0.1f || a.mBarrierImpact >= 0.01f)
        active = false;
}

void DCGearChange::Update(DCFrame& f)
{
    static const uint32_t kRef = BehaviourKey("GearChange");
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::GearChange(), f, kRef);
    if (!TuningBool(t, "Enabled"))
        return;
    const CameraAnchor& a = *f.anchor;
    const Curve* curve = TuningCurve(t, "Curve");
    const float length = DriveCamAttrib::CurveLength(curve);
    // The timer counts down while the curve is read forwards at length minus timer: a length of
    // 0.5 with 0.4 left reads the curve at 0.1.
    if (timer > 0.0f)
        timer -= f.dt;
    // Braking cuts the movement short.
    if (a.mBraking)
        timer = 0.0f;
    if (timer > 0.0f) {
        float v = DriveCamAttrib::CurveValue(curve, length - timer);
        const float fade = TuningFloat(t, "SpeedFade") * kBehaviourMph;
        // The kick weakens with speed: at half the fade speed half of it is left, and at the fade
        // speed none.
        if (fade > 0.0f)
            v *= 1.0f - BehaviourClamp(a.mSpeed / fade, 0.0f, 1.0f);
        f.eye.x += v;
    } else if (a.mSpeed > 10.0f && a.mGearChanged) {
        timer = length;
    }
}

DCDrift::~DCDrift()
{
    // The behaviour owns the navigator it obtained from NewRoadNav.
    delete mNav;
}

void DCDrift::Update(DCFrame& f)
{
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::Drift(), f, 0);
    const CameraAnchor& a = *f.anchor;
    if (!f.outside || !a.mDriftMode || !TuningBool(t, "Enabled"))
        return;
    // Created at the first drift that needs it; if none can be made, the next drifting frame tries
    // again.
    if (mNav == nullptr)
        mNav = DriveCam().NewRoadNav();
    if (mNav == nullptr)
        return;
    const bVector3 forward = BehaviourRow(a.mOrientation, 0);
    // Placed at the car on each drifting frame, so no route is carried over from earlier frames.
    // The road must be tested again after Advance as well.
    mNav->Place(a.mPosition, forward);
    if (!mNav->OnRoad())
        return;
    mNav->Advance(std::max(a.mSpeed * TuningFloat(t, "DistancePerSpeed"), TuningFloat(t, "MinimumDistance")));
    if (!mNav->OnRoad())
        return;
    const bVector3 d = mNav->Position() - a.mPosition;
    // The direction to the road point in the car's own axes, flattened and made unit length.
    bVector3 r{bDot(d, forward), bDot(d, BehaviourRow(a.mOrientation, 1)), 0.0f};
    r = BehaviourUnit(r);
    const float low = TuningFloat(t, "SpeedLow") * kBehaviourMph, high = TuningFloat(t, "SpeedHigh") * kBehaviourMph;
    const float m = high > low ? BehaviourClamp((a.mSpeed - low) / (high - low), 0.0f, 1.0f) : 0.0f;
    const float weight = TuningFloat(t, "AngleWeight");
    // AngleWeight sets how much the drift onset counts: a weight of 0 ignores it, and 0.5 with an
    // onset of 0.4 gives 0.7. The speed ramp and Strength scale the result.
    const float amount = (a.mDriftOnset * weight + 1.0f - weight) * m * TuningFloat(t, "Strength");
    const float w = 1.0f - amount;
    // Read before eye.x is changed below. With the eye at (-6, 0), an amount of 0.5 and a road
    // direction of (0.8, 0.6), p is 3 and the eye moves to (-5.4, -1.8), opposite the road
    // direction, while the look-at point moves along it.
    const float p = -f.eye.x * amount;
    f.lookAt.x = f.lookAt.x * w + r.x * p;
    f.lookAt.y = f.lookAt.y * w + r.y * p;
    f.eye.x = f.eye.x * w - r.x * p;
    f.eye.y = f.eye.y * w - r.y * p;
    if (f.camera == nullptr || !f.camera->keepDriftHeight)
        f.eye.z += TuningFloat(t, "Lift");
}

void DCDodgeCars::Update(DCFrame& f)
{
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::Dodge(), f, 0);
    const CameraAnchor& a = *f.anchor;
    if (!TuningBool(t, "Enabled") || a.mSpeed <= 5.0f)
        return;
    const float low = TuningFloat(t, "ClosingSpeedLow") * kBehaviourMph;
    const float high = TuningFloat(t, "ClosingSpeedHigh") * kBehaviourMph;
    const float minimum = TuningFloat(t, "MinimumDistance"), maximum = TuningFloat(t, "MaximumDistance");
    const float reference = TuningFloat(t, "ReferenceDistance");
    const bVector3 carDirection = BehaviourUnit(a.mVelocity);
    DriveCamWorld& world = DriveCam();
    const int count = std::min(world.ObstacleCount(), 256);
    for (int i = 0; i < count; ++i) {
        DriveCamObstacle o;
        if (!world.GetObstacle(i, &o))
            continue;
        const bVector3 d = BehaviourRow(o.matrix, 3) - a.mPosition;
        const float d2 = bLengthSquare(&d);
        // The strict lower bound also keeps a zero distance out of the division below.
        if (!(d2 > minimum * minimum && d2 < maximum * maximum))
            continue;
        const bVector3 n = BehaviourUnit(d);
        // Just cars within 60 degrees of the direction of travel count.
        if (bDot(n, carDirection) <= 0.5f)
            continue;
        // Falls with the square of the distance: with a reference of 10, a car 20 away weighs
        // 0.25, and one at 10 or nearer weighs 1.
        const float k = BehaviourClamp(reference * reference / d2, 0.0f, 1.0f);
        const bVector3 closing = a.mVelocity - o.velocity;
        const float h = high > low ? BehaviourClamp((bLength(closing) - low) / (high - low), 0.0f, 1.0f) : 0.0f;
        // An oncoming car adds up to 1 to the closing term; one driving the same way adds nothing.
        const float facing = bDot(BehaviourUnit(o.velocity), carDirection);
        // Leans the up vector towards the car. Contributions of several cars add up and are not
        // normalised here.
        f.up = f.up + n * ((h + std::max(-facing, 0.0f)) * k);
    }
}

DCLookAhead::~DCLookAhead()
{
    delete nav;
}

void DCLookAhead::Reset()
{
    // Keeps the navigator. The next movement is measured from the origin, so a car more than 20
    // away from it causes a fresh placement.
    lookAngle = 0.0f;
    lastCarPosition = bVector3{0.0f, 0.0f, 0.0f};
}

void DCLookAhead::Update(DCFrame& f)
{
    if (f.camera == nullptr || !f.camera->lookAhead)
        return;
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::LookAhead(), f, 0);
    const CameraAnchor& a = *f.anchor;
    const bVector3 delta = a.mPosition - lastCarPosition;
    lastCarPosition = a.mPosition;
    const float speed = bLength(a.mVelocity);
    float distances[4];
    for (uint32_t i = 0; i < 4; ++i)
        distances[i] = TuningFloat(t, "Distance", i);
    const float dMin = TuningFloat(t, "DistanceSpeedMin"), dMax = TuningFloat(t, "DistanceSpeedMax");
    // Faster driving looks up its own distance in the table; an empty speed range uses the first
    // entry.
    const float D = dMax > dMin ? LinearTable::Make(distances, 4, dMin, dMax).Lookup(speed) : distances[0];
    if (nav == nullptr)
        nav = DriveCam().NewRoadNav();
    if (nav == nullptr)
        return;
    const bVector3 forward = BehaviourRow(a.mOrientation, 0);
    float w = nav->OnRoad() ? bLength(nav->Position() - a.mPosition) : 0.0f;
    const float moved = bLength(delta);
    // The navigator keeps its route between frames. It is placed anew when it is off the road,
    // when it lies over 50 beyond the wanted distance while the car moves, or when the car jumped
    // more than 20 in one update.
    if (!nav->OnRoad() || (w > D + 50.0f && moved > 0.1f) || moved > 20.0f) {
        nav->Place(a.mPosition, forward);
        ++placements;
        if (!nav->OnRoad())
            return;
        w = bLength(nav->Position() - a.mPosition);
    }
    // Advances by the shortfall alone: wanted 40 and now 37 moves it by 3. If the wanted distance
    // shrinks, the point waits for the car to catch up.
    if (D > w && !nav->AtDeadEnd())
        nav->Advance(D - w);
    bVector3 toNav = nav->Position() - a.mPosition;
    toNav.z = 0.0f;
    const bVector3 tDir = BehaviourUnit(toNav);
    const bVector3 fDir = BehaviourUnit(bVector3{forward.x, forward.y, 0.0f});
    // Rounding can push the dot product just past 1, where acos gives no number.
    float angle = std::acos(BehaviourClamp(bDot(tDir, fDir), -1.0f, 1.0f));
    const float along = bDot(nav->Direction(), fDir);
    // A road direction that opposes the car weakens the angle: -0.75 leaves a quarter, and -1
    // leaves none.
    if (along < 0.0f)
        angle *= along + 1.0f;
    constexpr float kDeg = 0.017453293005625408f;
    const float start = TuningFloat(t, "AngleStart") * kDeg, full = TuningFloat(t, "AngleFull") * kDeg;
    float y = full != start ? BehaviourClamp((angle - start) / (full - start), 0.0f, 1.0f) : 0.0f;
    // The angle from acos has no side; the sign of the cross product supplies it.
    if (fDir.x * tDir.y - fDir.y * tDir.x < 0.0f)
        y = -y;
    const float sMin = TuningFloat(t, "SpeedMin"), sMax = TuningFloat(t, "SpeedMax");
    y *= sMax != sMin ? BehaviourClamp((speed - sMin) / (sMax - sMin), 0.0f, 1.0f) : 0.0f;
    const float rateMax = TuningFloat(t, "RateMax") * kDeg;
    // Steers towards the target angle at a limited rate: a gap of 0.1 radians with a Gain of 0.1
    // gives 0.3 radians per second, unless RateMax is lower.
    const float rate = BehaviourClamp((TuningFloat(t, "AngleMax") * kDeg * y - lookAngle) * 30.0f * TuningFloat(t, "Gain"),
                                      -rateMax, rateMax);
    lookAngle += rate * f.dt;
    const float units = lookAngle * 10430.3779296875f;
    // The range test comes first because converting a float that does not fit an int32 is
    // undefined. Half a radian becomes 5215 units, and larger angles wrap at a full turn.
    const int16_t angle16 = std::fabs(units) < 2.0e9f ? int16_t(uint16_t(uint32_t(int32_t(units)))) : int16_t(0);
    const float radians = float(angle16) * 0.0000958738f;
    // Adds a unit vector at the look angle, so an angle of 0 moves the point 1 straight ahead.
    f.lookAt.x += std::cos(radians);
    f.lookAt.y -= std::sin(radians);
}

void DCImpact::Reset()
{
    strength = verticalStrength = timer = verticalTimer = recoveryTimer = 0.0f;
    active = false;
}

void DCImpact::Update(DCFrame& f)
{
    static const uint32_t kRef = BehaviourKey("Impact");
    const Attrib::Instance& t = BehaviourTuning(DCBehaviorClasses::Impact(), f, kRef);
    if (!TuningBool(t, "Enabled"))
        return;
    const CameraAnchor& a = *f.anchor;
    const Curve* curve = TuningCurve(t, "Curve");
    const Curve* vertical = TuningCurve(t, "VerticalCurve");
    const float length = DriveCamAttrib::CurveLength(curve), verticalLength = DriveCamAttrib::CurveLength(vertical);
    // The stronger horizontal acceleration on a scale where 30 is full strength: 15 gives 0.5.
    const float h = BehaviourClamp(std::max(std::fabs(a.mAcceleration.x), std::fabs(a.mAcceleration.y)) / 30.0f, 0.0f, 1.0f);
    // Acceleration alone is not enough; the anchor must also report a barrier or object impact. A
    // hit restarts the curve just when it is harder than the one playing.
    if (h >= TuningFloat(t, "Threshold") && a.mSpeed > TuningFloat(t, "SpeedThreshold") * kBehaviourMph &&
        (a.mBarrierImpact > 0.0f || a.mObjectImpact > 0.0f) && h > strength) {
        strength = h;
        timer = length;
    }
    // Negative z acceleration alone counts here, paired with a ground impact.
    const float d = BehaviourClamp(-a.mAcceleration.z / 30.0f, 0.0f, 1.0f);
    if (d >= TuningFloat(t, "VerticalThreshold") && a.mSpeed > TuningFloat(t, "VerticalSpeed") * kBehaviourMph &&
        a.mGroundImpact > 0.0f && d > verticalStrength) {
        verticalStrength = d;
        verticalTimer = verticalLength;
    }
    if (strength > 0.0f && timer > 0.0f) {
        active = true;
        f.eye.x += strength * DriveCamAttrib::CurveValue(curve, length - timer);
    } else {
        if (active)
            recoveryTimer = 0.5f;
        active = false;
    }
    // Counted down after use, so a new hit starts at the beginning of its curve. When the time is
    // up the strength is cleared, and a weaker hit can start again.
    if (timer > 0.0f)
        timer -= f.dt;
    if (timer <= 0.0f)
        strength = 0.0f;
    if (verticalStrength > 0.0f && verticalTimer > 0.0f) {
        active = true;
        f.eye.z += verticalStrength * DriveCamAttrib::CurveValue(vertical, verticalLength - verticalTimer);
    } else {
        if (active)
            recoveryTimer = 0.5f;
        active = false;
    }
    if (verticalTimer > 0.0f)
        verticalTimer -= f.dt;
    if (verticalTimer <= 0.0f)
        verticalStrength = 0.0f;
    if (recoveryTimer > 0.0f) {
        // Takes the larger value instead of adding: 0.5 seconds of recovery asks for at least 0.25
        // of extra duration, shrinking as the timer runs out.
        f.extraDuration = std::max(f.extraDuration, recoveryTimer * 0.5f);
        recoveryTimer -= f.dt;
    }
}
