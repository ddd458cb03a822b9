#pragma once
// Stand-ins for the traffic manager's tests: traffic cars whose vehicle AI and traffic AI record
// what the manager asks of them, a vehicle factory that fills the dealer's orders with them (and
// holds or fails orders when told) and checks that no car is returned twice, a surveyor answering
// from a navigator, highway patterns whose geometry follows fields, recording game status,
// gameplay, cop manager and online layer, a world of zones of types 9 and 15 whose track is
// loaded, a player car, and a world that loads the traffic records, makes the manager and takes
// everything down at the end.
#include "demo/DemoTrafficData.h"
#include "formats/VaultWriter.h"
#include "game/ai/AISurvey.h"
#include "game/ai/AITrafficManager.h"
#include "game/ai/ITrafficPattern.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/VehicleDealer.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIOrderFactory.h"
#include "tests/game/ai/AIPortInbox.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tmtest {

inline uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// A traffic car's vehicle AI as the manager drives it: activation time (the stuck timer of a
// traffic car), activations, warps (the body moves to the navigator's point), the pattern it
// joined and the slot, lane and speed it was given.
struct TrafficCarAI : IVehicleAI {
    TrafficCarAI(UCOM::Object* owner, IVehicle* vehicle, aitest::Body* body)
        : IVehicleAI(owner), vehicle(vehicle), body(body)
    {
    }
    IVehicle* GetVehicle() override { return vehicle; }
    void Activate(bool simple) override
    {
        activations.push_back(simple);
        active = true;
        activeTime = 0.0f;
    }
    void Deactivate() override
    {
        ++deactivations;
        active = false;
    }
    float GetStuckTime() const override { return activeTime; }
    bool WarpToNav(const WRoadNav* nav) override
    {
        ++warps;
        if (nav != nullptr)
            body->position = nav->GetPosition();
        return nav != nullptr;
    }
    WRoadNav* GetDriveToNav() override { return driveTo; }
    void JoinPattern(ITrafficPattern* p) override
    {
        if (p == nullptr)
            return;
        p->AddVehicle(vehicle);
        pattern = p;
        ++joins;
    }
    bool LeavePattern(bool tell) override
    {
        if (pattern == nullptr)
            return false;
        ITrafficPattern* p = pattern;
        pattern = nullptr;
        if (tell)
            p->RemoveVehicle(vehicle);
        return true;
    }
    ITrafficPattern* GetPattern() override { return pattern; }
    bool HasPattern() const override { return pattern != nullptr; }
    bool SetPatternSlot(int s, int l) override
    {
        slot = s;
        lane = l;
        return pattern != nullptr;
    }
    void SetPatternLane(int l) override { laneRequest = l; }
    void SetPatternSpeed(float s) override { patternSpeed = s; }
    bVector3 GetPosition() override { return body->position; }

    IVehicle* vehicle;
    aitest::Body* body;
    bool active = false;
    float activeTime = 0.0f;
    std::vector<bool> activations;
    int deactivations = 0;
    int warps = 0;
    WRoadNav* driveTo = nullptr;
    ITrafficPattern* pattern = nullptr;
    int joins = 0;
    int slot = -1, lane = -1, laneRequest = -1;
    float patternSpeed = -1.0f;
};

// The traffic AI: the speeds StartTraffic was given.
struct TrafficStarter : ITrafficAI {
    explicit TrafficStarter(UCOM::Object* owner) : ITrafficAI(owner) {}
    void StartTraffic(float speed) override { starts.push_back(speed); }
    std::vector<float> starts;
};

