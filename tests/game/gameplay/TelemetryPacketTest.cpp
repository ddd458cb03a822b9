// The gameplay telemetry packets: their records' texts, codes and limits, and what each send reads
// of the game.
#include "game/gameplay/missions/GTelemetry.h"

#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/online/public/IOnline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One captured send. Equality covers category, code and text, so comparing whole vectors also
// checks how many records went out and in what order.
struct TeleSent {
    int category;
    int code;
    std::string text;
    bool operator==(const TeleSent& o) const { return category == o.category && code == o.code && text == o.text; }
};

// Lets gtest print a mismatching record readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TeleSent& s)
{
    return out << "{" << s.category << ", " << s.code << ", \"" << s.text << "\"}";
}

// The events the services hand out: a key, and whether it is a boss race.
struct TeleEvent : GRaceParameters {
    uint32_t GetEventKey() override { return key; }
    uint32_t GetCollectionKey() override { return collection; }
    bool IsBossRace() override { return boss; }
    uint32_t key = 0;
    uint32_t collection = 0;
    bool boss = false;
};

// Stands in for the game: each getter returns a field the test can set beforehand, and every send
// is appended to `sent` until Take empties it.
struct TeleServices : GTelemetryServices {
    void SendTelemetryEvent(int category, int code, const char* text) override
    {
        // Checked on every send, so an overlong record fails whichever test caused it; the record
        // is still stored for the later comparison.
        EXPECT_LE(std::strlen(text), 15u) << text;
        sent.push_back({category, code, text});
    }
    uint32_t CalendarSeconds() override { return seconds; }
    IEventParameters* FindEvent(uint32_t collectionKey) override
    {
        // An unknown collection key yields null, which the start packet reports as event key 0.
        for (TeleEvent* e : events)
            if (e->collection == collectionKey)
                return e;
        return nullptr;
    }
    bool IsEventActive() override { return eventActive; }
    bool IsOnlineGame() override { return online; }
    int GetCurrentGameMode() override { return gameMode; }
    bool GetPlayerVehicle(int32_t* identifier, float ratings[3]) override
    {
        // On failure the outputs stay untouched, so the caller has to supply its own zeros.
        if (!hasVehicle)
            return false;
        *identifier = vehicle;
        // The size comes from the member array (three floats); the parameter of the same name is
        // only a pointer, and its sizeof would be the pointer's.
        std::memcpy(ratings, this->ratings, sizeof this->ratings);
        return true;
    }
    IEventParameters* GetRaceStatusEvent() override { return raceEvent; }
    IEventParameters* GetMissionStatusEvent() override { return missionEvent; }
    bool GetPlayerRaceTime(float* out) override
    {
        if (!hasRace)
            return false;
        *out = raceTime;
        return true;
    }
    bool GetCareer(float* completion, uint32_t* careerId) override
    {
        *completion = careerCompletion;
        *careerId = career;
        return true;
    }
    // Returns the records since the last call and leaves the list empty, so each expectation sees
    // only its own sends.
    std::vector<TeleSent> Take()
    {
        std::vector<TeleSent> out;
        out.swap(sent);
        return out;
    }

    std::vector<TeleSent> sent;
    uint32_t seconds = 0x12345678;
    std::vector<TeleEvent*> events;
    bool eventActive = true;
    bool online = false;
    int gameMode = 0;
    bool hasVehicle = true;
    int32_t vehicle = 0x0BADF00D;
    float ratings[3] = {0.5f, 1.0f, 0.0f};
    TeleEvent* raceEvent = nullptr;
    TeleEvent* missionEvent = nullptr;
    bool hasRace = true;
    float raceTime = 0.0f;
    float careerCompletion = 0.42f;
    uint32_t career = 0xBEEF;
};

class TelemetryPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed services, the event stamp and the race-now flag outlive a single test, so
        // they are set here and put back in TearDown.
        GTelemetryServices::Install(&services);
        GTele::SetEventStamp(0);
        GTele::SetRaceNowFlag(false);
        race.key = 0xCAFE0001;
        race.collection = 0x1111;
        boss.key = 0xB0550002;
        boss.collection = 0x2222;
        boss.boss = true;
        services.events = {&race, &boss};
    }
    void TearDown() override
    {
        // Null brings the default services back; the fake is a member of the fixture and must not
        // stay installed once that is destroyed.
        GTelemetryServices::Install(nullptr);
        GTele::SetEventStamp(0);
        GTele::SetRaceNowFlag(false);
    }
    TeleServices services;
    TeleEvent race;
    TeleEvent boss;
};

