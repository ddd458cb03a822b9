// The calls gameplay's parts make of each other: the reward flow's telemetry (event finish, boss,
// game over, pursuit over), the statistics listener's restart and autosave records, the
// career-complete action's record, the race-now flag, the style awards in the statistics, and one
// reward per finished event whichever seam reports the finish.
#include "tests/game/gameplay/RewardTestSupport.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/career/GRewards.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/gameplay/progress/GStylePoints.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gameplaywiringtest {

using namespace rewardtest;

// Every telemetry record as "category/code text".
struct WireTeleLog : GTelemetryServices {
    // The three parts are joined into one string, so category 1, code 6 and text "0042~0000~04"
    // are kept as "1/6 0042~0000~04". The text is appended as a C string and must not be null.
    void SendTelemetryEvent(int category, int code, const char* text) override
    {
        sent.push_back(std::to_string(category) + "/" + std::to_string(code) + " " + text);
    }
    // A set number in place of a running clock, so a stamp taken from it can be written out in an
    // expectation.
    uint32_t CalendarSeconds() override { return seconds; }
    // Null until a test sets raceEvent, which stands for no event being under way.
    IEventParameters* GetRaceStatusEvent() override { return raceEvent; }
    IEventParameters* GetMissionStatusEvent() override { return nullptr; }
    // Swapping leaves the log empty, so each expectation sees just the records sent since the
    // previous Take and a stray record shows up in the next one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }
    std::vector<std::string> sent;
    uint32_t seconds = 0x00AB0077;
    IEventParameters* raceEvent = nullptr;
};

// Three values are passed whatever the format holds; printf ignores arguments beyond its
// conversions, so a format with one or two fields is given zeros or leftovers at the end. Text
// over 63 characters would be cut.
std::string WireHex(const char* format, unsigned a, unsigned b, unsigned c)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The reward log whose statistics run the real statistics and telemetry.
struct WireRewardStatistics : RewardServicesLog {
    // Both calls name their class, which bypasses virtual dispatch; an unqualified call would come
    // back to this override and never end. The log's version runs first, then the real statistics,
    // which send the finish records the test reads.
    void EventStatistics(bool won, uint32_t flags, float style, IEventParameters* event) override
    {
        RewardServicesLog::EventStatistics(won, flags, style, event);
        GRewardServices::EventStatistics(won, flags, style, event);
    }
};

// The services are installed as raw pointers to members of the fixture, so TearDown must take the
// telemetry log out while the fixture still exists. The event stamp and the race-now flag outlive
// a test as well and are put back there.
class GameplayWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTelemetryServices::Install(&tele);
        // This stamp is the leading 0042 of the expected finish and restart records.
        GTele::SetEventStamp(0x0042);
        GTele::SetRaceNowFlag(false);
        // A replay pays a quarter of the cash: the mission's 300 gives 75 the second time.
        world.rewards.settings.replayCashScale = 0.25f;
        world.rewards.settings.eventXpScale = 0.5f;
        world.rewards.settings.stylePointXpScale = 0.1f;
        RewardEvent a;
        a.name = "career/races/a";
        a.eventId = "ev_a";
        a.cash = 1000.0f, a.xp = 200.0f;
        a.story = true;
        RewardEvent boss;
        boss.name = "career/races/boss";
        boss.eventId = "ev_boss";
        boss.cash = 5000.0f;
        boss.story = true;
        RewardEvent mission;
        mission.name = "career/missions/m";
        mission.eventId = "ev_m";
        mission.mission = true;
        mission.cash = 300.0f;
        events = {a, boss, mission};
        std::vector<GameplayRecord> records = EventRecords(events);
        // The boss flag is added to the record already built for the event, and has to be there
        // before the load below turns the records into vault data.
        for (GameplayRecord& r : records)
            if (r.name == "career/races/boss")
                r.bools.push_back({"BossRace", true});
        ASSERT_TRUE(world.Load(records)) << Attrib::GetLastVaultError();
        world.Start(events, {});
        // 4660 is 0x1234, the 1234 at the end of the career records. UPDATE changes only a row
        // that exists, so this follows Start, and LoadCareerValues then has to read the changed
        // row into the game.
        world.Sql("UPDATE CareerData SET CDValue = 4660 WHERE CDKey = " +
                  std::to_string(Attrib::StringToKey("CareerID")));
        ASSERT_TRUE(world.game->LoadCareerValues());
        ASSERT_EQ(world.game->GetCareerId(), 0x1234u);
    }
    void TearDown() override
    {
        GTelemetryServices::Install(nullptr);
        GTele::SetEventStamp(0);
        GTele::SetRaceNowFlag(false);
    }
    // Looks the event up by its collection key, made from the record's name, not by the event key
    // that world.EventKey gives for an identifier such as "ev_a".
    IEventParameters* Event(const std::string& name) { return GRewards::FindEvent(RewardKey(name)); }

    WireTeleLog tele;
    RewardWorld world;
    std::vector<RewardEvent> events;
};

