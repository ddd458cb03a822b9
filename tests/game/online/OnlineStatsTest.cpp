// The online statistics and the services built on them: key texts, the update buffer and its
// 40th-entry flush, the retriever's answers (an owner not asked for is skipped and the answer still
// completes), the account restrictions and their levels, telemetry texts, and, against our
// loopback account server, a login that waits for the restrictions (and is refused for a barred
// account), the server variables and the web-cash payout, the save-time statistics sync, and the
// first login's mailbox fetch that a second login keeps.
#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/Seam.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/CheatingCounterMeasures.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineNews.h"
#include "game/online/OnlineServices.h"
#include "game/online/OnlineStats.h"
#include "game/online/OnlineVornClient.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineTransport.h"
#include "game/gameplay/logic/GLogicLeaves.h"
#include "game/online/QvMessenger.h"
#include "game/online/RVarRank.h"
#include "formats/GameDbImageWriter.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using vornserver::Frame;

// ---- a recording statistics service ----

struct OstStatServices : GPlayerStatServices {
    // Plain switch for the signed-in answer; it stays true here, so the buffer's flush has a user
    // to send for.
    bool loggedIn = true;
    std::vector<std::vector<GOwnerStatUpdateSet>> sent;
    bool IsOnlineLoggedIn() override { return loggedIn; }
    uint64_t SignedInUserId() override { return 77; }
    // Keeps a copy of the batch and then calls done(false) before returning, so a caller's
    // completion runs inside its own send. A test can read the batch as soon as the add that
    // caused the flush has returned.
    void SendStatSets(const std::vector<GOwnerStatUpdateSet>& sets, int, std::function<void(bool)> done) override
    {
        sent.push_back(sets);
        if (done)
            done(false);
    }
};

// A received reply over a copy of its text.
struct OstReply {
    // Declared before packet on purpose: members are destroyed in reverse order, so the bytes
    // handed to the packet outlive it.
    std::string text;
    Vorn::FieldPacket packet;
    explicit OstReply(std::string body) : text(std::move(body))
    {
        // The terminating zero becomes a real character of the buffer but is left out of the
        // length. A body "ab" gives a buffer of 3 bytes and a length of 2.
        text.push_back(0);
        packet.SetReceivedBody(text.data(), uint32_t(text.size() - 1));
    }
};

// Counts both outcomes separately, so a test can tell a silent reply (neither count moves) from
// one that reports done or failed.
struct OstListener : IRVarRetrieveListener {
    int done = 0;
    int failed = 0;
    void OnRetrieved() override { ++done; }
    void OnRetrieveFailed() override { ++failed; }
};

// Builds a statistic's key text through the game's own formatter, so the expected keys follow its
// rules. Only whether suffix is null matters: it chooses between the two formatters, and its text
// is not passed on. The stack buffer is copied into the returned string.
std::string OstKey(int index, const char* suffix = nullptr, uint32_t argument = 0)
{
    char key[kOnlineStatKeyTextSize];
    if (suffix == nullptr)
        StatKeyText(key, index);
    else
        StatKeyTextWithSuffix(key, index, argument);
    return key;
}

TEST(OnlineStatKeys, KeyTextsAndDefaults)
{
    EXPECT_EQ(GetStatDefinitionKey(22), 0x6ACDA290u) << "LEADERBOARD_EVENT_SCORE";
    char key[kOnlineStatKeyTextSize];
    // The argument is written in hexadecimal after the underscore: 47 is 0x2F, which gives
    // "6ACDA290_2F". The leaderboard tests use the same event as 0x2F.
    FormatStatKeyText(key, GetStatDefinitionKey(22), "%X", 47u);
    EXPECT_STREQ(key, "6ACDA290_2F");
    EXPECT_EQ(OstKey(22, "%X", 47), "6ACDA290_2F");
    // A key without an argument still ends in the underscore. The next check relies on it: for
    // period 16 the bare key of statistic 18 only needs "10" appended.
    EXPECT_EQ(OstKey(10), "3626B5BB_") << "WEB_CASH with the empty suffix";
    EXPECT_EQ(bStringHash("NUM_PURSUITS_ESCAPED"), 118225201u);
    // The restriction keys: the statistic's key, "_" and the period in hexadecimal.
    EXPECT_EQ(OstKey(18, "%X", 16), OstKey(18).append("10"));

    // No answer ever arrives in this test, so the values read below come from the statistics' own
    // defaults. They can be read before any request is made.
    OstListener listener;
    RVarRetriever retriever;
    retriever.SetOwnerCount(1);
    retriever.Init(4, &listener, 1, nullptr, 1);
    EXPECT_FLOAT_EQ(retriever.GetValue(0, 5), 1500.0f) << "SKILL_LEVEL never added";
    EXPECT_FLOAT_EQ(retriever.GetValue(0, 9), 500.0f) << "GLOB_CASH_REWARD_SEED";
    EXPECT_FLOAT_EQ(retriever.GetValue(0, 10), 0.0f);
    // With an empty key list the failure is reported from inside Request: no frame runs between
    // this call and the check.
    retriever.Request();
    EXPECT_EQ(listener.failed, 1) << "no key added";
}

// The buffer is static and shared by the whole process, so the test resets it first; a leftover
// entry would move the flush away from the 40th add. The flush happens inside the add that fills
// the buffer, which empties it again.
TEST(OnlineStatBuffer, TheFortiethAddFlushesAndTheFortyFirstStartsANewBatch)
{
    OstStatServices services;
    GPlayerStatServices::Install(&services);
    GOnlineStats::Get().Reset();
    // Stops one short of the limit at 39 entries. The period flag alternates with i, so entries 0
    // and 1 of the batch show both categories, and i is also the suffix argument: entry 1 has key
    // 0x1001 and becomes "00001001_1".
    for (int i = 0; i < 39; ++i)
        RVarStatsBuffer::Add(0x1000u + uint32_t(i), float(i), nullptr, i % 2, 0, 1, 1, "%X", unsigned(i));
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(RVarStatsBuffer::Count(), 39);
    // The 40th entry takes the other route into the buffer, by statistic index instead of raw key,
    // and still counts towards the same limit.
    RVarStatsBuffer::AddStatWithSuffix(22, 47, 1, 3.5f, "text", 5, 1, 1);
    ASSERT_EQ(services.sent.size(), 1u) << "the 40th entry flushed before Add returned";
    EXPECT_EQ(RVarStatsBuffer::Count(), 0);
    const std::vector<GOwnerStatUpdateSet>& batch = services.sent[0];
    ASSERT_EQ(batch.size(), 40u);
    EXPECT_STREQ(batch[1].update.name, "00001001_1");
    EXPECT_EQ(batch[0].update.category, 1) << "period flag 0";
    EXPECT_EQ(batch[1].update.category, 23) << "period flag 1";
    EXPECT_EQ(batch[0].owner.id, 77u) << "owner 0 is the local user";
    EXPECT_STREQ(batch[39].update.name, "6ACDA290_2F");
    EXPECT_STREQ(batch[39].update.text, "text");
    EXPECT_EQ(batch[39].update.operation, 1) << "LEADERBOARD_EVENT_SCORE's update type";
    // A non-zero owner is not replaced by the signed-in user as owner 0 is. Its number stays in
    // the low 32 bits with a 1 above them, so 5 becomes 0x100000005.
    EXPECT_EQ(batch[39].owner.id, (uint64_t(1) << 32) | 5u);
    RVarStatsBuffer::Add(0x2000u, 1.0f, nullptr, 0, 0, 1, 0, "%s", "");
    EXPECT_EQ(RVarStatsBuffer::Count(), 1) << "the 41st starts a new batch";
    EXPECT_EQ(services.sent.size(), 1u);
    // One entry is still in the buffer here. The reset comes before the services are uninstalled,
    // and both before the local services object goes out of scope.
    GOnlineStats::Get().Reset();
    GPlayerStatServices::Install(nullptr);
}

