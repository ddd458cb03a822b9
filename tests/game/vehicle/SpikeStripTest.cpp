#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/vehicle/RigidBodyTestSupport.h"
#include "tests/game/vehicle/SimpleBodyLoad.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/sim/SimModel.h"
#include "game/physics/CollisionPrimitive.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/DamageVehicle.h"
#include "game/vehicle/SimpleRigidBody.h"
#include "game/vehicle/SpikeStrip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace rb_test {
namespace {

UCOM::Object* TableOf(PhysicsObject* o) { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(o)); }

bMatrix4 Yaw(float angle, const bVector3& at = {0, 0, 0})
{
    const float c = std::cos(angle), s = std::sin(angle);
    return bMatrix4{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {at.x, at.y, at.z, 1}};
}

// A racer's tyres: a state per tyre and every call recorded.
struct Tyres : ISpikeable {
    explicit Tyres(UCOM::Object* owner) : ISpikeable(owner) {}
    int GetTireState(int wheel) const override
    {
        highest = std::max(highest, wheel);
        return wheel >= 0 && wheel < 4 ? state[wheel] : 0;
    }
    void PunctureTire(int wheel) override
    {
        highest = std::max(highest, wheel);
        if (wheel >= 0 && wheel < 4)
            state[wheel] = 1;
        punctures.push_back(wheel);
    }
    int state[4]{0, 0, 0, 0};
    std::vector<int> punctures;
    mutable int highest = -1;
};

// A chassis as the strip reads it: wheel centres in world space, contact and radius per wheel.
struct Wheels : IChassis {
    explicit Wheels(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int wheel) const override { return &centre[std::clamp(wheel, 0, 5)]; }
    int GetNumWheels() const override { return count; }
    void MatchSpeed(float, bool) override {}
    bool IsWheelOnGround(int wheel) const override { return grounded[std::clamp(wheel, 0, 5)]; }
    float GetWheelRadius(int wheel) const override { return radius[std::clamp(wheel, 0, 5)]; }
    bVector3 centre[6]{};
    bool grounded[6]{true, true, true, true, true, true};
    float radius[6]{0.33f, 0.33f, 0.33f, 0.33f, 0.33f, 0.33f};
    int count = 4;
};

// A vehicle: its body, chassis and (for a racer) spikeable tyres.
class Car : public PhysicsObject {
public:
    explicit Car(bool spikeable) : PhysicsObject(nullptr, 1, 0, 4), wheels(TableOf(this))
    {
        if (spikeable)
            tyres = std::make_unique<Tyres>(TableOf(this));
    }
    void Update(float) override {}
    Wheels wheels;
    std::unique_ptr<Tyres> tyres;
};

// The strip's static model with its collision bounds.
struct StripModel : Sim::Model, CollisionGeometry::IBoundable {
    StripModel() : Sim::Model(nullptr, nullptr, 0, 2), IBoundable(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)))
    {
        bounds.fHalfDimensions[0] = 2.0f, bounds.fHalfDimensions[1] = 0.05f, bounds.fHalfDimensions[2] = 0.3f;
    }
    const scgBounds* GetCollisionModel() const override { return withBounds ? &bounds : nullptr; }
    scgBounds bounds{};
    bool withBounds = true;
};

// The triggerable model the strip hands itself back to.
struct Trigger : ITriggerableModel {
    explicit Trigger(UCOM::Object* owner) : ITriggerableModel(owner) {}
    void UpdateSmackTrigger(const bMatrix4& m, bool a) override { ++calls, matrix = m, arm = a; }
    int calls = 0;
    bMatrix4 matrix{};
    bool arm = false;
};

class StripObject : public PhysicsObject {
public:
    StripObject() : PhysicsObject(nullptr, 2, 0, 4), trigger(TableOf(this)) {}
    void Update(float) override {}
    IModel* GetModel() override { return model; }
    IModel* model = nullptr;
    Trigger trigger;
};

