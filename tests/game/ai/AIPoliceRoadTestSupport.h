#pragma once
// The police road: the real cop manager on the small generated city, headless. The manager is
// made by the activity factory under "AICopManager" and borrows its police cars and helicopter
// from a vehicle factory through its dealer. The helicopter is the real police helicopter (see
// AIPoliceHelicopterTestSupport.h): its AI sees, flies and follows the suspect by itself over a
// world that answers the street and the buildings' roofs. The police cars stand in for the police
// car AI: they keep the manager's and the pursuit's orders (goals, warps, pursuit, road block)
// and follow two small rules:
//   - sight: a car sees the player's car within 120 m when no building of the city stands
//     between them; a patrolling car that sees it passing faster than the speeding limit takes it
//     as the car to investigate;
//   - driving: a car in a pursuit that sees the suspect drives at it (at most `chaseSpeed`,
//     keeping `chaseGap` metres off), a road-block car stands.
// The player's car carries a small perpetrator of the test's own registered as "AIVehicleHuman"
// while the run lives, belongs to the game's local player entity ("LocalPlayer", the first local
// player) and is moved along the road network by a road navigator. Around them: the camera, a
// traffic centre, gameplay, the data layer (the event-in-progress value included), the online
// layer (its game flag and achievements), the police speech and the road-block props (real
// placeables with their collision models), all recording.
#include "demo/DemoAttributes.h"
#include "demo/DemoCopManagerData.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoRoadBlocks.h"
#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "game/ai/AICopManager.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/Behavior.h"
#include "game/physics/CollisionChunk.h"
#include "game/speech/public/ISpeech.h"
#include "game/world/PropPlaceable.h"
#include "game/world/PropPlacement.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AICopManagerTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIOrderFactory.h"
#include "tests/game/ai/AIPoliceHelicopterTestSupport.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace policeroad {

// Every mover of the run (the player's car, the police cars, the helicopter) steps by the
// simulation's own tick, the time the AI sees pass; run bounds are counted in its ticks.
constexpr int kRoadTicksPerSecond = 60;
static_assert(kRoadTicksPerSecond * Sim::kTickStep > 0.999f && kRoadTicksPerSecond * Sim::kTickStep < 1.001f);
constexpr float kRoadSpeedingLimit = 29.056772f; // m/s: a patrolling car takes a faster car
constexpr float kRoadCarSight = 120.0f;