TEST_F(TelemetryPacketTest, EventStartSendsThreeRecordsWithANewStampAndClearsRaceNow)
{
    GTele::SetRaceNowFlag(true);
    services.online = true;
    GTeleSendEventStart(race.collection);
    EXPECT_EQ(GTele::GetEventStamp(), 0x5678) << "the low 16 bits of the calendar seconds";
    EXPECT_FALSE(GTele::GetRaceNowFlag());
    // Ratings are scaled by 255 and truncated to two hex digits each: 0.5 gives 127.5, hence 7F,
    // then 1.0 gives FF and 0.0 gives 00.
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{1, 66, "5678~CAFE0001~1"},
                                                      {1, 67, "5678~0BADF00D~1"},
                                                      {1, 68, "5678~7FFF00~1~1"}}));

    // The mode by the hub's game mode, ratings saturated, race now cleared, no vehicle.
    struct Case {
        // Game mode 3 is sent as 0 and 0 as 1; the other two values tried, 1 and -1, both come out
        // as 2.
        int gameMode;
        char mode;
    } cases[] = {{3, '0'}, {0, '1'}, {1, '2'}, {-1, '2'}};
    services.hasVehicle = false;
    services.eventActive = false;
    services.online = false;
    for (const Case& c : cases) {
        services.gameMode = c.gameMode;
        // Only the low half enters the stamp, so FFFF0001 becomes 0001.
        services.seconds = 0xFFFF0001;
        GTeleSendEventStart(0x9999); // no such event: key 0
        const std::vector<TeleSent> sent = services.Take();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].text, "0001~00000000~0");
        EXPECT_EQ(sent[1].text, "0001~00000000~0");
        EXPECT_EQ(sent[2].text, std::string("0001~000000~") + c.mode + "~0");
    }
    services.hasVehicle = true;
    services.ratings[0] = 7.0f;
    services.ratings[1] = -1.0f;
    services.ratings[2] = 0.999f;
    GTeleSendEventStart(race.collection);
    // Ratings are limited to 0 to 1 before scaling: 7.0 gives FF, -1.0 gives 00, and 0.999 gives
    // 254.7, cut to FE. The mode is 2 because the loop left the game mode at -1.
    EXPECT_EQ(services.Take()[2].text, "0001~FF00FE~2~0");
}

TEST_F(TelemetryPacketTest, FinishCarriesTheStampTheTimeAndTheBossRecord)
{
    services.seconds = 0xABCD;
    // The start sets the stamp ABCD that the finish records below repeat; its own three records
    // are then discarded.
    GTeleSendEventStart(race.collection);
    services.Take();
    struct Case {
        // Seconds are truncated and limited to 0 to FFFF: 83.75 becomes 83, hex 0053, and -4
        // becomes 0.
        float time;
        const char* text;
    } cases[] = {
        {70000.0f, "ABCD~FFFF~03"}, // beyond 16 bits
        {65535.9f, "ABCD~FFFF~03"},
        {65536.0f, "ABCD~FFFF~03"},
        {83.75f, "ABCD~0053~03"},
        {-4.0f, "ABCD~0000~03"},
    };
    for (const Case& c : cases) {
        services.raceTime = c.time;
        GTeleSendEventFinish(3, race.collection);
        EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{1, 6, c.text}})) << c.time;
    }
    // Without a race status the time is 0; a boss race adds the boss record.
    services.hasRace = false;
    // Would read as 0063 if the failed race-time query were ignored.
    services.raceTime = 99.0f;
    // The first argument keeps two hex digits, so 1FF is sent as FF. In the boss record,
    // completion 0.42 becomes 42 percent, hex 2A.
    GTeleSendEventFinish(0x1FF, boss.collection);
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{1, 6, "ABCD~0000~FF"}, {2, 1, "2A~B0550002~BEE"}}))
        << "the boss record's 16 characters lose the last digit to the 15-character limit";
}

TEST_F(TelemetryPacketTest, RestartNeedsAnEventOfTheRaceOrTheMissionStatus)
{
    // Set directly, as no start is sent here: a restart repeats the current stamp and does not
    // make a new one.
    GTele::SetEventStamp(0x0042);
    GTeleSendEventRestart();
    EXPECT_TRUE(services.Take().empty()) << "no race status, no mission status";
    services.missionEvent = &boss;
    GTeleSendEventRestart();
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{1, 32, "0042~B0550002"}}));
    services.raceEvent = &race;
    GTeleSendEventRestart();
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{1, 32, "0042~CAFE0001"}})) << "the race status first";
}