class SpikeStripTest : public WorldFixture {
protected:
    void TearDown() override
    {
        for (StripObject* s : strips)
            if (!s->IsDying())
                s->Kill();
        strips.clear();
        carSystems.clear();
        cars.clear();
        WorldFixture::TearDown();
    }
    // A strip at `at` turned by `yaw`, with its simple body first and the strip behaviour next.
    SpikeStrip* MakeStrip(const bVector3& at, float yaw = 0.0f, bool withModel = true)
    {
        auto* owner = new StripObject();
        strips.push_back(owner);
        if (withModel)
            owner->model = &model;
        LoadRestingSimpleBody(owner, at, Yaw(yaw), 2.0f, 10.0f);
        return dynamic_cast<SpikeStrip*>(
            owner->LoadBehavior(GetBehaviorMechanics().effects, UCrc32::HashString("SpikeStrip"), BehaviorCustomParams{}));
    }
    // A car whose body is a rigid-body system at `at`, turned by `yaw`, moving at `velocity`.
    Car* MakeCar(const bVector3& at, bool spikeable = true, float yaw = 0.0f, const bVector3& velocity = {0, 0, 0})
    {
        cars.push_back(std::make_unique<Car>(spikeable));
        Car* car = cars.back().get();
        creations.push_back(std::make_unique<Creation>());
        Creation& creation = *creations.back();
        creation.position = at;
        creation.linearVelocity = velocity;
        creation.orientation = Yaw(yaw);
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, car, kImplementation, GetBehaviorMechanics().rigidBody};
        carSystems.push_back(std::make_unique<RigidBodySystem>(params, creation.Block(), &specs));
        // Wheels at the car's corners (1.6 m track, 2.6 m wheelbase), their tyres a little
        // squashed under the car's weight.
        const bMatrix4 m = Yaw(yaw);
        const float x[4] = {-0.8f, 0.8f, -0.8f, 0.8f}, z[4] = {1.3f, 1.3f, -1.3f, -1.3f};
        for (int i = 0; i < 4; ++i)
            car->wheels.centre[i] = bVector3{at.x + x[i] * m.v0.x + z[i] * m.v2.x, 0.30f,
                                             at.z + x[i] * m.v0.z + z[i] * m.v2.z};
        return car;
    }
    int SlotOf(Car* car) const
    {
        for (size_t i = 0; i < cars.size(); ++i)
            if (cars[i].get() == car)
                return carSystems[i]->GetSlot();
        return -1;
    }
    static void Touch(SpikeStrip* strip, int combined)
    {
        SetSimpleBodyContact(strip->GetBody()->GetIndex(), combined);
    }

    StripModel model;
    RigidBodySpecs specs;
    std::vector<StripObject*> strips;
    std::vector<std::unique_ptr<Car>> cars;
    std::vector<std::unique_ptr<Creation>> creations;
    std::vector<std::unique_ptr<RigidBodySystem>> carSystems;
};

TEST_F(SpikeStripTest, RegisteredBehaviourFixesItsBodyFlags)
{
    SpikeStrip* strip = MakeStrip({0, 0.02f, 0});
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->GetBody(), nullptr);
    // The simple body starts with none of these; 0x20B cleared, 0x8001 set.
    const uint16_t flags = strip->GetBody()->GetFlags();
    EXPECT_EQ(flags & 0x20B, 0x001);
    EXPECT_EQ(flags & 0x8001, 0x8001);
    EXPECT_TRUE(strip->GetBody()->TestsSystems());
    EXPECT_FALSE(strip->GetBody()->TestsSimpleBodies());
    // A body flagged to move and rotate loses both when the body behaviour changes.
    strip->GetBody()->SetFlags(0, 0x20A);
    strip->OnBehaviorChange(GetBehaviorMechanics().rigidBody);
    EXPECT_EQ(strip->GetBody()->GetFlags() & 0x20B, 0x001);
}

// Wheels 0 and 1 (front) lie over a strip at z = 1.3; wheel 1 is in the air, so only 0 goes.
// A tyre already punctured is not asked again by the puncture.
TEST_F(SpikeStripTest, OnlyGroundedIntactWheelsOverTheStripArePunctured)
{
    SpikeStrip* strip = MakeStrip({0, 0.02f, 1.3f});
    Car* car = MakeCar({0, 0.5f, 0});
    car->wheels.grounded[1] = false;
    Touch(strip, SlotOf(car));
    strip->OnTaskSimulate(kDt);
    EXPECT_EQ(car->tyres->punctures, (std::vector<int>{0}));
    strip->OnTaskSimulate(kDt);
    EXPECT_EQ(car->tyres->punctures, (std::vector<int>{0}));
    car->wheels.grounded[1] = true;
    strip->OnTaskSimulate(kDt);
    EXPECT_EQ(car->tyres->punctures, (std::vector<int>{0, 1}));
    EXPECT_EQ(strips[0]->trigger.calls, 0);
}

