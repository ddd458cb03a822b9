/*
 * Picks, places and creates the player's car, then binds it to the first local player and reports
 * it to gameplay. SpawnPlayerCar runs the whole path: the online gate, the position, ChooseCar,
 * then CreateCar, which resolves the model key to a vehicle collection and calls the physics
 * factory. A CarChoice travels through these steps and is rewritten on the way, so later steps
 * must read the model and customisation from it and not from an earlier copy. The state kept
 * between spawns is the cache of dynamic vehicle collections, which holds references until
 * ReleaseDynamicCars.
 */
#include "game/gameplay/PlayerCarSpawner.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimActivity.h"
#include "game/frontend/public/IGarage.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/ICarRender.h"
#include "game/shell/public/IShell.h"
#include "game/world/public/IWorld.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Defined before gSpawnerInstalled, whose initialiser hands out this object's address during
// static initialisation.
PlayerCarSpawner gSpawner;
// The game state spawns through this spawner wherever gameplay is linked.
const bool gSpawnerInstalled = (Seam<IPlayerCarSpawner>::Install(&gSpawner), true);

uint32_t ClassKey(const char* name) { return Attrib::StringToKey(name); }
uint32_t VehicleClass() { return ClassKey("pvehicle"); }
uint32_t TuningClass() { return ClassKey("car_tuning"); }
uint32_t PresetClass() { return ClassKey("presetride"); }

// The dynamic vehicle collections made for "car_tuning" models, by default model name. Each holds
// a reference.
std::map<std::string, Attrib::Collection*>& DynamicCars()
{
    // Built on first use. The key is always kDefaultModel, so the map holds at most one entry.
    static std::map<std::string, Attrib::Collection*> cache;
    return cache;
}

// A race started without the front end (the benchmark run).
bool StartedWithoutFrontEnd() { return Seam<IShell>::Get().BenchmarkRun(); }

// The preset's car and a customisation built from it; false when the preset does not exist.
bool FromPreset(uint32_t presetKey, PlayerCarSpawner::CarChoice* choice)
{
    // On false the choice is untouched. On true the model key may still be 0, when the preset has
    // no usable car value, so callers have to test it or look the model up.
    const Attrib::Collection* preset = Attrib::FindCollection(PresetClass(), presetKey);
    if (preset == nullptr)
        return false;
    // A value shorter than a key names no model.
    const void* car = Attrib::Gen::gameplay::ElementOfSize(preset, PlayerCarSpawner::PresetCarField(), 0, sizeof(uint32_t));
    choice->modelKey = 0;
    if (car != nullptr)
        std::memcpy(&choice->modelKey, car, sizeof choice->modelKey);
    choice->customisation = Seam<IGarage>::Get().CustomisationFromPreset(preset);
    return true;
}

// The dynamic vehicle collection for a "car_tuning" model: derived from the default model's base
// (its name up to the last "_"), refering to the requested tuning collection. One is kept per
// default model; a later spawn with another tuning collection points the kept one at it.
Attrib::Collection* DynamicCarFor(uint32_t tuningKey)
{
    const std::string defaultName = PlayerCarSpawner::kDefaultModel;
    // "ptn_901_tur_06" has its last "_" at index 11, which gives the parent name "ptn_901_tur".
    const std::string base = defaultName.substr(0, defaultName.rfind('_'));
    Attrib::Collection* parent = Attrib::FindCollection(VehicleClass(), Attrib::StringToKey(base.c_str()));
    Attrib::Database* db = Attrib::Database::Get();
    if (parent == nullptr || db == nullptr)
        return nullptr;
    // operator[] inserts a null entry when there is none, and the reference lets the creation
    // below fill it in place.
    Attrib::Collection*& cached = DynamicCars()[defaultName];
    if (cached == nullptr) {
        Attrib::Class* cls = db->GetClass(VehicleClass());
        const uint32_t key = db->MakeUniqueKey(VehicleClass(), PlayerCarSpawner::kDynamicCarName);
        cached = cls != nullptr ? Attrib::Collection::CreateDynamic(cls, parent, key, 4) : nullptr;
        // The creation's reference is the cache's.
        if (cached == nullptr) {
            // Drops the null entry just inserted. The reference `cached` dangles from here on, so
            // the function has to return without touching it.
            DynamicCars().erase(defaultName);
            return nullptr;
        }
    }
    // The vehicle's "car_tuning" is a reference (class and collection keys), read as one by the
    // vehicle's physics.
    if (!VehicleAttributes::SetReference(cached, PlayerCarSpawner::TuningReferenceField(), TuningClass(), tuningKey))
        return nullptr;
    return cached;
}

} // namespace