inline float RoadFlat(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// ---- the police vehicles ----

// A police car's pursuit duties: what the manager, the pursuit and the road block give it, and
// the sight the test's rule keeps.
struct RoadDuties : IPursuitAI {
    explicit RoadDuties(UCOM::Object* owner) : IPursuitAI(owner) {}
    // The duties take the goals the police car AI takes with them.
    void StartPatrol() override
    {
        ++patrols, investigateTarget = nullptr, inPursuit = false;
        Goal("AIGoalPatrol");
    }
    void StartInvestigate(ISimable*) override { ++investigations; }
    void StartInvestigateAt(const bVector3&) override { ++investigations; }
    void StartFlee() override { ++flees, inPursuit = false; }
    void StartPursuit(const AITarget*, ISimable*) override
    {
        ++pursuits, inPursuit = true;
        Goal("AIGoalPursuit");
    }
    void StartRoadBlock() override
    {
        ++roadBlocks, inPursuit = true;
        Goal("AIGoalStaticRoadBlock");
    }
    void Goal(const char* name)
    {
        if (ai != nullptr)
            ai->SetGoal(UCrc32::HashString(name));
    }
    void Disengage() override { ++disengages, inPursuit = false; }
    void SetInPursuit(bool on) override { inPursuit = on; }
    bool IsInPursuit() const override { return inPursuit; }
    ISimable* GetInvestigateTarget() override { return inPursuit ? nullptr : investigateTarget; }
    void SetInFormation(bool on) override { inFormation = on; }
    bool IsInFormation() const override { return inFormation; }
    void SetPursuitGoal(uint32_t key) override { pursuitGoal = key; }
    uint32_t GetPursuitGoal() const override { return pursuitGoal; }
    uint32_t GetSupportGoal() const override { return supportGoal; }
    void SetSupportGoal(uint32_t key) override { supportGoal = key; }
    float GetTimeSinceTargetSeen() const override { return sinceSeen; }
    void ResetTimeSinceTargetSeen() override { sinceSeen = 0.0f; }
    void SetNearTarget() override { near = true; }
    bool IsNearTarget() const override { return near; }
    int patrols = 0, investigations = 0, flees = 0, pursuits = 0, roadBlocks = 0, disengages = 0;
    bool inPursuit = false, inFormation = false, near = false;
    ISimable* investigateTarget = nullptr;
    uint32_t pursuitGoal = 0, supportGoal = 0;
    float sinceSeen = 99.0f;
    bool sees = false; // this tick
    IVehicleAI* ai = nullptr;
};

// The vehicle AI of a police car: the manager's recording stand-in, whose road warp puts the
// body on the lane.
struct RoadCopAI : cmtest::CopVehicleAI {
    using cmtest::CopVehicleAI::CopVehicleAI;
    bool WarpToRoad(int segment, int8_t lane, float fraction) override
    {
        cmtest::CopVehicleAI::WarpToRoad(segment, lane, fraction);
        WRoadNav nav;
        nav.PlaceOnLane(segment, lane, fraction);
        if (!nav.IsValid())
            return false;
        body->position = nav.GetPosition();
        body->forward = nav.GetForward();
        warps.push_back(body->position);
        headings.push_back(body->forward);
        return true;
    }
};

// A police car the factory hands out, inactive until the manager places it.
struct RoadCop : aitest::CarOf<aitest::Body, cmtest::ManagedVehicle> {
    explicit RoadCop(uint32_t model) : vehicleAI(Table(), &vehicle, &body), duties(Table()), damage(Table()), render(Table())
    {
        vehicle.key = model;
        vehicle.vehicleClass = UCrc32::HashString("CAR");
        vehicle.ai = &vehicleAI;
        vehicle.driverClass = IVehicle::kDriverCop;
        body.forward = bVector3{0.0f, 0.0f, 1.0f};
        duties.ai = &vehicleAI;
        AITarget::RegisterTargetable(this);
    }
    ~RoadCop() override { AITarget::UnregisterTargetable(this); }
    IAttachable* Attachable() { return static_cast<IAttachable*>(this); }
    RoadCopAI vehicleAI;
    RoadDuties duties;
    putest::Damage damage;
    cmtest::CopRender render;
};

// The vehicle factory: each update it collects the dealers' orders and fills them with a new
// police car of the order's model, or the real police helicopter; it keeps every vehicle it made
// and every one returned.
class RoadFactory final : public aitest::OrderFactory {
public:
    RoadCop* CopOf(const IVehicle* v) const
    {
        for (const auto& c : made)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool WasReturned(const IVehicle* v) const { return std::find(returned.begin(), returned.end(), v) != returned.end(); }

    void Clear()
    {
        made.clear();
        helis.clear();
    }

    std::vector<std::unique_ptr<RoadCop>> made; // the police cars
    std::vector<std::unique_ptr<policeroadreal::RealHeli>> helis;
    std::vector<const IVehicle*> returned;

private:
    IVehicle* Fill(VehicleOrder& o) override
    {
        if (o.params.modelKey == Attrib::StringToKey(AICopKeys::kHelicopterModel)) {
            helis.push_back(std::make_unique<policeroadreal::RealHeli>(o.params.modelKey));
            return &helis.back()->vehicle;
        }
        made.push_back(std::make_unique<RoadCop>(o.params.modelKey));
        return &made.back()->vehicle;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v != nullptr && !WasReturned(v))
            returned.push_back(v);
    }
};

// ---- the player's car ----

// The player's car's AI: a perpetrator at heat 3 that has hit nothing and whose cooldown is not
// running; made by the behaviour factory under "AIVehicleHuman".
class RoadPerpAI final : public AIVehicle, public IPerpetrator {
public:
    explicit RoadPerpAI(const BehaviorParams& p)
        : AIVehicle(p, kPerpetratorRate, 0.0f, 1), IPerpetrator(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(p.owner)))
    {
    }
    static Behavior* Create(const BehaviorParams& p) { return new RoadPerpAI(p); }
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h; }
    void LockHeat(bool) override {}
    float GetLastHitTime() const override { return -100.0f; }
    float GetCooldown() const override { return 0.0f; }
    bool IsActive() const override { return true; }
    float heat = 3.0f;
};

// Faces along its forward vector, level.
struct RoadPlayerBody : aitest::Body {
    explicit RoadPlayerBody(UCOM::Object* owner) : aitest::Body(owner) { flatFrame = true; }
};
using RoadPlayerCar = aitest::CarOf<RoadPlayerBody>;

// ---- the neighbours ----

// The data layer: the player's profile answers 1, no event is in progress; every question about
// the event value (DAL_IsEventActive) and every value set is recorded.
struct RoadData : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        asked.push_back(id);
        if (id == 6003) {
            *value = 1;
            return true;
        }
        if (id == kValueEventInProgress) {
            *value = eventActive ? 1 : 0;
            return true;
        }
        return false;
    }
    void SetInt(int32_t id, int32_t value) override { set.emplace_back(id, value); }
    bool WasSet(int32_t id, int32_t value) const
    {
        return std::find(set.begin(), set.end(), std::make_pair(id, value)) != set.end();
    }
    int Asked(int32_t id) const { return int(std::count(asked.begin(), asked.end(), id)); }
    std::vector<int32_t> asked;
    std::vector<std::pair<int32_t, int32_t>> set;
    bool eventActive = false;
};