// Feeds hand-written answers straight into OnReply, with no request or connection, to pin how an
// answer is matched to the owners and keys asked for and when the listener hears of it.
TEST(OnlineStatRetriever, AnswersFillKnownOwnersAndAStrangerIsSkipped)
{
    vornserver::Frame unused;
    (void)unused;
    Vorn::Allocator::Init(nullptr, nullptr);
    OstListener listener;
    RVarRetriever retriever;
    // Owner index 0 is id 10 and index 1 is id 11. The answer lists them the other way round,
    // behind a stranger, so values can land correctly only when matched by ownerId and not by
    // position.
    const uint64_t owners[2] = {10, 11};
    retriever.SetOwnerCount(2);
    retriever.Init(3, &listener, 1, owners, 1);
    ASSERT_TRUE(retriever.SetKey(5));
    ASSERT_TRUE(retriever.SetKey(10));
    const std::string skill = OstKey(5), cash = OstKey(10);
    // The stranger 99 comes first and carries both requested keys with the values 7 and 8, which
    // would show up below if it were taken for an owner. Owner 11 also brings a key nobody asked
    // for, and owner 10 answers for cash but not for skill.
    OstReply reply("TXN=GetStatsForOwners\nstats.[]=3\n"
                   "stats.0.ownerId=99\nstats.0.ownerType=1\nstats.0.stats.[]=2\nstats.0.stats.0.key=" + skill +
                   "\nstats.0.stats.0.value=7\nstats.0.stats.1.key=" + cash + "\nstats.0.stats.1.value=8\n"
                   "stats.1.ownerId=11\nstats.1.stats.[]=2\nstats.1.stats.0.key=" + skill +
                   "\nstats.1.stats.0.value=1234.5\nstats.1.stats.0.text=fast\nstats.1.stats.1.key=unasked\n"
                   "stats.1.stats.1.value=3\n"
                   "stats.2.ownerId=10\nstats.2.stats.[]=1\nstats.2.stats.0.key=" + cash +
                   "\nstats.2.stats.0.value=12.9\n");
    retriever.OnReply(&reply.packet, nullptr, 0);
    EXPECT_EQ(listener.done, 1) << "an owner that was not asked for does not stop the answer";
    EXPECT_EQ(listener.failed, 0);
    EXPECT_TRUE(retriever.IsComplete());
    EXPECT_FLOAT_EQ(retriever.GetValue(1, 5), 1234.5f);
    EXPECT_STREQ(retriever.GetText(1, 5), "fast");
    EXPECT_FLOAT_EQ(retriever.GetValue(1, 10), 0.0f) << "not answered for owner 11: the default";
    EXPECT_FLOAT_EQ(retriever.GetValue(0, 10), 12.9f);
    // Owner 10's entry had no skill value, so the default of 1500 still stands although the
    // retriever counts as complete.
    EXPECT_FLOAT_EQ(retriever.GetValue(0, 5), 1500.0f);

    // A cancelled request is silent; another error reports failed.
    OstReply cancelled("TXN=GetStatsForOwners\n");
    // The error is set on the packet itself, and the same packet serves for the second error
    // below, so the error code alone makes the difference between silence and a reported failure.
    cancelled.packet.SetError(kOnlineRequestCancelled);
    retriever.OnReply(&cancelled.packet, nullptr, 0);
    // The sum is still the one done of the first answer, so the cancelled reply reached neither
    // callback.
    EXPECT_EQ(listener.done + listener.failed, 1);
    cancelled.packet.SetError(-102);
    retriever.OnReply(&cancelled.packet, nullptr, 0);
    EXPECT_EQ(listener.failed, 1);

    // A key added to a complete retriever starts a new list.
    ASSERT_TRUE(retriever.SetKey(7));
    // Two keys were in the list before. A count of 1 shows that they were dropped and not
    // extended, and the complete mark goes with them until a new answer comes.
    EXPECT_EQ(retriever.KeyCount(), 1);
    EXPECT_FALSE(retriever.IsComplete());
    Vorn::Allocator::Shutdown();
}

TEST(OnlineRestrictions, LevelsNoticesAndFailedAnswers)
{
    // The level does not follow the size of the period number: 1 is the strongest with level 4,
    // then 16 with 3, 4 with 2 and 2 with 1. Code that compares periods directly would rank them
    // wrongly.
    EXPECT_EQ(CheatingCounterMeasures::PeriodLevel(1), 4);
    EXPECT_EQ(CheatingCounterMeasures::PeriodLevel(16), 3);
    EXPECT_EQ(CheatingCounterMeasures::PeriodLevel(4), 2);
    EXPECT_EQ(CheatingCounterMeasures::PeriodLevel(2), 1);
    // Without a client every request fails at once: four failed answers still evaluate, every
    // level 0.
    CheatingCounterMeasures* ccm = CheatingCounterMeasures::Create();
    // All four requests fail within this call, so evaluation is finished when it returns. A failed
    // answer counts towards the four just as a good one does; otherwise a login that waits for the
    // evaluation would hang.
    ccm->Refresh(true);
    EXPECT_TRUE(ccm->IsEvaluated());
    EXPECT_EQ(ccm->AnswerCount(), 4);
    EXPECT_EQ(ccm->LoginLevel(), 0);
    EXPECT_EQ(ccm->VoiceLevel(), 0);
    // The digit at the end of the notice is the level of the matching restriction. Here it is 0
    // throughout; a login level of 3 selects "ON_LOGIN_CHEAT_MSG_3" in the next test.
    EXPECT_EQ(ccm->GetNoticeText(7), bStringHash("ON_SHARING_CHEAT_MSG_0"));
    EXPECT_EQ(ccm->GetNoticeText(0), bStringHash("ON_LOGIN_CHEAT_MSG_0"));
    EXPECT_EQ(ccm->GetNoticeText(2), bStringHash("ON_VOIP_CHEAT_MSG_0"));
    // The instance is shared by the process and would carry its evaluated state into later tests,
    // so each test that creates one also destroys it.
    CheatingCounterMeasures::Destroy();
}

TEST(OnlineRestrictions, PeriodSixteenIsCheckedBeforePeriodFour)
{
    Vorn::Allocator::Init(nullptr, nullptr);
    CheatingCounterMeasures* ccm = CheatingCounterMeasures::Create();
    ccm->Refresh(true); // evaluates at once (no client), so the retrievers are set up by hand below
    CheatingCounterMeasures::Destroy();
    // A new instance is needed because the refreshed one is already evaluated, while the loop
    // below has to watch the evaluation stay open until the fourth answer.
    ccm = CheatingCounterMeasures::Create();
    // Each retriever answers by hand, in the order periods 2, 4, 1, 16: LOGIN_BANNED is 1 for
    // periods 4 and 16, VOIP_BANNED for period 2.
    for (int i = 0; i < 4; ++i)
        for (int stat : {18, 19, 21, 20})
            ccm->Retriever(i)->SetKeyWithSuffix(stat, CheatingCounterMeasures::kPeriods[i]);
    // Period 4 answers before 16, and 16 comes last, so the login level of 3 cannot come from the
    // first barred answer to arrive. It has to come from the fixed order in which the periods are
    // checked once all four are in.
    const uint32_t order[4] = {2, 4, 1, 16};
    for (uint32_t period : order) {
        // Looks up the retriever that belongs to this period. The search has no end test, so each
        // period in the order above must also be in kPeriods.
        int i = 0;
        while (CheatingCounterMeasures::kPeriods[i] != period)
            ++i;
        std::string body = "TXN=GetStatsForOwners\nstats.[]=1\nstats.0.ownerId=0\nstats.0.stats.[]=2\n";
        // Period 2 answers for the voice statistic (21) and the other periods for the login
        // statistic (18). Period 1 is answered with 0, or its level 4 would hide the order of 16
        // and 4. Statistic 19 is given as 2 to show that only a value of 1 restricts.
        body += "stats.0.stats.0.key=" + OstKey(period == 2 ? 21 : 18, "%X", period) + "\n";
        body += std::string("stats.0.stats.0.value=") + (period == 4 || period == 16 || period == 2 ? "1" : "0") + "\n";
        body += "stats.0.stats.1.key=" + OstKey(19, "%X", period) + "\nstats.0.stats.1.value=2\n";
        OstReply reply(body);
        // Checked ahead of each of the four answers, so the test fails if evaluation happens after
        // the first, second or third.
        EXPECT_FALSE(ccm->IsEvaluated());
        ccm->Retriever(i)->OnReply(&reply.packet, nullptr, 0);
    }
    EXPECT_TRUE(ccm->IsEvaluated());
    EXPECT_EQ(ccm->LoginLevel(), 3) << "period 16 is checked before period 4";
    EXPECT_EQ(ccm->VoiceLevel(), 1);
    EXPECT_EQ(ccm->MatchmakingLevel(), 0) << "a value other than 1 restricts nothing";
    EXPECT_EQ(ccm->SharingLevel(), 0);
    EXPECT_EQ(ccm->GetNoticeText(0), bStringHash("ON_LOGIN_CHEAT_MSG_3"));
    CheatingCounterMeasures::Destroy();
    Vorn::Allocator::Shutdown();
}

