/*
 * Builds vehicles from a creation record, runs their tick and tears them down again. Creation
 * settles the attributes first (fallback type, installed parts, performance match, nitrous), then
 * constructs the object, which loads one behaviour per mechanic. ChooseBehavior picks the
 * implementations, LoadBehaviors installs them, and RefreshInterfaces caches the interfaces they
 * offer in members that the other methods test for null before use. Changes of driver class,
 * physics mode, overrides or simple physics store the new value first and then reload the
 * behaviours, since the choice reads those members. The tick commits pending overrides, derives
 * speeds and surface contact from the body, and then acts by activation state. Two switches and a
 * gate at file scope are shared by all vehicles.
 */
#include "game/physics/PVehicle.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/bRandom.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/engine/sim/SimConnection.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/frontend/public/IGarage.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/IOnlinePlayer.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PVehiclePerformance.h"
#include "game/physics/UpgradeBlend.h"
#include "game/physics/UpgradeChain.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/public/IRaceEngine.h"
#include "game/vehicle/public/RBComplexParams.h"
#include "game/world/public/IWorld.h"
#include "game/world/public/WWorldRay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Read by Create, which ORs the exemption flag into the request while this is on. Turning it off
// leaves a flag that the caller set in the request itself.
bool sBudgetExemption = false;
// The wanted state for players' vehicles. UpdateDynamometer compares it with the vehicle's own
// fDynamometer on the tick, so setting it changes nothing until the next Update.
bool sDynamometer = false;
// The world position tracker's tolerance.
constexpr float kWorldPosTolerance = 0.025f;
// Asked by Create before anything is built. While it is null, no creation is refused for want of a
// slot.
PVehicle::RigidBodySlotGate sSlotGate = nullptr;

constexpr uint32_t kClassAttribute = 0x0EF6DDF2;       // CLASS
constexpr uint32_t kNitrousUpgradeSet = 0xB1669F64;
constexpr uint32_t kEventSequencerAttribute = 0x5AAB860F;
constexpr uint32_t kExplosionStimulus = 0xAB556D39;       // EXPLOSION
constexpr uint32_t kSecondaryExplosionStimulus = 0xFFCD8A63;
// Stimuli queue while the sequence is busy.
constexpr int kQueuedInput = 2;

// The sequence the vehicle attributes name: the text of the EventSequencer attribute's second
// element, null when it has none or it is empty.
const char* SequenceName(const Attrib::Instance& attributes)
{
    // The element size is checked against a pointer's size before the element is read as one, so
    // an attribute of another type counts as naming no sequence. Index 1 is the second element; an
    // attribute that holds just one gives no sequence either.
    const Attrib::Attribute a = attributes.Get(kEventSequencerAttribute);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != sizeof(const char*))
        return nullptr;
    const void* element = a.GetElementPointer(1);
    if (element == nullptr)
        return nullptr;
    // The storage is untyped, so the pointer is copied out as bytes instead of being read through
    // a cast.
    const char* text = nullptr;
    std::memcpy(&text, element, sizeof text);
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}
constexpr uint32_t kHelicopterPartAttribute = 0x5D898EE7;
constexpr uint32_t kHelicopterMass = 0x4A56503D;       // MASS
constexpr uint32_t kHelicopterTensorScale = 0x868DFFDD; // TENSOR_SCALE

const VehicleClassKeys& Classes() { return GetVehicleClassKeys(); }

// Implementations are named by the hash of their class name. ChooseBehavior returns either such a
// hash or a word from the vehicle's attributes, so both must be the same kind of key.
uint32_t Impl(const char* name) { return UCrc32::HashString(name); }

// The AI implementation by driver class (and vehicle class); the first row is also the answer
// for a class without a row.
struct AIRow {
    int driverClass;
    uint32_t vehicleClass; // 0: any
    uint32_t implementation;
};
// Built on the first call and not at program start, because one row needs the vehicle class keys.
// The first matching row wins, so a row for one vehicle class must stand before the row of the
// same driver class that takes any. Driver class 2 with a helicopter gives AIVehicleHelicopter;
// with the two rows swapped it would give AIVehicleCopCar.
const std::vector<AIRow>& AITable()
{
    static const std::vector<AIRow> rows{
        {4, 0, Impl("AIVehicleEmpty")},   {5, 0, Impl("AIVehicleTraffic")},
        {3, 0, Impl("AIVehicleRacecar")}, {1, 0, Impl("AIVehicleTraffic")},
        {2, Classes().chopper, Impl("AIVehicleHelicopter")},
        {2, 0, Impl("AIVehicleCopCar")},  {0, 0, Impl("AIVehicleHuman")},
        {8, 0, Impl("AIVehicleGhost")},   {6, 0, Impl("AIVehicleHuman")},
        {7, 0, Impl("AIVehicleGhost")},
    };
    return rows;
}

uint32_t PhysicsBlendingKey() { return UCrc32::HashString("PhysicsBlending"); }

// A parameter record that carries only its type key.
struct TypeOnlyParams {
    uint32_t typeKey;
};

// Makes an orthonormal rotation with rows right, up, forward and no translation. A zero direction
// falls back to +Z, and a vertical one, which has no horizontal right vector, takes +X as right.
// Direction (0, 0, 2) gives forward (0, 0, 1), right (1, 0, 0) and up (0, 1, 0), the identity;
// direction (0, 1, 0) gives right (1, 0, 0) and up (0, 0, -1).
bMatrix4 OrientationFrom(const bVector3& direction)
{
    bVector3 f = direction;
    const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (length > 0.0f)
        f = bVector3{f.x / length, f.y / length, f.z / length};
    else
        f = bVector3{0.0f, 0.0f, 1.0f};
    // Right = up x forward, up = forward x right (up = +Y).
    bVector3 r{f.z, 0.0f, -f.x};
    const float rl = std::sqrt(r.x * r.x + r.z * r.z);
    r = rl > 0.0f ? bVector3{r.x / rl, 0.0f, r.z / rl} : bVector3{1.0f, 0.0f, 0.0f};
    // Forward and right are already unit length and perpendicular, so their cross product needs no
    // normalising.
    const bVector3 u{f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x};
    return bMatrix4{{r.x, r.y, r.z, 0}, {u.x, u.y, u.z, 0}, {f.x, f.y, f.z, 0}, {0, 0, 0, 1}};
}

// Element `index` of a float attribute of a tuning record, 0 when it has none.
float TuningFloat(const Attrib::Instance& record, const char* name, uint32_t index)
{
    float value = 0.0f;
    record.Get(Attrib::StringToKey(name)).ReadElement(index, &value);
    return value;
}

// The slot is cleared before the query, so that a pointer into a behaviour that has just gone
// cannot stay behind when the object no longer offers the interface.
template <class I>
void Refresh(const UCOM::Object* object, I** slot)
{
    *slot = nullptr;
    UCOM::QueryInterface(object, slot);
}

} // namespace

// A static inside the function exists from its first use, so it can be reached safely from code
// that runs during static initialisation.
PVehicle::CreationStats& Stats()
{
    static PVehicle::CreationStats stats;
    return stats;
}

const PVehicle::CreationStats& PVehicle::GetCreationStats() { return Stats(); }

void PVehicle::SetBudgetExemptionSwitch(bool on) { sBudgetExemption = on; }
void PVehicle::SetDynamometerSwitch(bool on) { sDynamometer = on; }
void PVehicle::SetRigidBodySlotGate(RigidBodySlotGate gate) { sSlotGate = gate; }

// ---- creation ----

