/*
 * Carries out what follows from impacts and damage: collision dispatch, car launches, broken
 * lights, blown tyres, shocks, lost loads and detached joints. The events hold handles rather than
 * pointers, and their destructors resolve the object and ask it for the interface they need,
 * giving up when a required one is absent. Four of the types can be made from records, where
 * Create takes a field or two and, for three of them, the activator from the context as target;
 * the others are posted by code only. Effects on traffic, physics and listeners go out through
 * port messages and the physics interface.
 */
#include "game/engine/events/catalogue/DamageEvents.h"

#include "game/core/math/bRandom.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/IAISystem.h"
#include "game/engine/events/EventAttributes.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/public/IPhysics.h"

#include <algorithm>
#include <iterator>

using namespace EventTargets;

namespace {

// Pairs the hashed name of a light, or of a group of lights, with the bits it stands for.
struct LightEntry {
    uint32_t key;
    uint32_t bits;
};
#define NIGHTRUN_LIGHT(name, bits) LightEntry{UCrc32::Constant(name), bits}
// Single lights own one bit each, and the group entries combine them: LIGHT_LSIGNAL is 0x500 = 256
// + 1024, the rear and front left signals, and LIGHT_COPS is 0xF000, all four cop colours. If a
// light's bit changes, its groups must change too.
constexpr LightEntry kLights[] = {
    NIGHTRUN_LIGHT("LIGHT_LHEAD", 1),          NIGHTRUN_LIGHT("LIGHT_RHEAD", 2),
    NIGHTRUN_LIGHT("LIGHT_CHEAD", 4),          NIGHTRUN_LIGHT("LIGHT_LBRAKE", 8),
    NIGHTRUN_LIGHT("LIGHT_RBRAKE", 16),        NIGHTRUN_LIGHT("LIGHT_CBRAKE", 32),
    NIGHTRUN_LIGHT("LIGHT_LREVERSE", 64),      NIGHTRUN_LIGHT("LIGHT_RREVERSE", 128),
    NIGHTRUN_LIGHT("LIGHT_LRSIGNAL", 256),     NIGHTRUN_LIGHT("LIGHT_RRSIGNAL", 512),
    NIGHTRUN_LIGHT("LIGHT_LFSIGNAL", 1024),    NIGHTRUN_LIGHT("LIGHT_RFSIGNAL", 2048),
    NIGHTRUN_LIGHT("LIGHT_COPRED", 0x1000),    NIGHTRUN_LIGHT("LIGHT_COPBLUE", 0x2000),
    NIGHTRUN_LIGHT("LIGHT_COPWHITE", 0x4000),  NIGHTRUN_LIGHT("LIGHT_COPORANGE", 0x8000),
    NIGHTRUN_LIGHT("LIGHT_COPS", 0xF000),      NIGHTRUN_LIGHT("LIGHT_LSIGNAL", 0x500),
    NIGHTRUN_LIGHT("LIGHT_RSIGNAL", 0xA00),    NIGHTRUN_LIGHT("LIGHT_HEADLIGHTS", 7),
    NIGHTRUN_LIGHT("LIGHT_REVERSE", 0xC0),     NIGHTRUN_LIGHT("LIGHT_BRAKELIGHTS", 0x38),
};
#undef NIGHTRUN_LIGHT

constexpr uint32_t kTrailer = UCrc32::Constant("TRAILER");
constexpr uint32_t kTractor = UCrc32::Constant("TRACTOR");

// Stops the traffic AI of the object with that world id.
void StopTraffic(uint32_t worldId)
{
    // The filter carries the world id so that the message names one object among those on the
    // port. Send posts it in the queue, so traffic is not stopped before the caller continues.
    MSetTrafficSpeed message;
    message.header.filter = worldId;
    message.fLock = 1;
    Catalogue::Send(message, Catalogue::PortKey("AIAction"));
}

uint32_t VehicleClassOf(ISimable* object)
{
    // An object that is no vehicle yields 0, which the trailer and tractor comparisons then treat
    // as no match.
    IVehicle* car = Find<IVehicle>(object);
    return car != nullptr ? car->GetVehicleClass() : 0;
}

HCAUSE CauseOf(ISimable* object)
{
    return object != nullptr ? object->GetCause() : 0;
}

} // namespace

uint32_t LightBitsOfKey(uint32_t nameKey)
{
    // Key 0, the key of an empty name, is refused explicitly, and an unknown key also yields 0,
    // which callers take as no light.
    for (const LightEntry& light : kLights)
        if (nameKey != 0 && light.key == nameKey)
            return light.bits;
    return 0;
}

