// Thirty cars crossing four spike strips: every strip touches every car, whose four grounded
// wheels are tested against the strip's box each tick; the tyres are made whole again before each
// tick so that every wheel takes the full test. Reported per tick (four strip updates). No outside
// peer does this work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/core/UCrc32.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimModel.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/SimpleRigidBody.h"
#include "game/vehicle/SpikeStrip.h"
#include "tests/game/vehicle/SimpleBodyLoad.h"

namespace {

constexpr int kCars = 30;
constexpr int kStrips = 4;
constexpr float kDt = 1.0f / 60.0f;

// Usable in Car's member initialisers, because the PhysicsObject base is already constructed when
// the members are.
UCOM::Object* TableOf(PhysicsObject* o) { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(o)); }

// A tyre's state is 0 when whole and 1 when punctured. Puncturing it again leaves 1, so a wheel
// counts at most once per tick. The mask keeps the index within the array: wheel 5 maps to 1.
struct Tyres : ISpikeable {
    explicit Tyres(UCOM::Object* owner) : ISpikeable(owner) {}
    int GetTireState(int wheel) const override { return state[wheel & 3]; }
    void PunctureTire(int wheel) override { state[wheel & 3] = 1; }
    int state[4]{};
};

// Hands out pointers into its own array, so the centres written during setup are what callers read
// on every tick; nothing here moves them.
struct Wheels : IChassis {
    explicit Wheels(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int wheel) const override { return &centre[wheel & 3]; }
    void MatchSpeed(float, bool) override {}
    bool IsWheelOnGround(int) const override { return true; }
    float GetWheelRadius(int) const override { return 0.33f; }
    bVector3 centre[4]{};
};

class Car : public PhysicsObject {
public:
    Car() : PhysicsObject(nullptr, 1, 0, 4), tyres(TableOf(this)), wheels(TableOf(this)) {}
    void Update(float) override {}
    Tyres tyres;
    Wheels wheels;
};

// One instance serves all four strips. GetCollisionModel returns a pointer to its member, so the
// model must outlive the objects that refer to it.
struct StripModel : Sim::Model, CollisionGeometry::IBoundable {
    StripModel() : Sim::Model(nullptr, nullptr, 0, 2), IBoundable(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)))
    {
        // Half sizes: the strip is 12 wide in x, while the outermost wheel centres lie at x = -2.3
        // and 2.3.
        bounds.fHalfDimensions[0] = 6.0f, bounds.fHalfDimensions[1] = 0.05f, bounds.fHalfDimensions[2] = 0.3f;
    }
    const scgBounds* GetCollisionModel() const override { return &bounds; }
    scgBounds bounds{};
};

class StripObject : public PhysicsObject {
public:
    StripObject() : PhysicsObject(nullptr, 2, 0, 4) {}
    void Update(float) override {}
    IModel* GetModel() override { return model; }
    // Not owned, and null until the benchmark sets it.
    IModel* model = nullptr;
};

SimpleRigidBody* AddBody(PhysicsObject* owner, const bVector3& at, float radius)
{
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return LoadRestingSimpleBody(owner, at, identity, radius, 1000.0f);
}

void BM_SpikeStripTick(benchmark::State& state)
{
    StripModel model;
    std::vector<Car*> cars;
    std::vector<int> carSlots;
    // Cars in two lanes of fifteen, the strips across both lanes under their wheels.
    for (int c = 0; c < kCars; ++c) {
        cars.push_back(new Car());
        // Cars in a lane sit only 0.05 apart and overlap: the last pair is at z = 0.70. Nothing
        // steps them, so they stay where they are placed.
        const bVector3 at{(c % 2) * 3.0f - 1.5f, 0.5f, float(c / 2) * 0.05f};
        SimpleRigidBody* body = AddBody(cars.back(), at, 2.0f);
        if (body == nullptr) {
            state.SkipWithError("no simple-body slot for a car");
            // Leaves only the setup loop; the benchmark loop then runs no iterations, and the
            // cleanup at the end still kills the cars made so far.
            break;
        }
        // The contact call below takes the strip's plain index first, but the car's index with
        // kSimpleBit added.
        carSlots.push_back(body->GetIndex() + SimpleRigidBody::kSimpleBit);
        // Wheel centres at height 0.30 with radius 0.33 reach down to -0.03, below the strip
        // bodies at 0.02.
        const float x[4] = {-0.8f, 0.8f, -0.8f, 0.8f}, z[4] = {1.3f, 1.3f, -1.3f, -1.3f};
        for (int i = 0; i < 4; ++i)
            cars.back()->wheels.centre[i] = bVector3{at.x + x[i], 0.30f, at.z + z[i]};
    }
    std::vector<StripObject*> owners;
    std::vector<SpikeStrip*> strips;
    for (int s = 0; s < kStrips; ++s) {
        auto* owner = new StripObject();
        // Set before LoadBehavior, so that GetModel already returns the bounds' model while the
        // strip is being made.
        owner->model = &model;
        owners.push_back(owner);
        // Even strips lie at z = 1.3 and odd ones at -1.3, the front and rear wheel lines of the
        // first pair of cars.
        AddBody(owner, bVector3{0, 0.02f, s % 2 == 0 ? 1.3f : -1.3f}, 6.0f);
        auto* strip = dynamic_cast<SpikeStrip*>(owner->LoadBehavior(
            GetBehaviorMechanics().effects, UCrc32::HashString("SpikeStrip"), BehaviorCustomParams{}));
        if (strip == nullptr || strip->GetBody() == nullptr) {
            state.SkipWithError("strip not made");
            return;
        }
        strips.push_back(strip);
        // Registers 4 x 30 = 120 contacts once; the measured loop does not renew them.
        for (int slot : carSlots)
            SetSimpleBodyContact(strip->GetBody()->GetIndex(), slot);
    }
    int64_t punctures = 0;
    for (auto _ : state) {
        // This reset and the count after the strips run are inside the timed loop, so their cost
        // is part of the reported tick.
        for (Car* car : cars)
            for (int& t : car->tyres.state)
                t = 0;
        for (SpikeStrip* strip : strips)
            strip->OnTaskSimulate(kDt);
        // Counted after all four strips have run, so a tyre reached by two strips adds 1, and a
        // tick adds at most 120.
        for (Car* car : cars)
            for (int t : car->tyres.state)
                punctures += t;
        benchmark::ClobberMemory();
    }
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    state.counters["punctures_per_tick"] =
        benchmark::Counter(double(punctures) / double(std::max<int64_t>(state.iterations(), 1)));
    // Objects end through the collector.
    for (StripObject* owner : owners)
        owner->Kill();
    // Cars and strip owners come from plain new and are not deleted here; they are killed first
    // and collected below, while the shared model is still in scope.
    for (Car* car : cars)
        car->Kill();
    PhysicsObject::Garbage().DestroyAll();
}
BENCHMARK(BM_SpikeStripTick)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so a second file using this macro could not be linked into the same program.
BENCHMARK_MAIN();