ISimable* PVehicle::Create(VehicleParams& params)
{
    // Create works on the caller's record: attributes, creation flags and result flags are changed
    // in place. Each refusal after this one leaves a result flag telling the reason and returns
    // null. The steps build on each other: type record, parts, performance match, nitrous, tuning
    // check, budget, construction.
    if (!params.ResolvePresetRide())
        return nullptr;
    // The gate comes before the attributes are touched, so a vehicle refused here has cost no
    // upgrade work and holds no budget.
    if (sSlotGate != nullptr && !sSlotGate(params.position, true)) {
        params.SetFlags(VehicleParams::kNoRigidBodySlot);
        return nullptr;
    }
    if (sBudgetExemption)
        params.creationFlags |= VehicleParams::kExemptFromBudget;

    IWorld& world = Seam<IWorld>::Get();
    // The type record supplies the half extents and the collision model that LoadBehaviors builds
    // the body from, so creation cannot go on without a loaded one.
    const VehicleTypeRecord* type = world.FindVehicleTypeRecord(params.vehicleAttributes.GetCollectionKey());
    if (type == nullptr || !type->loaded) {
        // The flag is raised before the fallback is tried and taken back only when the fallback
        // has a loaded record. When that fails too, the early return leaves the flag standing for
        // the caller.
        params.SetFlags(VehicleParams::kNoCarTypeRecord);
        const uint32_t fallback = VehicleParams::DefaultVehicleKey();
        params.vehicleAttributes.SetCollection(Attrib::FindCollection(VehicleParams::PVehicleClassKey(), fallback));
        type = params.vehicleAttributes.GetCollection() != nullptr ? world.FindVehicleTypeRecord(fallback) : nullptr;
        if (type == nullptr || !type->loaded)
            return nullptr;
        params.resultFlags &= ~uint32_t(VehicleParams::kNoCarTypeRecord);
    }

    // Taken before any step below can modify the attributes. A dynamic collection means that the
    // caller already supplies modified attributes: they get no parts here, and the vehicle will
    // not revert them when it goes.
    const bool wasModified = params.vehicleAttributes.IsDynamic();
    bool matchedRecord = false;
    // Read after the fallback above, which may have replaced the collection and with it the class.
    const uint32_t vehicleClass = VehicleAttributes::Word(params.vehicleAttributes, kClassAttribute);
    // The installed parts, sliders and tier of the customisation (through a ride info the car render
    // side builds from it), else of the given ride info, become the vehicle's own physics; without
    // either ride info the customisation's parts alone blend its handling mode's levels. Nothing is
    // applied while the render side gives no parts; a vehicle without physics levels fails.
    if (vehicleClass != Classes().chopper && !wasModified) {
        // Without a customisation the garage builds one from its current ride, else from the preset
        // ride; the ride info given is used as it is.
        const CarCustomisation* customisation = params.customisation;
        IGarage& garage = Seam<IGarage>::Get();
        // The sources are tried in order: the customisation given, then the one the garage makes
        // from its ride, then the preset's. A later source is asked only while the earlier ones
        // have given null.
        if (customisation == nullptr && params.garageRideSource != nullptr)
            customisation = garage.CustomisationFromRide(params.garageRideSource);
        if (customisation == nullptr && params.presetRideKey != 0)
            if (const Attrib::Collection* preset = Attrib::FindCollection(VehicleParams::PresetRideClassKey(), params.presetRideKey))
                customisation = garage.CustomisationFromPreset(preset);
        ICarRender& render = Seam<ICarRender>::Get();
        // A ride info made here belongs to this function and must be destroyed below. It takes
        // precedence over the one in the request, which stays the caller's and is never destroyed
        // here.
        RideInfo* built = customisation != nullptr ? render.CreateRideInfo(params.modelKey, customisation) : nullptr;
        const RideInfo* ride = built != nullptr ? built : params.rideInfo;
        // The upgrades are obtained from the ride info, so a ride info built here is kept until
        // they have been applied.
        const Physics::Upgrades::IUpgradeRideInfo* parts = ride != nullptr ? render.GetRideUpgrades(ride) : nullptr;
        // A customisation no ride info can be made of (its car has no render data) still brings
        // its parts: they blend the physics levels of its handling mode. As with a ride info, a
        // vehicle that lacks that mode's pair of levels is made as it is; one with no levels at
        // all fails.
        const bool applied =
            customisation != nullptr && ride == nullptr
                ? render.PrepareHandling(customisation, params.vehicleAttributes) ||
                      Physics::Upgrades::HasPhysicsLevels(params.vehicleAttributes)
                : parts == nullptr || Physics::Upgrades::ApplyRideInfo(params.vehicleAttributes, *parts, true);
        // Placed between the use of the parts and the failure return, so the built ride info is
        // released on both paths.
        if (built != nullptr)
            render.DestroyRideInfo(built);
        if (!applied) {
            params.SetFlags(VehicleParams::kPartsNotApplied);
            return nullptr;
        }
        // A performance request blends the vehicle's upgrades to reach the target rating; the
        // vehicle is then made from the matched record. No way to match is a failure too.
        if (params.performanceTarget != nullptr) {
            // The match needs the parts applied first, because it starts from the vehicle's
            // upgraded attributes. A missing hook, a failed match and a match without a collection
            // all end in the same refusal.
            const Physics::Info::VehiclePerformanceHooks* hooks = Physics::Info::GetVehiclePerformanceHooks();
            Attrib::Instance matched;
            if (hooks == nullptr || hooks->match == nullptr ||
                !hooks->match(params.vehicleAttributes, *params.performanceTarget, params.performanceTarget->cls, matched) ||
                matched.GetCollection() == nullptr) {
                params.SetFlags(VehicleParams::kPerformanceNotMatched);
                return nullptr;
            }
            // The matched record replaces the attributes worked out so far. The mark beside it
            // keeps modifiedHere false further down.
            params.vehicleAttributes = matched;
            matchedRecord = true;
        }
    }

    // The nitrous upgrade set at tier 0: full with creation flag 0x08, else empty with 0x10. It
    // gives the vehicle its own modified attributes.
    if ((params.creationFlags & VehicleParams::kNitrousFull) != 0)
        Physics::Upgrades::UpgradePartialFromSetKey(params.vehicleAttributes, 0, 1.0f, kNitrousUpgradeSet);
    else if ((params.creationFlags & VehicleParams::kNitrousEmpty) != 0)
        Physics::Upgrades::UpgradePartialFromSetKey(params.vehicleAttributes, 0, 0.0f, kNitrousUpgradeSet);
    // The matched record is shared by every matched vehicle: it is not reverted when one goes.
    const bool modifiedHere = !wasModified && !matchedRecord && params.vehicleAttributes.IsDynamic();

    // Every class but the helicopter must name a tuning record, from which LoadBehaviors takes the
    // mass and tensor scale of cars, tractors and trailers. The check follows the upgrade steps
    // because they may have replaced the attributes.
    if (vehicleClass != Classes().chopper &&
        VehicleAttributes::Reference(params.vehicleAttributes, Attrib::StringToKey("car_tuning")) == nullptr) {
        params.SetFlags(VehicleParams::kNoTuning);
        return nullptr;
    }
    // The budget is the last thing that can refuse. Past this point the function always makes the
    // vehicle, so no failure path has a reservation to give back; a new check that can fail
    // belongs above.
    if (!params.ReserveBudget()) {
        params.SetFlags(VehicleParams::kBudgetRefused);
        return nullptr;
    }
    // The constructor gets the customisation of the request itself. One that the garage supplied
    // above has shaped the attributes but is not stored in the vehicle.
    auto* vehicle = new PVehicle(int(params.driverClass), params.vehicleAttributes, 0, params.direction, params.position,
                                 type, params.customisation, params.budget, 0);
    // Tells RevertAttributes, called from the destructor, that the modification was made here and
    // is this vehicle's to undo.
    vehicle->fRevertAttributes = modifiedHere;
    // Placing needs the body and chassis, which the constructor has loaded by now. The result is
    // not looked at: a vehicle with no ground under it is still returned, at the requested
    // position.
    if ((params.creationFlags & VehicleParams::kPlaceOnGround) != 0)
        vehicle->SetVehicleOnGround(params.position, params.direction, true);
    return vehicle;
}

namespace {

// The type key is checked before the untyped data is read as vehicle parameters. The const is cast
// away because Create writes its result flags and the final attributes back into the caller's
// record.
ISimable* CreateFromParam(Sim::Param param)
{
    if (param.typeKey != VehicleParams::TypeKey() || param.data == nullptr)
        return nullptr;
    auto& params = *const_cast<VehicleParams*>(static_cast<const VehicleParams*>(param.data));
    ISimable* made = PVehicle::Create(params);
    // Only requests that reached Create are counted. A param of another type or without data has
    // returned above and appears in neither number.
    if (made != nullptr) {
        ++Stats().made;
    } else {
        ++Stats().refused;
        Stats().lastResultFlags = params.resultFlags;
    }
    return made;
}

PhysicsObjectFactory::Prototype gPVehiclePrototype{"PVehicle", &CreateFromParam};

} // namespace

// ---- construction and destruction ----

PVehicle::PVehicle(int driverClass, const Attrib::Instance& attributes, uint32_t customisationId,
                   const bVector3& direction, const bVector3& position, const VehicleTypeRecord* typeRecord,
                   const CarCustomisation* customisation, const VehicleCost& budgetRecord, uint32_t ownerId)
    : PhysicsObject(attributes.GetCollection(), kSimableVehicle, 0, 24), IVehicle(this), IExplodeable(this),
      fDriverClass(driverClass), fCustomisationId(customisationId), fTypeRecord(typeRecord), fBudget(budgetRecord),
      fOwnerId(ownerId)
{
    // Slot 0 marks a racer and -1 anyone else. SetDriverClass applies the same rule, so the two
    // must change together.
    fRacerSlot = driverClass == kDriverRacer ? 0 : -1;
    Seam<IAISystem>::Get().AddVehicle(this);
    // The vehicle keeps its own byte copy of fixed size, so the caller's record may go away after
    // construction.
    if (customisation != nullptr) {
        fCustomisation.reset(new uint8_t[kCustomisationSize]);
        std::memcpy(fCustomisation.get(), customisation, kCustomisationSize);
    }
    fWorldPos = std::make_unique<WWorldPos>(kWorldPosTolerance);
    // The class must be known before the next steps: the rating, the lists, the choice of
    // behaviours and the source of the mass all depend on it.
    fVehicleClass = VehicleAttributes::Word(GetAttributes(), kClassAttribute);
    RatePerformance();
    // The full list is joined once, here, and left in the destructor. UpdateVehicleLists empties
    // and refills the lists from 1 up.
    VehicleList::Add(kListAll, this);
    UpdateVehicleLists();
    // The lights run every tick for the local player, every fourth for traffic, every other for
    // the rest.
    const float lightsRate = driverClass == kDriverHuman ? 1.0f : driverClass == kDriverTraffic ? 0.25f : 0.5f;
    // The handle is what OnTask compares against to recognise this task, and what the destructor
    // removes.
    fLightsTask = AddTask(kLightsTaskPhase, lightsRate, 0.0f, 0);
    // Written straight into the member, before any behaviour is loaded; SetPhysicsMode would
    // reload them.
    if (driverClass == kDriverTraffic)
        fPhysicsMode = 4;
    PhysicsObject::Reset();
    fAirTime = 0.0f;
    fWheelsOnGround = 0;
    fBrakeLightTimer = 0.0f;
    SetOwner(this);
    // From here on the cached interface pointers can be used. The steps below that reach the
    // chassis, engine or body must stay after this call.
    LoadBehaviors(position, OrientationFrom(direction));
    // A vehicle whose attributes name no sequence has no sequencer, so users of fSequencer test it
    // for null.
    if (const char* sequence = SequenceName(GetAttributes()))
        fSequencer = EventSequencer::CreateEngineByName(this, UCrc32::HashString(sequence), Sim::GetTime(), 1.0f);

    // The initial control settings.
    const int initial[kNumControlSettings] = {driverClass == kDriverHuman ? 0 : 4, 1, driverClass == kDriverHuman ? 0 : 3,
                                              6, 0, 0, 0, 0, 0};
    // These levels go to the chassis and engine just loaded; SetControlSetting drops a level while
    // there is no chassis. The local player starts with 0, 1, 0, 6 and the others with 4, 1, 3, 6
    // in the first four settings, and the remaining ones are 0 for both.
    for (int s = 0; s < kNumControlSettings; ++s)
        SetControlSetting(s, initial[s]);
    // The mode equals the stored one, so this reloads nothing and just hands the level to the AI,
    // which did not exist when the member was set.
    SetPhysicsMode(fPhysicsMode);
    if (fCollisionBody != nullptr)
        fCollisionBody->ResumeModeling();
    // The cameras and cinematics keep away from the bodies of active vehicles.
    Seam<ICameras>::Get().AddCameraAvoidBody(static_cast<IBody*>(this));
    const auto& m = GetBehaviorMechanics();
    for (uint32_t mechanic : {m.draw, m.suspension, m.engine, m.rigidBody, m.effects, m.reset, m.audio, m.damage})
        PauseBehavior(mechanic, false);
    // Puts the pattern into its stopped state and draws the random traffic flag for the first
    // time.
    StopHeadlightPattern();
}

PVehicle::~PVehicle()
{
    // Every holder of vehicle pointers (the vehicle factory and its cache, the AI managers'
    // dealers, the hubs) lets go of this vehicle first, whoever destroys it: a car killed by the
    // race's start, say, while a dealer still held its delivered order left that order pointing at
    // a freed vehicle.
    TellCachesOfRemoval();
    PhysicsObject::Kill();
    ClearEntity();
    Seam<IAISystem>::Get().RemoveVehicle(this);
    fCustomisation.reset();
    UnloadAllBehaviors();
    RemoveTask(fLightsTask);
    fLightsTask = 0;
    // The member is cleared before the release, so that code running during the release finds no
    // sequencer through GetSequencerEngine.
    if (fSequencer != nullptr) {
        EventSequencer::Engine* sequencer = fSequencer;
        fSequencer = nullptr;
        sequencer->Release();
    }
    Seam<ICameras>::Get().RemoveCameraAvoidBody(static_cast<IBody*>(this));
    fWorldPos.reset();
    fPattern.SetCollection(nullptr);
    // The rating record came from the rate hook, so it goes back through the matching release
    // hook.
    if (fPerformance != nullptr) {
        if (const Physics::Info::VehiclePerformanceHooks* hooks = Physics::Info::GetVehiclePerformanceHooks();
            hooks != nullptr && hooks->release != nullptr)
            hooks->release(fPerformance);
        fPerformance = nullptr;
    }
    // Comes after the behaviours are unloaded, so none of them is still working from the
    // attributes when their modified copy is dropped.
    RevertAttributes();
    // Takes the vehicle out of the full list as well, which UpdateVehicleLists leaves alone.
    VehicleList::RemoveEverywhere(this);
}

