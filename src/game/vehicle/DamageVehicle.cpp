/*
 * Turns collisions of a vehicle into damage, visual zone levels, shock and announcements, with
 * variants for racers, bosses, cop cars and helicopters. OnCollision picks the vehicle's own side
 * out of the collision record, filters it through the tuned include and exclude conditions and
 * calls the virtual OnImpact, which finds the zone hit, adds damage and drives that zone's event
 * sequence. Time-based effects such as shock decay, tire deflation, the boss's wreck and the
 * roll-over check run from OnTaskSimulate or OnTask. Repair is virtual and returns each level of
 * the hierarchy to its undamaged state. Interface pointers cached from the owner are looked up
 * again in OnBehaviorChange when the matching mechanic changes.
 */
#include "game/vehicle/DamageVehicle.h"

#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"
#include "game/damage/public/IDamageModel.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The cast goes through Sim::Object on purpose: it selects the UCOM::Object base reached by that
// path, which is the table the interface lookups here work on.
UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

template <class I>
I* FindOnSimable(ISimable* object)
{
    // Starts as null so that a null object gives a null interface; callers test just the result.
    I* found = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(object), &found);
    return found;
}

// Reads a float at a byte offset of the layout. A null layout or a field that would end past
// `size` gives 0, which the damage code mostly treats as "feature off" or "no limit". The memcpy
// avoids any alignment demand on the offset.
float LayoutFloat(const uint8_t* layout, uint32_t size, uint32_t offset)
{
    float v = 0.0f;
    if (layout != nullptr && offset + 4 <= size)
        std::memcpy(&v, layout + offset, 4);
    return v;
}

// A curve attribute: its floats as x, y pairs in rising x.
void ReadCurveByKey(const Attrib::Instance& instance, uint32_t key, TuningCurve* out)
{
    // Cleared before the checks, so a missing attribute or one whose elements are not 4 bytes
    // leaves an empty curve. OnCollision tests for that before it applies massRatio.
    out->Clear();
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != 4)
        return;
    // Two floats make one point, so an odd last float is dropped: 7 floats give 3 points. The cap
    // keeps the count within the two stack arrays below.
    const uint32_t n = std::min<uint32_t>(a.GetLength() / 2, TuningCurve::kMaxPoints);
    float xs[TuningCurve::kMaxPoints], ys[TuningCurve::kMaxPoints];
    for (uint32_t i = 0; i < n; ++i) {
        const auto* x = static_cast<const float*>(a.GetElementPointer(2 * i));
        const auto* y = static_cast<const float*>(a.GetElementPointer(2 * i + 1));
        xs[i] = x != nullptr ? *x : 0.0f;
        ys[i] = y != nullptr ? *y : 0.0f;
    }
    if (n > 0)
        out->Set(xs, ys, int(n));
}

// `count` 32-bit words of an attribute: one record element, or that many 4-byte elements.
bool ReadWords(const Attrib::Instance& instance, uint32_t key, uint32_t* out, uint32_t count)
{
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid())
        return false;
    const uint32_t size = a.GetTypeDesc().GetSize();
    // One element large enough for all the words is taken as a record and copied whole. With a
    // count of 1, a plain 4-byte attribute also takes this path.
    if (size >= 4 * count) {
        const void* p = a.GetElementPointer(0);
        if (p == nullptr)
            return false;
        std::memcpy(out, p, 4 * count);
        return true;
    }
    if (size != 4 || a.GetLength() < count)
        return false;
    // A null element ends the read with false after earlier words may have been written, so
    // callers must use `out` only when the result is true.
    for (uint32_t i = 0; i < count; ++i) {
        const void* p = a.GetElementPointer(i);
        if (p == nullptr)
            return false;
        std::memcpy(&out[i], p, 4);
    }
    return true;
}

float SimTime() { return Sim::GetTime(); }

bool CinematicRunning() { return Seam<ICameras>::Get().CinematicIsPlaying(); }

// gPostingNotices is the default sink that posts the engine's events; gNotices, when set, replaces
// it. The installed sink is not deleted here, so whoever installs it must keep it alive until it
// is taken out again.
IDamageNotices gPostingNotices;
IDamageNotices* gNotices = nullptr;

// The damage specs the vehicle's record references, else the class's "default".
Attrib::Collection* SpecsCollection(const PhysicsObject* owner)
{
    if (owner != nullptr) {
        // The reference is followed only if its type has exactly the size of a RefSpec, since the
        // element is then read as one. A reference to a collection that does not exist falls
        // through to the default as well.
        const Attrib::Attribute ref = owner->GetAttributes().Get(DamageSpecs::kClassKey);
        if (ref.IsValid() && ref.GetTypeDesc().GetSize() == sizeof(Attrib::RefSpec)) {
            if (const auto* spec = static_cast<const Attrib::RefSpec*>(ref.GetElementPointer(0))) {
                if (Attrib::Collection* c = Attrib::FindCollection(DamageSpecs::kClassKey, spec->GetCollectionKey()))
                    return c;
            }
        }
    }
    return Attrib::FindCollection(DamageSpecs::kClassKey, Attrib::kDefaultCollectionKey);
}

Behavior* MakeDamageVehicle(const BehaviorParams& p) { return new DamageVehicle(p); }
Behavior* MakeDamageRacer(const BehaviorParams& p) { return new DamageRacer(p); }
Behavior* MakeDamageBoss(const BehaviorParams& p) { return new DamageBoss(p); }
Behavior* MakeDamageCopCar(const BehaviorParams& p) { return new DamageCopCar(p); }
Behavior* MakeDamageHeli(const BehaviorParams& p) { return new DamageHeli(p); }

// These objects pair a behaviour name with the function that makes it. They have static storage,
// so they are constructed at static initialisation and not by a call from this code.
Behavior::Factory::Prototype gDamageVehiclePrototype{"DamageVehicle", &MakeDamageVehicle};
Behavior::Factory::Prototype gDamageRacerPrototype{"DamageRacer", &MakeDamageRacer};
Behavior::Factory::Prototype gDamageBossPrototype{"DamageBoss", &MakeDamageBoss};
Behavior::Factory::Prototype gDamageCopCarPrototype{"DamageCopCar", &MakeDamageCopCar};
Behavior::Factory::Prototype gDamageHeliPrototype{"DamageHeli", &MakeDamageHeli};

