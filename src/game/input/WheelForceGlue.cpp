/*
 * Carries force feedback from the simulation's car state down to whole-percent requests on the
 * Wheel. A single global glue is made by Create and removed by Destroy, and FrameStep keeps its
 * controllers, sensitivity curves and wheel properties current. UpdateForces gathers a
 * WheelDriveState and hands it to DriveForces, which chooses the forces of the frame and uses the
 * per-slot timing to end effects that are no longer renewed. Collisions take another path:
 * OnCollision classifies the record, then either gives the steering-wheel device a 0..1 response
 * or plays a jolt directly.
 */
#include "game/input/WheelForceGlue.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bMath.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/input/GameDevice.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimSystem.h"

#include <cmath>
#include <cstring>
#include <atomic>

namespace LumatecEZWheelWrapper {

namespace {

// Owns the one glue. It is null before Create and after Destroy, so Instance can return null.
WheelForceGlue* gGlue = nullptr;

// At this speed the spring coefficient and the surface rumble reach full strength and the damper
// fades to nothing. The unit is that of IVehicle::GetSpeed.
constexpr float kSpeedForFullRatio = 55.999999f;
// Seconds a rumble or event effect may run on after its last renewal, measured on the game clock.
constexpr float kEventHold = 0.3f;

// Properties the game applies to every newly connected wheel (the others as read).
void ApplyGameProperties(ControllerProperties* p)
{
    (*p)[0] = 1;
    (*p)[1] = 100;
    (*p)[2] = 100;
    (*p)[3] = 100;
    (*p)[6] = 0;
    (*p)[7] = 200;
}

// The conversion truncates toward zero, so 42.5 becomes 42 and -42.5 becomes -42.
int Percent(float v)
{
    // Forces are whole percent; the wrapper clamps the range.
    return int(v);
}

// No running simulation, or its game state blocks input.
bool InputBlocked() { return !Sim::CanTakeInput(); }

} // namespace

WheelForceGlue::WheelForceGlue(host::Window* window, host::IInputSystem* system)
{
    // The controller set comes first because the wheel is built on a raw pointer to it.
    mInput = std::make_unique<ControllerInput>(window, false, system != nullptr ? system : host::OpenInputSystem());
    mWheel = std::make_unique<Wheel>(mInput.get());
}

WheelForceGlue* WheelForceGlue::Create(host::Window* window, host::IInputSystem* system)
{
    // A second call ignores its window and system and returns the existing glue.
    if (gGlue != nullptr)
        return gGlue;
    gGlue = new WheelForceGlue(window, system);
    Seam<IWheelWrapper>::Install(gGlue);
    // One full step runs before the springs, so a wheel that is already connected is sent the
    // game's properties ahead of its first force.
    gGlue->FrameStep();
    for (int slot = 0; slot < kWheelSlots; ++slot)
        if (gGlue->mWheel->IsConnected(slot))
            gGlue->mWheel->PlaySpring(slot, 0, 75, 75);
    return gGlue;
}

WheelForceGlue* WheelForceGlue::Instance() { return gGlue; }

void WheelForceGlue::Destroy()
{
    if (gGlue == nullptr)
        return;
    // Another layer may have been installed since, and that one must stay. The glue is taken out
    // of the seam before the delete so that the seam never points to a destroyed object.
    if (Seam<IWheelWrapper>::Installed() && &Seam<IWheelWrapper>::Get() == gGlue)
        Seam<IWheelWrapper>::Install(nullptr);
    delete gGlue;
    gGlue = nullptr;
}

WheelForceGlue::~WheelForceGlue()
{
    mWheel.reset(); // its effects and hooks go before the controllers
    mInput.reset();
}

int WheelForceGlue::Strength() const
{
    // An option that cannot be read counts as strength 0, which scales every force in DriveForces
    // and PlayEvent to zero.
    int32_t v = 0;
    if (!Seam<IData>::Get().GetInt(kOptionForceStrength, &v))
        return 0;
    return v;
}

namespace {
// Counts over all glues and is not reset by Destroy. Relaxed order is enough because no other data
// depends on the count.
std::atomic<int> gFrameStepsRun{0};
} // namespace

int WheelForceGlue::FrameStepsRun()
{
    return gFrameStepsRun.load(std::memory_order_relaxed);
}

void WheelForceGlue::FrameStep()
{
    gFrameStepsRun.fetch_add(1, std::memory_order_relaxed);
    int32_t option = 0;
    if (Seam<IData>::Get().GetInt(kOptionSteeringSensitivity, &option)) {
        // The option runs opposite to the sensitivity: 30 gives 70, and an option outside 0..100
        // is clamped to the nearer end.
        int sensitivity = 100 - option;
        sensitivity = sensitivity < 0 ? 0 : (sensitivity > 100 ? 100 : sensitivity);
        // mLastSensitivity starts at -1, which the clamp above can't produce, so the first
        // successful read always builds the curves. Later frames rebuild them only when the value
        // changes.
        if (sensitivity != mLastSensitivity) {
            mLastSensitivity = sensitivity;
            ++mSensitivityChanges;
            for (int slot = 0; slot < kWheelSlots; ++slot)
                mWheel->GenerateNonLinearValues(slot, sensitivity);
        }
    }
    mInput->Update();
    mWheel->Update();
    for (int slot = 0; slot < kWheelSlots; ++slot) {
        if (!mWheel->IsConnected(slot)) {
            // Forgetting the slot here makes a wheel that is plugged in again receive the
            // properties again.
            mConfigured[slot] = false;
            continue;
        }
        if (mConfigured[slot])
            continue;
        // The properties are read first because ApplyGameProperties overwrites only some entries;
        // the rest are sent back with the values just read.
        ControllerProperties p;
        mWheel->GetProperties(slot, &p);
        ApplyGameProperties(&p);
        mWheel->SetProperties(slot, p);
        mConfigured[slot] = true;
    }
}

bool WheelForceGlue::IsManufacturer(int slot, uint32_t vendorId)
{
    LumaGameController* c = mInput->Controller(slot);
    return c != nullptr && uint32_t(c->VendorId()) == vendorId;
}

uint32_t WheelForceGlue::ProductId(int slot)
{
    LumaGameController* c = mInput->Controller(slot);
    return c != nullptr ? uint32_t(c->ProductId()) : 0;
}

int32_t WheelForceGlue::GetNonLinearValue(int32_t centred)
{
    // The curve of the first connected wheel (every slot gets the same sensitivity).
    for (int slot = 0; slot < kWheelSlots; ++slot)
        if (mWheel->IsConnected(slot))
            return mWheel->GetNonLinearValue(slot, centred);
    return centred;
}

void WheelForceGlue::StopAllForces(int slot)
{
    // The two collision jolts and the soft stop are not in this list, so a jolt under way is left
    // to run.
    static constexpr int kIds[] = {kForceSpring, kForceConstant, kForceDamper, kForceDirtRoad,
                                   kForceBumpyRoad, kForceSlipperyRoad, kForceSurface};
    for (int id : kIds) {
        if (!mWheel->IsPlaying(slot, id))
            continue;
        if (id == kForceSlipperyRoad)
            mWheel->StopSlipperyRoad(slot);
        else
            mWheel->Stop(slot, id);
    }
}

void WheelForceGlue::ResetForces()
{
    for (int slot = 0; slot < kWheelSlots; ++slot) {
        if (!mWheel->IsConnected(slot))
            continue;
        mWheel->Stop(slot, kForceConstant);
        mWheel->Stop(slot, kForceSurface);
        mWheel->Stop(slot, kForceDamper);
        mWheel->Resume(slot);
        mWheel->StopSlipperyRoad(slot);
        // Comes after the stops, so the wheel is left with the same centring spring that Create
        // gives it.
        mWheel->PlaySpring(slot, 0, 75, 75);
    }
}

void WheelForceGlue::EngineFeedbackStep(int slot)
{
    (void)slot;
    IPlayer* player = nullptr;
    // Takes the first local player that has a car; players without one are passed over.
    for (int32_t i = 0; i < PlayerList::Count(PLAYER_LOCAL) && player == nullptr; ++i) {
        IPlayer* p = PlayerList::At(PLAYER_LOCAL, i);
        if (p != nullptr && p->GetSimable() != nullptr)
            player = p;
    }
    if (player == nullptr)
        return;
    IEngine* engine = nullptr;
    if (!UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(player->GetSimable()), &engine) || engine == nullptr)
        return;
    for (int s = 0; s < kWheelSlots; ++s) {
        if (mWheel->IsConnected(s) && IsManufacturer(s, kWheelVendorLumatec) && ProductId(s) == kShifterWheelProductA) {
            // The indicator spans 2000 rpm around the reference: for a reference of 7000 it starts
            // at 5500 and ends at 7500.
            const float reference = engine->GetReferenceRPM();
            mWheel->SendIndicator(s, engine->GetRPM(), reference - 1500.0f, reference + 500.0f);
            return;
        }
    }
}

