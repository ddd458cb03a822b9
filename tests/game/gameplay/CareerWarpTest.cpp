// The career's own services on a live player: the save keeps where the player's car stands and
// which way it points, and the teleport after a load puts the car back there.
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/stages/GameFlowState.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/frontend/public/IHud.h"

#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct CareerWarpBody final : UCOM::Object, IRigidBody {
    CareerWarpBody() : IRigidBody(this) {}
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

// The player's car: its body moves where the vehicle is placed.
struct CareerWarpCar final : UCOM::Object {
    struct Simable final : simtest::QuietSimable {
        Simable(UCOM::Object* owner, CareerWarpCar* car) : QuietSimable(owner), car(car) {}
        IRigidBody* GetRigidBody() override { return &car->body; }
        HSIMABLE GetHandle() const override { return 3; }
        bool IsPlayer() const override { return true; }
        CareerWarpCar* car;
    };
    struct Vehicle final : simtest::QuietVehicle {
        Vehicle(UCOM::Object* owner, CareerWarpCar* car) : QuietVehicle(owner, &car->simable), car(car) {}
        bool PlaceOnGround(const bVector3& position, const bVector3& direction, bool) override
        {
            ++car->placements;
            car->body.position = position;
            car->body.forward = direction;
            return car->placeable;
        }
        void SetSpeed(float s) override { car->speed = s; }
        CareerWarpCar* car;
    };
    CareerWarpCar() : UCOM::Object(3), simable(this, this), vehicle(this, this) {}
    CareerWarpBody body;
    Simable simable;
    Vehicle vehicle;
    int placements = 0;
    float speed = 0.0f;
    bool placeable = true;
};

struct CareerWarpPlayer final : simtest::QuietPlayer {
    explicit CareerWarpPlayer(ISimable* car) : QuietPlayer(nullptr), car(car) {}
    ISimable* GetSimable() override { return car; }
    int GetPlayerIndex() const override { return 0; }
    ISimable* car;
};

class CareerWarp : public ::testing::Test {
protected:
    void SetUp() override
    {
        GCareerServices::Install(nullptr); // the program's own services
        GameFlowState::SetPhase(GameFlowState::kInGame);
        sqlite3* db = GCareerDatabase::EnsureOpen();
        ASSERT_NE(db, nullptr);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO CareerData (CDKey, CDValue) VALUES (?1, 0)", -1, &insert, nullptr),
                  SQLITE_OK);
        for (const char* name : {"CareerPositionX", "CareerPositionY", "CareerPositionZ", "CareerRotation"}) {
            sqlite3_bind_int64(insert, 1, int64_t(Attrib::StringToKey(name)));
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << name;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
    }
    void TearDown() override
    {
        PlayerList::RemoveEverywhere(&player);
        GRK3Game::Destroy();
        GCareerDatabase::CloseOwned();
        GameFlowState::SetPhase(0);
    }
    static double Stored(const char* name)
    {
        float value = -999.0f;
        GCareerData::GetReal(name, &value);
        return double(value);
    }
    CareerWarpCar car;
    CareerWarpPlayer player{&car.simable};
};

// Off the road network the car's own place is kept; its heading becomes degrees about the vertical
// (atan2 of x over z), its pitch dropped. After a load the car is placed back there, facing that way.
TEST_F(CareerWarp, TheSavedPlaceOfThePlayersCarIsWhereTheLoadPutsItBack)
{
    struct Case {
        bVector3 position, forward;
        double degrees;
    };
    const Case cases[] = {
        {{30.0f, 2.0f, -40.0f}, {1.0f, 0.0f, 0.0f}, 90.0},
        {{-273.0f, 0.5f, 29.0f}, {0.0f, 0.3f, -2.0f}, 180.0},
        {{12.5f, 1.0f, 7.0f}, {-0.6f, 0.0f, 0.8f}, -36.869898},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        GRK3Game* game = GRK3Game::Create();
        car.body.position = c.position;
        car.body.forward = c.forward;
        game->OnBeforeSave();
        game->OnAfterSave();
        EXPECT_NEAR(Stored("CareerPositionX"), c.position.x, 1e-4);
        EXPECT_NEAR(Stored("CareerPositionY"), c.position.y, 1e-4);
        EXPECT_NEAR(Stored("CareerPositionZ"), c.position.z, 1e-4);
        EXPECT_NEAR(Stored("CareerRotation"), c.degrees, 1e-3);

        // The car drives off; the next session's load warps it back.
        car.body.position = bVector3{500.0f, 0.0f, 500.0f};
        car.body.forward = bVector3{0.0f, 0.0f, 1.0f};
        const int placed = car.placements;
        GRK3Game::Destroy();
        game = GRK3Game::Create();
        game->OnAfterLoad();
        EXPECT_EQ(car.placements, placed + 1);
        EXPECT_FALSE(game->IsTeleportPending());
        EXPECT_NEAR(car.body.position.x, c.position.x, 1e-4);
        EXPECT_NEAR(car.body.position.y, c.position.y, 1e-4);
        EXPECT_NEAR(car.body.position.z, c.position.z, 1e-4);
        const double rad = c.degrees * 3.141592653589793 / 180.0;
        EXPECT_NEAR(car.body.forward.x, std::sin(rad), 1e-5);
        EXPECT_NEAR(car.body.forward.y, 0.0, 1e-6);
        EXPECT_NEAR(car.body.forward.z, std::cos(rad), 1e-5);
        GRK3Game::Destroy();
    }
}

