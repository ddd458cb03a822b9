/*
 * Carries out police, world-effect and event-sequencer requests that arrive as data records. A
 * Create method reads its record in field order, adds what it needs from the context and posts the
 * event in kQueue; the work itself is done in the event's destructor, except that EFireEventTag in
 * mode 0 acts while it is being constructed. Actions reach other systems through Seam interfaces,
 * port messages, or sequencer engines looked up by handle at the moment of acting, so an engine
 * that can't be found by then means no action. The field tables near the end describe the same
 * records that the Create methods read, and the two must change together.
 */
#include "game/engine/events/catalogue/CopWorldEvents.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/EventAttributes.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <vector>

using namespace Catalogue;

namespace {
constexpr uint32_t kCopManagerPort = PortKey("AICopManager");
// As a target or system key this stands for the system in the event's own context;
// EProcessStimulus and EResetSystem swap it for that system's key before they search the engine.
constexpr uint32_t kThisKey = UCrc32::Constant("this");
} // namespace

// ---- cops ----

EForcePursuitStart::~EForcePursuitStart()
{
    // SendNow delivers inside this destructor rather than posting again, so the cop manager port
    // gets both values, unchanged, before the action ends.
    MForcePursuitStart message;
    message.fValue1 = fValue1;
    message.fValue2 = fValue2;
    SendNow(message, kCopManagerPort);
}
Event* EForcePursuitStart::Create(const void* record, const DynamicData*)
{
    // Each field is read into its own local because C++ does not fix the order in which call
    // arguments are evaluated. With both reads written inside the Post call, the two values could
    // change places.
    RecordReader r(record);
    uint32_t v1 = r.U32();
    uint32_t v2 = r.U32();
    return Post<EForcePursuitStart>(kQueue, v1, v2);
}

EForcePursuitEnd::~EForcePursuitEnd()
{
    Seam<IAISystem>::Get().ForcePursuitEnd();
}
Event* EForcePursuitEnd::Create(const void*, const DynamicData*) { return Post<EForcePursuitEnd>(kQueue); }

EBailPursuit::~EBailPursuit()
{
    if (fBail == 0)
        return;
    // Bailing hands a pursuit to the cop manager, which may take it off the list: walk a copy.
    std::vector<IPursuit*> pursuits;
    for (int i = 0; i < PursuitList::Count(PURSUIT_ACTIVE); ++i)
        pursuits.push_back(PursuitList::At(PURSUIT_ACTIVE, i));
    // The active state is asked for again just before each call, because the list was copied
    // earlier and a pursuit may have stopped being active since, for instance while the one before
    // it was being ended.
    for (IPursuit* pursuit : pursuits)
        if (pursuit->IsActive())
            pursuit->EndPursuit();
}
Event* EBailPursuit::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    uint32_t value = r.U32();
    uint32_t bail = r.U32();
    return Post<EBailPursuit>(kQueue, value, bail);
}

ELockoutNonScriptedCops::~ELockoutNonScriptedCops()
{
    Seam<IAISystem>::Get().LockoutNonScriptedCops(fLockout != 0);
}
Event* ELockoutNonScriptedCops::Create(const void* record, const DynamicData*)
{
    // One byte is read here, matching the kFieldUInt8 entry in kLockoutFields; a wider read would
    // take in bytes that the field does not own.
    return Post<ELockoutNonScriptedCops>(kQueue, RecordReader(record).U8());
}

ESetCopAutoSpawnMode::~ESetCopAutoSpawnMode()
{
    MSetCopAutoSpawnMode message;
    // The message carries only on or off: modes 1 and 7 both arrive as 1, and only mode 0 arrives
    // as 0.
    message.fOn = fMode != 0 ? 1 : 0;
    SendNow(message, kCopManagerPort);
}
Event* ESetCopAutoSpawnMode::Create(const void* record, const DynamicData*)
{
    return Post<ESetCopAutoSpawnMode>(kQueue, RecordReader(record).U32());
}

