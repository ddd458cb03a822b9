/*
 * Carries out camera requests at the moment an event is destroyed: the constructors only store
 * arguments, and the destructors look up the vehicles and interfaces they need and then act. The
 * Create functions take any arguments from a data record and post the matching event to kQueue.
 * The descriptor table at the end lists the event types, with field lists in the order in which
 * Create reads the record. A new or reordered field therefore has to be changed in the
 * constructor, in Create and in the field list together.
 */
#include "game/engine/events/catalogue/CameraEvents.h"

#include "game/engine/events/catalogue/EventTargets.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/services/CameraShake.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderer.h"

#include <iterator>

using namespace EventTargets;

namespace {

// The visual treatment the camera shots blend.
constexpr int kCameraTreatment = 1;

// The cop-camera look: the cop filter and the overlay both blend to 1.
void BlendCopCameraLook()
{
    IRenderer& renderer = Seam<IRenderer>::Get();
    renderer.BlendCopFilter(kCameraTreatment, 1.0f, false);
    renderer.BlendOverlay(kCameraTreatment, 1.0f, 0, 0.0f);
}

// Turns the name into the key the AI system searches by. The callers are destructors, so this
// finds the racer known by that name then, not when the event was made.
IVehicle* FindRacer(const char* name)
{
    return Seam<IAISystem>::Get().FindRacer(NameKey(name));
}

} // namespace

ECameraCopCam::~ECameraCopCam()
{
    IVehicle* player = PlayerVehicle();
    ICameras& cameras = Seam<ICameras>::Get();
    // Both tests come before any change, so a disabled cop camera leaves the filter and overlay
    // alone too. Past them, the look blends in without regard to the outcome of TryCopCam.
    if (player == nullptr || !cameras.IsCopCamEnabled())
        return;
    cameras.TryCopCam(player);
    BlendCopCameraLook();
}

ECameraHeliCopCam::~ECameraHeliCopCam()
{
    constexpr uint32_t kChopper = UCrc32::Constant("CHOPPER");
    IVehicle* helicopter = nullptr;
    // Takes the first vehicle of the CHOPPER class; the loop condition ends the search once
    // helicopter is set. The null test has to precede the class call.
    for (int i = 0; i < VehicleList::Count(VEHICLE_ALL) && helicopter == nullptr; ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_ALL, i);
        if (vehicle != nullptr && vehicle->GetVehicleClass() == kChopper)
            helicopter = vehicle;
    }
    IVehicle* player = PlayerVehicle();
    if (helicopter != nullptr && player != nullptr)
        Seam<ICameras>::Get().TryCopCamOn(player, helicopter);
}

ECameraOpponentCopCam::ECameraOpponentCopCam(const char* aiOpponentName)
    : EventSys::Event(sizeof(ECameraOpponentCopCam)), fAIOpponentName(nullptr)
{
    // The copy is made in the body because CopyEventText works on this event, whose base must
    // already be built. The event needs its own text, as the name is read only in the destructor,
    // when the caller's string may be gone.
    fAIOpponentName = EventSys::CopyEventText(this, aiOpponentName);
}

ECameraOpponentCopCam::~ECameraOpponentCopCam()
{
    IVehicle* target = FindRacer(fAIOpponentName);
    IVehicle* player = PlayerVehicle();
    if (target == nullptr || player == nullptr)
        return;
    Seam<ICameras>::Get().TryCopCamOn(player, target);
    BlendCopCameraLook();
}

ECameraPhotoFinish::~ECameraPhotoFinish()
{
    if (!SinglePlayerGate())
        return;
    // Only a race in a state other than 2 blocks the effect: with no race status at all, or with
    // state 2, the flash and the sound go ahead.
    if (const IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus(); race != nullptr && race->GetRaceState() != 2)
        return;
    Seam<IRenderer>::Get().StartFlash(kCameraTreatment, 0);
    IAudio& sound = Seam<IAudio>::Get();
    sound.SetPhotoFinish();
    sound.SetGameStateFlag(1, false, nullptr);
}

ECameraShake::~ECameraShake()
{
    if (SinglePlayerGate())
        Engine::CameraShake::Start(0, bVector3{0.2f, 0.0f, 0.3f});
}

ECameraTrackCar::ECameraTrackCar(const char* aiOpponentName, float time)
    : EventSys::Event(sizeof(ECameraTrackCar)), fAIOpponentName(nullptr), fTime(time)
{
    fAIOpponentName = EventSys::CopyEventText(this, aiOpponentName);
}

