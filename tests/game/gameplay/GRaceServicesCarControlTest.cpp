// The race's own services on a racer's car: an online racer that leaves the race is stopped, the
// race's end makes it coast with its damage off, the forced control ends again, and a repair
// takes the car's damage away. The car keeps its input flags, its body's damage switch and its
// damage as the vehicle, its damage system and its damage behaviour do.
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/damage/public/IDamageModel.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr HSIMABLE kRscHandle = 31;

// A racer's car: the vehicle's input flags (1 stop, 4 coast; set flags add up, as the vehicle's
// do), its damage switch and its damage level.
struct RscCar : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        using QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return kRscHandle; }
    };
    struct Vehicle : simtest::QuietVehicle {
        using QuietVehicle::QuietVehicle;
        void SetInputFlags(uint32_t mask) override { flags |= mask; }
        void ClearInputFlags(uint32_t mask) override { flags &= ~mask; }
        uint32_t GetInputFlags() const override { return flags; }
        void CheckLaunch() override { ++launches; }
        bool IsSimplePhysics() const override { return animating; }
        uint32_t flags = 0;
        int launches = 0;
        bool animating = false;
    };
    // The deformable body: a hit dents it unless the damage is switched off.
    struct Body : IAttachmentSystem {
        void SetDamageDisabled(bool disabled) override { enabled = !disabled; }
        bool enabled = true;
    };
    struct Damage : IDamageable {
        Damage(UCOM::Object* owner, Body* body) : IDamageable(owner), body(body) {}
        void Destroy() override { level = 1.0f; }
        void Repair() override { level = 0.0f; }
        float GetHealth() const override { return 1.0f - level; }
        IAttachmentSystem* GetDamageSystem() const override { return body; }
        Body* body;
        float level = 0.0f;
    };
    // The car's rigid body: what its reset hook was given (-1 until called).
    struct RigidBody : IRBVehicle {
        using IRBVehicle::IRBVehicle;
        void ResetBody(uint32_t value) override { reset = int64_t(value); }
        void SetSpeedBreakerMass(float) override {}
        void EnableObjectCollisions(bool) override {}
        bool ObjectCollisionsEnabled() const override { return true; }
        void SetTimedMode(int, float) override {}
        void SetSpeedBreakerImmunity(bool) override {}
        int64_t reset = -1;
    };
    RscCar() : UCOM::Object(5), simable(this), vehicle(this, &simable), damage(this, &body), rigidBody(this) {}
    Body body;
    Simable simable;
    Vehicle vehicle;
    Damage damage;
    RigidBody rigidBody;
};

// The default services, the racer's car found by its handle, an online game live or not.
struct RscServices : GRaceServices {
    explicit RscServices(RscCar& car) : car(car) {}
    void Post(Pellian::Message*, uint32_t) override {}
    ISimable* Resolve(HSIMABLE handle) override { return handle == kRscHandle ? &car.simable : nullptr; }
    bool IsOnlineActive() override { return online; }
    RscCar& car;
    bool online = false;
};

struct RscFixture : ::testing::Test {
    RscFixture() : services(car) { GRaceServices::Install(&services); }
    ~RscFixture() override { GRaceServices::Install(nullptr); }
    RscCar car;
    RscServices services;
};

} // namespace

TEST_F(RscFixture, AnOnlineRacerThatLeavesIsStoppedAndTheRaceOverCoastsWithItsDamageOff)
{
    services.online = true;
    GRacerInfo racer;
    racer.SetHandle(kRscHandle);
    // Knocked out of an online race: the car's input is held and it brakes to a stop.
    racer.FinishRace(kFinishReasonKnockedOut);
    EXPECT_EQ(car.vehicle.flags, 1u);
    EXPECT_TRUE(car.body.enabled);
    // The race is over: the car coasts as well, and hits no longer damage it.
    racer.RaceOver();
    EXPECT_EQ(car.vehicle.flags, 1u | 4u);
    EXPECT_FALSE(car.body.enabled);
    // The forced control ends: the driver has the car again; damage is switched back on.
    racer.EndForceStop();
    EXPECT_EQ(car.vehicle.flags, 0u);
    racer.EnableDamage(true);
    EXPECT_TRUE(car.body.enabled);
}

