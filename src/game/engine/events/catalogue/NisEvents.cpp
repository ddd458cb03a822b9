/*
 * Runs in-game scenes and the scene lines that act on a car. Create reads the values from the
 * record, takes the target car from the context's activating handle and posts the event to the
 * data event queue. Damage, window, light and nitrous events act in their constructor; starting a
 * scene, part, smoke and control events act in the destructor, when fired. The handle is resolved
 * at the moment of action, and a car that cannot be found makes the event do nothing. Reattach and
 * release also update the car list of the playing scene, if there is one.
 */
#include "game/engine/events/catalogue/NisEvents.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/camera/public/ICameras.h"
#include "game/render/public/ICarRender.h"

#include <iterator>

using namespace EventTargets;

// EPlayNIS uses this to refuse a second scene while one is running.
bool IsScenePlaying() { return Seam<ICameras>::Get().PlayingScene() != nullptr; }

namespace {

// The render connection of the target car, or null.
VehicleRenderConn* RenderConnectionOf(HSIMABLE target)
{
    // The render side is looked up by the car's world ID. Null can mean that the handle no longer
    // resolves or that no connection was found, and callers treat both alike.
    ISimable* car = Resolve(target);
    return car != nullptr ? Seam<ICarRender>::Get().FindVehicleRenderConn(car->GetWorldID()) : nullptr;
}

NISCarList* PlayingCarList()
{
    // Null covers both no playing scene and a scene without a list, so callers need a single test.
    INIS* scene = Seam<ICameras>::Get().PlayingScene();
    return scene != nullptr ? scene->GetCarList() : nullptr;
}

} // namespace

// EPlayNIS

EPlayNIS::EPlayNIS(uint32_t startMarker, const char* sceneName, const char* sceneType, int32_t playerIdx,
                   int32_t cameraTrack, const char* preMovie, const char* postMovie)
    : EventSys::Event(sizeof(EPlayNIS)), fStartMarker(startMarker), fSceneName(nullptr), fSceneType(nullptr),
      fPlayerIdx(playerIdx), fCameraTrack(cameraTrack), fPreMovie(nullptr), fPostMovie(nullptr)
{
    // The scene starts only in the destructor, so all four texts are copied here rather than kept
    // as the caller's pointers.
    fSceneName = EventSys::CopyEventText(this, sceneName);
    fSceneType = EventSys::CopyEventText(this, sceneType);
    fPreMovie = EventSys::CopyEventText(this, preMovie);
    fPostMovie = EventSys::CopyEventText(this, postMovie);
}

EPlayNIS::~EPlayNIS()
{
    // A request made while a scene plays is dropped, not kept for later.
    if (IsScenePlaying())
        return;
    ICameras& services = Seam<ICameras>::Get();
    // There are two ways to play a scene: as an activity that takes the movies and the start
    // marker, or as a moment that takes just a key and the camera track.
    if (services.CanPlayAsActivity(fSceneName)) {
        services.SetCinematicMoment("", -1, 0);
        if (INIS* scene = services.CreateSceneActivity()) {
            // Both movies are set before Start, so the scene already has them when it begins.
            scene->SetPreMovie(fPreMovie);
            scene->SetPostMovie(fPostMovie);
            scene->Start(fSceneName, fCameraTrack, fStartMarker, -1);
        }
        // This return also covers a failed CreateSceneActivity: the scene is then skipped, not
        // retried as a moment.
        return;
    }
    services.PlaySceneMoment(Attrib::StringToLowerCaseKey(fSceneName), fCameraTrack);
}

EventSys::Event* EPlayNIS::Create(const void* record, const EventSys::DynamicData*)
{
    // The seven values are read in the order of kPlayNISFields. Locals fix that order, which
    // argument evaluation would not.
    EventSys::RecordReader r(record);
    const uint32_t marker = r.U32();
    const char* scene = r.Text();
    const char* type = r.Text();
    const int32_t player = r.I32();
    const int32_t track = r.I32();
    const char* pre = r.Text();
    const char* post = r.Text();
    return EventSys::Post<EPlayNIS>(EventSys::kDataEventQueue, marker, scene, type, player, track, pre, post);
}

// Scene lines acting in their constructor.

