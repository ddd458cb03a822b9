/*
 * Hides, wakes, kills and breaks up objects in the world, plays effects on them and sets off
 * explosions. Create methods read the record and the context and post an event; the destructor
 * then resolves the stored handle and acts, or does nothing if the object is gone. Both explosion
 * events end in SpawnExplosion, which checks the values first, and both fragments and smackables
 * use FillSmackableParams to describe the object that the physics is to create. The field lists at
 * the end must follow the read order of the Create methods.
 */
#include "game/engine/events/catalogue/WorldObjectEvents.h"

#include "game/core/math/bQuaternion.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/public/IPhysics.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <iterator>

using namespace EventTargets;

namespace {

constexpr uint32_t kEffectClass = 0xEBCEE74C;
// The hashes are formed at compile time and belong in pairs: the Params key goes into a record's
// typeKey to say which layout it has, and the Class key tells CreatePhysicsObject what to make. A
// record must be passed with its own class.
constexpr uint32_t kExplosionParamsKey = UCrc32::Constant("ExplosionParams");
constexpr uint32_t kSmackableParamsKey = UCrc32::Constant("SmackableParams");
constexpr uint32_t kExplosionClass = UCrc32::Constant("Explosion");
constexpr uint32_t kSmackableClass = UCrc32::Constant("Smackable");
// Put on a trigger by ESpawnSmackable when its model is hidden or already owned, or when creating
// the object fails.
constexpr uint32_t kTriggerNoSpawn = 0x100;

// Relies on the row v3 holding the translation. The code below that builds matrices writes
// positions to the same row, with 1 as its fourth value.
bVector3 Translation(const bMatrix4& m) { return bVector3{m.v3.x, m.v3.y, m.v3.z}; }
bVector3 Xyz(const bVector4& v) { return bVector3{v.x, v.y, v.z}; }

// Spawns the explosion when its values allow it.
void SpawnExplosion(const bVector3& position, float speed, float radius, float startRadius, bool effectThis,
                    bool doesDamage, bool includePlayers, bool excludeVehicles, bool excludeSmackables, HMODEL model)
{
    // The tick step is the one in force when the event runs, not when it was posted. A rejected
    // explosion is dropped without a message.
    if (!ExplosionAllowed(speed, radius, startRadius, Sim::GetTickStep()))
        return;
    // The record lives on the stack and points both to itself and to the caller's position, so it
    // is valid only until this function returns.
    Sim::ExplosionParams params{};
    params.typeKey = kExplosionParamsKey;
    params.self = &params;
    params.position = &position;
    params.speed = speed;
    params.radius = radius;
    params.startRadius = startRadius;
    params.model = model;
    params.effectThis = effectThis ? 1 : 0;
    params.doesDamage = doesDamage ? 1 : 0;
    params.affectedKinds = ExplosionAffectedKinds(includePlayers, excludeVehicles, excludeSmackables);
    Seam<IPhysics>::Get().CreatePhysicsObject(kExplosionClass, &params);
}

// Fills a "SmackableParams" record in place (the record points to itself).
void FillSmackableParams(Sim::SmackableParams& params, const bMatrix4& matrix, const void* source, uint32_t value1,
                         uint32_t value2, uint32_t flag0, uint32_t flag1, uint32_t flag2, uint32_t flag3)
{
    // Clears the record first, so that fields not set below keep no old values. It is filled in
    // place and not returned by value because of the self pointer: a copy would still point to the
    // original's address.
    params = Sim::SmackableParams{};
    params.typeKey = kSmackableParamsKey;
    params.self = &params;
    params.matrix = matrix;
    params.source = source;
    params.value1 = value1;
    params.value2 = value2;
    params.flags[0] = flag0;
    params.flags[1] = flag1;
    params.flags[2] = flag2;
    params.flags[3] = flag3;
}

} // namespace

// Accepts an explosion that grows from startRadius to a larger radius and whose radius / speed
// lies between two ticks and 30 seconds, both ends included. Radius 10 at speed 5 lasts 2 seconds
// and passes; radius 100 at speed 3 would last 33.3 seconds and fails. With a tick of 1/60 second
// the lower bound is 1/30 second.
bool ExplosionAllowed(float speed, float radius, float startRadius, float tickStep)
{
    // The comparisons are negated so that NaN, for which each of them is false, is rejected as
    // well. Passing them also guarantees that the division below has a positive divisor.
    if (!(radius > 0.0f) || !(speed > 0.0f) || !(startRadius < radius))
        return false;
    const float duration = radius / speed;
    return duration <= 30.0f && duration >= 2.0f * tickStep;
}

