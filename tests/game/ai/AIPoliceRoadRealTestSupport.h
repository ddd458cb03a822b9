#pragma once
// The police road with the real police car AI: as AIPoliceRoadTestSupport.h, but the vehicle
// factory fills the manager's car orders with cars whose vehicle AI is the behaviour factory's
// "AIVehicleCopCar", moved in simple physics off the loaded world (as the pursuit city's cars). The
// sighting, the pursuit duties, the chase and the road-block standing are that AI's. The
// helicopter is the police helicopter of the behaviour factory ("AIVehicleHelicopter") flown by
// its flight model ("SimpleChopper") with the flight settings the demo writes; the test moves its
// body by the force the flight model puts on it against gravity, over a world that answers the
// ground (the street, the buildings' roofs).
#include "demo/DemoAttributes.h"
#include "game/ai/AIVehicle.h"
#include "game/core/math/bRandom.h"
#include "tests/game/ai/AIPoliceHelicopterTestSupport.h"
#include "tests/game/ai/AIPoliceRoadTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace policeroadreal {

using policeroad::RoadFlat;

constexpr float kRealCopTopSpeed = 32.0f; // m/s

// A police car the factory hands out: a physics object with the pursuit city's car parts, its AI
// made under "AIVehicleCopCar".
class RealCop : public PhysicsObject {
public:
    explicit RealCop(uint32_t model, float dt)
        : PhysicsObject(nullptr, kSimableVehicle, 0, 8), body(Table()), vehicle(Table(), this), gearbox(Table()),
          engine(Table()), blend(Table(), &body, dt), damage(Table()), render(Table())
    {
        body.halfExtents = bVector3{1.0f, aipursuitcity::kCityHalfHeight, 2.2f};
        body.forward = bVector3{0.0f, 0.0f, 1.0f};
        vehicle.body = &body;
        vehicle.key = model;
        vehicle.model = "cop_car";
        vehicle.vehicleClass = UCrc32::HashString("CAR");
        vehicle.driverClass = IVehicle::kDriverCop;
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString("AIVehicleCopCar");
        const BehaviorParams params{custom, this, key, GetBehaviorMechanics().ai};
        Behavior* behavior = Behavior::Factory::CreateInstance(key, params);
        ai = dynamic_cast<AIVehicle*>(behavior);
        if (ai == nullptr)
            delete behavior;
        else
            ai->SetPerformance(kRealCopTopSpeed, airacecity_support::kRacerAccelerationTable);
        vehicle.ai = ai;
        pursuitAI = dynamic_cast<IPursuitAI*>(ai);
        AITarget::RegisterTargetable(this);
    }
    ~RealCop() override
    {
        AITarget::UnregisterTargetable(this);
        vehicle.ai = nullptr;
        delete ai;
    }
    RealCop(const RealCop&) = delete;
    RealCop& operator=(const RealCop&) = delete;
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    uint32_t Goal() const
    {
        uint32_t key = 0;
        if (ai != nullptr)
            ai->GetGoalKey(&key);
        return key;
    }

    airacecity_support::RacerBody body;
    RealCopVehicle vehicle;
    aitest::Gearbox gearbox;
    airacecity_support::TankEngine engine;
    aitest::MovingBlend blend;
    putest::Damage damage;
    cmtest::CopRender render;
    AIVehicle* ai = nullptr;
    IPursuitAI* pursuitAI = nullptr;
    // What the test saw of it: the first position once active, and whether it was then in a
    // pursuit or a road block; whether it was seen on patrol.
    bool seenActive = false;
    bVector3 placedAt{0.0f, 0.0f, 0.0f};
    bool patrolled = false;
    bVector3 suspectAtPlacing{0.0f, 0.0f, 0.0f}, suspectHeadingAtPlacing{0.0f, 0.0f, 0.0f};
    bool placedNearSuspect = false, counted = false;
    bool sees = false; // the AI's own sight of the player this tick
};