WheelDriveState GatherDriveState(IPlayer* player)
{
    // Each early return hands back these defaults, with valid false.
    WheelDriveState s;
    ISimable* car = player != nullptr ? player->GetSimable() : nullptr;
    if (car == nullptr)
        return s;
    const UCOM::IUnknown* object = car;
    IVehicle* vehicle = nullptr;
    IChassis* chassis = nullptr;
    ChassisFeedback record;
    if (!UCOM::QueryInterface(object, &vehicle) || vehicle == nullptr || !UCOM::QueryInterface(object, &chassis) ||
        chassis == nullptr || !chassis->GetForceFeedback(&record))
        return s;
    s.valid = true;
    s.speed = vehicle->GetSpeed();
    s.chassisActive = record.active;
    s.direction = record.direction;
    s.amount = record.amount;
    s.fullAmount = record.fullAmount;
    for (int w = 0; w < 2; ++w) {
        s.frontOnGround[w] = chassis->IsWheelOnGround(w);
        s.frontLoad[w] = chassis->GetWheelLoad(w);
        const SurfaceRumbleInfo r = chassis->GetWheelSurface(w);
        s.surface[w].magnitude = r.magnitude;
        s.surface[w].period = r.period;
        // A waveform other than 1 or 2 falls back to 0, the sine.
        s.surface[w].waveform = r.waveform == 1 || r.waveform == 2 ? r.waveform : 0;
        s.surface[w].minimum = r.value;
        s.surface[w].speedThreshold = r.speedThreshold;
    }
    s.physicsMode1 = vehicle->GetPhysicsMode() == 1;
    IEngine* engine = nullptr;
    // The engine is optional. Without one the state stays valid, hasEngine stays false and the rpm
    // fields keep their defaults.
    if (UCOM::QueryInterface(object, &engine) && engine != nullptr) {
        s.hasEngine = true;
        s.engineBumps = engine->IsRumbling();
        s.rpm = engine->GetRPM();
        s.upperRpm = engine->GetUpperRPM();
    }
    return s;
}