// Runs a finish through GRewards with the real statistics behind it, first for a plain story race
// and then for the boss race, which must send a second record after its finish record.
TEST_F(GameplayWiring, FinishedEventSendsItsFinishRecordAndABossRaceItsBossRecord)
{
    WireRewardStatistics statistics;
    // This object replaces the world's reward services, so it needs the same scales. It is a
    // local, and the world's services must be put back before it goes; a fatal assertion in
    // between would return too early, so the checks here are EXPECTs.
    statistics.settings = world.rewards.settings;
    GRewardServices::Install(&statistics);
    // The row starts at 0, so the 1.0 read below is exactly one counted win.
    world.Sql("INSERT INTO UserData VALUES (" + std::to_string(bStringHash("NUM_RACE_WON")) + ", 0)");
    GRewardPoints points;
    GRewards::OnEventFinished(GRewards::kFlagWon, RewardKey("career/races/a"), points);
    // No race status: time 0; the stamp of the event's start.
    EXPECT_EQ(tele.Take(), (std::vector<std::string>{"1/6 0042~0000~04"}));
    EXPECT_EQ(GStatsValueQuery().GetStatReal(bStringHash("NUM_RACE_WON")), 1.0) << "the race result statistics ran";

    // Adding the dominated flag to the won flag turns the last field of the finish record from 04
    // into 0C.
    GRewards::OnEventFinished(GRewards::kFlagWon | GRewards::kFlagDominated, RewardKey("career/races/boss"), points);
    // Read after the finish, so that it is the completion with the boss race already won.
    const unsigned percent = unsigned(GTele::Percent(world.game->GetCompletion()));
    // The text after "2/1 " is 2 + 1 + 8 + 1 + 4 = 16 characters. Keeping 4 + 15 of the whole
    // string leaves the career as 123 instead of 1234.
    const std::string boss = WireHex("2/1 %02X~%08X~%04X", percent, world.EventKey("ev_boss"), 0x1234);
    EXPECT_EQ(tele.Take(), (std::vector<std::string>{"1/6 0042~0000~0C", boss.substr(0, 4 + 15)}))
        << "the boss record's last digit falls off its 15 characters";
    GRewardServices::Install(&world.rewards);
}

// Both reports go out through the installed telemetry log, in the order of the calls. The
// completion 0.5 is sent as 50 percent, which is 32 in hex.
TEST_F(GameplayWiring, GameOverAndCareerCompleteReportTheCareer)
{
    world.game->ReportGameOver();
    GLogicLeafServices().SendCareerComplete(0.5f, 0x1234);
    const std::string gameOver = WireHex("2/3 1~%02X~%04X", unsigned(GTele::Percent(world.game->GetCompletion())), 0x1234, 0);
    EXPECT_EQ(tele.Take(), (std::vector<std::string>{gameOver, "2/2 1~32~1234"})) << "both records are of kind 1";
}

