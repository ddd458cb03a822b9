// The career game object: the deferred teleport after a load, the position save, the level rows
// and progress, the announcements and the logic pass cache.
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GCareerTables.h"
#include "game/gameplay/public/GHub.h"

#include "game/core/attrib/AttribKey.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One recorded warp request with all that was passed to it, so that a test can compare tries one
// by one.
struct CareerObjectWarp {
    bVector3 position;
    GCareerOrientation orientation;
    float speed;
    bool worldReady; // the world-ready flag while the car warped
};

// Answers every question of the career object from plain public fields that a test sets, and
// records what the object asks for in the log, the warps and the counters. The defaults describe a
// game in free play: presentations allowed, no movie, a car present and the world ready.
class CareerObjectServices : public GCareerServices {
public:
    std::vector<GCareerLevelRecord> levels;
    bool frontEnd = false, allowed = true, speechHeld = false, movie = false, hud = true;
    bool warpFails = false, hasCar = true, onRoad = false, worldReady = true;
    bool flags[8] = {};
    bVector3 carPosition{0.0f, 0.0f, 0.0f}, carForward{0.0f, 0.0f, 1.0f};
    std::vector<CareerObjectWarp> warps;
    std::vector<std::string> log;
    int resets = 0, hubNotices = 0, autoSaves = 0;

    std::vector<GCareerLevelRecord> LevelRecords() override { return levels; }
    bool InFrontEnd() override { return frontEnd; }
    // The range is tested before the array is read, so a flag number outside 0 to 7 reads as
    // false.
    bool PresentationFlag(int flag) override { return flag >= 0 && flag < 8 && flags[flag]; }
    bool PresentationAllowed() override { return allowed; }
    bool SpeechHeld() override { return speechHeld; }
    bool MoviePlaying() override { return movie; }
    bool WarpPlayer(const bVector3& p, const GCareerOrientation& o, float s) override
    {
        // The request is recorded before the result is decided, so failed tries count in warps
        // too. The ready flag is copied now because the career object changes it around this call.
        warps.push_back({p, o, s, worldReady});
        return !warpFails;
    }
    bool WorldReady() override { return worldReady; }
    void SetWorldReady(bool ready) override { worldReady = ready; }
    void ResetWorldState() override { ++resets; }
    // Without a car the two outputs are left untouched and false is returned.
    bool PlayerCarPose(bVector3* p, bVector3* f) override
    {
        if (!hasCar)
            return false;
        *p = carPosition;
        *f = carForward;
        return true;
    }
    // The position passed in is ignored. The forward vector is tilted and not of unit length, so a
    // heading comes out right only if its y part is left out.
    bool SnapToRoad(const bVector3&, bVector3* p, bVector3* f) override
    {
        if (!onRoad)
            return false;
        *p = bVector3{100.0f, 0.0f, 100.0f};
        *f = bVector3{0.0f, 0.5f, -2.0f};
        return true;
    }
    bool HasPlayerHud() override { return hud; }
    void StartLevelUpFlash() override { log.push_back("flash"); }
    void PostPhoneCall(uint32_t a, uint32_t b) override { log.push_back("call " + std::to_string(a) + " " + std::to_string(b)); }
    // The text shows its key in decimal, so 0x11 appears as "T17". The key 0xBAD gives 300
    // characters, to test a text that is too long.
    std::string LocalizedText(uint32_t key) override { return key == 0xBAD ? std::string(300, 'x') : "T" + std::to_string(key); }
    void PostFlasher(const char* text) override { log.push_back(std::string("flasher ") + text); }
    void PostAutoSave() override { ++autoSaves; }
    void NotifyHubCareerLoaded() override { ++hubNotices; }
};