ENISCarDamage::ENISCarDamage(HSIMABLE target) : EventSys::Event(sizeof(ENISCarDamage)), fTarget(target)
{
    // The damage is done on construction, so it takes effect when the line is posted, not when the
    // event is later destroyed. A target without IDamageable is left alone.
    if (IDamageable* damage = ResolveAs<IDamageable>(fTarget))
        damage->Destroy();
}
ENISCarDamage::~ENISCarDamage() = default;

ENISCarDamageReset::ENISCarDamageReset(HSIMABLE target)
    : EventSys::Event(sizeof(ENISCarDamageReset)), fTarget(target)
{
    if (IDamageable* damage = ResolveAs<IDamageable>(fTarget))
        damage->Repair();
}
ENISCarDamageReset::~ENISCarDamageReset() = default;

ENISCarWindowDamage::ENISCarWindowDamage(int32_t windowId, int32_t breakWindow, HSIMABLE target)
    : EventSys::Event(sizeof(ENISCarWindowDamage)), fWindowID(windowId), fBreakWindow(breakWindow), fTarget(target)
{
    IDamageableVehicle* damage = ResolveAs<IDamageableVehicle>(fTarget);
    // The range is checked before the shift, since an ID of 0 would shift by -1, which is
    // undefined.
    if (damage == nullptr || fWindowID < 1 || fWindowID > 6)
        return;
    // Window IDs count from 1 and mask bits from 0: window 1 gives 0x1, window 3 gives 1 << 2 =
    // 0x4 and window 6 gives 0x20.
    const uint32_t mask = 1u << (fWindowID - 1);
    // Both branches set a state and neither clears one; a zero fBreakWindow means damaged rather
    // than broken, not repaired.
    if (fBreakWindow != 0)
        damage->SetWindowBroken(mask, true);
    else
        damage->SetWindowDamaged(mask, true);
}
ENISCarWindowDamage::~ENISCarWindowDamage() = default;

ENISLights::ENISLights(int32_t copLights, int32_t headLights, HSIMABLE target)
    : EventSys::Event(sizeof(ENISLights)), fCopLights(copLights), fHeadLights(headLights), fTarget(target)
{
    IVehicle* car = ResolveAs<IVehicle>(fTarget);
    if (car == nullptr)
        return;
    // The two masks share no bits (12 to 15 and 0 to 2), so switching one group leaves the other
    // as it was.
    constexpr uint32_t kCopLights = 0xF000;
    constexpr uint32_t kHeadLights = 0x7;
    // Both groups are written each time, as there is no value for leaving one unchanged. With
    // fCopLights 1 and fHeadLights 0, the bits 0xF000 are set and 0x7 are cleared.
    if (fCopLights != 0)
        car->SetLightBits(kCopLights);
    else
        car->ClearLightBits(kCopLights);
    if (fHeadLights != 0)
        car->SetLightBits(kHeadLights);
    else
        car->ClearLightBits(kHeadLights);
}
ENISLights::~ENISLights() = default;

ENISNitro::ENISNitro(int32_t on, HSIMABLE target) : EventSys::Event(sizeof(ENISNitro)), fOn(on), fTarget(target)
{
    if (INISCarEngine* engine = ResolveAs<INISCarEngine>(fTarget))
        engine->SetNitrous(fOn != 0);
}
ENISNitro::~ENISNitro() = default;

// Scene lines acting when fired.

ENISCarHidePart::ENISCarHidePart(const char* carPartName, int32_t partState, HSIMABLE target)
    : EventSys::Event(sizeof(ENISCarHidePart)), fCarPartName(nullptr), fPartState(partState), fTarget(target)
{
    // The part is looked up by name when the event fires, so the text must outlive the caller's.
    fCarPartName = EventSys::CopyEventText(this, carPartName);
}

ENISCarHidePart::~ENISCarHidePart()
{
    VehicleRenderConn* connection = RenderConnectionOf(fTarget);
    // Parts are changed only on a connection that reports ready; otherwise the request is dropped,
    // not repeated later.
    if (connection == nullptr || !connection->IsReady())
        return;
    ICarRender& parts = Seam<ICarRender>::Get();
    const int slot = parts.FindCarSlotByName(fCarPartName);
    // A negative slot means the name matched no part. The state is reduced to 0 or 1, so a value
    // of 5 in the data is passed as 1.
    if (slot >= 0)
        parts.SetPartState(connection, slot, fPartState != 0 ? 1 : 0);
}

