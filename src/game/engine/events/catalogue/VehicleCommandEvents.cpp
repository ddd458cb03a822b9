/*
 * Carries out vehicle commands as events: Create, where a class has one, reads the record and the
 * context and posts the event, and the destructor does the work. Destroying such an event
 * therefore performs its command. EGTriggerInternal is the exception and acts in its constructor.
 * Targets given by handle or player index are looked up when the event runs, so a car that has
 * gone in the meantime leaves the command without effect. Paired events such as EBecomeAiCar and
 * EBecomePlayerCar share no data; the second reads the state of the car. The tables at the end
 * describe the records and have to agree with the read order in Create.
 */
#include "game/engine/events/catalogue/VehicleCommandEvents.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bMath.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/IAISystem.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/world/public/IWorld.h"

#include <cmath>

using namespace Catalogue;

namespace {
// Brings the fSpeedLimit of EDriveSafely into the unit of the car's speed: a limit of 50 becomes
// 50 * 0.44703 = 22.35.
constexpr float kMilesPerHourToMetresPerSecond = 0.44703f;
} // namespace

namespace Catalogue {
// The position in this table is the goalIndex of a character's spawn data, so inserting or
// reordering names changes what existing data selects; index 3 gives AIGoalChase. The names are
// hashed before they reach the AI, so their spelling matters as well.
const char* const kAIGoalNames[kAIGoalCount] = {"AIGoalBully", "AIGoalLead",  "AIGoalEvade",
                                                "AIGoalChase", "AIGoalRacer", "AIGoalWaypointRacer"};
}

// ---- ESpawnAIVehicle ----

ESpawnAIVehicle::ESpawnAIVehicle(const char* opponentName)
    : Event(sizeof(ESpawnAIVehicle)), fAIOpponentName(CopyEventText(this, opponentName))
{
}

// Goes from the opponent name to an instance key, from there to the character and its spawn data,
// and then asks the AI for an encounter. A failed step ends the event with nothing spawned, except
// for a missing spawn marker: position and direction then stay at zero and the spawn goes ahead.
ESpawnAIVehicle::~ESpawnAIVehicle()
{
    IGameplay& manager = Seam<IGameplay>::Get();
    IMissionStatus* mission = manager.MissionStatus();
    if (mission == nullptr || IsEmptyText(fAIOpponentName))
        return;
    // A key of 0 counts as not found and skips the second lookup. Both calls pass the same kind,
    // 3, and have to be changed together.
    uint32_t instanceName = mission->FindChildKey(fAIOpponentName, 3);
    GRuntimeInstance* character = instanceName != 0 ? manager.FindRuntimeInstanceOfKind(instanceName, 3) : nullptr;
    GCharacterSpawn spawn{};
    if (character == nullptr || !character->GetCharacterSpawn(&spawn))
        return;
    // An override car wins over the default car; with neither there is nothing to hash into a car
    // key, and the event ends.
    const char* carName = spawn.overrideCarName != nullptr ? spawn.overrideCarName : spawn.defaultCarName;
    if (carName == nullptr)
        return;
    uint32_t carKey = Attrib::StringToKey(carName);
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    if (GRuntimeInstance* marker = manager.FindRuntimeInstance(spawn.spawnMarker)) {
        marker->GetDirection(&direction);
        marker->GetPosition(&position);
    }
    // The goal index comes from data: one outside the table names no goal, and nothing spawns.
    if (spawn.goalIndex < 0 || spawn.goalIndex >= kAIGoalCount) {
        EventSys::Internal::Diagnostic("ESpawnAIVehicle: %s has goal index %d outside the goal table\n",
                                       fAIOpponentName, spawn.goalIndex);
        return;
    }
    // The table may be indexed only after the range test above, which lets 0 to 5 through.
    uint32_t goalKey = UCrc32::HashString(kAIGoalNames[spawn.goalIndex]);
    Seam<IAISystem>::Get().SpawnEncounter(fAIOpponentName, goalKey, spawn.driver, carKey, position, direction,
                                          FirstLocalSimable(), false);
}

Event* ESpawnAIVehicle::Create(const void* record, const DynamicData*)
{
    return Post<ESpawnAIVehicle>(kQueue, RecordReader(record).Text());
}

// ---- ESpawnRoadblock ----