ECollision::~ECollision()
{
    ISimable* first = Resolve(fCollision.body1);
    if (first == nullptr)
        return;
    // A second body is looked up only for kind 1; if its handle no longer resolves, the cause step
    // is skipped but the collision is still dispatched.
    const bool twoBodies = fCollision.Kind() == 1;
    ISimable* second = twoBodies ? Resolve(fCollision.body2) : nullptr;
    if (twoBodies && second != nullptr) {
        const HCAUSE firstCause = CauseOf(first);
        const HCAUSE secondCause = CauseOf(second);
        // True only when exactly one body has a cause. With causes 0 and 7, the second body is the
        // carrier, the first is the other, and cause 7 is told. When both or neither have one, no
        // cause hears of it.
        if ((firstCause != 0) != (secondCause != 0)) {
            ISimable* carrier = firstCause != 0 ? first : second;
            ISimable* other = firstCause != 0 ? second : first;
            if (ICause* cause = UCOM::FindCauseByHandle(firstCause != 0 ? firstCause : secondCause))
                cause->OnCollision(fCollision, carrier, other);
        }
    }
    // Comes after the cause has been told, and runs whether or not there was one.
    Seam<IPhysics>::Get().DispatchCollision(fCollision);
}

bVector3 ETelepoleLaunchCar::LaunchForce(const bVector3& normal, float impact, float strength, float tickRate, float k)
{
    // k scales the push down: k = 0 keeps all of it, and k = 1 keeps 1 - 0.85 = 0.15 of it.
    return normal * (-impact * strength * tickRate * (1.0f - 0.85f * k));
}

bVector3 ETelepoleLaunchCar::LaunchImpulse(const bVector3& normal, float impact, float strength, float tickRate, float k)
{
    // Written as a negated comparison so that a NaN rate is rejected along with zero and negative
    // ones, before the division below.
    if (!(tickRate > 0.0f))
        return bVector3{0.0f, 0.0f, 0.0f};
    // Dividing by the tick rate turns the force into the impulse of one tick, so the rate cancels
    // out. With impact 10, strength 2, rate 60 and k = 1, the force factor is -180 and the impulse
    // factor -3.
    return LaunchForce(normal, impact, strength, tickRate, k) * (1.0f / tickRate);
}

ETelepoleLaunchCar::~ETelepoleLaunchCar()
{
    ISimable* car = Resolve(fCar);
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    if (body == nullptr || !(fStrength > 0.0f))
        return;
    const Sim::Collision::Info& c = fCollision;
    // The collision stores its values per body, so this choice decides which contact, velocity and
    // static flag belong to the car. A car that is not body1 is taken to be body2.
    const bool carIsFirst = c.body1 == fCar;
    const bVector3 contact = carIsFirst ? c.contact1 : c.contact2;
    ISimable* otherObject = Resolve(carIsFirst ? c.body2 : c.body1);
    IRigidBody* otherBody = otherObject != nullptr ? otherObject->GetRigidBody() : nullptr;

    const float m = body->GetMass();
    const float mOther = otherBody != nullptr ? otherBody->GetMass() : m;

    // The normal is flipped when it points towards the contact, so from here on it points from the
    // contact side to the car's centre, whichever way the collision reported it.
    bVector3 n = c.normal;
    const bVector3 toContact = c.contactPoint - *body->GetPosition();
    if (bDot(&n, &toContact) > 0.0f)
        n = n * -1.0f;

    const float s = Sim::GetTickRate();
    const bVector3 pCar = (carIsFirst ? c.velocity1 : c.velocity2) * (0.001f * m);
    const bool staticMark = (c.kindFlags & (carIsFirst ? 0x20u : 0x08u)) != 0;
    // A missing or static partner is given the car's own momentum reversed, which makes k exactly
    // 1 for a moving car and leaves the weakest launch.
    const bVector3 pOther =
        (otherObject == nullptr || staticMark) ? pCar * -1.0f : (carIsFirst ? c.velocity2 : c.velocity1) * (0.001f * mOther);

    // k is the share of the car's momentum that the other body opposes. With car momentum 10 along
    // x and the other at -5, k = 50 / 100 = 0.5 and the launch keeps 0.575. A partner moving the
    // same way clamps to 0, and a nearly still car skips the division and keeps 0.
    float k = 0.0f;
    const float pCarSquare = bLengthSquare(&pCar);
    if (pCarSquare > 0.000001f)
        k = std::clamp(-bDot(&pOther, &pCar) / pCarSquare, 0.0f, 1.0f);

    // The launch pushes the car at the point opposite its contact (mirrored through its centre),
    // so that its lever arm tips and spins the car over what it hit. The push's own torque is the
    // whole spin: no angular impulse is added to it.
    const bVector3 impulse = LaunchImpulse(n, c.impact, fStrength, s, k);
    bVector3 point = contact * -1.0f;
    body->LocalToWorld(&point, true);
    body->ApplyImpulseAtPoint(impulse, bVector3{0.0f, 0.0f, 0.0f}, point);
}