// Undoes the modification that Create made, in two steps: the tuning reference goes back to the
// unmodified parent, then the vehicle's own attribute copy is dropped. The flag is cleared at the
// start, so a second call does nothing, and a vehicle whose attributes were modified elsewhere
// never gets past the first test.
void PVehicle::RevertAttributes()
{
    if (!fRevertAttributes)
        return;
    fRevertAttributes = false;
    Attrib::Instance& attributes = EditAttributes();
    if (!attributes.IsDynamic())
        return;
    // The current car_tuning level (element 0, when this vehicle's attributes hold their own copy)
    // back to the collection it was made from.
    const Attrib::Attribute levels = attributes.Get(Attrib::StringToKey("car_tuning"));
    // The reference is rewritten only in a list that is this vehicle's own copy; changing a shared
    // one would change the tuning of other vehicles. The size check makes sure that the elements
    // really are references before one is cast.
    if (levels.IsValid() && levels.IsDynamic() && levels.GetLength() > 0 && levels.GetTypeDesc().GetSize() == sizeof(Attrib::RefSpec)) {
        if (auto* current = static_cast<Attrib::RefSpec*>(levels.GetElementPointer(0))) {
            const Attrib::Collection* tuning = current->GetCollection();
            if (tuning != nullptr && tuning->IsDynamic() && tuning->GetParent() != nullptr)
                current->SetKeys(current->GetClassKey(), tuning->GetParent()->GetKey());
        }
    }
    // Must follow the tuning step, which works on the copy that this call discards. The garbage
    // pass comes last, when the references to the modified collections have been let go.
    attributes.Unmodify();
    Attrib::CollectGarbage();
}

// Drawing and sound end at once, while the other behaviours stay loaded until the destructor
// unloads them. Code that runs between the two must expect the renderable and audible interfaces
// to be null.
void PVehicle::Kill()
{
    PhysicsObject::Kill();
    const auto& m = GetBehaviorMechanics();
    UnloadBehavior(m.draw);
    UnloadBehavior(m.audio);
    fBudget.flags &= ~VehicleCost::kCarTypeKnown;
}

void PVehicle::OnAttached(IAttachable* other)
{
    PhysicsObject::OnAttached(other);
    IPlayer* first = FirstLocalPlayer();
    // Identity is compared with SameObject because two interface pointers to one object may hold
    // different addresses. Attaching anything but the first local player adds no listener.
    if (first == nullptr || other == nullptr || !Sim::SameObject(other, first))
        return;
    if (Sim::Collision::IListener* manager = Seam<IGameplay>::Get().GetSystemManagerCollisionListener())
        Sim::Collision::AddSimableListener(manager, GetOwnerSimable(), "GameplaySystemMan");
}

// ---- behaviours ----

uint32_t PVehicle::ChooseBehavior(uint32_t mechanic) const
{
    // The rules run from the strongest to the weakest and the first that applies decides: budget
    // exemption, sound, overrides, simple physics, driver class, and last the vehicle's
    // attributes. A result of 0 means that the mechanic gets no implementation. A racing car
    // (driver class 3), for example, gets ChassisSimple as suspension by driver class, but its
    // engine comes from the attributes.
    const auto& m = GetBehaviorMechanics();
    const VehicleClassKeys& classes = Classes();
    // Standing before the overrides, this refusal and the sound one below cannot be lifted by an
    // override.
    if ((fBudget.flags & VehicleCost::kBudgetExempt) != 0 &&
        (mechanic == m.audio || mechanic == m.effects || mechanic == m.damage || mechanic == m.styleMan))
        return 0;
    if (mechanic == m.audio && (!Seam<IAudio>::Get().IsSoundSwitchOn() || fDriverClass == kDriverGhost))
        return 0;
    // An override also beats simple physics, which is why SetSimplePhysics clears the overrides
    // before it reloads.
    if (auto found = fOverrides.find(mechanic); found != fOverrides.end())
        return found->second;
    // Helicopters keep their own suspension and engine in simple physics, but the reset mechanic
    // is dropped for them too.
    if (fSimplePhysics != 0) {
        if (fVehicleClass != classes.chopper && mechanic == m.suspension)
            return Impl("ChassisSimple");
        if (fVehicleClass != classes.chopper && mechanic == m.engine)
            return Impl("Engine");
        if (mechanic == m.reset)
            return 0;
    }
    if (mechanic == m.rigidBody) {
        if (fDriverClass == kDriverRemote || fDriverClass == kDriverRemoteReplay)
            return Impl("RBRemote");
        if (fDriverClass == kDriverGhost)
            return Impl("RBGhost");
    }
    // Driver classes 0 and 1 are outside the range, so their cars take the suspension named in the
    // attributes.
    if (mechanic == m.suspension && fVehicleClass == classes.car && fDriverClass >= 2 && fDriverClass <= 8)
        return Impl("ChassisSimple");
    if (mechanic == m.ai) {
        // Rows are tried in table order. A driver class without a row gets the first row's
        // implementation instead of none, so the AI mechanic always has one.
        const std::vector<AIRow>& rows = AITable();
        for (const AIRow& row : rows)
            if (row.driverClass == fDriverClass && (row.vehicleClass == 0 || row.vehicleClass == fVehicleClass))
                return row.implementation;
        return rows.front().implementation;
    }
    if (mechanic == m.effects && (fDriverClass == kDriverHuman || IsPlayer()))
        return Impl("EffectsPlayer");
    if (mechanic == m.styleMan && fDriverClass == kDriverHuman)
        return Impl("StyleMan");
    if (mechanic == m.damage && fDriverClass == kDriverGhost)
        return 0;
    // The mechanic's key doubles as the attribute key under which the vehicle names its usual
    // implementation.
    return VehicleAttributes::Word(GetAttributes(), mechanic);
}

void PVehicle::LoadBehaviors(const bVector3& position, const bMatrix4& orientation)
{
    // A dying vehicle must not get new behaviours, so every reload request ends here once the
    // removal has begun.
    if (IsDying())
        return;
    ++fLoadCount;
    // The level is read while the old engine is still loaded; the load further down may replace
    // that engine and its nitrous state with it.
    if (fEngine != nullptr)
        fSavedNitrous = fEngine->GetNitrousLevel();
    // The cop has a flag of its own, and traffic, undriven, unlisted and ghost vehicles share
    // another. The remaining driver classes pass 0.
    uint32_t rbFlags = 0;
    if (fDriverClass == kDriverCop)
        rbFlags = 0x80;
    else if (fDriverClass == kDriverTraffic || fDriverClass == kDriverNone || fDriverClass == kDriverUnlistedTraffic ||
             fDriverClass == kDriverGhost)
        rbFlags = 0x40;

    // Mass and the solid-box inertia. Cars, tractors and trailers read their car_tuning record,
    // helicopters their part; the other classes have no mass source and stay at zero (the rigid
    // body treats zero mass as immovable).
    float mass = 0.0f;
    // The scale starts at zero, so a class without a tuning source ends with zero inertia as well
    // as zero mass.
    bVector3 scale{0.0f, 0.0f, 0.0f};
    const VehicleClassKeys& classes = Classes();
    if (fVehicleClass == classes.car || fVehicleClass == classes.tractor || fVehicleClass == classes.trailer) {
        if (Attrib::Collection* record = VehicleAttributes::Reference(GetAttributes(), Attrib::StringToKey("car_tuning"))) {
            const Attrib::Instance tuning(record, nullptr);
            mass = TuningFloat(tuning, "mass", 0);
            scale = bVector3{TuningFloat(tuning, "tensor_scale", 0), TuningFloat(tuning, "tensor_scale", 1),
                             TuningFloat(tuning, "tensor_scale", 2)};
        }
    } else if (fVehicleClass == classes.chopper) {
        if (Attrib::Collection* part = VehicleAttributes::Reference(GetAttributes(), kHelicopterPartAttribute)) {
            const Attrib::Instance heli(part, nullptr);
            mass = heli.ValueOr<float>(kHelicopterMass, mass);
            // The tensor scale: a value of three floats, or an array's first three float elements.
            float k[3];
            // Both layouts are accepted: first one element that holds three floats, then an array
            // with a float in each of its first three elements. If any of the three cannot be
            // read, the scale stays zero rather than being half filled.
            const Attrib::Attribute tensor = heli.Get(kHelicopterTensorScale);
            if (const void* p = tensor.GetElementOfSize(0, sizeof k)) {
                std::memcpy(k, p, sizeof k);
                scale = bVector3{k[0], k[1], k[2]};
            } else if (tensor.GetNode() != nullptr && tensor.GetNode()->IsArray() && tensor.ReadElement(0, &k[0]) &&
                       tensor.ReadElement(1, &k[1]) && tensor.ReadElement(2, &k[2])) {
                scale = bVector3{k[0], k[1], k[2]};
            }
        }
    }
    const bVector3 half = fTypeRecord != nullptr ? fTypeRecord->halfExtents : bVector3{0.0f, 0.0f, 0.0f};
    // Full sizes from the half extents, for the inertia of a solid box: mass / 12 times the
    // squares of the two other sides, times the tuning scale. Half extents (1, 0.75, 2) give sides
    // 2, 1.5 and 4; with mass 1200 and scale 1 the inertia is 100 * (2.25 + 16) = 1825 about x,
    // 100 * (4 + 16) = 2000 about y and 100 * (4 + 2.25) = 625 about z.
    const float w = 2.0f * half.x, h = 2.0f * half.y, d = 2.0f * half.z;
    const bVector3 inertia{scale.x * mass / 12.0f * (h * h + d * d), scale.y * mass / 12.0f * (w * w + d * d),
                           scale.z * mass / 12.0f * (w * w + h * h)};
    const bVector3 zero{0.0f, 0.0f, 0.0f};

    // The record holds the addresses of locals, of the arguments and of itself, so it is valid
    // only until this function returns.
    RBComplexParams body;
    body.typeKey = UCrc32::HashString("RBComplexParams");
    body.data = &body;
    body.position = &position;
    body.linearVelocity = &zero;
    body.angularVelocity = &zero;
    body.orientation = &orientation;
    body.mass = mass;
    body.inertia = &inertia;
    body.dimension = &half;
    // The body is built from the type's collision model; the record itself is no bounds tree.
    body.description = fTypeRecord != nullptr ? fTypeRecord->collisionModel : nullptr;
    body.creationFlags = rbFlags;

    const auto& m = GetBehaviorMechanics();
    const TypeOnlyParams engine{UCrc32::HashString("EngineParams")};
    const TypeOnlyParams suspension{UCrc32::HashString("SuspensionParams")};
    const TypeOnlyParams damage{UCrc32::HashString("DamageParams")};
    const TypeOnlyParams ai{UCrc32::HashString("AIParams")};
    const BehaviorCustomParams none{};
    // The body goes first because OnBehaviorChange matches a new chassis and engine to the forward
    // speed, and that is read from the body. Loaded in the other order, they would be matched to 0
    // while the vehicle is moving.
    LoadBehavior(m.rigidBody, ChooseBehavior(m.rigidBody), BehaviorCustomParams{body.typeKey, &body});
    LoadBehavior(m.engine, ChooseBehavior(m.engine), BehaviorCustomParams{engine.typeKey, &engine});
    LoadBehavior(m.suspension, ChooseBehavior(m.suspension), BehaviorCustomParams{suspension.typeKey, &suspension});
    LoadBehavior(m.damage, ChooseBehavior(m.damage), BehaviorCustomParams{damage.typeKey, &damage});
    LoadBehavior(m.draw, ChooseBehavior(m.draw), none);
    LoadBehavior(m.audio, ChooseBehavior(m.audio), none);
    LoadBehavior(m.ai, ChooseBehavior(m.ai), BehaviorCustomParams{ai.typeKey, &ai});
    LoadBehavior(m.effects, ChooseBehavior(m.effects), none);
    LoadBehavior(m.reset, ChooseBehavior(m.reset), none);
    LoadBehavior(m.styleMan, ChooseBehavior(m.styleMan), none);
    // Blending has no alternative implementations: one key serves as both mechanic and
    // implementation, and ChooseBehavior is not asked.
    LoadBehavior(PhysicsBlendingKey(), PhysicsBlendingKey(), none);
    // The resets wait until the whole set is loaded, so a behaviour that looks for another one
    // during its reset can find it. Drawing, sound, reset and blending are not reset here.
    for (uint32_t mechanic : {m.rigidBody, m.suspension, m.engine, m.damage, m.effects, m.ai, m.styleMan})
        ResetBehavior(mechanic);
}