// The restart record depends on the current event that the telemetry services return: with none,
// nothing is sent; with one, the record carries the start stamp and the event key.
TEST_F(GameplayWiring, StatisticsListenerSendsTheRestartAndTheAutosaveProgress)
{
    GStatsListener listener;
    listener.OnRestartRace();
    EXPECT_TRUE(tele.Take().empty()) << "no current event";
    tele.raceEvent = Event("career/races/a");
    ASSERT_NE(tele.raceEvent, nullptr);
    listener.OnRestartRace();
    EXPECT_EQ(tele.Take(), (std::vector<std::string>{WireHex("1/32 0042~%08X", world.EventKey("ev_a"), 0, 0)}));
    listener.OnAutoSave();
    // Only the code and the last five characters are compared, so the fields between them can
    // change without failing this test.
    const std::vector<std::string> sent = tele.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, 4), "2/4 ");
    EXPECT_EQ(sent[0].substr(sent[0].size() - 5), "~1234") << "the career's identifier";
}

// Three seams report finishes here: ProcessResults, RequestOutro and FinishEvent. They belong to
// two separate objects and name the event by different keys, so the check for an event already
// paid has to be shared by them and has to resolve both keys to one event.
TEST_F(GameplayWiring, OneFinishedEventIsRewardedOnceWhicheverSeamReportsIt)
{
    Gameplay gameplay;
    IGameplaySystemMgr manager;
    // Opens the span within which a finished event is paid once.
    manager.Begin();
    // The mission's results name it by its event key; the post-race flow by its collection key.
    gameplay.ProcessResults(GRewards::kFlagWon, world.EventKey("ev_m"));
    // The first win pays the mission's full 300.
    EXPECT_EQ(world.rewards.cash, 300);
    EXPECT_EQ(world.Flags("ev_m"), 4) << "the mission's own tracking row";
    gameplay.RequestOutro(int(GRewards::kFlagWon), RewardKey("career/missions/m"));
    manager.FinishEvent(RewardKey("career/missions/m"));
    EXPECT_EQ(world.rewards.cash, 300) << "the same event, reported again";
    EXPECT_EQ(world.rewards.statistics, 1);

    // Another event's finish in the same span is its own.
    gameplay.RequestOutro(int(GRewards::kFlagWon), RewardKey("career/races/a"));
    // 300 for the mission plus 1000 for the race.
    EXPECT_EQ(world.rewards.cash, 1300);
    EXPECT_EQ(world.rewards.statistics, 2);
    // The mission is reported again after another event has finished, so remembering only the
    // latest finished event would pay it twice.
    gameplay.ProcessResults(GRewards::kFlagWon, world.EventKey("ev_m"));
    EXPECT_EQ(world.rewards.cash, 1300) << "the first event is still remembered";

    // The next start begins a new event: the replay is paid.
    manager.Begin();
    gameplay.RequestOutro(int(GRewards::kFlagWon), RewardKey("career/missions/m"));
    // 1300 plus the replay's 300 * 0.25 = 75.
    EXPECT_EQ(world.rewards.cash, 1375);
    EXPECT_EQ(world.rewards.statistics, 3);
}

// The flag is used up by one start: the first start reports 1 and clears it, so the second reports
// 0.
TEST_F(GameplayWiring, RaceNowStartIsReportedByTheNextEventStart)
{
    GRaceNowServices().PostHubEventStart(2);
    EXPECT_TRUE(GTele::GetRaceNowFlag());
    GTeleSendEventStart(RewardKey("career/races/a"));
    const std::vector<std::string> sent = tele.Take();
    ASSERT_EQ(sent.size(), 3u);
    // The flag is the last character of the third record of an event start.
    EXPECT_EQ(sent[2].back(), '1') << sent[2];
    EXPECT_FALSE(GTele::GetRaceNowFlag());
    GTeleSendEventStart(RewardKey("career/races/a"));
    EXPECT_EQ(tele.Take()[2].back(), '0');
}

