#pragma once
// Racing cars for the race action and goal tests: a test physics object with a level body, a
// vehicle that answers the demo player car's records (so the performance limits know its grip and
// its AI tuning), an engine with a nitrous tank and simple physics' moves applied to the body; a
// vehicle AI (wanting simple physics or not) whose think runs its goal. The scope loads the demo
// attribute vault, the small generated city and a running simulation, with flat ground at the
// roads' height.
#include "demo/DemoAttributes.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "game/world/public/IWorld.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace airacetest {

constexpr float kRaceDt = 1.0f / 60.0f;
constexpr float kRaceHalfHeight = 0.7f;

// Level ground at height 0 everywhere (the generated roads lie at 0).
struct RaceGround : IWorld {
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
};

struct RaceBody : aitest::Body {
    explicit RaceBody(UCOM::Object* owner) : aitest::Body(owner)
    {
        forward = bVector3{1.0f, 0.0f, 0.0f};
        halfExtents = bVector3{1.0f, kRaceHalfHeight, 2.2f};
        flatFrame = true;
    }
};

// The demo player car's vehicle record (bound once the vault is loaded); its speed is the body's
// along its facing; a racer.
struct RaceVehicle : aitest::Vehicle {
    RaceVehicle(UCOM::Object* owner, ISimable* simable, RaceBody* body)
        : aitest::Vehicle(owner, simable), body(body),
          attributes(Attrib::RefSpec(PhysicsSpecs::GetKeys().pvehicle, Attrib::StringToKey(nrtools::kDemoPlayerCar)),
                     nullptr)
    {
        driverClass = IVehicle::kDriverRacer;
    }
    const Attrib::Instance& GetAttributes() const override { return attributes; }
    float GetSpeed() const override { return bDot(body->velocity, body->forward); }
    bool IsWrecked() const override { return wrecked; }
    void SetControlSetting(int setting, int level) override
    {
        if (setting >= 0 && setting < 9)
            settings[setting] = level;
    }
    RaceBody* body;
    Attrib::Instance attributes;
    bool wrecked = false;
    int settings[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct RaceEngine : IEngine {
    explicit RaceEngine(UCOM::Object* owner) : IEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return nitrous; }
    bool HasNitrous() const override { return true; }
    bool IsNitrousBurning() const override { return burning; }
    float nitrous = 1.0f;
    bool burning = false;
};

class RaceCar : public CarTuningFixture::TestCar {
public:
    RaceCar() : body(Table()), vehicle(Table(), this, &body), engine(Table()), blend(Table(), &body, kRaceDt) {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    RaceBody body;
    RaceVehicle vehicle;
    RaceEngine engine;
    aitest::MovingBlend blend;
};

// A racing vehicle AI: its think runs the physics switch and its goal; the skill is the test's.
class RaceAI : public aitest::GoalAI {
public:
    RaceAI(const BehaviorParams& p, bool simple) : aitest::GoalAI(p, simple) {}
    const AISkill& GetSkill() const override { return skill; }
    AISkill skill;
};

// The vault, the city and the simulation; cars made on the city and ticked together.
class RaceScope {
public:
    RaceScope()
    {
        pack = nrtools::WriteDemoAttributesPack();
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        simtest::StartSimulation();
    }
    ~RaceScope()
    {
        cars.clear();
        ais.clear();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        city.reset();
        attribtest::UnloadDbVault();
    }
    RaceScope(const RaceScope&) = delete;
    RaceScope& operator=(const RaceScope&) = delete;

    // A car at `at` facing `heading`, its AI's top speed 50 m/s, in simple physics when asked; the
    // goal by name (none for null).
    RaceAI* AddCar(const bVector3& at, const bVector3& heading, bool simple, const char* goal)
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AIRaceTestVehicle");
        RaceCar* car = new RaceCar;
        car->body.position = at;
        car->body.forward = heading;
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        auto ai = std::make_unique<RaceAI>(params, simple);
        static constexpr float kTable[10] = {6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1};
        ai->SetPerformance(50.0f, kTable);
        car->vehicle.ai = ai.get();
        if (!simple)
            car->vehicle.state = 1;
        if (goal != nullptr)
            ai->SetGoal(UCrc32::HashString(goal));
        cars.push_back(car);
        ais.push_back(std::move(ai));
        return ais.back().get();
    }
    // One simulation tick (the thinks run every second tick), then every car's step.
    void Tick()
    {
        Sim::Tick(SimFrameRecord{});
        aitest::Events::Drain();
        for (auto& ai : ais)
            ai->OnTaskSimulate(kRaceDt);
    }

    aitest::Events events;
    RaceGround ground;
    ScopedSeam<IWorld> groundSeam{&ground};
    std::vector<uint8_t> pack;
    bool loaded = false;
    std::unique_ptr<aitest::SmallCityScope> city = std::make_unique<aitest::SmallCityScope>();
    std::vector<RaceCar*> cars; // owned by the physics object garbage
    std::vector<std::unique_ptr<RaceAI>> ais;
};

// How far a point lies outside the road nearest to it (0 when on it): across the nearest segment
// from its middle, less its widest lane's outer edge.
inline float RaceOffRoad(const bVector3& p)
{
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceAtPoint(p, bVector3{1, 0, 0}, true, 0.0f);
    if (!nav.IsValid())
        return 1e30f;
    const RoadSegment& segment = *WRoadNetwork::GetSegment(nav.GetSegment());
    float half = 0.0f;
    for (int end = 0; end < 2; ++end) {
        const RoadLaneProfile& lp = WRoadNetwork::GetEndProfile(segment, end);
        for (int l = 0; l < lp.Count(); ++l)
            half = std::fmax(half, std::fabs(RoadLaneProfile::LaneOffset(lp.lanes[l])) +
                                       0.5f * RoadLaneProfile::LaneWidth(lp.lanes[l]));
    }
    const bVector3 f = bUnitOrZero(nav.GetForward());
    const bVector3 d = p - nav.GetPosition();
    return std::fmax(0.0f, std::fabs(d.x * f.z - d.z * f.x) - half);
}

} // namespace airacetest