// Indexed by the zone numbers ClassifyZone returns, so the order must match its return values. The
// strings are also hashed by ZoneSequenceKey to find the event sequence, so changing a spelling
// changes the key looked up.
const char* const kZoneNames[DamageVehicle::kNumZones] = {"DZ_FRONT",  "DZ_REAR",   "DZ_LEFT",  "DZ_RIGHT", "DZ_LFRONT",
                                                          "DZ_RFRONT", "DZ_LREAR",  "DZ_RREAR", "DZ_TOP",   "DZ_BOTTOM"};

} // namespace

// ---- the tuning ----

DamageSpecs DamageSpecs::Read(const Attrib::Instance& instance)
{
    // Fields come from two sources: plain floats at fixed layout offsets, and attributes looked up
    // by key. Without a collection or class the size is 0, so every layout float reads as 0.
    DamageSpecs s;
    const Attrib::Collection* collection = instance.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    const uint32_t size = cls != nullptr ? cls->GetLayoutSize() : 0;
    const auto* layout = static_cast<const uint8_t*>(instance.GetLayout());
    for (int z = 0; z < 10; ++z) {
        // Each zone has a pair of floats, level factor then damage factor, at 8 bytes per slot.
        // kPairSlot maps the zone to its slot: slot 3 puts the pair at bytes 24 and 28.
        s.levelFactor[z] = LayoutFloat(layout, size, uint32_t(8 * kPairSlot[z]));
        s.damageFactor[z] = LayoutFloat(layout, size, uint32_t(8 * kPairSlot[z] + 4));
    }
    s.effectsRange = LayoutFloat(layout, size, kEffectsRangeOffset);
    s.shockDecayTime = LayoutFloat(layout, size, kShockDecayOffset);
    s.shockImpulseScale = LayoutFloat(layout, size, kShockImpulseOffset);
    s.minDamage = LayoutFloat(layout, size, kMinDamageOffset);
    s.damageRange = LayoutFloat(layout, size, kDamageRangeOffset);
    s.toughness = LayoutFloat(layout, size, kToughnessOffset);
    s.impulseUnit = LayoutFloat(layout, size, kImpulseUnitOffset);
    uint32_t flag = 0;
    if (ReadWords(instance, kAttachmentsKey, &flag, 1))
        s.attachmentsEnabled = (flag & 0xFFu) != 0;
    uint32_t control[3] = {0, 0, 0};
    if (ReadWords(instance, kControlKey, control, 3)) {
        s.control.include = control[0];
        s.control.exclude = control[1];
        // The third control word is a float kept as raw bits, so it is copied and not converted.
        std::memcpy(&s.control.cooldown, &control[2], 4);
    }
    ReadCurveByKey(instance, kMassRatioKey, &s.massRatio);
    ReadCurveByKey(instance, Attrib::StringToKey("resistance"), &s.resistance);
    return s;
}

// ---- announcements ----

void IDamageNotices::VehicleDestroyed(HSIMABLE vehicle) { EventSys::Post<EVehicleDestroyed>(0, vehicle); }
void IDamageNotices::TirePunctured(HSIMABLE vehicle, int wheel) { EventSys::Post<ETirePunctured>(0, vehicle, int32_t(wheel)); }
void IDamageNotices::TireBlown(HSIMABLE vehicle, int wheel) { EventSys::Post<ETireBlown>(0, vehicle, int32_t(wheel)); }
void IDamageNotices::VehicleDamaged(HSIMABLE vehicle, HSIMABLE other, float added, float damage, float toughness)
{
    // Unlike the other three notices, which post events, this one sends a message to the
    // "Gameplay" port through the data event queue.
    MVehicleDamaged message(vehicle, other, added, damage, toughness);
    Pellian::PortMessage::Send(&message, UCrc32::Constant("Gameplay"), EventSys::kDataEventQueue);
}
// Returns the previous sink so that the caller can put it back later. Installing null returns the
// announcements to the posting default.
IDamageNotices* IDamageNotices::Install(IDamageNotices* sink)
{
    IDamageNotices* previous = gNotices;
    gNotices = sink;
    return previous;
}
// The sink is chosen on each call, so an Install takes effect from the next announcement.
IDamageNotices& IDamageNotices::Get() { return gNotices != nullptr ? *gNotices : gPostingNotices; }

// ---- DamageVehicle ----

DamageVehicle::DamageVehicle(const BehaviorParams& params, size_t extraInterfaces)
    : VehicleBehavior(params, 2 + extraInterfaces), IDamageable(TableOf(params.owner)),
      IDamageableVehicle(TableOf(params.owner))
{
    // The specs must be read first, because CreateAttachments depends on attachmentsEnabled. The
    // listener is added last, when the members its callback uses are set.
    Attrib::Instance specs(SpecsCollection(params.owner), nullptr);
    fSpecs = DamageSpecs::Read(specs);
    ReadOwnerInterfaces();
    CreateAttachments();
    fAttachmentState = 0;
    if (ISimable* owner = GetOwnerSimable())
        Sim::Collision::AddSimableListener(this, owner, "DamageVehicle");
}

DamageVehicle::~DamageVehicle()
{
    // The listener goes first so that no collision is delivered to an object being torn down, and
    // the task goes before the attachments it updates.
    Sim::Collision::RemoveListenerAll(this);
    RemoveTask(fAttachmentTask);
    fAttachmentTask = 0;
    delete fAttachments;
    fAttachments = nullptr;
}

// Caches the interfaces found on the owner. Any of them may be null, and the code that uses them
// checks for that.
void DamageVehicle::ReadOwnerInterfaces()
{
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    fCollisionBody = FindOn<ICollisionBody>(table);
    fRigidBody = FindOn<IRigidBody>(table);
    fRenderable = FindOn<IRenderable>(table);
}