TEST_F(SpikeStripTest, AnUntouchedStripRevertsToItsModelAndEndsAtOnce)
{
    SpikeStrip* strip = MakeStrip({4, 0.02f, 5}, 0.5f);
    strip->OnTaskSimulate(kDt);
    StripObject* owner = strips[0];
    EXPECT_EQ(owner->trigger.calls, 1);
    EXPECT_TRUE(owner->trigger.arm);
    bMatrix4 expected;
    owner->GetTransform(&expected);
    EXPECT_FLOAT_EQ(owner->trigger.matrix.v3.x, expected.v3.x);
    EXPECT_FLOAT_EQ(owner->trigger.matrix.v3.z, expected.v3.z);
    EXPECT_FLOAT_EQ(owner->trigger.matrix.v0.x, expected.v0.x);
    EXPECT_TRUE(owner->IsDying());
}

TEST_F(SpikeStripTest, ACarWithoutSpikeableTyresCrossesUnharmed)
{
    SpikeStrip* strip = MakeStrip({0, 0.02f, 1.3f});
    Car* traffic = MakeCar({0, 0.5f, 0}, false);
    Car* racer = MakeCar({0, 0.5f, 0});
    Touch(strip, SlotOf(traffic));
    Touch(strip, SlotOf(racer));
    strip->OnTaskSimulate(kDt);
    EXPECT_EQ(traffic->tyres, nullptr);
    EXPECT_EQ(racer->tyres->punctures, (std::vector<int>{0, 1}));
    EXPECT_FALSE(strips[0]->IsDying());
}

TEST_F(SpikeStripTest, TwoStripsPunctureDifferentWheelsOfOneCarInOneTick)
{
    SpikeStrip* front = MakeStrip({0, 0.02f, 1.3f});
    SpikeStrip* rear = MakeStrip({0, 0.02f, -1.3f});
    Car* car = MakeCar({0, 0.5f, 0});
    Touch(front, SlotOf(car));
    Touch(rear, SlotOf(car));
    front->OnTaskSimulate(kDt);
    rear->OnTaskSimulate(kDt);
    EXPECT_EQ(car->tyres->punctures, (std::vector<int>{0, 1, 2, 3}));
}

// A strip without its model or its collision bounds does nothing, not even revert.
TEST_F(SpikeStripTest, AStripWithoutModelOrBoundsDoesNothing)
{
    SpikeStrip* bare = MakeStrip({0, 0.02f, 1.3f}, 0.0f, false);
    Car* car = MakeCar({0, 0.5f, 0});
    Touch(bare, SlotOf(car));
    bare->OnTaskSimulate(kDt);
    EXPECT_TRUE(car->tyres->punctures.empty());
    model.withBounds = false; // and no loaded collision model has the model's key
    SpikeStrip* noBounds = MakeStrip({5, 0.02f, 1.3f});
    noBounds->OnTaskSimulate(kDt);
    EXPECT_EQ(strips[1]->trigger.calls, 0);
    EXPECT_FALSE(strips[1]->IsDying());
}

// Row bits naming empty slots find nothing; a chassis claiming six wheels has only four tyres
// tested; a body behind a simple-body bit is tested too.
TEST_F(SpikeStripTest, EmptySlotsGiveNothingAndTheWheelLoopStopsAtFourTyres)
{
    SpikeStrip* strip = MakeStrip({0, 0.02f, 1.3f});
    Car* car = MakeCar({0, 0.5f, 0});
    car->wheels.count = 6;
    car->wheels.centre[4] = car->wheels.centre[5] = bVector3{0, 0.30f, 1.3f};
    for (int n : {SlotOf(car), 0, 91, 92, 150, 187})
        if (n != strip->GetBody()->GetIndex() + SimpleRigidBody::kSimpleBit)
            Touch(strip, n);
    strip->OnTaskSimulate(kDt);
    EXPECT_EQ(car->tyres->punctures, (std::vector<int>{0, 1}));
    EXPECT_LE(car->tyres->highest, 3);
    PhysicsObject* owner = nullptr;
    EXPECT_EQ(SpikeStrip::BodyAt(188, &owner), nullptr);
    EXPECT_EQ(SpikeStrip::BodyAt(-1, &owner), nullptr);
    EXPECT_EQ(SpikeStrip::BodyAt(150, &owner), nullptr);
    EXPECT_EQ(owner, nullptr);
    // The strip's own simple body is found through its combined index.
    const int own = strip->GetBody()->GetIndex() + SimpleRigidBody::kSimpleBit;
    EXPECT_EQ(SpikeStrip::BodyAt(own, &owner), strip->GetBody());
    EXPECT_EQ(owner, strips[0]);
}