// Builds a bit mask in which 4 stands for players, 2 for vehicles and 1 for smackables. Players
// must be asked for, while the other two are in unless excluded: including players and excluding
// vehicles gives 7 without 2, which is 5. Excluding both without players gives 0.
uint32_t ExplosionAffectedKinds(bool includePlayers, bool excludeVehicles, bool excludeSmackables)
{
    uint32_t kinds = includePlayers ? 7u : 3u;
    if (excludeVehicles)
        kinds &= ~2u;
    if (excludeSmackables)
        kinds &= ~1u;
    return kinds;
}

EHideObject::~EHideObject()
{
    if (IModel* model = UCOM::FindModelByHandle(fModel))
        model->Hide();
}

EHidePart::~EHidePart()
{
    if (IModel* model = UCOM::FindModelByHandle(fModel))
        model->HidePart(fPartName);
}

EKillObject::~EKillObject()
{
    // Acts on the activator's handle, and does nothing if that object no longer exists.
    if (ISimable* object = Resolve(fActivator))
        object->Kill();
}

EWakeObject::~EWakeObject()
{
    IModel* model = UCOM::FindModelByHandle(fModel);
    if (model == nullptr)
        return;
    // A scenery model is woken through its own interface and the search ends there. For other
    // models the owner is woken, but only if it is a vehicle.
    if (ISceneryModel* scenery = Find<ISceneryModel>(model)) {
        scenery->Wake();
        return;
    }
    UCOM::Object* owner = model->GetModelOwner();
    if (IVehicle* car = FindOn<IVehicle>(owner))
        car->Wake();
}

EProcessObjectStimulus::~EProcessObjectStimulus()
{
    if (ISimable* object = Resolve(fHandle))
        object->ProcessStimulus(fStimulus);
}

EEnableCollisionGeometry::~EEnableCollisionGeometry()
{
    if (ICollisionBody* body = ResolveAs<ICollisionBody>(fActivator))
        body->SetGeometryFlag(fName, fEnable == 1);
}

EEnableModeling::~EEnableModeling()
{
    ICollisionBody* body = ResolveAs<ICollisionBody>(fActivator);
    if (body == nullptr)
        return;
    if (fEnable != 0)
        body->ResumeModeling();
    else
        body->SuspendModeling();
}

EPlayObjectEffect::EPlayObjectEffect(uint32_t effect, uint32_t position, float intensity, uint32_t id,
                                     int16_t tracking, int16_t force, HMODEL model, const bVector4& vector2)
    : EventSys::Event(sizeof(EPlayObjectEffect)), fEffect(effect), fPosition(position), fIntensity(intensity), fID(id),
      fTracking(tracking), fForce(force), fModel(model), fVector2(vector2)
{
}

