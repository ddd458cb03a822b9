#pragma once
// Stand-ins for the cop manager's tests: a vehicle factory that fills the dealer's orders with
// police cars (and fails or holds orders when told), police cars whose vehicle AI and pursuit AI
// record what the manager asks of them, gameplay that answers the infractions record and the spawn
// switches, a camera, an inbox of the manager's messages, and a world that loads the pursuit,
// heat and hit-and-run records, makes the manager and takes everything down at the end.
#include "demo/DemoCopManagerData.h"
#include "demo/DemoPursuitData.h"
#include "formats/VaultWriter.h"
#include "game/ai/AICopManager.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/public/AITarget.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/world/VehicleDealer.h"
#include "tests/game/ai/AIOrderFactory.h"
#include "tests/game/ai/AIPortInbox.h"
#include "tests/game/ai/AIPursuitTestSupport.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace cmtest {

inline uint32_t Key(const char* name) { return Attrib::StringToKey(name); }
inline uint32_t Goal(const char* name) { return UCrc32::HashString(name); }

// A police vehicle's AI as the manager drives it: activations, warps, goals, the pursuit it is
// given, stuck answers, its target and target offset.
struct CopVehicleAI : IVehicleAI {
    CopVehicleAI(UCOM::Object* owner, aitest::Vehicle* vehicle, aitest::Body* body)
        : IVehicleAI(owner), vehicle(vehicle), body(body)
    {
    }
    IVehicle* GetVehicle() override { return vehicle; }
    void Activate(bool simple) override
    {
        activations.push_back(simple);
        vehicle->active = true;
    }
    void Deactivate() override
    {
        ++deactivations;
        vehicle->active = false;
    }
    bool WarpTo(const bVector3& p, const bVector3& h) override
    {
        warps.push_back(p);
        headings.push_back(h);
        if (warpsSucceed)
            body->position = p;
        return warpsSucceed;
    }
    bool WarpToRoad(int segment, int8_t lane, float fraction) override
    {
        roadWarps.push_back(segment);
        (void)lane, (void)fraction;
        return warpsSucceed;
    }
    bool IsStuck(bool) override { return stuck; }
    void GetGoalKey(uint32_t* key) const override { *key = goal; }
    void SetGoal(uint32_t key) override
    {
        goal = key;
        goals.push_back(key);
    }
    IPursuit* GetPursuit() override { return pursuit; }
    void SetPursuit(IPursuit* p) override { pursuit = p; }
    AIRoadBlock* GetRoadBlock() override { return roadBlock; }
    void SetRoadBlock(AIRoadBlock* r) override { roadBlock = r; }
    AITarget* GetTarget() override { return target; }
    bVector3* GetTargetOffset() override { return &targetOffset; }
    bVector3 GetPosition() override { return body->position; }
    float GetSpeedLimit() const override { return speedLimit; }
    void SetSpeedLimit(float limit) override { speedLimit = limit; }

    aitest::Vehicle* vehicle;
    aitest::Body* body;
    std::vector<bool> activations;
    int deactivations = 0;
    std::vector<bVector3> warps, headings;
    std::vector<int> roadWarps;
    bool warpsSucceed = true;
    bool stuck = false;
    uint32_t goal = 0;
    std::vector<uint32_t> goals;
    IPursuit* pursuit = nullptr;
    AIRoadBlock* roadBlock = nullptr;
    AITarget* target = nullptr;
    bVector3 targetOffset{0.0f, 0.0f, 0.0f};
    float speedLimit = 0.0f;
};

// A police vehicle's pursuit duties as the manager and the pursuit give them.
struct CopDuties : IPursuitAI {
    explicit CopDuties(UCOM::Object* owner) : IPursuitAI(owner) {}
    void StartPatrol() override { ++patrols; }
    void StartInvestigate(ISimable* object) override { investigated = object, ++investigations; }
    void StartInvestigateAt(const bVector3& p) override { investigatedAt = p, ++investigations; }
    void StartFlee() override { ++flees; }
    void StartPursuit(const AITarget*, ISimable*) override { ++pursuits; }
    void Disengage() override { ++disengages; }
    ISimable* GetInvestigateTarget() override { return investigateTarget; }
    void SetInFormation(bool on) override { inFormation = on; }
    bool IsInFormation() const override { return inFormation; }
    void SetPursuitGoal(uint32_t key) override { pursuitGoal = key; }
    uint32_t GetPursuitGoal() const override { return pursuitGoal; }
    uint32_t GetSupportGoal() const override { return supportGoal; }
    void SetSupportGoal(uint32_t key) override { supportGoal = key; }
    int patrols = 0, investigations = 0, flees = 0, pursuits = 0, disengages = 0;
    ISimable* investigated = nullptr;
    bVector3 investigatedAt{0.0f, 0.0f, 0.0f};
    ISimable* investigateTarget = nullptr;
    bool inFormation = false;
    uint32_t pursuitGoal = 0, supportGoal = 0;
};

