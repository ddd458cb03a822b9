/*
 * A test creates these objects, sets their public fields, and lets the HUD code read the values
 * back through the game's interfaces. Car and Player hold their interface objects as members that
 * refer back to the owner, so a Player leads to its Car and the Car to its speed. Player joins the
 * global player lists and Events starts the global event system, and each undoes this in its
 * destructor, so scope decides how long a test affects shared state. The raw pointers linking the
 * objects own nothing, so whatever they point at has to outlive its use.
 */
#pragma once
// Shared by the HUD tests: recording stand-ins for the players, their cars, the audio, the front
// end's strings, the gameplay's race status, and an event system with the game's queues.
#include "game/audio/public/IAudio.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/hud/FEngHud.h"
#include "game/frontend/hud/FEngine.h"
#include "game/frontend/hud/HudSystem.h"
#include "game/gameplay/public/GameplayDataViews.h"
#include "game/gameplay/public/IGameplay.h"
#include "tests/game/engine/ScopedSeam.h"

#include "formats/fng/FengPackageWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hudtest {

// Blocks come back zeroed from calloc. Free ignores the size and name because free needs only the
// pointer.
struct HeapAllocator final : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::calloc(1, size); }
    void Free(void* p, std::size_t, const char*) override { std::free(p); }
};

// A car: its simable and vehicle interfaces on one object, with a speedometer reading.
class Car final : public UCOM::Object {
public:
    struct Sim final : ISimable {
        explicit Sim(Car& car) : ISimable(&car) {}
        HSIMABLE GetHandle() const override { return HSIMABLE{}; }
        IRigidBody* GetRigidBody() override { return nullptr; }
        UCOM::Object* GetEntity() override { return nullptr; }
        IPlayer* GetPlayer() override { return nullptr; }
        // Does not depend on GetPlayer, which returns null here even though this is true.
        bool IsPlayer() const override { return true; }
        uint32_t GetWorldID() const override { return 0; }
        HCAUSE GetCause() const override { return HCAUSE{}; }
        int GetAttachments(ISimable**, int) override { return 0; }
        void ProcessStimulus(uint32_t) override {}
        int GetSimableType() const override { return 1; }
        const uint32_t* GetAttributeRef() const override { return nullptr; }
        void Kill() override {}
    };
    struct Vehicle final : IVehicle {
        explicit Vehicle(Car& car) : IVehicle(&car), car(car) {}
        ISimable* GetSimable() override { return &car.sim; }
        uint32_t GetVehicleClass() const override { return 0; }
        bool IsLoading() const override { return false; }
        // Both speed getters read the same field and SetSpeed is ignored, so a test changes the
        // speed by writing speedometer.
        float GetSpeed() const override { return car.speedometer; }
        void SetSpeed(float) override {}
        IVehicleAI* GetVehicleAI() override { return nullptr; }
        float GetSpeedometer() const override { return car.speedometer; }
        Car& car;
    };
    // The UCOM::Object base is built before the members, so sim and vehicle receive an owner whose
    // base already exists.
    Car() : UCOM::Object(4), sim(*this), vehicle(*this) {}
    float speedometer = 0.0f; // m/s
    Sim sim;
    Vehicle vehicle;
};

// A player listed in the player lists (local ones in the local list too) with the HUD it is given.
class Player final : public UCOM::Object {
public:
    struct Iface final : IPlayer {
        explicit Iface(Player& p) : IPlayer(&p), p(p) {}
        // The null test has to come first: taking the address of sim through a null car would not
        // reliably give null.
        ISimable* GetSimable() override { return p.car != nullptr ? &p.car->sim : nullptr; }
        bool IsLocal() const override { return p.local; }
        int GetPlayerIndex() const override { return p.index; }
        UCOM::Object* GetHud() override { return p.hud; }
        // Only forgets the pointer. The HUD object is not destroyed, and GetHud returns null from
        // then on.
        void ReleaseHud() override { p.hud = nullptr; }
        bool IsSpeedBreakerOn() const override { return false; }
        bool ToggleSpeedBreaker() override { return false; }
        void SetNosRechargeModifier(float) override {}
        void SetNosTorqueModifier(float) override {}
        void SetNosThirdModifier(float) override {}
        void SetNoBrakes(uint8_t) override {}
        Player& p;
    };
    Player(int index, bool local, Car* car = nullptr) : UCOM::Object(2), index(index), local(local), car(car), iface(*this)
    {
        // The lists keep the address of iface, so a Player must stay where it was built.
        // Registration waits for the constructor body, when every member is ready to answer.
        PlayerList::Add(PLAYER_ALL, &iface);
        if (local)
            PlayerList::Add(PLAYER_LOCAL, &iface);
    }
    // Clears both lists without checking local; otherwise they would keep a pointer to a dead
    // player.
    ~Player() { PlayerList::RemoveEverywhere(&iface); }
    IPlayer* Get() { return &iface; }
    int index;
    bool local;
    Car* car;
    UCOM::Object* hud = nullptr;
    Iface iface;
};