// Every test gets a database with all career values at 0 and its own set of services. The game
// object itself is created by the test, through Make.
class CareerObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the database is opened and before any game exists, so both find the
        // services in place.
        GCareerServices::Install(&services);
        sqlite3* db = GCareerDatabase::EnsureOpen();
        ASSERT_NE(db, nullptr);
        // The shipped database holds a CareerData row for every career value.
        static const char* const kNames[] = {
            "CurrentCareerXP", "LastCareerXPAwarded", "CareerCostToState", "CareerMostCostToState",
            "CareerStylePoints", "CareerMostStylePoints", "EarningsBoost", "StyleBoost", "ZoneMultiplierMax",
            "EngineBoost", "TransmissionBoost", "NOSBoost", "AirInductionBoost", "SuspensionBoost", "BrakesBoost",
            "TiresBoost", "PartsDiscount", "DoFlasher", "LeveledUp", "ShopDiscovered", "CareerComplete",
            "CareerDominated", "Career100Percent", "CareerID", "GenericFlasherHash1", "GenericFlasherHash2",
            "GenericFlasherHash3", "GenericFlasherHash4", "GenericFlasherHash5", "GenericFlasherHash6",
            "PursuitEndCount", "CareerPositionX", "CareerPositionY", "CareerPositionZ", "CareerRotation"};
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO CareerData (CDKey, CDValue) VALUES (?1, 0)", -1, &insert, nullptr),
                  SQLITE_OK);
        for (const char* name : kNames) {
            sqlite3_bind_int64(insert, 1, int64_t(Attrib::StringToKey(name)));
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << name;
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // second name would fail without this.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    void TearDown() override
    {
        // The game goes first, while its database and services still exist. The services are
        // unhooked last, as they are a member of this fixture.
        GRK3Game::Destroy();
        GCareerDatabase::CloseOwned();
        GCareerServices::Install(nullptr);
    }
    GRK3Game* Make()
    {
        GRK3Game* game = GRK3Game::Create();
        EXPECT_EQ(GRK3Game::Get(), game);
        return game;
    }
    // Writes the place to the database and not to the game object, as a loaded save would have it,
    // so OnAfterLoad has to read it from there. A failed ASSERT here leaves only this helper, and
    // the test goes on.
    static void SaveCareerPlace(float x, float y, float z, float rotation)
    {
        ASSERT_TRUE(GCareerData::SetReal("CareerPositionX", x));
        ASSERT_TRUE(GCareerData::SetReal("CareerPositionY", y));
        ASSERT_TRUE(GCareerData::SetReal("CareerPositionZ", z));
        ASSERT_TRUE(GCareerData::SetReal("CareerRotation", rotation));
    }
    CareerObjectServices services;
};

// The angle (turns) of a rotation about the vertical axis, and that its axis is vertical.
double CareerObjectTurns(const GCareerOrientation& q)
{
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    // The y and w parts are the sine and cosine of half the angle, so twice their atan2 is the
    // angle in radians, and dividing by a full circle gives turns. For 90 degrees both are 0.7071:
    // 2 x 0.7854 / 6.2832 = 0.25.
    return 2.0 * std::atan2(double(q.y), double(q.w)) / 6.283185307179586;
}

TEST_F(CareerObject, LoadAtRotationNinetyTeleportsAQuarterTurn)
{
    GRK3Game* game = Make();
    SaveCareerPlace(10.0f, 2.0f, -30.0f, 90.0f);
    game->OnAfterLoad();
    ASSERT_EQ(services.warps.size(), 1u);
    EXPECT_NEAR(CareerObjectTurns(services.warps[0].orientation), 0.25, 1e-6);
    EXPECT_FLOAT_EQ(services.warps[0].position.x, 10.0f);
    EXPECT_FLOAT_EQ(services.warps[0].position.z, -30.0f);
    EXPECT_FLOAT_EQ(services.warps[0].speed, 0.0f);
    EXPECT_EQ(services.resets, 1) << "a load resets the world first";
    EXPECT_FALSE(game->IsTeleportPending());
    EXPECT_EQ(services.hubNotices, 1);
}

TEST_F(CareerObject, LoadWithoutASavedPositionDoesNotTeleport)
{
    GRK3Game* game = Make();
    // A position of all zeros means that none was saved. The rotation of 45 is there to show that
    // it does not count on its own.
    SaveCareerPlace(0.0f, 0.0f, 0.0f, 45.0f);
    game->OnAfterLoad();
    EXPECT_TRUE(services.warps.empty());
    EXPECT_FALSE(game->IsTeleportPending());
    EXPECT_EQ(services.hubNotices, 1);
    // In the front end a saved position waits too.
    services.frontEnd = true;
    SaveCareerPlace(1.0f, 0.0f, 0.0f, 0.0f);
    game->OnAfterLoad();
    EXPECT_TRUE(services.warps.empty());
}

