// The automatic camera triggers' answers from the running game, and the camera seam's entries
// through which the game's events reach them.
#include "game/ai/public/AIInterfaces.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/camera/driving/CameraTrigger.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/camera/spine/CameraSeamSupport.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"
#include "game/speech/public/ISpeech.h"
#include "game/world/public/IWorld.h"

#include <algorithm>

namespace {

// Yields 0 for a null vehicle and for one without a simable, which the triggers take as a player
// that has no car.
uint32_t TriggerSeamWorldId(IVehicle* vehicle)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return simable != nullptr ? simable->GetWorldID() : 0;
}

// Written by OnlineGameActive and PursuitStrategy below and handed out read-only by
// TriggerStandIns; the counts run on, as nothing here resets them.
CameraAI::TriggerStandInRecord gTriggerStandIns;

// Points arrive in simulation space, with y up, except in InJumpZone and SectionAt, which take
// render points and pass on only x and y.
class GameTriggerServices final : public CameraAI::ITriggerServices {
public:
    bool OnlineGameActive() override
    {
        ++gTriggerStandIns.onlineQueries;
        return Seam<IOnline>::Get().HasActiveGame();
    }
    // The speech call takes the flight time first and the height second, the reverse of this
    // method's own order. Both are floats, so a mix-up would compile without a word.
    void PursuitStrategy(float maximumHeight, float flightTime) override
    {
        ++gTriggerStandIns.pursuitHandOffs;
        gTriggerStandIns.lastMaximumHeight = maximumHeight;
        gTriggerStandIns.lastFlightTime = flightTime;
        // The police radio remarks on the jump (its flight time as the length).
        Seam<ISpeech>::Get().OnSuspectJump(flightTime, maximumHeight);
    }
    bool CutScenePresent() override { return INIS::Published() != nullptr; }
    int32_t SimStartMode() override { return Sim::GetStartMode(); }

    // Fills `out` without gaps and returns how many entries were written. A list entry that is
    // null or has no simable uses no slot: of three cars whose second has no simable, the third
    // lands in out[1] and the result is 2.
    int GetCops(CameraAI::TriggerCop* out, int capacity) override
    {
        constexpr uint32_t kCar = UCrc32::Constant("CAR");
        int n = 0;
        const int count = VehicleList::Count(VEHICLE_LIST_COPS);
        for (int i = 0; i < count && n < capacity; ++i) {
            IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_COPS, i);
            ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
            if (simable == nullptr)
                continue;
            CameraAI::TriggerCop& c = out[n++];
            // The caller's array may still hold an earlier search; the reset makes a car without
            // an AI read as having no pursuit.
            c = CameraAI::TriggerCop{};
            c.vehicle = vehicle;
            c.active = vehicle->IsActive();
            c.isCar = vehicle->GetVehicleClass() == kCar;
            c.position = vehicle->GetPosition();
            if (IVehicleAI* ai = FindSibling<IVehicleAI>(simable)) {
                IPursuit* pursuit = ai->GetPursuit();
                // An inactive pursuit counts as none. An active one without a target still sets
                // hasPursuit, with target id 0, so the two fields must be read separately.
                if (pursuit != nullptr && pursuit->IsActive()) {
                    c.hasPursuit = true;
                    ISimable* target = pursuit->GetTarget();
                    c.pursuitTargetWorldId = target != nullptr ? target->GetWorldID() : 0;
                }
            }
            // Asked of a different interface than the pursuit above, so this flag and hasPursuit
            // can differ for the same car.
            if (IPursuitAI* pursuitAi = FindSibling<IPursuitAI>(simable))
                c.pursuitFlag = pursuitAi->IsInPursuit();
        }
        return n;
    }

    // A miss returns the defaults: no hit, driver class -1, handle 0.
    CameraAI::TriggerRayHit CastSight(const bVector3& from, const bVector3& to) override
    {
        CameraAI::TriggerRayHit out;
        SegmentHit hit{};
        if (!Seam<IWorld>::Get().CastSegment(35, from, to, &hit))
            return out;
        out.hit = true;
        out.hitKind = hit.kind;
        // A hit without a body, or with a body that is no vehicle, still reports hit and hitKind
        // but leaves isVehicle false.
        if (hit.body != nullptr)
            if (IVehicle* vehicle = FindSibling<IVehicle>(hit.body)) {
                out.isVehicle = true;
                out.driverClass = vehicle->GetDriverClass();
                ISimable* simable = vehicle->GetSimable();
                out.handle = simable != nullptr ? simable->GetHandle() : 0;
            }
        return out;
    }

    // On false `out` is left untouched, so the caller must test the result before using the
    // position.
    bool BodyPosition(uint32_t worldId, bVector3* out) override
    {
        ISimable* simable = CameraVehicleByWorldId(worldId);
        IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
        if (body == nullptr || body->GetPosition() == nullptr)
            return false;
        *out = *body->GetPosition();
        return true;
    }

    // 0 means no vehicle or no simable. CastSight uses the same 0 for a hit that has no handle, so
    // two equal zeros do not prove the same car.
    uint32_t VehicleHandle(IVehicle* vehicle) override
    {
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        return simable != nullptr ? simable->GetHandle() : 0;
    }

    bool VehiclePosition(IVehicle* vehicle, bVector3* simulation) override
    {
        if (vehicle == nullptr)
            return false;
        *simulation = vehicle->GetPosition();
        return true;
    }

    // Every interface is checked before the first write, so a failed call leaves `out` as the
    // caller passed it, `complete` included.
    bool JumpCar(uint32_t worldId, CameraAI::TriggerJumpCar* out) override
    {
        ISimable* simable = CameraVehicleByWorldId(worldId);
        IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
        ICollisionBody* collision = simable != nullptr ? FindSibling<ICollisionBody>(simable) : nullptr;
        IChassis* chassis = simable != nullptr ? FindSibling<IChassis>(simable) : nullptr;
        IVehicle* vehicle = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
        if (body == nullptr || collision == nullptr || chassis == nullptr || vehicle == nullptr ||
            body->GetLinearVelocity() == nullptr)
            return false;
        out->complete = true;
        out->velocity = *body->GetLinearVelocity();
        out->speed = body->GetSpeed();
        // Each wheel's centre and its radius: the centre lowered by the radius along the body's
        // up axis is where the tyre meets the ground.
        out->wheelCount = std::clamp(chassis->GetNumWheels(), 0, 4);
        // The clamp above keeps the loop inside the four-slot arrays: a chassis with six wheels
        // fills its first four, and a negative count fills none.
        for (int w = 0; w < out->wheelCount; ++w) {
            const bVector3* centre = chassis->GetWheelPosition(w);
            out->wheelPositions[w] = centre != nullptr ? *centre : *body->GetPosition();
            out->wheelValues[w] = chassis->GetWheelRadius(w);
        }
        body->GetUpVector(&out->up);
        out->gravity = collision->GetGravity();
        // The factor turns metres per second into miles per hour, the curve's input: a speed of 20
        // is looked up at about 44.7.
        out->dragCurve = chassis->DownforceAt(out->speed * 2.23699f);
        out->mass = body->GetMass();
        return true;
    }

    // The point's height plays no part, so a car high above the zone is inside it too.
    bool InJumpZone(const bVector3& render) override
    {
        return Seam<IRenderWorld>::Get().FindZone(render.x, render.y, 12, nullptr) != nullptr;
    }

    bool GroundHeight(const bVector3& simulation, float* height) override
    {
        bVector3 normal{0.0f, 1.0f, 0.0f};
        // Up is y here, so a point at height 10 is searched from 14. The normal is received but
        // dropped; GroundFace is the variant that passes it on.
        const bVector3 probe = simulation + bVector3{0.0f, 4.0f, 0.0f};
        return Seam<IWorld>::Get().FindGround(probe, height, &normal);
    }

    bool GroundFace(const bVector3& simulation, float* height, float* normalY) override
    {
        // Searched from 4 m above, as the ground under the jump's start: a point of the flight
        // just below the ground finds it over itself (the landing), not nothing.
        bVector3 normal{0.0f, 1.0f, 0.0f};
        const bVector3 probe = simulation + bVector3{0.0f, 4.0f, 0.0f};
        if (!Seam<IWorld>::Get().FindGround(probe, height, &normal))
            return false;
        *normalY = normal.y;
        return true;
    }

    // Uses another collision kind than CastSight and keeps only the yes or no; what was hit is
    // discarded.
    bool RayHitsAnything(const bVector3& from, const bVector3& to) override
    {
        SegmentHit hit{};
        return Seam<IWorld>::Get().CastSegment(2, from, to, &hit);
    }

    int32_t SectionAt(const bVector3& render) override
    {
        return Seam<IRenderWorld>::Get().FindVisibleSection(render.x, render.y);
    }
};

