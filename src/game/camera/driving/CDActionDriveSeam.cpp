// The driving camera action's answers from the running game: the followed car's sizes, gearing
// and per-frame sensors, read from its simulation interfaces; its collisions through the
// simulation's collision listeners; the driving camera option from the data layer; and a
// recording stand-in for the controller rumble (the force-feedback devices take no pushes yet).
#include "game/ai/public/IVehicleAI.h"
#include "game/camera/driving/CDActionDrive.h"
#include "game/camera/driving/CDActionDriveSeam.h"
#include "game/camera/driving/CameraSettings.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/camera/spine/CameraSeamSupport.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimServices.h"

#include <cctype>
#include <cmath>

namespace {

// The car's base point: the body's centre lowered by half its height along its up axis.
bool DriveSeamBasePoint(IRigidBody* body, bVector3* render)
{
    // On false `render` is left unwritten, so a caller must not use a base point from a failed
    // call.
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    bVector3 dimensions{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&dimensions);
    bMatrix4 m;
    body->GetMatrix(&m);
    // Row 1 of the simulation matrix is the body's up axis and dimensions.y its full height. A
    // body 1.4 high puts the point 0.7 down its own up axis, so for a tilted car it is not
    // straight below the centre. The offset is applied in simulation axes, before the conversion
    // to render space.
    const bVector3 up{m.At(1, 0), m.At(1, 1), m.At(1, 2)};
    const bVector3 p = *body->GetPosition() + up * (-0.5f * dimensions.y);
    *render = CameraSimToRender(p);
    return true;
}

// The key of the car's camera set: its name, at most 64 characters, lower-cased.
uint32_t DriveSeamCameraSet(IVehicle* vehicle)
{
    // A missing vehicle or an empty name gives key 0, which CameraSetKeyOf turns into the default
    // set.
    const char* name = vehicle != nullptr ? vehicle->GetModelName() : nullptr;
    if (name == nullptr || name[0] == '\0')
        return 0;
    // The buffer is zeroed and one longer than the 64 characters copied, so a name cut at 64 still
    // ends in a terminator.
    char lower[65] = {};
    for (int i = 0; i < 64 && name[i] != '\0'; ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    return Attrib::StringToKey(lower);
}

// The collision listeners of the live driving actions.
class DriveSeamListener final : public Sim::Collision::IListener {
public:
    void OnCollision(const Sim::Collision::Info& info) override
    {
        // A slot with no action is free; a notification that reaches it is dropped.
        if (action == nullptr)
            return;
        CameraAI::DriveCollision c;
        c.flags = info.kindFlags;
        // The scalar impact scales the contact normal: an impact of 5 along (0, 0, 1) becomes (0,
        // 0, 5). The same scalar fills both bodies' values below.
        c.impact = info.normal * info.impact;
        c.firstHandle = info.body1;
        c.secondHandle = info.body2;
        c.firstValue = info.impact;
        c.secondValue = info.impact;
        c.firstIsVehicle = IsVehicle(info.body1);
        c.secondIsVehicle = IsVehicle(info.body2);
        action->OnCollision(c);
    }
    static bool IsVehicle(HSIMABLE handle)
    {
        // Handle 0 stands for no object and is not looked up. The vehicle interface is what
        // separates a car from any other simable.
        ISimable* simable = handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr;
        return simable != nullptr && FindSibling<IVehicle>(simable) != nullptr;
    }
    CameraAI::CDActionDrive* action = nullptr;
};

// One slot serves one listening action. When all four are taken, ListenForCollisions finds no free
// slot and the action gets no collisions.
constexpr int kDriveSeamListeners = 4;
DriveSeamListener gDriveSeamListeners[kDriveSeamListeners];

DriveRumbleRecord gDriveRumble;

} // namespace

const DriveRumbleRecord& DriveRumbleRecorded()
{
    return gDriveRumble;
}

void ClearDriveRumbleRecord()
{
    gDriveRumble = DriveRumbleRecord{};
}

// Succeeds as soon as the world id resolves to a vehicle. Body, transmission and chassis are
// optional: a missing one leaves its fields and its has-flag as the caller passed them, so `out`
// should arrive freshly constructed.
bool GameDriveServices::GetCarInfo(uint32_t worldId, CameraAI::DriveCarInfo* out)
{
    ISimable* simable = CameraVehicleByWorldId(worldId);
    IVehicle* vehicle = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
    if (vehicle == nullptr)
        return false;
    if (IRigidBody* body = simable->GetRigidBody()) {
        body->GetDimensions(&out->dimensions);
        out->hasBasePoint = DriveSeamBasePoint(body, &out->basePoint);
    }
    if (ITransmission* t = FindSibling<ITransmission>(simable)) {
        out->hasTransmission = true;
        out->maximumSpeed = t->GetTopSpeed();
        // A top speed of zero gives ratio 0 instead of a division by zero. With a top speed of 80
        // and 20 at the current engine speed the ratio is 0.25.
        out->gearRatio = out->maximumSpeed > 0.0f ? t->GetSpeedAtCurrentRpm() / out->maximumSpeed : 0.0f;
        out->gear = t->GetGear();
    }
    if (IChassis* chassis = FindSibling<IChassis>(simable)) {
        out->hasChassis = true;
        out->wheelCount = chassis->GetNumWheels();
    }
    out->cameraSetKey = DriveSeamCameraSet(vehicle);
    return true;
}

// Fills what the vehicle's interfaces offer and leaves the other fields alone, so the caller
// passes a default DriveFrame each time; reusing an old one would keep stale sensors for an
// interface that has gone.
bool GameDriveServices::GetFrame(uint32_t worldId, CameraAI::DriveFrame* out)
{
    ISimable* simable = CameraVehicleByWorldId(worldId);
    IVehicle* vehicle = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
    if (vehicle == nullptr)
        return false;
    out->held = vehicle->IsHeld();
    out->physicsMode = vehicle->GetPhysicsMode();
    out->sideslip = vehicle->GetSlipAngle();
    out->speed = vehicle->GetSpeed();
    out->ownSpeed = out->speed;
    if (IPlayer* player = simable->GetPlayer())
        out->speedBreaker = player->IsSpeedBreakerOn();
    // A pause that the simulation itself asked for does not count as a menu pause.
    out->pausedForMenu = ::IsGameplayPaused() && !GamePause::IsPausedForSim();
    if (IVehicleInput* input = FindSibling<IVehicleInput>(simable)) {
        out->hasInput = true;
        out->brake = input->GetControlBrake();
        out->handbrake = input->GetControlHandBrake();
        out->steering = input->GetControlSteering();
        out->lookBack = input->IsLookBack();
        out->pullBack = input->IsPullBack();
    }
    // The vehicle AI's road look-ahead (valid while it reaches ahead of the car).
    if (IVehicleAI* ai = FindSibling<IVehicleAI>(simable)) {
        out->lookAheadDistance = ai->GetLookAheadDistance();
        out->lookAheadValid = out->lookAheadDistance > 0.0f;
    }
    // The base point is filled just for a car with a collision body. The rigid body may still be
    // null here, because DriveSeamBasePoint tests for it and then reports false.
    if (FindSibling<ICollisionBody>(simable) != nullptr)
        out->hasCollisionBody = DriveSeamBasePoint(simable->GetRigidBody(), &out->basePoint);
    if (IChassis* chassis = FindSibling<IChassis>(simable)) {
        out->hasChassis = true;
        out->wheelsOnGround = chassis->GetNumWheelsOnGround();
    }
    if (IEngine* engine = FindSibling<IEngine>(simable)) {
        out->hasEngine = true;
        out->rpm = engine->GetRPM();
        out->redLine = engine->GetRedLineRPM();
        out->nitrous = engine->IsNitrousBurning();
        out->nitrousAmount = engine->HasNitrous() ? engine->GetNitrousLevel() : 0.0f;
    }
    if (ITransmission* t = FindSibling<ITransmission>(simable)) {
        out->hasTransmission = true;
        const float top = t->GetTopSpeed();
        out->gearRatio = top > 0.0f ? t->GetSpeedAtCurrentRpm() / top : 0.0f;
        out->gearEngaged = t->IsClutchEngaged();
        out->gear = t->GetGear();
    }
    return true;
}

int32_t GameDriveServices::DrivingCameraSetting(int view)
{
    (void)view;
    // The setting is shared by all views. The failure path returns the literal 2 and so does not
    // depend on what GetInt leaves in `value`.
    int32_t value = 2;
    if (!Seam<IData>::Get().GetInt(5040, &value))
        return 2;
    return value;
}

int GameDriveServices::GetNearbyCars(CameraAI::DriveNearbyCar* out, int capacity)
{
    constexpr uint32_t kCar = UCrc32::Constant("CAR");
    int n = 0;
    const int count = VehicleList::Count(VEHICLE_LIST_COPS);
    // Null entries are skipped, so the results are packed: `n` counts the filled elements and can
    // lag behind `i`. Inactive vehicles and other classes are still reported, with their flags
    // telling them apart.
    for (int i = 0; i < count && n < capacity; ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_COPS, i);
        if (vehicle == nullptr)
            continue;
        out[n].position = CameraSimToRender(vehicle->GetPosition());
        out[n].active = vehicle->IsActive();
        out[n].isCar = vehicle->GetVehicleClass() == kCar;
        ++n;
    }
    return n;
}