// Works out a position and direction in world space, then takes one of two routes: without an id
// the effect is spawned free of the model, and with an id it is attached to the model. An unknown
// effect or a missing model ends the event before either.
EPlayObjectEffect::~EPlayObjectEffect()
{
    const Attrib::Collection* effect = Attrib::FindCollection(kEffectClass, fEffect);
    IModel* model = UCOM::FindModelByHandle(fModel);
    // A hidden model shows no effect unless fForce is set.
    if (effect == nullptr || model == nullptr || (fForce == 0 && model->IsHidden()))
        return;
    // The intensity travels as the length of the direction vector, so it is limited to 0 to 1
    // first: 1.7 counts as 1, and a negative value as 0.
    const float intensity = std::clamp(fIntensity, 0.0f, 1.0f);
    bVector3 direction{0.0f, intensity, 0.0f};
    bMatrix4 transform;
    model->GetTransform(&transform);
    bVector3 position = Translation(transform);
    // A non-zero fPosition names an attach point, whose offset and direction are stored in the
    // model's own space and so need the model's transform. If the model has no such point, nothing
    // is played; there is no fallback to the model's origin.
    if (fPosition != 0) {
        const ModelNode* point = FindChildByKey(model->GetAttachPoints(), fPosition);
        if (point == nullptr)
            return;
        bTransformPoint(&point->offset, &transform, &position);
        bRotateVector(&point->direction, &transform, &direction);
        direction = direction * intensity;
    }
    // An effect without an id is not attached, so EStopObjectEffect, which ignores id 0, has no
    // way to stop it.
    if (fID == 0) {
        const uint32_t* key = model->GetKey();
        Seam<IPhysics>::Get().SpawnEffect(effect, position, bVector4{1.0f, 1.0f, 1.0f, 1.0f}, direction,
                                          model->GetWorldID(), key != nullptr ? *key : 0, nullptr, 0);
        return;
    }
    // A tracking effect is handed over in model space, so the world values go back through the
    // inverse. For an unrotated model at (10, 0, 0), the world position (11, 0, 0) becomes (1, 0,
    // 0). The temporary keeps the input of each transform apart from its output.
    if (fTracking != 0) {
        bMatrix4 inverse;
        bInvertRigidMatrix(&inverse, &transform);
        bVector3 local;
        bTransformPoint(&position, &inverse, &local);
        position = local;
        bRotateVector(&direction, &inverse, &local);
        direction = local;
    }
    // The last argument has to match the space prepared above: true goes with model space, false
    // with world space.
    model->AttachEffect(fID, effect, position, direction, fTracking != 0);
}

EStopObjectEffect::~EStopObjectEffect()
{
    IModel* model = UCOM::FindModelByHandle(fModel);
    // Id 0 means an effect that was never attached under an id, so there is nothing to look for.
    if (model != nullptr && fID != 0)
        model->StopEffect(fID);
}

EStopObjectEffects::~EStopObjectEffects()
{
    if (IModel* model = UCOM::FindModelByHandle(fModel))
        model->StopAllEffects();
}

ESpawnExplosion::ESpawnExplosion(uint32_t position, float speed, float radius, float startRadius, uint8_t effectThis,
                                 uint8_t doesDamage, uint8_t includePlayers, uint8_t excludeVehicles,
                                 uint8_t excludeSmackables, HMODEL model)
    : EventSys::Event(sizeof(ESpawnExplosion)), fPosition(position), fSpeed(speed), fRadius(radius),
      fStartRadius(startRadius), fEffectThis(effectThis), fDoesDamage(doesDamage), fIncludePlayers(includePlayers),
      fExcludeVehicles(excludeVehicles), fExcludeSmackables(excludeSmackables), fModel(model)
{
}

ESpawnExplosion::~ESpawnExplosion()
{
    IModel* model = UCOM::FindModelByHandle(fModel);
    if (model == nullptr)
        return;
    bMatrix4 transform;
    model->GetTransform(&transform);
    bVector3 position = Translation(transform);
    // As with effects, an attach point that is named but missing cancels the explosion; with
    // fPosition at 0 it happens at the model's origin.
    if (fPosition != 0) {
        const ModelNode* point = FindChildByKey(model->GetAttachPoints(), fPosition);
        if (point == nullptr)
            return;
        bTransformPoint(&point->offset, &transform, &position);
    }
    // The byte flags become bools here, so any non-zero value counts as set.
    SpawnExplosion(position, fSpeed, fRadius, fStartRadius, fEffectThis != 0, fDoesDamage != 0, fIncludePlayers != 0,
                   fExcludeVehicles != 0, fExcludeSmackables != 0, fModel);
}

ESpawnWorldExplosion::ESpawnWorldExplosion(const bVector3& position, float speed, float radius, float startRadius,
                                           uint32_t effectThis, uint32_t doesDamage, uint32_t includePlayers,
                                           uint32_t excludeVehicles, uint32_t excludeSmackables)
    : EventSys::Event(sizeof(ESpawnWorldExplosion)), fPositionData(position), fSpeed(speed), fRadius(radius),
      fStartRadius(startRadius), fEffectThis(effectThis), fDoesDamage(doesDamage), fIncludePlayers(includePlayers),
      fExcludeVehicles(excludeVehicles), fExcludeSmackables(excludeSmackables)
{
}