ESpawnRoadblock::ESpawnRoadblock(const char* roadblockName, uint8_t playerBlock)
    : Event(sizeof(ESpawnRoadblock)), fRoadblockName(CopyEventText(this, roadblockName)), fPlayerBlock(playerBlock)
{
}

ESpawnRoadblock::~ESpawnRoadblock()
{
    // A player vehicle must exist at the moment the event runs; without one the request is
    // dropped, not kept for later.
    IVehicle* vehicle = PlayerVehicle();
    if (vehicle == nullptr)
        return;
    Seam<IAISystem>::Get().RequestRoadblock(vehicle->GetSimable(), Attrib::StringToKey(fRoadblockName), fPlayerBlock != 0);
}

Event* ESpawnRoadblock::Create(const void* record, const DynamicData*)
{
    // The values are read into locals because the reader steps through the record in order, while
    // C++ does not fix the order in which function arguments are evaluated.
    RecordReader r(record);
    const char* name = r.Text();
    uint8_t playerBlock = r.U8();
    return Post<ESpawnRoadblock>(kQueue, name, playerBlock);
}

// ---- ESetOpponentTargetVehicle ----

ESetOpponentTargetVehicle::ESetOpponentTargetVehicle(const char* opponentName, const char* targetName)
    : Event(sizeof(ESetOpponentTargetVehicle)), fAIOpponentName(CopyEventText(this, opponentName)),
      fTargetName(CopyEventText(this, targetName))
{
}

ESetOpponentTargetVehicle::~ESetOpponentTargetVehicle()
{
    if (IsEmptyText(fAIOpponentName))
        return;
    IAISystem& encounters = Seam<IAISystem>::Get();
    uint32_t opponent = UCrc32::HashString(fAIOpponentName);
    // A target name selects another encounter, and an empty one falls back to the first local
    // simable. If that is missing too, no call is made and the opponent's target stays as it was.
    if (!IsEmptyText(fTargetName)) {
        encounters.SetTargetEncounter(opponent, UCrc32::HashString(fTargetName));
    } else if (ISimable* target = FirstLocalSimable()) {
        encounters.SetTargetVehicle(opponent, target);
    }
}

Event* ESetOpponentTargetVehicle::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* opponent = r.Text();
    const char* target = r.Text();
    return Post<ESetOpponentTargetVehicle>(kQueue, opponent, target);
}

// ---- EBecomeAiCar / EBecomePlayerCar ----

EBecomeAiCar::~EBecomeAiCar()
{
    // Only start mode 0 allows the handover. EBecomePlayerCar applies the same test, so both
    // directions are open or closed together.
    if (Sim::GetStartMode() != 0)
        return;
    IPlayer* player = FirstLocalPlayer();
    IVehicle* vehicle = OnPlayerCar<IVehicle>(player);
    IHumanAI* human = OnPlayerCar<IHumanAI>(player);
    IRBVehicle* body = OnPlayerCar<IRBVehicle>(player);
    // All three interfaces are required before anything is changed, so the car cannot end up half
    // handed over. A car that the AI already drives is skipped, so a repeated event neither resets
    // its navigation nor touches its collisions.
    if (vehicle == nullptr || human == nullptr || body == nullptr || human->IsAIDriving())
        return;
    human->SetAIDriving(true, false);
    if (IVehicleAI* ai = vehicle->GetVehicleAI())
        ai->ResetDriveToNav(1, false);
    // Collisions go off only on request. EBecomePlayerCar needs no matching flag, because it asks
    // the body whether they are off.
    if (fDisableObjectCollisions != 0)
        body->EnableObjectCollisions(false);
}

Event* EBecomeAiCar::Create(const void* record, const DynamicData*)
{
    return Post<EBecomeAiCar>(kQueue, RecordReader(record).U32());
}

EBecomePlayerCar::~EBecomePlayerCar()
{
    if (Sim::GetStartMode() != 0)
        return;
    IPlayer* player = FirstLocalPlayer();
    IHumanAI* human = OnPlayerCar<IHumanAI>(player);
    IRBVehicle* body = OnPlayerCar<IRBVehicle>(player);
    // Only a car that the AI is driving is handed back; for one already in human hands the
    // collision state is left alone too.
    if (human == nullptr || body == nullptr || !human->IsAIDriving())
        return;
    human->SetAIDriving(false, false);
    // The timed mode is started only if collisions really were off, so a car that kept them on
    // during AI driving returns without it.
    if (!body->ObjectCollisionsEnabled()) {
        body->EnableObjectCollisions(true);
        body->SetTimedMode(3, 1.0f);
    }
}