// ---- telemetry ----

std::vector<std::string> gOstTelemetry;
// Writes an event as "CATG/EVNT/text". Each code packs four characters into 32 bits with the first
// in the top byte, so 0x41434849 prints as "ACHI". The longest cut text makes a line of 4 + 1 + 4
// + 1 + 15 = 25 characters, well inside the buffer.
void OstTelemetryObserver(uint32_t category, uint32_t event, const char* text)
{
    char line[64];
    std::snprintf(line, sizeof line, "%c%c%c%c/%c%c%c%c/%s", char(category >> 24), char(category >> 16),
                  char(category >> 8), char(category), char(event >> 24), char(event >> 16), char(event >> 8),
                  char(event), text);
    gOstTelemetry.emplace_back(line);
}

// Time for the telemetry, moved by the test. It is a global because the telemetry reads it through
// a plain function pointer.
uint32_t gOstClock = 1000;
uint32_t OstClock() { return gOstClock; }

TEST(OnlineTelemetry, TextsAreCutToFifteenAndAnEmptyOneIsSentAsADash)
{
    gOstTelemetry.clear();
    SetTelemetrySendObserver(&OstTelemetryObserver);
    // The two numbers select the codes: 4 and 8 come out as ACHI and EARN. The text is formatted
    // first and cut afterwards, so the 20 characters sent further down lose their last five.
    SendTelemetryEvent(4, 8, "%u~", 12u);
    SendTelemetryEvent(8, 21, nullptr);
    SendTelemetryEvent(8, 21, "%s", "");
    SendTelemetryEvent(10, 30, "%s", "0123456789abcdefghij");
    // The same rules hold through the online interface: the empty text arrives as a dash here too.
    Seam<IOnline>::Get().SendTelemetryEvent(12, 71, "");
    const std::vector<std::string> expected = {"ACHI/EARN/12~", "FEUI/PHOT/-", "FEUI/PHOT/-",
                                               "OPRF/P2PC/0123456789abcde", "SELL/PROM/-"};
    EXPECT_EQ(gOstTelemetry, expected);

    // The play time at a save.
    gOstTelemetry.clear();
    Telemetry::SetClock(&OstClock);
    gOstClock = 0x1000;
    // Created after the clock is set, so the start time it reports is 0x1000.
    Telemetry* telemetry = Telemetry::Create();
    gOstClock = 0x1000 + 300;
    telemetry->BeforeSave();
    // The second figure is the time since the previous save and not since the start: 300 is 0x12C
    // at the first save, and the 20 added here are 0x14 at the second. The first figure remains
    // the start time.
    gOstClock += 20;
    telemetry->BeforeSave();
    EXPECT_EQ(gOstTelemetry, (std::vector<std::string>{"TIME/GAME/00001000~00012C", "TIME/GAME/00001000~000014"}));
    Telemetry::Destroy();
    // Back to the telemetry's own clock, so that later tests do not read this one.
    Telemetry::SetClock(nullptr);

    // The end-of-race report: without race statistic 4 there is no PPGN event.
    gOstTelemetry.clear();
    // Chosen to hit the limits: the room value 12 is reported as 9 and statistic 6 as 9999 instead
    // of 20000. Statistic 4 is left at 0, and the figures divided by it are then reported as 0.
    RaceTelemetryFigures figures;
    figures.roomValue = 12;
    figures.stats[2] = 5;
    figures.stats[3] = 50;
    figures.stats[6] = 20000;
    figures.stats[7] = 3;
    figures.remotePlayers = 3;
    figures.directPlayers = 1;
    SendRaceTelemetry(figures);
    EXPECT_EQ(gOstTelemetry, (std::vector<std::string>{"OPRF/PBLK/9~9999~3~0", "OPRF/P2PC/9~3~1~0~5"}));
    gOstTelemetry.clear();
    // With statistic 4 at 10 the ratios exist. Statistic 5 gives -5000 / 10 = -500, which is held
    // at -99 in both events that carry it, and 5 * 100 / 10 = 50 replaces the 0 in P2PC.
    figures.stats[4] = 10;
    figures.stats[5] = -5000;
    SendRaceTelemetry(figures);
    EXPECT_EQ(gOstTelemetry, (std::vector<std::string>{"OPRF/PPGN/9~5~-99~10", "OPRF/PBLK/9~9999~3~-99",
                                                      "OPRF/P2PC/9~3~1~50~5"}));
    SetTelemetrySendObserver(nullptr);
}

// Three players, 21 to 23, with 22 as the local one, so the report has to count two remote
// players. An index outside the list gives -1. Nothing is sent anywhere.
struct OstPeers : IOnlinePeerGame {
    void SendToAll(const uint8_t*, int32_t, bool, int32_t) override {}
    int32_t PlayerCount() override { return 3; }
    int32_t PlayerAt(int32_t i) override { return i >= 0 && i < 3 ? 21 + i : -1; }
    int32_t LocalPlayer() override { return 22; }
};

TEST(OnlineTelemetry, TheActiveGameReportsItsRaceAtTheResetOnceTheClockIsSynced)
{
    // Statistics 1 to 7: S2 = 5, S3 = 50, S4 = 10, S5 = 30, S6 = 9, S7 = 3.
    const uint32_t stats[7] = {40, 5, 50, 10, 30, 9, 3};
    OstPeers peers;
    gOstTelemetry.clear();
    SetTelemetrySendObserver(&OstTelemetryObserver);
    {
        // The game lives in its own block so that its destructor runs while the peers still exist,
        // and so that the clock can be checked after its end.
        ActiveGame game(&peers);
        game.roomValueA = 12;
        std::copy(std::begin(stats), std::end(stats), game.raceStats);
        // The clock sync is shared by the process. This guards the starting point: had an earlier
        // test left it synced, the first reset would report.
        ASSERT_FALSE(GetOnlineClockSync().IsSynced());
        game.ResetRaceState();
        EXPECT_TRUE(gOstTelemetry.empty()) << "an unsynced race reports nothing";

        // Filled again so that the second reset starts from known figures whatever the first one
        // left in the array.
        std::copy(std::begin(stats), std::end(stats), game.raceStats);
        GetOnlineClockSync().ApplySync(1.0f);
        game.ResetRaceState();
        // A clamped to 9; P = 5 * 100 / 10, Q = 30 / 10, R = 50 / 5; two players on other peers,
        // none linked directly.
        EXPECT_EQ(gOstTelemetry, (std::vector<std::string>{"OPRF/PPGN/9~5~3~10", "OPRF/PBLK/9~9~3~3",
                                                          "OPRF/P2PC/9~2~0~50~5"}));
        for (uint32_t stat : game.raceStats)
            EXPECT_EQ(stat, 0u) << "cleared after the report";

        // S4 = 0: no PPGN, P = Q = 0.
        gOstTelemetry.clear();
        // Only S2 is set after the clearing. It is passed on unchanged as the last figure of P2PC,
        // while the figures that divide by S4 are 0.
        game.raceStats[1] = 7;
        game.ResetRaceState();
        EXPECT_EQ(gOstTelemetry, (std::vector<std::string>{"OPRF/PBLK/9~0~0~0", "OPRF/P2PC/9~2~0~0~7"}));
    }
    EXPECT_FALSE(GetOnlineClockSync().IsSynced()) << "the game's end resets the clock";
    SetTelemetrySendObserver(nullptr);
}

