#pragma once
// Stand-ins for the formation tests on a pursuit: a body whose frame follows its forward vector,
// police cars whose pursuit AI and vehicle AI record what the formation does to them (formation
// and position flags, goals, offsets, chases started), a suspect with a vehicle AI, and a scope
// holding an attribute vault with one pursuit level of the test's choice, a running simulation
// and a pursuit flying the formation of a chosen index.
#include "game/ai/AIFormation.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tools/lib/demo/DemoPursuitData.h"
#include "tools/lib/formats/VaultWriter.h"

#include <cmath>
#include <memory>
#include <vector>

namespace formationtest {

// A body whose matrix is the level frame of its forward vector: right (f.z, 0, -f.x), up +y.
struct Body : aitest::Body {
    using aitest::Body::Body;
    void GetMatrix(bMatrix4* out) const override
    {
        *out = bMatrix4{{forward.z, 0, -forward.x, 0}, {0, 1, 0, 0}, {forward.x, forward.y, forward.z, 0},
                        {position.x, position.y, position.z, 1}};
    }
};

// A vehicle AI that sees its target when told, runs the goal it was given (by key) and keeps the
// target offset the formation writes.
struct VehicleAI : IVehicleAI {
    explicit VehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    bool IsTargetVisible() const override { return visible; }
    bool IsGoal(uint32_t key) const override { return key == goal; }
    void GetGoalKey(uint32_t* key) const override { *key = goal; }
    void SetGoal(uint32_t key) override { goal = key; }
    bVector3* GetTargetOffset() override { return &targetOffset; }
    WRoadNav* GetRoadNav() override { return nullptr; }
    bool visible = true;
    uint32_t goal = 0;
    bVector3 targetOffset{0.0f, 0.0f, 0.0f};
};

// A police car's pursuit AI: the flags, goal keys and offsets the formation sets, and counts of
// the orders it gives. Its goal runs on `ai`.
struct PursuitAI : IPursuitAI {
    PursuitAI(UCOM::Object* owner, VehicleAI* ai, const aitest::Body* body) : IPursuitAI(owner), ai(ai), body(body) {}
    const bVector3& GetPosition() override { return body->position; }
    void StartFlee() override { ++flees; }
    void StartPursuit(const AITarget*, ISimable*) override
    {
        ++chases;
        ai->goal = UCrc32::HashString("AIGoalPursuit");
    }
    void ApplyPursuitGoal() override
    {
        ++applied;
        ai->goal = pursuitGoal;
    }
    void SetInFormation(bool on) override { inFormation = on; }
    bool IsInFormation() const override { return inFormation; }
    void SetInPosition(bool on) override { inPosition = on; }
    bool IsInPosition() const override { return inPosition; }
    void SetPursuitGoal(uint32_t key) override { pursuitGoal = key; }
    uint32_t GetPursuitGoal() const override { return pursuitGoal; }
    void SetAttackOffset(const bVector3& o) override { attackOffset = o; }
    const bVector3& GetAttackOffset() const override { return attackOffset; }
    float GetTimeSinceTargetSeen() const override { return 0.0f; }
    uint32_t GetSupportGoal() const override { return supportGoal; }
    void SetSupportGoal(uint32_t key) override { supportGoal = key; }

