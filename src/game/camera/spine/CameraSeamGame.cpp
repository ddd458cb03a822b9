// The cameras' answers from the running game: the local players, the vehicles' bodies, the pause
// tests, and the sound cues and messages.
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/camera/spine/CameraSeamSupport.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/GamePause.h"

// CameraSeam::StartCrashCamera lives with the automatic camera triggers.

// ---- the game's answers ----

bool GameCameraServices::FindPlayerForView(int view, CameraAI::ViewPlayer* out)
{
    // The first player whose number equals the view wins. Without a match the function returns
    // false and leaves `out` untouched.
    const int n = PlayerList::Count(1);
    for (int i = 0; i < n; ++i) {
        IPlayer* player = PlayerList::At(1, i);
        if (player == nullptr || player->GetPlayerNumber() != view)
            continue;
        *out = CameraAI::ViewPlayer{};
        // The reset just before this keeps the handle and world id at 0 for a player without a
        // simable, and such a player still counts as found.
        out->hasSettings = player->IsLocal();
        if (ISimable* simable = player->GetSimable()) {
            out->simable = simable->GetHandle();
            out->worldId = simable->GetWorldID();
        }
        return true;
    }
    return false;
}

bool GameCameraServices::GetBody(uint32_t worldId, CameraAI::BodyState* out)
{
    // World id 0 finds no vehicle, so it ends in the false return below with `out` unwritten.
    ISimable* simable = CameraVehicleByWorldId(worldId);
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr)
        return false;
    bMatrix4 sim;
    body->GetMatrix(&sim);
    // The simulation matrix holds its axes in rows: side, up, forward, then position.
    const bVector3 side{sim.At(0, 0), sim.At(0, 1), sim.At(0, 2)};
    const bVector3 up{sim.At(1, 0), sim.At(1, 1), sim.At(1, 2)};
    const bVector3 forward{sim.At(2, 0), sim.At(2, 1), sim.At(2, 2)};
    const bVector3 at{sim.At(3, 0), sim.At(3, 1), sim.At(3, 2)};
    // Render rows: forward, left, up, position.
    const bVector3 rows[4] = {CameraSimToRender(forward), CameraSimToRender(side) * -1.0f, CameraSimToRender(up), CameraSimToRender(at)};
    // Side is negated because the render row wants left. An unrotated body shows the turn: forward
    // (0,0,1) becomes (1,0,0), side (1,0,0) becomes (0,-1,0) and then (0,1,0), up (0,1,0) becomes
    // (0,0,1), so the render rotation is the identity too.
    for (int r = 0; r < 4; ++r) {
        out->matrix.At(r, 0) = rows[r].x;
        out->matrix.At(r, 1) = rows[r].y;
        out->matrix.At(r, 2) = rows[r].z;
        out->matrix.At(r, 3) = r == 3 ? 1.0f : 0.0f;
    }
    const bVector3* velocity = body->GetLinearVelocity();
    out->velocity = velocity != nullptr ? CameraSimToRender(*velocity) : bVector3{0.0f, 0.0f, 0.0f};
    // On the ground: at least one wheel of the car's chassis touches.
    IChassis* chassis = nullptr;
    // `simable` can't be null here, since a body was obtained from it. A vehicle without a chassis
    // interface counts as not grounded.
    out->grounded = UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(simable), &chassis) &&
                    chassis != nullptr && chassis->GetNumWheelsOnGround() > 0;
    return true;
}

uint32_t GameCameraServices::WorldIdOf(IVehicle* vehicle)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    // The 0 for a missing vehicle or simable can go straight to GetBody, which then returns false.
    return simable != nullptr ? simable->GetWorldID() : 0;
}

bool GameCameraServices::IsGameplayPaused()
{
    // The leading `::` selects the global function; without it the method would call itself
    // endlessly.
    return ::IsGameplayPaused();
}

bool GameCameraServices::IsPausedForSim()
{
    return GamePause::IsPausedForSim();
}

void GameCameraServices::SendSound(int number)
{
    MMiscSound sound;
    sound.fValue = uint32_t(number);
    Pellian::PortMessage::SendNow(&sound.header, UCrc32::Constant("Snd"));
}

void GameCameraServices::PostGameplay(uint32_t messageType)
{
    Pellian::Message message{messageType, 0, sizeof(Pellian::Message), 0};
    Pellian::PortMessage::Post(&message, UCrc32::Constant("Gameplay"));
}