void WheelForceGlue::UpdateForces(int slot, IPlayer* player, int eventType, float eventMagnitude)
{
    if (!mWheel->IsConnected(slot))
        return;
    // An event passed in while input is blocked is dropped, not kept for a later frame.
    if (InputBlocked()) {
        StopAllForces(slot);
        return;
    }
    DriveForces(slot, GatherDriveState(player), eventType, eventMagnitude);
}

void WheelForceGlue::PlayEvent(int slot, int type, float magnitude, int strength)
{
    // With strength 80 and magnitude 0.5 this gives 40, and types 5 and 6 below play half of that,
    // 20. The type numbers match those of ClassifyCollision.
    const float m = float(strength) / 100.0f * 100.0f * kForceGain * magnitude;
    switch (type) {
    case 2: mWheel->PlayDirtRoad(slot, Percent(m)); break;
    case 3:
    case 1:
    case 4: mWheel->PlayFrontalCollision(slot, Percent(m)); break;
    case 5:
    case 6: mWheel->PlayFrontalCollision(slot, Percent(m * 0.5f)); break;
    default: break;
    }
}

void WheelForceGlue::DriveForces(int slot, const WheelDriveState& s, int eventType, float eventMagnitude)
{
    const int strength = Strength();
    if (slot < 0 || slot >= kWheelSlots || !mWheel->IsConnected(slot))
        return;
    if (!s.valid) {
        StopAllForces(slot);
        return;
    }
    SlotTiming& t = mTiming[slot];
    const float now = GetGameTimeSeconds();
    float ratio = s.speed / kSpeedForFullRatio;
    ratio = ratio > 1.0f ? 1.0f : ratio;
    // At strength 100 base is 85. At speed 28 the ratio is 0.5, so the spring gets saturation 85
    // and coefficient 42 (42.5 truncated): the limit stays fixed while the stiffness grows with
    // speed.
    const float base = float(strength) / 100.0f * 85.0f * kForceGain;
    const float speed = std::fabs(s.speed);
    // With both front wheels off the ground there is nothing to steer against, so the driving
    // forces stop. Events are still handled further down.
    if (!s.frontOnGround[0] && !s.frontOnGround[1]) {
        StopAllForces(slot);
    } else {
        if (speed > 1.0f) {
            if (s.chassisActive) {
                // Only the sign of direction matters here, and exactly 0 counts as negative. The
                // size of the offset comes from amount against fullAmount.
                const float offset = (s.direction > 0.0f ? 1.0f : -1.0f) * bRamp(s.amount, 0.0f, s.fullAmount) * 100.0f;
                mWheel->PlaySpring(slot, Percent(offset), Percent(base), Percent(base * ratio));
            } else {
                // Only the sign of total is used, to pick the side of the constant force; positive
                // loads make it negative. With level 0.5 and strength 100, force is then -27.5,
                // and the negation in the call below plays 27.
                const float total = -s.frontLoad[0] / 15000.0f + -s.frontLoad[1] / 15000.0f;
                const float x = std::fabs(s.amount);
                const float d = std::fabs(s.direction);
                float level = 0.0f;
                if (x > d) {
                    mWheel->PlaySpring(slot, 0, Percent(base), Percent(base * ratio));
                    // Takes 0.02 off the amount, but never below 0, before direction is measured
                    // against it.
                    const float reduced = x - 0.02f > 0.0f ? x - 0.02f : 0.0f;
                    const float r = bRamp(d, 0.0f, reduced);
                    // Tiny values become 0, and so does a NaN, because it fails the comparison.
                    level = r > 0.000001f ? r : 0.0f;
                } else if (mWheel->IsPlaying(slot, kForceSpring)) {
                    // The spring goes, and level is still 0, so the constant force below is set to
                    // 0 as well.
                    mWheel->Stop(slot, kForceSpring);
                }
                float force = (total > 0.0f ? 1.0f : -1.0f) * level * 55.0f;
                force = force < -100.0f ? -100.0f : (force > 100.0f ? 100.0f : force);
                // Game pads get no constant force.
                if (!IsGamePad(slot))
                    mWheel->PlayConstant(slot, Percent(float(strength) / 100.0f * -force * kForceGain));
            }
            // Both front wheels and the engine share the slot's one surface force, so a later call
            // changes its parameters instead of adding a second rumble. A magnitude of 40 at ratio
            // 0.5 and strength 100 plays 20.
            for (int w = 0; w < 2; ++w) {
                const SurfaceRumble& r = s.surface[w];
                if (r.magnitude > 0 && r.minimum > 0.0f && speed > r.speedThreshold) {
                    const float m = float(r.magnitude) * ratio * float(strength) / 100.0f * kForceGain;
                    mWheel->PlaySurface(slot, r.waveform, Percent(m), r.period);
                    t.bumpActive = true;
                    t.bumpTime = now;
                }
            }
            if (s.hasEngine && s.engineBumps) {
                mWheel->PlaySurface(slot, 0, Percent(float(strength) / 100.0f * 60.0f * kForceGain), 100);
                t.bumpActive = true;
                t.bumpTime = now;
            }
            // Each rumble above renews bumpTime, so this fires only after more than 0.3 seconds
            // without one: last renewed at 10.0, it stops in the first frame past 10.3. Clearing
            // bumpActive keeps the stop from repeating every frame.
            if (t.bumpActive && now - t.bumpTime > kEventHold) {
                if (mWheel->IsPlaying(slot, kForceSurface))
                    mWheel->Stop(slot, kForceSurface);
                if (mWheel->IsPlaying(slot, kForceBumpyRoad))
                    mWheel->Stop(slot, kForceBumpyRoad);
                t.bumpActive = false;
            }
        } else {
            // Near standstill these forces end at once, without the hold time. The damper below
            // still plays.
            for (int id : {kForceConstant, kForceSurface, kForceSpring, kForceBumpyRoad})
                if (mWheel->IsPlaying(slot, id))
                    mWheel->Stop(slot, id);
        }
        // The damper works against speed: at strength 100 it is 80 at rest, 60 at ratio 0.25 and 0
        // at full ratio, which makes the wheel heavy when parked and light when fast.
        mWheel->PlayDamper(slot, Percent(float(strength) / 100.0f * 80.0f * kForceGain * (1.0f - ratio)));
        // Must follow the standstill loop, which stops the surface force; placed earlier, this
        // engine rumble would be cut off whenever the car stands.
        if (s.physicsMode1 && s.hasEngine) {
            const float m = float(strength) / 100.0f * bRamp(s.rpm, 0.0f, s.upperRpm) * 35.0f * kForceGain;
            mWheel->PlaySurface(slot, 0, Percent(m), 60);
        }
    }
    // Each new event restarts the hold time. Once it has run out with no further event, the branch
    // below ends the event's effects a single time; the frontal jolt is not among those it stops.
    if (eventType != 0) {
        t.eventActive = true;
        t.eventTime = now;
        PlayEvent(slot, eventType, eventMagnitude, strength);
    } else if (t.eventActive && now - t.eventTime > kEventHold) {
        if (mWheel->IsPlaying(slot, kForceDirtRoad))
            mWheel->Stop(slot, kForceDirtRoad);
        if (mWheel->IsPlaying(slot, kForceSlipperyRoad))
            mWheel->StopSlipperyRoad(slot);
        mWheel->Stop(slot, kForceSurface);
        t.eventActive = false;
    }
}