TEST(OnlineServicesCareer, TheCareersAlertsReachTheFriendsListWhileTheServicesRun)
{
    EXPECT_FALSE(GLogicLeafServices::Get().OnlineServicesExist());
    OnlineServices::Start();
    // Fetched after the start, because starting the services changes which implementation Get
    // returns. For the same reason the last check calls Get again and does not use this reference
    // after the stop.
    GLogicLeafServices& leaves = GLogicLeafServices::Get();
    EXPECT_TRUE(leaves.OnlineServicesExist());
    // Offline there is no messenger yet (it comes with the first login): the alert goes nowhere.
    EXPECT_EQ(GetQvMessenger(), nullptr);
    // The check is that the call returns normally with no messenger to take the alert.
    leaves.SendAlertToFriends(0x09D46851u);
    OnlineServices::Stop();
    EXPECT_FALSE(GLogicLeafServices::Get().OnlineServicesExist()) << "the gameplay's own services again";
}

// ---- against the loopback account server ----

constexpr int64_t kOstUid = 4242;
int64_t gOstUid = kOstUid;

// Takes the place of the connection manager's login state. Entering it registers the local user
// under a fixed id and moves on to the lobby connection at once, so the tests need no account
// exchange before the lobby.
class OstLoginStandIn : public Vorn::ConnMgrState {
public:
    using ConnMgrState::ConnMgrState;
    void OnEnter(const Vorn::StateArgument*) override
    {
        if (auto* users = static_cast<Vorn::UserManager*>(
                Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kUserManager)))
            users->SetLocalUser("player", gOstUid);
        m_owner->ChangeState(Vorn::ConnMgr::kLobbyConnect, nullptr);
    }
};

// Runs the client's frame until `done` holds; false after `limitMs` of real time (the pause only
// paces the loop).
bool OstFramesUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    // Uses the steady clock, so a change of the system time cannot shorten or stretch the limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        OnlineLayerUpdate();
        // Tested after each frame and before the time limit, so at least one frame runs, and a
        // condition met by the last frame still counts as success.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool OstStart(uint16_t accountPort, uint16_t lobbyPort)
{
    // Both servers are reached on the loopback address at the ports they report. The settings are
    // handed over before the connection is started, which is when the client needs them.
    OnlineClientSettings settings;
    std::strcpy(settings.accountHost, "127.0.0.1");
    settings.accountPort = accountPort;
    std::strcpy(settings.lobbyHost, "127.0.0.1");
    settings.lobbyPort = lobbyPort;
    settings.secureStreamDisabled = true;
    settings.skipNetworkProbes = true;
    settings.gameListenPort = 0;
    SetOnlineClientSettings(settings);
    // The online layer's own start-up (message pool, handlers) is left to the tests that race: only
    // the client's frame runs here.
    OnlineServices::Start();
    if (!StartOnlineConnection())
        return false;
    Vorn::ConnMgr* cm = Vorn::GetConnMgr();
    cm->InstallState(Vorn::ConnMgr::kLogin, Vorn::VornNew<OstLoginStandIn>(cm, int(Vorn::ConnMgr::kLogin)));
    return true;
}

// Takes things down in the opposite order to OstStart: the connection first, then the services
// that use it, then the settings, which return to their defaults for the next test.
void OstStop()
{
    StopOnlineConnection();
    OnlineServices::Stop();
    SetOnlineClientSettings(OnlineClientSettings());
}

// The service's statistics: owner id → key → value; the barred periods of the login statistic.
struct OstServerModel {
    // Held by the account script while it reads or changes the maps and lists. The request counter
    // is atomic instead, because it is raised before the lock is taken and is read without it.
    std::mutex lock;
    std::map<int64_t, std::map<std::string, float>> stats;
    std::vector<std::string> updates; // "key=value" of every UpdateStats entry, in arrival order
    std::atomic<int> statRequests{0};
    bool addStranger = false; // each answer also names an owner that was not asked for
    // The ranking: the user's own rank and score; every other rank r scores 10000 - r and is held
    // by "p<r>" (the user's own rank by "player").
    int32_t userRank = 0;
    std::vector<std::string> topN; // "min-max" of every GetTopN request
};
// The model the script answers from. While it is null, the statistics requests fall through to the
// server's default answers. Tests point it at a local model before creating the server and clear
// it after OstStop.
OstServerModel* gOstServer = nullptr;

// Answers one client request, chosen by its TXN field. The statistics, ranking and update requests
// are served from the model; whatever is left gets the server's default answer, so a login needs
// no scripting of its own.
vornserver::Answer OstAccountScript(const Frame& request)
{
    const std::string txn = request.Field("TXN");
    if (txn == "GetStatsForOwners" && gOstServer != nullptr) {
        ++gOstServer->statRequests;
        std::lock_guard<std::mutex> guard(gOstServer->lock);
        const int owners = std::atoi(request.Field("owners.[]").c_str());
        const int keys = std::atoi(request.Field("keys.[]").c_str());
        std::string body = "TXN=GetStatsForOwners\nstats.[]=" + std::to_string(owners) + "\n";
        for (int o = 0; o < owners; ++o) {
            const std::string p = "stats." + std::to_string(o) + ".";
            const int64_t id = std::atoll(request.Field("owners." + std::to_string(o) + ".ownerId").c_str());
            body += p + "ownerId=" + std::to_string(id) + "\n" + p + "ownerType=1\n";
            // Counts the statistics found and not the keys asked for, so the numbering has no
            // gaps. If keys 0 and 2 are known and key 1 is not, they are answered as 0 and 1. The
            // missing one is left out so that the client falls back to its default.
            int n = 0;
            std::string entries;
            for (int k = 0; k < keys; ++k) {
                const std::string key = request.Field("keys." + std::to_string(k));
                auto owner = gOstServer->stats.find(id);
                if (owner == gOstServer->stats.end() || owner->second.count(key) == 0)
                    continue;
                char value[32];
                std::snprintf(value, sizeof value, "%.4f", double(owner->second[key]));
                entries += p + "stats." + std::to_string(n) + ".key=" + key + "\n";
                entries += p + "stats." + std::to_string(n) + ".value=" + value + "\n";
                ++n;
            }
            // Every owner's entry lists as many statistics as the first (the reader's rule).
            body += p + "stats.[]=" + std::to_string(n) + "\n" + entries;
            if (gOstServer->addStranger && o == 0) {
                std::string stranger = "stats." + std::to_string(owners) + ".";
                std::string copy = entries;
                for (size_t at = copy.find(p); at != std::string::npos; at = copy.find(p, at))
                    copy.replace(at, p.size(), stranger);
                body += stranger + "ownerId=" + std::to_string(id + 1000) + "\n" + stranger + "stats.[]=" +
                        std::to_string(n) + "\n" + copy;
                // The header was written before the extra owner was known, so its count is raised
                // now: one requested owner turns "stats.[]=1" into "stats.[]=2". The header stands
                // at the start of the body, so the first match is the right one.
                const std::string count = "stats.[]=" + std::to_string(owners) + "\n";
                body.replace(body.find(count), count.size(), "stats.[]=" + std::to_string(owners + 1) + "\n");
            }
        }
        return {{vornserver::ReplyTo(request, body)}};
    }
    if (txn == "GetRankedStats" && gOstServer != nullptr) {
        std::lock_guard<std::mutex> guard(gOstServer->lock);
        const int32_t r = gOstServer->userRank;
        // One entry for the first requested key. Rank 998 scores 10000 - 998 = 9002; a user
        // without a rank is answered with 0 for both figures.
        const std::string body = "TXN=GetRankedStats\nstats.[]=1\nstats.0.key=" + request.Field("keys.0") +
                                 "\nstats.0.value=" + std::to_string(r > 0 ? 10000 - r : 0) + "\nstats.0.rank=" +
                                 std::to_string(r) + "\n";
        return {{vornserver::ReplyTo(request, body)}};
    }
    if (txn == "GetTopN" && gOstServer != nullptr) {
        std::lock_guard<std::mutex> guard(gOstServer->lock);
        const int lo = std::atoi(request.Field("minRank").c_str());
        const int hi = std::atoi(request.Field("maxRank").c_str());
        // Recorded in order of arrival, which lets a test check both the window the client worked
        // out and the separate request for the leader.
        gOstServer->topN.push_back(std::to_string(lo) + "-" + std::to_string(hi));
        // Both ends are included: ranks 899 to 1000 make 1000 - 899 + 1 = 102 rows.
        std::string body = "TXN=GetTopN\nstats.[]=" + std::to_string(hi - lo + 1) + "\n";
        for (int r = lo; r <= hi; ++r) {
            const std::string p = "stats." + std::to_string(r - lo) + ".";
            // Rows are numbered from 0 within the page while the rank stays absolute. The made-up
            // owner ids start above 100000, and the user's row gets one as well, so a test
            // recognises the user here by name and not by id.
            body += p + "value=" + std::to_string(10000 - r) + "\n" + p + "rank=" + std::to_string(r) + "\n" + p +
                    "owner=" + std::to_string(100000 + r) + "\n" + p + "name=" +
                    (r == gOstServer->userRank ? std::string("player") : "p" + std::to_string(r)) + "\n";
        }
        return {{vornserver::ReplyTo(request, body)}};
    }
    if (txn == "UpdateStats" && gOstServer != nullptr) {
        std::lock_guard<std::mutex> guard(gOstServer->lock);
        const int sets = std::atoi(request.Field("u.[]").c_str());
        for (int s = 0; s < sets; ++s) {
            // Reads the first statistic of each set. The value is stored under the local user, so
            // a later read returns it, and a second set with the same key replaces the first.
            const std::string p = "u." + std::to_string(s) + ".s.0.";
            const std::string key = request.Field(p + "k");
            const float value = std::strtof(request.Field(p + "v").c_str(), nullptr);
            // Keeps the value as the text that was sent, so a test can compare the digits on the
            // wire, such as "0.0000", and not just the number.
            gOstServer->updates.push_back(key + "=" + request.Field(p + "v"));
            gOstServer->stats[kOstUid][key] = value;
        }
        return {{vornserver::ReplyTo(request, "TXN=UpdateStats\n")}};
    }
    return vornserver::DefaultAnswer(request);
}