ENISCarSmokeOverride::ENISCarSmokeOverride(float smokeLevel, float smokeColour, int32_t override, HSIMABLE target)
    : EventSys::Event(sizeof(ENISCarSmokeOverride)), fSmokeLevel(smokeLevel), fSmokeColour(smokeColour),
      fOverride(override), fTarget(target)
{
}

ENISCarSmokeOverride::~ENISCarSmokeOverride()
{
    VehicleRenderConn* connection = RenderConnectionOf(fTarget);
    if (connection == nullptr)
        return;
    // With the override off, the event's own level and colour are ignored and -1 is passed for
    // both.
    if (fOverride != 0)
        Seam<ICarRender>::Get().SetSmokeOverride(connection, fSmokeLevel, fSmokeColour);
    else
        Seam<ICarRender>::Get().SetSmokeOverride(connection, -1.0f, -1.0f);
}

ENISDetach::ENISDetach(float speed, HSIMABLE target) : EventSys::Event(sizeof(ENISDetach)), fSpeed(speed), fTarget(target)
{
}

ENISDetach::~ENISDetach()
{
    // This changes the control flag alone. Unlike ENISReleaseCarControl, it leaves the scene's car
    // list untouched and sends no message.
    if (IVehicle* car = ResolveAs<IVehicle>(fTarget))
        car->SetNISControlled(false);
}

ENISReattach::ENISReattach(int32_t repairDamage, HSIMABLE target)
    : EventSys::Event(sizeof(ENISReattach)), fRepairDamage(repairDamage), fTarget(target)
{
}

ENISReattach::~ENISReattach()
{
    // The object is kept as well as the vehicle interface, because the car list and the damage
    // lookup below both need it.
    ISimable* object = Resolve(fTarget);
    IVehicle* car = Find<IVehicle>(object);
    if (car == nullptr)
        return;
    // Control is taken even when no scene is playing; only the list entry depends on one.
    car->SetNISControlled(true);
    if (NISCarList* cars = PlayingCarList())
        cars->Reattach(object);
    // Repair is optional and comes last. A car without IDamageable is still reattached.
    if (fRepairDamage != 0) {
        if (IDamageable* damage = Find<IDamageable>(object))
            damage->Repair();
    }
}

ENISReleaseCarControl::ENISReleaseCarControl(HSIMABLE target)
    : EventSys::Event(sizeof(ENISReleaseCarControl)), fTarget(target)
{
}

ENISReleaseCarControl::~ENISReleaseCarControl()
{
    ISimable* object = Resolve(fTarget);
    IVehicle* car = Find<IVehicle>(object);
    if (car == nullptr)
        return;
    // The car leaves the scene's list first, then loses scene control, and only then is the start
    // message sent, so by that time the scene has let go of it.
    if (NISCarList* cars = PlayingCarList())
        cars->Release(object);
    car->SetNISControlled(false);
    MCommandRacerStart message;
    // The message carries the handle, not the resolved pointer, so a receiver can resolve it for
    // itself.
    message.fVehicle = fTarget;
    message.fValue = 0;
    Catalogue::Send(message, Catalogue::PortKey("Gameplay"));
}

// Creation from records; the target is the context's activating handle.

#define NIGHTRUN_CREATE_TARGET_ONLY(ClassName)                                                  \
    EventSys::Event* ClassName::Create(const void*, const EventSys::DynamicData* context)       \
    {                                                                                           \
        return EventSys::Post<ClassName>(EventSys::kDataEventQueue, Activator(context));        \
    }
// These events have no record values, so the record is ignored and the context alone supplies the
// target.
NIGHTRUN_CREATE_TARGET_ONLY(ENISCarDamage)
NIGHTRUN_CREATE_TARGET_ONLY(ENISCarDamageReset)
NIGHTRUN_CREATE_TARGET_ONLY(ENISReleaseCarControl)
#undef NIGHTRUN_CREATE_TARGET_ONLY

#define NIGHTRUN_CREATE_TWO_VALUES(ClassName)                                                   \
    EventSys::Event* ClassName::Create(const void* record, const EventSys::DynamicData* context) \
    {                                                                                           \
        EventSys::RecordReader r(record);                                                       \
        const int32_t first = r.I32();                                                          \
        const int32_t second = r.I32();                                                         \
        return EventSys::Post<ClassName>(EventSys::kDataEventQueue, first, second, Activator(context)); \
    }
