#pragma once
// The police helicopter as the game makes it, for the tests that run the cop manager headless: a
// physics object of the demo's police helicopter record whose flight model is made by the
// behaviour factory under "SimpleChopper" (flying by the demo's flight settings) and whose AI is
// made under "AIVehicleHelicopter". The test moves its body by the force the flight model puts on
// it against gravity, over whatever ground the world answers. Beside it: the police vehicle it
// and the police cars of the real AI share, and the record of the helicopter's pursuit (its
// height over the suspect and its distance from it, a sample a second) with what a test reads
// from it.
#include "demo/DemoCars.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/ai/AIVehicleHelicopter.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/SimpleChopper.h"
#include "tests/game/ai/AICopManagerTestSupport.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"
#include "tests/game/ai/AIPursuitTestSupport.h"
#include "tests/game/ai/AITestParts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace policeroadreal {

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

// The helicopter's body: moved by the forces put on it (its flight model's lift and drive; the
// world's gravity), kept level and turned about the vertical by the yaw rate it is given. Its
// frame is right, up, forward.
struct FlightBody : aitest::Body {
    explicit FlightBody(UCOM::Object* owner) : aitest::Body(owner)
    {
        halfExtents = bVector3{1.5f, 1.2f, 5.0f};
        flatFrame = true;
    }
    float GetMass() const override { return nrtools::kDemoHelicopterMass; }
    void AddForce(const bVector3& f) override { force = force + f; }
    void SetAngularVelocity(const bVector3& w) override { angular = w; }
    void GetAngularVelocity(bVector3* out) const override { *out = angular; }
    void GetMatrix(bMatrix4* out) const override
    {
        const bVector3 r = Right();
        *out = bMatrix4{{r.x, r.y, r.z, 0}, {0, 1, 0, 0}, {forward.x, forward.y, forward.z, 0}, {position.x, position.y, position.z, 1}};
    }
    void GetRightVector(bVector3* out) const override { *out = Right(); }
    void WorldToLocal(bVector3* v, bool translate) const override
    {
        bVector3 w = translate ? *v - position : *v;
        const bVector3 r = Right();
        *v = bVector3{w.x * r.x + w.y * r.y + w.z * r.z, w.y, w.x * forward.x + w.y * forward.y + w.z * forward.z};
    }
    void LocalToWorld(bVector3* v, bool translate) const override
    {
        const bVector3 r = Right();
        bVector3 w = r * v->x + bVector3{0.0f, v->y, 0.0f} + forward * v->z;
        *v = translate ? w + position : w;
    }
    void TranslateX(float d) override { position.x += d; }
    void TranslateY(float d) override { position.y += d; }
    void TranslateZ(float d) override { position.z += d; }
    float GetHorizontalSpeed() const override { return std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z); }
    // One step: the forces of the step and gravity change the velocity, which moves the body; the
    // yaw rate turns it.
    void Integrate(float dt, float gravity)
    {
        const float m = GetMass();
        velocity = velocity + (force * (1.0f / m) + bVector3{0.0f, gravity, 0.0f}) * dt;
        position = position + velocity * dt;
        const float a = angular.y * dt, c = std::cos(a), sn = std::sin(a);
        const bVector3 f{forward.x * c + forward.z * sn, 0.0f, -forward.x * sn + forward.z * c};
        const float l = std::sqrt(f.x * f.x + f.z * f.z);
        if (l > 1e-6f)
            forward = f * (1.0f / l);
        force = bVector3{0.0f, 0.0f, 0.0f};
    }
    bVector3 Right() const { return bVector3{forward.z, 0.0f, -forward.x}; }
    bVector3 force{0.0f, 0.0f, 0.0f}, angular{0.0f, 0.0f, 0.0f};
};

// The world's pull on the helicopter's body, as its flight model reads it to cancel it.
struct FlightGravity : ICollisionBody {
    explicit FlightGravity(UCOM::Object* owner) : ICollisionBody(owner) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    float GetGravity() const override { return nrtools::kDemoGravity; }
};

// The police helicopter the factory hands out: a physics object of the demo's police helicopter
// record, its flight model made under "SimpleChopper" and its AI under "AIVehicleHelicopter".
class RealHeli : public PhysicsObject {
public:
    explicit RealHeli(uint32_t model)
        : PhysicsObject(Attrib::FindCollection(Attrib::StringToKey("pvehicle"), Attrib::StringToKey(nrtools::kDemoCopHelicopter)),
                        kSimableVehicle, 0, 8),
          body(Table()), gravity(Table()), vehicle(Table(), this), damage(Table()), render(Table())
    {
        vehicle.body = &body;
        vehicle.key = model;
        vehicle.model = "cop_heli";
        vehicle.vehicleClass = UCrc32::HashString("CHOPPER");
        vehicle.driverClass = IVehicle::kDriverCop;
        static const BehaviorCustomParams custom{};
        const uint32_t flightKey = UCrc32::HashString("SimpleChopper");
        flightBehavior.reset(
            Behavior::Factory::CreateInstance(flightKey, BehaviorParams{custom, this, flightKey, GetBehaviorMechanics().engine}));
        flight = dynamic_cast<SimpleChopper*>(flightBehavior.get());
        const uint32_t key = UCrc32::HashString("AIVehicleHelicopter");
        Behavior* behavior = Behavior::Factory::CreateInstance(key, BehaviorParams{custom, this, key, GetBehaviorMechanics().ai});
        ai = dynamic_cast<AIVehicleHelicopter*>(behavior);
        if (ai == nullptr)
            delete behavior;
        vehicle.ai = ai;
        AITarget::RegisterTargetable(this);
    }
    ~RealHeli() override
    {
        AITarget::UnregisterTargetable(this);
        vehicle.ai = nullptr;
        delete ai;
        flightBehavior.reset();
    }
    RealHeli(const RealHeli&) = delete;
    RealHeli& operator=(const RealHeli&) = delete;
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    // One step of the flight: the AI's drive sets what the flight model wants, the flight model
    // puts its force on the body, the body moves.
    void Fly(float dt)
    {
        if (ai != nullptr)
            ai->OnTaskSimulate(dt);
        if (flight != nullptr)
            flight->OnTaskSimulate(dt);
        body.Integrate(dt, gravity.GetGravity());
    }

