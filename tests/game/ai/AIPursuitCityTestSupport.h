#pragma once
// A police pursuit on the small generated city, headless: the demo attribute vault (with the
// pursuit's records), the city, the simulation, and cars moved in simple physics off the loaded
// world (no ground under the roads). The police cars and the suspect carry the AI the behaviour
// factory makes under a class name ("AIVehicleCopCar", "AIVehicleRacecar"). The world answers the
// sight rays of the cars against the city's blocks, taken as solid buildings; the render world
// holds the hiding zones the perpetrator looks for. The test plays the cop manager
// (PursuitCityCopMgr): it creates the pursuit through the activity factory, gives the suspect's AI
// the pursuit, attaches the suspect, adds the police cars and takes the pursuit down when it ends.
// Gameplay, speech and the race status are recording stand-ins; an inbox keeps every message the
// pursuit sends on its ports. Free of the test-only attribute database, so the benchmark uses it
// too.
#include "demo/DemoAttributes.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitMessages.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/public/IRenderWorld.h"
#include "game/speech/public/ISpeech.h"
#include "game/world/public/IWorld.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIPursuitTestSupport.h"
#include "tests/game/ai/AIRaceCityTestSupport.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace aipursuitcity {

constexpr float kCityDt = 1.0f / 60.0f;
constexpr float kCityHalfHeight = 0.7f;

// ---- the world ----

// A solid block of the city: a box on the ground (x, z extents, height).
struct CityBlock {
    float minX, minZ, maxX, maxZ, height;
};

// The roads alone, no ground under them (the cars move in simple physics), and the city's blocks
// as buildings that stop every ray crossing them below their roofs. With `ground` set the world
// answers the ground too, for what flies over it: the street level everywhere, and a block's roof
// under a point above that roof.
class CityWorld final : public IWorld {
public:
    bool FindGround(const bVector3& from, float* height, bVector3* normal) override
    {
        if (!ground)
            return false;
        float h = groundHeight;
        for (const CityBlock& b : blocks)
            if (from.x >= b.minX && from.x <= b.maxX && from.z >= b.minZ && from.z <= b.maxZ && from.y > b.height)
                h = std::max(h, b.height);
        *height = h;
        if (normal != nullptr)
            *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    bool CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        (void)kind;
        ++casts;
        for (const CityBlock& b : blocks) {
            float t = 0.0f;
            if (!Crosses(b, from, to, &t))
                continue;
            ++hits;
            if (hit != nullptr) {
                const bVector3 d = to - from;
                hit->kind = 1;
                hit->body = nullptr;
                hit->distance = t * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                hit->normal = bVector3{0.0f, 1.0f, 0.0f};
            }
            return true;
        }
        return false;
    }
    // Whether the segment enters the block's box; the entry fraction along it.
    static bool Crosses(const CityBlock& b, const bVector3& from, const bVector3& to, float* entry)
    {
        const float lo[3] = {b.minX, 0.0f, b.minZ}, hi[3] = {b.maxX, b.height, b.maxZ};
        const float p[3] = {from.x, from.y, from.z}, d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
        float t0 = 0.0f, t1 = 1.0f;
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(d[a]) < 1e-9f) {
                if (p[a] < lo[a] || p[a] > hi[a])
                    return false;
                continue;
            }
            float ta = (lo[a] - p[a]) / d[a], tb = (hi[a] - p[a]) / d[a];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1)
                return false;
        }
        *entry = t0;
        return true;
    }
    std::vector<CityBlock> blocks;
    int casts = 0, hits = 0;
    bool ground = false;
    float groundHeight = 0.0f;
};

// The render world's hiding zones: boxes in world x and z (the zone queries ask in the map plane,
// (z, -x)), in the order given.
class HidingZones final : public IRenderWorld {
public:
    struct Zone {
        WorldZone zone;
        float minX, minZ, maxX, maxZ; // world coordinates
    };
    const WorldZone* FindZone(float mapX, float mapY, int32_t type, const WorldZone* previous) override
    {
        ++queries;
        const float x = -mapY, z = mapX;
        bool past = previous == nullptr;
        for (const Zone& zone : zones) {
            if (!past) {
                past = &zone.zone == previous;
                continue;
            }
            if (zone.zone.type == type && x >= zone.minX && x <= zone.maxX && z >= zone.minZ && z <= zone.maxZ)
                return &zone.zone;
        }
        return nullptr;
    }
    bool Contains(const bVector3& p) const
    {
        for (const Zone& zone : zones)
            if (p.x >= zone.minX && p.x <= zone.maxX && p.z >= zone.minZ && p.z <= zone.maxZ)
                return true;
        return false;
    }
    std::vector<Zone> zones;
    int queries = 0;
};