// A vehicle that keeps its driver class, out-of-view time, model and speed, and is put on the
// ground where asked.
struct TrafficVehicle : aitest::Vehicle {
    using aitest::Vehicle::Vehicle;
    void SetDriverClass(int d) override { driverClass = d; }
    float GetHiddenTime() const override { return hidden; }
    uint32_t GetVehicleKey() const override { return model; }
    bool IsActive() const override { return ai != nullptr && static_cast<TrafficCarAI*>(ai)->active; }
    bool IsLoading() const override { return loading; }
    bool SetVehicleOnGround(const bVector3& p, const bVector3&, bool) override
    {
        if (IRigidBody* b = simable != nullptr ? simable->GetRigidBody() : nullptr)
            b->SetPosition(p);
        ++groundPlacements;
        return true;
    }
    float hidden = 0.0f;
    uint32_t model = 0;
    bool loading = false;
    int groundPlacements = 0;
};

// A traffic car the factory hands out (inactive until placed).
struct TrafficCar : aitest::CarOf<aitest::Body, TrafficVehicle> {
    explicit TrafficCar(uint32_t model, const bVector3& at, bool trafficAI = true)
        : ai(Table(), &vehicle, &body), starter(trafficAI ? std::make_unique<TrafficStarter>(Table()) : nullptr)
    {
        vehicle.model = model;
        vehicle.ai = &ai;
        vehicle.driverClass = 1;
        body.position = at;
    }
    TrafficCarAI ai;
    std::unique_ptr<TrafficStarter> starter;
};

// The vehicle factory: each update it collects the dealers' orders and fills them with a new
// traffic car at `deliverAt`, unless it holds orders or is told to fail the next ones. Every car
// is on loan from its delivery until it is returned; a second return is recorded as a fault.
class TrafficFactory final : public aitest::OrderFactory {
public:
    TrafficCar* CarOf(const IVehicle* v)
    {
        for (auto& c : made)
            if (&c->vehicle == v)
                return c.get();
        return nullptr;
    }
    bool IsOnLoan(const IVehicle* v) const { return onLoan.count(const_cast<IVehicle*>(v)) != 0; }

    std::vector<std::unique_ptr<TrafficCar>> made;
    std::set<IVehicle*> onLoan;
    std::vector<IVehicle*> returned;
    std::vector<uint32_t> orderFlags;
    std::vector<int> driverClasses;
    int doubleReturns = 0;
    bVector3 deliverAt{0.0f, 0.0f, 0.0f};
    bool withTrafficAI = true;

    int dirtyReturns = 0; // cars handed back still in a pattern
    size_t reuses = 0;

private:
    void Ordered(const VehicleOrder& o) override
    {
        orderFlags.push_back(o.params.creationFlags);
        driverClasses.push_back(int(o.params.driverClass));
    }
    IVehicle* Fill(VehicleOrder& o) override { return Lend(o.params.modelKey); }
    // A returned car of the model is lent again (as the factory's cache does), else a new one.
    IVehicle* Lend(uint32_t model)
    {
        for (auto& c : made) {
            if (c->vehicle.model != model || onLoan.count(&c->vehicle) != 0)
                continue;
            if (c->ai.pattern != nullptr)
                ++dirtyReturns;
            c->ai.active = false;
            c->ai.activeTime = 0.0f;
            c->ai.pattern = nullptr;
            c->vehicle.hidden = 0.0f;
            c->vehicle.driverClass = 1;
            c->body.position = deliverAt;
            onLoan.insert(&c->vehicle);
            ++reuses;
            return &c->vehicle;
        }
        made.push_back(std::make_unique<TrafficCar>(model, deliverAt, withTrafficAI));
        onLoan.insert(&made.back()->vehicle);
        return &made.back()->vehicle;
    }
    void OnReturned(IVehicle* v) override
    {
        if (v == nullptr)
            return;
        if (onLoan.erase(v) == 0)
            ++doubleReturns;
        returned.push_back(v);
    }
};

// The surveyor: answers its navigator (placed on the road network when one is loaded and a point
// is given) while `answers`, recording each question.
class TrafficSurveyor final : public AISurveyor {
public:
    struct Ask {
        int kind;
        float distance;
    };
    WRoadNav* GetSpawnNav(int kind, float distance) override
    {
        asks.push_back(Ask{kind, distance});
        if (!answers)
            return nullptr;
        if (!points.empty()) {
            const bVector3 p = points[next++ % points.size()];
            mNav.PlaceAtPoint(p, heading, false, 1.0f);
        }
        return &mNav;
    }
    void Reset() override { ++resets; }
    float GetMinSpawnDistance() const override { return 195.0f; }
    std::vector<Ask> asks;
    std::vector<bVector3> points;
    size_t next = 0;
    bVector3 heading{0.0f, 0.0f, 1.0f};
    bool answers = true;
    int resets = 0;
};

