#include "game/vehicle/ResetCar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CarTuningFixture.h"
#include "game/core/UCrc32.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/engine/sim/SimTask.h"
#include "game/world/WWorldRay.h"

namespace {

using CarTuningFixture::TestCar;

struct Vehicle : IVehicle {
    explicit Vehicle(UCOM::Object* o) : IVehicle(o) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    bool SetVehicleOnGround(const bVector3& position, const bVector3& direction, bool reset) override
    {
        EXPECT_TRUE(reset);
        placed.push_back(position);
        (void)direction;
        return placeOk;
    }
    WWorldPos* GetWorldPos() override { return &tracker; }
    int driverClass = 3;
    bool placeOk = true;
    WWorldPos tracker; // over known ground while it has a face
    std::vector<bVector3> placed;
};

struct Body : IRigidBody {
    explicit Body(UCOM::Object* o) : IRigidBody(o) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 2}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetUpVector(bVector3* out) const override { *out = up; }
    bVector3 position{0, 0, 0};
    bVector3 up{0, 1, 0};
};

// Wheels stand on a known surface unless listed as on the default one.
struct Wheels : IChassis {
    explicit Wheels(UCOM::Object* o) : IChassis(o) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    int GetNumWheelsOnGround() const override { return onGround; }
    const Attrib::Collection* GetWheelSurfaceCollection(int wheel) const override
    {
        return wheel < onDefault ? defaultSurface : reinterpret_cast<const Attrib::Collection*>(this);
    }
    int onGround = 4;
    int onDefault = 0;
    // What a wheel on the default surface names: none, or the bound default surface.
    const Attrib::Collection* defaultSurface = nullptr;
};

struct Collision : ICollisionBody {
    explicit Collision(UCOM::Object* o) : ICollisionBody(o) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    bool IsInWorld() const override { return true; }
    void GetGroundNormal(bVector3* out) const override { *out = bVector3{0, 1, 0}; }
};

struct VehicleBody : IRBVehicle {
    explicit VehicleBody(UCOM::Object* o) : IRBVehicle(o) {}
    void SetSpeedBreakerMass(float) override {}
    void EnableObjectCollisions(bool) override {}
    bool ObjectCollisionsEnabled() const override { return true; }
    void SetTimedMode(int mode, float seconds) override
    {
        window = mode != 0 && seconds > 0.0f;
        calls.push_back({float(mode), seconds});
    }
    void SetSpeedBreakerImmunity(bool) override {}
    bool IsTimedModeActive() const override { return window; }
    bool window = false;
    std::vector<std::pair<float, float>> calls;
};

class ResetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        car = new TestCar;
        table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        vehicle = std::make_unique<Vehicle>(table);
        body = std::make_unique<Body>(table);
        wheels = std::make_unique<Wheels>(table);
        collision = std::make_unique<Collision>(table);
        rb = std::make_unique<VehicleBody>(table);
        car->PhysicsObject::OnBehaviorChange(GetBehaviorMechanics().rigidBody);
        vehicle->tracker.SetFace(bVector3{-1000, 0, -1000}, bVector3{1000, 0, -1000}, bVector3{0, 0, 1000}, bVector3{0, 1, 0});
        static const BehaviorCustomParams custom{};
        reset.reset(Behavior::Factory::CreateInstance(UCrc32::HashString("ResetCar"),
                                                      BehaviorParams{custom, car, implementation, GetBehaviorMechanics().reset}));
        r = dynamic_cast<ResetCar*>(reset.get());
        ASSERT_NE(r, nullptr);
    }
    void TearDown() override
    {
        reset.reset();
        rb.reset();
        collision.reset();
        wheels.reset();
        body.reset();
        vehicle.reset();
        car->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
    }
    void DriveTo(float z)
    {
        body->position = bVector3{0.0f, 0.0f, z};
        r->Update(1.0f / 60.0f);
    }

    const uint32_t implementation = 0;
    TestCar* car = nullptr;
    UCOM::Object* table = nullptr;
    std::unique_ptr<Vehicle> vehicle;
    std::unique_ptr<Body> body;
    std::unique_ptr<Wheels> wheels;
    std::unique_ptr<Collision> collision;
    std::unique_ptr<VehicleBody> rb;
    std::unique_ptr<Behavior> reset;
    ResetCar* r = nullptr;
};

} // namespace

TEST_F(ResetFixture, PlacesAreSavedTwoMetresApartInARingOfFour)
{
    DriveTo(0.0f);
    EXPECT_EQ(r->GetCount(), 1);
    DriveTo(1.9f); // closer than 2 m to the newest
    EXPECT_EQ(r->GetCount(), 1);
    DriveTo(2.0f);
    DriveTo(4.0f);
    DriveTo(6.0f);
    EXPECT_EQ(r->GetCount(), 4);
    EXPECT_EQ(r->GetPoint(0).position.z, 0.0f);
    DriveTo(8.0f); // the fifth overwrites the oldest
    EXPECT_EQ(r->GetCount(), 4);
    EXPECT_EQ(r->GetPoint(0).position.z, 2.0f);
    EXPECT_EQ(r->GetNewest().position.z, 8.0f);
    EXPECT_EQ(r->GetNewest().road, 1);
    // Not with a wheel in the air.
    wheels->onGround = 3;
    DriveTo(20.0f);
    EXPECT_EQ(r->GetNewest().position.z, 8.0f);
}