// The online layer: the game flag (off) and the achievements awarded.
struct RoadOnline : IOnline {
    bool IsGameActive() override { return ++flagQueries, active; }
    void AwardAchievement(const char* name) override { awarded.emplace_back(name); }
    bool active = false;
    int flagQueries = 0;
    std::vector<std::string> awarded;
};

// The active camera (see cmtest::CopCamera), counting the manager's questions.
struct RoadCamera : cmtest::CopCamera {
    bool GetActiveCamera(bVector3* position, bVector3* forward) override
    {
        ++queries;
        return cmtest::CopCamera::GetActiveCamera(position, forward);
    }
    int queries = 0;
};

// The police speech: loaded, never in its start state; counts resets.
struct RoadSpeech : ISpeech {
    int GetSoundAIState() override { return 0; }
    bool IsSpeechLoaded() override { return true; }
    void ResetFlows() override { ++resets; }
    int resets = 0;
};

// The demo's road-block layouts with one more in each collection that fits the city's streets
// (one lane each way: the site is about 5 m wide): two cars across, a spike strip before them, or
// a sawhorse behind them.
inline std::vector<nrtools::DemoRoadBlockCollection> RoadBlockLayouts()
{
    std::vector<nrtools::DemoRoadBlockCollection> collections = nrtools::DemoRoadBlockCollections();
    for (nrtools::DemoRoadBlockCollection& c : collections) {
        nrtools::DemoRoadBlockLayout street;
        street.width = 4.5f;
        street.cars = 2;
        street.minHeat = 1.0f;
        street.maxHeat = 11.0f;
        const bool spikes = c.name == nrtools::kDemoRoadBlocksSpikes;
        street.pieces = {{spikes ? 3 : 2, 0.0f, spikes ? -8.0f : 4.0f, 0.0f}, {1, -1.1f, 0.0f, 90.0f}, {1, 1.1f, 0.0f, -90.0f}};
        c.layouts.insert(c.layouts.begin(), street);
    }
    return collections;
}

// The demo's records (its cars with their tuning, the AI tuning, the police helicopter and its
// flight settings, the cop manager's data) with the run's pursuit records of `spec` and its
// road-block layouts, narrow enough for the city's streets.
inline std::vector<uint8_t> RoadPack(const nrtools::DemoPursuitSpec& spec)
{
    const std::vector<nrtools::DemoRoadBlockCollection> layouts = RoadBlockLayouts();
    nrtools::DemoAttributesOptions options;
    options.pursuit = &spec;
    options.roadBlocks = &layouts;
    return nrtools::WriteDemoAttributesPack(options);
}

// The collision models of the road-block props (a sawhorse and a spike strip), loaded while the
// scope lives.
class RoadPropModels {
public:
    RoadPropModels()
    {
        nrtools::ChunkWriter w;
        const uint32_t keys[2] = {UCrc32::HashString(AIRoadBlockKeys::kSawhorseModel),
                                  UCrc32::HashString(AIRoadBlockKeys::kSpikeStripModel)};
        nrtools::WriteCollisionChunk(w, {nrtools::WriteCollisionPackfile(keys[0], nrtools::BoundsSpec{}),
                                         nrtools::WriteCollisionPackfile(keys[1], nrtools::BoundsSpec{})});
        bytes = std::make_unique<world_test::AlignedBytes>(w.Take());
        loaded = LoadCollisionChunk(bytes->Chunk()) == 1;
        for (uint32_t key : keys)
            if (scgHeader* header = loaded ? FindCollisionHeader(key) : nullptr)
                if (scgBounds* root = header->fRoot) {
                    root->fHalfDimensions[0] = 1.0f, root->fHalfDimensions[1] = 0.5f, root->fHalfDimensions[2] = 0.3f;
                    root->fPosition[0] = root->fPosition[1] = root->fPosition[2] = 0.0f;
                    root->fRenderHeirarchyIndex = -1;
                }
    }
    ~RoadPropModels()
    {
        if (loaded)
            UnloadCollisionChunk(bytes->Chunk());
    }
    RoadPropModels(const RoadPropModels&) = delete;
    RoadPropModels& operator=(const RoadPropModels&) = delete;
    std::unique_ptr<world_test::AlignedBytes> bytes;
    bool loaded = false;
};