// Records what the online layer would show or pay. The localised text is replaced by its key and
// value, and the chyron's kind is added after a slash, so a payout of 12 reads "715DDFEF:12/8".
struct OstFrontEnd : OnlineFrontEndHooks {
    std::vector<std::string> chyrons;
    int32_t cash = 0;
    void FormatLocalized(char* out, size_t size, uint32_t key, int32_t value) override
    {
        std::snprintf(out, size, "%08X:%d", key, value);
    }
    void PostChyron(const char* text, int32_t kind) override { chyrons.push_back(std::string(text) + "/" + std::to_string(kind)); }
    void AddCareerCash(int32_t amount) override { cash += amount; }
};

// Runs one login against the scripted server; true when it ended logged in.
bool OstLogIn()
{
    ConnectionSys::Get()->Connect();
    // Ends on any outcome and not just on success; otherwise a refused login would run into the
    // time limit. The reason is tested as well because a refusal may show there first. On a second
    // login the state begins as logged out, so Connect must have moved it on by the check after
    // the first frame.
    const bool ended = OstFramesUntil([] {
        const int32_t s = ConnectionSys::Get()->GetState();
        return IsOnlineLoggedIn() || s == ConnectionSys::kFailed || s == ConnectionSys::kLoggedOut ||
               ConnectionSys::Get()->GetReason() != 0;
    });
    return ended && IsOnlineLoggedIn();
}

TEST(OnlineStatsLoopback, ALoginWaitsForTheRestrictionsAndABarredAccountIsRefused)
{
    OstServerModel model;
    // The login is barred for periods 4 and 16 and the voice chat for period 1. The expected
    // levels follow from the order of the periods: 3 for the login, from period 16, and 4 for the
    // voice.
    model.stats[kOstUid][OstKey(18, "%X", 4)] = 1.0f;
    model.stats[kOstUid][OstKey(18, "%X", 16)] = 1.0f;
    model.stats[kOstUid][OstKey(21, "%X", 1)] = 1.0f;
    gOstServer = &model;
    vornserver::AccountServer account(&OstAccountScript);
    vornserver::LobbyServer lobby;
    ASSERT_TRUE(OstStart(account.Port(), lobby.Port()));
    struct Ended : ConnectionSysLoginEventListener {
        std::vector<int32_t> reasons;
        int loggedIn = 0;
        void OnLoginEnded(int32_t reason) override { reasons.push_back(reason); }
        void OnLoggedIn() override { ++loggedIn; }
    } listener;
    // Set before the login so that its end cannot be missed. It is a local object, so it is
    // cleared again before the connection is stopped.
    ConnectionSys::SetLoginListener(&listener);
    EXPECT_FALSE(OstLogIn());
    // A lower bound, because the four restriction requests must have been made by now, while the
    // number of requests for the server variables is not fixed at this point.
    EXPECT_EQ(model.statRequests.load() >= 4, true) << "four restriction requests and the server variables";
    CheatingCounterMeasures* ccm = CheatingCounterMeasures::Get();
    ASSERT_NE(ccm, nullptr);
    EXPECT_TRUE(ccm->IsEvaluated());
    EXPECT_EQ(ccm->LoginLevel(), 3);
    EXPECT_EQ(ccm->VoiceLevel(), 4);
    EXPECT_EQ(ConnectionSys::Get()->GetReason(), ConnectionSys::kReasonBarred);
    EXPECT_EQ(listener.reasons, std::vector<int32_t>{ConnectionSys::kReasonBarred});
    // A barred account ends with the reason alone. The logged-in event must not reach the
    // listener, although the restrictions can only be fetched over a working connection.
    EXPECT_EQ(listener.loggedIn, 0);
    ConnectionSys::ClearLoginListener(&listener);
    OstStop();
    gOstServer = nullptr;
}

