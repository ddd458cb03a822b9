/*
 * Gives the opponent classes and the manager one access point to the rest of the game: online
 * mode, front-end cars, vehicles, AI state, entities and online racers. Callers go through Get,
 * which returns an installed replacement or else the default object. Vehicles travel as ISimable
 * pointers, and a method that needs another side of one looks that interface up on the object. A
 * missing object or interface mostly turns into a neutral result such as null, 0, -1 or no action,
 * so callers can chain these calls without testing each step.
 */
#include "game/gameplay/opponents/GOpponentServices.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/GameState.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/progress/GOpponentPicks.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/VehicleParams.h"

#include <cstring>

namespace {

GOpponentServices gDefaultOpponentServices;
GOpponentServices* gOpponentServices = nullptr;

} // namespace

// The choice is made on each call, so a caller that keeps the reference does not notice a later
// Install.
GOpponentServices& GOpponentServices::Get()
{
    return gOpponentServices != nullptr ? *gOpponentServices : gDefaultOpponentServices;
}
// Just the pointer is stored and nothing here deletes it, so the object must outlive its use. Null
// brings the default back.
void GOpponentServices::Install(GOpponentServices* services) { gOpponentServices = services; }

bool GOpponentServices::IsOnlineMode() { return GIMessageAdapter::IsOnlineMode(); }

// The online game layer keeps no player list of its own yet: no opponent is in an online game.
bool GOpponentServices::IsInOnlineGame(int32_t) { return false; }
// The output is left unwritten, so callers must look at the result before reading it.
bool GOpponentServices::FindOnlineUserId(const char*, int32_t*) { return false; }
int GOpponentServices::GetCopCarChoice() { return 1; }

const char* GOpponentServices::GetString(uint32_t key) { return FELocalize(key); }

int32_t GOpponentServices::GetFrontEndCarHandle() { return DataInt(kValuePlayerCar, 0); }

// Both outputs are optional. When the handle is not found they stay untouched and the result is
// false.
bool GOpponentServices::GetFrontEndCar(int32_t handle, uint32_t* vehicleKey, GOpponentCustomization* customization)
{
    const CarCustomisation* record = nullptr;
    uint32_t key = 0;
    if (!Seam<IData>::Get().FindCarRecord(handle, &key, &record))
        return false;
    if (vehicleKey != nullptr)
        *vehicleKey = key;
    if (customization != nullptr) {
        if (record != nullptr)
            std::memcpy(customization->bytes, record, GOpponentCustomization::kSize);
        else
            std::memset(customization->bytes, 0, GOpponentCustomization::kSize);
    }
    return true;
}

// The car render data keeps no preset customisations yet: a preset drives with stock parts.
bool GOpponentServices::ReadPresetCustomization(uint32_t, GOpponentCustomization*) { return false; }

// Restricts the search to character instances, so a key that belongs to another type of instance
// is not accepted as a character.
GRuntimeInstance* GOpponentServices::FindCharacter(uint32_t characterKey)
{
    return GRuntimeInstance::Find(characterKey, GRuntimeInstance::kCharacter);
}

uint32_t GOpponentServices::GetCharacterVehicleKey(uint32_t characterKey, bool* isPreset)
{
    return GOpponentManager::GetCharacterVehicleKey(characterKey, isPreset);
}

void GOpponentServices::FillOfflinePicker(GOfflineOpponentPicker& picker, uint32_t listingKey)
{
    GOpponentPicks::Fill(picker, listingKey);
}

// The leading colons pick the global function. Without them the method would call itself without
// end.
void GOpponentServices::ServiceBlockingFrame() { ::ServiceBlockingFrame(); }
// Does nothing when there is no current hub.
void GOpponentServices::TellHubEventPrepare()
{
    if (GHub* hub = Seam<IGameplay>::Get().CurrentHub())
        hub->OnEventPrepare();
}

IVehicleCache* GOpponentServices::GetVehicleCache() { return FindSibling<IVehicleCache>(IGameState::Get()); }

// Turns the request into the parameters of the physics factory. They live on the stack for this
// call, and the customisation is passed as a pointer to the caller's bytes, read as a
// CarCustomisation and not copied here.
ISimable* GOpponentServices::CreateVehicle(const GOpponentVehicleRequest& request)
{
    VehicleParams params(request.owner, uint32_t(request.driverClass), request.creationFlags, request.vehicleKey,
                         request.position, request.direction, nullptr,
                         reinterpret_cast<const CarCustomisation*>(request.customization), 0);
    return Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
}

IVehicle* GOpponentServices::GetVehicle(ISimable* object) { return object != nullptr ? FindSibling<IVehicle>(object) : nullptr; }
ISimable* GOpponentServices::GetSimable(IVehicle* vehicle) { return vehicle != nullptr ? vehicle->GetSimable() : nullptr; }
// Handle 0 stands for no vehicle, the counterpart of GetHandle, which gives 0 for null. An
// opponent without a vehicle thus resolves to null with no search.
ISimable* GOpponentServices::Resolve(HSIMABLE handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }
HSIMABLE GOpponentServices::GetHandle(ISimable* object) { return object != nullptr ? object->GetHandle() : 0; }

uint32_t GOpponentServices::GetVehicleKey(ISimable* object)
{
    IVehicle* vehicle = GetVehicle(object);
    return vehicle != nullptr ? vehicle->GetVehicleKey() : 0;
}

// Prefers the model key and falls back to the vehicle key when the model key is 0. The result is 0
// when there is no vehicle, or when both keys are 0.
uint32_t GOpponentServices::GetVehicleModelKey(ISimable* object)
{
    IVehicle* vehicle = GetVehicle(object);
    if (vehicle == nullptr)
        return 0;
    const uint32_t model = vehicle->GetModelKey();
    return model != 0 ? model : vehicle->GetVehicleKey();
}