// A road block as it stood when it was first seen: where, how far down the suspect's road from
// the suspect (by a road navigator, metres; -1 when not found within 400 m), what it holds, and
// the pursuit's count of dodged blocks then. The dodge check takes the suspect as past a block
// when the straight line from it to the block runs against the road's way at the block, so a
// block sited where the road has turned back on itself (250 m on from the last 50 m of the loop's
// long side, past both corners of its short side) is dodged and emptied in the tick it is built.
struct RoadBlockView {
    bVector3 centre{0.0f, 0.0f, 0.0f}, suspect{0.0f, 0.0f, 0.0f};
    float roadDistance = -1.0f, straightDistance = 0.0f;
    int spikeStrips = 0, props = 0, cars = 0, dodged = 0;
    // The block as the failure messages show it.
    std::string Text() const
    {
        char text[200];
        std::snprintf(text, sizeof text, "block at (%.1f, %.1f), suspect at (%.1f, %.1f), %d dodged", double(centre.x),
                      double(centre.z), double(suspect.x), double(suspect.z), dodged);
        return text;
    }
};

// What the run saw, for the assertions and the failure messages.
struct RoadTrace {
    RoadBlockView block;
    int pursuitTick = -1, blockTick = -1, heliJoinTick = -1, bustedTick = -1, escapedTick = -1, cooldownTick = -1;
    int maxCopsInUse = 0, maxHelis = 0;
    // Cars placed next to the suspect (joiners, backup; not patrol or road-block cars), ahead of
    // it or behind it by its heading at the tick of the placing.
    int placedAhead = 0, placedBehind = 0;
    std::vector<const void*> placed;
    std::vector<std::string> notes;
};

// The first pursuit as last seen.
struct RoadPursuitView {
    int state = 0;
    float bustTime = 0.0f, unseen = 0.0f, closest = 0.0f;
    size_t pursuers = 0;
    float meter = 0.0f;
};

// ---- the run ----

// The player's car of a police road run: made on the road under "AIVehicleHuman", the game's first
// local player, driven along its road (or straight along `leaveHeading` when set) at
// `playerSpeed`. The run releases the entity and the AI in its own order.
class RoadPlayerDriver {
public:
    // The player's car on the road at `at` heading `heading`, its AI made under "AIVehicleHuman".
    bool AddPlayer(const bVector3& at, const bVector3& heading)
    {
        playerCar = new RoadPlayerCar;
        playerCar->vehicle.driverClass = IVehicle::kDriverHuman;
        playerCar->vehicle.state = 1;
        playerCar->vehicle.active = true;
        playerCar->body.position = at;
        playerCar->body.forward = heading;
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString("AIVehicleHuman");
        const BehaviorParams params{custom, playerCar, key, GetBehaviorMechanics().ai};
        playerAI.reset(Behavior::Factory::CreateInstance(key, params));
        perp = dynamic_cast<RoadPerpAI*>(playerAI.get());
        if (perp == nullptr)
            return false;
        playerCar->vehicle.ai = perp;
        VehicleList::Add(VEHICLE_LIST_HUMANS, &playerCar->vehicle);
        AITarget::RegisterTargetable(playerCar);
        // The game's local player drives it: the first local player, the car's entity.
        entity = Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{});
        if (entity == nullptr || !entity->AttachSimable(static_cast<UCOM::IUnknown*>(static_cast<ISimable*>(playerCar))))
            return false;
        if (IPlayer* p = dynamic_cast<IPlayer*>(entity))
            p->SetPlayerIndex(0);
        else
            return false;
        nav.SetBranchMode(0);
        nav.SetNavMode(4);
        nav.PlaceAtPoint(at, heading, false, 1.0f);
        return nav.IsValid();
    }
    bVector3 PlayerAt() const { return playerCar != nullptr ? playerCar->body.position : bVector3{0.0f, 0.0f, 0.0f}; }
    // The player drives on at `playerSpeed` for `dt` seconds.
    void DrivePlayer(float dt)
    {
        if (playerCar == nullptr)
            return;
        RoadPlayerBody& b = playerCar->body;
        if (playerSpeed <= 0.0f || !nav.IsValid() || dt <= 0.0f) {
            b.velocity = bVector3{0.0f, 0.0f, 0.0f};
            playerCar->vehicle.speed = 0.0f;
            return;
        }
        if (leaveHeading.x != 0.0f || leaveHeading.z != 0.0f) {
            // Off the road network, straight on.
            b.forward = leaveHeading;
            b.velocity = leaveHeading * playerSpeed;
            b.position = b.position + b.velocity * dt;
            playerCar->vehicle.speed = playerSpeed;
            return;
        }
        nav.Advance(playerSpeed * dt, b.forward);
        if (!nav.IsValid())
            return;
        const bVector3 next = nav.GetPosition();
        const bVector3 move = next - b.position;
        const float l = std::sqrt(move.x * move.x + move.z * move.z);
        if (l > 1e-4f)
            b.forward = bVector3{move.x / l, 0.0f, move.z / l};
        b.velocity = b.forward * playerSpeed;
        b.position = next;
        playerCar->vehicle.speed = playerSpeed;
    }

    RoadPlayerCar* playerCar = nullptr; // owned by the physics object garbage
    std::unique_ptr<Behavior> playerAI;
    RoadPerpAI* perp = nullptr;
    Sim::IEntity* entity = nullptr;
    WRoadNav nav;
    float playerSpeed = 0.0f;
    // When set (unit, level), the player drives straight along it instead of along its road.
    bVector3 leaveHeading{0.0f, 0.0f, 0.0f};
};