void PVehicle::ReloadBehaviors()
{
    // The pose is taken from the current body before the reload replaces it, so the vehicle stays
    // where it stands. LoadBehaviors wants position and rotation apart, hence the translation row
    // is copied out and then set back to (0, 0, 0, 1).
    bMatrix4 matrix;
    GetTransform(&matrix);
    const bVector3 position{matrix.v3.x, matrix.v3.y, matrix.v3.z};
    matrix.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    LoadBehaviors(position, matrix);
}

void PVehicle::RefreshInterfaces(uint32_t mechanic)
{
    // Only the pointers that belong to the changed mechanic are queried again. A behaviour that
    // offers a further cached interface needs its line here, or its pointer would go stale at the
    // next reload.
    const auto& m = GetBehaviorMechanics();
    const UCOM::Object* object = static_cast<const PhysicsObject*>(this);
    if (mechanic == m.ai) {
        Refresh(object, &fInput);
        Refresh(object, &fAI);
    } else if (mechanic == m.rigidBody) {
        Refresh(object, &fCollisionBody);
        Refresh(object, &fRigidBody);
        Refresh(object, &fArticulated);
    } else if (mechanic == m.suspension) {
        Refresh(object, &fChassis);
    } else if (mechanic == m.engine) {
        Refresh(object, &fEngine);
        Refresh(object, &fTransmission);
    } else if (mechanic == m.damage) {
        Refresh(object, &fDamage);
    } else if (mechanic == m.draw) {
        Refresh(object, &fRenderable);
    } else if (mechanic == m.audio) {
        Refresh(object, &fAudible);
    }
}

float PVehicle::ForwardSpeed() const
{
    if (fRigidBody == nullptr)
        return 0.0f;
    // The projection of the velocity on the forward axis, so it is signed and leaves out sideways
    // motion. Velocity (3, 0, -4) with forward (0, 0, 1) gives -4.
    const bVector3* v = fRigidBody->GetLinearVelocity();
    bVector3 forward;
    fRigidBody->GetForwardVector(&forward);
    return v != nullptr ? v->x * forward.x + v->y * forward.y + v->z * forward.z : 0.0f;
}

void PVehicle::OnBehaviorChange(uint32_t mechanic)
{
    PhysicsObject::OnBehaviorChange(mechanic);
    // The cached pointers must be renewed before the calls below use them; until then they may
    // still point at the replaced behaviour.
    RefreshInterfaces(mechanic);
    // A new body is told whether simple physics is on, and a new chassis or engine is brought to
    // the current speed, so that a reload during driving does not leave wheels and engine standing
    // still in a moving car.
    const auto& m = GetBehaviorMechanics();
    if (mechanic == m.rigidBody && fCollisionBody != nullptr)
        fCollisionBody->SetSimplePhysics(fSimplePhysics != 0);
    else if (mechanic == m.suspension && fChassis != nullptr)
        fChassis->MatchSpeed(ForwardSpeed(), false);
    else if (mechanic == m.engine && fEngine != nullptr)
        fEngine->MatchSpeed(ForwardSpeed());
}

void PVehicle::Reset() { PhysicsObject::Reset(); }

// ---- the tick ----

void PVehicle::Update(float dt)
{
    const auto& m = GetBehaviorMechanics();
    const Behavior* draw = FindBehavior(m.draw);
    // One of the two timers grows while the other is held at 0, so each gives the time since the
    // vehicle last came into or went out of view. Without a running, render-ready draw behaviour
    // both are 0, which means neither seen nor hidden.
    if (draw != nullptr && !draw->IsPaused() && fRenderable != nullptr && fRenderable->IsRenderReady()) {
        if (fRenderable->IsInView()) {
            fVisibleTime += dt;
            fHiddenTime = 0.0f;
        } else {
            fHiddenTime += dt;
            fVisibleTime = 0.0f;
        }
    } else {
        fHiddenTime = 0.0f;
        fVisibleTime = 0.0f;
    }
    // Overrides are put into effect here, once a tick, so several changes between two ticks cost
    // one reload. The reload can replace behaviours; the draw pointer found above is not used
    // after this point.
    CommitBehaviorOverrides();
    UpdateDynamometer();
    if (fCollisionBody != nullptr)
        fCollisionInWorld = fCollisionBody->IsInWorld() ? 1 : 0;
    // In state 0 the motion and surface values keep what they last held; the switch below clears
    // just the air time, the wheel count and the speedometer.
    if (fActivationState != 0) {
        UpdateMotionState();
        UpdateSurfaceState();
    }
    switch (fActivationState) {
    case 1: {
        // Evaluated on each tick, so the suspension resumes as soon as the vehicle is no longer
        // both parked and wrecked.
        const bool parkedWreck = fCollisionBody != nullptr && fCollisionBody->IsParked() && IsWrecked();
        PauseBehavior(m.suspension, parkedWreck);
        // Traffic and vehicles without a transmission show the true speed. The others show the
        // speed that fits the engine's revolutions, and while the clutch timer runs the needle
        // keeps its last value.
        if (fDriverClass == kDriverTraffic || fTransmission == nullptr)
            fSpeedometer = fAbsoluteSpeed;
        else if (!fTransmission->IsClutchTimerRunning())
            fSpeedometer = fTransmission->GetSpeedAtCurrentRpm();
        if (fChassis != nullptr) {
            const int wheels = fChassis->GetNumWheelsOnGround();
            // fWheelsOnGround still holds the previous tick's count, so the event is posted once,
            // on the step from some wheels to none. Storing the new count before this test would
            // silence it.
            if (wheels == 0 && fWheelsOnGround != 0 && fDriverClass == kDriverHuman)
                EventSys::Post<EPlayerAirborne>(0, GetHandle());
            fWheelsOnGround = wheels;
        }
        // A vehicle without a chassis has no wheels to report and gathers air time as if it were
        // airborne.
        if (fChassis != nullptr && fWheelsOnGround != 0)
            fAirTime = 0.0f;
        else
            fAirTime += dt;
        // A held vehicle rates its launch afresh on each tick and leaves here, so the launch timer
        // below does not run down before the vehicle is released.
        if (IsHeld()) {
            UpdatePerfectLaunch();
            return;
        }
        // The launch bonus lasts until its timer runs out or the speed passes the cut-off,
        // whichever is first. Time spent with the clutch timer running does not count against it.
        // Timer and quality are cleared together, so a quality never outlives its launch.
        if (fLaunchTimer > 0.0f && fTransmission != nullptr) {
            if (!fTransmission->IsClutchTimerRunning()) {
                fLaunchTimer -= dt;
                if (fLaunchTimer <= 0.0f) {
                    fLaunchTimer = 0.0f;
                    fLaunchQuality = 0.0f;
                }
            }
            if (GetSpeed() > kLaunchCutOffSpeed) {
                fLaunchTimer = 0.0f;
                fLaunchQuality = 0.0f;
            }
        }
        break;
    }
    case 2:
    case 3:
        fAirTime = 0.0f;
        // In these two states all wheels count as being on the ground, so no air time builds up.
        // The speedometer shows the true speed.
        fWheelsOnGround = fChassis != nullptr ? fChassis->GetNumWheels() : 0;
        fSpeedometer = fAbsoluteSpeed;
        break;
    case 0:
        fAirTime = 0.0f;
        fWheelsOnGround = 0;
        fSpeedometer = 0.0f;
        break;
    default:
        break;
    }
}

void PVehicle::UpdateMotionState()
{
    // Both body interfaces are required. Without them the values are zeroed instead of being kept
    // from a body that is gone.
    if (fRigidBody == nullptr || fCollisionBody == nullptr) {
        fLocalVelocity = bVector3{0.0f, 0.0f, 0.0f};
        fSlipAngle = 0.0f;
        fSpeed = 0.0f;
        fAbsoluteSpeed = 0.0f;
        return;
    }
    const bVector3* vp = fRigidBody->GetLinearVelocity();
    const bVector3 v = vp != nullptr ? *vp : bVector3{0.0f, 0.0f, 0.0f};
    bVector3 local = v;
    fRigidBody->WorldToLocal(&local, false);
    fLocalVelocity = local;
    constexpr float kTwoPi = 6.2831853071795864f;
    // The angle is in turns, not radians, and the absolute value of z makes it the same in forward
    // and reverse travel. Local velocity (5, 0, 5) gives an eighth of a turn, 0.125; pure sideways
    // motion gives 0.25 or -0.25, the ends of the range, and standstill gives 0.
    fSlipAngle = std::atan2(local.x, std::fabs(local.z)) / kTwoPi;
    bVector3 forward;
    fRigidBody->GetForwardVector(&forward);
    const float speed = fRigidBody->GetSpeed();
    // The whole speed gets the sign of the motion along the forward axis, unlike ForwardSpeed,
    // which gives the projection. With a speed of 5 and velocity (3, 0, -4) against forward (0, 0,
    // 1) this stores -5, where ForwardSpeed returns -4.
    fSpeed = v.x * forward.x + v.y * forward.y + v.z * forward.z < 0.0f ? -speed : speed;
    fAbsoluteSpeed = std::fabs(fSpeed);
}

void PVehicle::UpdateSurfaceState()
{
    const Behavior* suspension = FindBehavior(GetBehaviorMechanics().suspension);
    if (suspension != nullptr && !suspension->IsPaused()) {
        // The position tracker decides first: any surface other than the default means the vehicle
        // is on a real one. The wheels are asked only when the tracker is missing or reports the
        // default surface.
        const Attrib::Collection* defaultSurface = SurfaceData::Default().GetCollection();
        if (fWorldPos != nullptr && fWorldPos->Surface() != defaultSurface) {
            fOffSurface = 0;
        } else if (fChassis == nullptr) {
            fOffSurface = 1;
        } else {
            // A wheel on the default surface reports no rumble of its own.
            int onDefault = 0;
            const int wheels = fChassis->GetNumWheels();
            for (int w = 0; w < wheels; ++w) {
                const SurfaceRumbleInfo info = fChassis->GetWheelSurface(w);
                if (info.magnitude == 0 && info.period == 0 && info.waveform == 0)
                    ++onDefault;
            }
            // One wheel over the edge is tolerated and two are not. Of four wheels, one on the
            // default surface leaves the flag 0 and two set it to 1.
            fOffSurface = onDefault > 1 ? 1 : 0;
        }
        return;
    }
    // With the suspension paused or missing there are no wheel contacts to trust, so the test is
    // simply whether there is ground at the vehicle's position.
    float height = 0.0f;
    bVector3 normal;
    fOffSurface = Seam<IWorld>::Get().FindGround(PhysicsObject::GetPosition(), &height, &normal) ? 0 : 1;
}