// A vehicle whose body is a simple body is found through its bit past the 92 system slots.
TEST_F(SpikeStripTest, AVehicleOnASimpleBodyIsTestedThroughItsCombinedIndex)
{
    SpikeStrip* strip = MakeStrip({0, 0.02f, -1.3f});
    auto* car = new Car(true);
    SimpleRigidBody* body = LoadRestingSimpleBody(car, {0, 0.5f, 0}, Yaw(0.0f), 2.0f, 1000.0f);
    ASSERT_NE(body, nullptr);
    const float x[4] = {-0.8f, 0.8f, -0.8f, 0.8f}, z[4] = {1.3f, 1.3f, -1.3f, -1.3f};
    for (int i = 0; i < 4; ++i)
        car->wheels.centre[i] = bVector3{x[i], 0.30f, z[i]};
    Touch(strip, body->GetIndex() + SimpleRigidBody::kSimpleBit);
    strip->OnTaskSimulate(kDt);
    EXPECT_EQ(car->tyres->punctures, (std::vector<int>{2, 3}));
    car->Kill();
}

// A seeded convoy with random poses, speeds, wheel contact and tyre states crossing one or two
// strips: each tick's punctures equal a brute-force test of every wheel box of every touching
// car against every strip box, strip by strip.
TEST_F(SpikeStripTest, SeededConvoyMatchesBruteForce)
{
    std::mt19937 rng(5017);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int punctured = 0;
    for (int round = 0; round < 12; ++round) {
        for (StripObject* s : strips)
            s->Kill();
        strips.clear();
        carSystems.clear();
        cars.clear();
        creations.clear();
        PhysicsObject::Garbage().DestroyAll();
        const int stripCount = 1 + round % 2;
        std::vector<SpikeStrip*> list;
        std::vector<bVector3> stripAt;
        std::vector<float> stripYaw;
        for (int s = 0; s < stripCount; ++s) {
            stripAt.push_back({u(rng) * 2.0f, 0.02f, s * 2.6f - 1.3f + u(rng) * 0.5f});
            stripYaw.push_back(u(rng) * 0.6f);
            list.push_back(MakeStrip(stripAt.back(), stripYaw.back()));
            ASSERT_NE(list.back(), nullptr);
        }
        std::vector<Car*> convoy;
        std::vector<bVector3> velocity;
        for (int c = 0; c < 8; ++c) {
            velocity.push_back({u(rng) * 3.0f, 0.0f, u(rng) * 40.0f});
            Car* car = MakeCar({u(rng) * 3.0f, 0.5f, u(rng) * 3.0f}, c != 5, u(rng) * 3.2f, velocity.back());
            for (int i = 0; i < 4; ++i) {
                car->wheels.grounded[i] = u(rng) > -0.6f;
                car->wheels.radius[i] = 0.25f + 0.1f * (u(rng) + 1.0f);
                if (car->tyres)
                    car->tyres->state[i] = u(rng) > 0.5f ? int(1 + (u(rng) > 0.0f)) : 0;
            }
            convoy.push_back(car);
            for (SpikeStrip* s : list)
                Touch(s, SlotOf(car));
        }
        // The expected punctures, strip by strip with the states each strip leaves.
        std::vector<std::vector<int>> expected(convoy.size());
        std::vector<std::array<int, 4>> states(convoy.size());
        for (size_t c = 0; c < convoy.size(); ++c)
            for (int i = 0; i < 4; ++i)
                states[c][i] = convoy[c]->tyres ? convoy[c]->tyres->state[i] : 0;
        for (int s = 0; s < stripCount; ++s) {
            Dynamics::CollisionPrimitive strip;
            const bMatrix4 sm = Yaw(stripYaw[s]);
            strip.Init(sm, stripAt[s], bVector3{2.0f, 0.05f, 0.3f}, 1, bVector3{0, 0, 0});
            for (size_t c = 0; c < convoy.size(); ++c) {
                if (!convoy[c]->tyres)
                    continue;
                bMatrix4 cm;
                carSystems[c]->GetMainPart()->GetMatrix(&cm);
                for (int i = 0; i < 4; ++i) {
                    if (!convoy[c]->wheels.grounded[i] || states[c][i] != 0)
                        continue;
                    const float r = convoy[c]->wheels.radius[i];
                    Dynamics::CollisionPrimitive wheel;
                    wheel.Init(cm, convoy[c]->wheels.centre[i], bVector3{0.15f, r, r}, 1, velocity[c] * kDt);
                    if (Dynamics::CollisionPrimitive::Collide(strip, wheel, &wheel)) {
                        expected[c].push_back(i);
                        states[c][i] = 1;
                    }
                }
            }
        }
        for (SpikeStrip* s : list)
            s->OnTaskSimulate(kDt);
        int total = 0;
        for (size_t c = 0; c < convoy.size(); ++c) {
            if (!convoy[c]->tyres)
                continue;
            EXPECT_EQ(convoy[c]->tyres->punctures, expected[c]) << "round " << round << " car " << c;
            total += int(expected[c].size());
        }
        punctured += total;
    }
    EXPECT_GT(punctured, 10);
}

