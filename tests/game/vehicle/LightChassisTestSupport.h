/*
 * Lets a chassis behavior run alone against doubles whose results a test can work out by hand. The
 * fixture installs the ground as the world, builds the tuning database and then the car; Build
 * creates the behavior under test on that car. A test runs the behavior, then reads the force and
 * torque sums from the body or calls Integrate to move it. Teardown releases the behavior before
 * the car and the database after both.
 */
#pragma once
// A car for the lighter chassis tests: a recording body that sums forces and torques and moves
// under them, a collision body in the world, a vehicle, the driver's controls, a gearbox, flat
// ground and a car_tuning record with the figures these chassis read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CarTuningFixture.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/public/IWorld.h"

namespace light_chassis_test {

using namespace CarTuningFixture;

constexpr float kDt = 1.0f / 60.0f;
// Shared by GetMass and Integrate, so the weight a chassis computes matches the gravity the body
// feels.
constexpr float kMass = 1200.0f;

// Speed is a stored number, not derived from Body's velocity; a test that needs the two to agree
// sets both.
struct Vehicle : IVehicle {
    explicit Vehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    ISimable* simable = nullptr;
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    bool IsWrecked() const override { return wrecked; }
    // Records the request and answers with placeResult, so both outcomes can be staged. The body
    // does not move.
    bool SetVehicleOnGround(const bVector3& p, const bVector3&, bool) override
    {
        placed = p;
        return placeResult;
    }
    float speed = 0.0f;
    int driverClass = 2;
    bool wrecked = false;
    bVector3 placed{0, 0, 0};
    bool placeResult = true;
};

// The gear is fixed at 2 and the torque is whatever the test puts in drive.
struct LightGearbox : ITransmission {
    explicit LightGearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return 2; }
    float GetDriveTorque() const override { return drive; }
    float GetTorqueSplit() const override { return 0.0f; }
    float drive = 0.0f;
};

struct CollisionBody : ICollisionBody {
    explicit CollisionBody(UCOM::Object* owner) : ICollisionBody(owner) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    bool IsInWorld() const override { return true; }
};