// Does nothing if attachments are disabled in the specs, already exist or the vehicle is exempt
// from the budget, so repeated calls are harmless. The update task is added only when a damage
// system was made; the two are also removed together.
void DamageVehicle::CreateAttachments()
{
    if (!fSpecs.attachmentsEnabled || fAttachments != nullptr)
        return;
    if (GetVehicle() != nullptr && GetVehicle()->IsBudgetExempt())
        return;
    fAttachments = Seam<IDamageModel>::Get().CreateDamageSystem(GetOwnerSimable());
    if (fAttachments != nullptr)
        fAttachmentTask = AddTask(PhysicsObject::kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
}

HSIMABLE DamageVehicle::OwnHandle() const
{
    const ISimable* owner = GetOwnerSimable();
    return owner != nullptr ? owner->GetHandle() : 0;
}

// A mass of 0 stands for "no rigid body"; AddShockImpulse and the mass-ratio step in OnCollision
// test for it before dividing.
float DamageVehicle::OwnMass() const { return fRigidBody != nullptr ? fRigidBody->GetMass() : 0.0f; }

// Point, normal and dimensions must all be in the body's own axes. The ends are tested first, so a
// roof hit near the nose is a front hit, and a corner also needs a normal pointing well inwards
// along x. With h = (1, 0.7, 2.4) and p = (0.8, 0, 1.5), a normal of (-0.9, 0, -0.4) gives 5,
// DZ_RFRONT, while (0, 0, -1) gives 0, DZ_FRONT.
int DamageVehicle::ClassifyZone(const bVector3& p, const bVector3& n, const bVector3& h)
{
    if (p.z > h.z * 0.5f) {
        if (p.x > h.x * 0.5f && n.x < -0.8f)
            return 5;
        if (p.x < -h.x * 0.5f && n.x > 0.8f)
            return 4;
        return 0;
    }
    if (p.z < -h.z * 0.5f) {
        if (p.x > h.x * 0.5f && n.x < -0.8f)
            return 7;
        if (p.x < -h.x * 0.5f && n.x > 0.8f)
            return 6;
        return 1;
    }
    // Top and bottom are reached only from the middle stretch along z, and need a nearly vertical
    // normal. Whatever is left goes to a side, with x = 0 counting as left.
    if (p.y > h.y * 0.5f && n.y < -0.8f)
        return 8;
    if (p.y < -h.y * 0.5f && n.y > 0.8f)
        return 9;
    return p.x > 0.0f ? 3 : 2;
}

const char* DamageVehicle::ZoneName(int zone) { return zone >= 0 && zone < kNumZones ? kZoneNames[zone] : ""; }

// The hash of the zone's name is the key under which OnImpact looks for its sequence; a zone out
// of range gives 0.
uint32_t DamageVehicle::ZoneSequenceKey(int zone)
{
    return zone >= 0 && zone < kNumZones ? UCrc32::HashString(kZoneNames[zone]) : 0u;
}

// Clears the shock alone; damage, lights and zone levels stay until Repair.
void DamageVehicle::Reset() { fShock = 0.0f; }

void DamageVehicle::OnTaskSimulate(float dt)
{
    // Shock falls linearly, so a full shock of 1 takes shockDecayTime to fade: with 0.5 and dt =
    // 0.1 each call removes 0.2. The last remainder, or any shock when the decay time is not
    // positive, is set straight to 0 so it cannot go negative.
    const float step = fSpecs.shockDecayTime > 0.0f ? dt / fSpecs.shockDecayTime : 0.0f;
    if (fShock > 0.0f && fSpecs.shockDecayTime > 0.0f && fShock > step)
        fShock -= step;
    else
        fShock = 0.0f;
    fElapsed += dt;
}

void DamageVehicle::OnBehaviorChange(uint32_t mechanic)
{
    const auto& m = GetBehaviorMechanics();
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    // The cached pointers belong to the mechanic that changed, so they are looked up again here;
    // keeping the old ones could leave them pointing at a replaced behaviour.
    if (mechanic == m.rigidBody) {
        fCollisionBody = FindOn<ICollisionBody>(table);
        fRigidBody = FindOn<IRigidBody>(table);
    } else if (mechanic == m.draw) {
        fRenderable = FindOn<IRenderable>(table);
    }
}

void DamageVehicle::OnPause()
{
    if (fAttachments != nullptr)
        fAttachments->SetSuspended(true);
}

void DamageVehicle::OnUnPause()
{
    if (fAttachments != nullptr)
        fAttachments->SetSuspended(false);
}

bool DamageVehicle::OnTask(int32_t task, float dt)
{
    // Task id 0 means "no task", so it must not match an empty fAttachmentTask. False tells the
    // caller the task was not handled here.
    if (task != fAttachmentTask || task == 0)
        return false;
    // State 2 is the unload asked for by UnloadAttachments. It is carried out here, at the next
    // run of the task, and the task removes itself along with the system it served.
    if (fAttachmentState == 2) {
        RemoveTask(fAttachmentTask);
        fAttachmentTask = 0;
        delete fAttachments;
        fAttachments = nullptr;
        fAttachmentState = 0;
        return true;
    }
    if (fAttachments != nullptr) {
        bMatrix4 transform;
        if (const PhysicsObject* owner = Behavior::GetOwner())
            owner->GetTransform(&transform);
        else
            bIdentityMatrix(&transform);
        // Forces the fourth components to 0, 0, 0, 1, so the damage system receives a plain affine
        // transform whatever the owner left in them.
        transform.v0.w = 0.0f;
        transform.v1.w = 0.0f;
        transform.v2.w = 0.0f;
        transform.v3.w = 1.0f;
        fAttachments->Update(transform, dt, fAttachments->IsAtRest());
    }
    return true;
}

void DamageVehicle::FireInto(EventSequencer::ISystem* sequence, uint32_t key, float time) const
{
    if (sequence != nullptr)
        sequence->Input(key, time, 0, kSequenceMode);
}

// Applies one accepted hit. The contact point is used as it comes and must already be in the
// body's axes, while the normal is in world axes and is turned here. Damage, event sequence and
// visual level are separate stages with their own conditions, so a hit too far away for damage can
// still fire the sequence.
void DamageVehicle::OnImpact(const bVector3& contactPoint, const bVector3& normal, float impulse, float speed,
                             uint32_t surface, ISimable* other)
{
    (void)speed, (void)surface;
    const PhysicsObject* owner = Behavior::GetOwner();
    const bool focus = owner != nullptr && Sim::IsFocusObject(owner->GetHandle());
    const float dist = owner != nullptr && !focus ? Sim::DistanceToFocus(owner->GetPosition()) : 0.0f;
    // A range of 0 or less means no limit. The focus object keeps a distance of 0 and is therefore
    // never too far away.
    const bool farFromEffects = fSpecs.effectsRange > 0.0f && dist > fSpecs.effectsRange;
    const bool farFromDamage = fSpecs.damageRange > 0.0f && dist > fSpecs.damageRange;

    // Props whose contacts vehicles take no response from.
    if (other != nullptr && other->GetSimableType() == kSimableSmackable) {
        if (const IBody* body = FindOnSimable<IBody>(other)) {
            const Attrib::Instance& a = body->GetAttributes();
            const Attrib::Collection* c = a.GetCollection();
            const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
            const auto* layout = static_cast<const uint8_t*>(a.GetLayout());
            // The size is checked before byte 12 is read, since the layout's length depends on the
            // class. A nonzero byte drops the whole hit.
            if (cls != nullptr && layout != nullptr && cls->GetLayoutSize() > 12 && layout[12] != 0)
                return;
        }
    }
    const float unit = fSpecs.impulseUnit * 1000.0f;
    // Written as a negated test so that a NaN is refused too. Without a positive unit the impulse
    // cannot be scaled, and the hit has no effect at all.
    if (!(unit > 0.0f))
        return;

    // Stays -1 without a rigid body, which switches off damage, sequence and visual level below.
    int zone = -1;
    if (fRigidBody != nullptr) {
        bVector3 h{0.0f, 0.0f, 0.0f};
        fRigidBody->GetDimensions(&h);
        bVector3 n = normal;
        fRigidBody->WorldToLocal(&n, false);
        zone = ClassifyZone(contactPoint, n, h);
    }

    const float norm = impulse / unit;
    // The product is truncated to whole steps. With impulseUnit 10, an impulse of 25000 gives norm
    // 2.5; a level factor of 1.5 makes 3.75, so 3 steps: three strength inputs, and a visual level
    // capped at 2.
    const int steps = zone >= 0 ? int(norm * fSpecs.LevelFactor(zone)) : 0;
    const int strengthSteps = std::min(steps, 6);
    const int level = std::min(steps, 2);

    // Damage.
    if (fDamageEnabled && !farFromDamage && zone >= 0) {
        const float resist = std::clamp(fSpecs.resistance.GetValue(fDamage), 0.0f, 1.0f);
        float toughness = (1.0f - resist) * fSpecs.toughness;
        // Toughness is the divisor below, so it must be positive; a resistance of 1 makes it 0 and
        // the vehicle takes no damage. The override is applied after this test and so cannot make
        // such a vehicle damageable.
        if (toughness > 0.0f && fDamage < 1.0f && !CinematicRunning()) {
            if (fToughnessOverride > 0.0f)
                toughness = fToughnessOverride;
            const float increment = norm * fSpecs.DamageFactor(zone) / toughness;
            // Both sides are divided by toughness, so what counts is whether norm × damage factor
            // exceeds minDamage. With norm 2.5, factor 0.4, toughness 20 and minDamage 0.5, the
            // increment 0.05 beats 0.025 and is added.
            if (increment > fSpecs.minDamage / toughness) {
                fDamage = std::clamp(fDamage + increment, 0.0f, 1.0f);
                // The increment is reported as calculated, before clamping, so it can be larger
                // than the damage actually gained on the last hit.
                IDamageNotices::Get().VehicleDamaged(OwnHandle(), other != nullptr ? other->GetHandle() : 0u, increment,
                                                     fDamage, toughness);
                // Reached only when the damage was below 1 before this hit, so this path announces
                // a destruction once until Repair.
                if (fDamage >= 1.0f)
                    IDamageNotices::Get().VehicleDestroyed(OwnHandle());
            }
        }
    }

    // The zone's event sequence.
    EventSequencer::IEngine* engine = GetOwnerSimable() != nullptr ? GetOwnerSimable()->GetSequencerEngine() : nullptr;
    EventSequencer::ISystem* sequence = engine != nullptr && zone >= 0 ? engine->FindSystem(ZoneSequenceKey(zone)) : nullptr;
    const float t = SimTime();
    if (sequence != nullptr) {
        // All inputs of one hit carry the same time. The general hit comes first, then what the
        // other vehicle is, then the strength.
        FireInto(sequence, kHitKey, t);
        if (other != nullptr && other->GetSimableType() == kSimableVehicle) {
            FireInto(sequence, kOtherVehicleKey, t);
            IVehicle* vehicle = FindOnSimable<IVehicle>(other);
            if (vehicle != nullptr && vehicle->GetDriverClass() == 2)
                FireInto(sequence, kOtherCopKey, t);
            if (other->IsPlayer())
                FireInto(sequence, kOtherPlayerKey, t);
        }
        // Strength is cumulative: 3 steps fire the first three keys, not just the third. The cap
        // of 6 keeps the index within the six strength steps.
        for (int s = 0; s < strengthSteps; ++s)
            FireInto(sequence, kStrengthKeys[s], t);
    }

    // The zone's visual level.
    if (level > 0 && zone >= 0 && IsVisualDamageEnabled() && !farFromEffects) {
        const int cur = GetZoneLevel(zone);
        // A zone's level only rises; an equal or weaker hit changes nothing until Repair clears
        // the levels.
        if (cur >= 6 || cur >= level)
            return;
        // Fires every level passed on the way, so a jump from 0 to 2 sends the inputs of levels 1
        // and 2. The level is stored even when there is no sequence to receive them.
        for (int l = cur + 1; l <= level; ++l)
            FireInto(sequence, kLevelKeys[l - 1], t);
        // Each zone has 3 bits, so ten zones fit in 30. For zone 3 the shift is 9: the mask clears
        // 0xE00 and level 2 is stored as 0x400.
        fZoneLevels = (fZoneLevels & ~(7u << (3 * zone))) | (uint32_t(level) << (3 * zone));
    }
}

// Levels of 0.2 or less are ignored. Shocks do not add up: the stronger of the old and new one
// stays, at most 1.
void DamageVehicle::AddShock(float level)
{
    if (fSpecs.shockDecayTime > 0.0f && level > 0.2f)
        fShock = std::min(std::max(fShock, level), 1.0f);
}

void DamageVehicle::AddShockImpulse(float impulse)
{
    const float mass = OwnMass();
    // Impulse over mass is a change of speed, which the scale turns into a shock level: 6000 on
    // 1500 with a scale of 8 gives 0.5.
    if (impulse > 0.0f && fSpecs.shockImpulseScale > 0.0f && mass > 0.0f)
        AddShock(impulse / mass / fSpecs.shockImpulseScale);
}

// Derived classes call this first and then clear their own state. LoadAttachments and
// UnloadAttachments also call it, so both of them wipe the vehicle's damage.
void DamageVehicle::Repair()
{
    if (fAttachments != nullptr)
        fAttachments->ResetDeformation();
    if (fRenderable != nullptr)
        if (IModel* model = FindOn<IModel>(TableOf(Behavior::GetOwner())))
            model->ReleaseChildren();
    fBrokenLights = fDamagedLights = fBrokenWindows = fDamagedWindows = 0;
    fZoneLevels = 0;
    fShock = 0.0f;
    fDamage = 0.0f;
    ISimable* owner = GetOwnerSimable();
    if (EventSequencer::IEngine* engine = owner != nullptr ? owner->GetSequencerEngine() : nullptr)
        engine->Input(kRepairKey, SimTime(), 0, kSequenceMode);
    if (IEngineDamage* engine = FindOn<IEngineDamage>(TableOf(Behavior::GetOwner())))
        engine->Repair();
    if (IArticulatedVehicle* articulated = FindOn<IArticulatedVehicle>(TableOf(Behavior::GetOwner()))) {
        if (IVehicle* towed = articulated->GetTrailer()) {
            IDamageable* damage = nullptr;
            // The towed vehicle is repaired through its own damage interface; the comparison with
            // `this` prevents endless recursion should the query lead back here.
            if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(towed), &damage) && damage != this)
                damage->Repair();
        }
    }
}