// The tyre notices of the damage behaviours, as "punctured <wheel>" and "blown <wheel>".
struct TyreNotices : IDamageNotices {
    void TirePunctured(HSIMABLE, int wheel) override { log.push_back("punctured " + std::to_string(wheel)); }
    void TireBlown(HSIMABLE, int wheel) override { log.push_back("blown " + std::to_string(wheel)); }
    std::vector<std::string> log;
};

// The demo's vehicles meet a road block's spike strip with the damage behaviour their own records
// name: the police cars cross their block's strip whole (a police car's damage has no tyres to
// puncture, so a car chasing ahead of the suspect over its own block's strip neither slows nor
// calls the block's cars away after a burst), and so does the traffic; the racers' front tyres,
// the player's car's among them, are punctured and burst once deflated.
TEST_F(SpikeStripTest, TheDemosPoliceAndTrafficCrossTheStripWholeAndARacersTyresBurst)
{
    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack(); // read in place while the vault lives
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
    TyreNotices notices;
    IDamageNotices* const previous = IDamageNotices::Install(&notices);
    struct Case {
        std::string vehicle;
        const char* damage; // the damage behaviour the vehicle's record names
        std::vector<std::string> tyres; // what the strip and 0.2 s after it do to the tyres
    };
    const std::vector<std::string> burst = {"punctured 0", "punctured 1", "blown 0", "blown 1"};
    std::vector<Case> cases;
    for (const nrtools::DemoCarType* cop : nrtools::DemoCopCars())
        cases.push_back({cop->name, "DamageCopCar", {}});
    for (const char* traffic : nrtools::kDemoTrafficModels)
        cases.push_back({traffic, "DamageVehicle", {}});
    for (const nrtools::DemoCarType* racer : nrtools::DemoRacingCars())
        cases.push_back({racer->name, "DamageRacer", burst});
    ASSERT_GE(cases.size(), 3u + 4u + 8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        Attrib::Collection* record =
            Attrib::FindCollection(VehicleParams::PVehicleClassKey(), Attrib::StringToKey(c.vehicle.c_str()));
        ASSERT_NE(record, nullptr);
        const uint32_t damage = VehicleAttributes::Word(Attrib::Instance(record, nullptr), GetBehaviorMechanics().damage);
        EXPECT_EQ(damage, UCrc32::HashString(c.damage)) << "the record names another damage behaviour";
        // A strip across the road before the car; the car's front wheels stand on it.
        SpikeStrip* strip = MakeStrip({0, 0.02f, 1.3f});
        ASSERT_NE(strip, nullptr);
        Car* car = MakeCar({0, 0.5f, 0}, false);
        Behavior* behaviour = car->LoadBehavior(GetBehaviorMechanics().damage, damage, BehaviorCustomParams{});
        ASSERT_NE(behaviour, nullptr);
        notices.log.clear();
        Touch(strip, SlotOf(car));
        strip->OnTaskSimulate(kDt);
        for (int tick = 0; tick < 12; ++tick) // 0.2 s: longer than a punctured tyre takes to deflate
            behaviour->OnTaskSimulate(kDt);
        EXPECT_EQ(notices.log, c.tyres);
        ISpikeable* tyres = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(static_cast<ISimable*>(car)), &tyres);
        if (c.tyres.empty()) {
            EXPECT_EQ(tyres, nullptr) << "a car that crosses the strip whole has no tyres a strip can puncture";
        } else {
            ASSERT_NE(tyres, nullptr);
            EXPECT_EQ(tyres->CountBlownTires(), 2);
            for (int wheel = 0; wheel < 4; ++wheel)
                EXPECT_EQ(tyres->GetTireState(wheel), wheel < 2 ? 2 : 0) << wheel;
        }
        car->UnloadBehavior(GetBehaviorMechanics().damage);
        strips.back()->Kill();
        strips.pop_back();
    }
    IDamageNotices::Install(previous);
    EXPECT_TRUE(attribtest::UnloadDbVault());
}

} // namespace
} // namespace rb_test