Event* EBecomePlayerCar::Create(const void*, const DynamicData*)
{
    return Post<EBecomePlayerCar>(kQueue);
}

// ---- EBecomePursuitCar ----

EBecomePursuitCar::~EBecomePursuitCar()
{
    // The handle must still lead to an object with pursuit AI, and there must be a local simable
    // to pursue. Whatever the pursuer was engaged in is dropped first, so the new pursuit starts
    // from a disengaged state.
    IPursuitAI* pursuit = ResolveAs<IPursuitAI>(fTarget);
    ISimable* player = FirstLocalSimable();
    if (pursuit == nullptr || player == nullptr)
        return;
    pursuit->Disengage();
    pursuit->StartPursuit(nullptr, player);
}

Event* EBecomePursuitCar::Create(const void*, const DynamicData* context)
{
    // The activator becomes the pursuer, not the one pursued. The context has to be non-null here,
    // as in the other Create methods of this file that read it.
    return Post<EBecomePursuitCar>(kQueue, context->activator);
}

// ---- EEnableAIPhysics ----

EEnableAIPhysics::~EEnableAIPhysics()
{
    IVehicle* vehicle = ResolveAs<IVehicle>(fTarget);
    if (vehicle == nullptr)
        return;
    const uint32_t suspension = Attrib::StringToKey("BEHAVIOR_MECHANIC_SUSPENSION");
    const uint32_t engine = Attrib::StringToKey("BEHAVIOR_MECHANIC_ENGINE");
    // Suspension and engine are switched as a pair: a non-zero fSimplified puts ChassisSimple and
    // Engine in place, and zero removes both overrides again. One commit below covers either case.
    if (fSimplified != 0) {
        vehicle->OverrideBehavior(suspension, Attrib::StringToKey("ChassisSimple"));
        vehicle->OverrideBehavior(engine, Attrib::StringToKey("Engine"));
    } else {
        vehicle->RemoveBehaviorOverride(suspension);
        vehicle->RemoveBehaviorOverride(engine);
    }
    vehicle->CommitBehaviors();
    // Chassis and engine are looked up only after the commit, so that the speed goes to the
    // behaviours the car has from then on. Pointers fetched earlier could belong to the ones just
    // replaced.
    if (IChassis* chassis = FindSibling<IChassis>(vehicle))
        chassis->MatchSpeed(fSpeed, false);
    if (IEngine* motor = FindSibling<IEngine>(vehicle))
        motor->MatchSpeed(fSpeed);
}

// ---- ESetAIAvoidable ----

ESetAIAvoidable::~ESetAIAvoidable()
{
    IModel* model = UCOM::FindModelByHandle(fModel);
    if (model == nullptr)
        return;
    // The interface may sit beside the model or on the object that owns it; the owner is asked
    // only when the first search finds nothing.
    IAvoidableAI* avoidable = FindSibling<IAvoidableAI>(model);
    if (avoidable == nullptr)
        avoidable = FindOn<IAvoidableAI>(model->GetModelOwner());
    if (avoidable != nullptr)
        avoidable->SetAvoidable(fEnable != 0);
}

Event* ESetAIAvoidable::Create(const void* record, const DynamicData* context)
{
    return Post<ESetAIAvoidable>(kQueue, RecordReader(record).U32(), context->model);
}

// ---- EForceCarStop / EEndCarStop ----

EForceCarStop::~EForceCarStop()
{
    // A hard stop uses both flag bits (3 = 1 + 2), a soft stop only bit 1. EEndCarStop clears 3,
    // which covers either kind.
    if (IVehicle* vehicle = ResolveAs<IVehicle>(fTarget))
        vehicle->SetStopFlags(fHardStop != 0 ? 3u : 1u);
}

Event* EForceCarStop::Create(const void* record, const DynamicData* context)
{
    return Post<EForceCarStop>(kQueue, RecordReader(record).U32(), context->activator);
}

EEndCarStop::~EEndCarStop()
{
    if (IVehicle* vehicle = ResolveAs<IVehicle>(fTarget))
        vehicle->ClearStopFlags(3u);
}

Event* EEndCarStop::Create(const void* record, const DynamicData* context)
{
    return Post<EEndCarStop>(kQueue, RecordReader(record).U32(), context->activator);
}