float DamageVehicle::GetHealth() const { return std::clamp(1.0f - fDamage, 0.0f, 1.0f); }

// Jumps straight to full damage, bypassing toughness and the enable flag. The test keeps a vehicle
// that is already destroyed from being announced again.
void DamageVehicle::Destroy()
{
    if (fDamage < 1.0f) {
        fDamage = 1.0f;
        IDamageNotices::Get().VehicleDestroyed(OwnHandle());
    }
}

// The stored levels are hidden, not lost, while visual damage is off.
uint32_t DamageVehicle::GetZoneLevels() const { return IsVisualDamageEnabled() ? fZoneLevels : 0u; }

// A destroyed vehicle reports every light as broken, whatever the mask; the stored bits are not
// changed for that.
bool DamageVehicle::IsLightBroken(uint32_t mask) const { return IsDestroyed() || (fBrokenLights & mask) != 0; }
bool DamageVehicle::IsLightDamaged(uint32_t mask) const { return IsDestroyed() || (fDamagedLights & mask) != 0; }

namespace {
void SetBits(uint32_t* word, uint32_t mask, bool on) { *word = on ? (*word | mask) : (*word & ~mask); }
} // namespace

// Ignored while visual damage is off, for clearing as well as setting. The three setters that
// follow keep the same rule.
void DamageVehicle::SetLightBroken(uint32_t mask, bool on)
{
    if (IsVisualDamageEnabled())
        SetBits(&fBrokenLights, mask, on);
}
void DamageVehicle::SetLightDamaged(uint32_t mask, bool on)
{
    if (IsVisualDamageEnabled())
        SetBits(&fDamagedLights, mask, on);
}
void DamageVehicle::SetWindowBroken(uint32_t mask, bool on)
{
    if (IsVisualDamageEnabled())
        SetBits(&fBrokenWindows, mask, on);
}
void DamageVehicle::SetWindowDamaged(uint32_t mask, bool on)
{
    if (IsVisualDamageEnabled())
        SetBits(&fDamagedWindows, mask, on);
}