ESpawnWorldExplosion::~ESpawnWorldExplosion()
{
    // The stored position uses a different axis order from the world: (1, 2, 3) becomes (-2, 3,
    // 1). The conversion is made here only, so fPositionData stays as the record had it.
    const bVector3 world{-fPositionData.y, fPositionData.z, fPositionData.x};
    // The last argument, 0, stands for no model, since this explosion belongs to a place and not
    // to an object.
    SpawnExplosion(world, fSpeed, fRadius, fStartRadius, fEffectThis != 0, fDoesDamage != 0, fIncludePlayers != 0,
                   fExcludeVehicles != 0, fExcludeSmackables != 0, 0);
}

ESpawnFragment::ESpawnFragment(uint32_t heirarchyName, uint32_t fragmentModel, uint32_t attributeName,
                               uint32_t jointName, uint32_t detachedCheck, float inheritVelocity, const Flags& flags,
                               HMODEL model, const bVector4& linearVelocity, const bVector4& angularVelocity)
    : EventSys::Event(sizeof(ESpawnFragment)), fHeirarchyName(heirarchyName), fFragmentModel(fragmentModel),
      fAttributeName(attributeName), fJointName(jointName), fDetachedCheck(detachedCheck),
      fInheritVelocity(inheritVelocity), fFlags(flags), fModel(model), fLinearVelocity(linearVelocity),
      fAngularVelocity(angularVelocity)
{
}

// Breaks a part off a model. It first checks that the part may come off, creates the part object,
// and places a physics object or a one-shot packet at its world position. The original is hidden
// only after that has succeeded, and velocity and an optional joint follow at the end. The steps
// depend on this order.
ESpawnFragment::~ESpawnFragment()
{
    IModel* model = UCOM::FindModelByHandle(fModel);
    if (model == nullptr)
        return;
    const Flags& f = fFlags;
    // Unless forced, the model must offer the part, either among its normal parts or among the
    // alternative ones as altPartSlots says. The hide step below uses the same choice.
    if (f.force == 0) {
        const bool offered = f.altPartSlots != 0 ? model->HasAltPart(fHeirarchyName) : model->HasPart(fHeirarchyName);
        if (!offered)
            return;
    }
    // A zero fDetachedCheck makes the test active: a part that is already detached is then not
    // spawned a second time. A non-zero value allows the repeat.
    if (fDetachedCheck == 0 && model->GetDetachedPart(fHeirarchyName) != nullptr)
        return;
    UCOM::Object* partObject = model->CreatePartObject(fHeirarchyName, fFragmentModel, fAttributeName);
    IPartObject* part = FindOn<IPartObject>(partObject);
    if (part == nullptr)
        return;
    const IPartObject::TransformRecord* placement = part->GetTransformRecord();
    // Without a placement the fragment has no position, so the part object just created is
    // released before leaving.
    if (placement == nullptr) {
        part->Release();
        return;
    }
    bMatrix4 partMatrix;
    bQuaternionToMatrix(&placement->rotation, &partMatrix);
    partMatrix.v3 = bVector4{placement->position.x, placement->position.y, placement->position.z, 1.0f};
    bMatrix4 modelMatrix;
    model->GetTransform(&modelMatrix);
    bMatrix4 world;
    // The placement is relative to the model, so the part's matrix is combined with the model's to
    // give the world matrix; the part comes first, and swapping the two would give a different
    // position on a rotated model.
    bMulMatrix4(&partMatrix, &modelMatrix, &world);

    IPhysics& effects = Seam<IPhysics>::Get();
    ISimable* created = nullptr;
    // Without physics only the packet is sent and created stays null. The hide steps still run,
    // and the null test after them then skips geometry, velocity and joint.
    if (f.noPhysics != 0) {
        const WorldConn::Pkt_Body_Send packet(world, part->GetWorldID());
        Sim::SendOneShot(packet);
    } else {
        Sim::SmackableParams params;
        // The prop is made from the part's model (the record's source is a model, never the bare part object).
        FillSmackableParams(params, world, FindOn<IModel>(partObject), 0, 0, 1, f.simplePhysics == 0 ? 1 : 0,
                            f.collideFlag, 0);
        created = effects.CreatePhysicsObject(kSmackableClass, &params);
        // An object without a rigid body counts as a failure too, which is why the velocity code
        // below can use the body without testing it again.
        if (created == nullptr || created->GetRigidBody() == nullptr) {
            part->Release();
            return;
        }
    }
    // This comes after creation on purpose: a spawn that fails above leaves the original part
    // visible.
    if (f.hidePart != 0) {
        if (f.altPartSlots != 0)
            model->HideAltPart(fHeirarchyName);
        else
            model->HidePart(fHeirarchyName);
    }
    if (f.hideParent != 0)
        model->Hide();
    if (created == nullptr)
        return;

    UCOM::Object* owner = model->GetModelOwner();
    if (f.removeParentGeometry != 0) {
        // The owner's collision geometry is looked up by the fragment's model key, not by the name
        // of the part that was hidden.
        if (ICollisionBody* body = FindOn<ICollisionBody>(owner))
            body->SetGeometryFlag(fFragmentModel, false);
    }
    // The factor scales both velocities: with 0.5, a linear velocity of (10, 0, 4) becomes (5, 0,
    // 2). At 0 or below the new body's velocities are not set here.
    if (fInheritVelocity > 0.0f) {
        IRigidBody* body = created->GetRigidBody();
        body->SetLinearVelocity(Xyz(fLinearVelocity) * fInheritVelocity);
        body->SetAngularVelocity(Xyz(fAngularVelocity) * fInheritVelocity);
    }
    ISimable* ownerObject = FindOn<ISimable>(owner);
    // Fragments of a player's object are left loose, whatever fJointName says.
    if (ownerObject != nullptr && ownerObject->IsPlayer())
        return;
    if (owner == nullptr || fJointName == 0)
        return;
    // A joint needs bounds on both sides and then a dynamics entity on both sides. If one is
    // lacking, the fragment stays in the world without a joint.
    if (FindOn<CollisionGeometry::IBoundable>(owner) == nullptr ||
        Find<CollisionGeometry::IBoundable>(created) == nullptr)
        return;
    IDynamicsEntity* ownerEntity = FindOn<IDynamicsEntity>(owner);
    IDynamicsEntity* createdEntity = Find<IDynamicsEntity>(created);
    if (ownerEntity != nullptr && createdEntity != nullptr)
        effects.CreateJoint(2, ownerEntity, createdEntity, fJointName);
}