// ---- the cars ----

// A car's vehicle off the loaded world with the demo player car's attributes, active, driven by a
// driver of `driverClass`, named by its vehicle collection key.
struct CityVehicle : airacecity_support::OffWorldVehicle {
    using airacecity_support::OffWorldVehicle::OffWorldVehicle;
    bool IsOffSurface() const override { return true; }
    // The body's speed along its facing.
    float GetSpeed() const override
    {
        IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
        if (body == nullptr || body->GetLinearVelocity() == nullptr)
            return 0.0f;
        bVector3 forward{0.0f, 0.0f, 0.0f};
        body->GetForwardVector(&forward);
        const bVector3& v = *body->GetLinearVelocity();
        return v.x * forward.x + v.y * forward.y + v.z * forward.z;
    }
    uint32_t GetVehicleKey() const override { return key; }
    const char* GetModelName() const override { return model; }
    void SetLightFlags(uint32_t mask) override { lights |= mask; }
    void ClearLightFlags(uint32_t mask) override { lights &= ~mask; }
    bool TestLightFlags(uint32_t mask) const override { return (lights & mask) != 0; }
    uint32_t key = 0;
    const char* model = "";
    uint32_t lights = 0;
};

// A car of the city run: the parts of the racer's off-world car with the vehicle above.
class CityCar : public PhysicsObject {
public:
    explicit CityCar(float dt)
        : PhysicsObject(nullptr, kSimableVehicle, 0, 8), body(Table()), vehicle(Table(), this), gearbox(Table()),
          engine(Table()), blend(Table(), &body, dt)
    {
        body.halfExtents = bVector3{1.0f, kCityHalfHeight, 2.2f};
    }
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    IAttachable* Attachable() { return static_cast<IAttachable*>(this); }
    bVector3 Position() const { return body.position; }
    float Speed() const { return std::sqrt(body.velocity.x * body.velocity.x + body.velocity.z * body.velocity.z); }
    airacecity_support::RacerBody body;
    CityVehicle vehicle;
    aitest::Gearbox gearbox;
    airacecity_support::TankEngine engine;
    aitest::MovingBlend blend;
};

// The AI the behaviour factory makes under `className` for the car, with a drive of `topSpeed`
// (m/s) and the demo racer's acceleration; null when the name makes no vehicle AI.
inline AIVehicle* MakeCityAI(const char* className, CityCar* car, float topSpeed)
{
    static const BehaviorCustomParams custom{};
    const uint32_t key = UCrc32::HashString(className);
    const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
    Behavior* behavior = Behavior::Factory::CreateInstance(key, params);
    AIVehicle* ai = dynamic_cast<AIVehicle*>(behavior);
    if (ai == nullptr) {
        delete behavior;
        return nullptr;
    }
    ai->SetPerformance(topSpeed, airacecity_support::kRacerAccelerationTable);
    car->vehicle.ai = ai;
    return ai;
}

// ---- the neighbours ----

// The suspect's race record: counts the arrests it is told of.
class CityRacerInfo final : public IRacerInfo {
public:
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    void MarkBusted() override { ++busted; }
    float GetSkill() override { return 1.0f; }
    int busted = 0;
};

class CityRaceStatus final : public IRaceStatus {
public:
    IRacerInfo* GetRacerInfo(ISimable* racer) override
    {
        for (const auto& [simable, info] : racers)
            if (simable == racer)
                return info;
        return nullptr;
    }
    std::vector<std::pair<ISimable*, IRacerInfo*>> racers;
};

class CityGameStatus final : public IGameStatus {
public:
    int GetEventMode() override { return eventMode; }
    int eventMode = 0; // free roaming
};