TEST_F(CareerObject, FailedWarpStaysPendingAndIsTriedAgain)
{
    GRK3Game* game = Make();
    SaveCareerPlace(5.0f, 0.0f, 5.0f, 180.0f);
    services.warpFails = true;
    // The load already makes the first try, so one warp is on record before any Update runs.
    game->OnAfterLoad();
    EXPECT_TRUE(game->IsTeleportPending());
    services.allowed = false;
    game->Update(0.016f);
    EXPECT_EQ(services.warps.size(), 1u) << "no teleport while presentations are not allowed";
    services.allowed = true;
    services.movie = true;
    game->Update(0.016f);
    EXPECT_EQ(services.warps.size(), 1u) << "no teleport while a movie plays";
    services.movie = false;
    services.warpFails = false;
    game->Update(0.016f);
    ASSERT_EQ(services.warps.size(), 2u);
    // The retry still has the saved rotation: 180 degrees is half a turn.
    EXPECT_NEAR(CareerObjectTurns(services.warps[1].orientation), 0.5, 1e-6);
    EXPECT_FALSE(game->IsTeleportPending());
    EXPECT_EQ(services.resets, 1) << "the world is reset only once";
}

TEST_F(CareerObject, TheWorldIsNotReadyDuringTheWarpAndReadyAgainOnceItSucceeds)
{
    GRK3Game* game = Make();
    SaveCareerPlace(5.0f, 0.0f, 5.0f, 0.0f);
    services.warpFails = true;
    game->OnAfterLoad();
    ASSERT_EQ(services.warps.size(), 1u);
    EXPECT_FALSE(services.warps[0].worldReady) << "cleared while the car warps";
    EXPECT_FALSE(services.worldReady) << "a failed warp leaves it cleared";
    services.warpFails = false;
    game->Update(0.016f);
    ASSERT_EQ(services.warps.size(), 2u);
    EXPECT_FALSE(services.warps[1].worldReady);
    // A successful warp puts back the value that the flag had when that try began. The first try
    // left it false, so the second finds false and restores false, and it is up to others to set
    // it again.
    EXPECT_FALSE(services.worldReady) << "the retry restores what it found, the flag its failed try cleared";

    // A warp that starts with the world ready gives it back once the car is placed.
    services.worldReady = true;
    // The request only marks the teleport as pending. The warp happens in the next Update.
    game->RequestTeleport(0.0f, false);
    game->Update(0.016f);
    ASSERT_EQ(services.warps.size(), 3u);
    EXPECT_FALSE(services.warps[2].worldReady);
    EXPECT_TRUE(services.worldReady);
    EXPECT_FALSE(game->IsTeleportPending());
}

TEST_F(CareerObject, SaveKeepsThePreviousPositionWhileATeleportIsPending)
{
    GRK3Game* game = Make();
    services.carPosition = bVector3{3.0f, 1.0f, 4.0f};
    // The heading is measured from the z axis towards x with the y part left out, so (1, 0.7, 0)
    // is 90 degrees.
    services.carForward = bVector3{1.0f, 0.7f, 0.0f};
    game->OnBeforeSave();
    EXPECT_TRUE(game->IsSaving());
    EXPECT_FLOAT_EQ(game->GetCareerPosition().x, 3.0f);
    EXPECT_NEAR(game->GetCareerRotation(), 90.0f, 1e-3);
    float stored = 0.0f;
    GCareerData::GetReal("CareerRotation", &stored);
    EXPECT_NEAR(stored, 90.0f, 1e-3);
    game->OnAfterSave();
    EXPECT_FALSE(game->IsSaving());

    game->RequestTeleport(0.0f, false);
    // The car is moved so that a fresh sample would give 50. While a teleport is pending the car
    // is not yet where the career places it, so the save keeps 3, both in the object and in the
    // database.
    services.carPosition = bVector3{50.0f, 0.0f, 50.0f};
    game->OnBeforeSave();
    EXPECT_FLOAT_EQ(game->GetCareerPosition().x, 3.0f);
    GCareerData::GetReal("CareerPositionX", &stored);
    EXPECT_FLOAT_EQ(stored, 3.0f);
}