ESpawnSmackable::ESpawnSmackable(const bVector3& position, HMODEL model, const bVector4& orientation,
                                 const WTrigger* trigger, HSIMABLE activator)
    : EventSys::Event(sizeof(ESpawnSmackable)), fPosition(position), fModel(model), fOrientation(orientation),
      fTrigger(trigger), fActivator(activator)
{
    // The object that set the trigger off never smacks itself.
    if (ISimable* activating = Resolve(fActivator)) {
        // A model that cannot be found is dropped here as well. With the handle at 0 the
        // destructor finds no model and leaves before it could mark the trigger. The comparison is
        // made only if the activator still resolves.
        IModel* resolved = UCOM::FindModelByHandle(fModel);
        if (resolved == nullptr || resolved->GetWorldID() == activating->GetWorldID())
            fModel = 0;
    }
}

ESpawnSmackable::~ESpawnSmackable()
{
    // The new object stands where the event says, not where the model is at the moment; only the
    // velocities further down come from the model.
    bMatrix4 matrix;
    bQuaternionToMatrix(&fOrientation, &matrix);
    matrix.v3 = bVector4{fPosition.x, fPosition.y, fPosition.z, 1.0f};
    IModel* model = UCOM::FindModelByHandle(fModel);
    if (model == nullptr)
        return;
    // Flags the trigger so that it is known to have nothing to spawn. It is used on the two exits
    // below, but not when the model itself is missing; an event posted without a trigger has
    // nothing to flag.
    auto markTrigger = [this]() {
        if (fTrigger != nullptr)
            Seam<IWorld>::Get().AddTriggerFlags(fTrigger, kTriggerNoSpawn);
    };
    // A hidden model or one that already has an owner is not available to be turned into a physics
    // object.
    if (model->IsHidden() || model->GetModelOwner() != nullptr) {
        markTrigger();
        return;
    }
    ISceneryModel* scenery = Find<ISceneryModel>(model);
    // A model that is not scenery is treated as smackable with value 0 and without the second
    // flag. For scenery a smack count of 0 clears the first flag but does not stop the spawn.
    const bool smackFlag = scenery != nullptr ? scenery->GetSmackCount() != 0 : true;
    const uint32_t smackValue = scenery != nullptr ? uint32_t(scenery->GetSmackValue()) : 0;
    const bool smackFlag2 = scenery != nullptr ? scenery->HasSmackValue() : false;
    Sim::SmackableParams params;
    FillSmackableParams(params, matrix, model, smackValue, 0, smackFlag ? 1 : 0, 1, 1, smackFlag2 ? 1 : 0);
    ISimable* created = Seam<IPhysics>::Get().CreatePhysicsObject(kSmackableClass, &params);
    if (created == nullptr) {
        markTrigger();
        return;
    }
    if (IRigidBody* body = created->GetRigidBody()) {
        bVector3 velocity;
        // The model's motion is carried over so that the object does not stop dead on creation.
        // One variable serves for both readings, so each has to be set on the body before the next
        // is fetched.
        model->GetLinearVelocity(&velocity);
        body->SetLinearVelocity(velocity);
        model->GetAngularVelocity(&velocity);
        body->SetAngularVelocity(velocity);
    }
}