// Its render side: how far from the viewer it was last seen.
struct CopRender : IRenderable {
    explicit CopRender(UCOM::Object* owner) : IRenderable(owner) {}
    bool IsRenderReady() const override { return true; }
    float GetViewDistance() const override { return viewDistance; }
    float viewDistance = 0.0f;
};

// A vehicle that keeps its driver class and out-of-view time.
struct ManagedVehicle : putest::CopVehicle {
    using putest::CopVehicle::CopVehicle;
    void SetDriverClass(int d) override { driverClass = d; }
    float GetHiddenTime() const override { return hidden; }
    void Deactivate() override { active = false; }
    float hidden = 0.0f;
};

// A police car the factory hands out (inactive until placed), or a helicopter.
struct ManagedCop : aitest::CarOf<aitest::Body, ManagedVehicle> {
    ManagedCop(uint32_t model, bool heli)
        : vehicleAI(Table(), &vehicle, &body), duties(Table()), damage(Table()), render(Table())
    {
        vehicle.key = model;
        vehicle.vehicleClass = heli ? UCrc32::HashString("CHOPPER") : UCrc32::HashString("CAR");
        vehicle.ai = &vehicleAI;
        vehicle.driverClass = 1;
    }
    CopVehicleAI vehicleAI;
    CopDuties duties;
    putest::Damage damage;
    CopRender render;
};

// The vehicle factory: each update it collects the dealers' orders and fills them at once with a
// new police car of the order's model, unless it holds orders or is told to fail the next ones.
class CopFactory final : public aitest::OrderFactory {
public:
    ManagedCop* CopOf(IVehicle* v)
    {
        for (auto& c : made)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool WasReturned(IVehicle* v) const { return std::find(returned.begin(), returned.end(), v) != returned.end(); }

    std::vector<std::unique_ptr<ManagedCop>> made;
    std::vector<IVehicle*> returned;
    std::vector<uint32_t> orderedModels;
    // Hands the cars out switched on, as the game's factory leaves a car it has just built.
    bool deliverActive = false;

private:
    IVehicle* Fill(VehicleOrder& o) override
    {
        const bool heli = o.params.modelKey == Key("cop_hel_fed_01");
        made.push_back(std::make_unique<ManagedCop>(o.params.modelKey, heli));
        made.back()->vehicle.active = deliverActive;
        orderedModels.push_back(o.params.modelKey);
        return &made.back()->vehicle;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v != nullptr)
            returned.push_back(v);
    }
};

// Gameplay as the manager reads it, on top of the pursuit tests' recording gameplay.
struct CopGameplay : putest::Gameplay {
    bool GetLastInfractionPosition(bVector3* out) override
    {
        *out = lastInfraction;
        return hasInfraction;
    }
    bool GetLastHitAndRun(bVector3* position, float* time) override
    {
        *position = hitAndRunAt;
        *time = hitAndRunTime;
        return hasHitAndRun;
    }
    void CommitPursuitStats(bool evaded) override { commits.push_back(evaded); }
    bool GetSpawnSwitch(int index) override { return index == 0 ? switch0 : switch1; }
    uint32_t GetInfractionMask() override { return infractionMask; }
    bVector3 lastInfraction{0.0f, 0.0f, 0.0f};
    bool hasInfraction = false;
    bVector3 hitAndRunAt{0.0f, 0.0f, 0.0f};
    float hitAndRunTime = 0.0f;
    bool hasHitAndRun = false;
    std::vector<bool> commits;
    bool switch0 = false, switch1 = false;
    uint32_t infractionMask = 0;
};

// The active camera at a place, looking along `forward` (given in the simulation frame; the
// camera keeps the render frame, (z, -x, y) of it).
struct CopCamera : ICameras {
    bool GetActiveCamera(bVector3* position, bVector3* forward) override
    {
        if (!active)
            return false;
        *position = bVector3{at.z, -at.x, at.y};
        *forward = bVector3{ahead.z, -ahead.x, ahead.y};
        return true;
    }
    bool active = true;
    bVector3 at{0.0f, 0.0f, 0.0f};
    bVector3 ahead{0.0f, 0.0f, 1.0f};
};