// Ends with state 0, so calling it before a pending unload has run cancels that unload and keeps
// the existing system.
void DamageVehicle::LoadAttachments()
{
    fAttachmentState = 1;
    if (fAttachments == nullptr && fSpecs.attachmentsEnabled) {
        CreateAttachments();
        if (fAttachments != nullptr)
            Repair();
    }
    fAttachmentState = 0;
}

void DamageVehicle::UnloadAttachments()
{
    // Repaired now, while the damage system still exists to reset its deformation; the deletion
    // waits for OnTask.
    Repair();
    fAttachmentState = 2;
}

bool DamageVehicle::GetDynamicData(EventSys::DynamicData* out) const
{
    if (out == nullptr)
        return false;
    *out = EventSys::DynamicData{};
    // fLastContact is the point OnCollision stored for the vehicle's latest collision that passed
    // its early checks.
    out->position = bVector4{fLastContact.x, fLastContact.y, fLastContact.z, 1.0f};
    out->activator = OwnHandle();
    return true;
}

// A mask of 0 never holds and one with all bits set always does; otherwise one matching bit is
// enough. Mask 0x12, for example, holds when the other object is a vehicle (0x10) or when there is
// neither another object nor a partner (0x2).
bool DamageVehicle::ConditionHolds(const Condition& c, ISimable* partner, ISimable* other)
{
    if (c.mask == 0)
        return false;
    if (c.mask == 0xFFFFFFFFu)
        return true;
    const uint32_t m = c.mask;
    // The player bit asks about the object hit, failing that the partner, and failing both the
    // vehicle itself.
    ISimable* asked = other != nullptr ? other : (partner != nullptr ? partner : c.own);
    if ((m & 0x1u) && asked != nullptr && asked->IsPlayer())
        return true;
    const bool someone = other != nullptr || partner != nullptr;
    if ((m & 0x4u) && someone)
        return true;
    if ((m & 0x2u) && !someone)
        return true;
    if ((m & 0x8u) && c.heavy)
        return true;
    if ((m & 0x10u) && c.otherKind == kSimableVehicle)
        return true;
    if ((m & 0x20u) && c.otherKind == kSimableSmackable)
        return true;
    if ((m & 0x40u) && c.impactKind == 2)
        return true;
    if ((m & 0x80u) && c.impactKind == 3)
        return true;
    if ((m & 0x100u) && c.impactKind == 1)
        return true;
    return false;
}