void PVehicle::UpdatePerfectLaunch()
{
    // A running timer means that a launch is under way, and its quality must stay as it was when
    // triggered. Otherwise the quality starts at 0, and each early return below leaves it there.
    if (fLaunchTimer > 0.0f)
        return;
    fLaunchQuality = 0.0f;
    if (fEngine == nullptr)
        return;
    IRaceEngine* race = nullptr;
    UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<const PhysicsObject*>(this)), &race);
    if (race == nullptr)
        return;
    float window = 0.0f;
    const float target = race->GetRevHoldBand(&window);
    // Written as negated comparisons so that a NaN is turned away together with zero and negative
    // values.
    if (!(target > 0.0f) || !(window > 0.0f))
        return;
    // The quality runs from just over 0.5 at the lower end of the band to just under 1 at the
    // upper end; outside the band it is 0. With target 5000 and window 500, an engine at 5250
    // gives 250 / 500 * 0.5 + 0.5 = 0.75.
    const float d = fEngine->GetRPM() - target;
    if (d > 0.0f && d < window)
        fLaunchQuality = d / window * 0.5f + 0.5f;
}

void PVehicle::TriggerPerfectLaunch()
{
    // Does nothing while a launch is already running, so a repeated trigger can neither restart
    // the timer nor post the event twice.
    if (fEngine == nullptr || fLaunchTimer > 0.0f)
        return;
    if (fDriverClass != kDriverHuman) {
        fLaunchTimer = 0.0f;
        fLaunchQuality = 0.0f;
    } else if (fLaunchQuality > 0.0f) {
        // The quality was left by UpdatePerfectLaunch on the last held tick. Starting the timer
        // freezes it, and Update clears both when the launch is over. A quality of 0 starts
        // nothing.
        fLaunchTimer = kPerfectLaunchTime;
        EventSys::Post<EPerfectLaunch>(0, GetHandle(), fLaunchQuality);
    }
}

void PVehicle::UpdateDynamometer()
{
    const uint8_t wanted = sDynamometer ? 1 : 0;
    // Acts only when the switch and the vehicle's state differ, and only for a player's vehicle;
    // others keep their state whatever the switch says.
    if (wanted == fDynamometer || !IsPlayer())
        return;
    bVector3 forward{0.0f, 0.0f, 1.0f};
    if (fRigidBody != nullptr)
        fRigidBody->GetForwardVector(&forward);
    // Position and heading are read before the vehicle is placed, so that it stays on its spot.
    // The two directions mirror each other: going on, it is placed before the behaviour is loaded;
    // coming off, the behaviour is unloaded before it is placed.
    fDynamometer = wanted;
    const bVector3 position = PhysicsObject::GetPosition();
    const auto& m = GetBehaviorMechanics();
    if (wanted != 0) {
        PlaceOnGroundAndReset(position, forward);
        LoadBehavior(m.dynometer, UCrc32::HashString("Dynometer"), BehaviorCustomParams{});
    } else {
        IInputPlayer* player = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<const PhysicsObject*>(this)), &player);
        // Controls still pressed are cleared before the block is lifted, so that they do not act
        // on the car as soon as it leaves the dynamometer.
        if (player != nullptr) {
            if (fInput != nullptr)
                fInput->ClearInput();
            player->BlockInput(false);
        }
        UnloadBehavior(m.dynometer);
        PlaceOnGroundAndReset(position, forward);
    }
}

bool PVehicle::OnTask(int32_t task, float dt)
{
    // A handle of 0 stands for no task, so it must not match a call that carries 0. Other tasks go
    // to the base class.
    if (fLightsTask != 0 && task == fLightsTask) {
        UpdateLights(dt);
        return true;
    }
    return PhysicsObject::OnTask(task, dt);
}

void PVehicle::UpdateLights(float dt)
{
    UpdateHeadlightPattern(dt);
    const bool braking = (fInput != nullptr && fInput->GetControlBrake() > 0.0f) || IsHeld();
    const bool player = IsPlayer();
    // For vehicles without a player, braking refills the timer and its absence runs it down, so
    // the lights stay on for kBrakeLightHold after the brake is let go and do not flicker with
    // short taps. The timer may go below zero, as only a positive value is tested.
    if (!player) {
        if (braking)
            fBrakeLightTimer = kBrakeLightHold;
        else
            fBrakeLightTimer -= dt;
    }
    // Signal 0 is none, 1 left and 3 hazards; any other value is treated as right. Without an AI
    // the indicator flags are left as they are.
    if (fAI != nullptr) {
        switch (fAI->GetLaneSignal()) {
        case 0:
            ClearLightFlags(kLightLeftSignal | kLightRightSignal);
            break;
        case 3:
            SetLightFlags(kLightHazards);
            break;
        case 1:
            SetLightFlags(kLightLeftSignal);
            ClearLightFlags(kLightRightSignal);
            break;
        default:
            SetLightFlags(kLightRightSignal);
            ClearLightFlags(kLightLeftSignal);
            break;
        }
    }
    // A player's car has no trailing timer: only braking counts.
    const bool lit = braking || (!player && fBrakeLightTimer > 0.0f);
    // Traffic shows brake lights only below a set speed, so a slight braking at cruising speed
    // does not light them. Other driver classes have no such limit.
    if (lit && (fDriverClass != kDriverTraffic || GetSpeed() < kTrafficBrakeLightSpeed))
        SetLightFlags(kLightBrakelights);
    else
        ClearLightFlags(kLightBrakelights);
    if (fTransmission != nullptr && fTransmission->IsInReverse())
        SetLightFlags(kLightReverse);
    else
        ClearLightFlags(kLightReverse);
}

void PVehicle::UpdateHeadlightPattern(float dt)
{
    const Attrib::Attribute steps = fPattern.GetCollection() != nullptr ? fPattern.Get(kHeadlightPatternSteps)
                                                                        : Attrib::Attribute{};
    // Steps are 8 bytes: a pattern of another element size plays nothing.
    if (steps.IsValid() && steps.GetTypeDesc().GetSize() >= 8 && fPatternStep < steps.GetLength()) {
        // A step: on (8-bit), then its duration in seconds.
        const auto* step = static_cast<const uint8_t*>(steps.GetElementPointer(fPatternStep));
        // The duration sits four bytes into the step and is copied out as bytes because the
        // storage is untyped. A step that cannot be read counts as off with duration 0, so it ends
        // on the first tick that adds any time.
        float duration = 0.0f;
        if (step != nullptr)
            std::memcpy(&duration, step + 4, sizeof duration);
        if (step != nullptr && step[0] != 0)
            SetLightFlags(kLightHeadlights);
        else
            ClearLightFlags(kLightHeadlights);
        fPatternTime += dt;
        // A step ends when its time is exceeded, and the excess is dropped instead of being
        // carried over. A step of 0.1 s run every 0.03 s lasts four calls, until 0.12. After the
        // last step the index equals the length, and the normal rule below applies again.
        if (fPatternTime > duration) {
            ++fPatternStep;
            fPatternTime = 0.0f;
        }
        return;
    }
    // Without a pattern the headlights are simply kept on. While a cinematic plays they are left
    // as they are, so that it can control them.
    if (!Seam<ICameras>::Get().CinematicIsPlaying())
        SetLightFlags(kLightHeadlights);
}

void PVehicle::StopHeadlightPattern()
{
    fPatternStep = kPatternStopped;
    fPatternTime = 0.0f;
    fPattern.SetCollection(nullptr);
    // With an even draw between 0 and 1, about 32 of 100 traffic vehicles get the flag. It is
    // drawn again whenever a pattern is stopped, and that includes placing a traffic vehicle on
    // the ground.
    fTrafficFlag = fDriverClass == kDriverTraffic && bRandomFloat(1.0f) < 0.32f ? 1 : 0;
}

void PVehicle::SetHeadlightPattern(uint32_t key)
{
    // A key that finds no collection leaves the pattern without steps, and the headlights then
    // follow the normal rule.
    fPattern.SetCollection(Attrib::FindCollection(kHeadlightPatternClass, key));
    fPatternStep = 0;
    fPatternTime = 0.0f;
    fTrafficFlag = 0;
}

// ---- explosions ----

bool PVehicle::OnExplosion(const bVector3& direction, const bVector3& point, float divisor, IExplosion* explosion)
{
    if (explosion == nullptr)
        return false;
    // Bit 0x2 must be set for the explosion to affect vehicles at all, and bit 0x4 as well for a
    // player's vehicle. A false result means that this vehicle neither moved nor reacted.
    const uint32_t flags = explosion->GetFlags();
    if ((flags & 0x2) == 0 || (IsPlayer() && (flags & 0x4) == 0))
        return false;
    // The cause that set the explosion off hears that it hit this vehicle (not for a vehicle that
    // inherits another's id).
    if (GetInheritedId() == 0 && explosion->GetInheritedId() != 0)
        if (ICause* cause = UCOM::FindCauseByHandle(HCAUSE(explosion->GetInheritedId())))
            cause->OnExplosion(explosion, static_cast<ISimable*>(this));
    // Driven toward the blast speed scaled by 800 / mass. A body without mass (a class without a
    // mass source) is immovable and is not pushed; a divisor that is not positive pushes nothing.
    const float mass = fRigidBody != nullptr ? fRigidBody->GetMass() : 0.0f;
    // The upper bound lies just under the largest float, so an infinite mass is turned away like a
    // zero one. Because mass is 0 without a body, this test also guards the use of fRigidBody
    // below.
    if (mass > 0.0f && mass < 3.4e38f && divisor > 0.0f) {
        const float target = explosion->GetExpansionSpeed() * (800.0f / mass);
        bVector3 pointVelocity{0.0f, 0.0f, 0.0f};
        fRigidBody->GetPointVelocity(point, &pointVelocity);
        const float now = direction.x * pointVelocity.x + direction.y * pointVelocity.y + direction.z * pointVelocity.z;
        // Only the missing part of the speed is added, and a point already moving away faster is
        // not held back. With mass 1600 and blast speed 40 the target is 40 * 800 / 1600 = 20; if
        // the point already moves at 5 along the direction, a divisor of 0.05 gives 15 * 1600 /
        // 0.05 = 480000.
        if (target > now) {
            const float push = (target - now) * mass / divisor;
            fRigidBody->AddForceAtPoint(bVector3{direction.x * push, direction.y * push, direction.z * push}, point);
        }
    }
    if (fSequencer != nullptr) {
        // The sequence hears of the explosion even when the vehicle was not pushed, so an
        // immovable one can still react.
        fSequencer->Input(kExplosionStimulus, Sim::GetTime(), 0u, kQueuedInput);
        if (explosion->HasSecondaryEvent())
            fSequencer->Input(kSecondaryExplosionStimulus, Sim::GetTime(), 0u, kQueuedInput);
    }
    return true;
}

bool PVehicle::IsDamaged() const { return fDamage != nullptr && fDamage->GetShock() > 0.0f; }

bool PVehicle::IsWrecked() const { return fDamage != nullptr && fDamage->IsDestroyed(); }

