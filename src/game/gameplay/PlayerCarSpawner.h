#pragma once
// The player's car at the start of a game: which model and customisation the player gets, where the
// car is placed, its creation through the physics object factory, its binding to the first local
// player, and what gameplay is told afterwards. The game state calls it in its first start step;
// the spawner installs itself as the game state's spawner.
#include "game/core/math/bVector.h"
#include "game/engine/sim/GameState.h"

#include <cstdint>

class ISimable;
class IVehicleCache;
struct CarCustomisation;
namespace Attrib {
class Collection;
}

class PlayerCarSpawner : public IPlayerCarSpawner {
public:
    static constexpr const char* kDefaultModel = "ptn_901_tur_06";
    // A vehicle collection under this parent takes the ride information built for it.
    static constexpr uint32_t kRideParentKey = 0xA6ABC921;
    // The name the dynamic collections' keys are made from.
    static constexpr const char* kDynamicCarName = "DynamicCarForQuickGame";
    // Choice flags: the event forbids customisation.
    static constexpr uint32_t kFlagNoCustomisation = 16;
    static constexpr uint32_t kFlagCustomisable = 8;
    // The start position is placed this far above the road found under it (m).
    static constexpr float kHeightAboveRoad = 1.0f;

    // The car choice.
    struct CarChoice {
        uint32_t modelKey = 0;
        uint32_t flags = 0;
        const CarCustomisation* customisation = nullptr;
        int32_t carId = -1;
        float heat = 1.0f;
    };

    void SpawnRaceVehicles(const bVector3& position, const bVector3& direction) override
    {
        SpawnPlayerCar(position, direction);
    }
    // QuickGame::SpawnPlayerCar: the new car, or null when nothing was spawned.
    ISimable* SpawnPlayerCar(const bVector3& startPosition, const bVector3& startDirection);

    // The steps, for those who need one alone.
    static bool OnlineGateOpen();
    static bVector3 PlacePosition(const bVector3& startPosition);
    static CarChoice ChooseCar();
    // QuickGame::GetEventCar: false when the current event gives no model.
    static bool GetEventCar(CarChoice* choice);
    // The car of the front end's car database record `carId`: its model and customisation; false
    // (the choice left as it is) when the database holds no such record.
    static bool GetRecordCar(int32_t carId, CarChoice* choice);
    // Builds the chosen car (its model resolved, its ride information made from the customisation)
    // and has the physics object factory make the "PVehicle", owned by the vehicle cache `owner`,
    // with the creation flags, at the position facing the direction; null when nothing was made.
    static ISimable* CreateCar(CarChoice* choice, IVehicleCache* owner, uint32_t creationFlags,
                               const bVector3& position, const bVector3& direction);
    // The model's vehicle collection (made for a "car_tuning" model, found through the preset named
    // like the default model otherwise); null when there is none. *rideInfo: the collection takes
    // the ride information.
    static Attrib::Collection* ResolveModel(CarChoice* choice, bool* rideInfo);

    // The dynamic collection cached for the default model, or null.
    static Attrib::Collection* CachedDynamicCar();
    // Releases the cached dynamic collections (the cache otherwise lives for the program's run).
    static void ReleaseDynamicCars();

    // Attribute fields the spawn reads: a preset's car (the key of its vehicle collection), and the
    // dynamic vehicle collection's reference to its "car_tuning" collection.
    static uint32_t PresetCarField();
    static uint32_t TuningReferenceField();
};