// A highway pattern whose head lies at `head`, tail `length` metres behind along -heading, slots
// 4 m apart down the trail and lanes 3.5 m apart; it ages and moves with Update. Live patterns
// are listed in `live`; Release lets the cars go and deletes it.
class TrafficTestPattern final : public ITrafficPattern {
public:
    TrafficTestPattern(std::set<ITrafficPattern*>* live, const bVector3& head, const bVector3& heading)
        : live(live), head(head), heading(heading)
    {
        live->insert(this);
    }
    ~TrafficTestPattern() override { live->erase(this); }
    void Release() override
    {
        for (IVehicle* v : std::vector<IVehicle*>(vehicles))
            if (IVehicleAI* ai = v->GetVehicleAI())
                ai->LeavePattern(false);
        vehicles.clear();
        delete this;
    }
    void Update(float dt) override
    {
        age += dt;
        head = head + heading * (speed * dt);
    }
    WRoadNav* GetNav() override { return nullptr; }
    bVector3 GetHeadPosition() const override { return head; }
    bVector3 GetTailPosition() const override { return head - heading * length; }
    bVector3 GetHeadHeading() const override { return heading; }
    bVector3 GetSlotPosition(int lane, int index) const override
    {
        const bVector3 right{heading.z, 0.0f, -heading.x};
        return head - heading * (4.0f * float(index)) + right * (3.5f * float(lane));
    }
    bVector3 GetSlotHeading(int, int) const override { return heading; }
    bool IsSlotReversed(int) const override { return false; }
    float GetAge() const override { return age; }
    int GetLaneCountAt(int) const override { return lanes; }
    int GetSlotTotal() const override { return slotTotal; }
    bool IsSlotInTransit(int, int) const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    void CheckVehicle(IVehicleAI*) override {}
    void RemoveVehicle(IVehicle* v) override
    {
        auto it = std::find(vehicles.begin(), vehicles.end(), v);
        if (it == vehicles.end())
            ++strayRemovals;
        else
            vehicles.erase(it);
    }
    void AddVehicle(IVehicle* v) override { vehicles.push_back(v); }
    int GetSlotSegment(int) const override { return -1; }

    std::set<ITrafficPattern*>* live;
    bVector3 head, heading;
    float length = 120.0f;
    float age = 0.0f;
    float speed = 25.0f;
    int lanes = 4;
    int slotTotal = 30;
    std::vector<IVehicle*> vehicles;
    int strayRemovals = 0;
};

// The game status's traffic settings and states, recording what the manager asks.
struct TrafficGameStatus : IGameStatus {
    int GetGameState() override
    {
        ++stateAsks;
        return gameState;
    }
    int GetGameSubState() override { return subState; }
    uint32_t GetTrafficDensity() const override { return density; }
    uint32_t GetMissionTrafficPattern() const override { return missionPattern; }
    uint32_t GetHighwayPattern() const override { return sequence; }
    uint32_t GetHighwayCount() const override { return difficulty; }
    int gameState = 0, subState = 0;
    uint32_t density = 100;
    uint32_t missionPattern = 0, sequence = 0, difficulty = 0;
    int stateAsks = 0;
};

struct TrafficGameplay : IGameplay {
    IGameStatus* GameStatus() override { return status; }
    IRaceStatus* RaceStatus() override { return race; }
    IGameStatus* status = nullptr;
    IRaceStatus* race = nullptr; // a race runs while set
};