// The Event base is built before the members, so `this` is already a usable event when
// CopyEventText receives it. The copies let the destructor read the names later without depending
// on the strings passed in.
ESpawnCop::ESpawnCop(const char* markerName, const char* vehicleName, uint32_t value, uint32_t flag, float number)
    : Event(sizeof(ESpawnCop)), fMarkerName(CopyEventText(this, markerName)),
      fVehicleName(CopyEventText(this, vehicleName)), fValue(value), fFlag(flag), fNumber(number)
{
}
ESpawnCop::~ESpawnCop()
{
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    if (mission == nullptr)
        return;
    // These zeros are also the fallback: with an empty marker name, or one whose key finds no
    // marker, the spawn still goes ahead with a zero position and direction.
    bVector3 position{0, 0, 0};
    bVector3 direction{0, 0, 0};
    if (!IsEmptyText(fMarkerName)) {
        const uint32_t key = mission->FindChildKey(fMarkerName, 5);
        if (GRuntimeInstance* marker = Seam<IGameplay>::Get().FindMarker(key)) {
            marker->GetPosition(&position);
            marker->GetDirection(&direction);
        }
    }
    IAISystem& cops = Seam<IAISystem>::Get();
    const uint32_t vehicleKey = Attrib::StringToKey(fVehicleName);
    // The cases are tested in order, so scripted-only spawning wins over fFlag. With fFlag 1, an
    // ordinary vehicle gets 0x400 and "cop_heli" keeps 0x10; while spawning is scripted-only, both
    // get 0x40. fFlag is also passed on by itself below, whichever flags were chosen.
    uint32_t flags = 0x10;
    if (cops.IsScriptedSpawnOnly())
        flags = 0x40;
    else if (fFlag != 0 && vehicleKey != Attrib::StringToKey("cop_heli"))
        flags = 0x400;
    cops.SpawnCop(vehicleKey, flags, position, direction, bVector3{0, 0, 0}, fValue, fFlag != 0, fNumber);
}
Event* ESpawnCop::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* marker = r.Text();
    const char* vehicle = r.Text();
    uint32_t value = r.U32();
    uint32_t flag = r.U32();
    float number = r.F32();
    return Post<ESpawnCop>(kQueue, marker, vehicle, value, flag, number);
}

EToggleCopCam::~EToggleCopCam()
{
    Seam<ICameras>::Get().SetCopCamEnabled(fOn != 0);
}
Event* EToggleCopCam::Create(const void* record, const DynamicData*)
{
    return Post<EToggleCopCam>(kQueue, RecordReader(record).U8());
}

// ---- world effects ----

EPuddle::~EPuddle()
{
    // The collection is looked up before anything random is drawn, so an unknown puddle key ends
    // the action with no ground probes.
    const Attrib::Collection* collection = Attrib::FindCollection(kPuddleClass, fPuddleKey);
    if (collection == nullptr)
        return;
    IWorld& world = Seam<IWorld>::Get();
    // bRandom is called only with a positive range. The inner min below keeps the result from
    // going under zero: a count of 10 with a reduction of 3 gives 7, while a count of 2 with a
    // reduction of 5 gives 2 - 2 = 0. A negative count also ends at 0.
    const int32_t reduction = fRandomReduction > 0 ? bRandom(fRandomReduction) : 0;
    // The count comes from data: a huge one would stall the frame, so it is bounded.
    const int32_t count = std::min(fCount - std::min(fCount, reduction), kMaxPuddles);
    for (int32_t i = 0; i < count; ++i) {
        bVector3 point{fPosition.x, fPosition.y, fPosition.z};
        // A draw of 0.5 with radius 5 shifts the point by (0.5 - 1) * 5 = -2.5. The x and z shifts
        // are drawn separately, so the points spread over a square around the centre, not a
        // circle.
        point.x += (bRandomFloat(2.0f) - 1.0f) * fRadius;
        point.z += (bRandomFloat(2.0f) - 1.0f) * fRadius;
        float height = 0.0f;
        bVector3 normal{0, 0, 0};
        // A point without ground below it is dropped and not drawn again, so the count is a number
        // of attempts and fewer puddles may appear.
        if (!world.FindGround(point, &height, &normal))
            continue;
        point.y = height;
        // Keeps puddles off steep ground: for a unit normal, 0.8 corresponds to a slope of about
        // 37 degrees.
        if (normal.y > 0.8f)
            world.AddPuddle(point, normal, collection);
    }
}
Event* EPuddle::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    uint32_t key = r.U32();
    int32_t count = r.I32();
    int32_t reduction = r.I32();
    float radius = r.F32();
    // The centre comes from the context, not the record, so the context must not be null.
    return Post<EPuddle>(kQueue, key, count, reduction, radius, context->position);
}

ESurfaceEffect::~ESurfaceEffect()
{
    MNotifySurfaceFX message;
    // Listeners receive the key of the collection found for the effect, not the effect key that
    // stood in the record.
    message.fCollection = EventAttributes::SurfaceEffectCollectionKey(fEffectKey);
    SendNow(message, PortKey("Gameplay"));
}
Event* ESurfaceEffect::Create(const void* record, const DynamicData*)
{
    return Post<ESurfaceEffect>(kQueue, RecordReader(record).U32());
}

// ---- event sequencer ----