// Creation from records.

namespace {
// Without a context the result is a zero vector, so the events that use it can be created without
// one.
bVector4 Vector2(const EventSys::DynamicData* c) { return c != nullptr ? c->vector2 : bVector4{0, 0, 0, 0}; }
bVector4 Vector3(const EventSys::DynamicData* c) { return c != nullptr ? c->vector3 : bVector4{0, 0, 0, 0}; }
} // namespace

// Generates Create for events that need nothing but the context's model; the record is not read.
// The version with a key below reads one 32-bit value first.
#define NIGHTRUN_CREATE_MODEL(ClassName)                                                        \
    EventSys::Event* ClassName::Create(const void*, const EventSys::DynamicData* context)       \
    {                                                                                           \
        return EventSys::Post<ClassName>(kQueue, ContextModel(context));                            \
    }
NIGHTRUN_CREATE_MODEL(EHideObject)
NIGHTRUN_CREATE_MODEL(EWakeObject)
NIGHTRUN_CREATE_MODEL(EStopObjectEffects)
#undef NIGHTRUN_CREATE_MODEL

#define NIGHTRUN_CREATE_MODEL_KEY(ClassName)                                                    \
    EventSys::Event* ClassName::Create(const void* record, const EventSys::DynamicData* context) \
    {                                                                                           \
        EventSys::RecordReader r(record);                                                       \
        return EventSys::Post<ClassName>(kQueue, r.U32(), ContextModel(context));                   \
    }
NIGHTRUN_CREATE_MODEL_KEY(EHidePart)
NIGHTRUN_CREATE_MODEL_KEY(EStopObjectEffect)
#undef NIGHTRUN_CREATE_MODEL_KEY

EventSys::Event* EKillObject::Create(const void*, const EventSys::DynamicData* context)
{
    return EventSys::Post<EKillObject>(kQueue, Activator(context), ContextModel(context));
}

EventSys::Event* EEnableCollisionGeometry::Create(const void* record, const EventSys::DynamicData* context)
{
    // Name and enable are read into locals to fix their order, as arguments could be evaluated in
    // either order.
    EventSys::RecordReader r(record);
    const uint32_t name = r.U32();
    const uint32_t enable = r.U32();
    return EventSys::Post<EEnableCollisionGeometry>(kQueue, name, enable, Activator(context));
}

EventSys::Event* EEnableModeling::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<EEnableModeling>(kQueue, r.U32(), Activator(context));
}

EventSys::Event* EPlayObjectEffect::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    const uint32_t effect = r.U32();
    const uint32_t position = r.U32();
    const float intensity = r.F32();
    const uint32_t id = r.U32();
    // Tracking and force are 16-bit values in the record. Reading either as 32 bits would shift
    // what follows.
    const int16_t tracking = r.I16();
    const int16_t force = r.I16();
    return EventSys::Post<EPlayObjectEffect>(kQueue, effect, position, intensity, id, tracking, force,
                                             ContextModel(context), Vector2(context));
}

