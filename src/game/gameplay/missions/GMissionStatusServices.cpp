/*
 * Carries a mission status's requests to the systems that perform them and keeps no state of its
 * own. Calls that need a system look it up afresh through a seam, a singleton or a sibling
 * interface, so a target may appear or vanish between two calls. Where a lookup is tested for
 * null, the request is dropped or answered with null, 0 or false, which lets mission code ask
 * without first checking what exists. Handles are turned into objects only for the length of one
 * call.
 */
#include "game/gameplay/missions/GMissionStatusServices.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/status/GGameStatusServices.h"

namespace {

// Null comes back for a null object as well as for one without a vehicle interface, so callers
// need a single test.
IVehicle* MissionVehicleOf(ISimable* object) { return object != nullptr ? FindSibling<IVehicle>(object) : nullptr; }

} // namespace

void GMissionStatusServices::Post(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::Send(message, port, 0); }
void GMissionStatusServices::SendNow(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::SendNow(message, port); }
float GMissionStatusServices::GetSimTime() { return Sim::GetTime(); }
void GMissionStatusServices::ProcessStimulus(GRuntimeInstance* activity, uint32_t stimulus, float time, int kind)
{
    // The cast gives null for a null activity and for an instance that is not a GActivity. Both
    // cases, and an activity without a sequencer, drop the stimulus silently.
    auto* instance = dynamic_cast<GActivity*>(activity);
    if (EventSequencer::IEngine* engine = instance != nullptr ? instance->GetSequencer() : nullptr)
        engine->Input(stimulus, time, 0, kind);
}
// The cop camera toggle's whole effect: the cameras switch the cop camera.
void GMissionStatusServices::ToggleCopCam(int value) { Seam<ICameras>::Get().SetCopCamEnabled(value != 0); }

IEventParameters* GMissionStatusServices::FindMissionParameters(uint32_t key)
{
    GRaceDatabase* database = GRaceDatabase::Get();
    return database != nullptr ? database->FindMissionByCollectionKey(key) : nullptr;
}

bool GMissionStatusServices::HasGps() { return Seam<IAISystem>::Get().HasGps(); }
// Guidance follows the object as it moves; the flags are the guidance's retry and persistent flags.
void GMissionStatusServices::EngageGpsToObject(ISimable* object, float radius, bool flag1, bool flag2)
{
    // Guidance is engaged only with an object to follow and a GPS present; otherwise any guidance
    // already running is left as it was.
    IAISystem& ai = Seam<IAISystem>::Get();
    if (object != nullptr && ai.HasGps())
        ai.EngageGpsToObject(object, radius, flag1, flag2);
}
// Guidance to a fixed point, with the same flags.
void GMissionStatusServices::EngageGpsToPoint(const bVector3& point, float radius, bool flag1, bool flag2)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasGps())
        ai.EngageGpsToPoint(point, radius, flag1, flag2);
}
void GMissionStatusServices::DisengageGps()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasGps())
        ai.TurnOffGps();
}

ISimable* GMissionStatusServices::GetPlayerObject()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? player->GetSimable() : nullptr;
}
bool GMissionStatusServices::IsPlayerRenderPending() { return GGameStatusServices::Get().IsPlayerVehicleRenderPending(); }
HSIMABLE GMissionStatusServices::GetFirstPlayerVehicle()
{
    // This goes through the player vehicle, not through the first local player as GetPlayerObject
    // does. A missing vehicle and a vehicle without a simulation object both give handle 0.
    IVehicle* vehicle = PlayerVehicle();
    ISimable* object = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return object != nullptr ? object->GetHandle() : 0;
}
void GMissionStatusServices::PlaceOnGround(ISimable* object, const bVector3& position, const bVector3& direction)
{
    // An object that is not a vehicle is left where it stands.
    if (IVehicle* vehicle = MissionVehicleOf(object))
        vehicle->PlaceOnGround(position, direction, true);
}
void GMissionStatusServices::ResetPlayerMissionSettings()
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    // These settings live on the player, so they are restored even when the player has no
    // simulation object at the moment. A factor of 1.0 leaves the value it multiplies unchanged.
    player->SetNosRechargeModifier(1.0f);
    player->SetNosTorqueModifier(1.0f);
    player->SetNosThirdModifier(1.0f);
    player->SetNoBrakes(0);
    // The racer info hangs on the player's object instead, so it is cleared only when that object
    // exists and has a perpetrator interface.
    if (ISimable* object = player->GetSimable())
        if (IPerpetrator* perpetrator = FindSibling<IPerpetrator>(object))
            perpetrator->SetRacerInfo(nullptr);
}
void GMissionStatusServices::SetVehicleDamageable(HSIMABLE vehicle, bool on)
{
    // Handle 0 means no vehicle and is never looked up. A handle that no longer resolves, or an
    // object without the damageable interface, makes the call do nothing.
    ISimable* object = vehicle != 0 ? UCOM::FindObjectByHandle(vehicle) : nullptr;
    if (IDamageableVehicle* damageable = object != nullptr ? FindSibling<IDamageableVehicle>(object) : nullptr)
        damageable->EnableDamage(on);
}

void GMissionStatusServices::EndAllPursuits()
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->EndAllPursuits();
}
// The police manager offers no spawn hold yet: nothing to clear.
void GMissionStatusServices::SetCopSpawnHold(bool hold) { (void)hold; }
// The encounter manager names the encounter that drives each vehicle: the vehicle held under the
// hash is the first whose encounter name hashes to it.
bool GMissionStatusServices::FindEncounterVehicle(uint32_t nameHash, HSIMABLE* handle)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    // Hash 0 is refused before the search, so it can never match a vehicle. On every false return
    // *handle keeps the value the caller gave it.
    if (nameHash == 0 || !ai.HasEncounterManager())
        return false;
    for (int i = 0; i < VehicleList::Count(VEHICLE_ALL); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_ALL, i);
        const char* name = vehicle != nullptr ? ai.GetEncounterName(vehicle) : nullptr;
        // The name is set only for a non-null vehicle, so testing the name also protects the call
        // on the vehicle.
        ISimable* object = name != nullptr ? vehicle->GetSimable() : nullptr;
        if (object != nullptr && UCrc32::HashString(name) == nameHash) {
            *handle = object->GetHandle();
            return true;
        }
    }
    return false;
}

// The visual treatment, the render event's frame skipping, the UI runtime's timer and the follow
// camera's reset are not reachable from gameplay yet.
void GMissionStatusServices::StartVisualEffect(int effect, float intensity, bool flag)
{
    (void)effect, (void)intensity, (void)flag;
}
void GMissionStatusServices::HoldRendering(int frames) { (void)frames; }
void GMissionStatusServices::StartUiTimer(int a, int b) { (void)a, (void)b; }
void GMissionStatusServices::StartUiTimerAlternate(float seconds, int b) { (void)seconds, (void)b; }
void GMissionStatusServices::ResetFollowCamera(HSIMABLE vehicle) { (void)vehicle; }
void GMissionStatusServices::ResetHudMissionDisplay()
{
    // Assigning a fresh record puts every field back to its default at once, so a field added to
    // MissionHudState later is reset here too.
    if (MissionHudState* state = Seam<IHudSystem>::Get().GetMissionHudState())
        *state = MissionHudState{};
}