// A refused placement leaves the teleport pending; in the front end a load places nothing.
TEST_F(CareerWarp, ARefusedPlacementStaysPendingAndTheFrontEndLoadPlacesNothing)
{
    GRK3Game* game = GRK3Game::Create();
    car.body.position = bVector3{8.0f, 1.0f, 9.0f};
    game->OnBeforeSave();
    game->OnAfterSave();
    GRK3Game::Destroy();

    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    game = GRK3Game::Create();
    game->OnAfterLoad();
    EXPECT_EQ(car.placements, 0);
    EXPECT_FALSE(game->IsTeleportPending());
    GRK3Game::Destroy();

    GameFlowState::SetPhase(GameFlowState::kInGame);
    car.placeable = false;
    game = GRK3Game::Create();
    game->OnAfterLoad();
    EXPECT_EQ(car.placements, 1);
    EXPECT_TRUE(game->IsTeleportPending());
    // Without a player there is nothing to warp: still pending, nothing placed.
    PlayerList::RemoveEverywhere(&player);
    game->Teleport();
    EXPECT_EQ(car.placements, 1);
    EXPECT_TRUE(game->IsTeleportPending());
}


// The HUD's flasher element and a perpetrator's heat, as the career's own services reach them.
struct CareerAnnounceHud final : UCOM::Object, IGenericMessage {
    CareerAnnounceHud() : UCOM::Object(1), IGenericMessage(this) {}
    bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority, uint32_t,
              uint32_t, uint32_t, uint32_t) override
    {
        shown.push_back({text, style, icon, mode, list, priority});
        return true;
    }
    void HideLooping(uint32_t, uint32_t) override {}
    struct Shown {
        std::string text;
        uint32_t style, icon, mode, list, priority;
    };
    std::vector<Shown> shown;
};

struct CareerAnnouncePerp final : IPerpetrator {
    explicit CareerAnnouncePerp(UCOM::Object* owner) : IPerpetrator(owner) {}
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h; }
    void LockHeat(bool) override {}
    float heat = 3.5f;
};

struct CareerAnnouncePlayer final : simtest::QuietPlayer {
    CareerAnnouncePlayer(ISimable* car, UCOM::Object* hud) : QuietPlayer(nullptr), car(car), hud(hud) {}
    ISimable* GetSimable() override { return car; }
    UCOM::Object* GetHud() override { return hud; }
    int GetPlayerIndex() const override { return 0; }
    ISimable* car;
    UCOM::Object* hud;
};

// The career's announcements and its reset reach the player: a flasher pair is shown on the first
// local player's HUD as the career's two-line flasher (style 0, its icon, once, the first list,
// priority 3), a HUD is there to show it, and a new career puts the player's car at heat 1.
TEST(CareerAnnouncements, TheCareersFlasherReachesThePlayersHudAndANewCareerSetsHeatOne)
{
    GCareerServices::Install(nullptr); // the program's own services
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    CareerWarpCar car;
    CareerAnnouncePerp perpetrator(&car);
    CareerAnnounceHud hud;
    CareerAnnouncePlayer player(&car.simable, &hud);
    GCareerServices& services = GCareerServices::Get();
    EXPECT_FALSE(services.HasPlayerHud()) << "no player yet";
    PlayerList::Add(PLAYER_ALL, &player);
    PlayerList::Add(PLAYER_LOCAL, &player);
    EXPECT_TRUE(services.HasPlayerHud());

    services.PostFlasher("EVENT WON\nE101");
    events.Drain();
    ASSERT_EQ(hud.shown.size(), 1u);
    EXPECT_EQ(hud.shown[0].text, "EVENT WON\nE101");
    EXPECT_EQ(hud.shown[0].style, 0u);
    EXPECT_EQ(hud.shown[0].icon, 0x0DE554C9u);
    EXPECT_EQ(hud.shown[0].mode, 1u);
    EXPECT_EQ(hud.shown[0].list, 1u);
    EXPECT_EQ(hud.shown[0].priority, 3u);

    services.SetPlayerHeat(1.0f);
    EXPECT_EQ(perpetrator.heat, 1.0f);
    PlayerList::RemoveEverywhere(&player);
}

} // namespace