namespace {

// The object's velocity: its body's linear velocity, zero without a body.
bVector3 VelocityOf(ISimable* object)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    const bVector3* v = body != nullptr ? body->GetLinearVelocity() : nullptr;
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

// A zero vector stays zero instead of being divided by its length. Its dot products are then 0,
// which ClassifyCollision reads as a glancing hit in kind 2 and as not moving the same way in kind
// 1.
bVector3 Normalised(const bVector3& v)
{
    bVector3 out{0.0f, 0.0f, 0.0f};
    if (bLength(&v) > 0.0f)
        bNormalize(&out, &v);
    return out;
}

} // namespace

CollisionEvent ClassifyCollision(const Sim::Collision::Info& record, int side)
{
    CollisionEvent e;
    ISimable* self = UCOM::FindObjectByHandle(side == 0 ? record.body1 : record.body2);
    ISimable* other = UCOM::FindObjectByHandle(side == 0 ? record.body2 : record.body1);
    if (self == nullptr)
        return e;
    const bVector3 selfVelocity = VelocityOf(self);
    const bVector3& sideVelocity = side == 0 ? record.velocity1 : record.velocity2;
    const bVector3& otherSideVelocity = side == 0 ? record.velocity2 : record.velocity1;
    const float selfSpeed = bLength(&selfVelocity);
    // The distance between the body's velocity now and the one stored in the record for its side,
    // a measure of how much the hit changed its motion.
    const float relative = bDistance(&selfVelocity, &sideVelocity);
    bVector3 otherVelocity{0.0f, 0.0f, 0.0f};
    float otherRelative = 0.0f;
    if (other != nullptr) {
        otherVelocity = VelocityOf(other);
        otherRelative = bDistance(&otherVelocity, &otherSideVelocity);
    }
    // The shifts extend the sign of bit 2, so low bits 4 to 7 come out negative (5 becomes -3) and
    // end in the default case with no event.
    switch (int32_t(record.kindFlags << 29) >> 29) { // the low 3 bits, signed
    case 2: {
        const bVector3 n = Normalised(sideVelocity);
        // For a unit normal, a dot product under 0.1 means travel within about 6 degrees of the
        // surface. Such a scrape is type 2 and carries the whole speed, so 20 m/s gives about
        // 44.7; a more direct hit is type 1 and carries the velocity change.
        if (std::fabs(bDot(&record.normal, &n)) < 0.1f)
            e = CollisionEvent{2, selfSpeed * kMetresPerSecondToMph};
        else
            e = CollisionEvent{1, relative * kMetresPerSecondToMph};
        break;
    }
    // The impact is passed on as recorded, without the conversion to mph.
    case 3: e = CollisionEvent{3, record.impact}; break;
    case 1: {
        // A velocity change of 5 or more decides the type alone, before the other object is looked
        // at.
        if (relative >= 5.0f) {
            e = CollisionEvent{6, relative * kMetresPerSecondToMph};
            break;
        }
        const float otherSpeed = bLength(&otherVelocity);
        const float larger = selfSpeed > otherSpeed ? selfSpeed : otherSpeed;
        const bVector3 a = Normalised(selfVelocity), b = Normalised(otherVelocity);
        // Type 4 needs another object of simable type 1 heading roughly the same way (within about
        // 84 degrees) and one of the two faster than 5. With no other object, otherRelative is 0
        // and the type 5 test fails too, so no event results.
        if (other != nullptr && other->GetSimableType() == 1 && bDot(&a, &b) > 0.1f && larger > 5.0f)
            e = CollisionEvent{4, larger * kMetresPerSecondToMph};
        else if (selfSpeed > 2.0f && otherRelative > 2.0f)
            e = CollisionEvent{5, selfSpeed * kMetresPerSecondToMph};
        break;
    }
    default: break;
    }
    return e;
}