EventSys::Event* ESpawnExplosion::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    const uint32_t position = r.U32();
    const float speed = r.F32();
    const float radius = r.F32();
    const float startRadius = r.F32();
    const uint8_t effectThis = r.U8();
    const uint8_t doesDamage = r.U8();
    const uint8_t includePlayers = r.U8();
    const uint8_t excludeVehicles = r.U8();
    const uint8_t excludeSmackables = r.U8();
    return EventSys::Post<ESpawnExplosion>(kQueue, position, speed, radius, startRadius, effectThis, doesDamage,
                                           includePlayers, excludeVehicles, excludeSmackables, ContextModel(context));
}

EventSys::Event* ESpawnWorldExplosion::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    bVector3 position;
    position.x = r.F32();
    position.y = r.F32();
    position.z = r.F32();
    const float speed = r.F32();
    const float radius = r.F32();
    const float startRadius = r.F32();
    // These five flags are 32-bit values here, while ESpawnExplosion stores the same flags as
    // single bytes, so the two read sequences cannot be exchanged.
    const uint32_t effectThis = r.U32();
    const uint32_t doesDamage = r.U32();
    const uint32_t includePlayers = r.U32();
    const uint32_t excludeVehicles = r.U32();
    const uint32_t excludeSmackables = r.U32();
    return EventSys::Post<ESpawnWorldExplosion>(kQueue, position, speed, radius, startRadius, effectThis, doesDamage,
                                                includePlayers, excludeVehicles, excludeSmackables);
}

EventSys::Event* ESpawnFragment::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    const uint32_t heirarchy = r.U32();
    const uint32_t fragment = r.U32();
    const uint32_t attribute = r.U32();
    const uint32_t joint = r.U32();
    const uint32_t detachedCheck = r.U32();
    const float inherit = r.F32();
    Flags flags;
    // Eight single bytes follow the float, in the order of the last eight entries of
    // kFragmentFields. They all have the same type, so a swapped pair would compile and only show
    // as wrong behaviour.
    flags.hideParent = r.U8();
    flags.hidePart = r.U8();
    flags.force = r.U8();
    flags.noPhysics = r.U8();
    flags.simplePhysics = r.U8();
    flags.removeParentGeometry = r.U8();
    flags.collideFlag = r.U8();
    flags.altPartSlots = r.U8();
    // The context's vector2 becomes the linear velocity and vector3 the angular one; both are
    // scaled later by the inherit value.
    return EventSys::Post<ESpawnFragment>(kQueue, heirarchy, fragment, attribute, joint, detachedCheck, inherit, flags,
                                          ContextModel(context), Vector2(context), Vector3(context));
}

EventSys::Event* ESpawnSmackable::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    const bVector3 position = r.Vector3();
    // The model handle comes from the record here, not from the context as it does for
    // ESpawnFragment.
    const HMODEL model = r.U32();
    const bVector4 orientation = r.Vector4();
    return EventSys::Post<ESpawnSmackable>(kQueue, position, model, orientation,
                                           context != nullptr ? context->trigger : nullptr, Activator(context));
}