// The listener has to exist before the awards are made, since its total grows as they arrive.
TEST_F(GameplayWiring, StyleAwardsGrowTheStatisticsListenersTotal)
{
    struct WireStyleSettings : GStylePointServices {
        GStylePointSettings Settings() override
        {
            GStylePointSettings s;
            s.zoneMultiplierIncrement = 1.0f;
            s.zoneMultiplierMax = 5.0f;
            return s;
        }
    } style;
    GStylePointServices::Install(&style);
    GStatsListener* listener = GStatsListener::Create();
    {
        // The inner block ends the manager while the listener and the style settings are still in
        // place.
        IGameplaySystemMgr manager;
        manager.AwardStylePoints(100.0f, 5, 0);
        manager.AwardStylePoints(-50.0f, 0, 0);
        // Taking the loss off would leave 50.
        EXPECT_FLOAT_EQ(listener->GetStylePoints(), 100.0f) << "losses do not count";
    }
    GStatsListener::Destroy();
    // The settings object is a local of this test and must not stay installed after it.
    GStylePointServices::Install(nullptr);
}

// ---- the pursuit-over record of the milestone settlement ----

struct WirePursuit : IPursuit {
    bool IsActive() const override { return false; } // ended as it is settled
    void EndPursuit() override {}
    ISimable* GetTarget() const override { return target; }
    // The duration 95.5 is expected as 005F, which is 95: the fraction is dropped.
    Statistics GetStatistics() const override
    {
        Statistics s;
        s.duration = 95.5f;
        return s;
    }
    ISimable* target = nullptr;
};