class PoliceRoad : public RoadPlayerDriver {
public:
    explicit PoliceRoad(const nrtools::DemoPursuitSpec& spec, uint32_t seed)
        : gameplaySeam(&gameplay), dataSeam(&data), onlineSeam(&online), cameraSeam(&camera), speechSeam(&speech),
          worldSeam(&world)
    {
        VehicleList::Clear();
        FE::FEPlayerPostPursuit::Delete();
        pack = RoadPack(spec);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        simtest::StartSimulation();
        Sim::GetRandom().seed = seed;
        city = std::make_unique<aitest::SmallCityScope>();
        props = std::make_unique<RoadPropModels>();
        // The loop's block as two buildings either side of the middle street.
        world.blocks = {{10.0f, 10.0f, 140.0f, 190.0f, 20.0f}, {160.0f, 10.0f, 290.0f, 190.0f, 20.0f}};
        world.ground = true; // the helicopter keeps its clearance over the street and the roofs
        gameplay.game = &gameStatus;
        gameplay.career = 3.0f;
    }
    ~PoliceRoad()
    {
        if (AICopManager* m = AICopManager::Get()) {
            m->Flush(0x1);
            m->Release();
        }
        Sim::Tick(SimFrameRecord{}); // released activities are deleted
        Sim::Activity::Garbage().Flush();
        Props::ResetPropsForTest();
        Sim::Model::Garbage().Flush();
        if (entity != nullptr)
            entity->Release();
        Sim::Entity::Garbage().Flush();
        playerAI.reset();
        factory.Clear();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        props.reset();
        city.reset();
        VehicleList::Clear();
        FE::FEPlayerPostPursuit::Delete();
        inbox.reset();
        if (loaded)
            attribtest::UnloadDbVault();
    }
    PoliceRoad(const PoliceRoad&) = delete;
    PoliceRoad& operator=(const PoliceRoad&) = delete;