GameTriggerServices gGameTriggerServices;
// The comma expression installs the services during static initialisation, and the bool exists
// only to carry that call. It must stay below gGameTriggerServices, since objects of one source
// file are initialised in order of definition.
[[maybe_unused]] const bool gGameTriggersInstalled = (CameraAI::InstallTriggerServices(&gGameTriggerServices), true);

} // namespace

// The reference is to the live record, so values read through it change with later events.
const CameraAI::TriggerStandInRecord& CameraAI::TriggerStandIns()
{
    return gTriggerStandIns;
}

// ---- the camera seam's entries ----

void CameraSeam::StartCrashCamera(IPlayer* player, float seconds)
{
    // A player without a simable gets no crash shot. The player number is what the trigger
    // receives as its view.
    if (player != nullptr && player->GetSimable() != nullptr)
        CameraAI::TriggerCrashCam(player->GetPlayerNumber(), seconds);
}

void CameraSeam::TryJumpCamera(ISimable* car)
{
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    // Position and velocity are dereferenced for the call below, so a car that lacks either is
    // silently ignored.
    if (body == nullptr || body->GetPosition() == nullptr || body->GetLinearVelocity() == nullptr)
        return;
    CameraAI::TriggerAirborneCam(car->GetWorldID(), *body->GetPosition(), *body->GetLinearVelocity());
}

void CameraSeam::SetCopsAndRobbersCamera(bool on)
{
    CameraAI::SetCopsAndRobbersCamera(on ? 1 : 0);
}

void CameraSeam::SetCopCamEnabled(bool on)
{
    CameraAI::SetCopCamEnabled(on);
}

bool CameraSeam::IsCopCamEnabled()
{
    return CameraAI::IsCopCamEnabled();
}

// A null vehicle is not stopped here; it reaches the trigger as world id 0.
IVehicle* CameraSeam::TryCopCam(IVehicle* vehicle)
{
    return CameraAI::TriggerCopCam(TriggerSeamWorldId(vehicle));
}

bool CameraSeam::TryCopCamOn(IVehicle* vehicle, IVehicle* target)
{
    return CameraAI::TriggerCopCamInView(TriggerSeamWorldId(vehicle), target);
}

// The player's car is passed on as a world id but the target as the pointer itself, and a null
// target is not filtered here.
void CameraSeam::TrackCar(IVehicle* vehicle, IVehicle* target, float seconds)
{
    CameraAI::TriggerOpponentCam(TriggerSeamWorldId(vehicle), target, seconds);
}

void GameCameraServices::SpeedCameraCheck(int view)
{
    CameraAI::CheckSpeedCam(view);
}