NIGHTRUN_CREATE_TWO_VALUES(ENISCarWindowDamage)
NIGHTRUN_CREATE_TWO_VALUES(ENISLights)
#undef NIGHTRUN_CREATE_TWO_VALUES

EventSys::Event* ENISNitro::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    // One record read can stand directly in the call; a second would need locals to keep its
    // order.
    return EventSys::Post<ENISNitro>(EventSys::kDataEventQueue, r.I32(), Activator(context));
}

EventSys::Event* ENISDetach::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISDetach>(EventSys::kDataEventQueue, r.F32(), Activator(context));
}

EventSys::Event* ENISReattach::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ENISReattach>(EventSys::kDataEventQueue, r.I32(), Activator(context));
}

EventSys::Event* ENISCarHidePart::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    // The name comes before the state in the record, as in kHidePartFields.
    const char* name = r.Text();
    const int32_t state = r.I32();
    return EventSys::Post<ENISCarHidePart>(EventSys::kDataEventQueue, name, state, Activator(context));
}

EventSys::Event* ENISCarSmokeOverride::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    // Level and colour are both floats, so swapping these two reads would still compile but
    // exchange their meaning.
    const float level = r.F32();
    const float colour = r.F32();
    const int32_t override = r.I32();
    return EventSys::Post<ENISCarSmokeOverride>(EventSys::kDataEventQueue, level, colour, override, Activator(context));
}

namespace EventSys {
namespace {
// The tables describe record values alone. The target car is not listed in them, because it comes
// from the context. Their order matches the reads in the Create functions.
const EventFieldDescriptor kPlayNISFields[] = {
    Field(kFieldNameKey, "fStartMarker"), CopiedText("fSceneName"),  CopiedText("fSceneType"),
    Field(kFieldInt32, "fPlayerIdx"),     Field(kFieldInt32, "fCameraTrack"), CopiedText("fPreMovie"),
    CopiedText("fPostMovie")};
const EventFieldDescriptor kWindowFields[] = {Field(kFieldInt32, "fWindowID"), Field(kFieldInt32, "fBreakWindow")};
// The macro that creates window and light events passes its first and second value straight to the
// constructor, so this order must also match the constructor's parameters.
const EventFieldDescriptor kLightsFields[] = {Field(kFieldInt32, "fCopLights"), Field(kFieldInt32, "fHeadLights")};
const EventFieldDescriptor kNitroFields[] = {Field(kFieldInt32, "fOn")};
const EventFieldDescriptor kHidePartFields[] = {CopiedText("fCarPartName"), Field(kFieldInt32, "fPartState")};
const EventFieldDescriptor kSmokeFields[] = {Field(kFieldFloat, "fSmokeLevel"), Field(kFieldFloat, "fSmokeColour"),
                                             Field(kFieldInt32, "fOverride")};
const EventFieldDescriptor kDetachFields[] = {Field(kFieldFloat, "fSpeed")};
const EventFieldDescriptor kReattachFields[] = {Field(kFieldInt32, "fRepairDamage")};
} // namespace

// Events without record values use the NO_FIELDS form; the others name the table that fits their
// Create.
const EventTypeDescriptor kNisEventTypes[] = {
    NIGHTRUN_DATA_EVENT(EPlayNIS, kPlayNISFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISCarDamage),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISCarDamageReset),
    NIGHTRUN_DATA_EVENT(ENISCarWindowDamage, kWindowFields),
    NIGHTRUN_DATA_EVENT(ENISLights, kLightsFields),
    NIGHTRUN_DATA_EVENT(ENISNitro, kNitroFields),
    NIGHTRUN_DATA_EVENT(ENISCarHidePart, kHidePartFields),
    NIGHTRUN_DATA_EVENT(ENISCarSmokeOverride, kSmokeFields),
    NIGHTRUN_DATA_EVENT(ENISDetach, kDetachFields),
    NIGHTRUN_DATA_EVENT(ENISReattach, kReattachFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ENISReleaseCarControl),
};
// Constants at namespace scope are local to their file by default; the extern declarations this
// code relies on for sharing must therefore be visible before the definitions.
const uint32_t kNisEventTypeCount = uint32_t(std::size(kNisEventTypes));
} // namespace EventSys