// Gameplay: the status objects, and every statistic, counted statistic and infraction it hears.
class CityGameplay final : public IGameplay {
public:
    IRaceStatus* RaceStatus() override { return race; }
    IMissionStatus* MissionStatus() override { return mission; }
    IGameStatus* GameStatus() override { return game; }
    void ReportStat(const char* name, float value) override { stats.emplace_back(name, value); }
    void IncrementStat(const char* name) override { increments.emplace_back(name); }
    void ReportInfraction(uint32_t kind, float value) override { infractions.emplace_back(kind, value); }
    void ClearInfractions() override { ++infractionClears; }
    void ResetPursuitStats() override { ++statResets; }
    // The last value reported under `name` (-1 when none).
    float Last(const std::string& name) const
    {
        for (auto it = stats.rbegin(); it != stats.rend(); ++it)
            if (it->first == name)
                return it->second;
        return -1.0f;
    }
    IRaceStatus* race = nullptr;
    IMissionStatus* mission = nullptr;
    IGameStatus* game = nullptr;
    std::vector<std::pair<std::string, float>> stats;
    std::vector<std::string> increments;
    std::vector<std::pair<uint32_t, float>> infractions;
    int infractionClears = 0, statResets = 0;
};

// The police radio: loaded, never in its start state; counts the pursuit's questions.
class CitySpeech final : public ISpeech {
public:
    int GetSoundAIState() override { return ++stateQueries, 0; }
    bool IsSpeechLoaded() override { return true; }
    int stateQueries = 0;
};

// Every message of the pursuit's types on the pursuit's ports, in arrival order.
using CityInbox = putest::Inbox;

// The cop manager the test plays. Pursuits may start. A police car whose AI target holds a
// suspect (its sighting) makes the manager create that suspect's pursuit through the activity
// factory (once), give the suspect's AI the pursuit, attach the suspect and add the car; a car
// that sights the suspect of the running pursuit joins it. What the pursuit asks of the manager is
// recorded; an ended pursuit (OnPursuitEnded, or IsFinished) is taken down at the manager's next
// service: its cars leave it and are sent away, the suspect leaves it, and it is released.
class PursuitCityCopMgr final : public ICopMgr {
public:
    struct Cop {
        CityCar* car;
        AIVehicle* ai;
        IPursuitAI* pursuitAI;
    };
    PursuitCityCopMgr() : previous(ICopMgr::Instance()) { ICopMgr::SetInstance(this); }
    ~PursuitCityCopMgr() override { ICopMgr::SetInstance(previous); }
    PursuitCityCopMgr(const PursuitCityCopMgr&) = delete;
    PursuitCityCopMgr& operator=(const PursuitCityCopMgr&) = delete;

    bool CanDeployCops() override { return true; }
    bool CanStartPursuit() override { return true; }
    void OnPursuitEnded(IPursuit* p) override { ended.push_back(p); }
    void StartCooldown(bool escaped) override { cooldowns.push_back(escaped); }
    bool DismissFarCop(IPursuit*, uint32_t classKey) override
    {
        dismissKeys.push_back(classKey);
        return false;
    }

    // One service after a simulation tick.
    void Service(int tick)
    {
        if (pursuit != nullptr && (!ended.empty() || pursuit->IsFinished())) {
            TakeDown();
            return;
        }
        if (released)
            return;
        for (Cop& cop : cops) {
            if (cop.ai->GetPursuit() != nullptr)
                continue;
            const AITarget* target = cop.ai->GetTarget();
            ISimable* sighted = target != nullptr && target->IsValid() ? target->GetTargetVehicle() : nullptr;
            if (sighted == nullptr || sighted != suspect)
                continue;
            if (pursuit == nullptr && !Create(tick))
                return;
            if (pursuit->AddCop(&cop.car->vehicle))
                joinTicks.push_back(tick);
        }
    }
    bool Create(int tick)
    {
        Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString(AIPursuit::kClassName), Sim::Param{});
        pursuit = dynamic_cast<AIPursuit*>(activity);
        if (pursuit == nullptr)
            return false;
        createdTick = tick;
        pursuit->Attach(suspectCar->Attachable());
        if (suspectAI != nullptr)
            suspectAI->SetPursuit(pursuit);
        suspectAttached = pursuit->IsAttached(suspectCar->Attachable());
        return true;
    }
    // A pursuit of the suspect created at once with every police car in it (no sighting needed).
    bool StartWithEveryCop(int tick)
    {
        if (pursuit == nullptr && !Create(tick))
            return false;
        for (Cop& cop : cops)
            if (cop.ai->GetPursuit() == nullptr && pursuit->AddCop(&cop.car->vehicle))
                joinTicks.push_back(tick);
        return true;
    }
    // As the manager collects a finished pursuit: the cars leave it and go, the suspect leaves, the
    // pursuit is released (the simulation deletes it at its next tick).
    void TakeDown()
    {
        for (Cop& cop : cops)
            if (cop.ai->GetPursuit() == static_cast<IPursuit*>(pursuit)) {
                cop.ai->SetPursuit(nullptr);
                pursuit->Detach(&cop.car->vehicle);
                if (cop.pursuitAI != nullptr)
                    cop.pursuitAI->StartFlee();
            }
        if (suspectAI != nullptr && suspectAI->GetPursuit() == static_cast<IPursuit*>(pursuit))
            suspectAI->SetPursuit(nullptr);
        pursuit->Detach(suspectCar->Attachable());
        pursuit->Release();
        pursuit = nullptr;
        released = true;
    }

    ICopMgr* previous;
    std::vector<Cop> cops;
    CityCar* suspectCar = nullptr;
    ISimable* suspect = nullptr;
    AIVehicle* suspectAI = nullptr;
    AIPursuit* pursuit = nullptr;
    bool suspectAttached = false;
    bool released = false;
    int createdTick = -1;
    std::vector<int> joinTicks;
    std::vector<IPursuit*> ended;
    std::vector<bool> cooldowns;
    std::vector<uint32_t> dismissKeys;
};

