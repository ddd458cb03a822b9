// The AI seam's owner: it is the installed AI system, keeps the registry of vehicles the targets may
// follow, refreshes targets every tick, clears the targets of a vehicle that goes, and reports.
#include "game/ai/AISystem.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/physics/Behavior.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

namespace aisystest {

using Body = aitest::Body;

struct Car {
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        IRigidBody* GetRigidBody() override { return body; }
        // Every car answers handle 0, so two cars in one test differ by address and not by handle.
        HSIMABLE GetHandle() const override { return 0; }
        IRigidBody* body = nullptr;
    };
    // The simable's body pointer starts null and is set here, once both members exist.
    Car() : body(&object), simable(&object) { simable.body = &body; }
    UCOM::Object object{4};
    Body body;
    Simable simable;
};

} // namespace aisystest

TEST(AISystem, IsTheInstalledAISeam)
{
    InstallAISystem();
    ASSERT_TRUE(Seam<IAISystem>::Installed());
    // The pointer form of the cast yields null for any other class, so this checks the concrete
    // type behind the interface.
    EXPECT_NE(dynamic_cast<AISystem*>(&Seam<IAISystem>::Get()), nullptr);
}

TEST(AISystem, TargetsFollowRegisteredVehiclesEveryTickAndLetGoOfOneThatLeaves)
{
    InstallAISystem();
    IAISystem& ai = Seam<IAISystem>::Get();
    aisystest::Car chaser, chased;
    // The chaser stays at the origin, so the expected distance is simply the chased car's z: 50,
    // then 80, then 10.
    chased.body.position = bVector3{0.0f, 0.0f, 50.0f};

    AITarget unregistered(&chaser.simable);
    unregistered.SetTarget(&chased.simable);
    EXPECT_FALSE(unregistered.IsValid()) << "a vehicle outside the registry cannot be followed";

    // Taken by value: the counts run on across tests, so only the differences from this snapshot
    // are compared at the end.
    const AIRunCounts before = GetAIRunCounts();
    ai.AddVehicle(&chaser.simable);
    ai.AddVehicle(&chased.simable);
    AITarget target(&chaser.simable);
    target.SetTarget(&chased.simable);
    ASSERT_TRUE(target.IsValid());
    EXPECT_FLOAT_EQ(target.GetDistance(), 50.0f);

    // The per-tick refresh copies the followed car's new place.
    chased.body.position = bVector3{0.0f, 0.0f, 80.0f};
    ai.RefreshTargets();
    EXPECT_FLOAT_EQ(target.GetDistance(), 80.0f);

    // A teleport refreshes the targets that follow the vehicle at once.
    chased.body.position = bVector3{0.0f, 0.0f, 10.0f};
    // RefreshTargets is not called between the move and the check, so the distance of 10 has to
    // come from this call.
    ai.ForgetVehicleRecords(&chased.simable);
    EXPECT_FLOAT_EQ(target.GetDistance(), 10.0f);

    // The vehicle going clears every target that followed it.
    ai.RemoveVehicle(&chased.simable);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.GetTargetVehicle(), nullptr);
    // The cars are locals, so both must be out of the registry before the test returns.
    ai.RemoveVehicle(&chaser.simable);

    const AIRunCounts& after = GetAIRunCounts();
    EXPECT_EQ(after.vehiclesAdded - before.vehiclesAdded, 2u);
    EXPECT_EQ(after.vehiclesRemoved - before.vehiclesRemoved, 2u);
    // One RefreshTargets call gives one refresh; the update made by ForgetVehicleRecords is not
    // expected to count.
    EXPECT_EQ(after.targetRefreshes - before.targetRefreshes, 1u);
    EXPECT_NE(ai.DescribeRun().find("vehicle AI: "), std::string::npos);
}

TEST(AISystem, TheRunReportNamesEveryAIVehicleClassTheFactoryMakes)
{
    const std::string report = Seam<IAISystem>::Get().DescribeRun();
    int registered = 0;
    // The expected count comes from asking the factory about each known name, so it follows
    // whichever classes are registered.
    for (const char* name : AIRegistryNames::kVehicles)
        if (Behavior::Factory::Find(UCrc32::HashString(name)) != nullptr) {
            ++registered;
            EXPECT_NE(report.find(name), std::string::npos) << name;
        }
    EXPECT_GE(registered, 1) << "the player's AI is always made";
    EXPECT_NE(report.find("it makes " + std::to_string(registered) + " AI vehicle class(es)"), std::string::npos)
        << report;
    for (const char* name : AIRegistryNames::kUnregisteredVehicles)
        EXPECT_EQ(report.find(name), std::string::npos) << name;
}

TEST(AISystem, TheCopManagerExistsWhileOneIsRegistered)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    ASSERT_EQ(ICopMgr::Instance(), nullptr);
    EXPECT_FALSE(ai.HasCopManager());
    ICopMgr manager;
    ICopMgr::SetInstance(&manager);
    EXPECT_TRUE(ai.HasCopManager());
    // The manager is a local, so the instance pointer must be cleared before it goes out of scope.
    ICopMgr::SetInstance(nullptr);
    EXPECT_FALSE(ai.HasCopManager());
}

namespace aisystest {

// The first local player, driving the car it is given, listed while it lives.
struct DrivingPlayer : simtest::QuietPlayer {
    explicit DrivingPlayer(ISimable* simable) : simtest::QuietPlayer(nullptr), simable(simable)
    {
        PlayerList::Add(PLAYER_ALL, this);
        PlayerList::Add(PLAYER_LOCAL, this);
    }
    // Leaves both lists the constructor joined, so no list keeps a pointer to a destroyed player.
    ~DrivingPlayer() override { PlayerList::RemoveEverywhere(this); }
    DrivingPlayer(const DrivingPlayer&) = delete;
    DrivingPlayer& operator=(const DrivingPlayer&) = delete;
    ISimable* GetSimable() override { return simable; }
    ISimable* simable;
};

} // namespace aisystest

TEST(AISystem, ThePlayersCarIsWhereItsBodyIsAtItsSpeedAndNoneWithoutAPlayer)
{
    InstallAISystem();
    IAISystem& ai = Seam<IAISystem>::Get();
    // Starting values that a failed call must leave untouched.
    bVector3 at{1.0f, 2.0f, 3.0f};
    float speed = -1.0f;
    EXPECT_FALSE(ai.GetPlayerCar(&at, &speed)) << "no local player";
    EXPECT_EQ(at.x, 1.0f) << "nothing is written without a car";
    EXPECT_EQ(speed, -1.0f);

    aisystest::Car car;
    car.body.position = bVector3{30.0f, -1.0f, -1.75f};
    car.body.velocity = bVector3{-24.0f, 0.0f, 7.0f};
    {
        // The inner scope unlists this player before the next one is added, so the driver with a
        // car becomes the first local player.
        aisystest::DrivingPlayer nobody(nullptr);
        EXPECT_FALSE(ai.GetPlayerCar(&at, &speed)) << "a player without a car";
    }
    aisystest::DrivingPlayer player(&car.simable);
    ASSERT_TRUE(ai.GetPlayerCar(&at, &speed));
    EXPECT_EQ(at.x, 30.0f);
    EXPECT_EQ(at.y, -1.0f);
    EXPECT_EQ(at.z, -1.75f);
    // The speed is the velocity's length, without sign: sqrt(576 + 0 + 49) = 25.
    EXPECT_FLOAT_EQ(speed, 25.0f); // |(-24, 0, 7)|
}