// Filters one collision record and restates it from this vehicle's side for OnImpact. The order
// matters: the damage system receives the record before the speed and condition filters, shock is
// added after the speed test, and the include and exclude conditions decide only about OnImpact.
void DamageVehicle::OnCollision(const Sim::Collision::Info& record)
{
    const HSIMABLE own = OwnHandle();
    const bool sideA = record.body1 == own;
    const bool sideB = !sideA && record.body2 == own;
    const uint32_t kind = record.Kind();

    ISimable* other = nullptr;
    // Only kind 1 has a second object to look up; for other kinds `other` stays null, and the
    // later steps allow for it.
    if (kind == 1) {
        const HSIMABLE otherHandle = sideA ? record.body2 : record.body1;
        other = otherHandle != 0 ? UCOM::FindObjectByHandle(otherHandle) : nullptr;
    }
    if (other != nullptr && other->GetSimableType() == kSimableSmackable) {
        if (const IBody* body = FindOnSimable<IBody>(other)) {
            const Attrib::Instance& a = body->GetAttributes();
            const Attrib::Collection* c = a.GetCollection();
            const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
            const auto* layout = static_cast<const uint8_t*>(a.GetLayout());
            const uint32_t size = cls != nullptr ? cls->GetLayoutSize() : 0;
            // Either byte being nonzero drops the collision for everything, the damage system
            // included. Each index is checked against the layout size first.
            if (layout != nullptr && ((size > 12 && layout[12] != 0) || (size > 29 && layout[29] != 0)))
                return;
        }
    }

    // The damage system sees every collision within its viewing distance.
    if (fAttachments != nullptr && IsVisualDamageEnabled()) {
        const PhysicsObject* owner = Behavior::GetOwner();
        const float d = owner == nullptr || Sim::IsFocusObject(own) ? 0.0f : Sim::DistanceToFocus(owner->GetPosition());
        if (fSpecs.effectsRange <= 0.0f || fSpecs.effectsRange >= d)
            fAttachments->OnCollision(record);
    }

    const DamageSpecs::Control& control = fSpecs.control;
    // An include mask of 0 can never hold and an exclude mask of all ones always does, so nothing
    // could pass. Leaving here also skips the shock.
    if (control.include == 0 || control.exclude == 0xFFFFFFFFu)
        return;
    // These words of the record hold floats as raw bits; bit_cast reinterprets them, where a
    // numeric conversion would give nonsense. velocityPad and rest[0] below are read the same way.
    const bVector3 relative{std::bit_cast<float>(record.unread0[0]), std::bit_cast<float>(record.unread0[1]),
                            std::bit_cast<float>(record.unread0[2])};
    const float s = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
    // Collisions with a relative speed below 1 cause neither shock nor impact.
    if (s < 1.0f)
        return;
    const float m = OwnMass();
    const float changeA = std::bit_cast<float>(record.velocityPad);
    const float changeB = std::bit_cast<float>(record.rest[0]);
    float impulse = m * changeA;
    if (kind == 1) {
        AddShockImpulse(record.impact);
        // Between two objects the impulse is twice the mass times this side's own value: mass 1500
        // and a value of 3 give 9000, against 4500 for other kinds.
        impulse = 2.0f * (sideB ? m * changeB : impulse);
    }
    if (!sideA && !sideB)
        return;
    const bVector3 point = sideA ? record.contact1 : record.contact2;
    // The record's normal is given for side A, so side B takes the opposite one. ClassifyZone
    // depends on this sign to recognise corners, top and bottom.
    const bVector3 normal = sideA ? record.normal : record.normal * -1.0f;
    // Despite their names, velocity1 and velocity2 are used as a position here: GetDynamicData
    // hands the stored value out as one. It is kept even if the conditions below refuse the
    // impact.
    fLastContact = sideA ? record.velocity1 : record.velocity2;
    const uint32_t surface = sideA ? record.contactPad : record.rest[4];
    const bool ownFlag = (record.kindFlags & (sideA ? 0x20u : 0x08u)) != 0;

    const int otherKind = other != nullptr ? other->GetSimableType() : 0;
    IRigidBody* otherBody = other != nullptr ? other->GetRigidBody() : nullptr;
    const float otherMass = otherBody != nullptr ? otherBody->GetMass() : 0.0f;
    if (otherKind == kSimableVehicle && !ownFlag && m > 0.0f && !fSpecs.massRatio.IsEmpty())
        impulse *= fSpecs.massRatio.GetValue(otherMass / m);

    // Include everything and exclude nothing is the open setting, so the partner lookup and both
    // condition tests are skipped.
    if (!(control.include == 0xFFFFFFFFu && control.exclude == 0)) {
        // The partner recorded on the other object's model (the own model without another object),
        // unless it was recorded within the cooldown.
        ISimable* partner = nullptr;
        ISimable* asked = other != nullptr ? other : GetOwnerSimable();
        if (const IModel* model = asked != nullptr ? FindSibling<IModel>(asked) : nullptr) {
            const HSIMABLE handle = model->GetPartnerHandle();
            // With a cooldown of 2 and a partner recorded at time 10, the partner is ignored at 11
            // and counts from 12 on.
            if (handle != 0 && !(control.cooldown > SimTime() - model->GetPartnerTime()))
                partner = UCOM::FindObjectByHandle(handle);
        }
        const bool heavy = otherKind == kSimableSmackable && (ownFlag || otherMass > 2000.0f);
        const Condition include{control.include, GetOwnerSimable(), heavy, otherKind, kind};
        const Condition exclude{control.exclude, GetOwnerSimable(), heavy, otherKind, kind};
        // The include mask must hold and the exclude mask must not, so exclusion wins when both
        // match.
        if (!ConditionHolds(include, partner, other) || ConditionHolds(exclude, partner, other))
            return;
    }
    OnImpact(point, normal, impulse, s, surface, other);
}