    // The manager through the activity factory.
    AICopManager* MakeManager()
    {
        Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString(AICopManager::kClassName), Sim::Param{});
        manager = dynamic_cast<AICopManager*>(activity);
        return manager;
    }

    // One tick: the factory's deliveries, the simulation (the manager's and the pursuits' tasks,
    // the helicopter's thinking), the events, then the player's drive, the helicopter's flight
    // over the simulation's step, the police's sight and the cars' driving.
    void Tick()
    {
        factory.Update();
        const float before = Sim::GetTime();
        Sim::Tick(SimFrameRecord{});
        const float dt = std::max(Sim::GetTime() - before, 0.0f);
        aitest::Events::Drain();
        DrivePlayer(dt);
        for (const auto& heli : factory.helis)
            if (!factory.WasReturned(&heli->vehicle) && heli->vehicle.active)
                heli->Fly(dt);
        aitest::Events::Drain();
        Police(dt);
        Observe();
        ++ticks;
    }

    // Whether a building of the city stands between the two points.
    bool Blocked(const bVector3& from, const bVector3& to) const
    {
        float t = 0.0f;
        for (const aipursuitcity::CityBlock& block : world.blocks)
            if (aipursuitcity::CityWorld::Crosses(block, from, to, &t))
                return true;
        return false;
    }
    // The test's rules for the police cars: sight, the speeding car taken, the chase; the
    // helicopter's own sight of the player as its AI judges it; the cars drive for `dt` seconds.
    void Police(float dt)
    {
        if (playerCar == nullptr)
            return;
        const bVector3 p = PlayerAt();
        const float speed = playerCar->vehicle.speed;
        for (const auto& owned : factory.helis) {
            policeroadreal::RealHeli& heli = *owned;
            heli.sees = false;
            if (!heli.vehicle.active || factory.WasReturned(&heli.vehicle) || heli.ai == nullptr)
                continue;
            AITarget look(static_cast<ISimable*>(&heli));
            look.SetTarget(playerCar);
            heli.sees = look.IsValid() && heli.ai->CanSeeTarget(look);
        }
        for (const auto& owned : factory.made) {
            RoadCop& cop = *owned;
            RoadDuties& d = cop.duties;
            d.sees = false;
            if (!cop.vehicle.active || factory.WasReturned(&cop.vehicle))
                continue;
            const bVector3& at = cop.body.position;
            const bVector3 eye{at.x, at.y + 1.2f, at.z}, target{p.x, p.y + 1.0f, p.z};
            d.sees = RoadFlat(at, p) < kRoadCarSight && !Blocked(eye, target);
            d.sinceSeen = d.sees ? 0.0f : d.sinceSeen + dt;
            const bool pursuing = cop.vehicleAI.pursuit != nullptr;
            if (d.sees && !pursuing && cop.vehicleAI.goal == cmtest::Goal("AIGoalPatrol") && speed > kRoadSpeedingLimit &&
                d.investigateTarget == nullptr) {
                d.investigateTarget = playerCar;
                notes.push_back("tick " + std::to_string(ticks) + ": a patrol car sights the player at " +
                                std::to_string(int(speed)) + " m/s");
            }
            if (pursuing && d.sees && cop.vehicleAI.roadBlock == nullptr)
                Approach(cop, p, chaseSpeed, chaseGap, dt);
            else
                cop.body.velocity = bVector3{0.0f, 0.0f, 0.0f}, cop.vehicle.speed = 0.0f;
        }
    }
    // The car drives toward `to` (level) at `speed` for `dt` seconds, stopping `gap` metres short.
    static void Approach(RoadCop& cop, const bVector3& to, float speed, float gap, float dt)
    {
        bVector3& at = cop.body.position;
        const float d = RoadFlat(at, to);
        if (d <= gap + 0.01f) {
            cop.body.velocity = bVector3{0.0f, 0.0f, 0.0f};
            cop.vehicle.speed = 0.0f;
            return;
        }
        if (dt <= 0.0f) {
            cop.body.velocity = bVector3{0.0f, 0.0f, 0.0f};
            cop.vehicle.speed = 0.0f;
            return;
        }
        const float step = std::min(speed * dt, d - gap);
        const bVector3 dir{(to.x - at.x) / d, 0.0f, (to.z - at.z) / d};
        at.x += dir.x * step;
        at.z += dir.z * step;
        cop.body.forward = dir;
        cop.body.velocity = dir * (step / dt);
        cop.vehicle.speed = step / dt;
    }
    // What the manager and its pursuit show this tick.
    void Observe()
    {
        if (manager == nullptr)
            return;
        for (const auto& cop : factory.made) {
            if (playerCar == nullptr || cop->vehicleAI.warps.empty() || !cop->vehicleAI.roadWarps.empty() ||
                cop->duties.roadBlocks > 0 || cop->vehicleAI.roadBlock != nullptr)
                continue;
            if (std::find(trace.placed.begin(), trace.placed.end(), cop.get()) != trace.placed.end())
                continue;
            trace.placed.push_back(cop.get());
            const bVector3 d = cop->vehicleAI.warps.front() - PlayerAt();
            const bVector3 h = playerCar->body.forward;
            ++(d.x * h.x + d.z * h.z > 0.0f ? trace.placedAhead : trace.placedBehind);
        }
        const AICopManager::Fields& f = manager->Data();
        trace.maxCopsInUse = std::max(trace.maxCopsInUse, manager->CopsInUse());
        int helis = 0;
        for (IVehicle* v : f.cops)
            helis += v->GetVehicleClass() == UCrc32::HashString("CHOPPER") ? 1 : 0;
        trace.maxHelis = std::max(trace.maxHelis, helis);
        if (!f.pursuits.empty()) {
            const AIPursuit* pursuit = f.pursuits.front();
            const AIPursuit::Fields& pf = pursuit->Data();
            last = RoadPursuitView{int(pf.state), pf.meter.bustTime, pf.unseenTime, pf.closestDistance,
                                   pf.pursuers.size(), pursuit->GetMeterValue()};
            havePursuit = true;
            if (trace.pursuitTick < 0)
                trace.pursuitTick = ticks;
            if (trace.blockTick < 0 && pf.roadBlock != nullptr) {
                trace.blockTick = ticks;
                const AIRoadBlock::Fields& bf = pf.roadBlock->Data();
                RoadBlockView& v = trace.block;
                v.centre = bf.centre;
                v.suspect = PlayerAt();
                v.straightDistance = RoadFlat(v.centre, v.suspect);
                v.spikeStrips = int(bf.spikeStrips);
                v.props = int(bf.props.size());
                v.cars = int(bf.cars.size());
                v.dodged = int(pf.roadBlocksDodged);
                WRoadNav along;
                along.SetBranchMode(0);
                along.SetNavMode(4);
                along.PlaceAtPoint(v.suspect, playerCar->body.forward, false, 1.0f);
                float best = 1e9f;
                for (int m = 0; m <= 400 && along.IsValid(); ++m) {
                    const float d = RoadFlat(along.GetPosition(), v.centre);
                    if (d < best && d < 8.0f)
                        best = d, v.roadDistance = float(m);
                    along.Advance(1.0f, along.GetForward());
                }
            }
            if (trace.heliJoinTick < 0 && pursuit->Data().helisJoined > 0)
                trace.heliJoinTick = ticks;
            // Each second of the helicopter's pursuit: its height over the player's car and its
            // distance from it.
            for (const auto& heli : factory.helis)
                if (heli->vehicle.active && !factory.WasReturned(&heli->vehicle) && heli->ai != nullptr &&
                    heli->ai->GetPursuit() != nullptr && (ticks - trace.heliJoinTick) % kRoadTicksPerSecond == 0)
                    heliFlight.push_back(policeroadreal::SampleHeli(*heli, PlayerAt(), ticks));
            if (trace.cooldownTick < 0 && pursuit->Data().state == IPursuit::Cooldown)
                trace.cooldownTick = ticks;
            if (trace.bustedTick < 0 && (pursuit->Data().state == IPursuit::Busted || pursuit->Data().meter.IsHeld()))
                trace.bustedTick = ticks;
            if (trace.escapedTick < 0 && pursuit->Data().state == IPursuit::Escaped)
                trace.escapedTick = ticks;
        }
    }
    // The police vehicles now, for the failure messages.
    std::string Describe() const
    {
        std::string out = "tick " + std::to_string(ticks);
        char text[200];
        std::snprintf(text, sizeof text, "; player at (%.1f, %.1f) %.1f m/s", double(PlayerAt().x), double(PlayerAt().z),
                      double(playerCar != nullptr ? playerCar->vehicle.speed : 0.0f));
        out += text;
        if (havePursuit) {
            std::snprintf(text, sizeof text,
                          "; pursuit state %d, meter %.2f, bust time %.2f s, unseen %.1f s, nearest %.1f m, pursuers %zu",
                          last.state, double(last.meter), double(last.bustTime), double(last.unseen), double(last.closest),
                          last.pursuers);
            out += text;
        }
        for (const auto& c : factory.made) {
            std::snprintf(text, sizeof text, "; car %08x at (%.1f, %.1f, %.1f)%s%s%s%s", unsigned(c->vehicleAI.goal),
                          double(c->body.position.x), double(c->body.position.y), double(c->body.position.z),
                          c->vehicle.active ? " active" : "", c->vehicleAI.pursuit != nullptr ? " pursuing" : "",
                          c->vehicleAI.roadBlock != nullptr ? " road block" : "", c->duties.sees ? " sees" : "");
            out += text;
        }
        for (const auto& h : factory.helis)
            out += policeroadreal::DescribeHeli(*h);
        return out;
    }
    // Whether a police vehicle sees the player this tick.
    bool AnySees() const
    {
        for (const auto& c : factory.made)
            if (c->duties.sees)
                return true;
        for (const auto& h : factory.helis)
            if (h->sees)
                return true;
        return false;
    }

    aitest::Events events;
    std::unique_ptr<cmtest::CopInbox> inbox = std::make_unique<cmtest::CopInbox>();
    std::unique_ptr<putest::Inbox> pursuitInbox = std::make_unique<putest::Inbox>();
    Behavior::Factory::Prototype perpPrototype{"AIVehicleHuman", &RoadPerpAI::Create};
    putest::GameStatus gameStatus; // free roaming
    cmtest::CopGameplay gameplay;
    RoadData data;
    RoadOnline online;
    RoadCamera camera;
    RoadSpeech speech;
    aipursuitcity::CityWorld world;
    ScopedSeam<IGameplay> gameplaySeam;
    ScopedSeam<IData> dataSeam;
    ScopedSeam<IOnline> onlineSeam;
    ScopedSeam<ICameras> cameraSeam;
    ScopedSeam<ISpeech> speechSeam;
    ScopedSeam<IWorld> worldSeam;
    ai_standins::RecordingTrafficCenter centre;
    RoadFactory factory;
    std::vector<uint8_t> pack;
    bool loaded = false;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::unique_ptr<RoadPropModels> props;
    AICopManager* manager = nullptr;
    float chaseSpeed = 32.0f, chaseGap = 12.0f;
    // The helicopter's pursuit, a sample a second from its joining.
    std::vector<policeroadreal::HeliSample> heliFlight;
    RoadTrace trace;
    std::vector<std::string>& notes = trace.notes;
    RoadPursuitView last;
    bool havePursuit = false;
    int ticks = 0;
};

} // namespace policeroad

