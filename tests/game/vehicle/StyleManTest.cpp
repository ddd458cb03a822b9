#include "game/vehicle/StyleMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "CarTuningFixture.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsTick.h"

namespace {

using CarTuningFixture::TestCar;

// One tick of simulated time. Loop counts in the tests are seconds times 60, so 90 iterations make
// 1.5 s.
constexpr float kStyleDt = 1.0f / 60.0f;
// Taken from StyleMan itself, so that speeds written here in mph use the same conversion as the
// thresholds under test.
constexpr float kStyleMph = StyleMan::kMph;

// Tests write the fields directly and the next tick reads them. The driver class stays 0 for the
// player, while the tests set 1 for traffic and 2 for a cop. The slip angle is in turns, not
// degrees.
struct StyledVehicle : IVehicle {
    explicit StyledVehicle(UCOM::Object* o) : IVehicle(o) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    float GetAbsoluteSpeed() const override { return std::fabs(speed); }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    int GetActivationState() const override { return 1; }
    float GetSlipAngle() const override { return slip; }
    ISimable* simable = nullptr;
    float speed = 0.0f;
    int driverClass = 0;
    float slip = 0.0f;
};

// A body turned by `yaw` degrees about the vertical, standing at `position`.
struct StyledBody : IRigidBody {
    explicit StyledBody(UCOM::Object* o) : IRigidBody(o) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.7f, 2.4f}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    // Yaw 0 faces +z and yaw 90 faces +x, so for an unturned player an offset along x is purely
    // sideways.
    void GetForwardVector(bVector3* out) const override
    {
        const float a = yaw * 3.14159265f / 180.0f;
        *out = bVector3{std::sin(a), 0.0f, std::cos(a)};
    }
    // The rows are right, up, forward and position. The right row is the forward vector turned by
    // 90 degrees, (f.z, 0, -f.x), which keeps the matrix a pure rotation at every yaw.
    void GetMatrix(bMatrix4* out) const override
    {
        bVector3 f;
        GetForwardVector(&f);
        *out = bMatrix4{bVector4{f.z, 0, -f.x, 0}, bVector4{0, 1, 0, 0}, bVector4{f.x, 0, f.z, 0},
                        bVector4{position.x, position.y, position.z, 1}};
    }
    float yaw = 0.0f;
    bVector3 position{0, 0, 0};
};

// The chassis, which also computes the car's drafting.
struct StyledWheels : IChassis, IDrafter {
    explicit StyledWheels(UCOM::Object* o) : IChassis(o) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    int GetNumWheelsOnGround() const override { return onGround; }
    void UpdateZone() override {}
    ISimable* GetSimable() override { return nullptr; }
    void UpdateRecord(HSIMABLE, float) override {}
    void ComputeDraftAmount(float) override {}
    float GetDraftAmount() const override { return draft; }
    int onGround = 4;
    float draft = 0.0f;
};

// Keeps awards and messages in arrival order. Only the message's type is copied, so nothing here
// depends on how long the message itself lives.
struct Awards : IStyleAwards {
    struct Entry {
        float points;
        int32_t type, count;
    };
    void Award(HSIMABLE, float points, int32_t type, int32_t count, bool) override { log.push_back({points, type, count}); }
    void Send(Pellian::Message* message, uint32_t) override { messages.push_back(message->type); }
    std::vector<Entry> log;
    std::vector<uint32_t> messages;
};

// A car with its vehicle, body and chassis.
struct StyledCar {
    StyledCar() : object(new TestCar), table(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(object))), vehicle(table), body(table), wheels(table)
    {
        vehicle.simable = object;
        object->PhysicsObject::OnBehaviorChange(GetBehaviorMechanics().rigidBody);
        VehicleList::Add(VEHICLE_ALL, &vehicle);
    }
    ~StyledCar()
    {
        // The list holds a raw pointer to a member of this car, so the entry has to go before the
        // members are destroyed.
        VehicleList::RemoveEverywhere(&vehicle);
        object->Kill();
    }
    // Members are initialised in the order declared here: object, then table, then the three
    // interfaces that take table in their constructors. Moving table below them would hand them an
    // uninitialised pointer.
    TestCar* object;
    UCOM::Object* table;
    StyledVehicle vehicle;
    StyledBody body;
    StyledWheels wheels;
};