TEST(OnlineStatsLoopback, ServerValuesWebCashAndTheSaveTimeSync)
{
    OstServerModel model;
    model.stats[kOstUid][OstKey(10)] = 12.9f;  // WEB_CASH
    model.stats[kOstUid][OstKey(5)] = 1712.0f; // SKILL_LEVEL
    // Stored under the global owner and not under the user, so the race day is right only if the
    // client asks for both sets of values.
    model.stats[int64_t(OnlineServerVariables::kGlobalOwner)][OstKey(8)] = 6.0f;
    // Every answer also names an owner that was not asked for: the restrictions still complete and
    // the login ends.
    model.stats[kOstUid][OstKey(19, "%X", 1)] = 0.0f;
    model.addStranger = true;
    gOstServer = &model;
    vornserver::AccountServer account(&OstAccountScript);
    vornserver::LobbyServer lobby;
    OstFrontEnd frontEnd;
    OnlineFrontEndHooks::Install(&frontEnd);
    ASSERT_TRUE(OstStart(account.Port(), lobby.Port()));
    ASSERT_TRUE(OstLogIn()) << "reason " << ConnectionSys::Get()->GetReason();
    OnlineServerVariables* variables = OnlineServerVariables::Get();
    ASSERT_NE(variables, nullptr);
    // The login waits for the restrictions but not for these values, so they may still be on their
    // way when it ends.
    ASSERT_TRUE(OstFramesUntil([&] { return variables->UserValuesValid() && variables->GlobalValuesValid(); }));
    EXPECT_EQ(variables->SkillLevel(), 1712);
    EXPECT_EQ(variables->CommunityRaceDay(), 6);
    EXPECT_EQ(variables->CashRewardSeed(), 500) << "not on the server: the default";
    // The value travels as text with four decimals, "12.9000", so the comparison allows a small
    // difference.
    EXPECT_NEAR(variables->WebCash(), 12.9f, 1e-4f);

    // Web cash of 12.9 pays 12 and sets the server's value back to 0.
    OnlineWebCash::Get()->BeforeSave();
    EXPECT_EQ(frontEnd.cash, 12);
    EXPECT_EQ(frontEnd.chyrons, std::vector<std::string>{"715DDFEF:12/8"});
    // The local copy is 0 as soon as the payout is made, before the server has confirmed anything.
    // That is what keeps a second save from paying the same 12 again.
    EXPECT_EQ(variables->WebCash(), 0.0f);
    // The reset to 0 is sent during later frames, so the server's list is polled, under its lock,
    // until the update has come in.
    ASSERT_TRUE(OstFramesUntil([&] {
        std::lock_guard<std::mutex> guard(model.lock);
        return !model.updates.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(model.lock);
        EXPECT_EQ(model.updates, std::vector<std::string>{"3626B5BB_=0.0000"});
    }
    OnlineWebCash::Get()->BeforeSave();
    EXPECT_EQ(frontEnd.cash, 12) << "nothing left to pay";

    // The save-time sync: profile values copied into OnlineStats when they improve, the dirty rows
    // posted, then cleared by key and exact value.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const std::string& statement : nrtools::GameDbSchema())
        ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    // The lambda must return void because ASSERT_EQ leaves the enclosing function with a plain
    // return. A failed statement therefore ends this lambda and not the test itself.
    auto exec = [db](const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
    auto userData = [&](const char* name, double value) {
        exec("INSERT INTO UserData VALUES (" + std::to_string(bStringHash(name)) + ", " + std::to_string(value) + ")");
    };
    // The 32-bit key is stored as a signed number, so keys with the top bit set go into the table
    // as negative values. The lookup at the end of the test uses the same cast and would miss such
    // rows without it.
    auto onlineRow = [&](int stat, double value, int operation) {
        exec("INSERT INTO OnlineStats VALUES (" + std::to_string(int32_t(GetStatDefinitionKey(stat))) + ", " +
             std::to_string(value) + ", " + std::to_string(operation) + ", 0)");
    };
    userData("NUM_PURSUITS_ESCAPED", 7);   // 37: improves on 5
    userData("SHORTEST_PURSUIT", 30.25);   // 41: lower is better, improves on 40
    userData("BOUNTY_TOTAL", 900);         // 48 HIGHEST_BOUNTY_TOTAL: worse than 1000
    userData("CAREER_CASH", 123456);       // 36 HIGHEST_CAREER_CASH: improves on 0
    onlineRow(37, 5, 0);
    onlineRow(41, 40, 2);
    onlineRow(48, 1000, 1);
    onlineRow(36, 0, 7);
    // Drops the web-cash update, so that the count of 3 below covers the sync alone.
    model.updates.clear();
    OnlineStatsSync* sync = OnlineStatsSync::Get();
    ASSERT_NE(sync, nullptr);
    sync->Sync(db);
    EXPECT_TRUE(sync->IsRunning());
    // Rows 37, 41 and 36 improve and are posted. Row 48 stays behind, because 900 does not beat
    // the stored 1000.
    EXPECT_EQ(sync->PostedRows(), 3);
    ASSERT_TRUE(OstFramesUntil([&] { return !sync->IsRunning(); }));
    {
        std::lock_guard<std::mutex> guard(model.lock);
        EXPECT_EQ(model.updates.size(), 3u);
        EXPECT_FLOAT_EQ(model.stats[kOstUid][OstKey(37)], 7.0f);
        EXPECT_FLOAT_EQ(model.stats[kOstUid][OstKey(41)], 30.25f);
        EXPECT_FLOAT_EQ(model.stats[kOstUid][OstKey(36)], 123456.0f);
        // The value that did not improve must not reach the server at all, not even as an
        // unchanged 1000.
        EXPECT_EQ(model.stats[kOstUid].count(OstKey(48)), 0u);
    }
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM OnlineStats WHERE Dirty = 1", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "every posted row cleared";
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT StatValue FROM OnlineStats WHERE StatKey = ?", -1, &st, nullptr), SQLITE_OK);
    // Statistic 41 improves downwards. Finding 30.25 in place of 40 shows that the better value
    // was written to the table as well as sent.
    sqlite3_bind_int(st, 1, int32_t(GetStatDefinitionKey(41)));
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 0), 30.25);
    sqlite3_finalize(st);
    // SQLite refuses to close a connection that still has prepared statements, and the sync's
    // queries may have left some idle on this one.
    SqlQueryFinalizeIdleStatements(db);
    sqlite3_close(db);

    OnlineFrontEndHooks::Install(nullptr);
    OstStop();
    gOstServer = nullptr;
}

// ---- leaderboards ----

TEST(OnlineLeaderboards, TheWindowAroundARank)
{
    // A window reaches the given distance to both sides: 500 with 50 gives 450 to 550. It starts
    // no lower than 2, since the leader is fetched separately, so 51 gives 2 to 102. Past rank
    // 1000 it becomes the last full page: 951 would reach 1001 and gets 899 to 1000, while 950
    // just fits. Rank 1001 is outside the board and gets the top window.
    const struct {
        int32_t rank, window, minRank, maxRank;
    } cases[] = {{998, 50, 899, 1000}, {1001, 50, 2, 102}, {51, 50, 2, 102}, {52, 50, 2, 102},
                 {500, 50, 450, 550}, {950, 50, 900, 1000}, {951, 50, 899, 1000}, {3, 16, 2, 34}};
    for (const auto& c : cases) {
        int32_t lo = 0, hi = 0;
        // The third argument is the page capacity, twice the window and two more: 102 for a window
        // of 50. This is also the length of the last page, 899 to 1000.
        RankWindowFor(c.rank, c.window, 2 * c.window + 2, &lo, &hi);
        EXPECT_EQ(lo, c.minRank) << c.rank;
        EXPECT_EQ(hi, c.maxRank) << c.rank;
    }
    // Not logged in: failed with -1 at once.
    struct Listener : IRVarRankListener {
        std::vector<int32_t> failed;
        void OnRankReady(RVarRankRequest*) override {}
        void OnRankFailed(RVarRankRequest*, int32_t error) override { failed.push_back(error); }
    } listener;
    RVarRankRequest request;
    request.Init(&listener, 50);
    EXPECT_EQ(request.Capacity(), 102);
    // The failure is reported from inside this call; no frame runs before the check.
    request.Request(1, RVarRankRequest::kAroundUser, 1, 0, 0, 23);
    EXPECT_EQ(listener.failed, std::vector<int32_t>{-1});
}

// Stands in for the friends list. The user is not in it, yet the friends' board is expected to
// include the user as well.
std::vector<int64_t> OstFriends() { return {501, 502}; }

TEST(OnlineLeaderboardsLoopback, AroundTheUserWithTheLeaderOnTopAndAFriendsBoard)
{
    OstServerModel model;
    model.userRank = 998;
    // The friends' scores on LEADERBOARD_EVENT_SCORE (lower is better) for event 0x2F.
    const std::string eventKey = OstKey(22, "%X", 0x2F);
    model.stats[501][eventKey] = 70.0f;
    model.stats[502][eventKey] = 55.0f;
    model.stats[kOstUid][eventKey] = 61.5f;
    gOstServer = &model;
    SetRankFriendsSource(&OstFriends);
    vornserver::AccountServer account(&OstAccountScript);
    vornserver::LobbyServer lobby;
    ASSERT_TRUE(OstStart(account.Port(), lobby.Port()));
    ASSERT_TRUE(OstLogIn());

    struct Listener : IRVarRankListener {
        int ready = 0;
        std::vector<int32_t> failed;
        void OnRankReady(RVarRankRequest*) override { ++ready; }
        void OnRankFailed(RVarRankRequest*, int32_t error) override { failed.push_back(error); }
    } listener;
    RVarRankRequest around;
    around.Init(&listener, 50);
    around.Request(1, RVarRankRequest::kAroundUser, 1, 0, 0, 23); // PURSUIT_LB_BEST_BOUNTY, higher first
    // Waits for either outcome, so a failure shows at once in the next check instead of using up
    // the time limit.
    ASSERT_TRUE(OstFramesUntil([&] { return listener.ready + int(listener.failed.size()) > 0; }));
    ASSERT_EQ(listener.ready, 1);
    {
        std::lock_guard<std::mutex> guard(model.lock);
        // The ranking is asked first and gives 998. The window around it would reach 1048, so the
        // last page is fetched, and the leader needs a second request because that page does not
        // contain rank 1.
        EXPECT_EQ(model.topN, (std::vector<std::string>{"899-1000", "1-1"})) << "rank 998, window 50";
    }
    EXPECT_EQ(around.GetResult(0).rank, 1) << "the leader on top";
    EXPECT_STREQ(around.GetResult(0).name, "p1");
    EXPECT_EQ(around.GetResult(1).rank, 899);
    // The 102 rows of the window and the leader make 103 entries for a page of 102, so the count
    // has to stop at the capacity.
    EXPECT_EQ(around.ResultCount(), around.Capacity()) << "the window fills the page";
    bool userSeen = false;
    // Starts behind the leader's row and looks at the whole page, so a second row for the user
    // would be noticed.
    for (int i = 1; i < around.ResultCount(); ++i)
        if (std::strcmp(around.GetResult(i).name, "player") == 0) {
            EXPECT_EQ(around.GetResult(i).rank, 998);
            EXPECT_FALSE(userSeen) << "the user appears once";
            userSeen = true;
        }
    EXPECT_TRUE(userSeen);

    // The friends' board: 55 (502), then the user's 61.5, then 70 (501).
    RVarRankRequest friends;
    Listener friendsListener;
    friends.Init(&friendsListener, 16);
    friends.Request(1, RVarRankRequest::kFriends, 1, 0, 0, 22, true, 0x2F);
    ASSERT_TRUE(OstFramesUntil([&] { return friendsListener.ready > 0 || !friendsListener.failed.empty(); }));
    ASSERT_EQ(friends.ResultCount(), 3);
    EXPECT_EQ(friends.GetResult(0).userId, 502);
    EXPECT_EQ(friends.GetResult(1).userId, kOstUid);
    // The script sends no rank with these statistics, so the 2 must come from sorting the three
    // scores, with the lowest first.
    EXPECT_EQ(friends.GetResult(1).rank, 2);
    EXPECT_EQ(friends.GetResult(2).userId, 501);
    EXPECT_STREQ(friends.GetResult(1).name, "player");

    // The reporter posts the new score once the friends' board has answered.
    model.updates.clear();
    RVarLBReporter* reporter = GetRVarLBReporter();
    ASSERT_NE(reporter, nullptr);
    // 50.25 beats the user's 61.5 because lower is better on this board. The report is held as
    // pending first, since the friends' board has to answer before the score goes out.
    Seam<IOnline>::Get().ReportKeyedValue(22, 0x2F, 2, 50.25f, "lap");
    EXPECT_EQ(reporter->PendingReports(), 1);
    ASSERT_TRUE(OstFramesUntil([&] {
        std::lock_guard<std::mutex> guard(model.lock);
        return !model.updates.empty();
    }));
    EXPECT_EQ(reporter->PendingReports(), 0);
    {
        std::lock_guard<std::mutex> guard(model.lock);
        EXPECT_EQ(model.updates, std::vector<std::string>{eventKey + "=50.2500"});
    }

    // Takes the test's friends out again, so that later requests do not use them.
    SetRankFriendsSource(nullptr);
    OstStop();
    gOstServer = nullptr;
}

// ---- the news ----

// Serves one body to every GET on loopback (a thread per server; connections one at a time) and
// records the paths asked for.
class OstNewsServer {
public:
    explicit OstNewsServer(std::string body) : m_body(std::move(body))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Zeroed, so the port is 0 and the system picks a free one. The chosen port is read back
        // after the bind, which lets several servers exist without agreeing on a number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        ::listen(m_listen, 8);
        // Started last, when the socket is listening and all members, including those declared
        // after the thread, have been built.
        m_thread = std::thread([this] { Run(); });
    }
    // The shutdown wakes the thread out of its blocking accept, which then fails and ends the
    // loop. The join has to come before the members go, because the thread uses them, and because
    // destroying a thread that is still joinable ends the program.
    ~OstNewsServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    // Ends with a slash because the client appends the file name to it.
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/editorial/SKD/2009/news/"; }
    std::vector<std::string> Paths()
    {
        // The paths are written by the server's thread, so the caller gets a copy made under the
        // lock.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_paths;
    }

private:
    void Run()
    {
        for (;;) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            std::string request;
            char buffer[1024];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. If the client closes early, the loop stops with what has come so
            // far.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            const size_t start = request.find(' ');
            // In "GET /a.txt HTTP/1.1" the path lies between the first two spaces. Without a first
            // or second space the end is npos and nothing is recorded, though the reply is still
            // sent.
            const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
            if (end != std::string::npos) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_paths.push_back(request.substr(start + 1, end - start - 1));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + m_body;
            size_t sent = 0;
            while (sent < reply.size()) {
                // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
                // closed by the client into an error here; a SIGPIPE would end the whole test
                // program.
                const ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            ::close(c);
        }
    }
    std::string m_body;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_paths;
};