void PVehicle::SetBehaviorOverride(uint32_t mechanic, uint32_t implementation)
{
    // Compared with the behaviour that is loaded now, so asking for what already runs does not
    // cost a reload.
    const Behavior* current = FindBehavior(mechanic);
    if (current != nullptr && current->GetImplementation() == implementation)
        return;
    // Only recorded here. The swap happens in the next Update, which keeps a behaviour from being
    // replaced while its own code may be on the call stack.
    fOverrides[mechanic] = implementation;
    fOverridesChanged = 1;
}

void PVehicle::ClearBehaviorOverride(uint32_t mechanic)
{
    // Erasing an override that was never set is harmless, but the reload is requested all the
    // same.
    fOverrides.erase(mechanic);
    fOverridesChanged = 1;
}

void PVehicle::CommitBehaviorOverrides()
{
    if (fOverridesChanged == 0)
        return;
    // Cleared before the reload, so that an override set while the behaviours load asks for
    // another reload on the next tick instead of being lost.
    fOverridesChanged = 0;
    ReloadBehaviors();
}

void PVehicle::ReleaseAudio() { UnloadBehavior(GetBehaviorMechanics().audio); }

// ---- lists and states ----

void PVehicle::UpdateVehicleLists()
{
    IVehicle* self = this;
    // The lists are rebuilt from nothing, so a membership that no longer holds cannot linger. An
    // active vehicle of driver class 3 ends up among the AI-driven, the racers, the race
    // participants and the active participants.
    for (int list = 1; list < kNumLists; ++list)
        VehicleList::Remove(list, self);
    const int c = fDriverClass;
    auto add = [&](int list, bool member) {
        if (member)
            VehicleList::Add(list, self);
    };
    add(kListHumans, c == 0 || c == 6);
    add(kListAIDriven, c == 1 || c == 2 || c == 3);
    add(kListRacers, c == 3);
    add(kListCops, c == 2);
    add(kListTraffic, c == 1);
    add(kListRaceParticipants, c == 0 || c == 3 || c == 6 || c == 7);
    add(kListRemote, c == 6 || c == 7);
    add(kListInactive, fActivationState == 0);
    add(kListTrailers, fVehicleClass == Classes().trailer);
    add(kListActiveParticipants, (c == 0 || c == 3 || c == 6 || c == 7) && fActivationState != 0);
    add(kListGhosts, c == 8);
    if (c != kDriverHuman)
        return;
    // The local player's vehicles are moved to the front of these two lists, with the order
    // otherwise kept, so a list of remote A and local B becomes B, A. The members are copied out
    // first because removing them while walking the list would shift the indices, and the refill
    // relies on Add appending. Other driver classes leave above, as joining at the end does not
    // disturb the front.
    for (int list : {int(kListHumans), int(kListRaceParticipants)}) {
        std::vector<IVehicle*> members;
        for (int i = 0; i < VehicleList::Count(list); ++i)
            members.push_back(VehicleList::At(list, i));
        std::stable_partition(members.begin(), members.end(),
                              [](const IVehicle* v) { return v->GetDriverClass() == kDriverHuman; });
        for (IVehicle* v : members)
            VehicleList::Remove(list, v);
        for (IVehicle* v : members)
            VehicleList::Add(list, v);
    }
}

void PVehicle::PauseDrivingMechanics(bool paused)
{
    // The AI and style mechanics are not in this list, so they keep their own pause state.
    const auto& m = GetBehaviorMechanics();
    for (uint32_t mechanic : {m.draw, m.suspension, m.engine, m.rigidBody, m.effects, m.reset, m.audio, m.damage})
        PauseBehavior(mechanic, paused);
}

void PVehicle::EnterActivationState(int state)
{
    // The counterpart of LeaveActivationState: what one switches on for a state the other must
    // switch off. State 0 takes the body out of the simulation and its collisions, state 1 is full
    // driving, and any other state runs the body alone, as leaving state 1 has paused the other
    // driving mechanics.
    switch (state) {
    case 0:
        UpdateVehicleLists();
        if (fCollisionBody != nullptr) {
            fCollisionBody->SuspendModeling();
            fCollisionBody->DisableCollisionTypes();
        }
        Reset();
        break;
    case 1:
        if (fCollisionBody != nullptr)
            fCollisionBody->ResumeModeling();
        Seam<ICameras>::Get().AddCameraAvoidBody(static_cast<IBody*>(this));
        PauseDrivingMechanics(false);
        break;
    default:
        PauseBehavior(GetBehaviorMechanics().rigidBody, false);
        if (fCollisionBody != nullptr)
            fCollisionBody->ResumeModeling();
        break;
    }
}

void PVehicle::LeaveActivationState(int state)
{
    switch (state) {
    case 0:
        if (fCollisionBody != nullptr)
            fCollisionBody->EnableCollisionTypes();
        Reset();
        UpdateVehicleLists();
        break;
    case 1:
        if (fCollisionBody != nullptr)
            fCollisionBody->SuspendModeling();
        Seam<ICameras>::Get().RemoveCameraAvoidBody(static_cast<IBody*>(this));
        PauseDrivingMechanics(true);
        break;
    default:
        PauseBehavior(GetBehaviorMechanics().rigidBody, true);
        if (fCollisionBody != nullptr)
            fCollisionBody->SuspendModeling();
        break;
    }
}

void PVehicle::SetActivationState(int state)
{
    if (state != fActivationState) {
        const int old = fActivationState;
        // The old state is left while it is still the stored one, and the new state is stored
        // before it is entered, because the list rebuild inside these calls reads the member.
        LeaveActivationState(old);
        fActivationState = state;
        EnterActivationState(state);
        // Leaving state 0 rebuilt the lists while the old state was still stored; the lists follow
        // the new one (out of the inactive list, into the active racing list).
        if (old == 0)
            UpdateVehicleLists();
    }
    // The trailer is told even when this vehicle's own state did not change, so a repeated call
    // brings a trailer hitched later into line.
    if (IVehicle* trailer = fArticulated != nullptr ? fArticulated->GetTrailer() : nullptr)
        trailer->SetActivationState(state);
}

void PVehicle::SetDriverClass(int driverClass)
{
    if (driverClass == fDriverClass)
        return;
    // The sound behaviour is unloaded before the switch, so the reload below starts it afresh for
    // the local player.
    if (driverClass == kDriverHuman)
        ReleaseAudio();
    // Stored before the two calls below, as both the lists and the choice of behaviours read it.
    fDriverClass = driverClass;
    fRacerSlot = driverClass == kDriverRacer ? 0 : -1;
    UpdateVehicleLists();
    ReloadBehaviors();
}

void PVehicle::SetPhysicsMode(int mode)
{
    if (mode != fPhysicsMode) {
        fPhysicsMode = mode;
        ReloadBehaviors();
        if (mode == 0 && fEngine != nullptr)
            fEngine->MatchSpeed(fLocalVelocity.z);
    }
    // Sent even when the mode did not change; the constructor relies on this to hand its initial
    // mode to the AI. After a change it must follow the reload, which may have brought a new AI
    // behaviour.
    if (fAI != nullptr)
        fAI->SetMoverByLevel(fPhysicsMode);
}

void PVehicle::SetSimplePhysics(bool simple)
{
    if ((fSimplePhysics != 0) == simple)
        return;
    // Overrides win over the simple choices in ChooseBehavior, so one left in place could keep a
    // full implementation loaded. They are dropped in both directions and have to be set again by
    // whoever needs them.
    fOverrides.clear();
    fSimplePhysics = simple ? 1 : 0;
    ReloadBehaviors();
    const auto& m = GetBehaviorMechanics();
    // Paused after the reload, so that the behaviours loaded by it are the ones affected. The AI
    // does not steer a vehicle while simple physics is on.
    PauseBehavior(m.styleMan, simple);
    PauseBehavior(m.ai, simple);
    if (fCollisionBody != nullptr)
        fCollisionBody->SetSimplePhysics(simple);
    if (simple && fActivationState == 3)
        SetActivationState(1);
    // The resets come before the speed matching below; the other way round they could wipe the
    // matched wheel and engine speeds, and the vehicle would return to full physics with its
    // wheels at rest.
    ResetBehavior(m.suspension);
    ResetBehavior(m.engine);
    if (!simple && fRigidBody != nullptr) {
        const float speed = fRigidBody->GetSpeed();
        if (fChassis != nullptr)
            fChassis->MatchSpeed(speed, false);
        if (fEngine != nullptr)
            fEngine->MatchSpeed(speed);
    }
    MVehicleAnimating message(GetHandle(), simple);
    Pellian::PortMessage::Post(&message, UCrc32::Constant("AI"));
}

void PVehicle::SetHeld(bool held)
{
    const bool was = fHeld != 0;
    fHeld = held ? 1 : 0;
    // The stop happens only on the change from free to held. A repeated hold leaves the speed, and
    // so also the launch state that ApplySpeed clears, alone.
    if (held && !was)
        SetSpeed(0.0f);
}

void PVehicle::SetSpeed(float speed) { ApplySpeed(speed, nullptr); }

void PVehicle::SetVelocity(float speed, float pitch, float headingOffset)
{
    if (fRigidBody == nullptr) {
        ApplySpeed(speed, nullptr);
        return;
    }
    constexpr float kDegrees = 57.29577951308232f;
    bVector3 forward;
    fRigidBody->GetForwardVector(&forward);
    // The heading is the angle from +X toward +Z in degrees, with the sign taken from z because
    // acos alone covers half a circle. Forward (0, 0, 1) gives 90; with a heading offset of 90 and
    // no pitch the velocity is (speed, 0, 0). The clamp keeps a component that rounding has pushed
    // past 1 from producing a NaN.
    float yaw = std::acos(std::clamp(forward.x, -1.0f, 1.0f)) * kDegrees;
    if (forward.z < 0.0f)
        yaw = -yaw;
    yaw = (yaw - headingOffset) / kDegrees;
    const float p = pitch / kDegrees;
    // The pitch moves part of the speed into y while the total length stays the same: speed 10 at
    // 30 degrees gives y = 5.
    const bVector3 velocity{speed * std::cos(p) * std::cos(yaw), speed * std::sin(p), speed * std::cos(p) * std::sin(yaw)};
    ApplySpeed(speed, &velocity);
}

void PVehicle::ApplySpeed(float speed, const bVector3* velocity)
{
    // Stored and the launch cancelled even when there is no body, so GetSpeed users and the launch
    // state agree with the request in that case too.
    fSpeed = speed;
    fLaunchTimer = 0.0f;
    fLaunchQuality = 0.0f;
    if (fCollisionBody == nullptr)
        return;
    if (fRigidBody != nullptr) {
        // Without an explicit velocity the vehicle moves along its own nose, and a negative speed
        // therefore means reverse.
        bVector3 forward;
        fRigidBody->GetForwardVector(&forward);
        fRigidBody->SetLinearVelocity(velocity != nullptr ? *velocity
                                                          : bVector3{forward.x * speed, forward.y * speed, forward.z * speed});
    }
    // Wheels and engine are matched to the new speed as well. Left at the old one, they would drag
    // the body back toward it.
    if (fChassis != nullptr)
        fChassis->MatchSpeed(speed, false);
    if (fEngine != nullptr)
        fEngine->MatchSpeed(speed);
    // Works out the local velocity, slip angle and signed speed again from the body, so readers do
    // not see the old values until the next tick.
    UpdateMotionState();
    // The trailer gets only the scalar speed and moves along its own forward axis, even when this
    // vehicle was given a direction of its own.
    if (IVehicle* trailer = fArticulated != nullptr ? fArticulated->GetTrailer() : nullptr)
        trailer->SetSpeed(speed);
}