TEST_F(CareerObject, SaveSnapsToTheRoadAndFlattensTheHeading)
{
    GRK3Game* game = Make();
    services.onRoad = true;
    game->SaveCareerPosition();
    EXPECT_FLOAT_EQ(game->GetCareerPosition().x, 100.0f);
    // The road direction (0, 0.5, -2) flattens to straight back along z. The angle may come out as
    // 180 or -180, the same heading, hence the absolute value.
    EXPECT_NEAR(std::fabs(game->GetCareerRotation()), 180.0f, 1e-3);
}

TEST_F(CareerObject, LevelRowsSkipALevelOutsideTheRows)
{
    // The second field is the row a record goes to, whatever its place in the list: "level_2"
    // comes first but has index 1. There are five rows, so the indexes 7 and -1 have no place and
    // are skipped.
    services.levels = {{"level_2", 1, "a", "b", 100.0f, false},
                       {"level_1", 0, "c", "d", 0.0f, true},
                       {"level_x", 7, "e", "f", 900.0f, false},
                       {"level_3", 2, "g", "h", 200.0f, false},
                       {"level_n", -1, "i", "j", 5.0f, false}};
    GRK3Game* game = Make();
    const auto& rows = game->Levels().Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].collectionName, "level_1");
    EXPECT_TRUE(rows[0].reached);
    EXPECT_EQ(rows[1].collectionName, "level_2");
    EXPECT_EQ(rows[2].collectionName, "level_3");
    EXPECT_FLOAT_EQ(rows[2].threshold, 200.0f);
    // Rows that no record claims keep their empty default, and the skipped records are not moved
    // into them.
    EXPECT_TRUE(rows[3].collectionName.empty());
    EXPECT_TRUE(rows[4].collectionName.empty());
}

TEST_F(CareerObject, LevelProgressHalfWayBetweenLevelsTwoAndThree)
{
    services.levels = {{"l1", 0, "", "", 0.0f, true}, {"l2", 1, "", "", 100.0f, false}, {"l3", 2, "", "", 200.0f, false}};
    GRK3Game* game = Make();
    // Progress is the level counted from 1 plus the part of the way to the next threshold: 150
    // lies halfway from 100 to 200, so 2 + 50 / 100 = 2.5. Past the last threshold it stays at the
    // last level, 3.
    const std::pair<float, float> cases[] = {{150.0f, 2.5f}, {0.0f, 1.0f}, {100.0f, 2.0f}, {250.0f, 3.0f}};
    for (auto [xp, progress] : cases) {
        game->SetExperience(xp);
        game->UpdateLevelProgress();
        EXPECT_FLOAT_EQ(game->GetLevelProgress(), progress) << xp;
    }
}