uint32_t PlayerCarSpawner::PresetCarField() { return Attrib::StringToKey("CarType"); }
uint32_t PlayerCarSpawner::TuningReferenceField() { return Attrib::StringToKey("car_tuning"); }

// Open for a benchmark run, without a status record, or with a nonzero status byte. A record whose
// byte is 0 closes it, and SpawnPlayerCar then returns null before choosing anything.
bool PlayerCarSpawner::OnlineGateOpen()
{
    if (StartedWithoutFrontEnd())
        return true;
    IOnline& online = Seam<IOnline>::Get();
    return !online.HasStatusRecord() || online.StatusByteIfIdle() != 0;
}

bVector3 PlayerCarSpawner::PlacePosition(const bVector3& startPosition)
{
    IWorld& world = Seam<IWorld>::Get();
    // Without a road network the start position is dropped for the origin, and the ground height
    // is then asked for there.
    bVector3 position = world.IsRoadNetworkLoaded() ? startPosition : bVector3{0.0f, 0.0f, 0.0f};
    float height = 0.0f;
    // World axes: z is up.
    if (world.QueryRoadGroundHeight(position, &height))
        position.z = height + kHeightAboveRoad;
    return position;
}

// May return false after already changing the choice, for instance with a preset that names no car
// but sets a customisation. Callers must then discard the choice, as ChooseCar does.
bool PlayerCarSpawner::GetEventCar(CarChoice* choice)
{
    GEventCar event{};
    if (!Seam<IGameplay>::Get().GetCurrentEventCar(&event) || event.name == nullptr || event.name[0] == '\0')
        return false;
    const uint32_t key = Attrib::StringToKey(event.name);
    if (event.isPreset) {
        if (!FromPreset(key, choice))
            return false;
    } else if (Attrib::FindCollection(VehicleClass(), key) != nullptr) {
        choice->modelKey = key;
    } else {
        return false;
    }
    // Sets one flag and clears its opposite: flags 8 become 16, and flags 0 become 16 too.
    if (!event.customisationAllowed)
        choice->flags = (choice->flags | kFlagNoCustomisation) & ~kFlagCustomisable;
    return choice->modelKey != 0;
}

// Order of preference: the default model for a benchmark run, the current event's car, the
// database record, and the default model again when there is no such record.
PlayerCarSpawner::CarChoice PlayerCarSpawner::ChooseCar()
{
    CarChoice choice;
    const uint32_t defaultKey = Attrib::StringToKey(kDefaultModel);
    if (StartedWithoutFrontEnd()) {
        choice.modelKey = defaultKey;
        return choice;
    }
    if (GetEventCar(&choice))
        return choice;
    // Clears whatever a failed GetEventCar left behind.
    choice = CarChoice{};
    int32_t id = DataInt(kValueCurrentCar, -1);
    if (DataInt(kValueUsePlayerCar, 0) != 0) {
        // The player car's id replaces the current car's, and heat is read for that id only. On
        // the other paths heat stays at 1.0.
        id = DataInt(kValuePlayerCar, -1);
        float heat = 0.0f;
        if (Seam<IData>::Get().GetFloat(kValueCarHeat, id, &heat))
            choice.heat = heat;
    }
    if (!GetRecordCar(id, &choice))
        choice.modelKey = defaultKey;
    return choice;
}

bool PlayerCarSpawner::GetRecordCar(int32_t carId, CarChoice* choice)
{
    // Read into locals first, so a missing record leaves the choice alone.
    uint32_t modelKey = 0;
    const CarCustomisation* customisation = nullptr;
    if (!Seam<IData>::Get().FindCarRecord(carId, &modelKey, &customisation))
        return false;
    choice->carId = carId;
    choice->modelKey = modelKey;
    choice->customisation = customisation;
    return true;
}