TEST_F(RscFixture, OfflineOnlyARetiredRacerIsStoppedAndTheRaceOverLeavesTheCarDriven)
{
    GRacerInfo finisher;
    finisher.SetHandle(kRscHandle);
    finisher.FinishRace(kFinishReasonCompleted);
    EXPECT_EQ(car.vehicle.flags, 0u) << "a finisher drives on offline";
    finisher.RaceOver();
    EXPECT_EQ(car.vehicle.flags, 0u);
    EXPECT_FALSE(car.body.enabled) << "the race over switches damage off in any race";
    GRacerInfo retired;
    retired.SetHandle(kRscHandle);
    retired.FinishRace(kFinishReasonRetired);
    EXPECT_EQ(car.vehicle.flags, 1u);
}

TEST_F(RscFixture, ARepairTakesTheCarsDamageAwayAndACarlessObjectIsLeftAlone)
{
    car.damage.level = 0.7f;
    GRaceServices::Get().Repair(&car.simable);
    EXPECT_FLOAT_EQ(car.damage.GetHealth(), 1.0f);
    // Nothing to reach: no car, no crash.
    GRaceServices::Get().Repair(nullptr);
    GRaceServices::Get().ForceControl(nullptr, 1);
    GRaceServices::Get().EndForceControl(nullptr);
    GRaceServices::Get().SetDamageDisabled(nullptr, true);
}

// The race script launches its racers at the go: the racer's launch is its car's launch check.
// The racer is animating exactly while its car's animating flag is set.
TEST_F(RscFixture, ARacersLaunchIsItsCarsLaunchCheckAndItAnimatesWithItsCar)
{
    GRacerInfo racer;
    racer.SetHandle(kRscHandle);
    racer.Launch();
    EXPECT_EQ(car.vehicle.launches, 1);
    EXPECT_FALSE(racer.GetIsAnimating());
    car.vehicle.animating = true;
    EXPECT_TRUE(racer.GetIsAnimating());
    GRacerInfo carless;
    carless.Launch();
    EXPECT_FALSE(carless.GetIsAnimating());
    EXPECT_EQ(car.vehicle.launches, 1);
}

namespace {

constexpr HSIMABLE kRscRacerHandle = 32;

// A racer's car the police may chase: its body (where it stands, how fast, which way), its heat and
// the racer placements it is given.
struct RscRacerCar : UCOM::Object {
    struct Body final : UCOM::Object, IRigidBody {
        Body() : IRigidBody(this) {}
        float GetMass() const override { return 1500.0f; }
        const bVector3* GetPosition() const override { return &position; }
        void SetPosition(const bVector3& p) override { position = p; }
        const bVector3* GetLinearVelocity() const override { return &velocity; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.7f, 2.3f}; }
        void SetLinearVelocity(const bVector3& v) override { velocity = v; }
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        void LocalToWorld(bVector3*, bool) const override {}
        void GetForwardVector(bVector3* out) const override { *out = forward; }
        bVector3 position{0.0f, 0.0f, 0.0f}, velocity{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};
    };
    struct Simable : simtest::QuietSimable {
        Simable(UCOM::Object* owner, Body* body) : QuietSimable(owner), body(body) {}
        HSIMABLE GetHandle() const override { return kRscRacerHandle; }
        IRigidBody* GetRigidBody() override { return body; }
        Body* body;
    };
    struct Perpetrator final : IPerpetrator {
        explicit Perpetrator(UCOM::Object* owner) : IPerpetrator(owner) {}
        float GetHeat() const override { return heat; }
        void SetHeat(float h) override { heat = h; }
        void LockHeat(bool) override {}
        float heat = 1.0f;
    };
    struct Racer final : IRacer {
        explicit Racer(UCOM::Object* owner) : IRacer(owner) {}
        void PlaceRacer(const RacerResetRecord& record) override { placed.push_back(record); }
        void StartRace(int) override {}
        void QuitRace() override {}
        std::vector<RacerResetRecord> placed;
    };
    struct Human final : IHumanAI {
        explicit Human(UCOM::Object* owner) : IHumanAI(owner) {}
        bool IsAIDriving() const override { return aiDriving; }
        void SetAIDriving(bool on, bool asTraffic) override { calls.push_back({on, asTraffic}), aiDriving = on; }
        bool aiDriving = false;
        std::vector<std::pair<bool, bool>> calls;
    };
    RscRacerCar()
        : UCOM::Object(4), simable(this, &body), vehicle(this, &simable), perpetrator(this), racer(this), human(this)
    {
    }
    Body body;
    Simable simable;
    simtest::QuietVehicle vehicle;
    Perpetrator perpetrator;
    Racer racer;
    Human human;
};