// ---- EBlockInput / EUnBlockInput ----

namespace {
// Does the work of both EBlockInput and EUnBlockInput. The index is turned into a player when the
// event runs, and nothing happens if no input interface is found on that player's car.
void BlockLocalPlayerInput(uint32_t playerIndex, bool block)
{
    IPlayer* player = FindPlayerByIndex(PLAYER_LOCAL, int32_t(playerIndex));
    if (IInputPlayer* input = OnPlayerCar<IInputPlayer>(player))
        input->BlockInput(block);
}
} // namespace

EBlockInput::~EBlockInput() { BlockLocalPlayerInput(fPlayerIndex, true); }
Event* EBlockInput::Create(const void* record, const DynamicData*)
{
    return Post<EBlockInput>(kQueue, RecordReader(record).U32());
}

EUnBlockInput::~EUnBlockInput() { BlockLocalPlayerInput(fPlayerIndex, false); }
Event* EUnBlockInput::Create(const void* record, const DynamicData*)
{
    return Post<EUnBlockInput>(kQueue, RecordReader(record).U32());
}

// ---- EAccelerate ----

EAccelerate::EAccelerate(float x, float y, float z, uint32_t localToObject, uint32_t localToTrigger, HSIMABLE target,
                         const WTrigger* trigger)
    : Event(sizeof(EAccelerate)), fAccelerationX(x), fAccelerationY(y), fAccelerationZ(z),
      fLocalToObject(localToObject), fLocalToTrigger(localToTrigger), fTarget(target),
      fHasTriggerFrame(trigger != nullptr), fTriggerFrame{}
{
    // The frame is copied now because the event keeps no pointer to the trigger, which therefore
    // need not outlive the event.
    if (trigger != nullptr)
        fTriggerFrame = EventSys::TriggerFrame(*trigger, false);
}

EAccelerate::~EAccelerate()
{
    ISimable* simable = Resolve(fTarget);
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr)
        return;
    bVector3 v{fAccelerationX, fAccelerationY, fAccelerationZ};
    // The object's frame wins when both flags are set. The trigger's frame counts only if a
    // trigger was given at construction; otherwise the vector is used unrotated, in world axes.
    if (fLocalToObject != 0) {
        body->LocalToWorld(&v, false);
    } else if (fLocalToTrigger != 0 && fHasTriggerFrame) {
        bVector3 rotated;
        bRotateVector(&v, &fTriggerFrame, &rotated);
        v = rotated;
    }
    // The record holds an acceleration, so the mass is multiplied in to get a force: 10 on a body
    // of mass 1500 becomes 15000. Heavy and light cars thus respond alike.
    body->AddForce(v * body->GetMass());
}

Event* EAccelerate::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    float x = r.F32();
    float y = r.F32();
    float z = r.F32();
    uint32_t toObject = r.U32();
    uint32_t toTrigger = r.U32();
    return Post<EAccelerate>(kQueue, x, y, z, toObject, toTrigger, context->activator, context->trigger);
}

// ---- EDriveSafely ----

EDriveSafely::~EDriveSafely()
{
    // Lowers the car's speed to the smallest of its current speed, the limit, and the speed at
    // which the nearest hit ahead is still fTime seconds away. At speed 30 with a limit of 50, an
    // fTime of 2 and a hit at distance 40, that is min(30, 22.35, 20) = 20.
    IPlayer* player = FindPlayerByIndex(PLAYER_LOCAL, int32_t(fPlayerIndex));
    IVehicle* vehicle = OnPlayerCar<IVehicle>(player);
    IRigidBody* body = OnPlayerCar<IRigidBody>(player);
    IRBVehicle* rb = OnPlayerCar<IRBVehicle>(player);
    if (vehicle == nullptr || body == nullptr || rb == nullptr)
        return;
    const float speed = vehicle->GetSpeed();
    // Starting from the current speed means that a limit of 0 or less, or one above that speed,
    // changes nothing.
    float target = speed;
    if (fSpeedLimit > 0.0f)
        target = std::fmin(fSpeedLimit * kMilesPerHourToMetresPerSecond, speed);
    // A look-ahead time of 0 or less spans no road: there is nothing to cast (and nothing to
    // divide the hit distance by).
    if (target > 1.0f && fTime > 0.0f) {
        // The look-ahead uses the current velocity, not the reduced target, so each cast covers
        // the distance the car would travel in fTime without slowing down.
        const bVector3 v = *body->GetLinearVelocity();
        bVector3 side{v.z, v.y, -v.x};
        bNormalize(&side, &side);
        bVector3 dims;
        body->GetDimensions(&dims);
        // Offsets the two casts from the centre by dims.x plus 1, one on either side of the car,
        // so that an obstacle met by only one side still counts.
        const float w = dims.x + 1.0f;
        const bVector3 position = *body->GetPosition();
        IWorld& world = Seam<IWorld>::Get();
        const bVector3 starts[2] = {position + side * w, position - side * w};
        for (const bVector3& start : starts) {
            SegmentHit hit{};
            if (world.CastSegment(2, start, start + v * fTime, &hit))
                target = std::fmin(target, hit.distance / fTime);
        }
    }
    // The event can only slow the car; when target equals speed, SetSpeed is not called at all.
    if (speed > target)
        vehicle->SetSpeed(target);
}