// Every message of the manager's types on its ports, in arrival order.
struct CopInbox : aitest::PortInbox {
    CopInbox()
        : PortInbox({MUnspawnCop::kType, MReqRoadBlock::kType, MReqBackup::kType,
                     MPerpEscaped::kType},
                    {AICopKeys::kPortSoundAI, AICopKeys::kPortCreated, AICopKeys::kPortRequest, AICopKeys::kPortDenied,
                     AICopKeys::kPortGameplay})
    {
    }
};

// The records the manager reads: the pursuit records of `pursuit`, the heat class with
// `investigator` chances, the hit-and-run record.
inline std::vector<uint8_t> CopManagerPack(const nrtools::DemoPursuitSpec& pursuit, const std::vector<float>& investigator,
                                           const nrtools::DemoHitAndRunSpec& hitAndRun)
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}};
    for (const auto& t : nrtools::DemoPursuitTypes())
        types.push_back(t);
    w.AddDatabase(16, 64, types);
    nrtools::AddDemoCostToState(w);
    nrtools::AddDemoPursuitRecords(w, pursuit);
    nrtools::DemoHeatSpec heat = nrtools::DemoHeat();
    heat.investigator = investigator;
    nrtools::AddDemoHeat(w, heat);
    nrtools::AddDemoHitAndRun(w, hitAndRun);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// The world of a manager test: events, records, gameplay, the online layer, the camera, the
// factory, the inbox and the manager itself; taken down in order at the end.
class CopWorld {
public:
    explicit CopWorld(const nrtools::DemoPursuitSpec& pursuit = nrtools::DemoPursuit(),
                      const std::vector<float>& investigator = nrtools::DemoHeat().investigator,
                      const nrtools::DemoHitAndRunSpec& hitAndRun = nrtools::DemoHitAndRun())
        : gameplaySeam(&gameplay), onlineSeam(&online), cameraSeam(&camera)
    {
        pack = CopManagerPack(pursuit, investigator, hitAndRun);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        EXPECT_TRUE(loaded) << Attrib::GetLastVaultError();
        Sim::GetRandom().seed = 4321;
        manager = AICopManager::Create();
        EXPECT_NE(manager, nullptr);
    }
    ~CopWorld()
    {
        if (manager != nullptr) {
            manager->Flush(0x1);
            delete manager;
        }
        Sim::Activity::Garbage().Flush();
        inbox.reset();
        if (loaded) {
            EXPECT_TRUE(attribtest::UnloadDbVault());
        }
    }
    CopWorld(const CopWorld&) = delete;
    CopWorld& operator=(const CopWorld&) = delete;

    // One factory delivery round and one manager update.
    void Step(float dt = 1.0f / 15.0f)
    {
        factory.Update();
        manager->Update(dt);
    }
    AICopManager::Fields& F() { return manager->MutableData(); }
    ManagedCop* Cop(IVehicle* v) { return factory.CopOf(v); }
    // A request as the scripts queue one (patrol kind, placement by kind).
    static CopSpawnRequest Request(uint32_t model, int32_t kind = CopSpawnRequest::kPatrol)
    {
        CopSpawnRequest r;
        r.model = model;
        r.kind = kind;
        return r;
    }

    aitest::Events events;
    std::unique_ptr<CopInbox> inbox = std::make_unique<CopInbox>();
    CopGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam;
    putest::Online online;
    ScopedSeam<IOnline> onlineSeam;
    CopCamera camera;
    ScopedSeam<ICameras> cameraSeam;
    CopFactory factory;
    std::vector<uint8_t> pack;
    bool loaded = false;
    AICopManager* manager = nullptr;
};

// The player's car as a pursuit's suspect: a perpetrator with a vehicle AI, the first local player.
struct PlayerSuspect {
    PlayerSuspect() : ai(suspect.Table()), player(&suspect)
    {
        suspect.vehicle.ai = &ai;
        suspect.vehicle.active = true;
        suspect.vehicle.driverClass = 0;
    }
    putest::Suspect suspect;
    putest::PursuitVehicleAI ai;
    coptest::LocalPlayer player;
};

} // namespace cmtest