struct RscRacerServices : GRaceServices {
    explicit RscRacerServices(RscRacerCar& car) : car(car) {}
    void Post(Pellian::Message*, uint32_t) override {}
    ISimable* Resolve(HSIMABLE handle) override { return handle == kRscRacerHandle ? &car.simable : nullptr; }
    RscRacerCar& car;
};

} // namespace

// A racer's saved start keeps its car's heat, and the restore places it as a racer there: at the
// saved place, facing and speed, with the heat it had when the start was saved.
TEST(RscRacerStart, TheRestoredStartPlacesTheRacerWithTheHeatItHad)
{
    RscRacerCar car;
    RscRacerServices services(car);
    GRaceServices::Install(&services);
    car.body.position = bVector3{12.0f, 1.0f, -40.0f};
    car.body.forward = bVector3{1.0f, 0.0f, 0.0f};
    car.body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    car.perpetrator.heat = 3.25f;
    GRacerInfo racer;
    racer.SetHandle(kRscRacerHandle);
    racer.SaveStartPosition();

    car.perpetrator.heat = 4.75f;
    car.body.position = bVector3{300.0f, 0.0f, 300.0f};
    racer.RestoreStartPosition();
    ASSERT_EQ(car.racer.placed.size(), 1u);
    const RacerResetRecord& placed = car.racer.placed[0];
    EXPECT_FLOAT_EQ(placed.heat, 3.25f);
    EXPECT_FLOAT_EQ(placed.position.x, 12.0f);
    EXPECT_FLOAT_EQ(placed.position.z, -40.0f);
    EXPECT_FLOAT_EQ(placed.direction.x, 1.0f);
    EXPECT_FLOAT_EQ(placed.speed, 20.0f);
    GRaceServices::Install(nullptr);
}

// A racer's AI control hands the player's car to the AI as a racer (not as traffic) and back.
TEST(RscRacerStart, TheRacersAIControlDrivesThePlayersCarAsARacerAndHandsItBack)
{
    RscRacerCar car;
    RscRacerServices services(car);
    GRaceServices::Install(&services);
    GRacerInfo racer;
    racer.SetHandle(kRscRacerHandle);
    racer.EnableAiControl(true);
    EXPECT_TRUE(car.human.aiDriving);
    racer.EnableAiControl(false);
    EXPECT_FALSE(car.human.aiDriving);
    EXPECT_EQ(car.human.calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
    GRaceServices::Install(nullptr);
}

// A racer's body reset reaches its car's rigid body as the body's reset hook with 0; a racer
// without a car resets nothing.
TEST_F(RscFixture, ARacersBodyResetIsItsCarBodysResetWithZero)
{
    GRacerInfo carless;
    carless.ResetBody();
    EXPECT_EQ(car.rigidBody.reset, -1);
    GRacerInfo racer;
    racer.SetHandle(kRscHandle);
    car.rigidBody.reset = 7;
    racer.ResetBody();
    EXPECT_EQ(car.rigidBody.reset, 0);
}