void GameDriveServices::Rumble(int player, const bVector3& push)
{
    // The record has two entries, so any other player index has to be turned away before it is
    // used.
    if (player < 0 || player > 1)
        return;
    ++gDriveRumble.count[player];
    gDriveRumble.last[player] = push;
}

void GameDriveServices::ListenForCollisions(uint32_t worldId, CameraAI::CDActionDrive* action)
{
    ISimable* simable = CameraVehicleByWorldId(worldId);
    // Both early exits come before StopListening, so a call for an unknown car leaves an earlier
    // registration of the action in place.
    if (simable == nullptr || !Sim::Collision::TableExists())
        return;
    // Dropping the old registration first keeps one action from holding two slots and getting
    // collisions of its previous car.
    StopListening(action);
    for (DriveSeamListener& listener : gDriveSeamListeners)
        if (listener.action == nullptr) {
            // The action is stored after the registration succeeds, so a failed attempt leaves the
            // slot free. Either way the search ends at this first free slot.
            if (Sim::Collision::AddSimableListener(&listener, simable, "CDActionDrive"))
                listener.action = action;
            return;
        }
}

void GameDriveServices::StopListening(CameraAI::CDActionDrive* action)
{
    // The null test matters because free slots hold null: without it a null action would match
    // each of them.
    for (DriveSeamListener& listener : gDriveSeamListeners)
        if (listener.action == action && action != nullptr) {
            // If the collision table is already gone there is nothing to unregister from, but the
            // slot must still be cleared, since it holds a raw pointer to the action.
            if (Sim::Collision::TableExists())
                Sim::Collision::RemoveListenerAll(&listener);
            listener.action = nullptr;
        }
}

