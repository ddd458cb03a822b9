#pragma once
// Recording opponent services for the opponent tests: vehicles are small registered stand-ins made
// on request (each request kept), entities are counted stand-ins, characters are detached instances
// the test names, and the adapter mode is a flag.
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace optest {

struct OpponentCarHolder {
    UCOM::Object object{3};
};

// A vehicle stand-in: simulation object and vehicle interface on one UCOM object.
struct OpponentCar : OpponentCarHolder, simtest::RegisteredSimable {
    OpponentCar() : simtest::RegisteredSimable(&object), vehicle(&object, this) {}
    void Kill() override { ++kills; }
    simtest::QuietVehicle vehicle;
    int kills = 0;
    bool collides = true;
    int mode = 7;
    uint32_t key = 0;      // its attribute key
    uint32_t modelKey = 0; // the model its attributes copy (0: the same as its key)
};

// A character instance the services find by key.
struct OpponentCharacter : GRuntimeInstance {
    explicit OpponentCharacter(uint32_t key) : key(key) {}
    uint32_t GetKey() const override { return key; }
    int GetType() const override { return kCharacter; }
    const char* GetTextAttribute(uint32_t) const override { return ""; }
    uint32_t key;
};

class RecordingOpponentServices : public GOpponentServices {
public:
    bool online = false;
    bool makeVehicles = true;
    bool makeEntities = true;
    std::vector<GOpponentVehicleRequest> requests;
    std::vector<std::unique_ptr<OpponentCar>> cars;
    std::map<uint32_t, std::unique_ptr<OpponentCharacter>> characters;
    std::map<uint32_t, uint32_t> vehicleKeys; // character -> vehicle key
    int entitiesMade = 0;
    int entitiesReleased = 0;
    int blockingFrames = 0;
    OpponentCar* playerCar = nullptr; // the car the local player's entity holds
    std::vector<uint32_t> picks; // what the offline fill leaves in the picker

    void AddCharacter(uint32_t key, uint32_t vehicleKey)
    {
        characters[key] = std::make_unique<OpponentCharacter>(key);
        vehicleKeys[key] = vehicleKey;
    }
    OpponentCar* CarOf(ISimable* object)
    {
        for (auto& car : cars)
            if (static_cast<ISimable*>(car.get()) == object)
                return car.get();
        return playerCar != nullptr && static_cast<ISimable*>(playerCar) == object ? playerCar : nullptr;
    }

    bool IsOnlineMode() override { return online; }
    const char* GetString(uint32_t) override { return "Racer"; }
    int32_t GetFrontEndCarHandle() override { return 0; }
    // The front-end car records: handle -> the car's vehicle key.
    std::map<int32_t, uint32_t> frontEndCars;
    bool GetFrontEndCar(int32_t handle, uint32_t* key, GOpponentCustomization*) override
    {
        auto it = frontEndCars.find(handle);
        if (it == frontEndCars.end())
            return false;
        if (key != nullptr)
            *key = it->second;
        return true;
    }
    uint32_t GetVehicleKey(ISimable* object) override
    {
        OpponentCar* car = CarOf(object);
        return car != nullptr ? car->key : 0;
    }
    uint32_t GetVehicleModelKey(ISimable* object) override
    {
        OpponentCar* car = CarOf(object);
        return car == nullptr ? 0 : car->modelKey != 0 ? car->modelKey : car->key;
    }
    IVehicleCache* GetVehicleCache() override { return nullptr; }
    void ServiceBlockingFrame() override { ++blockingFrames; }
    void FillOfflinePicker(GOfflineOpponentPicker& picker, uint32_t) override { picker.List() = picks; }
    GRuntimeInstance* FindCharacter(uint32_t key) override
    {
        auto it = characters.find(key);
        return it != characters.end() ? it->second.get() : nullptr;
    }
    uint32_t GetCharacterVehicleKey(uint32_t key, bool* isPreset) override
    {
        if (isPreset != nullptr)
            *isPreset = false;
        auto it = vehicleKeys.find(key);
        return it != vehicleKeys.end() ? it->second : 0;
    }
    ISimable* CreateVehicle(const GOpponentVehicleRequest& request) override
    {
        requests.push_back(request);
        if (!makeVehicles)
            return nullptr;
        cars.push_back(std::make_unique<OpponentCar>());
        cars.back()->key = request.vehicleKey; // a car made from a key has that key
        return cars.back().get();
    }
    IVehicle* GetVehicle(ISimable* object) override
    {
        OpponentCar* car = CarOf(object);
        return car != nullptr ? &car->vehicle : nullptr;
    }
    int GetModeWord(ISimable* object) override { return CarOf(object) ? CarOf(object)->mode : 0; }
    void SetModeWord(ISimable* object, int mode) override
    {
        if (OpponentCar* car = CarOf(object))
            car->mode = mode;
    }
    void SetCollides(ISimable* object, bool collides) override
    {
        if (OpponentCar* car = CarOf(object))
            car->collides = collides;
    }
    void FlushGarbage() override {}
    void ClearAIState(ISimable*) override {}
    Sim::IEntity* CreateEntity(const char*) override
    {
        if (!makeEntities)
            return nullptr;
        ++entitiesMade;
        return reinterpret_cast<Sim::IEntity*>(&entityToken);
    }
    void AttachEntity(Sim::IEntity*, ISimable*) override {}
    void DetachEntity(Sim::IEntity*, ISimable*) override {}
    // The local player's entity holds this car.
    ISimable* GetEntitySimable(Sim::IEntity* entity) override { return entity != nullptr ? playerCar : nullptr; }
    int GetPlayerIndex(Sim::IEntity*) override { return 0; }
    Sim::IEntity* Entity() { return reinterpret_cast<Sim::IEntity*>(&entityToken); }
    Sim::IEntity* GetDrivingEntity(ISimable*) override { return nullptr; }
    void ReleaseEntity(Sim::IEntity*) override { ++entitiesReleased; }
    bool GiveOnlineRacer(Sim::IEntity*, ISimable*, bool) override { return true; }

private:
    int entityToken = 0;
};

// A fresh opponent manager and the recording services for each test.
class OpponentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GOpponentServices::Install(&services);
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
    }
    void TearDown() override
    {
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
    }
    RecordingOpponentServices services;
    GOpponentManager* manager = nullptr;
};

} // namespace optest
