// The career's own services on a live player: the save keeps where the player's car stands and
// which way it points, and the teleport after a load puts the car back there.
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/stages/GameFlowState.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/camera/public/ICameras.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/render/public/IRenderer.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/RewardTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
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


// A full-screen movie and a cinematic, as the front end and the cameras answer them.
struct CareerMovieFrontEnd final : IFrontEnd {
    bool IsFullScreenMoviePlaying() override { return playing; }
    bool playing = false;
};
struct CareerCinematicCameras final : ICameras {
    bool CinematicIsPlaying() override { return playing; }
    bool playing = false;
};

// The teleport after a load waits while a full-screen movie plays or a cinematic runs, and places
// the car once neither does.
TEST_F(CareerWarp, TheLoadsTeleportWaitsForAMovieAndACinematic)
{
    CareerMovieFrontEnd frontEnd;
    CareerCinematicCameras cameras;
    IFrontEnd* previousFrontEnd = Seam<IFrontEnd>::Install(&frontEnd);
    ICameras* previousCameras = Seam<ICameras>::Install(&cameras);
    GRK3Game* game = GRK3Game::Create();
    game->SetCareerPosition(bVector3{40.0f, 1.0f, -20.0f}, 90.0f);
    game->RequestTeleport(0.0f, false);
    const struct {
        bool movie, cinematic, placed;
    } kCases[] = {{true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.movie ? "movie " : "") + (c.cinematic ? "cinematic" : ""));
        frontEnd.playing = c.movie;
        cameras.playing = c.cinematic;
        game->Teleport();
        EXPECT_EQ(car.placements, c.placed ? 1 : 0);
        EXPECT_EQ(game->IsTeleportPending(), !c.placed);
    }
    EXPECT_NEAR(car.body.position.x, 40.0f, 1e-4);
    Seam<ICameras>::Install(previousCameras);
    Seam<IFrontEnd>::Install(previousFrontEnd);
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
    bool IsHeatPersistent() const override { return persistent; }
    void LockHeat(bool) override {}
    float heat = 3.5f;
    bool persistent = false;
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

// The screen the renderer flashes and the front end's phone calls, as a person would meet them.
struct CareerFlashRenderer final : IRenderer {
    void StartFlash(int treatment, float seconds) override { flashes.push_back({treatment, seconds}); }
    std::vector<std::pair<int, float>> flashes;
};
struct CareerPhoneCalls {
    void On(const Pellian::Message& message)
    {
        const auto& call = reinterpret_cast<const GameCore::Lua::Messages::MCellPhoneCall&>(message);
        calls.push_back({call.fCallerNameHash, call.fVoContentHash});
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};
// The program's own services, with a presentation allowed now and the presentation queue idle.
struct CareerPresentingServices final : GCareerServices {
    bool PresentationAllowed() override { return true; }
    bool PresentationFlag(int) override { return false; }
    void PresentationStep(float) override {}
};

// A level reached flashes the first visual treatment's screen for a second; half a second later
// the pending phone call goes to the front end as MCellPhoneCall {caller, content}, queued; the
// flasher pair comes after both.
TEST(CareerAnnouncements, ALevelUpFlashesTheScreenAndThePhoneCallReachesTheFrontEndHalfASecondLater)
{
    CareerPresentingServices services;
    GCareerServices::Install(&services);
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    CareerFlashRenderer renderer;
    IRenderer* previousRenderer = Seam<IRenderer>::Install(&renderer);
    CareerPhoneCalls phone;
    const uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&phone, &CareerPhoneCalls::On, GameCore::Lua::Messages::MCellPhoneCall::kType),
        UCrc32::Constant("Frontend"));
    CareerWarpCar car;
    CareerAnnounceHud hud;
    CareerAnnouncePlayer player(&car.simable, &hud);
    PlayerList::Add(PLAYER_ALL, &player);
    PlayerList::Add(PLAYER_LOCAL, &player);

    GRK3Game* game = GRK3Game::Create();
    game->Levels().Rows().assign(3, GCareerLevelRow{});
    game->Levels().SetLevel(2);
    game->SetPhoneCall(0x1234ABCDu, 0x0BADF00Du);
    game->SetFlasher(0, 0u, 0x5555u);

    // Frames of an eighth of a second (exact in binary, so the half seconds fall on frames).
    const auto frames = [&](int n) {
        for (int frame = 0; frame < n; ++frame) {
            game->Update(0.125f);
            events.Drain();
        }
    };
    frames(1);
    ASSERT_EQ(renderer.flashes.size(), 1u);
    EXPECT_EQ(renderer.flashes[0].first, 1) << "the first visual treatment";
    EXPECT_FLOAT_EQ(renderer.flashes[0].second, 1.0f);
    EXPECT_TRUE(phone.calls.empty()) << "the call waits for the flash's half second";
    EXPECT_TRUE(hud.shown.empty());
    frames(3);
    EXPECT_TRUE(phone.calls.empty()) << "0.375 s after the flash";
    frames(1);
    ASSERT_EQ(phone.calls.size(), 1u) << "0.5 s after the flash";
    EXPECT_EQ(phone.calls[0], (std::pair<uint32_t, uint32_t>{0x1234ABCDu, 0x0BADF00Du}));
    EXPECT_TRUE(hud.shown.empty()) << "the flasher waits for the call's half second";
    frames(4);
    EXPECT_EQ(hud.shown.size(), 1u) << "the flasher pair after both";
    frames(4);
    EXPECT_EQ(hud.shown.size(), 1u);
    EXPECT_EQ(phone.calls.size(), 1u);
    EXPECT_EQ(renderer.flashes.size(), 1u);

    GRK3Game::Destroy();
    PlayerList::RemoveEverywhere(&player);
    Pellian::System::RemoveHandler(handler, -1);
    Seam<IRenderer>::Install(previousRenderer);
    GCareerServices::Install(nullptr);
}

