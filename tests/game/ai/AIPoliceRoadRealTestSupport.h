#pragma once
// The police road with the real police car AI: as AIPoliceRoadTestSupport.h, but the vehicle
// factory fills the manager's car orders with cars whose vehicle AI is the behaviour factory's
// "AIVehicleCopCar", moved in simple physics off the loaded world (as the pursuit city's cars). The
// sighting, the pursuit duties, the chase and the road-block standing are that AI's. The
// helicopter stays the stand-in of AIPoliceRoadTestSupport.h (hovering over the suspect while it
// sees it).
#include "demo/DemoAttributes.h"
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

// The demo's records (its cars with their tuning and ratings, the AI tuning, the cop manager's
// data) with the run's pursuit records and its road-block layouts, narrow enough for the city's
// streets.
inline std::vector<uint8_t> RealRoadPack(const nrtools::DemoPursuitSpec& spec)
{
    const std::vector<nrtools::DemoRoadBlockCollection> layouts = policeroad::RoadBlockLayouts();
    nrtools::DemoAttributesOptions options;
    options.pursuit = &spec;
    options.roadBlocks = &layouts;
    return nrtools::WriteDemoAttributesPack(options);
}

// A police car's vehicle: off the loaded world, active only once the manager places it (the AI's
// activation), keeping its driver class and out-of-view time.
struct RealCopVehicle : aipursuitcity::CityVehicle {
    RealCopVehicle(UCOM::Object* owner, ISimable* simable) : aipursuitcity::CityVehicle(owner, simable) { active = false; }
    void SetActivationState(int s) override
    {
        state = s;
        active = s != 0;
    }
    void Deactivate() override { active = false, state = 0; }
    void SetDriverClass(int d) override { driverClass = d; }
    float GetHiddenTime() const override { return hidden; }
    // Placed where the AI puts it, level, at rest (no ground under the roads).
    bool PlaceOnGround(const bVector3& position, const bVector3& direction, bool) override
    {
        if (body == nullptr)
            return false;
        body->position = position;
        const float l = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        if (l > 1e-4f)
            body->forward = bVector3{direction.x / l, 0.0f, direction.z / l};
        body->velocity = bVector3{0.0f, 0.0f, 0.0f};
        return true;
    }
    float hidden = 0.0f;
    aitest::Body* body = nullptr;
};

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
// car of the real AI, or the stand-in helicopter; it keeps every vehicle it made and every one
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
    std::vector<std::unique_ptr<policeroad::RoadCop>> helis;
    std::vector<IVehicle*> all;
    std::vector<const IVehicle*> returned;

private:
    IVehicle* Fill(VehicleOrder& o) override
    {
        IVehicle* v = nullptr;
        if (o.params.modelKey == Attrib::StringToKey(AICopKeys::kHelicopterModel)) {
            helis.push_back(std::make_unique<policeroad::RoadCop>(o.params.modelKey, true));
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
        pack = RealRoadPack(spec);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        simtest::StartSimulation();
        Sim::GetRandom().seed = seed;
        city = std::make_unique<aitest::SmallCityScope>();
        props = std::make_unique<policeroad::RoadPropModels>();
        // The loop's block as two buildings either side of the middle street.
        world.blocks = {{10.0f, 10.0f, 140.0f, 190.0f, 20.0f}, {160.0f, 10.0f, 290.0f, 190.0f, 20.0f}};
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
    // police cars' thinking), the events, the player's drive, the police cars' simple-physics
    // steps, the helicopter's rule, then what the run shows.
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
    // The cars' sight as their AI judges it; the stand-in helicopter's rule (sight 200 m over the
    // buildings, hovering over the suspect while it sees it).
    void Police(float dt)
    {
        if (playerCar == nullptr)
            return;
        const bVector3 p = PlayerAt();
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
            policeroad::RoadCop& cop = *owned;
            policeroad::RoadDuties& d = cop.duties;
            d.sees = false;
            if (!cop.vehicle.active || factory.WasReturned(&cop.vehicle))
                continue;
            bVector3& at = cop.body.position;
            const bVector3 eye{at.x, at.y + 1.2f, at.z}, target{p.x, p.y + 1.0f, p.z};
            d.sees = RoadFlat(at, p) < policeroad::kRoadHeliSight && !Blocked(eye, target);
            d.sinceSeen = d.sees ? 0.0f : d.sinceSeen + dt;
            at.y = policeroad::kRoadHeliHeight;
            if (cop.vehicleAI.pursuit != nullptr && d.sees)
                Hover(cop, p, heliSpeed, dt);
        }
    }
    static void Hover(policeroad::RoadCop& cop, const bVector3& to, float speed, float dt)
    {
        bVector3& at = cop.body.position;
        const float d = RoadFlat(at, to);
        if (d <= 0.01f || dt <= 0.0f)
            return;
        const float step = std::min(speed * dt, d);
        const bVector3 dir{(to.x - at.x) / d, 0.0f, (to.z - at.z) / d};
        at.x += dir.x * step;
        at.z += dir.z * step;
        cop.body.forward = dir;
        cop.body.velocity = dir * (step / dt);
        cop.vehicle.speed = step / dt;
    }
    bool AnySees() const
    {
        for (const auto& c : factory.cars)
            if (c->sees)
                return true;
        for (const auto& h : factory.helis)
            if (h->duties.sees)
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
        for (const auto& h : factory.helis) {
            std::snprintf(text, sizeof text, "; heli at (%.1f, %.1f)%s%s", double(h->body.position.x),
                          double(h->body.position.z), h->vehicle.active ? " active" : "",
                          h->vehicleAI.pursuit != nullptr ? " pursuing" : "");
            out += text;
        }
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
    float heliSpeed = 35.0f;
    policeroad::RoadTrace trace;
    std::vector<std::string>& notes = trace.notes;
    policeroad::RoadPursuitView last;
    bool havePursuit = false;
    int ticks = 0;
};

} // namespace policeroadreal