    FlightBody body;
    FlightGravity gravity;
    RealCopVehicle vehicle;
    putest::Damage damage;
    cmtest::CopRender render;
    std::unique_ptr<Behavior> flightBehavior;
    SimpleChopper* flight = nullptr;
    AIVehicleHelicopter* ai = nullptr;
    bool sees = false; // the AI's own sight of the player this tick
};

// The helicopter as a run's description of its police tells it: "; heli <goal> at (x, y, z)
// <speed> m/s" and whether it is active, pursuing and sees the suspect.
inline std::string DescribeHeli(const RealHeli& h)
{
    const char* goal = h.ai != nullptr && h.ai->GetGoalName() != nullptr ? h.ai->GetGoalName() : "-";
    char text[240];
    std::snprintf(text, sizeof text, "; heli %s at (%.1f, %.1f, %.1f) %.1f m/s%s%s%s", goal, double(h.body.position.x),
                  double(h.body.position.y), double(h.body.position.z), double(h.body.GetSpeed()),
                  h.vehicle.active ? " active" : "", h.ai != nullptr && h.ai->GetPursuit() != nullptr ? " pursuing" : "",
                  h.sees ? " sees" : "");
    return text;
}

// A second of the helicopter's pursuit: its height over the suspect's car, its distance from it
// in the ground plane, the goal its AI flies by, and where both were.
struct HeliSample {
    int tick;
    float above, distance;
    std::string goal;
    bVector3 heli, suspect;
};

// The helicopter's sample of this tick, taken while its AI is in a pursuit.
inline HeliSample SampleHeli(const RealHeli& heli, const bVector3& suspect, int tick)
{
    const bVector3& at = heli.body.position;
    const float dx = at.x - suspect.x, dz = at.z - suspect.z;
    const char* goal = heli.ai != nullptr ? heli.ai->GetGoalName() : nullptr;
    return HeliSample{tick, at.y - suspect.y, std::sqrt(dx * dx + dz * dz), goal != nullptr ? goal : "", at, suspect};
}

// The helicopter's band over the suspect: it holds 22 m over the road ahead of the suspect (35 m
// while farther than 100 m from it), so a sample 17-40 m over it is in the band; below 5 m it has
// dropped to the street (its clearance), above 45 m it climbs away.
constexpr float kHeliBandLow = 17.0f, kHeliBandHigh = 40.0f, kHeliFloor = 5.0f, kHeliCeiling = 45.0f;

// How far the demo's helicopter flies in a second at its top speed (given in mph).
constexpr float kHeliTopSpeed = nrtools::DemoChopperSpecs{}.maxSpeed * 0.44703f;

// What a run's samples show: whether the helicopter climbed into its band; from its first sample
// in the band on, how many seconds it flew, how many of them in the band, the lowest and highest
// it flew over the suspect, and how far the helicopter and the suspect went over the ground from
// second to second, and how far of the suspect's way a helicopter could keep with (each second
// at most what its top speed covers, the samples being 60 ticks of 1/60 s apart); the nearest it
// came to the suspect; the first second flown by another goal than `goal` (-1: none); the samples
// as "height/distance" a second.
struct HeliFlight {
    bool climbed = false;
    size_t flown = 0, inBand = 0;
    float lowest = 1e9f, highest = -1e9f, closest = 1e9f;
    float heliMetres = 0.0f, suspectMetres = 0.0f, keepableMetres = 0.0f;
    int offGoalTick = -1;
    std::string offGoal, text;
};
inline HeliFlight ReadHeliFlight(const std::vector<HeliSample>& samples, const char* goal = "AIGoalHeliPursuit")
{
    HeliFlight f;
    const HeliSample* last = nullptr;
    auto flat = [](const bVector3& a, const bVector3& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); };
    for (const HeliSample& s : samples) {
        f.text += " " + std::to_string(int(s.above)) + "/" + std::to_string(int(s.distance));
        if (f.offGoalTick < 0 && s.goal != goal)
            f.offGoalTick = s.tick, f.offGoal = s.goal;
        f.climbed = f.climbed || s.above >= kHeliBandLow;
        f.closest = std::min(f.closest, s.distance);
        if (!f.climbed)
            continue;
        ++f.flown;
        if (last != nullptr) {
            f.heliMetres += flat(s.heli, last->heli);
            const float driven = flat(s.suspect, last->suspect);
            f.suspectMetres += driven;
            f.keepableMetres += std::min(driven, kHeliTopSpeed * float(s.tick - last->tick) / 60.0f);
        }
        last = &s;
        f.inBand += s.above >= kHeliBandLow && s.above <= kHeliBandHigh ? 1 : 0;
        f.lowest = std::min(f.lowest, s.above);
        f.highest = std::max(f.highest, s.above);
    }
    return f;
}

} // namespace policeroadreal