    VehicleAI* ai;
    const aitest::Body* body;
    bool inFormation = false, inPosition = false;
    uint32_t pursuitGoal = 0, supportGoal = 0;
    bVector3 attackOffset{0.0f, 0.0f, 0.0f};
    int flees = 0, chases = 0, applied = 0;
};

using CarBase = aitest::CarOf<Body, coptest::Vehicle>;

// A police car (vehicle class "CAR", or "CHOPPER" for a helicopter).
struct Cop : CarBase {
    Cop() : ai(Table()), pursuit(Table(), &ai, &body)
    {
        vehicle.ai = &ai;
        vehicle.vehicleClass = UCrc32::HashString("CAR");
        vehicle.active = true;
    }
    VehicleAI ai;
    PursuitAI pursuit;
};

// The suspect: a perpetrator with a vehicle AI.
struct Suspect : CarBase {
    Suspect() : perpetrator(Table()), ai(Table()) { vehicle.ai = &ai; }
    coptest::Perpetrator perpetrator;
    VehicleAI ai;
};

// The one pursuit level the scope's vault holds (for heat levels 0 to 3): the fields the
// formations read, and a formation table holding only `formationIndex`.
struct LevelSetup {
    int32_t formationIndex = 0;
    float surroundSpeedKmh = 30.0f;
    int32_t surroundRadius = 6;
    float boxInTightness = 0.5f, boxInHoldTime = 2.0f;
    float rollingTightness = 0.5f, rollingHoldTime = 2.0f;
};

inline std::vector<uint8_t> LevelPack(const LevelSetup& setup)
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {
        {"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Qv::Reflection::Text", 4}};
    for (const auto& t : nrtools::DemoPursuitTypes())
        types.push_back(t);
    w.AddDatabase(16, 64, types);
    nrtools::AddDemoCostToState(w, {});
    nrtools::DemoPursuitSpec pursuit = nrtools::DemoPursuit();
    // Free roaming starts at heat 1 and stays there.
    pursuit.startHeatWeights = {0.0f, 1.0f};
    pursuit.maxHeatWeights = {0.0f, 1.0f};
    nrtools::DemoPursuitLevelSpec level;
    level.name = "formation_test_level";
    using L = AIPursuitLevelLayout;
    level.floats = {{L::kFormationDuration, 0.01f},
                    {L::kSurroundSpeedKmh, setup.surroundSpeedKmh},
                    {L::kBoxInTightness, setup.boxInTightness},
                    {L::kBoxInHoldTime, setup.boxInHoldTime},
                    {L::kRollingBlockTightness, setup.rollingTightness},
                    {L::kRollingBlockHoldTime, setup.rollingHoldTime},
                    {L::kEngageRadius, 0.0f},
                    {L::kSightNear, 50.0f},
                    {L::kSightFar, 150.0f}};
    level.ints = {{L::kSurroundRadius, setup.surroundRadius}, {L::kWaveSize, 4}, {L::kBackupThreshold, 0}};
    level.formations = {{setup.formationIndex, 0.01f, 1.0f}};
    std::vector<const char*> names = {"formation_test_level_0", "formation_test_level_1", "formation_test_level_2",
                                      "formation_test_level_3"};
    pursuit.levels.clear();
    for (const char* name : names) {
        level.name = name;
        pursuit.levels.push_back(level);
    }
    nrtools::AddDemoPursuitRecords(w, pursuit);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// The vault, the simulation, gameplay and a pursuit of the suspect; police cars join through
// Join. Ticks run the whole pursuit update; Fly runs only the formation update.
class Scope {
public:
    explicit Scope(const LevelSetup& setup = LevelSetup{})
    {
        loaded = database.Load(LevelPack(setup));
        started = Sim::Start(0, 0);
        suspect = new Suspect;
        suspect->body.velocity = forward * 20.0f;
        suspect->body.forward = forward;
        suspect->body.position = bVector3{100.0f, 0.0f, 50.0f};
        AITarget::RegisterTargetable(suspect);
        pursuit = AIPursuit::Create();
        if (pursuit == nullptr)
            return;
        pursuit->Attach(static_cast<ISimable*>(suspect));
    }
    ~Scope()
    {
        if (pursuit != nullptr) {
            pursuit->Release();
            Sim::Activity::Garbage().Flush();
        }
        AITarget::UnregisterTargetable(suspect);
        VehicleList::RemoveEverywhere(&suspect->vehicle);
        for (Cop* c : cops)
            VehicleList::RemoveEverywhere(&c->vehicle);
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    bool Ready() const { return loaded && started && pursuit != nullptr && pursuit->GetAITarget()->IsValid(); }

    // Runs the pursuit's task until its formation is the level's (the second choice takes the
    // table's entry); false when it did not come within 10 s.
    bool ChooseFormation(int32_t index)
    {
        for (int i = 0; i < 200; ++i) {
            if (pursuit->Data().formationPicks >= 2 && pursuit->Data().formationIndex == index)
                return true;
            pursuit->OnTask(pursuit->Data().task, 0.05f);
        }
        return pursuit->Data().formationIndex == index;
    }

    // World position of the point (x, y, z) of the suspect's frame.
    bVector3 World(const bVector3& local) const
    {
        const bVector3 f = suspect->body.forward;
        const bVector3 right{f.z, 0.0f, -f.x};
        return suspect->body.position + right * local.x + bVector3{0.0f, local.y, 0.0f} + f * local.z;
    }

    // A police car at (x, y, z) of the suspect's frame, joined to the pursuit.
    Cop* Join(const bVector3& local)
    {
        Cop* c = new Cop;
        c->body.position = World(local);
        cops.push_back(c);
        pursuit->AddCop(&c->vehicle);
        return c;
    }
    void Place(Cop* c, const bVector3& local) { c->body.position = World(local); }
    // Moves the car onto the slot it was given (its target offset).
    void ToSlot(Cop* c) { Place(c, c->ai.targetOffset); }

    // One formation update of `dt`, with the suspect's target refreshed first.
    void Fly(float dt)
    {
        AITarget::UpdateFor(suspect);
        pursuit->UpdateFormation(dt);
    }

    const bVector3 forward{0.6f, 0.0f, 0.8f};
    attribtest::OwnDatabaseScope database;
    bool loaded = false, started = false;
    ai_standins::RecordingGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    Suspect* suspect = nullptr;
    AIPursuit* pursuit = nullptr;
    std::vector<Cop*> cops;
};

} // namespace formationtest