// Each test gets its own player car, behaviour and award log, so chains and timers from one test
// cannot leak into the next.
class StyleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        IStyleAwards::Install(&awards);
        player = std::make_unique<StyledCar>();
        // Static storage keeps this valid for the behaviour's whole life, even if the params hold
        // only a reference to it.
        static const BehaviorCustomParams custom{};
        style.reset(Behavior::Factory::CreateInstance(UCrc32::HashString("StyleMan"),
                                                      BehaviorParams{custom, player->object, implementation, GetBehaviorMechanics().styleMan}));
        // A second view of the object that style owns; it must not be deleted. If the cast fails,
        // the fatal assertion skips the test body, but TearDown still runs.
        s = dynamic_cast<StyleMan*>(style.get());
        ASSERT_NE(s, nullptr);
        StyleMan::Points p;
        // The values differ from one another, so the points in the log also tell which rule paid.
        // Drift, cop and drafting points are not set here; the tests that need them add their own.
        p.spin360 = 100, p.spin180 = 50, p.combination = 300, p.double360 = 400, p.oncoming = 10, p.overtake = 20, p.jump = 8;
        s->SetPoints(p);
    }
    void TearDown() override
    {
        // The behaviour goes first because it was created on the player's object. The cars follow,
        // and only then is the garbage destroyed, since their destructors have just killed their
        // objects. The recorder is uninstalled last, so an award during teardown would still find
        // it.
        style.reset();
        others.clear();
        player.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        IStyleAwards::Install(nullptr);
    }
    // Turns the car by `degrees` at a steady rate over `seconds`, then holds it still for 0.5 s.
    void Spin(float degrees, float seconds)
    {
        // The angle is divided over whole ticks, so the full turn is reached whatever the
        // duration: 360 degrees in 1.5 s is 90 steps of 4 degrees.
        const int steps = int(std::lround(seconds / kStyleDt));
        for (int i = 0; i < steps; ++i) {
            player->body.yaw += degrees / float(steps);
            s->OnTaskSimulate(kStyleDt);
        }
        for (int i = 0; i < 30; ++i)
            s->OnTaskSimulate(kStyleDt);
    }

    const uint32_t implementation = 0;
    Awards awards;
    std::unique_ptr<StyledCar> player;
    std::vector<std::unique_ptr<StyledCar>> others;
    std::unique_ptr<Behavior> style;
    StyleMan* s = nullptr;
};

} // namespace

TEST(StyleGrowth, TheGrowthRule)
{
    // The second argument acts as a percentage: 1.5 squared plus 0.5 is 2.75, times 8 gives 22.
    // The next two results are 14 at 0.4 and 13 at 1.0, so the value does not rise steadily with
    // time.
    EXPECT_FLOAT_EQ(StyleMan::Grow(2.5f, 50.0f, 8.0f), 8.0f * (1.5f * 1.5f + 0.5f));
    EXPECT_FLOAT_EQ(StyleMan::Grow(0.4f, 30.0f, 10.0f), 10.0f + 4.0f);
    EXPECT_FLOAT_EQ(StyleMan::Grow(1.0f, 30.0f, 10.0f), 13.0f);
}

TEST_F(StyleFixture, ASpinMustLastOneAndAHalfSeconds)
{
    // The spin windows: a 360 lasts 1.5 to 4 s, a 180 1 to 3 s.
    struct Case {
        float angle, duration;
        int code;
    };
    // Both ends of the 360 window count, the sign of the angle does not matter, and 345 degrees is
    // still enough while 330 is not. 255 degrees falls between the two kinds and gives 0.
    for (const Case c : {Case{360, 1.4f, 0}, Case{360, 1.5f, 3}, Case{-345, 4.0f, 3}, Case{330, 2.0f, 0},
                         Case{200, 1.0f, 1}, Case{200, 0.9f, 0}, Case{255, 2.0f, 0}}) {
        StyleMan::Rotation r;
        r.angle = c.angle;
        r.duration = c.duration;
        EXPECT_EQ(s->ClassifySpin(r, false), c.code) << c.angle << " " << c.duration;
        if (c.code != 0) {
            EXPECT_EQ(s->ClassifySpin(r, true), c.code + 1);
        }
    }
    StyleMan::Rotation reverse;
    reverse.angle = 360, reverse.reverseAngle = 320, reverse.duration = 2;
    EXPECT_EQ(s->ClassifySpin(reverse, false), 9);

    for (int i = 0; i < 5; ++i)
        s->OnTaskSimulate(kStyleDt); // a few samples standing still
    Spin(360.0f, 1.3f); // the recogniser counts a few still steps on top
    EXPECT_TRUE(awards.log.empty());
    Spin(360.0f, 1.5f);
    ASSERT_EQ(awards.log.size(), 1u);
    EXPECT_EQ(awards.log[0].type, 3);
    EXPECT_EQ(awards.log[0].points, 100.0f);
    // A 180 right after the stored 360 is a combination.
    Spin(-200.0f, 1.5f);
    // The second spin pays the combination's 300 instead of the 50 set for a plain 180.
    ASSERT_EQ(awards.log.size(), 2u);
    EXPECT_EQ(awards.log[1].type, 5);
    EXPECT_EQ(awards.log[1].points, 300.0f);
}