float CollisionResponse(const CurvePoint* points, int count, float m)
{
    float sum = 0.0f;
    int used = 0;
    for (int k = 0; k < count; ++k) {
        if (points[k].lower > m)
            continue;
        const float span = points[k].upper - points[k].lower;
        // A point with no span adds 0 but still counts in the average. For points 0..10, 10..30
        // and 40..60 and m = 20, the first gives 1, the second 0.5 and the third is skipped, so
        // the response is 0.75.
        float r = span <= 0.000001f ? 0.0f : (m - points[k].lower) / span;
        r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
        sum += r;
        ++used;
    }
    // No point at or below m: nothing to average (0/0), no response.
    if (used == 0)
        return 0.0f;
    const float response = sum / float(used);
    return response < 0.0f ? 0.0f : (response > 1.0f ? 1.0f : response);
}

int CollisionCurve(int type, CurvePoint out[4])
{
    if (type < 1 || type > 6)
        return 0;
    Attrib::Collection* tuning = Attrib::FindCollection(kFeedbackTuningClass, kFeedbackTuningCollection);
    if (tuning == nullptr)
        return 0;
    Attrib::Instance instance(tuning, nullptr);
    const Attrib::Attribute curve = instance.Get(kCollisionCurveKeys[type - 1]);
    // Elements shorter than 32 bytes are refused because the upper value is read from bytes 28 to
    // 31.
    if (!curve.IsValid() || curve.GetTypeDesc().GetSize() < 32)
        return 0;
    int n = 0;
    // Stops at four points, the size of out, however long the attribute is.
    for (uint32_t k = 0; k < curve.GetLength() && n < 4; ++k) {
        const auto* element = static_cast<const uint8_t*>(curve.GetElementPointer(k));
        if (element == nullptr)
            break;
        // Copied byte by byte, so the element needs no float alignment.
        std::memcpy(&out[n].lower, element + 12, 4);
        std::memcpy(&out[n].upper, element + 28, 4);
        ++n;
    }
    return n;
}

void WheelForceGlue::OnCollision(const Sim::Collision::Info& record, int side, ::SteeringWheelDevice* wheelDevice,
                                 int port)
{
    for (int slot = 0; slot < kWheelSlots; ++slot) {
        if (!mWheel->IsConnected(slot))
            continue; // a wheel or a pad
        // The result does not depend on the slot, which is why type 0 can end the whole loop.
        const CollisionEvent e = ClassifyCollision(record, side);
        if (e.type == 0)
            return; // no self: the handler stops; another kind: nothing for any slot
        // Written as a negation so that a NaN magnitude is skipped along with zero and negative
        // ones.
        if (!(e.magnitude > 0.0f))
            continue;
        if (wheelDevice != nullptr) {
            CurvePoint points[4];
            const int n = CollisionCurve(e.type, points);
            // Without tuning n is 0 and the response is 0; the event type still reaches the
            // device.
            wheelDevice->SetEvent(e.type, CollisionResponse(points, n, e.magnitude));
        } else {
            mWheel->PlayFrontalCollision(port, Percent(float(Strength()) / 100.0f * 100.0f * kForceGain * e.magnitude));
        }
    }
}

} // namespace LumatecEZWheelWrapper