struct Audio final : IAudio {
    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        // Flag 3 raised with label "race" is recorded as "3 on race"; lowered with a null label it
        // is "3 off ", trailing space included.
        calls.push_back(std::to_string(flag) + (raised ? " on " : " off ") + (label != nullptr ? label : ""));
    }
    std::vector<std::string> calls;
};

struct FrontEnd final : IFrontEnd {
    const char* GetString(uint32_t key) override
    {
        auto it = strings.find(key);
        // An unknown key gives null and adds no entry. The returned text stays valid until that
        // entry is changed or erased; adding other keys does not move it.
        return it != strings.end() ? it->second.c_str() : nullptr;
    }
    std::map<uint32_t, std::string> strings;
};

struct Racer final : DALRacerView {
    const DALLiveVehicle* Simable() const override { return vehicle; }
    float RaceSeconds() const override { return seconds; }
    float Progress() const override { return progress; }
    int32_t CompletedLaps() const override { return laps; }
    const DALLiveVehicle* vehicle = nullptr;
    float seconds = 0.0f, progress = 0.0f;
    int32_t laps = 0;
};

struct RaceStatus final : DALRaceStatusView {
    int32_t RacerCount() const override { return int32_t(racers.size()); }
    // With two racers, 0 and 1 are valid while -1 and 2 give null. The sign is tested before the
    // cast, which would turn -1 into a huge index.
    const DALRacerView* Racer(int32_t i) const override { return i >= 0 && i < RacerCount() ? racers[size_t(i)] : nullptr; }
    const DALRacerView* RacerOf(const DALLiveVehicle* v) const override
    {
        // The first racer with the same vehicle address wins. A null v matches nobody; without
        // that test it would find a racer whose vehicle is unset.
        for (const DALRacerView* r : racers)
            if (v != nullptr && r->Simable() == v)
                return r;
        return nullptr;
    }
    std::vector<const DALRacerView*> racers;
};

struct Gameplay final : IGameplay {
    const DALRaceStatusView* LiveRaceStatus() override { return status; }
    int32_t PlayerVehicleCount() override { return vehicle != nullptr ? 1 : 0; }
    DALLiveVehicle* PlayerVehicle(int32_t index) override { return index == 0 ? vehicle : nullptr; }
    // Set separately from status, so a test that needs the two to agree fills in both.
    int32_t GameplayStatusLaps() override { return laps; }
    const DALRaceStatusView* status = nullptr;
    DALLiveVehicle* vehicle = nullptr;
    int32_t laps = 0;
};

// The event queues of the game (0 the data queue), chained; Drain fires everything posted.
class Events {
public:
    Events()
    {
        EventSys::Config config;
        // The allocator is a member, so it still exists when the destructor body calls Shutdown.
        config.allocator = &allocator;
        config.queueSize[0] = 0x8000;
        config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 2048;
        config.postOffice = 1;
        // If Init fails, started stays false, and both the chaining here and the later Shutdown
        // are skipped.
        started = EventSys::Init(config);
        if (started)
            EventSys::ChainGameQueues();
    }
    ~Events()
    {
        if (started)
            EventSys::Shutdown();
    }
    static void Drain()
    {
        // Repeats until Pump returns false. The limit of 10000 rounds keeps a handler that posts a
        // new event every time from hanging the test; reaching it is not reported.
        for (int i = 0; i < 10000 && EventSys::Pump(3); ++i) {
        }
    }
    HeapAllocator allocator;
    bool started = false;
};

// Pushes the demo's package image of that name into the package service.
inline bool PushDemoPackage(const char* name)
{
    for (const auto& [n, spec] : nrtools::DemoFengPackages()) {
        if (n == name) {
            // The image buffer lives only until this function returns.
            const std::vector<uint8_t> bytes = nrtools::WriteFengPackage(spec);
            return cFEng::Get().PushPackageImage(name, bytes.data(), bytes.size(), cFEng::kPushFlags);
        }
    }
    // Reached when no demo package has that name. A refused push also gives false, so the result
    // alone does not tell the two apart.
    return false;
}

} // namespace hudtest