TEST_F(StyleFixture, NearMissesChain)
{
    player->vehicle.speed = 90.0f * kStyleMph;
    others.push_back(std::make_unique<StyledCar>());
    StyledCar& traffic = *others.back();
    traffic.vehicle.driverClass = 1;
    traffic.body.yaw = 180.0f; // coming the other way
    for (int miss = 0; miss < 3; ++miss) {
        // One tick alongside followed by 59 ticks far away makes each pass a separate near miss,
        // one second after the last.
        traffic.body.position = bVector3{2.5f, 0.0f, 0.0f}; // alongside, within the margin
        s->OnTaskSimulate(kStyleDt);
        traffic.body.position = bVector3{100.0f, 0.0f, 0.0f};
        for (int i = 1; i < 60; ++i)
            s->OnTaskSimulate(kStyleDt);
    }
    ASSERT_EQ(awards.log.size(), 3u);
    // Each chained miss multiplies the points by 1.5, giving 10, 15 and 22.5. The reported count
    // matches the multiplier with its fraction dropped: 1, 1 and 2.
    const float multipliers[3] = {1.0f, 1.5f, 2.25f};
    const int counts[3] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(awards.log[size_t(i)].type, 18);
        EXPECT_FLOAT_EQ(awards.log[size_t(i)].points, 10.0f * multipliers[i]) << i;
        EXPECT_EQ(awards.log[size_t(i)].count, counts[i]) << i;
    }
    EXPECT_EQ(std::count(awards.messages.begin(), awards.messages.end(), MNotifyCloseCall::kType), 3);
}

TEST_F(StyleFixture, AnOvertakeAndAWallThatCancelsIt)
{
    player->vehicle.speed = 110.0f * kStyleMph;
    others.push_back(std::make_unique<StyledCar>());
    StyledCar& traffic = *others.back();
    traffic.vehicle.driverClass = 1;
    traffic.vehicle.speed = 60.0f * kStyleMph;
    traffic.body.position = bVector3{2.5f, 0.0f, 0.0f};
    s->OnTaskSimulate(kStyleDt);
    traffic.body.position = bVector3{100.0f, 0.0f, 0.0f};
    // A wall before the delay runs out.
    Sim::Collision::Info wall{};
    wall.kindFlags = 2;
    wall.body1 = player->object->GetHandle();
    s->OnCollision(wall);
    EXPECT_TRUE(s->IsCrashed());
    for (int i = 0; i < 30; ++i)
        s->OnTaskSimulate(kStyleDt);
    EXPECT_TRUE(awards.log.empty());
    // The near-miss message has already gone out by the time the wall cancels the points, so only
    // the award is missing.
    EXPECT_EQ(awards.messages.front(), MNotifyNearMiss::kType);

    // Slower than 25 mph ahead: nothing.
    for (int i = 0; i < 60; ++i)
        s->OnTaskSimulate(kStyleDt);
    // 110 against 90 mph is a difference of 20, too little. Lowering the traffic to 80 below makes
    // it 30, and the car stays alongside throughout, so the speed difference alone decides.
    traffic.vehicle.speed = 90.0f * kStyleMph;
    traffic.body.position = bVector3{2.5f, 0.0f, 0.0f};
    for (int i = 0; i < 30; ++i)
        s->OnTaskSimulate(kStyleDt);
    EXPECT_TRUE(awards.log.empty());
    traffic.vehicle.speed = 80.0f * kStyleMph;
    for (int i = 0; i < 30; ++i)
        s->OnTaskSimulate(kStyleDt);
    ASSERT_EQ(awards.log.size(), 1u);
    EXPECT_EQ(awards.log[0].type, 17);
}