// The cop manager as the density step asks it; installed for the scope.
struct TrafficCops : ICopMgr {
    TrafficCops() : previous(ICopMgr::Instance()) { ICopMgr::SetInstance(this); }
    ~TrafficCops() override { ICopMgr::SetInstance(previous); }
    TrafficCops(const TrafficCops&) = delete;
    TrafficCops& operator=(const TrafficCops&) = delete;
    bool IsPursuitActive() override { return pursuit; }
    ICopMgr* previous;
    bool pursuit = false;
};

struct TrafficOnline : IOnline {
    bool IsGameActive() override { return active; }
    bool active = false;
};

// World zones (rectangles on the map, (z, -x) of a world position) of types 9 and 15, recording
// every zone question; the track counts as loaded everywhere while `loaded`.
struct TrafficWorld : IRenderWorld {
    struct Zone {
        WorldZone zone;
        float x0, x1, y0, y1;
    };
    struct Asked {
        float x, y;
        int32_t type;
    };
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override
    {
        asked.push_back(Asked{x, y, type});
        bool passed = previous == nullptr;
        for (const Zone& z : zones) {
            if (!passed) {
                passed = &z.zone == previous;
                continue;
            }
            if (z.zone.type == type && x >= z.x0 && x <= z.x1 && y >= z.y0 && y <= z.y1)
                return &z.zone;
        }
        return nullptr;
    }
    int32_t FindVisibleSection(float, float) override { return loaded ? 1 : -1; }
    bool FindStreamingSection(int32_t, int32_t* state) override
    {
        *state = 4;
        return true;
    }
    // A zone over the world rectangle x in [xa, xb], z in [za, zb].
    void AddZone(int32_t type, uint32_t nameKey, float xa, float xb, float za, float zb)
    {
        Zone z;
        z.zone.type = type;
        z.zone.nameKey = nameKey;
        z.x0 = za, z.x1 = zb, z.y0 = -xb, z.y1 = -xa;
        zones.push_back(z);
    }
    std::list<Zone> zones;
    std::vector<Asked> asked;
    bool loaded = true;
};

// The player's car: a body at a place with a velocity (the vehicle's forward speed follows it
// along +z unless set), a gearbox, the first local player and the first player vehicle.
struct TrafficPlayer {
    TrafficPlayer() : gearbox(car.Table()), player(&car)
    {
        car.vehicle.active = true;
        car.vehicle.driverClass = 0;
        VehicleList::Add(VEHICLE_LIST_HUMANS, &car.vehicle);
    }
    ~TrafficPlayer() { VehicleList::Remove(VEHICLE_LIST_HUMANS, &car.vehicle); }
    TrafficPlayer(const TrafficPlayer&) = delete;
    TrafficPlayer& operator=(const TrafficPlayer&) = delete;
    // At `p` moving along +z at `speed` (negative: backwards, the car facing +z).
    void Set(const bVector3& p, float speed)
    {
        car.body.position = p;
        car.body.velocity = bVector3{0.0f, 0.0f, speed};
        car.body.forward = bVector3{0.0f, 0.0f, 1.0f};
        car.vehicle.speed = speed;
    }
    aitest::Car car;
    aitest::Gearbox gearbox;
    coptest::LocalPlayer player;
};

// The records: the traffic set given (the demo's by default) in the vault "db".
inline std::vector<uint8_t> TrafficPack(const nrtools::DemoTrafficSet& set)
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}};
    for (const auto& t : nrtools::DemoTrafficTypes())
        types.push_back(t);
    w.AddDatabase(16, 64, types);
    nrtools::AddDemoTrafficData(w, set);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// Every "MSetTrafficSpeed" sent to "AIAction".
struct TrafficInbox : aitest::PortInbox {
    TrafficInbox() : PortInbox({MSetTrafficSpeed::kType}, {AITrafficKeys::kPortAIAction}) {}
};