void PVehicle::SetInputFlags(uint32_t mask)
{
    // The flags are kept in 8 bits, so a mask bit above the lowest eight has no effect. The input
    // is cleared with each change, so a control pressed before it does not stay in force.
    fInputFlags = uint8_t(fInputFlags | mask);
    if (fInput != nullptr)
        fInput->ClearInput();
}

void PVehicle::ClearInputFlags(uint32_t mask)
{
    fInputFlags = uint8_t(fInputFlags & ~mask);
    if (fInput != nullptr)
        fInput->ClearInput();
}

// ---- placing ----

bool PVehicle::SetVehicleOnGround(const bVector3& position, const bVector3& direction, bool reset)
{
    // Only the heading is used. A direction without a horizontal part, or a missing body, ends the
    // call before anything has been moved.
    bVector3 flat{direction.x, 0.0f, direction.z};
    const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    if (!(length > 0.0f))
        return false;
    flat = bVector3{flat.x / length, 0.0f, flat.z / length};
    if (fRigidBody == nullptr || fCollisionBody == nullptr)
        return false;
    const bVector3 zero{0.0f, 0.0f, 0.0f};
    // The vehicle is brought to rest whether or not a reset was asked for; the reset additionally
    // restarts the behaviours.
    fRigidBody->SetLinearVelocity(zero);
    fRigidBody->SetAngularVelocity(zero);
    bVector3 half;
    fCollisionBody->GetHalfExtents(&half);
    bMatrix4 orientation = OrientationFrom(flat);
    // The vehicle's weight, from which FitToWheels gets how far each wheel's suspension is pressed
    // in at rest.
    const float load = fCollisionBody->GetGravity() * fRigidBody->GetMass();
    bool result = true;
    bVector3 placed = position;
    float ground = 0.0f;
    bVector3 normal;
    // Finding no ground makes the result false but does not stop the placing: the vehicle is still
    // warped to the given position with the wanted heading.
    if (!Seam<IWorld>::Get().FindGround(position, &ground, &normal)) {
        result = false;
    } else if (fVehicleClass == Classes().chopper) {
        // A helicopter also stays above the terrain under it.
        placed.y = ground + half.y;
        float terrain = 0.0f;
        if (Seam<ICarRender>::Get().GetTerrainHeight(placed, &terrain) && terrain > placed.y)
            placed.y = terrain;
    } else if (fChassis == nullptr) {
        // A body without wheels rests on its underside, with its centre half its height above the
        // ground. Ground at 10 and a half height of 0.7 give 10.7.
        placed.y = ground + half.y;
    } else {
        switch (FitToWheels(position, load, &orientation, &placed)) {
        case WheelFit::kFitted:
            break;
        case WheelFit::kNoMounts: // a chassis that names no wheel mounts sits like a body without one
            placed.y = ground + half.y;
            break;
        case WheelFit::kNoGround:
            // FitToWheels writes its outputs only on success, so the orientation is still the
            // level one built from the heading.
            result = false;
            placed = position;
            break;
        }
    }
    // The warp takes the rotation without a position, so the full pose for the world message is
    // put together separately afterwards.
    fCollisionBody->Warp(orientation, placed);
    // The world's side of the body hears of the new pose.
    bMatrix4 pose = orientation;
    pose.v3 = bVector4{placed.x, placed.y, placed.z, 1.0f};
    Sim::SendOneShot(WorldConn::Pkt_Body_Send(pose, GetWorldID()));
    NotifyWarped();
    // A towed trailer goes on the ground behind.
    if (fArticulated != nullptr && fArticulated->GetTrailer() != nullptr && !fArticulated->PlaceTrailer())
        result = false;
    if (reset) {
        const auto& m = GetBehaviorMechanics();
        // Reset only after the warp, so the behaviours start from the new place and not the old
        // one.
        for (uint32_t mechanic : {m.suspension, m.engine, m.ai, m.reset})
            ResetBehavior(mechanic);
        SetSpeed(0.0f);
    }
    // Set at once from the result, so the flag is right before the next UpdateSurfaceState.
    fOffSurface = result ? 0 : 1;
    Seam<IAISystem>::Get().ForgetVehicleRecords(this);
    if (fDriverClass == kDriverTraffic)
        StopHeadlightPattern();
    return result;
}

PVehicle::WheelFit PVehicle::FitToWheels(const bVector3& position, float load, bMatrix4* orientation,
                                         bVector3* placed) const
{
    // Works in four steps: collect the wheel mounts, find where each mount would stand with its
    // wheel on the ground, take the axes from those points, then place the centre so that the
    // mounts meet them. The two outputs are written at the very end, so the early returns leave
    // them as they were.
    bVector3 mount[4];
    for (int i = 0; i < 4; ++i)
        if (!fChassis->GetWheelMount(i, &mount[i]))
            return WheelFit::kNoMounts;
    // A trailer hitched to a tractor rests its front on the hitch: wheels 0 and 1 take the
    // trailer-side hitch point, and their contact is the tractor's hitch point where the tractor
    // stands (its height is the hitch height).
    bool hitched = false;
    bVector3 hitch{0.0f, 0.0f, 0.0f};
    if (fVehicleClass == Classes().trailer)
        if (IArticulatedVehicle* tractor = FindTowingTractor(); tractor != nullptr && tractor->IsConnected()) {
            ISimable* truck = tractor->GetTractor();
            IRigidBody* truckBody = truck != nullptr ? truck->GetRigidBody() : nullptr;
            if (truckBody != nullptr) {
                bMatrix4 truckMatrix;
                truckBody->GetMatrix(&truckMatrix);
                const bVector3 onTruck = tractor->GetMountPosition(false);
                bVector4 world;
                bTransformVector3(&world, &onTruck, &truckMatrix);
                hitch = bVector3{world.x, world.y, world.z};
                // Both front mounts become the one hitch point, so the front midpoint is that
                // point itself. The side direction then comes from the rear wheels alone, since
                // the equal front contacts cancel out.
                mount[0] = mount[1] = tractor->GetMountPosition(true);
                hitched = true;
            }
        }
    // Treats the vector as a row times the matrix, with rows right, up, forward, and ignores the
    // translation. OrientationFrom builds its rows in this same order.
    auto rotate = [](const bMatrix4& m, const bVector3& v) {
        return bVector3{v.x * m.v0.x + v.y * m.v1.x + v.z * m.v2.x, v.x * m.v0.y + v.y * m.v1.y + v.z * m.v2.y,
                        v.x * m.v0.z + v.y * m.v1.z + v.z * m.v2.z};
    };
    auto unit = [](const bVector3& v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return l > 0.0f ? bVector3{v.x / l, v.y / l, v.z / l} : v;
    };
    auto mid = [](const bVector3& a, const bVector3& b) {
        return bVector3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    };
    auto cross = [](const bVector3& a, const bVector3& b) {
        return bVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // Each wheel's contact: the ground under its mount (looked for from 1 m above), raised by the
    // wheel's ride height less its compression under the car's weight: where the mount stands when
    // the wheel rests on the ground. The mounts sit on the body's underside (half its height below
    // the centre), so taking them off the contacts below already lifts the centre by the half
    // height; adding it to the contacts too left every car placed that much above its wheels
    // (0.7 m for a car leaving simple physics, which then dropped onto the road).
    IWorld& world = Seam<IWorld>::Get();
    bVector3 contact[4];
    for (int i = 0; i < 4; ++i) {
        const bVector3 r = rotate(*orientation, mount[i]);
        if (hitched && i < 2) {
            contact[i] = bVector3{position.x + r.x, hitch.y, position.z + r.z};
            continue;
        }
        // The search starts a metre up so that a mount slightly below the road surface still finds
        // the road. If one wheel finds no ground, the whole fit is given up.
        const bVector3 above{position.x + r.x, position.y + r.y + 1.0f, position.z + r.z};
        float height = 0.0f;
        bVector3 normal;
        if (!world.FindGround(above, &height, &normal))
            return WheelFit::kNoGround;
        // Ground at 10, a ride height of 0.35 and a compression of 0.05 put this contact at 10.3.
        contact[i] = bVector3{above.x, height + fChassis->GetRideHeight(i) - fChassis->GetWheelStaticCompression(i, load),
                              above.z};
    }
    // Wheels 0 and 1 are the front pair, 1 and 3 one side.
    const bVector3 f0 = mid(contact[0], contact[1]), f1 = mid(contact[2], contact[3]);
    // Using midpoints spreads uneven ground over the wheels: four contacts rarely lie in one
    // plane, but their two centre lines always give a usable pair of directions.
    const bVector3 s0 = mid(contact[1], contact[3]), s1 = mid(contact[0], contact[2]);
    const bVector3 forward = unit(bVector3{f0.x - f1.x, f0.y - f1.y, f0.z - f1.z});
    const bVector3 side = unit(bVector3{s0.x - s1.x, s0.y - s1.y, s0.z - s1.z});
    // The order of the factors matters: forward +Z and side +X give up +Y, and swapping them would
    // turn the vehicle upside down. The right axis is then worked out anew, because the side line
    // need not be exactly perpendicular to forward.
    const bVector3 up = unit(cross(forward, side));
    const bVector3 right = unit(cross(up, forward));
    *orientation = bMatrix4{{right.x, right.y, right.z, 0}, {up.x, up.y, up.z, 0}, {forward.x, forward.y, forward.z, 0}, {0, 0, 0, 1}};
    bVector3 meanContact{0.0f, 0.0f, 0.0f}, meanMount{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        meanContact = bVector3{meanContact.x + contact[i].x * 0.25f, meanContact.y + contact[i].y * 0.25f,
                               meanContact.z + contact[i].z * 0.25f};
        meanMount = bVector3{meanMount.x + mount[i].x * 0.25f, meanMount.y + mount[i].y * 0.25f, meanMount.z + mount[i].z * 0.25f};
    }
    // The centre is the mean contact less the rotated mean mount. On level ground with a mean
    // contact height of 10.3 and mounts 0.7 below the centre, the centre goes to 11.0.
    const bVector3 offset = rotate(*orientation, meanMount);
    *placed = bVector3{meanContact.x - offset.x, meanContact.y - offset.y, meanContact.z - offset.z};
    return WheelFit::kFitted;
}

void PVehicle::NotifyWarped()
{
    // Exactly one place at most is told of the jump, and the first that applies wins: the
    // vehicle's own online player, an active replay, then the player of the owning entity.
    // Vehicles driven from elsewhere report nothing.
    if (fDriverClass == kDriverRemote || fDriverClass == kDriverRemoteReplay)
        return;
    IOnlinePlayer* online = nullptr;
    if (IPlayer* player = GetPlayer())
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(player), &online);
    if (online != nullptr) {
        online->BumpSequence();
        return;
    }
    IOnline& net = Seam<IOnline>::Get();
    if (net.IsReplayActive()) {
        net.AdvanceReplayWarpCounter();
        return;
    }
    // The player of the owning entity, reached through the owner's handle.
    ISimable* owner = GetOwnerSimable();
    // The owner or its entity may be missing, in which case the warp simply goes unreported.
    UCOM::Object* entity = owner != nullptr ? owner->GetEntity() : nullptr;
    if (entity != nullptr && UCOM::QueryInterface(static_cast<const UCOM::Object*>(entity), &online) && online != nullptr)
        online->BumpSequence();
}