EDamageLights::~EDamageLights()
{
    IDamageableVehicle* damage = ResolveAs<IDamageableVehicle>(fTarget);
    const uint32_t bits = LightBitsOfKey(fName);
    // Zero bits means the name matched no light, so the vehicle is not called at all.
    if (damage != nullptr && bits != 0)
        damage->SetLightBroken(bits, true);
}

ETireBlown::~ETireBlown()
{
    ISimable* object = Resolve(fHandle);
    IChassis* chassis = Find<IChassis>(object);
    IVehicle* vehicle = Find<IVehicle>(object);
    if (chassis == nullptr || vehicle == nullptr)
        return;
    IVehicleAI* ai = Find<IVehicleAI>(object);
    // Only an AI that has a threat tracker is recruited, and this happens before the wheel check,
    // so a missing wheel stops the effect but not the recruiting.
    if (ai != nullptr && ai->GetThreatTracker() != nullptr)
        ai->RecruitOnce();
    const bVector3* wheel = chassis->GetWheelPosition(fWheel);
    IRigidBody* body = object->GetRigidBody();
    if (wheel == nullptr)
        return;
    // The effect gets the car's velocity; without a rigid body it gets zero and is still spawned.
    const bVector3 velocity = body != nullptr ? *body->GetLinearVelocity() : bVector3{0.0f, 0.0f, 0.0f};
    const uint32_t* attributeRef = object->GetAttributeRef();
    Seam<IPhysics>::Get().SpawnEffect(vehicle->GetAttributeCollection(0xD42E792F), *wheel, bVector4{1.0f, 1.0f, 1.0f, 1.0f}, velocity,
                       object->GetWorldID(), attributeRef != nullptr ? *attributeRef : 0, nullptr, 0);
}

ETirePunctured::~ETirePunctured()
{
    ISimable* object = Resolve(fHandle);
    IChassis* chassis = Find<IChassis>(object);
    // Only a player's object reports the moment; a puncture on other cars ends here.
    if (chassis == nullptr || !object->IsPlayer())
        return;
    const bVector3* wheel = chassis->GetWheelPosition(fWheel);
    if (wheel == nullptr)
        return; // a wheel the chassis does not have
    MGamePlayMoment message;
    message.fPosition = *wheel;
    message.fIntensity = 1.0f;
    message.fObject = fHandle;
    Catalogue::SendNow(message, Catalogue::PortKey("TireBlo"));
}

EToggleHitpointDamage::EToggleHitpointDamage(const char* aiOpponentName, uint8_t enableDamage)
    : EventSys::Event(sizeof(EToggleHitpointDamage)), fAIOpponentName(nullptr), fEnableDamage(enableDamage)
{
    fAIOpponentName = EventSys::CopyEventText(this, aiOpponentName);
}

EToggleHitpointDamage::~EToggleHitpointDamage()
{
    IVehicle* vehicle = nullptr;
    // An empty name means the player's vehicle. A name that is given but matches no racer does not
    // fall back to the player.
    if (!EventSys::IsEmptyText(fAIOpponentName)) {
        vehicle = Seam<IAISystem>::Get().FindRacer(NameKey(fAIOpponentName));
    } else {
        vehicle = PlayerVehicle();
    }
    if (IDamageableVehicle* damage = Find<IDamageableVehicle>(vehicle))
        damage->EnableDamage(fEnableDamage != 0);
}

EShockObject::~EShockObject()
{
    if (IDamageable* damage = ResolveAs<IDamageable>(fTarget))
        damage->AddShock(fAmount);
}

EFlashHeadlights::~EFlashHeadlights()
{
    constexpr uint32_t kFlashPatternClass = 0x05079AA6;
    ISimable* object = Resolve(fHandle);
    IVehicle* car = Find<IVehicle>(object);
    if (car == nullptr)
        return;
    // The cap keeps the conversion to int from turning negative for a huge count, and a negative
    // pick is read as index 0.
    const uint32_t count = EventAttributes::CollectionCount(kFlashPatternClass);
    const int pick = count > 0 ? bRandom(int(std::min<uint32_t>(count, 0x7FFFFFFF))) : 0;
    car->SetFlashPattern(EventAttributes::CollectionAt(kFlashPatternClass, uint32_t(pick < 0 ? 0 : pick)));
}