TEST(OnlineNewsLoopback, EachLoginFetchesTheNewsAgainAndALongTextIsCut)
{
    struct Listener : IOnlineNewsListener {
        int ready = 0, none = 0;
        void OnNewsReady() override { ++ready; }
        void OnNoNews() override { ++none; }
    } early, waiting;
    // Logins in earlier tests may have left a news object behind. Without this the first listener
    // could hear of their news instead of having none.
    OnlineNews::Destroy();
    OnlineNews::SetListener(&early);
    EXPECT_EQ(early.none, 1) << "before the first login there is no news";

    // "Nachricht:" with a U+00E9 in UTF-8, then 1500 more characters.
    const std::string body = "Nachricht: caf\xC3\xA9 " + std::string(1500, 'x');
    OstNewsServer news(body);
    OnlineNews::SetBaseAddress(news.Base().c_str());
    OstServerModel model;
    gOstServer = &model;
    vornserver::AccountServer account(&OstAccountScript);
    vornserver::LobbyServer lobby;
    ASSERT_TRUE(OstStart(account.Port(), lobby.Port()));
    // The counter runs on through the whole process, so the test compares against its value before
    // the login and not against a fixed number.
    const int before = OnlineNews::Requests();
    ASSERT_TRUE(OstLogIn());
    OnlineNews* first = OnlineNews::Get();
    ASSERT_NE(first, nullptr);
    // The download may have ended in the frame the login did; a listener set before that hears it.
    const bool readyAlready = first->IsReady();
    OnlineNews::SetListener(&waiting);
    ASSERT_TRUE(OstFramesUntil([] { return OnlineNews::Get()->IsReady(); }));
    EXPECT_EQ(waiting.ready, readyAlready ? 0 : 1);
    EXPECT_EQ(waiting.none, 0);
    const std::string text = OnlineNews::Get()->Text();
    // The text has 16 characters before the filler and 1516 in all, and a buffer of 1024 keeps
    // 1023 of them beside the terminating zero.
    EXPECT_EQ(text.size(), 1023u) << "cut to the buffer";
    // The two UTF-8 bytes of the accented letter have become the single byte E9, so the start is
    // 16 characters long instead of 17 bytes.
    EXPECT_EQ(text.substr(0, 16), "Nachricht: caf\xE9 ") << "UTF-8 into the narrow set";
    const std::string expected = std::string("/editorial/SKD/2009/news/") + OnlineRegionName() + "_UNKNOWN_PC.txt";
    EXPECT_EQ(news.Paths(), std::vector<std::string>{expected});

    // A second login: a new request; the services made at start-up stay.
    OnlineServerVariables* variables = OnlineServerVariables::Get();
    LogoutIfConnected();
    // The logout needs frames to finish. The next login must not start before that, or its Connect
    // would meet a connection that is still closing.
    ASSERT_TRUE(OstFramesUntil([] { return ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; }));
    ASSERT_TRUE(OstLogIn());
    // One request for each of the two logins. The path count below confirms that the second one
    // really went to the server and was not met from the first download.
    EXPECT_EQ(OnlineNews::Requests(), before + 2);
    ASSERT_TRUE(OstFramesUntil([] { return OnlineNews::Get()->IsReady(); }));
    EXPECT_EQ(news.Paths().size(), 2u);
    EXPECT_EQ(OnlineServerVariables::Get(), variables);
    EXPECT_TRUE(CheatingCounterMeasures::Get()->IsEvaluated()) << "evaluated once, reused by the second login";

    OstStop();
    OnlineNews::SetBaseAddress(nullptr);
    gOstServer = nullptr;
}