// A car made of interfaces that each attach to the same UCOM object. The object is the base class,
// so it is built before the members that register with it and destroyed after them.
struct WireCar : UCOM::Object {
    struct Simable : simtest::RegisteredSimable {
        explicit Simable(WireCar* car) : simtest::RegisteredSimable(car), car(car) {}
        // Hands out the car's own body, so a position set on the body is the one found through the
        // simable.
        IRigidBody* GetRigidBody() override { return &car->body; }
        WireCar* car;
    };
    struct Body : IRigidBody {
        using IRigidBody::IRigidBody;
        float GetMass() const override { return 1000.0f; }
        const bVector3* GetPosition() const override { return &position; }
        void SetPosition(const bVector3& p) override { position = p; }
        const bVector3* GetLinearVelocity() const override { return &velocity; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
        void SetLinearVelocity(const bVector3& v) override { velocity = v; }
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        void LocalToWorld(bVector3*, bool) const override {}
        bVector3 position{0, 0, 0};
        bVector3 velocity{0, 0, 0};
    };
    struct AI : IVehicleAI {
        using IVehicleAI::IVehicleAI;
        IPursuit* GetPursuit() override { return pursuit; }
        IPursuit* pursuit = nullptr;
    };
    struct Perp : IPerpetrator {
        using IPerpetrator::IPerpetrator;
        // Expected as 03 in the record, so the heat is cut and not rounded up to 4.
        float GetHeat() const override { return 3.9f; }
        void SetHeat(float) override {}
        void LockHeat(bool) override {}
    };
    WireCar() : UCOM::Object(4), simable(this), body(this), ai(this) {}
    Simable simable;
    Body body;
    AI ai;
    // Held by pointer so that a case can leave the car without any perpetrator interface.
    std::unique_ptr<Perp> perp;
};

struct WirePlayer : simtest::QuietPlayer {
    using simtest::QuietPlayer::QuietPlayer;
    ISimable* GetSimable() override { return simable; }
    ISimable* simable = nullptr;
};

// The settlement finds the pursuit through the listed player's car, and sends its two records only
// when that car has a perpetrator and the pursuit has a target. Either one missing means no
// record.
TEST(GameplayWiringPursuit, SettlementReportsThePlayersPursuitWithItsFocusPosition)
{
    WireTeleLog tele;
    // The low four hex digits, 0203, open both expected records.
    tele.seconds = 0x00010203;
    GTelemetryServices::Install(&tele);
    WireCar car;
    // The outer coordinates have six and seven digits and one is negative, while the expected
    // position fields, 99999 and 12345, are five characters without a sign.
    car.body.position = bVector3{-123456.0f, 5.0f, 1000000.0f};
    WirePursuit pursuit;
    car.ai.pursuit = &pursuit;
    UCOM::Object playerObject(2);
    WirePlayer player(&playerObject);
    player.simable = &car.simable;
    PlayerList::Add(PLAYER_ALL, &player);
    PlayerList::Add(PLAYER_LOCAL, &player);

    // The escaped flag changes just one digit of the second record, 1 for an escape and 0 for a
    // bust.
    struct Case {
        const char* name;
        bool perpetrator, focus, escaped;
        std::vector<std::string> sent;
    } cases[] = {
        {"escaped", true, true, true, {"3/69 0203~99999~005F", "3/70 0203~12345~1~03"}},
        {"busted", true, true, false, {"3/69 0203~99999~005F", "3/70 0203~12345~0~03"}},
        {"no perpetrator", false, true, true, {}},
        {"no focus", true, false, true, {}},
    };
    for (const Case& c : cases) {
        car.perp = c.perpetrator ? std::make_unique<WireCar::Perp>(&car) : nullptr;
        pursuit.target = c.focus ? &car.simable : nullptr;
        GRewards::SettlePursuitChallenges(c.escaped);
        EXPECT_EQ(tele.Take(), c.sent) << c.name;
    }
    car.perp.reset();
    // The player is a local listed under two lists, so it must leave both before the test returns.
    PlayerList::RemoveEverywhere(&player);
    GTelemetryServices::Install(nullptr);
}

// A race status that goes makes every car forget the racer records it held: a car that drives on
// (the player's, into free roaming) would count its traffic hits into freed memory. A record that
// is no race status's stays.
TEST(RaceStatusRecords, ACarForgetsItsRacerRecordWhenTheRaceStatusGoes)
{
    // Unlike the perpetrator of the pursuit test, this one stores the record it is given. It does
    // not own it, which is why a record freed elsewhere has to be cleared from here.
    struct Perp : IPerpetrator {
        using IPerpetrator::IPerpetrator;
        float GetHeat() const override { return 1.0f; }
        void SetHeat(float) override {}
        void LockHeat(bool) override {}
        void SetRacerInfo(IRacerInfo* record) override { info = record; }
        IRacerInfo* GetRacerInfo() const override { return info; }
        IRacerInfo* info = nullptr;
    };
    struct Car : UCOM::Object {
        Car() : UCOM::Object(2), simable(this), perp(this) {}
        simtest::RegisteredSimable simable;
        Perp perp;
    };
    struct Cars : GRaceServices {
        // Writes no more than the capacity and returns the number written: with two cars and room
        // for one, the first is stored and 1 is returned.
        int GetVehicleObjects(ISimable** out, int capacity) override
        {
            int n = 0;
            for (Car* car : cars)
                if (n < capacity)
                    out[n++] = &car->simable;
            return n;
        }
        std::vector<Car*> cars;
    };
    Car driving, other;
    Cars services;
    services.cars = {&driving, &other};
    // Installed before the race status is destroyed, because its cars can be found only through
    // these services.
    GRaceServices::Install(&services);
    GRacerInfo elsewhere;
    // This car is listed too, so its record stays because it belongs to no race status, not
    // because the car was missed.
    other.perp.SetRacerInfo(&elsewhere);
    auto race = std::make_unique<GRaceStatus>();
    GRacerInfo* record = race->AddRacerFromOpponent(&driving.simable);
    ASSERT_NE(record, nullptr);
    driving.perp.SetRacerInfo(record);
    // Destroys the race status and the record with it. From here the record pointer must not be
    // followed.
    race.reset();
    EXPECT_EQ(driving.perp.GetRacerInfo(), nullptr);
    EXPECT_EQ(other.perp.GetRacerInfo(), &elsewhere);
    GRaceServices::Install(nullptr);
}

} // namespace gameplaywiringtest
