// The hub vehicles with the game's own services: the car is built from the front end's car
// database record by the vehicle factory, found again through the handle table, driven by the
// player it is given to, warped where the car it replaces stood, and killed when removed.
#include "game/gameplay/hubs/GHubSimHelper.h"

#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/engine/sim/SimActivity.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/manager/GManager.h"
#include "game/physics/PVehicleTestSupport.h"
#include "game/physics/PhysicsIntegration.h"
#include "game/physics/public/IPhysics.h"

#include "../engine/ScopedSeam.h"
#include "../engine/events/EventTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace pvehicle_test;

namespace {

constexpr uint32_t kHubLiveModel = 0x51;
constexpr uint32_t kHubLiveOtherModel = 0x52;

// The front end's car database: car record -> the car's vehicle collection, no customisation.
struct HubLiveCarDatabase final : IData {
    bool FindCarRecord(int32_t carId, uint32_t* modelKey, const CarCustomisation** customisation) override
    {
        auto found = cars.find(carId);
        if (found == cars.end())
            return false;
        *modelKey = found->second;
        *customisation = nullptr;
        return true;
    }
    std::map<int32_t, uint32_t> cars;
};

class HubVehiclesLive : public VehicleFixture {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        ASSERT_TRUE(events.Start());
        GHubServices::Install(nullptr); // the game's own services
        InstallPhysicsIntegration();
        types.ids[VehicleAttributes::ModelNameHash("car")] = 1;
        types.info[1] = CarTypeInfo{-1, 100, false};
        for (uint32_t key : {kHubLiveModel, kHubLiveOtherModel}) {
            AddVehicle(key, "CAR", "car");
            world.records[key] = typeRecord;
        }
        carDatabase.cars = {{1, kHubLiveModel}, {2, kHubLiveOtherModel}};
        manager = GManager::Create("GLOBAL\\NO_SUCH_GAMEPLAY.BIN");
        ASSERT_NE(manager, nullptr);
        helper = GHubSimHelper::Get();
        ASSERT_NE(helper, nullptr);
        // The career's saved position is where a hub places a car without a start location.
        ASSERT_NE(GRK3Game::Get(), nullptr);
        GRK3Game::Get()->SetCareerPosition(kStart, 0.0f);
        Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{});
        ASSERT_NE(entity, nullptr);
        player = FindSibling<IPlayer>(entity);
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(PlayerList::At(PLAYER_ALL, 0), player);
    }
    void TearDown() override
    {
        if (Sim::IEntity* entity = player != nullptr ? FindSibling<Sim::IEntity>(player) : nullptr) {
            entity->ClearSimable();
            entity->Release();
        }
        Sim::Entity::Garbage().Flush();
        PhysicsObject::Garbage().DestroyAll();
        GManager::Destroy();
        Seam<IPhysics>::Install(nullptr);
        events.Stop();
        VehicleFixture::TearDown();
    }
    static PVehicle* Resolve(uint32_t handle) { return dynamic_cast<PVehicle*>(UCOM::FindObjectByHandle(handle)); }
    static RecBody* BodyOf(uint32_t handle)
    {
        PVehicle* vehicle = Resolve(handle);
        return vehicle != nullptr ? dynamic_cast<RecBody*>(vehicle->GetRigidBody()) : nullptr;
    }
    // The vehicles waited for: the handles of the EWaitForVehicleLoad events in queue 0, each with
    // its loading screen.
    static std::vector<std::pair<uint32_t, uint32_t>> VehicleLoadWaits()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        const uint8_t* at = q->read;
        for (int i = 0; i < q->count; ++i) {
            const auto* event = reinterpret_cast<const EventSys::Event*>(at);
            if (const auto* wait = dynamic_cast<const EWaitForVehicleLoad*>(event))
                out.emplace_back(wait->vehicle, wait->loadingScreen);
            at += EventSys::RoundUp16(event->GetSize());
        }
        return out;
    }

    static constexpr bVector3 kStart{40.0f, 0.0f, -12.0f};
    eventtest::SharedEvents events;
    HubLiveCarDatabase carDatabase;
    ScopedSeam<IData> dataSeam{&carDatabase};
    GManager* manager = nullptr;
    GHubSimHelper* helper = nullptr;
    IPlayer* player = nullptr;
};