EFireEventTag::EFireEventTag(uint32_t tag, uint32_t mode, uint32_t toAll, const DynamicData& context)
    : Event(sizeof(EFireEventTag)), fTag(tag), fMode(mode), fToAll(toAll), fContext(context)
{
    // Runs in the constructor body, after the initialiser list has filled the tag, target choice
    // and context that Fire reads. The destructor tests for mode 1, so a mode 0 event does not
    // fire twice.
    if (fMode == 0)
        Fire();
}
EFireEventTag::~EFireEventTag()
{
    if (fMode == 1)
        Fire();
}
void EFireEventTag::Fire() const
{
    EventSequencer::IEngine* engine = EventSequencer::FindEngine(fContext.engine);
    if (engine == nullptr)
        return;
    EventSequencer::DynamicContext context(fContext);
    // A non-zero fToAll hands the tag to the engine as a whole. Otherwise only the system named by
    // the context gets it, and nothing happens if the engine lacks that system.
    if (fToAll != 0) {
        engine->Stimulus(fTag, &context);
    } else if (EventSequencer::ISystem* system = engine->FindSystem(fContext.system)) {
        system->Stimulus(fTag, &context);
    }
}
Event* EFireEventTag::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    uint32_t tag = r.U32();
    uint32_t mode = r.U32();
    uint32_t toAll = r.U32();
    return Post<EFireEventTag>(kQueue, tag, mode, toAll, *context);
}

int EProcessStimulus::InputKind(uint32_t kindKey)
{
    switch (kindKey) {
    case 0x3C56741D: return 3;
    case 0x669EC6BC: return 1;
    case 0x936F462E: return 4;
    case 0xCC7F660A: return 0;
    default: return 2; // 0 and 0x102ABF91; the data holds no other key
    }
}

EProcessStimulus::~EProcessStimulus()
{
    EventSequencer::IEngine* engine = EventSequencer::FindEngine(fEngine);
    if (engine == nullptr)
        return;
    // With a context system of 0, a "this" target also becomes 0 and so takes the whole-engine
    // branch below.
    const uint32_t target = fTarget == kThisKey ? fSystem : fTarget;
    const int kind = InputKind(fKind);
    const float time = Sim::GetTime();
    if (target == 0) {
        engine->Input(fStimulus, time, 0, kind);
    } else if (EventSequencer::ISystem* system = engine->FindSystem(target)) {
        system->Input(fStimulus, time, 0, kind);
    }
}
Event* EProcessStimulus::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    uint32_t target = r.U32();
    uint32_t stimulus = r.U32();
    uint32_t kind = r.U32();
    return Post<EProcessStimulus>(kQueue, target, stimulus, kind, context->engine, context->system);
}

EProcessAreaStimulus::~EProcessAreaStimulus()
{
    // Comparing squares avoids a square root per model. The test is strict, so a radius of 0
    // reaches nothing, and a model exactly on the edge is left out.
    const float radiusSquared = fRadius * fRadius;
    const bVector3 centre{fPosition.x, fPosition.y, fPosition.z};
    for (int i = 0; i < ModelList::Count(MODEL_ALL); ++i) {
        IModel* model = ModelList::At(MODEL_ALL, i);
        EventSequencer::IEngine* engine = model->GetEngine();
        if (engine == nullptr)
            continue;
        bMatrix4 transform;
        model->GetTransform(&transform);
        const bVector3 at{transform.v3.x, transform.v3.y, transform.v3.z};
        // The stimulus is posted as an event of its own instead of being fed in during the walk
        // over the models. It carries the engine's handle, which is looked up again when that
        // event acts. The system is passed as 0, so a "this" target here reaches the whole engine
        // of each model.
        if (bDistanceSquare(&at, &centre) < radiusSquared)
            Post<EProcessStimulus>(kQueue, fTarget, fStimulus, fKind, engine->GetHandle(), 0u);
    }
}
Event* EProcessAreaStimulus::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    uint32_t target = r.U32();
    uint32_t stimulus = r.U32();
    uint32_t kind = r.U32();
    float radius = r.F32();
    return Post<EProcessAreaStimulus>(kQueue, target, stimulus, kind, radius, context->position);
}

EResetSequencer::~EResetSequencer()
{
    if (EventSequencer::IEngine* engine = EventSequencer::FindEngine(fEngine))
        engine->Reset(Sim::GetTime());
}
Event* EResetSequencer::Create(const void*, const DynamicData* context)
{
    return Post<EResetSequencer>(kQueue, context->engine);
}