Event* EDriveSafely::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    uint32_t index = r.U32();
    float time = r.F32();
    float limit = r.F32();
    return Post<EDriveSafely>(kQueue, index, time, limit);
}

// ---- EResetPlayerCar / EVehicleReset ----

EResetPlayerCar::~EResetPlayerCar()
{
    if (IResetable* reset = FindSibling<IResetable>(PlayerVehicle()))
        reset->Reset(false);
}

Event* EResetPlayerCar::Create(const void*, const DynamicData*)
{
    return Post<EResetPlayerCar>(kQueue);
}

EVehicleReset::~EVehicleReset()
{
    ISimable* simable = Resolve(fTarget);
    IPlayer* player = simable != nullptr ? FindOn<IPlayer>(simable->GetEntity()) : nullptr;
    // The breaker is switched by a toggle, so the test has to come first; without it a reset would
    // turn on a breaker that was off.
    if (player != nullptr && player->IsSpeedBreakerOn())
        player->ToggleSpeedBreaker();
}

// ---- EDestroyVehicle / EVehicleDestroyed ----

EDestroyVehicle::~EDestroyVehicle()
{
    if (IDamageable* damageable = ResolveAs<IDamageable>(fTarget))
        damageable->Destroy();
}

Event* EDestroyVehicle::Create(const void*, const DynamicData* context)
{
    return Post<EDestroyVehicle>(kQueue, context->activator);
}

// Works in three steps: clean-up for a local player, the gameplay message, then the race. The car
// of a player who is not local leaves before all three, while a car without a player skips only
// the first.
EVehicleDestroyed::~EVehicleDestroyed()
{
    ISimable* simable = Resolve(fTarget);
    if (simable == nullptr)
        return;
    if (IPlayer* player = simable->GetPlayer()) {
        if (!player->IsLocal())
            return;
        if (player->IsSpeedBreakerOn())
            player->ToggleSpeedBreaker();
        // Input is still blocked when this event is done; EUnBlockInput is the event here that
        // lifts the block.
        if (IInputPlayer* input = FindSibling<IInputPlayer>(simable))
            input->BlockInput(true);
    }
    MNotifyVehicleDestroyed message;
    message.fVehicle = fTarget;
    Send(message, PortKey("Gameplay"));
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // With no race, or for a car that is not a racer in it, the event ends after the message. A
    // racer is told of the destruction before the bonus call is made.
    if (race != nullptr) {
        if (IRacerInfo* racer = race->GetRacerInfo(simable)) {
            racer->NotifyDestroyed();
            race->NotifyRaceBonus(0, simable);
        }
    }
}

// ---- EGTriggerInternal ----

EGTriggerInternal::EGTriggerInternal(uint32_t triggerKey, HSIMABLE activator, uint32_t kind)
    : Event(sizeof(EGTriggerInternal)), fTriggerKey(triggerKey), fActivator(activator), fKind(kind)
{
    // Runs while Post is still building the event, so the instance's OnTrigger has been called by
    // the time Create returns. An activator with traffic AI is ignored, as is a key with no
    // runtime instance.
    ISimable* object = Resolve(activator);
    if (object == nullptr || FindSibling<ITrafficAI>(object) != nullptr)
        return;
    if (GRuntimeInstance* instance = Seam<IGameplay>::Get().FindRuntimeInstance(triggerKey))
        instance->OnTrigger(object, int(kind));
}