TEST_F(ResetFixture, AResetUsesTheOldestPlaceAndKeepsOnlyIt)
{
    for (float z : {0.0f, 3.0f, 6.0f})
        DriveTo(z);
    ASSERT_TRUE(r->ResetVehicle(false));
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_EQ(vehicle->placed[0].z, 0.0f);
    EXPECT_EQ(r->GetCount(), 1);
    EXPECT_EQ(r->GetNewest().position.z, 0.0f);
    ASSERT_EQ(rb->calls.size(), 1u);
    EXPECT_EQ(rb->calls[0], (std::pair<float, float>{2.0f, 2.0f}));
    // A manual reset while the no-collide window is open is refused.
    EXPECT_FALSE(r->ResetVehicle(true));
    EXPECT_EQ(vehicle->placed.size(), 1u);
    rb->window = false;
    EXPECT_TRUE(r->ResetVehicle(true));
    EXPECT_EQ(rb->calls.back(), (std::pair<float, float>{1.0f, 2.0f}));
    // A failed placement keeps the history.
    vehicle->placeOk = false;
    r->SetResetPoint(bVector3{5, 0, 5}, bVector3{0, 0, 1});
    rb->window = false;
    EXPECT_FALSE(r->ResetVehicle(true));
    EXPECT_EQ(r->GetCount(), 1);
    r->ClearResetPoints();
    EXPECT_FALSE(r->HasResetPoint());
    EXPECT_FALSE(r->ResetVehicle(false));
}

TEST_F(ResetFixture, AStuckLocalCarIsResetAfterFourSeconds)
{
    struct Case {
        int driverClass;
        bool reset;
    };
    for (const Case c : {Case{3, true}, Case{0, true}, Case{6, false}, Case{8, false}}) {
        vehicle->driverClass = c.driverClass;
        vehicle->placed.clear();
        wheels->onGround = 4;
        body->up = bVector3{0, 1, 0};
        r->Reset();
        DriveTo(0.0f);
        ASSERT_EQ(r->GetCount(), 1);
        wheels->onGround = 0;
        body->up = bVector3{0, -1, 0}; // on its roof
        for (int i = 0; i < 230; ++i) // 3.83 s
            DriveTo(10.0f);
        EXPECT_TRUE(vehicle->placed.empty()) << c.driverClass;
        for (int i = 0; i < 20; ++i)
            DriveTo(10.0f);
        EXPECT_EQ(!vehicle->placed.empty(), c.reset) << c.driverClass;
    }
}

TEST_F(ResetFixture, TheHumansCarOffKnownGroundIsResetAtOnce)
{
    vehicle->driverClass = 0;
    DriveTo(0.0f);
    DriveTo(3.0f);
    vehicle->tracker = WWorldPos(); // off the world's known faces: the wheels decide
    wheels->onDefault = 1;          // one wheel on the default surface: still known ground
    DriveTo(6.0f);
    EXPECT_TRUE(vehicle->placed.empty());
    EXPECT_EQ(r->GetCount(), 2); // no place is saved off the known faces
    wheels->onDefault = 2;
    DriveTo(9.0f);
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_EQ(vehicle->placed[0].z, 0.0f);
    // A traffic car is not reset for that.
    vehicle->driverClass = 1;
    wheels->onDefault = 0;
    DriveTo(12.0f);
    wheels->onDefault = 4;
    DriveTo(15.0f);
    EXPECT_EQ(vehicle->placed.size(), 1u);
}

TEST_F(ResetFixture, WheelsNamingTheBoundDefaultSurfaceCountAsOffKnownGround)
{
    // With the surface class bound, a chassis names the "null" collection for a wheel on the
    // default surface rather than none; the reset must still see it.
    TestAttributeDatabase db;
    db.AddClass(SurfaceData::kClassKey, {{Attrib::StringToKey("grip"), 0}});
    db.AddCollection(SurfaceData::kClassKey, Attrib::StringToKey("null"));
    ASSERT_TRUE(SurfaceData::Init());
    ASSERT_NE(SurfaceData::Default().GetCollection(), nullptr);
    wheels->defaultSurface = SurfaceData::Default().GetCollection();
    vehicle->driverClass = 0;
    DriveTo(0.0f);
    DriveTo(3.0f);
    vehicle->tracker = WWorldPos();
    wheels->onDefault = 1;
    DriveTo(6.0f);
    EXPECT_TRUE(vehicle->placed.empty());
    wheels->onDefault = 2;
    DriveTo(9.0f);
    EXPECT_EQ(vehicle->placed.size(), 1u);
    SurfaceData::Shutdown();
}
