// The online hub with the game's own hub services: the room's set-up sets the room's racer up in
// the hub (this machine's player under its online name), and the room's race settings, which the
// online layer keeps, go into the race (its attributes and its own record alike).
#include "game/gameplay/hubs/GHubModes.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/race/GRaceCustom.h"
#include "game/data/public/IData.h"
#include "game/online/public/IOnline.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"
#include "tests/game/gameplay/GRaceTestSupport.h"

#include <string>

namespace {

// The online layer as the hub asks it: a room with its race settings and the player's online name.
struct OhrOnline : IOnline {
    bool HasGameRoom() override { return room; }
    bool RoomLapMode() override { return lapMode; }
    int32_t RoomValue() override { return value; }
    bool RoomRanked() override { return ranked; }
    const char* LocalUserName() override { return userName.c_str(); }
    bool room = false;
    bool lapMode = false;
    int32_t value = 0;
    bool ranked = false;
    std::string userName;
};

// The data layer's car keys (value 7003) of two front-end car records, 5 and 6.
struct OhrData : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        *value = 0x4444;
        return id == 7003;
    }
    bool GetIntAt(int32_t id, int32_t index, int32_t* value) override
    {
        if (id != 7003 || (index != 5 && index != 6))
            return false;
        *value = index == 5 ? 0xBEEF : 0xCAFE;
        return true;
    }
};

class OnlineHubRoom : public optest::OpponentFixture {};
class OnlineHubRoomRace : public gracetest::GRaceDbFixture {};

} // namespace

TEST_F(OnlineHubRoom, TheRoomsSetupPutsItsRacerInTheHubUnderThePlayersOnlineName)
{
    OhrOnline online;
    online.userName = "Host";
    ScopedSeam<IOnline> seam(&online);
    GIOpponent* local = manager->CreateLocalHuman("Player", 7);
    GIOpponent* remote = manager->CreateRemoteHuman("Racer", 8);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    GOnlineHub hub;

    hub.DoSetup(0, 0, 7);
    EXPECT_STREQ(local->GetName(), "Host");
    EXPECT_EQ(local->GetState(), kOpponentInHub);
    EXPECT_NE(remote->GetState(), kOpponentInHub) << "only the racer of the key";
    EXPECT_EQ(hub.Candidates(), (std::vector<int>{1, 0}));

    // Another player's racer enters the hub under the name its player gave.
    hub.DoSetup(2, 0, 8);
    EXPECT_STREQ(remote->GetName(), "Racer");
    EXPECT_EQ(remote->GetState(), kOpponentInHub);
    EXPECT_EQ(hub.Candidates(), (std::vector<int>{1, 0, 3}));

    // Without an online name (not logged in) the player keeps the name it has; a key of nobody
    // sets nobody up.
    online.userName.clear();
    local->SetStateInEvent();
    hub.DoSetup(0, 0, 7);
    EXPECT_STREQ(local->GetName(), "Host");
    EXPECT_EQ(local->GetState(), kOpponentInHub);
    hub.DoSetup(0, 0, 99);
    EXPECT_EQ(manager->FindByKey(99), nullptr);
}

TEST_F(OnlineHubRoom, ThePlayersOnlineCarIsTheKeyOfTheCarItNames)
{
    OhrData data;
    ScopedSeam<IData> seam(&data);
    GIOpponent* local = manager->CreateLocalHuman("Player", 7);
    auto* human = OpponentInterface<GILocalHumanOpponent>(local);
    ASSERT_NE(human, nullptr);
    GOnlineHub hub;
    hub.SetupPlayerCar(5, 0);
    EXPECT_EQ(human->GetVehicleOverride(), 0xBEEFu) << "the key of car 5";
    hub.SetupPlayerCar(6, 1);
    EXPECT_EQ(human->GetVehicleOverride(), 0xCAFEu) << "the key of car 6";
    // A car the data layer does not know: the player drives its own car.
    hub.SetupPlayerCar(9, 0);
    EXPECT_EQ(human->GetVehicleOverride(), 0u);
}

TEST_F(OnlineHubRoomRace, TheOnlineHubPutsTheRoomsRaceSettingsIntoTheRace)
{
    OhrOnline online;
    ScopedSeam<IOnline> seam(&online);
    const struct {
        bool room;
        bool lapMode;
        int roomType; // -1: none chosen
        int32_t value;
        int32_t laps;     // the race's NumLaps afterwards (-1: left as it was)
        float timeLimit;  // its TimeLimit in seconds (-1: left as it was)
    } cases[] = {
        {true, false, -1, 3, 3, -1.0f},  // a race counts the room's laps
        {true, true, 3, 4, 4, -1.0f},    // cops and robbers in lap mode too
        {true, false, 3, 5, -1, 300.0f}, // else its minutes are the time limit
        {false, false, -1, 6, -1, -1.0f} // without a room the race keeps its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << " lap mode " << c.lapMode << " type " << c.roomType);
        online.room = c.room;
        online.lapMode = c.lapMode;
        online.value = c.value;
        GRaceCustom* custom = mRaces->CreateCustomRace(Race("sprint"));
        ASSERT_NE(custom, nullptr);
        const int32_t lapsBefore = custom->GetIntAttribute(GRaceKeys::kNumLaps);
        const float limitBefore = custom->GetFloatAttribute(GRaceKeys::kTimeLimit);
        GOnlineHub hub;
        if (c.roomType >= 0)
            hub.SetRoomType(c.roomType);
        const int recordLapsBefore = custom->GetNumLaps();
        const float recordLimitBefore = custom->GetTimeLimit();
        hub.ApplyRaceSettings(custom);
        EXPECT_EQ(custom->GetIntAttribute(GRaceKeys::kNumLaps), c.laps >= 0 ? c.laps : lapsBefore);
        EXPECT_FLOAT_EQ(custom->GetFloatAttribute(GRaceKeys::kTimeLimit), c.timeLimit >= 0.0f ? c.timeLimit : limitBefore);
        // What reads the race through its own record (its length, the HUD's lap count, the race
        // set-up) sees the same.
        EXPECT_EQ(custom->GetNumLaps(), c.laps >= 0 ? c.laps : recordLapsBefore);
        EXPECT_FLOAT_EQ(custom->GetTimeLimit(), c.timeLimit >= 0.0f ? c.timeLimit : recordLimitBefore);
        mRaces->PurgeTemporaryCustomRaces();
    }
}