// ---- DamageRacer ----

DamageRacer::DamageRacer(const BehaviorParams& params, size_t extraInterfaces)
    : DamageVehicle(params, 2 + extraInterfaces), ISpikeable(TableOf(params.owner)), IWheelDamage(TableOf(params.owner))
{
    fChassis = FindOn<IChassis>(TableOf(params.owner));
    // The lists hold a plain pointer to this object, so the destructor has to take it out of them.
    SpikeableList::Add(DAMAGE_LIST_ALL, this);
    WheelDamageList::Add(DAMAGE_LIST_ALL, this);
}

DamageRacer::~DamageRacer()
{
    WheelDamageList::RemoveEverywhere(this);
    SpikeableList::RemoveEverywhere(this);
}

bool DamageRacer::IsVisualDamageEnabled() const { return DataInt(kDamageOptionValue) != 0; }

bool DamageRacer::IsLightBroken(uint32_t mask) const
{
    // With the option off, even a destroyed racer shows no broken lights, because the base's
    // answer is not asked.
    return IsVisualDamageEnabled() && DamageVehicle::IsLightBroken(mask);
}

void DamageRacer::OnBehaviorChange(uint32_t mechanic)
{
    DamageVehicle::OnBehaviorChange(mechanic);
    // The chassis comes from the suspension mechanic, so the cached pointer is renewed when that
    // one changes.
    if (mechanic == GetBehaviorMechanics().suspension)
        fChassis = FindOn<IChassis>(TableOf(Behavior::GetOwner()));
}

void DamageRacer::OnTaskSimulate(float dt)
{
    if (fChassis != nullptr) {
        // Tire states are 0 intact, 1 punctured and losing air, 2 blown. Only punctured tires with
        // time left count down here, and the change to 2 is announced.
        for (int w = 0; w < 4; ++w) {
            const size_t i = size_t(w);
            if (fTireState[i] != 1 || !(fDeflation[i] > 0.0f))
                continue;
            fDeflation[i] -= dt;
            if (fDeflation[i] < 0.0f) {
                fTireState[i] = 2;
                fDeflation[i] = 0.0f;
                IDamageNotices::Get().TireBlown(OwnHandle(), w);
            }
        }
    }
    DamageVehicle::OnTaskSimulate(dt);
}

void DamageRacer::Repair()
{
    DamageVehicle::Repair();
    fDeflation.fill(0.0f);
    fTireState.fill(0);
    fWheelDamage.fill(0);
}

int DamageRacer::GetTireState(int wheel) const
{
    if (wheel < 0 || wheel >= 4)
        return 0;
    ISimable* owner = GetOwnerSimable();
    IPlayer* player = owner != nullptr ? owner->GetPlayer() : nullptr;
    // While the player's speed breaker is on, tires read as intact. The stored state is untouched
    // and CountBlownTires still counts it.
    if (player != nullptr && player->IsSpeedBreakerOn())
        return 0;
    return fTireState[size_t(wheel)];
}

int DamageRacer::CountBlownTires() const { return int(std::count(fTireState.begin(), fTireState.end(), uint8_t(2))); }

void DamageRacer::PunctureTire(int wheel)
{
    // Only an intact tire can be punctured, so a second spike neither restarts the deflation time
    // nor repeats the announcement.
    if (wheel < 0 || wheel >= 4 || fTireState[size_t(wheel)] != 0)
        return;
    fTireState[size_t(wheel)] = 1;
    fDeflation[size_t(wheel)] = kDeflationTime;
    IDamageNotices::Get().TirePunctured(OwnHandle(), wheel);
}

int DamageRacer::CountDamagedWheels() const
{
    return int(std::count(fWheelDamage.begin(), fWheelDamage.end(), uint8_t(1)));
}

void DamageRacer::DamageWheel(int wheel)
{
    if (wheel >= 0 && wheel < 4)
        fWheelDamage[size_t(wheel)] = 1;
}

// ---- DamageBoss ----

DamageBoss::DamageBoss(const BehaviorParams& params) : DamageRacer(params) {}

// Requests the final wreck once health is gone. It only records a request, because the forces need
// the step length known in OnTaskSimulate. Once that sequence has started, further hits change
// nothing until Repair.
void DamageBoss::OnImpact(const bVector3& contactPoint, const bVector3& normal, float impulse, float speed,
                          uint32_t surface, ISimable* other)
{
    DamageVehicle::OnImpact(contactPoint, normal, impulse, speed, surface, other);
    IRigidBody* body = GetBody();
    if (GetHealth() > 0.0f || fState != kNone || body == nullptr)
        return;
    // Above a speed of 8 the car is spun first; below that it is pushed over directly, along the
    // direction stored next.
    if (body->GetSpeed() > 8.0f) {
        fRequest = kSpinning;
        return;
    }
    fDirection = normal;
    bVector3 f{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&f);
    // A normal more than about 35 degrees away from the car's long axis (cosine below 0.82) is
    // reversed; one closer to the axis is kept.
    if (std::fabs(normal.x * f.x + normal.y * f.y + normal.z * f.z) < 0.82f)
        fDirection = normal * -1.0f;
    fRequest = kPushed;
}