ECameraTrackCar::~ECameraTrackCar()
{
    Seam<ICameras>::Get().TrackCar(PlayerVehicle(), FindRacer(fAIOpponentName), fTime);
}

ECinematicMoment::ECinematicMoment(const char* momentName, int32_t genericTrackIndex, int32_t momentKind)
    : EventSys::Event(sizeof(ECinematicMoment)), fMomentName(nullptr), fGenericTrackIndex(genericTrackIndex),
      fMomentKind(momentKind)
{
    fMomentName = EventSys::CopyEventText(this, momentName);
}

ECinematicMoment::~ECinematicMoment()
{
    // The gate covers both calls, so the director is never switched to CDActionIce here without a
    // moment having been set just before.
    if (!SinglePlayerGate())
        return;
    ICameras& cameras = Seam<ICameras>::Get();
    cameras.SetCinematicMoment(fMomentName, fGenericTrackIndex, fMomentKind);
    cameras.SetDirectorAction(1, "CDActionIce");
}

EDoCrashCam::~EDoCrashCam()
{
    // The event holds a handle, so the object is looked up anew and may be absent by now. An
    // object without a player ends here as well, with neither the crash camera nor the blend
    // started.
    ISimable* object = Resolve(fHandle);
    IPlayer* player = object != nullptr ? object->GetPlayer() : nullptr;
    if (player == nullptr)
        return;
    Seam<ICameras>::Get().StartCrashCamera(player, fSeconds);
    Seam<IRenderer>::Get().BlendEffect(kCameraTreatment, 11, 1.0f, false);
}

// Creation from records.

EventSys::Event* ECameraCopCam::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ECameraCopCam>(kQueue);
}

EventSys::Event* ECameraHeliCopCam::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ECameraHeliCopCam>(kQueue);
}

EventSys::Event* ECameraOpponentCopCam::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ECameraOpponentCopCam>(kQueue, r.Text());
}

EventSys::Event* ECameraPhotoFinish::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ECameraPhotoFinish>(kQueue);
}

EventSys::Event* ECameraShake::Create(const void*, const EventSys::DynamicData*)
{
    return EventSys::Post<ECameraShake>(kQueue);
}

EventSys::Event* ECameraTrackCar::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // Each read takes the next field, so the values go into locals first. C++ does not fix the
    // order in which call arguments are evaluated, and inside the Post call the time could be read
    // before the name.
    const char* name = r.Text();
    const float time = r.F32();
    return EventSys::Post<ECameraTrackCar>(kQueue, name, time);
}

EventSys::Event* ECinematicMoment::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    // The track index precedes the kind in the record. Both are 32-bit integers, so swapping these
    // reads would still compile and quietly exchange the two values.
    const int32_t track = r.I32();
    const int32_t kind = r.I32();
    return EventSys::Post<ECinematicMoment>(kQueue, name, track, kind);
}

namespace EventSys {
namespace {
const EventFieldDescriptor kOpponentCopCamFields[] = {CopiedText("fAIOpponentName")};
const EventFieldDescriptor kTrackCarFields[] = {CopiedText("fAIOpponentName"), Field(kFieldFloat, "fTime")};
const EventFieldDescriptor kCinematicMomentFields[] = {CopiedText("fMomentName"),
                                                       Field(kFieldInt32, "fGenericTrackIndex"),
                                                       Field(kFieldInt32, "fMomentKind")};
} // namespace

// The extern declaration in the header gives this array external linkage; a namespace-scope const
// would otherwise be local to this file. EDoCrashCam has no Create, so it is entered with the
// code-event macro and without fields.
const EventTypeDescriptor kCameraEventTypes[] = {
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ECameraCopCam),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ECameraHeliCopCam),
    NIGHTRUN_DATA_EVENT(ECameraOpponentCopCam, kOpponentCopCamFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ECameraPhotoFinish),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ECameraShake),
    NIGHTRUN_DATA_EVENT(ECameraTrackCar, kTrackCarFields),
    NIGHTRUN_DATA_EVENT(ECinematicMoment, kCinematicMomentFields),
    NIGHTRUN_CODE_EVENT(EDoCrashCam),
};
// Counted here because the header declares the array without a size, so std::size cannot be
// applied to it elsewhere.
const uint32_t kCameraEventTypeCount = uint32_t(std::size(kCameraEventTypes));
} // namespace EventSys