TEST_F(HubVehiclesLive, PlacingAPlayersCarMakesItAtTheStartAndTheSameCarAgainKeepsIt)
{
    bool created = false;
    ASSERT_TRUE(helper->PlaceCar(0, 1, 0, &created));
    EXPECT_TRUE(created);
    const uint32_t handle = helper->GetVehicle(0);
    ASSERT_NE(handle, 0u) << "the hub made no vehicle";
    PVehicle* car = Resolve(handle);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetAttributes().GetCollectionKey(), kHubLiveModel) << "built from car record 1";
    EXPECT_EQ(helper->GetCarRecord(0), 1);
    // Made at the start and put on the ground there (3 m, the body's half height above it).
    RecBody* body = BodyOf(handle);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->position.x, kStart.x);
    EXPECT_FLOAT_EQ(body->position.y, 3.5f);
    EXPECT_FLOAT_EQ(body->position.z, kStart.z);
    // The player drives it, owned by the gameplay manager's vehicle cache, and the loading frames
    // wait for its model.
    EXPECT_EQ(player->GetSimable(), static_cast<ISimable*>(car));
    EXPECT_TRUE(car->IsPlayer());
    EXPECT_EQ(VehicleLoadWaits(), (std::vector<std::pair<uint32_t, uint32_t>>{{handle, 0xE469857Cu}}));

    // The same car again, even at another start location, keeps the vehicle.
    EventSys::ResetQueue(-1);
    ASSERT_TRUE(helper->PlaceCar(0, 1, 0x1234, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(helper->GetVehicle(0), handle);
    EXPECT_EQ(Resolve(handle), car);
    EXPECT_EQ(player->GetSimable(), static_cast<ISimable*>(car));
    EXPECT_TRUE(VehicleLoadWaits().empty());
}

TEST_F(HubVehiclesLive, AModeChangeRemakesTheCarWhereTheOldOneStoodWithThePendingSpeed)
{
    bool created = false;
    helper->PlaceCar(0, 1, 0, &created);
    const uint32_t first = helper->GetVehicle(0);
    ASSERT_NE(first, 0u);
    // The car has driven on; a teleport left a speed to start with.
    BodyOf(first)->position = bVector3{-25.0f, 3.5f, 60.0f};
    GRK3Game::Get()->RequestTeleport(18.0f, false);

    helper->SetMode(2);
    ASSERT_TRUE(helper->PlaceCar(0, 1, 0, &created));
    EXPECT_TRUE(created);
    const uint32_t second = helper->GetVehicle(0);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(Resolve(first), nullptr) << "the old car is gone";
    PVehicle* car = Resolve(second);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(player->GetSimable(), static_cast<ISimable*>(car));
    // Where the old car stood (not the start), moving at the pending speed along its forward
    // direction; the pending speed is used up.
    RecBody* body = BodyOf(second);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->position.x, -25.0f);
    EXPECT_FLOAT_EQ(body->position.z, 60.0f);
    EXPECT_FLOAT_EQ(body->velocity.z, 18.0f);
    EXPECT_FLOAT_EQ(GRK3Game::Get()->TakeTeleportSpeed(), 0.0f);
    EXPECT_EQ(PhysicsObject::Garbage().Count(), 1) << "one car in the world";
}

TEST_F(HubVehiclesLive, AnotherCarReplacesTheVehicleAndRemovalKillsIt)
{
    bool created = false;
    helper->PlaceCar(0, 1, 0, &created);
    const uint32_t first = helper->GetVehicle(0);
    helper->PlaceCar(0, 2, 0, &created);
    EXPECT_TRUE(created);
    const uint32_t second = helper->GetVehicle(0);
    ASSERT_NE(Resolve(second), nullptr);
    EXPECT_EQ(Resolve(first), nullptr);
    EXPECT_EQ(Resolve(second)->GetAttributes().GetCollectionKey(), kHubLiveOtherModel);

    // Removal: the player lets go, the car has no driver, is inactive and dies.
    PVehicle* car = Resolve(second);
    helper->RemovePlayerVehicle(0, true);
    EXPECT_EQ(helper->GetVehicle(0), 0u);
    EXPECT_EQ(helper->GetCarRecord(0), -1);
    EXPECT_EQ(player->GetSimable(), nullptr);
    EXPECT_EQ(car->GetDriverClass(), IVehicle::kDriverNone);
    EXPECT_FALSE(car->IsActive());
    Seam<IPhysics>::Get().FlushPhysicsObjects();
    EXPECT_EQ(Resolve(second), nullptr);
    EXPECT_EQ(PhysicsObject::Garbage().Count(), 0);
}

TEST_F(HubVehiclesLive, ACarTheDatabaseDoesNotHoldMakesNoVehicle)
{
    bool created = false;
    ASSERT_TRUE(helper->PlaceCar(0, 9, 0, &created));
    EXPECT_TRUE(created);
    EXPECT_EQ(helper->GetVehicle(0), 0u);
    EXPECT_EQ(helper->GetCarRecord(0), -1);
    EXPECT_EQ(player->GetSimable(), nullptr);
    EXPECT_TRUE(VehicleLoadWaits().empty());
}

// The car the game's start made is adopted as the player's hub vehicle, so the hub keeps it.
TEST_F(HubVehiclesLive, TheStartsOwnCarIsKeptWhenTheHubPlacesTheSameCar)
{
    UCOM::Object cacheOwner;
    Requester cache(&cacheOwner);
    VehicleParams params(&cache, 0, 0, kHubLiveModel, kStart, bVector3{0, 0, 1}, static_cast<const RideInfo*>(nullptr), 0);
    ISimable* start = Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
    ASSERT_NE(start, nullptr);
    FindSibling<Sim::IEntity>(player)->SetSimable(start);
    Gameplay gameplay;
    gameplay.RegisterPlayerCar(0, start, 1);
    EXPECT_EQ(helper->GetVehicle(0), start->GetHandle());

    bool created = true;
    helper->PlaceCar(0, 1, 0, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(player->GetSimable(), start);
    EXPECT_EQ(PhysicsObject::Garbage().Count(), 1);
}

} // namespace