namespace policeroad {

// A cop manager that records which of its operations was called, with the values it got.
struct RoadCopMgrCalls : ICopMgr {
    RoadCopMgrCalls() : previous(ICopMgr::Instance()) { ICopMgr::SetInstance(this); }
    ~RoadCopMgrCalls() override { ICopMgr::SetInstance(previous); }
    RoadCopMgrCalls(const RoadCopMgrCalls&) = delete;
    RoadCopMgrCalls& operator=(const RoadCopMgrCalls&) = delete;
    void PreventBusts() override { calls.push_back("PreventBusts"); }
    void OnPursuitEnded(IPursuit* p) override { calls.push_back("OnPursuitEnded"), pursuit = p; }
    void SpawnCop(uint32_t m, int32_t k, const bVector3& p1, const bVector3&, const bVector3&, int32_t placement, bool, float s) override
    {
        calls.push_back("SpawnCop");
        model = m, kind = k, position = p1, placed = placement, speed = s;
    }
    bool HasDeployedSupport() override { return calls.push_back("HasDeployedSupport"), answer; }
    bool IsPursuitActive() override { return calls.push_back("IsPursuitActive"), answer; }
    void StartCooldown(bool on) override { calls.push_back(std::string("StartCooldown ") + (on ? "on" : "off")); }
    void SetLockout(bool on) override { calls.push_back(std::string("SetLockout ") + (on ? "on" : "off")); }
    void AllowNewPursuits(bool on) override { calls.push_back(std::string("AllowNewPursuits ") + (on ? "on" : "off")); }
    void ForcePursuit(int32_t heat, bool noSpawn) override
    {
        calls.push_back("ForcePursuit " + std::to_string(heat) + (noSpawn ? " no spawn" : ""));
    }
    void RequestRoadBlock(IVehicle* s, uint32_t collection, bool flag) override
    {
        calls.push_back("RequestRoadBlock" + std::string(flag ? " player" : ""));
        suspect = s, blockCollection = collection;
    }
    void EndAllPursuits() override { calls.push_back("EndAllPursuits"); }
    ICopMgr* previous;
    std::vector<std::string> calls;
    bool answer = true;
    IPursuit* pursuit = nullptr;
    uint32_t model = 0, blockCollection = 0;
    int32_t kind = 0, placed = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    IVehicle* suspect = nullptr;
};

// The demo pursuit records with support that comes early: the helicopter after 4 s, backup from
// behind after 8 s, road blocks always wanted once the suspect is seen, always with spike strips;
// two patrol cars in free roam;
// pursuits start at heat 3.
inline nrtools::DemoPursuitSpec PoliceRoadSpec()
{
    nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
    for (nrtools::DemoPursuitLevelSpec& level : spec.levels) {
        for (auto& [at, value] : level.floats) {
            if (at == AIPursuitLevelLayout::kHeliDelay)
                value = 4.0f;
            else if (at == AIPursuitLevelLayout::kRoadBlockChanceSeen || at == AIPursuitLevelLayout::kSpikeStripChance ||
                     at == AIPursuitLevelLayout::kHeliChance)
                value = 100.0f;
        }
        // Two patrol cars in free roam, so the pursuit's cars and a road block's fit in twelve.
        for (auto& [at, value] : level.ints)
            if (at == AIPursuitLevelLayout::kCopLimit)
                value = 2;
        level.support.minimumLength = 4.0f;
        // The backup strategy (one car that comes up from behind) is always chosen after 8 s.
        level.support.strategies = {{5, 10, 30.0f, 100, 8.0f}};
    }
    // Free-roam pursuits start at heat 3, where the level's kinds include the helicopter.
    spec.startHeatWeights = {0.0f, 0.0f, 0.0f, 100.0f};
    spec.maxHeatWeights = {0.0f, 0.0f, 0.0f, 100.0f};
    return spec;
}

// Ticks the road until `done` answers true (bounded); false when the bound came first.
template <class Road, class Done>
bool RunRoadUntil(Road& road, int maxTicks, Done done)
{
    const int bound = road.ticks + maxTicks;
    while (road.ticks < bound) {
        road.Tick();
        if (done())
            return true;
    }
    return false;
}

// At most 12 cops in use; each owned vehicle listed once and none of them returned.
template <class Road>
void ExpectCopListsSound(Road& road)
{
    const AICopManager::Fields& f = road.manager->Data();
    EXPECT_LE(road.manager->CopsInUse(), AICopManager::kMaxCops);
    for (IVehicle* v : f.cops) {
        EXPECT_EQ(std::count(f.cops.begin(), f.cops.end(), v), 1) << road.Describe();
        EXPECT_FALSE(road.factory.WasReturned(v)) << road.Describe();
    }
}

} // namespace policeroad