namespace EventSys {
namespace {
// Each list repeats the types and the order of the reads in the matching Create. Values from the
// context, such as the model or the activator, do not belong in them.
const EventFieldDescriptor kHidePartFields[] = {Field(kFieldNameKey, "fPartName")};
const EventFieldDescriptor kCollisionGeometryFields[] = {Field(kFieldNameKey, "fName"), Field(kFieldUInt32, "fEnable")};
const EventFieldDescriptor kModelingFields[] = {Field(kFieldUInt32, "fEnable")};
const EventFieldDescriptor kPlayEffectFields[] = {Field(kFieldNameKey, "fEffect"), Field(kFieldNameKey, "fPosition"),
                                                  Field(kFieldFloat, "fIntensity"), Field(kFieldNameKey, "fID"),
                                                  Field(kFieldInt16, "fTracking"), Field(kFieldInt16, "fForce")};
const EventFieldDescriptor kStopEffectFields[] = {Field(kFieldNameKey, "fID")};
// Has to be constexpr because the size check below uses it at compile time.
constexpr EventFieldDescriptor kExplosionFields[] = {
    Field(kFieldNameKey, "fPosition"),  Field(kFieldFloat, "fSpeed"),        Field(kFieldFloat, "fRadius"),
    Field(kFieldFloat, "fStartRadius"), Field(kFieldUInt8, "fEffectThis"),   Field(kFieldUInt8, "fDoesDamage"),
    Field(kFieldUInt8, "fIncludePlayers"), Field(kFieldUInt8, "fExcludeVehicles"),
    Field(kFieldUInt8, "fExcludeSmackables")};
const EventFieldDescriptor kWorldExplosionFields[] = {
    Field(kFieldFloat, "fPositionX"),      Field(kFieldFloat, "fPositionY"),       Field(kFieldFloat, "fPositionZ"),
    Field(kFieldFloat, "fSpeed"),          Field(kFieldFloat, "fRadius"),          Field(kFieldFloat, "fStartRadius"),
    Field(kFieldUInt32, "fEffectThis"),    Field(kFieldUInt32, "fDoesDamage"),     Field(kFieldUInt32, "fIncludePlayers"),
    Field(kFieldUInt32, "fExcludeVehicles"), Field(kFieldUInt32, "fExcludeSmackables")};
const EventFieldDescriptor kFragmentFields[] = {
    Field(kFieldNameKey, "fHeirarchyName"), Field(kFieldNameKey, "fFragmentModel"),
    Field(kFieldNameKey, "fAttributeName"), Field(kFieldNameKey, "fJointName"),
    Field(kFieldUInt32, "fDetachedCheck"),  Field(kFieldFloat, "fInheritVelocity"),
    Field(kFieldUInt8, "fHideParent"),      Field(kFieldUInt8, "fHidePart"),
    Field(kFieldUInt8, "fForce"),           Field(kFieldUInt8, "fNoPhysics"),
    Field(kFieldUInt8, "fSimplePhysics"),   Field(kFieldUInt8, "fRemoveParentGeometry"),
    Field(kFieldUInt8, "fCollideFlag"),     Field(kFieldUInt8, "fAltPartSlots")};
const EventFieldDescriptor kSmackableFields[] = {Field(kFieldVector3, "fPosition"), Field(kFieldUInt32, "fModel"),
                                                 Field(kFieldVector4, "fOrientation")};

// The explosion record keeps three bytes behind its five flags: 24 bytes after the name key.
constexpr uint32_t kExplosionRecordSize = 4 + 24;
// The fields take 4 + 3 * 4 + 5 = 21 bytes, and the name key in front makes 25. The three bytes at
// the end bring that to 28. Adding or resizing a field without adjusting the constant stops the
// build here.
static_assert(RecordSizeOf(kExplosionFields) + 3 == kExplosionRecordSize);
} // namespace

// ESpawnExplosion is written out in full because its record is three bytes longer than its fields
// add up to, so its size has to be given explicitly. EProcessObjectStimulus is the entry made with
// NIGHTRUN_CODE_EVENT.
const EventTypeDescriptor kWorldObjectEventTypes[] = {
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EHideObject),
    NIGHTRUN_DATA_EVENT(EHidePart, kHidePartFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EKillObject),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EWakeObject),
    NIGHTRUN_CODE_EVENT(EProcessObjectStimulus),
    NIGHTRUN_DATA_EVENT(EEnableCollisionGeometry, kCollisionGeometryFields),
    NIGHTRUN_DATA_EVENT(EEnableModeling, kModelingFields),
    NIGHTRUN_DATA_EVENT(EPlayObjectEffect, kPlayEffectFields),
    NIGHTRUN_DATA_EVENT(EStopObjectEffect, kStopEffectFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EStopObjectEffects),
    EventTypeDescriptor{UCrc32::Constant("ESpawnExplosion"), "ESpawnExplosion", kEventHasCreate | kEventScriptCreatable, &ESpawnExplosion::Create,
                        uint32_t(std::size(kExplosionFields)), kExplosionFields, kExplosionRecordSize},
    NIGHTRUN_DATA_EVENT(ESpawnWorldExplosion, kWorldExplosionFields),
    NIGHTRUN_DATA_EVENT(ESpawnFragment, kFragmentFields),
    NIGHTRUN_DATA_ONLY_EVENT(ESpawnSmackable, kSmackableFields),
};
// Computed from the array, so it follows when entries are added or removed.
const uint32_t kWorldObjectEventTypeCount = uint32_t(std::size(kWorldObjectEventTypes));
} // namespace EventSys