// A body with an identity orientation unless told otherwise; forces and torques accumulate
// until Integrate moves it (gravity included) and clears them.
struct Body : IRigidBody {
    explicit Body(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return kMass; }
    // Points at the live member, as do the velocity and accumulator getters: a caller that keeps
    // the pointer sees later changes.
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    // HeightFor uses the same 0.6 and adds 6 in, 0.1524 m, so a compression of 0.05 puts the body
    // at 0.7024. Change the two together.
    void GetDimensions(bVector3* out) const override { *out = bVector3{0.9f, 0.6f, 2.2f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3& w) override { spin = w; }
    void GetAngularVelocity(bVector3* out) const override { *out = spin; }
    // Impulses are dropped: they reach neither the velocity nor the accumulators.
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3& f) override { force.x += f.x, force.y += f.y, force.z += f.z; }
    void AddTorque(const bVector3& t) override { torque.x += t.x, torque.y += t.y, torque.z += t.z; }
    void AddForceAtPoint(const bVector3& f, const bVector3& p) override
    {
        AddForce(f);
        // The lever arm runs from position, not from the recorded centre. An upward force of 100
        // applied 1 m along +x adds 100 to torque.z.
        const bVector3 r{p.x - position.x, p.y - position.y, p.z - position.z};
        AddTorque(bVector3{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x});
    }
    void AddForceAndTorque(const bVector3& f, const bVector3& t) override { AddForce(f), AddTorque(t); }
    const bVector3* GetForceAccumulator() const override { return &force; }
    const bVector3* GetTorqueAccumulator() const override { return &torque; }
    void GetMatrix(bMatrix4* out) const override
    {
        *out = orientation;
        // Translation comes from position at the time of the call, so the matrix follows Integrate
        // without extra bookkeeping.
        out->v3 = bVector4{position.x, position.y, position.z, 1.0f};
    }
    void SetOrientation(const bMatrix4& m) override
    {
        orientation = m;
        // Dropping the incoming translation leaves position as the single source of where the body
        // is. The quaternion is a separate member and keeps its value.
        orientation.v3 = bVector4{0, 0, 0, 1};
    }
    void GetOrientation(bVector4* out) const override { *out = quaternion; }
    void LocalToWorld(bVector3* v, bool) const override
    {
        // Vectors are rows, so a local (0, 0, 1) comes out as v2. Only rotation is applied,
        // whatever the flag says.
        const bMatrix4& m = orientation;
        *v = bVector3{v->x * m.v0.x + v->y * m.v1.x + v->z * m.v2.x, v->x * m.v0.y + v->y * m.v1.y + v->z * m.v2.y,
                      v->x * m.v0.z + v->y * m.v1.z + v->z * m.v2.z};
    }
    void WorldToLocal(bVector3* v, bool) const override
    {
        // Dot products with the rows apply the transpose, which undoes LocalToWorld only while the
        // rows are orthonormal.
        const bMatrix4& m = orientation;
        *v = bVector3{v->x * m.v0.x + v->y * m.v0.y + v->z * m.v0.z, v->x * m.v1.x + v->y * m.v1.y + v->z * m.v1.z,
                      v->x * m.v2.x + v->y * m.v2.y + v->z * m.v2.z};
    }
    void GetInertia(bVector3* out) const override { *out = inertia; }
    void SetCenterOfMass(const bVector3& p) override { centre = p; }
    void TranslateY(float d) override { position.y += d; }
    // Moves the body by the accumulated force (and gravity); rotation is not integrated.
    void Integrate(float dt)
    {
        // Velocity is updated before position, so the new velocity already acts in this step. From
        // rest with no force, one step of 1/60 s gives -0.1635 m/s and a drop of about 0.0027 m.
        velocity.x += force.x / kMass * dt;
        velocity.y += (force.y / kMass - 9.81f) * dt;
        velocity.z += force.z / kMass * dt;
        position.x += velocity.x * dt, position.y += velocity.y * dt, position.z += velocity.z * dt;
        // Makes each force count for one step. Read the accumulators before Integrate, since they
        // are zero afterwards.
        Clear();
    }
    void Clear() { force = torque = bVector3{0, 0, 0}; }
    bVector3 position{0, 0, 0}, velocity{0, 0, 0}, spin{0, 0, 0};
    bVector3 force{0, 0, 0}, torque{0, 0, 0};
    bVector3 centre{0, 0, 0};
    bVector3 inertia{500, 2000, 600};
    bVector4 quaternion{0, 0, 0, 1};
    bMatrix4 orientation{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Flat ground at height 0 (or none).
struct Ground : IWorld {
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0, 1, 0};
        // Height and normal are written even when there is no ground, so the return value is what
        // tells the cases apart.
        return present;
    }
    // The face's surface key is `surface`.
    bool FindGroundSurface(const bVector3& point, float* height, bVector3* normal, uint32_t* surfaceKey) override
    {
        *surfaceKey = present ? surface : 0u;
        return FindGround(point, height, normal);
    }
    // Segments hit the ground where they cross height 0; the distance is metres from the start.
    bool CastSegment(int, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        // Starting at or above 0 and ending strictly below keeps the divisor in the distance
        // positive. Level and rising segments miss.
        if (!present || !(from.y >= 0.0f && to.y < 0.0f))
            return false;
        const bVector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
        hit->normal = bVector3{0, 1, 0};
        // The crossing fraction times the segment length: from (0, 2, 0) to (3, -2, 0) that is 2/4
        // of 5 m, so 2.5.
        hit->distance = from.y / (from.y - to.y) * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Counts hits; a segment that misses leaves it unchanged.
        ++casts;
        return true;
    }
    bool present = true;
    uint32_t surface = 0;
    int casts = 0;
};

