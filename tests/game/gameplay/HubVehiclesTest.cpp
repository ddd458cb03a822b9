// The hub vehicles: placing and replacing the players' cars, the start location, and the vehicle
// cache's refusal to give a player's vehicle away.
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/HubTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hubtest;

namespace {

constexpr uint32_t kHubVehiclesLocationA = 0x5A;
constexpr uint32_t kHubVehiclesLocationB = 0x5B;

class HubVehicles : public HubFixture {
protected:
    // The base fixture comes first, and the locations are filled before CreateHubs, so the hub
    // side can find them from the start. The helper is fetched last and asserted, so a test body
    // that runs can use the pointer without checking it.
    void SetUp() override
    {
        HubFixture::SetUp();
        // Vault positions are stored with their axes in another order: world x is minus the stored
        // y, world y is the stored z and world z is the stored x. So (1, 2, 3) becomes (-2, 3, 1).
        // The 90 beside it is in degrees, a quarter of a turn.
        services.locations[kHubVehiclesLocationA] = GHubLocation{{1.0f, 2.0f, 3.0f}, 90.0f};
        services.locations[kHubVehiclesLocationB] = GHubLocation{{10.0f, 0.0f, 0.0f}, 0.0f};
        CreateHubs();
        helper = GHubSimHelper::Get();
        ASSERT_NE(helper, nullptr);
    }
    GHubSimHelper* helper = nullptr;
};

TEST_F(HubVehicles, VaultLocationBecomesWorldPositionAndFacing)
{
    bVector3 position{9.0f, 9.0f, 9.0f};
    bVector3 facing{9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(GHubSimHelper::GetLocation(kHubVehiclesLocationA, &position, &facing));
    EXPECT_FLOAT_EQ(position.x, -2.0f);
    EXPECT_FLOAT_EQ(position.y, 3.0f);
    EXPECT_FLOAT_EQ(position.z, 1.0f);
    // (0, 0, 1) turned by -0.25 of a turn about the vertical axis.
    EXPECT_NEAR(facing.x, -1.0f, 1e-6);
    EXPECT_NEAR(facing.y, 0.0f, 1e-6);
    EXPECT_NEAR(facing.z, 0.0f, 1e-6);
    // A key that names no collection leaves both unchanged.
    EXPECT_FALSE(GHubSimHelper::GetLocation(0x77, &position, &facing));
    EXPECT_FLOAT_EQ(position.x, -2.0f);
}

TEST_F(HubVehicles, PlacingTheSameCarAgainDoesNothing)
{
    bool created = false;
    // PlaceCar returns whether the player index was accepted; whether it went on to create a
    // vehicle comes back through created. The two are checked apart because a repeat of the same
    // car succeeds with created false.
    ASSERT_TRUE(helper->PlaceCar(0, 42, kHubVehiclesLocationA, &created));
    EXPECT_TRUE(created);
    ASSERT_EQ(services.created.size(), 1u);
    EXPECT_EQ(services.created[0].flags, 0x1404u);
    EXPECT_FLOAT_EQ(services.created[0].position.x, -2.0f);
    EXPECT_EQ(services.given, (std::vector<std::pair<int, uint32_t>>{{0, services.created[0].handle}}));
    const uint32_t handle = helper->GetVehicle(0);
    EXPECT_EQ(helper->GetCarRecord(0), 42);

    // The match is on the car record, not on the location: 42 is already in the slot and its
    // vehicle is alive, so nothing is created, killed or warped and the handle stays the same.
    ASSERT_TRUE(helper->PlaceCar(0, 42, kHubVehiclesLocationB, &created));
    EXPECT_FALSE(created) << "even at another start location";
    EXPECT_EQ(services.created.size(), 1u);
    EXPECT_TRUE(services.killed.empty());
    EXPECT_TRUE(services.warps.empty());
    EXPECT_EQ(helper->GetVehicle(0), handle);
}

TEST_F(HubVehicles, ModeChangeRecreatesAtTheOldPlaceWithThePendingSpeed)
{
    bool created = false;
    helper->PlaceCar(0, 42, kHubVehiclesLocationA, &created);
    const uint32_t first = helper->GetVehicle(0);
    services.poses[first] = {bVector3{5.0f, 6.0f, 7.0f}, bVector3{1.0f, 0.0f, 0.0f}};
    services.pendingSpeed = 12.5f;
    // Changing the mode sets the record to -1 but leaves the handle. The next placement of car 42
    // therefore no longer counts as a repeat, while the old vehicle is still there to give its
    // pose.
    helper->SetMode(2);
    EXPECT_EQ(helper->GetCarRecord(0), -1);
    EXPECT_EQ(helper->GetVehicle(0), first) << "a mode change keeps the vehicle";
    // The replacement is created at location B, where world x is 0, then warped to the old
    // vehicle's pose, x = 5 and z = 7, at the pending speed of 12.5. The old vehicle is killed, so
    // the car ends up where that one was and not at B.
    helper->PlaceCar(0, 42, kHubVehiclesLocationB, &created);
    EXPECT_TRUE(created);
    ASSERT_EQ(services.created.size(), 2u);
    EXPECT_EQ(services.created[1].flags, 0x1414u);
    EXPECT_FLOAT_EQ(services.created[1].position.x, 0.0f) << "created at the new start location";
    EXPECT_EQ(services.killed, (std::vector<uint32_t>{first}));
    ASSERT_EQ(services.warps.size(), 1u);
    EXPECT_EQ(services.warps[0].handle, services.created[1].handle);
    EXPECT_FLOAT_EQ(services.warps[0].position.x, 5.0f);
    EXPECT_FLOAT_EQ(services.warps[0].position.z, 7.0f);
    EXPECT_FLOAT_EQ(services.warps[0].forward.x, 1.0f);
    EXPECT_FLOAT_EQ(services.warps[0].speed, 12.5f);
    EXPECT_FLOAT_EQ(services.pendingSpeed, 0.0f) << "the pending speed is taken";
}

TEST_F(HubVehicles, CreationFlagsFollowTheMode)
{
    // The modes share 0x1404; mode 1 adds 0x8 and mode 2 adds 0x10, giving 0x140C and 0x1414.
    const std::pair<int, uint32_t> cases[] = {{0, 0x1404u}, {1, 0x140Cu}, {2, 0x1414u}};
    int car = 1;
    for (auto [mode, flags] : cases) {
        helper->SetMode(mode);
        bool created = false;
        helper->PlaceCar(1, car++, 0, &created);
        EXPECT_TRUE(created);
        EXPECT_EQ(services.created.back().flags, flags) << mode;
    }
}

// A car the player car database does not hold (-1: no car chosen) replaces nothing: the player
// keeps the vehicle it drives, and the next placement of a real car replaces it as usual. With no
// vehicle to keep, the slot is tried as always (and stays empty when nothing can be made).
TEST_F(HubVehicles, ACarTheDatabaseDoesNotHoldLeavesThePlayerInTheCarItDrives)
{
    bool created = false;
    helper->PlaceCar(0, 7, kHubVehiclesLocationA, &created);
    const uint32_t first = helper->GetVehicle(0);
    ASSERT_NE(first, 0u);
    services.missingCars = {-1, 9};
    for (int32_t missing : {-1, 9}) {
        // Set to true beforehand, so the false below shows that PlaceCar wrote it. The call still
        // returns true: keeping the present car is a success, not a refusal.
        created = true;
        ASSERT_TRUE(helper->PlaceCar(0, missing, kHubVehiclesLocationA, &created));
        EXPECT_FALSE(created) << missing;
        EXPECT_EQ(helper->GetVehicle(0), first) << missing;
        EXPECT_EQ(helper->GetCarRecord(0), 7) << missing;
    }
    EXPECT_TRUE(services.killed.empty());
    EXPECT_EQ(services.created.size(), 1u);
    helper->PlaceCar(0, 8, kHubVehiclesLocationA, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(services.killed, std::vector<uint32_t>{first});
    EXPECT_EQ(helper->GetCarRecord(0), 8);

    // An empty slot still asks for the car.
    helper->PlaceCar(1, -1, kHubVehiclesLocationA, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(services.created.back().car, -1);
}

TEST_F(HubVehicles, GoneVehicleIsRecreatedAndFailedCreationLeavesTheSlotEmpty)
{
    bool created = false;
    helper->PlaceCar(0, 7, kHubVehiclesLocationA, &created);
    // GetVehicle answers 0 for a stored handle that is no longer alive. A dead vehicle also keeps
    // the next placement of car 7 from counting as a repeat, though the car number has not
    // changed.
    services.alive.clear(); // the vehicle died elsewhere
    EXPECT_EQ(helper->GetVehicle(0), 0u);
    helper->PlaceCar(0, 7, kHubVehiclesLocationA, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(services.created.size(), 2u);
    EXPECT_TRUE(services.warps.empty()) << "no old vehicle to carry over";

    services.createFails = true;
    helper->PlaceCar(1, 8, kHubVehiclesLocationA, &created);
    // A failed creation still reports created as true, but the slot gets neither a handle nor a
    // record, and nothing is handed to the player: given stays at the two entries of player 0.
    // With the record at -1, placing car 8 once more is a new attempt.
    EXPECT_TRUE(created);
    EXPECT_EQ(helper->GetVehicle(1), 0u);
    EXPECT_EQ(helper->GetCarRecord(1), -1);
    EXPECT_EQ(services.given.size(), 2u);
    services.createFails = false;
    helper->PlaceCar(1, 8, kHubVehiclesLocationA, &created);
    EXPECT_NE(helper->GetVehicle(1), 0u) << "the next placement tries again";
}

TEST_F(HubVehicles, PlayerIndexOutsideTheSlotsIsRefused)
{
    // The slots run from 0 to 29: 30 is the first index past the end and 29, placed after the
    // loop, the last that works. The calls without a result must leave no trace for these indexes,
    // which the empty created list and the answers of 0 and -1 check.
    for (int player : {30, 31, 1000, -1}) {
        bool created = true;
        EXPECT_FALSE(helper->PlaceCar(player, 3, kHubVehiclesLocationA, &created)) << player;
        EXPECT_FALSE(created);
        helper->CreatePlayerVehicle(player, 3, kHubVehiclesLocationA);
        helper->RemovePlayerVehicle(player, true);
        helper->AdoptVehicle(player, 5, 3);
        EXPECT_EQ(helper->GetVehicle(player), 0u);
        EXPECT_EQ(helper->GetCarRecord(player), -1);
    }
    EXPECT_TRUE(services.created.empty());
    bool created = false;
    EXPECT_TRUE(helper->PlaceCar(29, 3, kHubVehiclesLocationA, &created));
    EXPECT_TRUE(created);
}

TEST_F(HubVehicles, OtherCachesMayNotTakeAPlayersVehicle)
{
    bool created = false;
    helper->PlaceCar(0, 42, kHubVehiclesLocationA, &created);
    const uint32_t handle = helper->GetVehicle(0);
    // A cache is told apart by its address alone, so the address of a local int serves as a
    // foreign cache.
    int otherCache = 0;
    EXPECT_FALSE(helper->CanReleaseVehicle(handle, &otherCache));
    EXPECT_TRUE(helper->CanReleaseVehicle(handle, helper));
    EXPECT_TRUE(helper->CanReleaseVehicle(handle + 50, &otherCache));
    EXPECT_STREQ(GHubSimHelper::GetName(), "GVarskGame");

    helper->OnVehicleReleased(handle);
    EXPECT_EQ(helper->GetVehicle(0), 0u);
    EXPECT_EQ(helper->GetCarRecord(0), -1);
}

TEST_F(HubVehicles, TheVehicleCacheListHoldsTheHelper)
{
    IVehicleCache* cache = nullptr;
    for (int i = 0; i < IVehicleCache::Count(); ++i)
        if (IVehicleCache* c = IVehicleCache::At(i); c != nullptr && std::string(c->GetName()) == "GVarskGame")
            cache = c;
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(static_cast<const void*>(cache), helper->GetVehicleCache());

    UCOM::Object owner(2);
    simtest::RegisteredSimable car(&owner);
    const uint32_t handle = uint32_t(car.GetHandle());
    // The handle has to be alive in the services as well, or GetVehicle would answer 0 and the
    // last check on it would pass without OnVehicleRemoved doing anything.
    services.alive.insert(handle);
    helper->AdoptVehicle(0, handle, 5);
    UCOM::Object otherOwner(1);
    IVehicleCache other(&otherOwner);
    EXPECT_EQ(cache->CanReleaseVehicleTo(&car, &other), 0);
    EXPECT_EQ(cache->CanReleaseVehicleTo(&car, cache), 1);
    EXPECT_EQ(cache->CanReleaseVehicleTo(nullptr, &other), 1) << "no simulation object is no hub vehicle";
    cache->OnVehicleRemoved(&car);
    EXPECT_EQ(helper->GetVehicle(0), 0u);
    EXPECT_EQ(cache->CanReleaseVehicleTo(&car, &other), 1);
}

TEST_F(HubVehicles, RemovingKillsOnlyWhenAsked)
{
    bool created = false;
    helper->PlaceCar(0, 42, kHubVehiclesLocationA, &created);
    helper->PlaceCar(1, 43, kHubVehiclesLocationA, &created);
    const uint32_t second = helper->GetVehicle(1);
    // Without the kill flag the slot is only forgotten: the record goes to -1 and the vehicle
    // itself is left alone.
    helper->RemovePlayerVehicle(0, false);
    EXPECT_TRUE(services.killed.empty());
    EXPECT_EQ(helper->GetCarRecord(0), -1);
    helper->RemovePlayerVehicle(1, true);
    EXPECT_EQ(services.killed, (std::vector<uint32_t>{second}));
}

// An online player's car, made by its opponent at the grid, becomes that player's hub vehicle
// with no front-end car record, so the next placement builds the front-end car again.
TEST_F(HubVehicles, TheOnlinePlayersNewCarIsRecordedAsItsHubVehicle)
{
    bool created = false;
    helper->PlaceCar(1, 43, kHubVehiclesLocationA, &created);
    ASSERT_TRUE(created);
    const uint32_t placed = helper->GetVehicle(1);
    // 777 must count as alive before it is recorded, since GetVehicle answers 0 for a dead handle.
    services.alive.insert(777);
    GOpponentServices opponents;
    opponents.RecordHubVehicle(1, 777);
    EXPECT_EQ(helper->GetVehicle(1), 777u);
    EXPECT_EQ(helper->GetCarRecord(1), -1);
    EXPECT_NE(placed, 777u);
    EXPECT_TRUE(services.killed.empty()) << "the car it replaced was the opponent's to kill";
    opponents.RecordHubVehicle(GHubSimHelper::kMaxPlayers, 778);
    EXPECT_EQ(helper->GetVehicle(0), 0u);
}

TEST_F(HubVehicles, CareerLoadAdoptsTheCurrentPlayerVehicle)
{
    class AdoptServices : public HubRecordingServices {
    public:
        uint32_t CurrentPlayerVehicle() override { return 900; }
    } adopt;
    // The helper asks whichever services are installed, so 900 is made alive in these and not in
    // the fixture's.
    adopt.alive.insert(900);
    GHubServices::Install(&adopt);
    GHub base(0);
    base.OnCareerLoaded();
    EXPECT_EQ(helper->GetVehicle(0), 900u);
    EXPECT_EQ(helper->GetCarRecord(0), -1);
    // The fixture's services go back in before adopt leaves scope, so the installed pointer does
    // not outlive its object.
    GHubServices::Install(&services);
}

} // namespace

namespace {

// The player's car as the hub's own services find it: first of the player vehicle list, with its
// damage.
struct HubPlayerCar : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        using QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 77; }
    };
    struct Damage final : IDamageable {
        explicit Damage(UCOM::Object* owner) : IDamageable(owner) {}
        void Destroy() override { level = 1.0f; }
        void Repair() override { level = 0.0f; }
        float GetHealth() const override { return 1.0f - level; }
        // Starts the car at health 0.4, so that a repair to 1.0 is a visible change.
        float level = 0.6f;
    };
    HubPlayerCar() : UCOM::Object(3), simable(this), vehicle(this, &simable), damage(this)
    {
        // Registered in the constructor body, when all members exist, and taken out in the
        // destructor body, before the vehicle member is destroyed; the list is given a bare
        // pointer to it.
        VehicleList::Add(VEHICLE_PLAYERS, &vehicle);
    }
    ~HubPlayerCar() { VehicleList::RemoveEverywhere(&vehicle); }
    Simable simable;
    simtest::QuietVehicle vehicle;
    Damage damage;
};

} // namespace

// The hub's own services answer the player vehicle list's first car as the current player vehicle
// and take its damage away; with no player car there is neither.
TEST(HubServicesDefaults, TheCurrentPlayerVehicleIsTheFirstPlayerCarAndItsDamageIsReset)
{
    // With null installed, Get answers with the built-in services instead of the recording ones
    // the fixture tests use.
    GHubServices::Install(nullptr);
    GHubServices& services = GHubServices::Get();
    EXPECT_EQ(services.CurrentPlayerVehicle(), 0u);
    EXPECT_FALSE(services.ResetFirstVehicleDamage());
    HubPlayerCar car;
    EXPECT_EQ(services.CurrentPlayerVehicle(), 77u);
    EXPECT_TRUE(services.ResetFirstVehicleDamage());
    EXPECT_EQ(car.damage.GetHealth(), 1.0f);
}