// The data layer as the career's save meets it: the current car's index and the car values it
// is given.
struct CareerTuningData final : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != 6003)
            return false;
        *value = currentCar;
        return true;
    }
    void SetFloat(int32_t id, int32_t index, float value) override { written.push_back({id, index, value}); }
    struct Written {
        int32_t id, index;
        float value;
    };
    int32_t currentCar = 4;
    std::vector<Written> written;
};

// Saving the career keeps the heat of a car whose heat stays with it as the current car's tuning
// level (7014 of the current car, 6003); a car whose heat does not stay keeps nothing.
TEST_F(CareerWarp, TheSaveKeepsAPersistentHeatAsTheCurrentCarsTuningLevel)
{
    CareerAnnouncePerp perpetrator(&car);
    CareerTuningData data;
    IData* previous = Seam<IData>::Install(&data);
    GRK3Game* game = GRK3Game::Create();
    perpetrator.heat = 4.25f;
    game->SaveCareerPosition();
    EXPECT_TRUE(data.written.empty()) << "the heat does not stay with the car";

    perpetrator.persistent = true;
    game->SaveCareerPosition();
    ASSERT_EQ(data.written.size(), 1u);
    EXPECT_EQ(data.written[0].id, 7014);
    EXPECT_EQ(data.written[0].index, 4);
    EXPECT_FLOAT_EQ(data.written[0].value, 4.25f);

    data.currentCar = -1; // no current car
    game->SaveCareerPosition();
    EXPECT_EQ(data.written.size(), 1u);
    Seam<IData>::Install(previous);
}

// The program's career reads its levels from the gameplay collections that derive from "level":
// each one's row index, its two texts, the experience that reaches it and its reached flag; other
// collections are no levels.
TEST(CareerLevels, TheLevelRowsAreTheCollectionsDerivedFromLevel)
{
    using rewardtest::RewardRec;
    using nrtools::GameplayRecord;
    rewardtest::RewardWorld world;
    std::vector<GameplayRecord> records;
    GameplayRecord level = RewardRec("level", "");
    level.isTemplate = true;
    records.push_back(level);
    const struct {
        const char* name;
        int index;
        const char* text1;
        const char* text2;
        float xp;
        bool reached;
    } kLevels[] = {{"levels/one", 0, "ROOKIE", "STREETS", 0.0f, true},
                   {"levels/two", 1, "RACER", "DOWNTOWN", 500.0f, false},
                   {"levels/three", 2, "LEGEND", "HARBOUR", 1500.0f, false}};
    for (const auto& l : kLevels) {
        GameplayRecord r = RewardRec(l.name, "level");
        r.ints.push_back({"Level", l.index});
        r.texts.push_back({"0xDB4A8027", l.text1});
        r.texts.push_back({"0xEBF3EF65", l.text2});
        r.floats.push_back({"RaceXP", l.xp});
        r.bools.push_back({"0xEA855EAF", l.reached});
        records.push_back(r);
    }
    records.push_back(RewardRec("items/brakes", ""));
    ASSERT_TRUE(world.Load(records));
    GCareerServices::Install(nullptr); // the program's own services

    std::vector<GCareerLevelRecord> read = GCareerServices::Get().LevelRecords();
    ASSERT_EQ(read.size(), 3u);
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].collectionName, kLevels[i].name);
        EXPECT_EQ(read[i].level, kLevels[i].index);
        EXPECT_EQ(read[i].text1, kLevels[i].text1);
        EXPECT_EQ(read[i].text2, kLevels[i].text2);
        EXPECT_FLOAT_EQ(read[i].raceXP, kLevels[i].xp);
        EXPECT_EQ(read[i].reached, kLevels[i].reached);
    }
    // The career's rows: the threshold of the second is where its experience reaches it.
    GRK3Game* game = GRK3Game::Create();
    ASSERT_EQ(game->Levels().Rows().size(), 3u);
    EXPECT_FLOAT_EQ(game->Levels().Rows()[1].threshold, 500.0f);
    GRK3Game::Destroy();
}

} // namespace