ELoadLost::~ELoadLost()
{
    ISimable* object = Resolve(fHandle);
    if (object == nullptr)
        return;
    // Only a trailer is marked as having lost a part, while the search for attached tractors below
    // runs for every kind of object.
    if (VehicleClassOf(object) == kTrailer) {
        if (IVehicleAI* ai = Find<IVehicleAI>(object))
            ai->SetLostPart(true);
    }
    constexpr int kMaxAttachments = 16;
    ISimable* attached[kMaxAttachments] = {};
    // The returned count is clamped to the array size so that the loop can't run past the 16
    // slots, and the zeroed array lets unfilled slots be recognised as null.
    const int count = std::clamp(object->GetAttachments(attached, kMaxAttachments), 0, kMaxAttachments);
    for (int i = 0; i < count; ++i)
        if (attached[i] != nullptr && VehicleClassOf(attached[i]) == kTractor)
            StopTraffic(attached[i]->GetWorldID());
}

EJointDetached::~EJointDetached()
{
    ISimable* object = Resolve(fHandle);
    if (object == nullptr)
        return;
    // The object receives its stimulus before traffic is stopped and the lost part is recorded;
    // unlike those two steps, this one has no condition.
    object->ProcessStimulus(0xE16B3A09);
    if (object->GetSimableType() == 1)
        StopTraffic(object->GetWorldID());
    if (IVehicleAI* ai = Find<IVehicleAI>(object))
        ai->SetLostPart(true);
}

EKillJoint::~EKillJoint()
{
    IDynamicsEntity* entity = ResolveAs<IDynamicsEntity>(fTarget);
    if (entity != nullptr)
        Seam<IPhysics>::Get().KillJointsOf(entity);
}

// Creation from records.

EventSys::Event* EDamageLights::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    // The only record field is the light's name key; the object to damage is the activator from
    // the context.
    return EventSys::Post<EDamageLights>(kQueue, r.U32(), Activator(context));
}

EventSys::Event* EToggleHitpointDamage::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // Name and flag are read in separate statements to keep them in record order, as the
    // evaluation order of call arguments is not fixed.
    const char* name = r.Text();
    const uint8_t enable = r.U8();
    return EventSys::Post<EToggleHitpointDamage>(kQueue, name, enable);
}

EventSys::Event* EShockObject::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<EShockObject>(kQueue, r.F32(), Activator(context));
}

EventSys::Event* EKillJoint::Create(const void*, const EventSys::DynamicData* context)
{
    return EventSys::Post<EKillJoint>(kQueue, Activator(context));
}

namespace EventSys {
namespace {
// These tables must list the fields in the order and with the types that the Create methods above
// read.
const EventFieldDescriptor kDamageLightsFields[] = {Field(kFieldNameKey, "fName")};
const EventFieldDescriptor kHitpointFields[] = {CopiedText("fAIOpponentName"), Field(kFieldUInt8, "fEnableDamage")};
const EventFieldDescriptor kShockFields[] = {Field(kFieldFloat, "fAmount")};
} // namespace

// NIGHTRUN_CODE_EVENT entries carry no creation function, so data can't make those types. Giving
// one a record needs a Create method, a field table and the matching macro together.
const EventTypeDescriptor kDamageEventTypes[] = {
    NIGHTRUN_CODE_EVENT(ECollision),
    NIGHTRUN_CODE_EVENT(ETelepoleLaunchCar),
    NIGHTRUN_DATA_EVENT(EDamageLights, kDamageLightsFields),
    NIGHTRUN_CODE_EVENT(ETireBlown),
    NIGHTRUN_CODE_EVENT(ETirePunctured),
    NIGHTRUN_DATA_EVENT(EToggleHitpointDamage, kHitpointFields),
    NIGHTRUN_DATA_EVENT(EShockObject, kShockFields),
    NIGHTRUN_CODE_EVENT(EFlashHeadlights),
    NIGHTRUN_CODE_EVENT(ELoadLost),
    NIGHTRUN_CODE_EVENT(EJointDetached),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EKillJoint),
};
const uint32_t kDamageEventTypeCount = uint32_t(std::size(kDamageEventTypes));
} // namespace EventSys