// ---- the run ----

// What one tick of a pursuit looked like, for the failure messages.
struct PursuitCitySnapshot {
    int tick = -1;
    IPursuit::State state = IPursuit::Pursuing;
    float meter = 0.0f, unseen = 0.0f, closest = 0.0f, bustTime = 0.0f, cooldown = 0.0f;
    bool seen = false;
    bool live = false;     // the pursuit existed at this tick
    bool held = false;     // its meter holds the suspect
    bool over = false;
    bool finished = false; // it answered IsFinished
    bVector3 suspect{0.0f, 0.0f, 0.0f};
    float suspectSpeed = 0.0f;
};

inline std::string Describe(const PursuitCitySnapshot& s)
{
    static const char* const kStates[] = {"Pursuing", "AwaitingBackup", "Cooldown", "Busted", "Escaped"};
    char text[320];
    std::snprintf(text, sizeof text,
                  "tick %d: %s, meter %.3f, unseen %.2f s, seen %d, nearest cop %.1f m, bust time %.2f s, "
                  "cooldown %.3f; suspect at (%.1f, %.1f) at %.1f m/s",
                  s.tick, s.state >= 0 && s.state <= 4 ? kStates[s.state] : "?", double(s.meter),
                  double(s.unseen), s.seen ? 1 : 0, double(s.closest), double(s.bustTime), double(s.cooldown),
                  double(s.suspect.x), double(s.suspect.z), double(s.suspectSpeed));
    return text;
}

// The city with its neighbours, the suspect (an AI racer) and the police cars; the test's cop
// manager watches the police cars' sightings.
class PursuitCity {
public:
    // `seed` seeds the simulation's random generator; the city's junctions B and F are linked
    // unless asked otherwise.
    explicit PursuitCity(uint32_t seed, bool linkJunctions = true)
    {
        VehicleList::Clear();
        pack = nrtools::WriteDemoAttributesPack();
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        simtest::StartSimulation();
        Sim::GetRandom().seed = seed;
        // The cars' think phases are handed out in turn over the process: from the first phase,
        // so the run does not depend on how many AIs the tests before it made.
        AIVehicle::ResetThinkOffsets();
        city = std::make_unique<aitest::SmallCityScope>(nrtools::MakeDemoSmallCity(0.0f, 0.0f, 0.0f, linkJunctions));
        // The loop's block as two buildings either side of the middle street, 10 m clear of the
        // streets.
        world.blocks = {{10.0f, 10.0f, 140.0f, 190.0f, 20.0f}, {160.0f, 10.0f, 290.0f, 190.0f, 20.0f}};
        gameplay.race = &race;
        gameplay.mission = &mission;
        gameplay.game = &game;
        race.racers.push_back({nullptr, &racerInfo});
    }
    ~PursuitCity()
    {
        if (manager.pursuit != nullptr)
            manager.TakeDown();
        Sim::Tick(SimFrameRecord{}); // the released pursuit is deleted
        inbox.reset();
        for (CityCar* car : cars)
            AITarget::UnregisterTargetable(car);
        for (AIVehicle* ai : ais)
            delete ai;
        ais.clear();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        city.reset();
        VehicleList::Clear();
        if (loaded)
            attribtest::UnloadDbVault();
    }
    PursuitCity(const PursuitCity&) = delete;
    PursuitCity& operator=(const PursuitCity&) = delete;