Event* EGTriggerInternal::Create(const void* record, const DynamicData* context)
{
    // The record supplies only the instance key; who set off the trigger, and the kind, come from
    // the context.
    return Post<EGTriggerInternal>(kQueue, RecordReader(record).U32(), context->activator, context->worldValue);
}

// ---- descriptors ----

namespace Catalogue {
namespace {
// Each list names the record fields in the order in which Create reads them, so a change on one
// side needs the same change on the other. Values taken from the context, such as the activator,
// are not listed.
constexpr EventFieldDescriptor kSpawnAIVehicleFields[] = {CopiedText("fAIOpponentName")};
constexpr EventFieldDescriptor kSpawnRoadblockFields[] = {CopiedText("fRoadblockName"),
                                                          Field(kFieldUInt8, "fPlayerBlock")};
constexpr EventFieldDescriptor kSetOpponentTargetFields[] = {CopiedText("fAIOpponentName"),
                                                             CopiedText("fTargetName")};
constexpr EventFieldDescriptor kBecomeAiCarFields[] = {Field(kFieldUInt32, "fDisableObjectCollisions")};
constexpr EventFieldDescriptor kSetAIAvoidableFields[] = {Field(kFieldUInt32, "fEnable")};
constexpr EventFieldDescriptor kForceCarStopFields[] = {Field(kFieldUInt32, "fHardStop")};
constexpr EventFieldDescriptor kEndCarStopFields[] = {Field(kFieldUInt32, "fReleaseStop")};
// Used for both EBlockInput and EUnBlockInput, whose records have the same single field.
constexpr EventFieldDescriptor kPlayerIndexFields[] = {Field(kFieldUInt32, "fPlayerIndex")};
constexpr EventFieldDescriptor kAccelerateFields[] = {
    Field(kFieldFloat, "fAccelerationX"), Field(kFieldFloat, "fAccelerationY"), Field(kFieldFloat, "fAccelerationZ"),
    Field(kFieldUInt32, "fLocalToObject"), Field(kFieldUInt32, "fLocalToTrigger")};
constexpr EventFieldDescriptor kDriveSafelyFields[] = {Field(kFieldUInt32, "fPlayerIndex"),
                                                       Field(kFieldFloat, "fTime"), Field(kFieldFloat, "fSpeedLimit")};
constexpr EventFieldDescriptor kTriggerInternalFields[] = {Field(kFieldNameKey, "fTriggerKey")};

} // namespace

// The entries made with NIGHTRUN_CODE_EVENT are the classes without a Create, which code has to
// post with their arguments.
const EventSys::EventTypeDescriptor kVehicleCommandEventTypes[] = {
    NIGHTRUN_DATA_EVENT(ESpawnAIVehicle, kSpawnAIVehicleFields),
    NIGHTRUN_DATA_EVENT(ESpawnRoadblock, kSpawnRoadblockFields),
    NIGHTRUN_DATA_EVENT(ESetOpponentTargetVehicle, kSetOpponentTargetFields),
    NIGHTRUN_DATA_EVENT(EBecomeAiCar, kBecomeAiCarFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EBecomePlayerCar),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EBecomePursuitCar),
    NIGHTRUN_CODE_EVENT(EEnableAIPhysics),
    NIGHTRUN_DATA_EVENT(ESetAIAvoidable, kSetAIAvoidableFields),
    NIGHTRUN_DATA_EVENT(EForceCarStop, kForceCarStopFields),
    NIGHTRUN_DATA_EVENT(EEndCarStop, kEndCarStopFields),
    NIGHTRUN_DATA_EVENT(EBlockInput, kPlayerIndexFields),
    NIGHTRUN_DATA_EVENT(EUnBlockInput, kPlayerIndexFields),
    NIGHTRUN_DATA_EVENT(EAccelerate, kAccelerateFields),
    NIGHTRUN_DATA_EVENT(EDriveSafely, kDriveSafelyFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EResetPlayerCar),
    NIGHTRUN_CODE_EVENT(EVehicleReset),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EDestroyVehicle),
    NIGHTRUN_CODE_EVENT(EVehicleDestroyed),
    NIGHTRUN_DATA_ONLY_EVENT(EGTriggerInternal, kTriggerInternalFields),
};
// Taken from the array itself, so a new entry is counted without a second edit.
const uint32_t kVehicleCommandEventTypeCount = uint32_t(std::size(kVehicleCommandEventTypes));

} // namespace Catalogue