// The vehicle's mode word is its physics mode.
int GOpponentServices::GetModeWord(ISimable* object)
{
    IVehicle* vehicle = GetVehicle(object);
    return vehicle != nullptr ? vehicle->GetPhysicsMode() : 0;
}

void GOpponentServices::SetModeWord(ISimable* object, int mode)
{
    if (IVehicle* vehicle = GetVehicle(object))
        vehicle->SetPhysicsMode(mode);
}

// The switch sits on the rigid-body interface; an object without one is left as it is.
void GOpponentServices::SetCollides(ISimable* object, bool collides)
{
    if (IRBVehicle* body = object != nullptr ? FindSibling<IRBVehicle>(object) : nullptr)
        body->EnableObjectCollisions(collides);
}

void GOpponentServices::Kill(ISimable* object)
{
    if (object != nullptr)
        object->Kill();
}

void GOpponentServices::FlushGarbage() { Seam<IPhysics>::Get().FlushPhysicsObjects(); }

// Overwrites the record in place with a default one, so the AI keeps the same record at the same
// address. Objects without an AI or without a record are skipped.
void GOpponentServices::ClearAIState(ISimable* object)
{
    IVehicleAI* ai = object != nullptr ? FindSibling<IVehicleAI>(object) : nullptr;
    if (AITargetState* state = ai != nullptr ? ai->GetTargetState() : nullptr)
        *state = AITargetState{};
}

void GOpponentServices::ResetEngineDamage(ISimable* object)
{
    if (IEngineDamage* engine = object != nullptr ? FindSibling<IEngineDamage>(object) : nullptr)
        engine->Repair();
}

// The record pointer is passed on as it is, null included; just the object and its perpetrator
// interface are checked.
void GOpponentServices::SetPerpetratorRacer(ISimable* object, IRacerInfo* record)
{
    if (IPerpetrator* perpetrator = object != nullptr ? FindSibling<IPerpetrator>(object) : nullptr)
        perpetrator->SetRacerInfo(record);
}

// Entity classes are chosen by the hash of their name, so the spelling, such as "OnlineLocalAI",
// has to match exactly.
Sim::IEntity* GOpponentServices::CreateEntity(const char* className)
{
    return Sim::CreateEntity(UCrc32::HashString(className), Sim::Param{});
}

void GOpponentServices::AttachEntity(Sim::IEntity* entity, ISimable* vehicle)
{
    if (entity != nullptr && vehicle != nullptr)
        entity->SetSimable(vehicle);
}

// Goes from the vehicle to the entity that drives it: GetEntity gives the owning object, and the
// entity interface is then looked up on that. GetEntitySimable goes the other way.
Sim::IEntity* GOpponentServices::GetDrivingEntity(ISimable* object)
{
    UCOM::Object* owner = object != nullptr ? object->GetEntity() : nullptr;
    return owner != nullptr ? FindOn<Sim::IEntity>(owner) : nullptr;
}

ISimable* GOpponentServices::GetEntitySimable(Sim::IEntity* entity) { return entity != nullptr ? entity->GetSimable() : nullptr; }

// The entity lets go of whatever vehicle it holds; the vehicle argument is not compared with it.
void GOpponentServices::DetachEntity(Sim::IEntity* entity, ISimable*)
{
    if (entity != nullptr)
        entity->ClearSimable();
}

// Returns -1 for no player, because 0 could be taken for a real index.
int GOpponentServices::GetPlayerIndex(Sim::IEntity* entity)
{
    IPlayer* player = entity != nullptr ? FindSibling<IPlayer>(entity) : nullptr;
    return player != nullptr ? player->GetPlayerIndex() : -1;
}

// The online layer makes the racer; the entity's online player owns it from then on (a racer it
// held before is deleted first).
bool GOpponentServices::GiveOnlineRacer(Sim::IEntity* entity, ISimable* vehicle, bool toCarStateLayer)
{
    IOnlinePlayer* online = entity != nullptr ? FindSibling<IOnlinePlayer>(entity) : nullptr;
    if (online == nullptr)
        return false;
    // The new racer is made before the old one is touched, so when creation fails the entity keeps
    // the racer it had.
    OnlineRacer* racer = Seam<IOnline>::Get().CreateOnlineRacer(vehicle, toCarStateLayer);
    if (racer == nullptr)
        return false;
    // Deleting null does nothing, so an entity without an earlier racer needs no test.
    delete online->GetOnlineRacer();
    online->SetOnlineRacer(racer);
    return true;
}

void GOpponentServices::DropOnlineRacer(Sim::IEntity* entity)
{
    IOnlinePlayer* online = entity != nullptr ? FindSibling<IOnlinePlayer>(entity) : nullptr;
    if (online == nullptr)
        return;
    OnlineRacer* racer = online->GetOnlineRacer();
    // The entity's pointer is cleared before the racer is deleted, so the racer's destructor
    // cannot reach a half-destroyed racer through the entity.
    online->SetOnlineRacer(nullptr);
    delete racer;
}
void GOpponentServices::ResetPlayer(Sim::IEntity*) {}

// Gives up the caller's hold on the entity, so the pointer should not be used after this call.
void GOpponentServices::ReleaseEntity(Sim::IEntity* entity)
{
    if (entity != nullptr)
        entity->Release();
}

// The hub vehicles' owner takes the new car as the player's vehicle, with no front-end car record.
void GOpponentServices::RecordHubVehicle(int playerIndex, HSIMABLE handle)
{
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->AdoptVehicle(playerIndex, uint32_t(handle), -1);
}