// The world of a manager test: events, records, gameplay and game status, the online layer, the
// cop manager, the world zones, the factory, the surveyor, the inbox and the manager itself; taken
// down in order at the end. Highway patterns come from `MakePattern` (at the player, along +z).
class TrafficScope {
public:
    explicit TrafficScope(const nrtools::DemoTrafficSet& set = nrtools::DemoTraffic(), bool records = true)
        : gameplaySeam(&gameplay), onlineSeam(&online), worldSeam(&world)
    {
        gameplay.status = &status;
        if (records) {
            pack = TrafficPack(set);
            loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
            EXPECT_TRUE(loaded) << Attrib::GetLastVaultError();
        }
        bSetRandomSeed(4321);
        manager = AITrafficManager::Create();
        EXPECT_NE(manager, nullptr);
        if (manager != nullptr) {
            manager->MutableHooks().surveyor = &surveyor;
            manager->MutableHooks().makePattern = [this](const bVector3& p, const bVector3& h) -> ITrafficPattern* {
                if (!makesPatterns)
                    return nullptr;
                auto* pattern = new TrafficTestPattern(&livePatterns, p + h * patternLead, oncomingPatterns ? h * -1.0f : h);
                pattern->lanes = patternLanes;
                made.push_back(pattern);
                return pattern;
            };
            manager->MutableHooks().probeRoad = [this](const bVector3&, const bVector3&) { return road; };
        }
    }
    ~TrafficScope()
    {
        if (manager != nullptr) {
            manager->Flush(0x8);
            delete manager;
        }
        Sim::Activity::Garbage().Flush();
        inbox.reset();
        if (loaded) {
            EXPECT_TRUE(attribtest::UnloadDbVault());
        }
    }
    TrafficScope(const TrafficScope&) = delete;
    TrafficScope& operator=(const TrafficScope&) = delete;

    // One tick: the factory's delivery round, then the three tasks in their order (the pattern
    // task, the main task, the spawn task); every placed car's activation clock runs on.
    void Step(float dt = 1.0f / 15.0f)
    {
        factory.Update();
        manager->UpdatePatterns(dt);
        manager->Update(dt);
        manager->ServeSpawnRequests();
        for (auto& c : factory.made)
            if (c->ai.active)
                c->ai.activeTime += dt;
    }
    AITrafficManager::Fields& F() { return manager->MutableData(); }
    TrafficCar* Car(const IVehicle* v) { return factory.CarOf(v); }
    // A delivered car placed by the manager, fresh from the factory (for tests of removal).
    TrafficCar* Placed(const bVector3& at, float activeFor, float hidden)
    {
        factory.made.push_back(std::make_unique<TrafficCar>(Key("trf_car_stw_83"), at));
        TrafficCar* car = factory.made.back().get();
        factory.onLoan.insert(&car->vehicle);
        // On loan through the manager's dealer, as a served request leaves it.
        VehicleOrder order;
        order.serial = -int(factory.made.size());
        order.state = VehicleOrder::kFinished;
        order.status = VehicleOrder::kReady;
        order.dealer = manager;
        order.vehicle = &car->vehicle;
        manager->Orders().push_back(order);
        EXPECT_TRUE(manager->Attach(&car->vehicle));
        car->ai.active = true;
        car->ai.activeTime = activeFor;
        car->vehicle.hidden = hidden;
        return car;
    }

    aitest::Events events;
    std::unique_ptr<TrafficInbox> inbox = std::make_unique<TrafficInbox>();
    TrafficGameStatus status;
    TrafficGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam;
    TrafficOnline online;
    ScopedSeam<IOnline> onlineSeam;
    TrafficWorld world;
    ScopedSeam<IRenderWorld> worldSeam;
    TrafficCops cops;
    TrafficFactory factory;
    TrafficSurveyor surveyor;
    std::set<ITrafficPattern*> livePatterns;
    std::vector<ITrafficPattern*> made;
    bool makesPatterns = true;
    float patternLead = 150.0f;
    bool oncomingPatterns = false; // made facing the player
    int patternLanes = 4;
    AITrafficManager::HighwayRoad road{true, 3, false};
    std::vector<uint8_t> pack;
    bool loaded = false;
    AITrafficManager* manager = nullptr;
};

} // namespace tmtest