void PVehicle::GetHeading(bVector3* out) const
{
    *out = bVector3{0.0f, 0.0f, 0.0f};
    if (fRigidBody == nullptr)
        return;
    const float s = fRigidBody->GetSpeed();
    const bVector3* vp = fRigidBody->GetLinearVelocity();
    bVector3 v = vp != nullptr ? *vp : bVector3{0.0f, 0.0f, 0.0f};
    // Below this speed the velocity is too small to give a direction and dividing by it would
    // magnify noise. It is then used as it is, with a weight of under 0.01.
    if (s > 0.01f)
        v = bVector3{v.x / s, v.y / s, v.z / s};
    // Up to speed 1 the heading blends from the nose to the direction of travel, and above that it
    // is the travel direction alone. At speed 0.5 straight to the side, forward (0, 0, 1) and
    // travel (1, 0, 0) blend to (0.5, 0, 0.5), which is normalised to about (0.707, 0, 0.707).
    const float t = std::clamp(s, 0.0f, 1.0f);
    bVector3 f;
    fRigidBody->GetForwardVector(&f);
    bVector3 h{f.x * (1 - t) + v.x * t, f.y * (1 - t) + v.y * t, f.z * (1 - t) + v.z * t};
    // Travel straight backward at speed 0.5 cancels the nose exactly. The result is then the zero
    // vector, which callers must expect, just as they must without a body.
    const float l = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    *out = l > 0.0f ? bVector3{h.x / l, h.y / l, h.z / l} : h;
}

// ---- attributes, customisation, rating ----

const char* PVehicle::GetModelName() const
{
    // Never null, so callers can use the text without a test.
    const char* name = VehicleAttributes::ModelName(GetAttributes());
    return name != nullptr ? name : "";
}

uint32_t PVehicle::GetModelKey() const
{
    const Attrib::Instance& attributes = GetAttributes();
    // A modified copy of the attributes has a collection of its own, whose key does not name the
    // car model, so the key is worked out from the model name instead.
    if (attributes.GetCollection() != nullptr && attributes.GetCollection()->IsDynamic())
        return Attrib::StringToKey(GetModelName());
    return attributes.GetCollectionKey();
}

bool PVehicle::IsLoading() const
{
    // A car waits for its models only where a car render peer can be opened, and for its sounds
    // only where a sound system exists: without them nothing is ever loaded for it, and it counts
    // as loaded (as the game's start does not wait for them either).
    const bool renders = Sim::IsConnectionClassRegistered(RenderConn::CarConnectionClass()) ||
                         Sim::IsConnectionClassRegistered(RenderConn::HeliConnectionClass());
    // A missing renderable or audible does not count as loading: a vehicle that was given no draw
    // or sound behaviour would otherwise never be finished.
    if (renders && fRenderable != nullptr && !fRenderable->IsRenderReady())
        return true;
    if (Seam<IAudio>::Get().SoundSystemExists() && fAudible != nullptr && !fAudible->IsSoundReady())
        return true;
    // Still loading while the trailer it tows is.
    const IVehicle* trailer = fArticulated != nullptr ? fArticulated->GetTrailer() : nullptr;
    return trailer != nullptr && trailer->IsLoading();
}

const CarCustomisation* PVehicle::GetCustomization() const
{
    // The copy is held as raw bytes and seen here as the record. The pointer is null without a
    // customisation and ends with the next SetCustomization.
    return reinterpret_cast<const CarCustomisation*>(fCustomisation.get());
}

void PVehicle::SetCustomization(const CarCustomisation* customisation)
{
    // The old copy is released before the new one is made, so the argument must not be the pointer
    // that GetCustomization returned.
    fCustomisation.reset();
    if (customisation != nullptr) {
        fCustomisation.reset(new uint8_t[kCustomisationSize]);
        std::memcpy(fCustomisation.get(), customisation, kCustomisationSize);
    }
    fBudget.flags &= ~VehicleCost::kFlag1;
    // The pose is read before the unload, because it comes from the body that the unload removes.
    bMatrix4 matrix;
    GetTransform(&matrix);
    const bVector3 position{matrix.v3.x, matrix.v3.y, matrix.v3.z};
    matrix.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    // Everything is unloaded first, so that each behaviour is built anew and sees the changed
    // customisation.
    UnloadAllBehaviors();
    LoadBehaviors(position, matrix);
}

// A car with bound attributes is rated once, at construction: its three combined ratings and the
// rating record GetPerformance copies.
void PVehicle::RatePerformance()
{
    const Physics::Info::VehiclePerformanceHooks* hooks = Physics::Info::GetVehiclePerformanceHooks();
    // When any of these is missing, the vehicle stays unrated and the two getters report false.
    if (fVehicleClass != Classes().car || GetAttributes().GetCollection() == nullptr || hooks == nullptr ||
        hooks->rate == nullptr)
        return;
    float rating[3] = {0.0f, 0.0f, 0.0f};
    Physics::Info::CorrectedPerformance* record = nullptr;
    const bool measured = hooks->rate(GetAttributes(), Physics::Info::kCreationRatingClass, &record, rating);
    // The record belongs to the vehicle from here on, and the destructor gives it back through the
    // release hook.
    fPerformance = record;
    // The three numbers are stored even when the hook reports no measurement; fRatingValid is what
    // tells whether they mean anything.
    std::copy(std::begin(rating), std::end(rating), fRating.begin());
    fRatingValid = measured ? 1 : 0;
}

bool PVehicle::GetPerformance(Physics::Info::CorrectedPerformance* out) const
{
    const Physics::Info::VehiclePerformanceHooks* hooks = Physics::Info::GetVehiclePerformanceHooks();
    // The result tells whether the vehicle was validly rated, not whether something was copied.
    // Without a record or a copy hook, out keeps its old content.
    if (out != nullptr && fPerformance != nullptr && hooks != nullptr && hooks->copy != nullptr)
        hooks->copy(*fPerformance, *out);
    return fRatingValid != 0;
}

bool PVehicle::GetPerformanceRating(float* out) const
{
    // The caller's array must have room for all three ratings. Passing null just asks whether they
    // are valid.
    if (out != nullptr)
        std::copy(fRating.begin(), fRating.end(), out);
    return fRatingValid != 0;
}

bool PVehicle::GetSequencerState(uint32_t, VehicleSequencerState* out) const
{
    if (IsDying() || out == nullptr)
        return false;
    out->handle = GetHandle();
    out->worldId = GetWorldID();
    // Without a body the call still succeeds, with the handle and world id filled in and the four
    // vectors left as the caller had them.
    if (fRigidBody != nullptr) {
        const bVector3& p = PhysicsObject::GetPosition();
        bVector3 f, v, w;
        fRigidBody->GetForwardVector(&f);
        PhysicsObject::GetLinearVelocity(&v);
        PhysicsObject::GetAngularVelocity(&w);
        // The fourth component is 0 for position and forward but 1 for the two velocities. Readers
        // of the record, GetDynamicData among them, pass it on unchanged.
        const float position[4] = {p.x, p.y, p.z, 0.0f}, forward[4] = {f.x, f.y, f.z, 0.0f};
        const float linear[4] = {v.x, v.y, v.z, 1.0f}, angular[4] = {w.x, w.y, w.z, 1.0f};
        std::copy(position, position + 4, out->position);
        std::copy(forward, forward + 4, out->forward);
        std::copy(linear, linear + 4, out->linearVelocity);
        std::copy(angular, angular + 4, out->angularVelocity);
    }
    return true;
}

EventSequencer::IEngine* PVehicle::GetSequencerEngine() { return fSequencer; }

bool PVehicle::GetDynamicData(EventSys::DynamicData* out) const
{
    // Takes its values from GetSequencerState and so fails in the same cases, for a dying vehicle
    // or a null target.
    VehicleSequencerState state;
    if (out == nullptr || !GetSequencerState(0, &state))
        return false;
    auto vec = [](const float* v) { return bVector4{v[0], v[1], v[2], v[3]}; };
    out->position = vec(state.position);
    out->vector1 = vec(state.forward);
    out->vector2 = vec(state.linearVelocity);
    out->vector3 = vec(state.angularVelocity);
    out->activator = state.handle;
    out->worldValue = state.worldId;
    out->model = state.modelHandle;
    return true;
}

// ---- control settings ----

bool PVehicle::IsControlSettingAvailable(int setting) const
{
    // Setting 0 belongs to the engine and 1 to 7 to the chassis. Any other number is reported as
    // not available, although GetControlSetting also reads setting 8.
    if (setting == 0)
        return fEngine != nullptr && fEngine->IsTractionControlAvailable();
    if (setting >= 1 && setting <= 7)
        return fChassis != nullptr && fChassis->IsAssistAvailable(setting);
    return false;
}

void PVehicle::SetControlSetting(int setting, int level)
{
    if (setting < 0 || setting >= kNumControlSettings)
        return;
    // While a setting is held, a new level is only remembered and takes effect on release.
    if (fHeldSettings[size_t(setting)] != 0) {
        fStoredSettings[size_t(setting)] = level;
        return;
    }
    // A chassis is required for the engine's setting 0 as well, so without one no level is applied
    // or stored.
    if (fChassis == nullptr)
        return;
    if (setting == 0) {
        if (fEngine != nullptr)
            fEngine->SetTractionControl(level);
    } else {
        fChassis->SetAssistLevel(setting, level);
    }
}

int PVehicle::GetControlSetting(int setting) const
{
    // A result of -1 means that there is no such setting, or nothing loaded that could answer for
    // it.
    if (setting == 0)
        return fEngine != nullptr ? fEngine->GetTractionControl() : -1;
    if (setting >= 1 && setting <= 8)
        return fChassis != nullptr ? fChassis->GetAssistLevel(setting) : -1;
    return -1;
}

void PVehicle::HoldControlSetting(int setting)
{
    if (setting < 0 || setting >= kNumControlSettings || fHeldSettings[size_t(setting)] != 0)
        return;
    // The order matters: the level is saved and set to 0 before the setting is marked as held.
    // Marked first, the call with 0 would be stored as the level to restore. A level of 4 becomes
    // 0 while held; SetControlSetting with 2 meanwhile stores 2, and the release then applies 2.
    // Holds are not counted, so a second one changes nothing.
    fStoredSettings[size_t(setting)] = GetControlSetting(setting);
    SetControlSetting(setting, 0);
    fHeldSettings[size_t(setting)] = 1;
}

void PVehicle::ReleaseControlSetting(int setting)
{
    if (setting < 0 || setting >= kNumControlSettings || fHeldSettings[size_t(setting)] == 0)
        return;
    // The mark is taken off first; with it still set, the restoring call would merely store the
    // level again and the setting would stay at 0.
    fHeldSettings[size_t(setting)] = 0;
    SetControlSetting(setting, fStoredSettings[size_t(setting)]);
}

void PVehicle::HoldAllControlSettings()
{
    // A setting that was already held keeps its stored level.
    for (int s = 0; s < kNumControlSettings; ++s)
        HoldControlSetting(s);
}

void PVehicle::ReleaseAllControlSettings()
{
    // This also releases settings that were held one by one, since a hold does not record who
    // asked for it.
    for (int s = 0; s < kNumControlSettings; ++s)
        ReleaseControlSetting(s);
}