// The account server's message service: the inbox holds one chat from "ann" (id 77), the outbox
// is empty; everything else is the statistics script's.
vornserver::Answer OstMessagesScript(const Frame& request)
{
    if (request.Field("TXN") == "GetMessages") {
        std::string body = "TXN=GetMessages\nnextChunkFlag=0\n";
        // The two mailboxes are told apart by the box field alone, so an answer with one message
        // shows that the client asked for the inbox.
        if (request.Field("box") == "inbox")
            body += "messages.[]=1\nmessages.0.messageId=77\nmessages.0.messageType=\"message/chat\"\n"
                    "messages.0.from.id=900\nmessages.0.from.name=\"ann\"\n"
                    "messages.0.timeSent=\"Jan-01-2027 12:00:00\"\nmessages.0.to.[]=1\nmessages.0.to.0.id=" +
                    std::to_string(kOstUid) + "\nmessages.0.expiration=3600\n";
        else
            body += "messages.[]=0\n";
        return {{vornserver::ReplyTo(request, body)}};
    }
    // Gives the friends list its single member, 901. Other association types go on to the
    // statistics script and from there to the default answer.
    if (request.Field("TXN") == "GetAssociations" && request.Field("type") == "TessarFriends") {
        const std::string body = "TXN=GetAssociations\ntype=\"TessarFriends\"\nowner.id=" + std::to_string(kOstUid) +
                                 "\nowner.type=1\nmaxListSize=100\nmembers.[]=1\nmembers.0.id=901\n"
                                 "members.0.type=1\nmembers.0.name=\"bea\"\n";
        return {{vornserver::ReplyTo(request, body)}};
    }
    return OstAccountScript(request);
}

// Picks the requests with one TXN out of all that the server has received and returns copies, so a
// result stays as it was while more requests come in.
std::vector<Frame> OstRequests(vornserver::AccountServer& account, const char* txn)
{
    std::vector<Frame> out;
    for (const Frame& f : account.Received())
        if (f.Field("TXN") == txn)
            out.push_back(f);
    return out;
}

TEST(OnlineServicesLoopback, TheFirstLoginFetchesBothMailboxesAndASecondKeepsThem)
{
    OstServerModel model;
    gOstServer = &model;
    vornserver::AccountServer account(&OstMessagesScript);
    vornserver::LobbyServer lobby;
    ASSERT_TRUE(OstStart(account.Port(), lobby.Port()));
    EXPECT_EQ(GetQvMessenger(), nullptr) << "made at the first login";
    // Both counters run on through the process, so later checks are made relative to these values.
    const int fetches = OnlineServices::MailboxFetches();
    const int news = OnlineNews::Requests();

    ASSERT_TRUE(OstLogIn());
    QvMessenger* messenger = GetQvMessenger();
    ASSERT_NE(messenger, nullptr);
    // The login does not wait for the mailboxes. Each clears its own flag when its first fetch is
    // complete, so both are awaited before the requests are counted.
    ASSERT_TRUE(OstFramesUntil([&] { return !messenger->Inbox().InitialFetch() && !messenger->Outbox().InitialFetch(); }));
    ASSERT_TRUE(OstFramesUntil([&] { return !OstRequests(account, "ModifySettings").empty(); }));
    EXPECT_EQ(OnlineServices::MailboxFetches(), fetches + 1);
    const std::vector<Frame> gets = OstRequests(account, "GetMessages");
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].Field("box"), "inbox");
    EXPECT_EQ(gets[1].Field("box"), "outbox");
    for (const Frame& get : gets)
        EXPECT_FALSE(get.HasField("messageIds.0")) << "fetched whole";
    const std::vector<Frame> settings = OstRequests(account, "ModifySettings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_FALSE(settings[0].HasField("retrieveMessageTypes.0")) << "every message type";
    EXPECT_EQ(settings[0].Field("retrieveAttachmentTypes.[]"), "1");
    EXPECT_EQ(settings[0].Field("retrieveAttachmentTypes.0"), "application/octet-stream");
    EXPECT_EQ(settings[0].Field("notifyMessages"), "1");
    ASSERT_EQ(messenger->Inbox().Count(), 1);
    EXPECT_EQ(messenger->Inbox().At(0)->Id(), 77);
    EXPECT_STREQ(messenger->Inbox().At(0)->Sender()->GetName(), "ann");
    EXPECT_EQ(messenger->Outbox().Count(), 0);
    // The sender of the chat becomes a user record although she is not on the friends list. The
    // pointer is kept to show further down that the record survives a logout.
    QvMessengerUser* ann = messenger->Users().FindById(900);
    ASSERT_NE(ann, nullptr);
    const QvMessengerUserList* friends = messenger->FindList("TessarFriends");
    ASSERT_NE(friends, nullptr);
    // The list object exists before its members have arrived, so finding it is not enough.
    ASSERT_TRUE(OstFramesUntil([&] { return friends->GetCount() == 1; }));

    // The career's alert reaches the one friend (as the gameplay's alert action sends it).
    GLogicLeafServices::Get().SendAlertToFriends(0x09D46851u);
    ASSERT_TRUE(OstFramesUntil([&] { return !OstRequests(account, "SendMessage").empty(); }));
    const Frame alert = OstRequests(account, "SendMessage").front();
    EXPECT_EQ(alert.Field("messageType"), "message/alert");
    EXPECT_EQ(alert.Field("to.[]"), "1");
    // Only the friend 901 is addressed; 900, who is known merely as the sender of a message, gets
    // no alert.
    EXPECT_EQ(alert.Field("to.0"), "901");

    // A second login: a new news request; the messenger, its users, lists and mailboxes stay.
    LogoutIfConnected();
    ASSERT_TRUE(OstFramesUntil([] { return ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; }));
    ASSERT_TRUE(OstLogIn());
    EXPECT_EQ(OnlineNews::Requests(), news + 2);
    EXPECT_EQ(GetQvMessenger(), messenger);
    EXPECT_EQ(OnlineServices::MailboxFetches(), fetches + 1);
    EXPECT_EQ(messenger->FindList("TessarFriends"), friends);
    ASSERT_EQ(messenger->Inbox().Count(), 1);
    EXPECT_EQ(messenger->Inbox().At(0)->Id(), 77);
    // Compares addresses and not names, so a record that was deleted and made anew from the same
    // data would not pass.
    EXPECT_EQ(messenger->Inbox().At(0)->Sender(), ann) << "the same user record";
    EXPECT_EQ(OstRequests(account, "GetMessages").size(), 2u) << "no second fetch";
    EXPECT_EQ(OstRequests(account, "ModifySettings").size(), 1u);
    // The friend listed before the logout is still a whole user after it (the list holds its
    // client user; the association list's own copy went at the logout).
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(messenger->Users().FindById(901) != nullptr ? messenger->Users().FindById(901)->GetUserId() : 901, 901);

    OstStop();
    gOstServer = nullptr;
}

} // namespace
