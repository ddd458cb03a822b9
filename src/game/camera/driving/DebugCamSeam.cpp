// The debug cameras' answers from the running game: the watched vehicle and the vehicle lists it
// is chosen from, and putting the player's car down under the free camera.
#include "game/camera/driving/DebugCamActions.h"
#include "game/camera/driving/DebugCamMovers.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/public/IWorld.h"

#include <cctype>

namespace {

class GameDebugCamServices final : public DebugCam::IServices {
public:
    void DropPlayerCar(const bVector3& cameraPosition) override
    {
        // Any link from player to vehicle to rigid body may be absent, and then the request is
        // dropped.
        IPlayer* player = FirstLocalPlayer();
        ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
        IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
        if (body == nullptr)
            return;
        // Converts from the camera's z-up axes to the simulation's y-up axes: (3, -1, 2) becomes
        // (1, 2, 3).
        const bVector3 sim{-cameraPosition.y, cameraPosition.z, cameraPosition.x};
        float ground = 0.0f;
        bVector3 normal{0.0f, 1.0f, 0.0f};
        // Without ground at that spot the car stays where it is. The height found is a simulation
        // y, so the 3.0 below is added to y.
        if (!Seam<IWorld>::Get().FindGround(sim, &ground, &normal))
            return;
        body->SetPosition(bVector3{sim.x, ground + 3.0f, sim.z});
    }

    bool GetWatched(DebugCam::WatchedState* out) override
    {
        // The watch-car action's vehicle, else the car of the first local player (the car the
        // driving camera of the first view followed).
        CameraAI::IDebugWatchCar* watch = CameraAI::IDebugWatchCar::First();
        ISimable* simable = watch != nullptr ? watch->GetWatchedObject() : nullptr;
        // Covers both no watch-car action and an action whose vehicle can no longer be found.
        if (simable == nullptr) {
            IPlayer* player = FirstLocalPlayer();
            simable = player != nullptr ? player->GetSimable() : nullptr;
        }
        if (simable == nullptr)
            return false;
        IVehicle* vehicle = FindSibling<IVehicle>(simable);
        IRigidBody* body = simable->GetRigidBody();
        // The vehicle's own position is preferred over the rigid body's. If neither exists the
        // result is false and out has not been written.
        if (vehicle != nullptr)
            out->position = vehicle->GetPosition();
        else if (body != nullptr && body->GetPosition() != nullptr)
            out->position = *body->GetPosition();
        else
            return false;
        // hasVelocity is not cleared here when there is no velocity, so callers must pass a
        // freshly constructed WatchedState, as the orbit camera does.
        if (body != nullptr && body->GetLinearVelocity() != nullptr) {
            out->hasVelocity = true;
            out->velocity = *body->GetLinearVelocity();
        }
        return true;
    }
};

class GameWatchServices final : public CameraAI::IWatchServices {
public:
    int VehicleCount(int list) override { return list >= 0 && list < 12 ? VehicleList::Count(list) : 0; }

    bool VehicleAt(int list, int index, CameraAI::WatchCandidate* out) override
    {
        // The list number is checked before the list is asked for its count, and out is written
        // only once the vehicle and its object are known to exist.
        if (list < 0 || list >= 12 || index < 0 || index >= VehicleList::Count(list))
            return false;
        IVehicle* vehicle = VehicleList::At(list, index);
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        if (simable == nullptr)
            return false;
        out->handle = simable->GetHandle();
        out->worldId = simable->GetWorldID();
        out->cameraSetKey = 0;
        if (const char* name = vehicle->GetModelName(); name != nullptr && name[0] != '\0') {
            // The 65th character stays zero as the terminator, so names over 64 characters are
            // cut. The cast to unsigned char is needed because tolower is undefined for negative
            // values other than EOF.
            char lower[65] = {};
            for (int i = 0; i < 64 && name[i] != '\0'; ++i)
                lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
            out->cameraSetKey = Attrib::StringToKey(lower);
        }
        return true;
    }

    ISimable* FindObject(uint32_t handle) override { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }
};

GameDebugCamServices gGameDebugCamServices;
GameWatchServices gGameWatchServices;
// Runs during static initialisation and must stay below the two objects, which are constructed in
// order of declaration.
[[maybe_unused]] const bool gGameDebugCamInstalled =
    (DebugCam::InstallServices(&gGameDebugCamServices), CameraAI::InstallWatchServices(&gGameWatchServices), true);

} // namespace