EResetSystem::~EResetSystem()
{
    EventSequencer::IEngine* engine = EventSequencer::FindEngine(fEngine);
    if (engine == nullptr)
        return;
    // A key of 0 ends the action here, unlike in EProcessStimulus, where 0 addresses the whole
    // engine.
    const uint32_t key = fSystemKey == kThisKey ? fContextSystem : fSystemKey;
    if (key == 0)
        return;
    // The system's current rate is handed back to it, so the reset restarts it at the present time
    // without choosing a new rate.
    if (EventSequencer::ISystem* system = engine->FindSystem(key))
        system->Reset(Sim::GetTime(), system->GetRate());
}
Event* EResetSystem::Create(const void* record, const DynamicData* context)
{
    return Post<EResetSystem>(kQueue, RecordReader(record).U32(), context->engine, context->system);
}

// ---- descriptors ----

namespace Catalogue {
namespace {
// In each of these tables the order and types must follow the reads in the matching Create, since
// the descriptor takes its field count and record size from the table.
constexpr EventFieldDescriptor kForcePursuitFields[] = {Field(kFieldUInt32, "fValue1"), Field(kFieldUInt32, "fValue2")};
constexpr EventFieldDescriptor kBailFields[] = {Field(kFieldUInt32, "fValue"), Field(kFieldUInt32, "fBail")};
constexpr EventFieldDescriptor kLockoutFields[] = {Field(kFieldUInt8, "fLockout")};
constexpr EventFieldDescriptor kAutoSpawnFields[] = {Field(kFieldUInt32, "fMode")};
// The CopiedText entries pair with the two Text reads in ESpawnCop::Create, and the constructor
// then makes the event's own copies.
constexpr EventFieldDescriptor kSpawnCopFields[] = {CopiedText("fMarkerName"), CopiedText("fVehicleName"),
                                                    Field(kFieldUInt32, "fValue"), Field(kFieldUInt32, "fFlag"),
                                                    Field(kFieldFloat, "fNumber")};
constexpr EventFieldDescriptor kCopCamFields[] = {Field(kFieldUInt8, "fOn")};
constexpr EventFieldDescriptor kPuddleFields[] = {Field(kFieldNameKey, "fPuddleKey"), Field(kFieldInt32, "fCount"),
                                                  Field(kFieldInt32, "fRandomReduction"), Field(kFieldFloat, "fRadius")};
constexpr EventFieldDescriptor kSurfaceFields[] = {Field(kFieldNameKey, "fEffectKey")};
constexpr EventFieldDescriptor kEventTagFields[] = {Field(kFieldNameKey, "fTag"), Field(kFieldUInt32, "fMode"),
                                                    Field(kFieldUInt32, "fToAll")};
constexpr EventFieldDescriptor kStimulusFields[] = {Field(kFieldNameKey, "fTarget"), Field(kFieldNameKey, "fStimulus"),
                                                    Field(kFieldNameKey, "fKind")};
constexpr EventFieldDescriptor kAreaStimulusFields[] = {Field(kFieldNameKey, "fTarget"),
                                                        Field(kFieldNameKey, "fStimulus"), Field(kFieldNameKey, "fKind"),
                                                        Field(kFieldFloat, "fRadius")};
constexpr EventFieldDescriptor kResetSystemFields[] = {Field(kFieldNameKey, "fSystemKey")};

} // namespace

// The macros take the type key and name from the class name, so renaming a class also changes the
// key it is registered under.
const EventSys::EventTypeDescriptor kCopWorldEventTypes[] = {
    NIGHTRUN_DATA_EVENT(EForcePursuitStart, kForcePursuitFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EForcePursuitEnd),
    NIGHTRUN_DATA_EVENT(EBailPursuit, kBailFields),
    NIGHTRUN_DATA_EVENT(ELockoutNonScriptedCops, kLockoutFields),
    NIGHTRUN_DATA_EVENT(ESetCopAutoSpawnMode, kAutoSpawnFields),
    NIGHTRUN_DATA_EVENT(ESpawnCop, kSpawnCopFields),
    NIGHTRUN_DATA_EVENT(EToggleCopCam, kCopCamFields),
    NIGHTRUN_DATA_EVENT(EPuddle, kPuddleFields),
    NIGHTRUN_DATA_EVENT(ESurfaceEffect, kSurfaceFields),
    NIGHTRUN_DATA_EVENT(EFireEventTag, kEventTagFields),
    NIGHTRUN_DATA_EVENT(EProcessStimulus, kStimulusFields),
    NIGHTRUN_DATA_EVENT(EProcessAreaStimulus, kAreaStimulusFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EResetSequencer),
    NIGHTRUN_DATA_EVENT(EResetSystem, kResetSystemFields),
};
const uint32_t kCopWorldEventTypeCount = uint32_t(std::size(kCopWorldEventTypes));

} // namespace Catalogue
