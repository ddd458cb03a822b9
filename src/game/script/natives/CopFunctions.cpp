// Script functions that steer the police and traffic: spawning cops, pursuits, the vehicle caches
// on a restart, pursuit targets and offsets, traffic cars' actions. Most send typed messages to the
// AI's ports or post events, so the AI reacts when queue 0 is next pumped after the script returns;
// the vehicle caches' flush is delivered at once.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IAISystem.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/script/natives/NativeSupport.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

namespace {

// Turns script calls into requests to the police and traffic AI. Pursuit starts, cop enabling and
// the two traffic vehicle actions go out as port messages, and the traffic pattern as an event,
// all on queue 0. Cop spawning, pursuit resets, targets and offsets call the AI's interfaces
// directly, without waiting for the queue. Functions that depend on a race, player, vehicle or cop
// manager look it up on each call and do nothing when it is absent.
uint32_t CopManagerPort() { return Pellian::HashedName("AICopManager").key; }

constexpr uint32_t kReasonBusted = 138;
constexpr int kTrigger = 4;
constexpr int kMarker = 5;

// Sends the heat as given, unclamped and without asking whether a cop manager exists.
// ForcePursuitStart asks first; SpawnCop goes by the race's HasCops instead.
void SendPursuitStart(int heat)
{
    Messages::MForcePursuitStart message;
    message.fMinHeatLevel = heat;
    message.fNoCops = 0;
    Pellian::PortMessage::Send(&message.header, CopManagerPort(), 0);
}

// The vehicle AI of an object's vehicle, or null.
IVehicleAI* VehicleAIOf(ISimable* object)
{
    IVehicle* vehicle = object != nullptr ? FindSibling<IVehicle>(object) : nullptr;
    return vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
}

} // namespace

void SpawnCop(GRuntimeInstance* place, const char* name, bool first, bool second)
{
    if (place == nullptr || name == nullptr)
        return;
    IRaceStatus* race = CurrentRace();
    // Comes before the place's type is checked, so in a race with cops the pursuit start is queued
    // at heat 1 even when no cop is spawned below.
    if (race != nullptr && race->HasCops())
        SendPursuitStart(1);
    // The place must be a trigger or a marker; anything else has no position.
    if (place->GetType() != kTrigger && place->GetType() != kMarker)
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    place->GetPosition(&position);
    place->GetDirection(&direction);
    // The first flag wins over the second: both true still gives 0x40, the second alone gives
    // 0x100, and neither gives 0x10.
    const uint32_t kind = first ? 0x40u : second ? 0x100u : 0x10u;
    Seam<IAISystem>::Get().SpawnCop(Attrib::StringToKey(name), kind, position, direction, bVector3{0.0f, 0.0f, 0.0f},
                                    0, false, -1.0f);
}

void ResetCopsForRestart()
{
    FlushVehiclesMessage flush(kFlushCopsForRestart);
    SendNowTo(flush, "VehicleCache");
}

void PreventPlayerBeingBusted()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    IRaceStatus* race = CurrentRace();
    IPlayer* player = FirstLocalPlayer();
    if (!ai.HasCopManager() || race == nullptr || player == nullptr)
        return;
    IRacerInfo* racer = race->GetRacerInfo(player->GetSimable());
    // Resets only while the racer's record does not report the busted reason; once it does, the
    // pursuit values are left alone.
    if (racer != nullptr && !racer->HasFlags(kReasonBusted))
        ai.ResetPursuitValues();
}

void SetPursuitTarget(ISimable* pursuer, ISimable* target)
{
    // A pursuer without a vehicle, AI or target object is skipped silently. The new target itself
    // is not checked, so a null goes on to SetTarget.
    if (IVehicleAI* ai = VehicleAIOf(pursuer))
        if (AITarget* t = ai->GetTarget())
            t->SetTarget(target);
}

void SetPursuitOffset(ISimable* object, float x, float z)
{
    IVehicleAI* ai = VehicleAIOf(object);
    // Writes straight into the AI's offset vector through the returned pointer; y keeps its value.
    if (bVector3* offset = ai != nullptr ? ai->GetTargetOffset() : nullptr) {
        offset->x = x;
        offset->z = z;
    }
}

void JackKnife(GRuntimeInstance* character)
{
    ISimable* vehicle = character != nullptr ? character->GetCharacterVehicle() : nullptr;
    if (vehicle == nullptr)
        return;
    Messages::MJackKnife message;
    // The port is found by a name common to all vehicles, so the handle in the filter is what ties
    // the message to this one.
    message.header.filter = vehicle->GetHandle();
    SendTo(message, "AIAction");
}

void SetTrafficSpeed(GRuntimeInstance* character, float speedDefault, float speedHighway)
{
    ISimable* vehicle = character != nullptr ? character->GetCharacterVehicle() : nullptr;
    if (vehicle == nullptr)
        return;
    Messages::MSetTrafficSpeed message;
    message.header.filter = vehicle->GetHandle();
    message.fSpeedDefault = speedDefault;
    message.fSpeedHighway = speedHighway;
    message.fFixSpeed = 1;
    SendTo(message, "AIAction");
}

void SetCopsEnabled(bool on)
{
    // Sent whether or not a cop manager exists, unlike the two functions below.
    Messages::MSetCopsEnabled message;
    message.fCopsEnabled = on;
    Pellian::PortMessage::Send(&message.header, CopManagerPort(), 0);
}

void NoNewPursuitsOrCops()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasCopManager())
        ai.SetAllowNewPursuits(false);
}

void ForcePursuitStart(int heat)
{
    if (Seam<IAISystem>::Get().HasCopManager())
        SendPursuitStart(heat);
}

void ToggleAllowPursuitCooldown(bool on)
{
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus())
        race->SetAllowPursuitCooldown(on);
}

void SetTrafficPattern(float value, const char* name) { EventSys::Post<ESetTrafficPattern>(0, value, name); }

} // namespace GameCore::Lua::Natives