TEST_F(CareerObject, FlashAndCallComeOnFramesHalfASecondApartThenTheFlashers)
{
    GRK3Game* game = Make();
    game->SetLevelUpFlash();
    game->SetPhoneCall(7, 8);
    game->SetFlasher(0, 0x11, 0x12);
    game->SetFlasher(1, 0xBAD, 0);
    game->SetFlasher(2, 0, 0x13);
    game->Update(0.1f);
    EXPECT_EQ(services.log, (std::vector<std::string>{"flash"}));
    // The flash sets the timer to 0.5, and the time of the same frame is already taken off.
    EXPECT_FLOAT_EQ(game->GetAnnouncementTimer(), 0.5f - 0.1f);
    // Frames of 0.1 s until the call: at least 0.5 s after the flash's frame.
    int frames = 0;
    // The limit of 20 frames ends the loop if the call never comes, so a failure shows as a failed
    // check and not as a hang.
    while (services.log.size() < 2 && frames < 20) {
        game->Update(0.1f);
        ++frames;
    }
    ASSERT_EQ(services.log.size(), 2u);
    EXPECT_EQ(services.log[1], "call 7 8");
    // Only a lower bound is tested, because 0.1 is not exact in binary and the repeated
    // subtraction may need one frame more than five.
    EXPECT_GE(frames, 5);
    frames = 0;
    while (services.log.size() < 3 && frames < 20) {
        game->Update(0.1f);
        ++frames;
    }
    EXPECT_GE(frames, 5);
    // Slots 0 and 2 are posted in the same frame, in slot order. Slot 1, with its 300-character
    // text and no second key, posts nothing. A zero key makes an empty line, so slot 2 begins with
    // the line break.
    EXPECT_EQ(services.log, (std::vector<std::string>{"flash", "call 7 8", "flasher T17\nT18", "flasher \nT19"}));
    EXPECT_FALSE(game->DoFlasher());
    const size_t count = services.log.size();
    game->Update(0.1f);
    EXPECT_EQ(services.log.size(), count);
}

TEST_F(CareerObject, SpeechHoldDelaysAnnouncements)
{
    GRK3Game* game = Make();
    game->SetPhoneCall(1, 2);
    services.allowed = false;
    services.speechHeld = true;
    game->Update(0.1f);
    // The timer is at the full 2.0 after a frame of 0.1, so it is set anew while speech is held
    // and does not count down.
    EXPECT_FLOAT_EQ(game->GetAnnouncementTimer(), 2.0f);
    EXPECT_TRUE(services.log.empty());
}

TEST_F(CareerObject, LogicPassCachesComeAndGo)
{
    GRK3Game* game = Make();
    // Creating the game registers it as the cache of the logic passes, and destroying it takes
    // that back.
    EXPECT_EQ(GLogic::GetCache(), static_cast<GLogic::ICache*>(game));
    game->BeginPass();
    EXPECT_TRUE(game->Events().CachesValid());
    EXPECT_TRUE(game->Unlocks().IsAvailableCountCached());
    game->EndPass();
    EXPECT_FALSE(game->Events().CachesValid());
    EXPECT_FALSE(game->Unlocks().IsAvailableCountCached());
    // TearDown calls Destroy once more, so it must also work when there is no game.
    GRK3Game::Destroy();
    EXPECT_EQ(GLogic::GetCache(), nullptr);
}

TEST_F(CareerObject, CareerValuesRoundTripAndResetStartsANewCareer)
{
    GRK3Game* game = Make();
    game->SetExperience(1234.0f);
    game->SetFlasher(1, 5, 6);
    ASSERT_TRUE(game->SaveCareerValues());
    game->SetExperience(0.0f);
    game->LoadCareerValues();
    EXPECT_FLOAT_EQ(game->GetExperience(), 1234.0f);
    // SetFlasher's request was saved with the other values and comes back with the load.
    EXPECT_TRUE(game->DoFlasher());
    float zone = 0.0f;
    GCareerData::GetReal("ZoneMultiplierMax", &zone);
    // The test never sets this value and the rows start at 0, so the 5 is written by the game's
    // own save.
    EXPECT_FLOAT_EQ(zone, 5.0f);

    game->ResetCareer();
    EXPECT_FLOAT_EQ(game->GetExperience(), 0.0f);
    EXPECT_FALSE(game->DoFlasher());
    // Starting from -1 makes the lower bound fail if the read leaves the variable unchanged. The
    // new career's number lies within 16 bits.
    int32_t id = -1;
    GCareerData::GetInt("CareerID", &id);
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 0xFFFF);
}

TEST_F(CareerObject, LogicSaveCompletionPostsTheRequestedAutoSaveOnce)
{
    GRK3Game* game = Make();
    game->OnLogicSaved();
    EXPECT_EQ(services.autoSaves, 0);
    game->SetAutoSaveRequested(true);
    game->OnLogicSaved();
    // The first completion uses up the request, so the second one posts nothing.
    game->OnLogicSaved();
    EXPECT_EQ(services.autoSaves, 1);
}

} // namespace