TEST_F(TelemetryPacketTest, CareerPacketsReportPercentsLimitedTo0To100)
{
    GTeleSendCareerProg(1.2f, -0.5f, 0x1234);
    // Percents are truncated, not rounded, and written in hex: 0.505 gives 50, hex 32, and 0.999
    // gives 99, hex 63.
    GTeleSendCareerProg(0.505f, 0.999f, 7);
    // The career id would be 0012, but the 15-character limit cuts its last digit and leaves 001.
    GTeleSendCareerBoss(0.1f, 0xDEADBEEF, 0x12);
    GTeleSendCareerComplete(1, 0.75f, 0x4321);
    // The first field has a single hex digit, so 99 is limited to F.
    GTeleSendCareerComplete(99, 2.0f, 0x4321);
    GTeleSendGameOver(0.333f, 0x0101);
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{2, 4, "64~00~1234"},
                                                      {2, 4, "32~63~0007"},
                                                      {2, 1, "0A~DEADBEEF~001"},
                                                      {2, 2, "1~4B~4321"},
                                                      {2, 2, "F~64~4321"},
                                                      {2, 3, "1~21~0101"}}));
    // NaN fails every ordered comparison, so range limits alone need not catch it.
    EXPECT_EQ(GTele::Percent(std::nanf("")), 0);
}

TEST_F(TelemetryPacketTest, PursuitOverLimitsPositionsAndStampsTheCalendar)
{
    services.seconds = 0x00010203;
    // The event stamp is still 0 here, so 0203 must come from the calendar seconds. The first
    // record holds one position and the last argument (95.5 gives 5F); the second holds the other
    // position, the flag and 3.9 cut to 03.
    GTeleSendPursuitOver(true, 3.9f, 1000000.0f, -123456.0f, 95.5f);
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{3, 69, "0203~99999~005F"}, {3, 70, "0203~-9999~1~03"}}));
    GTeleSendPursuitOver(false, 400.0f, -99989.0f, 12.0f, 1e9f);
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{3, 69, "0203~-9998~FFFF"}, {3, 70, "0203~1~0~FF"}}));

    struct Case {
        float value;
        // Tenths are cut toward zero (-19 gives -1) and limited to -9999 to 99999. That is at most
        // five characters, which makes the longest pursuit records exactly 15.
        int tenth;
    } cases[] = {{1000000.0f, 99999}, {999999.0f, 99999}, {999980.0f, 99998}, {-99999.0f, -9999},
                 {-99990.0f, -9999}, {-99980.0f, -9998}, {-19.0f, -1},      {std::nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GTele::PositionTenth(c.value), c.tenth) << c.value;
}

// A packet whose record count shrinks while it is sent, and one that skips a record.
struct TeleShrinking : GTele::ITELEPACKET {
    TeleShrinking() : ITELEPACKET(GTele::kCategoryGame, 9, 4) {}
    bool Format(char* text, int record) const override
    {
        // Format is const, so the cast is needed to change the count in the middle of a send; the
        // packet object itself is not const.
        --const_cast<TeleShrinking*>(this)->mCount;
        if (record == 1)
            return false;
        // Record 0 is empty yet still sent, since only a false return skips a record. The long
        // text would show up if the sender read the count just once and went on to records 2 and
        // 3.
        std::strcpy(text, record == 0 ? "" : "abcdefghijklmno");
        return true;
    }
};

TEST_F(TelemetryPacketTest, SendingReadsTheRecordCountAfterEveryRecord)
{
    TeleShrinking packet;
    GTele::GTeleSendPacket(packet);
    // Records 0 and 1 run (count 4 -> 3 -> 2); record 2 is not below the count any more.
    EXPECT_EQ(services.Take(), (std::vector<TeleSent>{{1, 9, ""}}));
    EXPECT_STREQ(GTele::CategoryName(3), "PURS");
    EXPECT_STREQ(GTele::CodeName(32), "RSTR");
    EXPECT_STREQ(GTele::CodeName(70), "END2");
    // A code without a name gives an empty string, not null.
    EXPECT_STREQ(GTele::CodeName(8), "");
}

// The online layer as the default services reach it.
struct TeleOnline : IOnline {
    void SendTelemetryEvent(int category, int code, const char* text) override { sent.push_back({category, code, text}); }
    std::vector<TeleSent> sent;
};

TEST_F(TelemetryPacketTest, TheDefaultServicesSubmitThroughTheOnlineLayer)
{
    // Replaces the fixture's fake with the default services, so the sends below reach the online
    // layer.
    GTelemetryServices::Install(nullptr);
    TeleOnline online;
    IOnline* previous = Seam<IOnline>::Install(&online);
    GTeleSendGameOver(1.0f, 0x0C0D);
    GTeleSendEventRestart(); // neither a race nor a mission status: nothing
    // `online` is a local, so the previous layer goes back before it is destroyed.
    Seam<IOnline>::Install(previous);
    EXPECT_EQ(online.sent, (std::vector<TeleSent>{{2, 3, "1~64~0C0D"}}));
}

} // namespace