TEST_F(StyleFixture, Jumps)
{
    player->wheels.onGround = 0;
    for (int i = 0; i < 36; ++i) // 0.6 s
        s->OnTaskSimulate(kStyleDt);
    EXPECT_FALSE(s->IsAirborne());
    player->wheels.onGround = 4;
    s->OnTaskSimulate(kStyleDt);
    EXPECT_TRUE(awards.log.empty());

    player->wheels.onGround = 0;
    for (int i = 0; i < 150; ++i) // 2.5 s
        s->OnTaskSimulate(kStyleDt);
    EXPECT_TRUE(s->IsAirborne());
    player->wheels.onGround = 4;
    s->OnTaskSimulate(kStyleDt);
    ASSERT_EQ(awards.log.size(), 1u);
    EXPECT_EQ(awards.log[0].type, 21);
    // 2.5 s in the air gives 8 × 2.75 = 22 points. The tolerance absorbs the rounding of 150
    // summed ticks.
    EXPECT_NEAR(awards.log[0].points, 8.0f * (1.5f * 1.5f + 0.5f), 1e-3f);
    EXPECT_EQ(std::count(awards.messages.begin(), awards.messages.end(), MVechicleJump::kType), 1);
}

TEST_F(StyleFixture, DriftsEarnGrowingPointsAndBrakingSlowCancelsThem)
{
    // Changes a copy of the current points, so the values set by the fixture stay in force.
    StyleMan::Points p = s->GetPoints();
    p.drift = 10.0f;
    s->SetPoints(p);
    player->vehicle.speed = 70.0f * kStyleMph;
    player->vehicle.slip = 20.0f / 360.0f;
    for (int i = 0; i < 90; ++i) // 1.5 s
        s->OnTaskSimulate(kStyleDt);
    player->vehicle.slip = 0.0f;
    s->OnTaskSimulate(kStyleDt); // the drift ends: points pending
    EXPECT_TRUE(awards.log.empty());
    s->OnTaskSimulate(kStyleDt);
    ASSERT_EQ(awards.log.size(), 1u);
    EXPECT_EQ(awards.log[0].type, 19);
    // Following the growth rule, 10 × (0.5 squared + 0.3) is 5.5. One tick more would give about
    // 5.67, so the tolerance also checks the measured length of the drift.
    EXPECT_NEAR(awards.log[0].points, StyleMan::Grow(1.5f, 30.0f, 10.0f), 0.05f);
}

TEST_F(StyleFixture, ACopTakenOutSoonAfterAHitEarnsChainedPoints)
{
    StyleMan::Points p = s->GetPoints();
    p.cop = 40.0f;
    s->SetPoints(p);
    others.push_back(std::make_unique<StyledCar>());
    StyledCar& cop = *others.back();
    cop.vehicle.driverClass = 2;
    Sim::Collision::Info hit{};
    hit.kindFlags = 1;
    hit.body1 = player->object->GetHandle();
    hit.body2 = cop.object->GetHandle();
    s->OnCollision(hit);
    s->OnTaskSimulate(kStyleDt);
    s->OnVehicleDestroyed(cop.object->GetHandle());
    s->OnVehicleDestroyed(cop.object->GetHandle()); // a second cop at once: the chain doubles
    ASSERT_EQ(awards.log.size(), 2u);
    EXPECT_EQ(awards.log[0].type, 25);
    EXPECT_EQ(awards.log[0].points, 40.0f);
    EXPECT_EQ(awards.log[1].points, 80.0f);
    for (int i = 0; i < 6 * 60; ++i)
        s->OnTaskSimulate(kStyleDt);
    s->OnVehicleDestroyed(cop.object->GetHandle()); // too long after the hit
    // Counts by type because the log also holds the award for the bump, which arrived during the
    // six seconds of ticks.
    const auto copAwards = std::count_if(awards.log.begin(), awards.log.end(), [](const Awards::Entry& e) { return e.type == 25; });
    EXPECT_EQ(copAwards, 2);
    // The bump itself, at an unchanged speed, was clean.
    EXPECT_EQ(awards.log.back().type, 16);
}

TEST_F(StyleFixture, DraftingFastEarnsPointsPerSecond)
{
    StyleMan::Points p = s->GetPoints();
    p.drafting = 10.0f;
    s->SetPoints(p);
    player->wheels.draft = 0.5f;
    player->vehicle.speed = 110.0f * kStyleMph;
    for (int i = 0; i < 120; ++i) // 2 s
        s->OnTaskSimulate(kStyleDt);
    // The points are paid in one sum when the draft ends, so the weak draft needs a tick of its
    // own.
    player->wheels.draft = 0.2f; // too weak a draft
    s->OnTaskSimulate(kStyleDt);
    ASSERT_EQ(awards.log.size(), 1u);
    EXPECT_EQ(awards.log[0].type, 27);
    // 10 points per second for 2 s. A single tick is worth about 0.17, so one tick too many or too
    // few would fail.
    EXPECT_NEAR(awards.log[0].points, 20.0f, 0.1f);
}