// Runs the boss's wreck as a state sequence, one transition per call: none to spinning or pushed,
// then done. Done lasts until Repair. Forces are divided by dt so that one step gives a fixed
// change of velocity: 1.1 × 1500 / 0.05 = 33000, which over 0.05 on a mass of 1500 is 1.1 again.
void DamageBoss::OnTaskSimulate(float dt)
{
    IRigidBody* body = GetBody();
    const auto normalised = [](const bVector3& v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return l > 0.0f ? v * (1.0f / l) : v;
    };
    // Gives the centre of mass in world space, or the body's origin when it has none. It uses
    // `body` unchecked, so it may be called only inside the branch below.
    const auto centre = [body]() {
        bVector3 com{0.0f, 0.0f, 0.0f};
        if (const bVector3* local = body->GetCenterOfMass())
            com = *local;
        body->LocalToWorld(&com, true);
        return com;
    };
    if (body != nullptr && dt > 0.0f) {
        bVector3 inertia{0.0f, 0.0f, 0.0f};
        body->GetInertia(&inertia);
        bVector3 a{0.0f, 0.0f, 0.0f};
        body->GetAngularVelocity(&a);
        bVector3 f{0.0f, 0.0f, 0.0f};
        body->GetForwardVector(&f);
        const float mass = body->GetMass();
        if (fState == kSpinning) {
            const bVector3 v = *body->GetLinearVelocity();
            const bVector3 u = normalised(v);
            // True when the car travels within about 3 degrees of exactly sideways, the moment
            // chosen to tip it.
            if (std::fabs(u.x * f.x + u.y * f.y + u.z * f.z) < 0.05f) {
                const bVector3 d = normalised(fDirection);
                // fDirection now holds the velocity at the start of the spin, so the lift acts 5
                // units behind the centre along the travel and tips the car that way. The torque
                // takes away 95% of the yaw rate, 6 becoming 0.3.
                body->AddForceAtPoint(bVector3{0.0f, 1.1f * mass / dt, 0.0f}, centre() - d * 5.0f);
                body->AddTorque(bVector3{0.0f, -0.95f * a.y * inertia.y / dt, 0.0f});
                fState = fRequest = kDone;
                fTimer = 0.0f;
            } else if (fTimer > 3.0f) {
                fState = fRequest = kDone;
                fTimer = 0.0f;
            }
        } else if (fState == kPushed) {
            const bVector3 d = normalised(fDirection);
            // The lift is weaker, 1.3 against 2.0, when the push direction points against the
            // car's forward axis.
            const float k = d.x * f.x + d.y * f.y + d.z * f.z < 0.0f ? 1.3f : 2.0f;
            body->AddForceAtPoint(bVector3{0.0f, k * mass / dt, 0.0f}, centre() + d * 5.0f);
            fState = fRequest = kDone;
            fTimer = 0.0f;
        } else if (fState == kNone && fRequest == kSpinning) {
            // Adds about 6 of yaw rate in one step, in the direction the car already turns, so the
            // spin is reinforced and not cancelled.
            body->AddTorque(bVector3{0.0f, (a.y < 0.0f ? -6.0f : 6.0f) * inertia.y / dt, 0.0f});
            fDirection = *body->GetLinearVelocity();
            fState = kSpinning;
            fTimer = 0.0f;
        } else if (fState == kNone && fRequest == kPushed) {
            fState = kPushed;
            fTimer = 0.0f;
        }
    }
    fTimer += dt;
    DamageRacer::OnTaskSimulate(dt);
}

void DamageBoss::Repair()
{
    DamageRacer::Repair();
    fState = fRequest = kNone;
}

// ---- DamageCopCar ----

DamageCopCar::DamageCopCar(const BehaviorParams& params) : DamageVehicle(params)
{
    // A second task besides the base's attachment task; OnTask tells the two apart by their ids.
    fRollOverTask = AddTask(PhysicsObject::kTaskPhase, 0.1f, 0.0f, Sim::TASK_PER_FRAME);
}

DamageCopCar::~DamageCopCar() { RemoveTask(fRollOverTask); }

void DamageCopCar::Repair()
{
    DamageVehicle::Repair();
    fRollOverTime = 0.0f;
}

bool DamageCopCar::OnTask(int32_t task, float dt)
{
    if (task != fRollOverTask || task == 0)
        return DamageVehicle::OnTask(task, dt);
    IVehicle* vehicle = GetVehicle();
    // Handled without touching fRollOverTime, so a pause or cinematic freezes the count and does
    // not restart it.
    if (IsDestroyed() || (vehicle != nullptr && vehicle->IsDisabled()) || CinematicRunning() || IsPaused())
        return true;
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    IChassis* chassis = FindOn<IChassis>(table);
    ICollisionBody* collision = FindOn<ICollisionBody>(table);
    IRigidBody* body = GetBody();
    if (chassis == nullptr || collision == nullptr || body == nullptr || !collision->IsInWorld())
        return true;
    bool rolled = false;
    // With every wheel on the ground the car is not rolled, whatever its tilt.
    if (chassis->GetNumWheelsOnGround() != chassis->GetNumWheels()) {
        bVector3 up{0.0f, 0.0f, 0.0f}, ground{0.0f, 0.0f, 0.0f};
        body->GetUpVector(&up);
        collision->GetGroundNormal(&ground);
        // Both tilts must exceed 60 degrees (cosine below 0.5), against the ground and against the
        // vertical. On a 70-degree bank up.y is about 0.34, but a car lying along the bank has a
        // ground product near 1 and is not counted.
        if (up.x * ground.x + up.y * ground.y + up.z * ground.z < 0.5f && up.y < 0.5f) {
            fRollOverTime += dt;
            rolled = true;
        } else {
            // One check that finds the car upright starts the time again, so only an unbroken roll
            // reaches kRollOverTime.
            fRollOverTime = 0.0f;
        }
    } else {
        fRollOverTime = 0.0f;
    }
    if (fRollOverTime > kRollOverTime)
        Destroy();
    // A rolled car whose model's partner is the first human's car is destroyed at once.
    if (rolled && !IsDestroyed()) {
        const IModel* model = FindOn<IModel>(table);
        // The partner's time is not looked at here, unlike the cooldown in OnCollision, so an old
        // contact counts as well.
        ISimable* partner = model != nullptr ? UCOM::FindObjectByHandle(model->GetPartnerHandle()) : nullptr;
        IVehicle* human = PlayerVehicle();
        if (partner != nullptr && human != nullptr && human->GetSimable() == partner)
            Destroy();
    }
    return true;
}

// ---- DamageHeli ----

void DamageHeli::Reset()
{
    DamageVehicle::Reset();
    fWords[0] = fWords[1] = 0;
}