// The vehicle factory: each update it collects the dealers' orders and fills them with a police
// car of the real AI, or the real police helicopter; it keeps every vehicle it made and every one
// returned.
class RealFactory final : public aitest::OrderFactory {
public:
    RealCop* CarOf(const IVehicle* v) const
    {
        for (const auto& c : cars)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool WasReturned(const IVehicle* v) const { return std::find(returned.begin(), returned.end(), v) != returned.end(); }
    void Clear()
    {
        cars.clear();
        helis.clear();
        all.clear();
    }

    std::vector<std::unique_ptr<RealCop>> cars;
    std::vector<std::unique_ptr<RealHeli>> helis;
    std::vector<IVehicle*> all;
    std::vector<const IVehicle*> returned;

private:
    IVehicle* Fill(VehicleOrder& o) override
    {
        IVehicle* v = nullptr;
        if (o.params.modelKey == Attrib::StringToKey(AICopKeys::kHelicopterModel)) {
            helis.push_back(std::make_unique<RealHeli>(o.params.modelKey));
            v = &helis.back()->vehicle;
        } else {
            cars.push_back(std::make_unique<RealCop>(o.params.modelKey, aipursuitcity::kCityDt));
            v = &cars.back()->vehicle;
        }
        all.push_back(v);
        return v;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v != nullptr && !WasReturned(v))
            returned.push_back(v);
    }
};

// ---- the run ----

class RealPoliceRoad : public policeroad::RoadPlayerDriver {
public:
    explicit RealPoliceRoad(const nrtools::DemoPursuitSpec& spec, uint32_t seed)
        : gameplaySeam(&gameplay), dataSeam(&data), onlineSeam(&online), cameraSeam(&camera), speechSeam(&speech),
          worldSeam(&world)
    {
        VehicleList::Clear();
        FE::FEPlayerPostPursuit::Delete();
        pack = policeroad::RoadPack(spec);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        simtest::StartSimulation();
        // Both random streams and the think staggering start from the road's own seed, so a run
        // sees the same draws whatever ran before it in the process.
        Sim::GetRandom().seed = seed;
        bSetRandomSeed(seed);
        AIVehicle::ResetThinkOffsets();
        city = std::make_unique<aitest::SmallCityScope>();
        props = std::make_unique<policeroad::RoadPropModels>();
        // The loop's block as two buildings either side of the middle street.
        world.blocks = {{10.0f, 10.0f, 140.0f, 190.0f, 20.0f}, {160.0f, 10.0f, 290.0f, 190.0f, 20.0f}};
        world.ground = true; // the helicopter keeps its clearance over the street and the roofs
        gameplay.game = &gameStatus;
        gameplay.career = 3.0f;
    }
    ~RealPoliceRoad()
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
    RealPoliceRoad(const RealPoliceRoad&) = delete;
    RealPoliceRoad& operator=(const RealPoliceRoad&) = delete;