Attrib::Collection* PlayerCarSpawner::ResolveModel(CarChoice* choice, bool* rideInfo)
{
    *rideInfo = false;
    Attrib::Collection* model = Attrib::FindCollection(VehicleClass(), choice->modelKey);
    if (model == nullptr) {
        // A tuning key whose dynamic collection cannot be made ends with null; the preset is tried
        // only for a key found in neither class.
        if (Attrib::FindCollection(TuningClass(), choice->modelKey) != nullptr) {
            model = DynamicCarFor(choice->modelKey);
            // The key is rewritten to the dynamic collection's own, since ride information and
            // physics are given this key and not the tuning one.
            if (model != nullptr)
                choice->modelKey = model->GetKey();
        } else if (FromPreset(Attrib::StringToKey(kDefaultModel), choice)) {
            // FromPreset has replaced the customisation as well as the key, so the car looks as
            // the preset says and not as first chosen.
            model = Attrib::FindCollection(VehicleClass(), choice->modelKey);
        }
    }
    if (model != nullptr)
        *rideInfo = Attrib::Collection::GetKey(model->GetParent()) == kRideParentKey;
    return model;
}

ISimable* PlayerCarSpawner::SpawnPlayerCar(const bVector3& startPosition, const bVector3& startDirection)
{
    if (!OnlineGateOpen())
        return nullptr;
    const bVector3 position = PlacePosition(startPosition);
    CarChoice choice = ChooseCar();
    ISimable* car = CreateCar(&choice, FindSibling<IVehicleCache>(IGameState::Get()), 0, position, startDirection);
    if (car == nullptr)
        return nullptr;

    // The car is bound to the player's entity before gameplay hears of it. With no local player
    // the car still exists and is registered.
    if (IPlayer* player = FirstLocalPlayer())
        if (Sim::IEntity* entity = FindSibling<Sim::IEntity>(player))
            entity->SetSimable(car);
    if (IPerpetrator* perpetrator = FindSibling<IPerpetrator>(car))
        perpetrator->SetHeat(choice.heat);
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // carId is -1 for an event's car or the default model, as only a database record sets it.
    gameplay.RegisterPlayerCar(0, car, choice.carId);
    // Opponents are told the start position as passed in, not the one raised above the road.
    gameplay.NotifyOpponentsOfStart(startPosition, startDirection);
    return car;
}

ISimable* PlayerCarSpawner::CreateCar(CarChoice* choice, IVehicleCache* owner, uint32_t creationFlags,
                                     const bVector3& position, const bVector3& direction)
{
    bool handRideInfo = false;
    // Must come first: it may rewrite the model key and customisation that the ride information
    // and the parameters are built from.
    if (ResolveModel(choice, &handRideInfo) == nullptr)
        return nullptr;
    ICarRender& render = Seam<ICarRender>::Get();
    RideInfo* ride = render.CreateRideInfo(choice->modelKey, choice->customisation);
    VehicleParams params;
    params.owner = owner;
    params.creationFlags = creationFlags;
    params.modelKey = choice->modelKey;
    params.direction = direction;
    params.position = position;
    // The ride information is handed over only for models under the ride parent; the customisation
    // always goes along.
    params.rideInfo = handRideInfo ? ride : nullptr;
    params.customisation = choice->customisation;
    ISimable* car = Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
    // Destroyed whether or not a car was made, so the factory may use the ride information only
    // during its call.
    if (ride != nullptr)
        render.DestroyRideInfo(ride);
    return car;
}

Attrib::Collection* PlayerCarSpawner::CachedDynamicCar()
{
    // Looks up with find, because operator[] would add an empty entry.
    auto it = DynamicCars().find(kDefaultModel);
    return it != DynamicCars().end() ? it->second : nullptr;
}

void PlayerCarSpawner::ReleaseDynamicCars()
{
    // Gives back the one reference each entry holds. Pointers from CachedDynamicCar or
    // ResolveModel carry none of their own and must not be relied on afterwards. The next spawn of
    // a tuning model creates a new collection.
    for (auto& [name, collection] : DynamicCars())
        if (collection != nullptr)
            collection->Release();
    DynamicCars().clear();
}