// ---- the camera sets of the cars ----

bool CameraSeam::CarCameraSetRef(IVehicle* vehicle, uint32_t* ref)
{
    // Vehicles whose attributes belong to another class have no camera set here. When the name
    // gives no key, `ref` is still written, with 0, and the result is false.
    static const uint32_t kVehicleClass = Attrib::StringToKey("pvehicle");
    if (vehicle == nullptr || ref == nullptr || vehicle->GetAttributes().GetClassKey() != kVehicleClass)
        return false;
    *ref = DriveSeamCameraSet(vehicle);
    return *ref != 0;
}

uint32_t CameraSeam::CameraSetKeyOf(uint32_t ref)
{
    // A key whose collection does not exist falls back to the default collection, and to 0 if that
    // is absent too. CameraViewSelectable refuses key 0 for views 0 to 9.
    if (ref != 0 && Attrib::FindCollection(DriveCamKeys::kCarVisualsClass, ref) != nullptr)
        return ref;
    return Attrib::FindCollection(DriveCamKeys::kCarVisualsClass, Attrib::kDefaultCollectionKey) != nullptr
               ? Attrib::kDefaultCollectionKey
               : 0;
}

bool CameraSeam::CameraViewSelectable(uint32_t setKey, int32_t collection)
{
    // The point-of-view attributes the driving camera binds for each view type (its mover's
    // choice for a view type 1 is "Pov1", which is the set's own view of that type).
    static const uint32_t kPov[10] = {
        DriveCamKeys::Key("Pov0"), DriveCamKeys::Key("Pov1"), DriveCamKeys::Key("Pov2"),   DriveCamKeys::Key("Pov3"),
        DriveCamKeys::Key("Pov4"), DriveCamKeys::Key("Pov5"), DriveCamKeys::Key("Pov6"),   DriveCamKeys::Key("Pov7"),
        DriveCamKeys::Key("Pov8"), DriveCamKeys::Key("Pov5Alt")};
    static const uint32_t kSelectable = DriveCamKeys::Key("Selectable");
    uint32_t camera = Attrib::kDefaultCollectionKey;
    // -1 means no explicit choice and is treated as view 1.
    if (collection == -1)
        collection = 1;
    // Views 0 to 9 go through the car's set, where index 9 is the alternative of view 5. View 10
    // skips the set and uses the default camera collection, so it works even with set key 0; other
    // numbers are refused.
    if (collection >= 0 && collection <= 9) {
        if (setKey == 0)
            return false;
        Attrib::Instance set;
        DriveCamAttrib::BindWithDefault(set, DriveCamKeys::kCarVisualsClass, setKey);
        if (set.GetCollection() == nullptr)
            return false;
        camera = DriveCamAttrib::Reference(set, kPov[collection]);
    } else if (collection != 10) {
        return false;
    }
    // The reference is checked before binding, so a set that names a missing camera makes the view
    // unselectable.
    if (camera == 0 || Attrib::FindCollection(DriveCamKeys::CameraClass(), camera) == nullptr)
        return false;
    Attrib::Instance view;
    DriveCamAttrib::BindWithDefault(view, DriveCamKeys::CameraClass(), camera);
    return DriveCamAttrib::Bool(view, kSelectable);
}

namespace {
GameDriveServices gGameDriveServices;
// Initialisation within one file follows the order of definition, so the services object must stay
// above this line. The comma expression runs the installation and gives the constant its value.
[[maybe_unused]] const bool gGameDriveInstalled = (CameraAI::InstallDriveServices(&gGameDriveServices), true);
} // namespace