// Paired figures are equal, and the four-number entries read as two points with the same y: {0,
// 50, 200, 50} is 50 throughout. Results therefore do not drift with a curve's input. The 6 in
// ride height is the one HeightFor assumes.
inline std::vector<TuningField> LightTuning()
{
    return {
        {"travel", {8, 8}},
        {"spring_rate", {150, 150}},
        {"spring_progression", {0, 0}},
        {"damper_knee_speed", {0, 0}},
        {"damper_digression", {0, 0}},
        {"track_width", {1.6f, 1.6f}},
        {"tire_width", {245, 245}},
        {"tire_aspect_ratio", {40, 40}},
        {"rim_size", {18, 18}},
        {"ride_height", {6, 6}},
        {"tire_friction", {1.0f, 1.0f}},
        {"tire_slide_friction", {0.5f, 0.5f}},
        {"antiroll_rate", {0, 50, 200, 50}},
        {"bump_damping", {0, 20, 200, 20}},
        {"rebound_damping", {0, 25, 200, 25}},
        {"tire_grip", {0, 1, 200, 1}},
        {"tire_grip_limit", {0, 1, 200, 1}},
        {"brake_torque", {0, 1000, 250, 1000}},
        {"handbrake_torque", {0, 800, 250, 800}},
        {"front_weight_bias", {0, 50, 200, 50}},
        {"ride_height_curve", {0, 0, 200, 0}},
        {"front_axle_z", {1.3f}},
        {"wheelbase", {2.6f}},
        {"torque_split", {0}},
        {"damper_force_limit", {10}},
    };
}

// The owner with its interfaces; `gearbox` adds a transmission.
struct Car {
    explicit Car(bool withGearbox = false)
        : object(new TestCar), owner(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(object))), vehicle(owner),
          input(owner), body(owner), collision(owner)
    {
        if (withGearbox)
            gearbox = std::make_unique<LightGearbox>(owner);
    }
    // Declared ahead of the doubles because members initialise in declaration order and each
    // double takes owner, which comes from object. Car does not delete this raw pointer.
    TestCar* object;
    UCOM::Object* owner;
    Vehicle vehicle;
    TestInput input;
    Body body;
    CollisionBody collision;
    // Stays null unless requested; the fixture requests it.
    std::unique_ptr<LightGearbox> gearbox;
};

class LightChassisFixture : public ::testing::Test {
protected:
    // Override to change figures. SetUp reads it once, so the override cannot depend on anything a
    // test body sets later.
    virtual std::vector<TuningField> Tuning() const { return LightTuning(); }
    void SetUp() override
    {
        // Install hands back the world it replaces, which TearDown needs to restore.
        previousWorld = Seam<IWorld>::Install(&ground);
        db = MakeCarTuningDatabase(Tuning());
        car = std::make_unique<Car>(true);
    }
    void TearDown() override
    {
        // The behavior was built with a pointer to the car's object, so it goes first. The physics
        // garbage, tasks and handle tables are then emptied so nothing carries into the next test,
        // with the database still present.
        behavior.reset();
        car.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
        // ground is a member of this fixture; left installed, it would dangle once the test object
        // is destroyed.
        Seam<IWorld>::Install(previousWorld);
    }
    // The fixture keeps ownership: the returned pointer is good until the next Build or TearDown.
    // It is null when the created behavior is not a B.
    template <class B>
    B* Build(const char* name, uint32_t mechanic)
    {
        // Static storage keeps it alive for as long as a behavior might refer to it.
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, car->object, UCrc32::HashString(name), mechanic};
        // The new behavior is created before reset destroys the old one, so on a second Build both
        // exist for a moment on the same car.
        behavior.reset(Behavior::Factory::CreateInstance(UCrc32::HashString(name), params));
        return dynamic_cast<B*>(behavior.get());
    }
    // The body's height where every wheel of 6 in ride height sits `compression` deep.
    static float HeightFor(float compression) { return 0.6f + 6.0f * 0.0254f - compression; }

    Ground ground;
    IWorld* previousWorld = nullptr;
    std::unique_ptr<TestAttributeDatabase> db;
    std::unique_ptr<Car> car;
    std::unique_ptr<Behavior> behavior;
};

} // namespace light_chassis_test
