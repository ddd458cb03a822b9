#pragma once
// Stand-ins for the road-block tests: a vault "db" with the pursuit records and road-block
// layouts, police cars whose vehicle AI and pursuit AI record what the block asks of them, a
// prop that records its placing, a recording supplier (the cop manager's side of the builder) and
// gameplay that answers a statistic's current value.
#include "demo/DemoRoadBlocks.h"
#include "game/ai/AIRoadBlock.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "tests/game/ai/AIPursuitTestSupport.h"

#include <map>
#include <utility>
#include <string>
#include <vector>

namespace rbtest {

// A vault "db" holding the cost class, the pursuit records and the road-block layouts.
inline std::vector<uint8_t> RoadBlockPack(const std::vector<nrtools::DemoRoadBlockCollection>& layouts)
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}};
    for (const auto& t : nrtools::DemoPursuitTypes())
        types.push_back(t);
    for (const auto& t : nrtools::DemoRoadBlockTypes())
        types.push_back(t);
    w.AddDatabase(16, 64, types);
    nrtools::AddDemoCostToState(w);
    nrtools::AddDemoPursuitRecords(w, nrtools::DemoPursuit());
    nrtools::AddDemoRoadBlocks(w, layouts);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// The pursuit duties a road block gives a police car.
struct CopAI : IPursuitAI {
    explicit CopAI(UCOM::Object* owner) : IPursuitAI(owner) {}
    void StartRoadBlock() override { ++roadBlocks; }
    void StartFlee() override { ++flees; }
    void SetInPursuit(bool on) override { inPursuit = on; }
    void StartPursuit(const AITarget*, ISimable*) override { ++pursuits; }
    uint32_t GetSupportGoal() const override { return supportGoal; }
    void SetSupportGoal(uint32_t key) override { supportGoal = key; }
    void SetNearTarget() override { near = true; }
    bool IsNearTarget() const override { return near; }
    int roadBlocks = 0, flees = 0, pursuits = 0;
    bool inPursuit = true, near = false;
    uint32_t supportGoal = 0;
};

// A vehicle AI that keeps its pursuit and road block and records warps and activations.
struct CopVehicleAI : IVehicleAI {
    explicit CopVehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    IPursuit* GetPursuit() override { return pursuit; }
    void SetPursuit(IPursuit* p) override { pursuit = p; }
    void SetRoadBlock(AIRoadBlock* b) override { roadBlock = b; }
    AIRoadBlock* GetRoadBlock() override { return roadBlock; }
    bool WarpTo(const bVector3& p, const bVector3& h) override
    {
        warps.push_back(p), headings.push_back(h);
        return warpWorks;
    }
    void Activate(bool simple) override { activations.push_back(simple); }
    IPursuit* pursuit = nullptr;
    AIRoadBlock* roadBlock = nullptr;
    std::vector<bVector3> warps, headings;
    std::vector<bool> activations;
    bool warpWorks = true;
};

// A police car at `position`: active unless told otherwise.
struct Cop : aitest::CarOf<aitest::Body, coptest::Vehicle> {
    explicit Cop(const bVector3& position = {0.0f, 0.0f, 0.0f}) : pursuitAI(Table()), ai(Table()), damage(Table())
    {
        body.position = position;
        vehicle.active = true;
        vehicle.ai = &ai;
        vehicle.vehicleClass = UCrc32::HashString("CAR");
        vehicle.lights = 0xF000u;
    }
    IAttachable* Attachable() { return static_cast<IAttachable*>(this); }
    CopAI pursuitAI;
    CopVehicleAI ai;
    putest::Damage damage;
};

// A placeable prop that records its placing and its release.
struct Prop {
    struct Iface : IPlaceableScenery {
        explicit Iface(UCOM::Object* owner) : IPlaceableScenery(owner) {}
        void Unplace() override { ++unplaced; }
        bool Place(const bMatrix4& m, bool) override { return placed.push_back(m), true; }
        void Release() override { ++released; }
        int unplaced = 0, released = 0;
        std::vector<bMatrix4> placed;
    };
    UCOM::Object table{4};
    Iface iface{&table};
};

// The cop manager's side of the builder: its road-block cops, queued requests and the blocks it
// adopted, all recorded.
struct Supplier : IRoadBlockSupplier {
    const std::vector<IVehicle*>& GetRoadBlockCops() const override { return cops; }
    bool AreRoadBlockCarsOrdered() const override { return ordered; }
    void SetRoadBlockCarsOrdered(bool o) override { ordered = o; }
    void QueueRoadBlockCop() override { ++queued, pending = true; }
    bool HasPendingRoadBlockCop() const override { return pending; }
    uint32_t GetRoadBlockCollection() const override { return collection; }
    void DropRoadBlockCollection() override { collection = 0; }
    bool TakeRoadBlockFlag() override { return std::exchange(flag, false); }
    void ReturnRoadBlockCop(IVehicle* cop) override { returned.push_back(cop), std::erase(cops, cop); }
    void ClearRoadBlockCops() override { cops.clear(); }
    void CountSpawned(IVehicle* v) override { counted.push_back(v); }
    bool AdoptRoadBlock(AIRoadBlock* b) override { return adopted.push_back(b), adopts; }
    std::vector<IVehicle*> cops, returned, counted;
    std::vector<AIRoadBlock*> adopted;
    bool ordered = false, pending = false, flag = false, adopts = true;
    int queued = 0;
    uint32_t collection = 0;
};

// Gameplay that also answers the statistics' current values.
struct Gameplay : putest::Gameplay {
    float GetStat(const char* name) override
    {
        auto it = values.find(name);
        return it != values.end() ? it->second : 0.0f;
    }
    std::map<std::string, float> values;
};

} // namespace rbtest