    AICopManager* MakeManager()
    {
        Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString(AICopManager::kClassName), Sim::Param{});
        manager = dynamic_cast<AICopManager*>(activity);
        return manager;
    }
    // The player's car, with the suspect's drive that the police cars' catch-up reads.
    bool AddPlayer(const bVector3& at, const bVector3& heading)
    {
        if (!RoadPlayerDriver::AddPlayer(at, heading))
            return false;
        perp->SetPerformance(airacecity_support::kRacerTopSpeed, airacecity_support::kRacerAccelerationTable);
        return true;
    }

    // One tick: the factory's deliveries, the simulation (the manager's, the pursuits' and the
    // police vehicles' thinking), the events, the player's drive, the police cars' simple-physics
    // steps and the helicopter's flight, the police's sight, then what the run shows.
    void Tick()
    {
        factory.Update();
        const float before = Sim::GetTime();
        Sim::Tick(SimFrameRecord{});
        const float dt = std::max(Sim::GetTime() - before, 0.0f);
        aitest::Events::Drain();
        DrivePlayer(dt);
        for (const auto& car : factory.cars)
            if (car->ai != nullptr && !factory.WasReturned(&car->vehicle) && car->vehicle.active)
                car->ai->OnTaskSimulate(dt);
        for (const auto& heli : factory.helis)
            if (!factory.WasReturned(&heli->vehicle) && heli->vehicle.active)
                heli->Fly(dt);
        aitest::Events::Drain();
        Police(dt);
        Observe();
        ++ticks;
    }

    bool Blocked(const bVector3& from, const bVector3& to) const
    {
        float t = 0.0f;
        for (const aipursuitcity::CityBlock& block : world.blocks)
            if (aipursuitcity::CityWorld::Crosses(block, from, to, &t))
                return true;
        return false;
    }
    // The police's sight of the player as their AI judges it.
    void Police(float dt)
    {
        (void)dt;
        if (playerCar == nullptr)
            return;
        for (const auto& owned : factory.cars) {
            RealCop& cop = *owned;
            cop.sees = false;
            if (!cop.vehicle.active || factory.WasReturned(&cop.vehicle) || cop.ai == nullptr)
                continue;
            AITarget look(static_cast<ISimable*>(&cop));
            look.SetTarget(playerCar);
            cop.sees = look.IsValid() && cop.pursuitAI != nullptr && cop.pursuitAI->CanSeeTarget(look);
            if (cop.Goal() == UCrc32::HashString("AIGoalPatrol"))
                cop.patrolled = true;
        }
        for (const auto& owned : factory.helis) {
            RealHeli& heli = *owned;
            heli.sees = false;
            if (!heli.vehicle.active || factory.WasReturned(&heli.vehicle) || heli.ai == nullptr)
                continue;
            AITarget look(static_cast<ISimable*>(&heli));
            look.SetTarget(playerCar);
            heli.sees = look.IsValid() && heli.ai->CanSeeTarget(look);
        }
    }
    bool AnySees() const
    {
        for (const auto& c : factory.cars)
            if (c->sees)
                return true;
        for (const auto& h : factory.helis)
            if (h->sees)
                return true;
        return false;
    }
    void Observe()
    {
        if (manager == nullptr)
            return;
        // A car placed next to the suspect (a joiner or backup: never on patrol, not a road-block
        // car) counts ahead of or behind the suspect by the suspect's place and heading at the tick
        // it was placed, once it is in the pursuit.
        for (const auto& cop : factory.cars) {
            if (!cop->vehicle.active || factory.WasReturned(&cop->vehicle) || cop->ai == nullptr)
                continue;
            if (!cop->seenActive) {
                cop->seenActive = true;
                cop->placedAt = cop->body.position;
                cop->suspectAtPlacing = PlayerAt();
                cop->suspectHeadingAtPlacing = playerCar != nullptr ? playerCar->body.forward : bVector3{0.0f, 0.0f, 0.0f};
                cop->placedNearSuspect = playerCar != nullptr;
            }
            if (cop->counted || cop->patrolled || !cop->placedNearSuspect || cop->ai->GetPursuit() == nullptr ||
                cop->ai->GetRoadBlock() != nullptr)
                continue;
            cop->counted = true;
            const bVector3 d = cop->placedAt - cop->suspectAtPlacing;
            const bVector3& h = cop->suspectHeadingAtPlacing;
            ++(d.x * h.x + d.z * h.z > 0.0f ? trace.placedAhead : trace.placedBehind);
        }
        const AICopManager::Fields& f = manager->Data();
        trace.maxCopsInUse = std::max(trace.maxCopsInUse, manager->CopsInUse());
        int helis = 0;
        for (IVehicle* v : f.cops)
            helis += v->GetVehicleClass() == UCrc32::HashString("CHOPPER") ? 1 : 0;
        trace.maxHelis = std::max(trace.maxHelis, helis);
        if (f.pursuits.empty())
            return;
        const AIPursuit* pursuit = f.pursuits.front();
        const AIPursuit::Fields& pf = pursuit->Data();
        last = policeroad::RoadPursuitView{int(pf.state), pf.meter.bustTime, pf.unseenTime, pf.closestDistance,
                                           pf.pursuers.size(), pursuit->GetMeterValue()};
        havePursuit = true;
        if (trace.pursuitTick < 0)
            trace.pursuitTick = ticks;
        if (trace.blockTick < 0 && pf.roadBlock != nullptr) {
            trace.blockTick = ticks;
            const AIRoadBlock::Fields& bf = pf.roadBlock->Data();
            policeroad::RoadBlockView& v = trace.block;
            v.centre = bf.centre;
            v.suspect = PlayerAt();
            v.straightDistance = RoadFlat(v.centre, v.suspect);
            v.spikeStrips = int(bf.spikeStrips);
            v.props = int(bf.props.size());
            v.cars = int(bf.cars.size());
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
        if (trace.heliJoinTick < 0 && pf.helisJoined > 0)
            trace.heliJoinTick = ticks;
        // Each second of the helicopter's pursuit: its height over the player's car and its
        // distance from it.
        for (const auto& heli : factory.helis)
            if (heli->vehicle.active && !factory.WasReturned(&heli->vehicle) && heli->ai != nullptr &&
                heli->ai->GetPursuit() != nullptr && (ticks - trace.heliJoinTick) % 60 == 0)
                heliFlight.push_back(SampleHeli(*heli, PlayerAt(), ticks));
        if (trace.cooldownTick < 0 && pf.state == IPursuit::Cooldown)
            trace.cooldownTick = ticks;
        if (trace.bustedTick < 0 && (pf.state == IPursuit::Busted || pf.meter.IsHeld()))
            trace.bustedTick = ticks;
        if (trace.escapedTick < 0 && pf.state == IPursuit::Escaped)
            trace.escapedTick = ticks;
    }
    std::string Describe() const
    {
        std::string out = "tick " + std::to_string(ticks);
        char text[240];
        std::snprintf(text, sizeof text, "; player at (%.1f, %.1f) %.1f m/s", double(PlayerAt().x), double(PlayerAt().z),
                      double(playerCar != nullptr ? playerCar->vehicle.speed : 0.0f));
        out += text;
        if (havePursuit) {
            std::snprintf(text, sizeof text,
                          "; pursuit state %d, meter %.2f, bust time %.2f s, unseen %.1f s, nearest %.1f m, pursuers %zu",
                          last.state, double(last.meter), double(last.bustTime), double(last.unseen), double(last.closest),
                          last.pursuers);
            out += text;
            if (manager != nullptr && !manager->Data().pursuits.empty()) {
                const AIPursuit::Fields& pf = manager->Data().pursuits.front()->Data();
                std::snprintf(text, sizeof text, "; formation %d, surrounding %d, attack %.1f, seen %d", int(pf.formationIndex),
                              pf.surrounding ? 1 : 0, double(pf.attackTime), pf.seen ? 1 : 0);
                out += text;
            }
        }
        for (const auto& c : factory.cars) {
            if (c->ai != nullptr) {
                const AIGoal* g = c->ai->GetGoal();
                const char* action = g != nullptr && g->GetCurrentActionNameText() != nullptr ? g->GetCurrentActionNameText() : "-";
                std::snprintf(text, sizeof text, "; [%s, target %s, %.1f m/s wanted]", action,
                              c->ai->IsTargetVisible() ? "visible" : "hidden", double(c->ai->GetDesiredSpeed()));
                out += text;
            }
            const char* goal = c->ai != nullptr && c->ai->GetGoalName() != nullptr ? c->ai->GetGoalName() : "-";
            std::snprintf(text, sizeof text, "; car %s at (%.1f, %.1f) %.1f m/s%s%s%s%s", goal, double(c->body.position.x),
                          double(c->body.position.z), double(c->vehicle.GetSpeed()), c->vehicle.active ? " active" : "",
                          c->ai != nullptr && c->ai->GetPursuit() != nullptr ? " pursuing" : "",
                          c->ai != nullptr && c->ai->GetRoadBlock() != nullptr ? " road block" : "", c->sees ? " sees" : "");
            out += text;
        }
        for (const auto& h : factory.helis)
            out += policeroadreal::DescribeHeli(*h);
        return out;
    }

    aitest::Events events;
    std::unique_ptr<cmtest::CopInbox> inbox = std::make_unique<cmtest::CopInbox>();
    std::unique_ptr<putest::Inbox> pursuitInbox = std::make_unique<putest::Inbox>();
    Behavior::Factory::Prototype perpPrototype{"AIVehicleHuman", &policeroad::RoadPerpAI::Create};
    putest::GameStatus gameStatus; // free roaming
    cmtest::CopGameplay gameplay;
    policeroad::RoadData data;
    policeroad::RoadOnline online;
    policeroad::RoadCamera camera;
    policeroad::RoadSpeech speech;
    aipursuitcity::CityWorld world;
    ScopedSeam<IGameplay> gameplaySeam;
    ScopedSeam<IData> dataSeam;
    ScopedSeam<IOnline> onlineSeam;
    ScopedSeam<ICameras> cameraSeam;
    ScopedSeam<ISpeech> speechSeam;
    ScopedSeam<IWorld> worldSeam;
    ai_standins::RecordingTrafficCenter centre;
    RealFactory factory;
    std::vector<uint8_t> pack;
    bool loaded = false;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::unique_ptr<policeroad::RoadPropModels> props;
    AICopManager* manager = nullptr;
    // The helicopter's pursuit, a sample a second from its joining.
    std::vector<HeliSample> heliFlight;
    policeroad::RoadTrace trace;
    std::vector<std::string>& notes = trace.notes;
    policeroad::RoadPursuitView last;
    bool havePursuit = false;
    int ticks = 0;
};

} // namespace policeroadreal
