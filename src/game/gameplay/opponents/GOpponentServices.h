#pragma once
// What the opponents reach of the rest of the game: the message adapters' mode, the online game
// and its room, the localised texts, the front-end car database, the vehicle factory, the entity
// factory, the online car-state layer and the vehicle's own interfaces. The default set reaches the
// game where the game offers the operation and answers neutrally where it does not yet; tests
// install a recording set.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class ISimable;
class IVehicle;
class IVehicleCache;
class IRacerInfo;
class GRuntimeInstance;
struct GOpponentCustomization;
class GOfflineOpponentPicker;
namespace Sim {
class IEntity;
}

// A vehicle request: what the vehicle parameters carry.
struct GOpponentVehicleRequest {
    IVehicleCache* owner = nullptr;
    int driverClass = 0;
    uint32_t vehicleKey = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    uint32_t creationFlags = 0;
    // A ride built from the car (preset, or stock parts plus the customisation); false: none.
    bool withRide = false;
    // The customisation handed with the request, or null.
    const GOpponentCustomization* customization = nullptr;
    // Whether the ride's car type is the upper-case string hash of the vehicle name (the humans)
    // or the plain string hash (the AI characters).
    bool upperCaseCarType = false;
};

class GOpponentServices {
public:
    virtual ~GOpponentServices() = default;

    // ---- the game around the opponents ----
    // The message adapters are online or disconnected-online.
    virtual bool IsOnlineMode();
    // An online game is active and lists a player with this racer key.
    virtual bool IsInOnlineGame(int32_t racerKey);
    // The online user id of the active online game's player called `name`; false when none.
    virtual bool FindOnlineUserId(const char* name, int32_t* userId);
    // The online room's cop-car choice; 1 without a room.
    virtual int GetCopCarChoice();
    // The localised text of a language-string key ("" when unknown).
    virtual const char* GetString(uint32_t key);
    // The player's car handle in the front-end car database (data-layer value 6003).
    virtual int32_t GetFrontEndCarHandle();
    // The vehicle key of a front-end car and its customisation; false when the car is unknown.
    virtual bool GetFrontEndCar(int32_t handle, uint32_t* vehicleKey, GOpponentCustomization* customization);
    // The customisation record a preset ride carries; false when it carries none.
    virtual bool ReadPresetCustomization(uint32_t presetKey, GOpponentCustomization* out);
    // The character runtime instance (type 3) of the key, or null.
    virtual GRuntimeInstance* FindCharacter(uint32_t characterKey);
    // GOpponentManager::GetCharacterVehicleKey, and the vehicle key a preset ride names.
    virtual uint32_t GetCharacterVehicleKey(uint32_t characterKey, bool* isPreset);
    virtual uint32_t GetPresetCarType(uint32_t presetKey);
    // Refills the offline picker for the event listed first by the collection `listingKey` (the
    // offline opponent selection).
    virtual void FillOfflinePicker(GOfflineOpponentPicker& picker, uint32_t listingKey);
    // One blocking frame, so that loading screens keep updating.
    virtual void ServiceBlockingFrame();
    // The current hub hears that an event is being prepared (its OnEventPrepare).
    virtual void TellHubEventPrepare();
    // The vehicle cache of the running game-state activity (null without one).
    virtual IVehicleCache* GetVehicleCache();

    // ---- vehicles ----
    // A new "PVehicle", or null.
    virtual ISimable* CreateVehicle(const GOpponentVehicleRequest& request);
    virtual IVehicle* GetVehicle(ISimable* object);
    virtual ISimable* GetSimable(IVehicle* vehicle);
    virtual ISimable* Resolve(HSIMABLE handle);
    virtual HSIMABLE GetHandle(ISimable* object);
    // The vehicle's attribute key (0 without a vehicle).
    virtual uint32_t GetVehicleKey(ISimable* object);
    // The key of the vehicle's model: its attribute key, or for a vehicle whose attributes are its
    // own modified copy (a key made in this program alone) the key of the model they copy; 0
    // without a vehicle. The key another program knows the car by.
    virtual uint32_t GetVehicleModelKey(ISimable* object);
    // The vehicle's mode word.
    virtual int GetModeWord(ISimable* object);
    virtual void SetModeWord(ISimable* object, int mode);
    // Whether the vehicle collides with the local player's car.
    virtual void SetCollides(ISimable* object, bool collides);
    virtual void Kill(ISimable* object);
    // The deferred-deletion collector is flushed (killed objects are gone afterwards).
    virtual void FlushGarbage();
    // Clears the state record that the vehicle's AI hands out.
    virtual void ClearAIState(ISimable* object);
    virtual void ResetEngineDamage(ISimable* object);
    // The vehicle's perpetrator is given the racer record.
    virtual void SetPerpetratorRacer(ISimable* object, IRacerInfo* record);

    // ---- entities ----
    // A new entity of the class ("OnlineRemotePlayer", "OnlineRemoteAI", "OnlineLocalAI"), or null.
    virtual Sim::IEntity* CreateEntity(const char* className);
    virtual void AttachEntity(Sim::IEntity* entity, ISimable* vehicle);
    // The entity driving the vehicle, or null.
    virtual Sim::IEntity* GetDrivingEntity(ISimable* object);
    // The entity's simulation object (the player's vehicle), or null.
    virtual ISimable* GetEntitySimable(Sim::IEntity* entity);
    // Detaches the entity from its vehicle.
    virtual void DetachEntity(Sim::IEntity* entity, ISimable* vehicle);
    virtual int GetPlayerIndex(Sim::IEntity* entity);
    // The entity's online player takes a new online racer (an extrapolated car of class 6) for the
    // vehicle; with `toCarStateLayer` the car-state layer gets the racer and the vehicle too. False
    // when the entity has no online player.
    virtual bool GiveOnlineRacer(Sim::IEntity* entity, ISimable* vehicle, bool toCarStateLayer);
    // The entity's online player drops and deletes its online racer.
    virtual void DropOnlineRacer(Sim::IEntity* entity);
    virtual void ResetPlayer(Sim::IEntity* entity);
    virtual void ReleaseEntity(Sim::IEntity* entity);
    // The hub's vehicle helper records the player's new vehicle handle.
    virtual void RecordHubVehicle(int playerIndex, HSIMABLE handle);

    static GOpponentServices& Get();
    // Null restores the default set.
    static void Install(GOpponentServices* services);
};