    // A car at `at` facing `heading` with the AI of `className` and its top speed.
    AIVehicle* AddCar(const char* className, int driverClass, const char* model, const bVector3& at,
                      const bVector3& heading, float topSpeed)
    {
        auto* car = new CityCar(kCityDt);
        car->body.position = at;
        car->body.forward = heading;
        car->vehicle.driverClass = driverClass;
        car->vehicle.key = Attrib::StringToKey(model);
        car->vehicle.model = model;
        AIVehicle* ai = MakeCityAI(className, car, topSpeed);
        if (ai == nullptr) {
            delete car;
            return nullptr;
        }
        AITarget::RegisterTargetable(car);
        cars.push_back(car);
        ais.push_back(ai);
        return ai;
    }
    // The suspect: an AI racer (driver class 3) listed among the racing vehicles, on its race record.
    AIVehicle* AddSuspect(const bVector3& at, const bVector3& heading, float topSpeed)
    {
        AIVehicle* ai = AddCar("AIVehicleRacecar", IVehicle::kDriverRacer, "suspect", at, heading, topSpeed);
        if (ai == nullptr)
            return nullptr;
        CityCar* car = cars.back();
        VehicleList::Add(VEHICLE_LIST_RACING, &car->vehicle);
        race.racers[0].first = car;
        if (IPerpetrator* perp = FindOn<IPerpetrator>(car->Table()))
            perp->SetRacerInfo(&racerInfo);
        manager.suspectCar = car;
        manager.suspect = car;
        manager.suspectAI = ai;
        return ai;
    }
    // A parked police car (driver class 2, no duty yet): it watches for offenders.
    AIVehicle* AddCop(const bVector3& at, const bVector3& heading, float topSpeed)
    {
        AIVehicle* ai = AddCar("AIVehicleCopCar", IVehicle::kDriverCop, "cop_car_mid_05", at, heading, topSpeed);
        if (ai == nullptr)
            return nullptr;
        CityCar* car = cars.back();
        car->vehicle.vehicleClass = UCrc32::HashString("CAR");
        manager.cops.push_back({car, ai, dynamic_cast<IPursuitAI*>(ai)});
        return ai;
    }
    CityCar* SuspectCar() const { return manager.suspectCar; }

    // One simulation tick (the thinks, the pursuit's task), the events, every car's step, a
    // snapshot of the pursuit (`last`), then the cop manager's service.
    void Tick()
    {
        Sim::Tick(SimFrameRecord{});
        aitest::Events::Drain();
        for (AIVehicle* ai : ais)
            ai->OnTaskSimulate(kCityDt);
        Snapshot();
        manager.Service(ticks);
        aitest::Events::Drain();
        ++ticks;
    }
    // What the pursuit shows now (the state of the last snapshot when it is gone).
    PursuitCitySnapshot Snapshot()
    {
        PursuitCitySnapshot s = last;
        s.tick = ticks;
        s.live = manager.pursuit != nullptr;
        if (const CityCar* car = SuspectCar()) {
            s.suspect = car->Position();
            s.suspectSpeed = car->Speed();
        }
        if (const AIPursuit* p = manager.pursuit) {
            s.held = p->IsMeterBusted();
            s.over = p->Data().over;
            s.finished = p->IsFinished();
            const AIPursuit::Fields& f = p->Data();
            s.state = f.state;
            s.meter = p->GetMeterValue();
            s.unseen = f.unseenTime;
            s.seen = f.seen;
            s.closest = f.closestDistance;
            s.bustTime = f.meter.bustTime;
            s.cooldown = f.meter.cooldownProgress;
        }
        last = s;
        return s;
    }

    aitest::Events events;
    CityWorld world;
    ScopedSeam<IWorld> worldSeam{&world};
    HidingZones zones;
    ScopedSeam<IRenderWorld> zonesSeam{&zones};
    CityRaceStatus race;
    ai_standins::RecordingMissionStatus mission; // a mission runs: the pursuit starts at heat 1
    CityGameStatus game;
    CityRacerInfo racerInfo;
    CityGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    CitySpeech speech;
    ScopedSeam<ISpeech> speechSeam{&speech};
    std::unique_ptr<CityInbox> inbox = std::make_unique<CityInbox>();
    PursuitCityCopMgr manager;
    std::vector<uint8_t> pack;
    bool loaded = false;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::vector<CityCar*> cars; // owned by the physics object garbage
    std::vector<AIVehicle*> ais;
    PursuitCitySnapshot last;
    int ticks = 0;
};

} // namespace aipursuitcity
