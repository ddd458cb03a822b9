// The service's social side and lobby at the protocol level: friends, presence and messages
// between two logged-in users (pushed to the one online, kept across a restart), forged requests
// refused, achievements kept per persona, matchmaking that finds a hosted game and enters it
// through the host's consent; and a load of many users logging in, chatting and matchmaking with
// every message delivered and the request latencies printed.
#include "game/core/string/bStringHash.h"
#include "service/NightrunService.h"
#include "service/ServiceRawClient.h"
#include "vorn/VornLobbyServer.h"
#include "tests/support/WaitBound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own file under a directory named after the process id, so test processes
// running side by side don't touch each other's data. A call also deletes what the name held
// before, so a test that needs its data after a restart has to keep the returned path instead of
// calling this again.
std::string SocialDb(const std::string& name)
{
    namespace fs = std::filesystem;
    // The variable picks the base directory; when it is unset, the system's temporary directory is
    // used.
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    const fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                         ("service-social-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / (name + ".db")).string();
    // The empty suffix removes the database itself, the other two the companion files SQLite keeps
    // beside it. All three go together, since a leftover write-ahead log belongs to the old
    // database and not to the new one. Removing a file that isn't there is no error.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db + suffix);
    return db;
}

// Port 0 lets the system pick a free port, so a test reads the real numbers from the service after
// Start. Only the restart test passes ports, to bring a second service up where the first one was.
// These tests talk without SSL, and the low iteration count keeps password work from dominating
// tests with many logins.
nrservice::ServiceOptions SocialOptions(const std::string& db, uint16_t accountPort = 0, uint16_t lobbyPort = 0)
{
    nrservice::ServiceOptions o;
    o.databasePath = db;
    o.secure = false;
    o.accountPort = accountPort;
    o.lobbyPort = lobbyPort;
    o.filePort = 0;
    o.passwordIterations = 1000;
    return o;
}

// Runs two services one after the other on the same database file. The first lives in the inner
// block and is destroyed at its end, which ends everything held in memory; what the second one
// answers must therefore have come from the database.
TEST(NightrunServiceSocial, FriendsPresenceAndMessagesReachTheOtherUserAndSurviveARestart)
{
    const std::string db = SocialDb("social");
    // Ports and ids are declared outside the block because the second half dials the same ports
    // and compares the ids with those given out before the restart.
    uint16_t ports[2] = {};
    int64_t a = 0, b = 0;
    {
        nrservice::NightrunService service(SocialOptions(db));
        ASSERT_TRUE(service.Start());
        ports[0] = service.AccountPort();
        ports[1] = service.LobbyPort();
        servicetest::RawClient ca, cb;
        ASSERT_TRUE(ca.Dial(ports[0], false) && cb.Dial(ports[0], false));
        std::string keyA, keyB;
        // The last argument is left at its default here, on an empty database, and is false after
        // the restart, when both accounts and personas are already stored.
        ASSERT_TRUE(servicetest::RawLogIn(ca, "ann@example.org", "Ann", &a, &keyA));
        ASSERT_TRUE(servicetest::RawLogIn(cb, "bob@example.org", "Bob", &b, &keyB));
        const std::string ids = std::to_string(a), idb = std::to_string(b);
        vornserver::Frame r, push;

        // Bob asks Ann to be friends; Ann accepts by adding him: Bob is told he is on her list and
        // she on his; a request for someone else's list is refused.
        ASSERT_TRUE(cb.Request("xmsg", "TXN=SendMessage\nmessageType=invite/friend\nto.[]=1\nto.0=" + ids + "\n", r));
        EXPECT_FALSE(r.HasField("errorCode"));
        // Replies and pushes travel on the same connection. Ann made no request here, so the
        // invitation has to be awaited by its event name and not as an answer.
        ASSERT_TRUE(ca.AwaitPush("AsyncMessageEvent", push));
        EXPECT_EQ("invite/friend", push.Field("messageType"));
        ASSERT_TRUE(ca.Request("asso",
                               "TXN=AddAssociations\ntype=friends\naddRequests.[]=1\naddRequests.0.owner.id=" + ids +
                                   "\naddRequests.0.member.id=" + idb + "\naddRequests.0.mutual=1\n",
                               r));
        // The verdict is given per entry, so a list change is judged by result.N.outcome, with "0"
        // for success, and not by the presence of errorCode.
        EXPECT_EQ("0", r.Field("result.0.outcome"));
        // The push describes the mirrored entry, which is why the sides are swapped: Ann's request
        // named her as owner and Bob as member, while Bob is told of Ann as a member of his own
        // list. That is the entry mutual=1 asked for, and Bob's list shows it again after the
        // restart.
        ASSERT_TRUE(cb.AwaitPush("NotifyAssociationUpdate", push));
        EXPECT_EQ(idb, push.Field("owner.id"));
        EXPECT_EQ(ids, push.Field("member.id"));
        EXPECT_EQ("Ann", push.Field("member.name"));
        EXPECT_EQ("add", push.Field("operation"));
        // The same request with Bob as the owner, still sent on Ann's connection. The service
        // answers it, so Request succeeds, and the refusal shows only in the entry's outcome.
        ASSERT_TRUE(ca.Request("asso",
                               "TXN=AddAssociations\ntype=friends\naddRequests.[]=1\naddRequests.0.owner.id=" + idb +
                                   "\naddRequests.0.member.id=" + ids + "\n",
                               r));
        EXPECT_NE("0", r.Field("result.0.outcome")) << "only one's own list changes";

        // Ann watches Bob's presence: the initial status, then each change Bob makes.
        ASSERT_TRUE(ca.Request("pres", "TXN=PresenceSubscribe\nrequests.[]=1\nrequests.0.userId=" + idb + "\n", r));
        EXPECT_EQ("0", r.Field("responses.0.outcome"));
        // Subscribing alone causes this first push, before Bob has set anything. It has to be
        // taken here, because the next change arrives under the same event name and would
        // otherwise be mistaken for it.
        ASSERT_TRUE(ca.AwaitPush("AsyncPresenceStatusEvent", push));
        EXPECT_EQ("1", push.Field("initial"));
        // The status text contains a space and is sent in quotes; Ann's copy is expected without
        // them.
        ASSERT_TRUE(cb.Request("pres", "TXN=SetPresenceStatus\nstatus.show=game\nstatus.status=\"Racing downtown\"\n", r));
        EXPECT_FALSE(r.HasField("errorCode"));
        ASSERT_TRUE(ca.AwaitPush("AsyncPresenceStatusEvent", push));
        EXPECT_EQ(idb, push.Field("owner.id"));
        EXPECT_EQ("game", push.Field("status.show"));
        EXPECT_EQ("Racing downtown", push.Field("status.status"));

        // A message from Ann reaches Bob at once, with its attachment.
        ASSERT_TRUE(ca.Request("xmsg",
                               "TXN=SendMessage\nmessageType=chat\nto.[]=1\nto.0=" + idb +
                                   "\nattachments.[]=1\nattachments.0.key=text\nattachments.0.value=\"See you at the "
                                   "docks\"\nexpires=3600\ndeliveryType=Default\npurgeStrategy=DeleteOnRead\n",
                               r));
        EXPECT_FALSE(r.HasField("errorCode"));
        // The sender's id and name in the push are not fields of Ann's request: the service fills
        // them in from the persona logged in on her connection.
        ASSERT_TRUE(cb.AwaitPush("AsyncMessageEvent", push));
        EXPECT_EQ(ids, push.Field("from.id"));
        EXPECT_EQ("Ann", push.Field("from.name"));
        EXPECT_EQ("See you at the docks", push.Field("attachments.0.value"));

        // Achievements: known ones are kept, unknown names ignored, another persona's refused.
        ASSERT_TRUE(ca.Request("achi",
                               "TXN=SetAchievements\nownerType=1\nownerId=" + ids +
                                   "\nnames.[]=2\nnames.0=ACH_WON_ONLINE\nnames.1=NoSuchThing\n",
                               r));
        // The unknown name does not fail the request as a whole; it is left out, so two names sent
        // give one record back.
        EXPECT_FALSE(r.HasField("errorCode"));
        // The reply carries the record of each achievement granted (the client takes its count).
        EXPECT_EQ("1", r.Field("achievements.[]"));
        EXPECT_EQ("ACH_WON_ONLINE", r.Field("achievements.0.name"));
        EXPECT_EQ("1", r.Field("achievements.0.count"));
        // Here the connection is Ann's but the owner id is Bob's. Unlike the unknown name, this
        // fails the whole request.
        ASSERT_TRUE(ca.Request("achi", "TXN=SetAchievements\nownerType=1\nownerId=" + idb +
                                           "\nnames.[]=1\nnames.0=ACH_WON_8_ONLINE\n",
                               r));
        EXPECT_TRUE(r.HasField("errorCode"));

        // Bob leaves: Ann sees him disconnected.
        cb.Close();
        // Bob closes his socket without announcing it. The service has to notice the closed
        // connection itself and tell his subscribers, and Ann's subscription from before is still
        // in force.
        ASSERT_TRUE(ca.AwaitPush("AsyncPresenceStatusEvent", push));
        EXPECT_EQ("disc", push.Field("status.show"));
    }

    // After a restart the friend list, the message and the achievement are still there.
    nrservice::NightrunService service(SocialOptions(db, ports[0], ports[1]));
    // The first service is gone by now, so its two ports can be bound again. The stored path is
    // passed on as it is, since asking SocialDb for "social" again would delete the very data to
    // be checked.
    ASSERT_TRUE(service.Start());
    servicetest::RawClient ca, cb;
    ASSERT_TRUE(ca.Dial(ports[0], false) && cb.Dial(ports[0], false));
    int64_t id = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(ca, "ann@example.org", "Ann", &id, &key, false));
    // The persona must come back under the id it had before, because friend lists, messages and
    // achievements all refer to it.
    EXPECT_EQ(a, id);
    ASSERT_TRUE(servicetest::RawLogIn(cb, "bob@example.org", "Bob", &id, &key, false));
    EXPECT_EQ(b, id);
    vornserver::Frame r;
    ASSERT_TRUE(ca.Request("asso", "TXN=GetAssociations\ntype=friends\nowner.id=" + std::to_string(a) + "\n", r));
    EXPECT_EQ("1", r.Field("members.[]"));
    EXPECT_EQ(std::to_string(b), r.Field("members.0.id"));
    EXPECT_EQ("Bob", r.Field("members.0.name"));
    // Bob never sent an AddAssociations request himself. His one entry comes from Ann's mutual
    // request, and the refused attempt added no second one.
    ASSERT_TRUE(cb.Request("asso", "TXN=GetAssociations\ntype=friends\nowner.id=" + std::to_string(b) + "\n", r));
    EXPECT_EQ("1", r.Field("members.[]"));
    EXPECT_EQ(std::to_string(a), r.Field("members.0.id"));
    ASSERT_TRUE(cb.Request("xmsg", "TXN=GetMessages\nchunkSize=10\n", r));
    // Having been pushed to Bob at once did not remove the message from the store, even with
    // DeleteOnRead, as nobody has deleted or fetched it yet. The count is 1 because the invitation
    // went the other way, to Ann.
    EXPECT_EQ("1", r.Field("messages.[]"));
    EXPECT_EQ(std::to_string(a), r.Field("messages.0.from.id"));
    EXPECT_EQ("See you at the docks", r.Field("messages.0.attachments.0.value"));
    ASSERT_TRUE(ca.Request("achi", "TXN=GetOwnerAchievements\nownerIds.[]=1\nownerIds.0=" + std::to_string(a) + "\n", r));
    EXPECT_EQ("1", r.Field("achievements.[]"));
    EXPECT_EQ("ACH_WON_ONLINE", r.Field("achievements.0.name"));
}

// Three racers each send their own results, then one tries to write another's, and the two ranking
// queries show both the order and that the forged value left no trace.
TEST(NightrunServiceSocial, StatisticsMakeALeaderboardAndOnlyTheirOwnerChangesThem)
{
    nrservice::NightrunService service(SocialOptions(SocialDb("rank")));
    ASSERT_TRUE(service.Start());
    // The times are kept as text with four decimals because the service's replies are compared as
    // text in that form. The id is filled in by the login, and the clients are built in place
    // inside the array.
    struct Racer {
        const char* name;
        const char* best; // the best lap time sent, seconds
        int64_t id;
        servicetest::RawClient c;
    } racers[3] = {{"Ace", "61.2500", 0, {}}, {"Bee", "58.5000", 0, {}}, {"Cee", "64.0000", 0, {}}};
    for (Racer& r : racers) {
        std::string key;
        ASSERT_TRUE(r.c.Dial(service.AccountPort(), false));
        ASSERT_TRUE(servicetest::RawLogIn(r.c, std::string(r.name) + "@example.org", r.name, &r.id, &key));
        // Each racer sends 70.0000 first and the better time second. For Ace, races goes 1.0000,
        // 2.0000 and bestLap goes 70.0000, 61.2500. Both statistics travel in one request, each
        // with its own update type in ut.
        vornserver::Frame reply;
        // Two updates each: a race counted (add) and the best lap (keep the lower).
        for (const char* lap : {"70.0000", r.best})
            ASSERT_TRUE(r.c.Request("rank",
                                    "TXN=UpdateStats\nu.0.o=" + std::to_string(r.id) +
                                        "\nu.0.ot=1\nu.0.s.[]=2\nu.0.s.0.ut=3\nu.0.s.0.k=races\nu.0.s.0.v=1.0000\n"
                                        "u.0.s.0.t=\nu.0.s.0.pt=0\nu.0.s.1.ut=4\nu.0.s.1.k=bestLap\nu.0.s.1.v=" +
                                        lap + "\nu.0.s.1.t=circuit\nu.0.s.1.pt=0\nu.[]=1\n",
                                    reply));
        EXPECT_FALSE(reply.HasField("errorCode"));
    }
    vornserver::Frame reply;
    // Ace sends a plain set of 1.0000 for Bee. Had it been taken, Bee's value in the list below
    // would read 1.0000 instead of 58.5000.
    ASSERT_TRUE(racers[0].c.Request("rank",
                                    "TXN=UpdateStats\nu.0.o=" + std::to_string(racers[1].id) +
                                        "\nu.0.ot=1\nu.0.s.[]=1\nu.0.s.0.ut=0\nu.0.s.0.k=bestLap\nu.0.s.0.v=1.0000\n"
                                        "u.[]=1\n",
                                    reply));
    EXPECT_TRUE(reply.HasField("errorCode")) << "another racer's statistics are not ours to change";

    // With rankOrder=1 the lowest value comes first: 58.5000, 61.2500, 64.0000. Ranks count from 1
    // while the reply's fields count from 0, so stats.2 has rank 3.
    ASSERT_TRUE(racers[2].c.Request("rank", "TXN=GetTopN\nkey=bestLap\nownerType=1\nminRank=1\nmaxRank=10\n"
                                            "periodId=0\nperiodPast=0\nrankOrder=1\n",
                                    reply));
    EXPECT_EQ("3", reply.Field("stats.[]"));
    EXPECT_EQ("Bee", reply.Field("stats.0.name"));
    EXPECT_EQ("58.5000", reply.Field("stats.0.value"));
    EXPECT_EQ("Ace", reply.Field("stats.1.name"));
    EXPECT_EQ("Cee", reply.Field("stats.2.name"));
    EXPECT_EQ("3", reply.Field("stats.2.rank"));
    // Every key has its own entry in rankOrders: races is ranked highest first with 0, bestLap
    // lowest first with 1. The answers come back in the order of the keys.
    ASSERT_TRUE(racers[2].c.Request("rank", "TXN=GetRankedStats\nowner=" + std::to_string(racers[2].id) +
                                                "\nownerType=1\nperiodId=0\nperiodPast=0\nkeys.0=races\n"
                                                "rankOrders.0=0\nkeys.1=bestLap\nrankOrders.1=1\nkeys.[]=2\n"
                                                "rankOrders.[]=2\n",
                                    reply));
    EXPECT_EQ("2", reply.Field("stats.[]"));
    EXPECT_EQ("2.0000", reply.Field("stats.0.value")) << "two races added up";
    EXPECT_EQ("3", reply.Field("stats.1.rank"));
    EXPECT_EQ("64.0000", reply.Field("stats.1.value")) << "the lower lap kept";
}

// The game's update types: 1 posts a score and the better one stays (the lower for a statistic
// ranked lowest first, the lap times; the higher otherwise), 3 adds, 0 sets.
TEST(NightrunServiceSocial, APostedScoreKeepsTheBetterByTheStatisticsOrderAndAddsAddUp)
{
    // Lap time and bounty are both sent with type 1, so the request itself doesn't say which
    // direction is better. The service has to tell that from the statistic's key.
    nrservice::NightrunService service(SocialOptions(SocialDb("types")));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient c;
    ASSERT_TRUE(c.Dial(service.AccountPort(), false));
    int64_t id = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(c, "types@example.org", "Typer", &id, &key));
    char lap[32], bounty[32];
    // The key is the hash of the statistic's name as eight hexadecimal digits, an underscore and a
    // suffix, which is empty for the bounty. With its terminator the longer key takes 12
    // characters of the 32.
    std::snprintf(lap, sizeof lap, "%08X_2F", bStringHash("LEADERBOARD_EVENT_SCORE"));
    std::snprintf(bounty, sizeof bounty, "%08X_", bStringHash("PURSUIT_LB_BEST_BOUNTY"));
    // For the posted scores the best value stands in the middle, so keeping merely the first or
    // the last would fail: 70, 61.5, 65 must leave 61.5 and 3000, 5000, 4000 must leave 5000. The
    // set goes from 9 down to 4, which tells it apart from keeping the higher value.
    const struct {
        const char* key;
        int type;
        const char* value;
    } updates[] = {{lap, 1, "70.0000"},   {lap, 1, "61.5000"},     {lap, 1, "65.0000"},  {bounty, 1, "3000.0000"},
                   {bounty, 1, "5000.0000"}, {bounty, 1, "4000.0000"}, {"races", 3, "1.0000"}, {"races", 3, "2.0000"},
                   {"cash", 0, "9.0000"},   {"cash", 0, "4.0000"}};
    vornserver::Frame r;
    for (const auto& u : updates) {
        // These updates name no owner, unlike those of the leaderboard test. They count for the
        // persona logged in on the connection, as the query by its id shows afterwards.
        ASSERT_TRUE(c.Request("rank", "TXN=UpdateStats\nu.0.s.[]=1\nu.0.s.0.ut=" + std::to_string(u.type) +
                                          "\nu.0.s.0.k=" + u.key + "\nu.0.s.0.v=" + u.value + "\nu.0.s.0.t=\nu.[]=1\n",
                              r));
        EXPECT_FALSE(r.HasField("errorCode")) << u.key;
    }
    // In the reply the first index is the owner and the second the key, in the order asked, so
    // stats.0.stats.2 is this persona's races: 1.0000 + 2.0000 = 3.0000.
    ASSERT_TRUE(c.Request("rank", "TXN=GetStatsForOwners\nowners.[]=1\nowners.0.ownerId=" + std::to_string(id) +
                                      "\nkeys.[]=4\nkeys.0=" + lap + "\nkeys.1=" + bounty +
                                      "\nkeys.2=races\nkeys.3=cash\n",
                          r));
    EXPECT_EQ("61.5000", r.Field("stats.0.stats.0.value")) << "the lower lap";
    EXPECT_EQ("5000.0000", r.Field("stats.0.stats.1.value")) << "the higher bounty";
    EXPECT_EQ("3.0000", r.Field("stats.0.stats.2.value")) << "added up";
    EXPECT_EQ("4.0000", r.Field("stats.0.stats.3.value")) << "set";
}

// Goes through both directions with one message: the sender splits the request, the service joins
// it, and the service then splits the push to the receiver. A made-up piece afterwards checks the
// limit on what may be joined.
TEST(NightrunServiceSocial, LongRequestsAreJoinedFromTheirPiecesAndLongPacketsGoOutInPieces)
{
    nrservice::NightrunService service(SocialOptions(SocialDb("pieces")));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient ca, cb;
    ASSERT_TRUE(ca.Dial(service.AccountPort(), false) && cb.Dial(service.AccountPort(), false));
    int64_t a = 0, b = 0;
    std::string key;
    ASSERT_TRUE(servicetest::RawLogIn(ca, "long-a@example.org", "LongA", &a, &key));
    ASSERT_TRUE(servicetest::RawLogIn(cb, "long-b@example.org", "LongB", &b, &key));
    std::string text;
    // The running number makes every stretch of the text different, so a piece that was lost,
    // doubled or joined in the wrong order can't go unnoticed in the comparison.
    for (int i = 0; text.size() < 20000; ++i)
        text += "lap " + std::to_string(i) + " ";
    const std::string body = "TXN=SendMessage\nmessageType=chat\nto.[]=1\nto.0=" + std::to_string(b) +
                             "\nattachments.[]=1\nattachments.0.key=text\nattachments.0.value=\"" + text + "\"\n";
    // A body of more than 20000 bytes cut at 8064 needs at least three pieces (two hold 16128).
    // They share one transaction id and get a single reply, and an id of 0 would mean that sending
    // failed.
    const uint32_t tid = ca.SendInPieces("xmsg", body, 8064);
    ASSERT_NE(0u, tid);
    vornserver::Frame r, push;
    ASSERT_TRUE(ca.Await(tid, r));
    EXPECT_FALSE(r.HasField("errorCode")) << r.body;
    ASSERT_TRUE(cb.AwaitPush("AsyncMessageEvent", push));
    EXPECT_EQ(text, push.Field("attachments.0.value"));
    EXPECT_GE(cb.Pieces(), 3) << "the long push came in pieces";

    // A piece announcing more than may be joined is refused with an error and logged.
    vornserver::Frame piece;
    // This piece is put together by hand, because the client's own sender would announce the true
    // size.
    piece.kind = vornserver::Kind("xmsg");
    // The low bits carry the transaction id 77, chosen here and not taken from the client's
    // counter; the refusal is awaited under the same number.
    piece.code = 0xF0000000u | 77u;
    // Almost 100 million bytes are announced but only four characters of data follow. The refusal
    // therefore has to come from the announced size on the first piece, without waiting for the
    // rest.
    piece.body = "size=99999996\ndata=AAAA\n";
    const std::string bytes = vornserver::EncodeFrame(piece);
    // The frame is written straight to the client's socket. MSG_NOSIGNAL turns a connection closed
    // by the other side into an error result, where a SIGPIPE would end the whole test program.
    ASSERT_EQ(ssize_t(bytes.size()), ::send(ca.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
    ASSERT_TRUE(ca.Await(77, r));
    EXPECT_EQ("21", r.Field("errorCode"));
    bool logged = false;
    // The announced size is part of the text looked for, so a refusal of some other request can't
    // satisfy the check.
    for (const std::string& line : service.LogLines())
        logged = logged || line.find("refused a fragmented request of 99999996 bytes") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Account and lobby are separate connections, tied together by the login key: the account login
// hands it out and the lobby's USER request presents it. From there the path is create, host
// enters, joiner asks, host consents, joiner is let in.
TEST(NightrunServiceSocial, MatchmakingFindsTheHostedGameAndTheHostAdmitsTheJoiner)
{
    nrservice::NightrunService service(SocialOptions(SocialDb("match")));
    ASSERT_TRUE(service.Start());
    servicetest::RawClient host, racer, hostLobby, racerLobby, stranger;
    ASSERT_TRUE(host.Dial(service.AccountPort(), false) && racer.Dial(service.AccountPort(), false));
    int64_t hostId = 0, racerId = 0;
    std::string hostKey, racerKey;
    ASSERT_TRUE(servicetest::RawLogIn(host, "h@example.org", "Hosty", &hostId, &hostKey));
    ASSERT_TRUE(servicetest::RawLogIn(racer, "r@example.org", "Racy", &racerId, &racerKey));
    ASSERT_TRUE(hostLobby.Dial(service.LobbyPort(), true) && racerLobby.Dial(service.LobbyPort(), true));
    ASSERT_TRUE(stranger.Dial(service.LobbyPort(), true));
    vornserver::Frame r, push;
    // Request returns true as soon as a reply arrives, also for a refusal. In the lobby the
    // verdict is the reply's code, 0 for success, where the account side uses an errorCode field.
    ASSERT_TRUE(stranger.Request("USER", "LKEY=not-a-key\n", r));
    EXPECT_NE(0u, r.code) << "an unknown login key is refused";
    ASSERT_TRUE(stranger.Request("GLST", "LID=1\n", r));
    EXPECT_NE(0u, r.code) << "nothing is listed before a login";

    ASSERT_TRUE(hostLobby.Request("CONN", "PROT=2\n", r));
    ASSERT_TRUE(hostLobby.Request("USER", "LKEY=" + hostKey + "\n", r));
    EXPECT_EQ(0u, r.code);
    EXPECT_EQ(std::to_string(hostId), r.Field("UID"));
    ASSERT_TRUE(hostLobby.Request("CGAM", "LID=1\nNAME=\"Docks sprint\"\nPORT=3658\nMAX-PLAYERS=4\n", r));
    EXPECT_EQ(0u, r.code);
    // The game's id is known only from this reply, and the host's enter request and every consent
    // have to name it.
    const std::string gid = r.Field("GID");
    ASSERT_FALSE(gid.empty());

    ASSERT_TRUE(racerLobby.Request("USER", "LKEY=" + racerKey + "\n", r));
    ASSERT_TRUE(racerLobby.Request("GLST", "LID=1\n", r));
    EXPECT_EQ("1", r.Field("NUM-GAMES"));
    // The listing comes in two parts: the reply gives the number of games, and each game's details
    // follow as a GDAT push.
    ASSERT_TRUE(racerLobby.AwaitPush("GDAT", push));
    EXPECT_EQ("Docks sprint", push.Field("N"));
    EXPECT_EQ(std::to_string(hostId), push.Field("HUID"));
    EXPECT_EQ("3658", push.Field("P"));

    // Matchmaking offers no game its host has not entered yet (nobody could admit the joiner,
    // and the joiner would take the host's seat).
    ASSERT_TRUE(racerLobby.Request("EGAM", "PORT=3659\nR-INT-PORT=3659\n", r));
    // The game is listed already, yet matchmaking reports that none was found. Being listed and
    // being open to joiners are two separate states, and the host's own enter request below makes
    // the change.
    EXPECT_EQ(vornserver::LobbyCode("ngam"), r.code);
    ASSERT_TRUE(hostLobby.Request("EGAM", "LID=1\nGID=" + gid + "\nPORT=3658\n", r));
    EXPECT_EQ(0u, r.code);
    ASSERT_TRUE(hostLobby.AwaitPush("EGEG", push));
    EXPECT_EQ("1", push.Field("PID")) << "the host is the game's first player";

    // Matchmaking: an enter request naming no game takes the first open one; the host is asked.
    ASSERT_TRUE(racerLobby.Request("EGAM", "PORT=3659\nR-INT-PORT=3659\n", r));
    // Code 0 means only that the request was taken and passed on to the host. The racer is not in
    // the game before the EGEG push arrives.
    EXPECT_EQ(0u, r.code);
    ASSERT_TRUE(hostLobby.AwaitPush("EGRQ", push));
    EXPECT_EQ(std::to_string(racerId), push.Field("UID"));
    EXPECT_EQ("Racy", push.Field("NAME"));
    EXPECT_EQ("3659", push.Field("PORT"));
    // The service assigns the player number when it asks the host, and the consent has to carry it
    // back so that the answer belongs to this joiner. The racer's final EGEG push must show the
    // same number.
    const std::string pid = push.Field("PID");
    // A forged consent from someone who is not the host changes nothing.
    ASSERT_TRUE(racerLobby.Request("EGRS", "LID=1\nGID=" + gid + "\nALLOWED=1\nPID=" + pid + "\n", r));
    // The racer knows the right game and player number, so only the identity of the sender can be
    // the ground for this refusal.
    EXPECT_NE(0u, r.code);
    ASSERT_TRUE(hostLobby.Request("EGRS", "LID=1\nGID=" + gid + "\nALLOWED=1\nPID=" + pid + "\n", r));
    EXPECT_EQ(0u, r.code);
    // The push gives the racer what it needs to reach the host directly: the host's address, here
    // the loopback one, and port 3658, which the host named for its game.
    ASSERT_TRUE(racerLobby.AwaitPush("EGEG", push));
    EXPECT_EQ(0u, push.code);
    EXPECT_EQ(pid, push.Field("PID"));
    EXPECT_EQ("127.0.0.1", push.Field("I"));
    EXPECT_EQ("3658", push.Field("P"));
    // One join is counted: the racer's. The host's entry into its own game, the search that found
    // nothing and the forged consent don't add to it.
    EXPECT_EQ(1u, service.Counters().joins);

    // The host leaves the lobby: its game goes from the listing.
    hostLobby.Close();
    bool gone = false;
    // The service learns of the closed connection in its own time, so the listing is asked again
    // every 10 ms until the game is gone or the time bound runs out.
    for (testsupport::WaitBound bound; bound.Open() && !gone;) {
        ASSERT_TRUE(racerLobby.Request("GLST", "LID=1\n", r));
        gone = r.Field("NUM-GAMES") == "0";
        if (!gone)
            ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

// A single thread drives all 200 users in turn. Each round first sends one message per user and
// then collects one per user, so after any complete round the two counters must agree.
TEST(NightrunServiceLoad, ManyUsersLogInChatAndMatchmakeWithNoMessageLost)
{
    // NR_SERVICE_LOAD_SECONDS lengthens the chatting phase (a minute for a real load run).
    const char* secondsText = std::getenv("NR_SERVICE_LOAD_SECONDS");
    const double seconds = secondsText != nullptr ? std::atof(secondsText) : 2.0;
    constexpr int kUsers = 200;
    nrservice::NightrunService service(SocialOptions(SocialDb("load")));
    ASSERT_TRUE(service.Start());
    // The same index stands for one user in users, lobbies and ids. The clients are held by
    // pointer, so they stay where they are while the vectors grow.
    std::vector<std::unique_ptr<servicetest::RawClient>> users, lobbies;
    std::vector<int64_t> ids(kUsers);
    std::vector<double> latencies;
    // The kind is taken as an array of five characters, which lets the compiler reject anything
    // but four letters and the terminator. The time is recorded for a failed request too. Only
    // chat messages go through here; logins and listings are not part of the figures.
    auto timed = [&](servicetest::RawClient& c, const char (&kind)[5], const std::string& body, vornserver::Frame& r) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = c.Request(kind, body, r);
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        return ok && !r.HasField("errorCode");
    };
    for (int i = 0; i < kUsers; ++i) {
        users.push_back(std::make_unique<servicetest::RawClient>());
        lobbies.push_back(std::make_unique<servicetest::RawClient>());
        std::string key;
        ASSERT_TRUE(users[size_t(i)]->Dial(service.AccountPort(), false));
        ASSERT_TRUE(servicetest::RawLogIn(*users[size_t(i)], "load" + std::to_string(i) + "@example.org",
                                          "Loader" + std::to_string(i), &ids[size_t(i)], &key))
            << i;
        ASSERT_TRUE(lobbies[size_t(i)]->Dial(service.LobbyPort(), true));
        vornserver::Frame r;
        ASSERT_TRUE(lobbies[size_t(i)]->Request("USER", "LKEY=" + key + "\n", r));
        ASSERT_EQ(0u, r.code);
    }
    // Every tenth user hosts a game; the others list the lobby's games.
    for (int i = 0; i < kUsers; i += 10) {
        // Users 0, 10, up to 190 create a game, which makes 20. Their lobby connections stay open
        // through the whole run, so every later listing must show exactly kUsers / 10.
        vornserver::Frame r;
        ASSERT_TRUE(lobbies[size_t(i)]->Request("CGAM", "LID=1\nNAME=\"Load " + std::to_string(i) + "\"\nPORT=" +
                                                             std::to_string(4000 + i) + "\nMAX-PLAYERS=8\n",
                                                r));
        ASSERT_EQ(0u, r.code);
    }
    uint64_t sent = 0, received = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    int round = 0;
    // The clock is looked at only between rounds. A round once begun is finished, receiving part
    // included, so the run never stops with messages still on their way.
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < kUsers; ++i) {
            // The shift grows with the round: in round 0 user 0 writes to 1 and user 199 to 0, in
            // round 1 user 0 writes to 2. Within a round every user is the target exactly once,
            // which the receiving loop relies on; in round 199 everyone writes to themselves, and
            // the count still holds.
            const int to = (i + 1 + round) % kUsers;
            vornserver::Frame r;
            ASSERT_TRUE(timed(*users[size_t(i)], "xmsg",
                              "TXN=SendMessage\nmessageType=chat\nto.[]=1\nto.0=" + std::to_string(ids[size_t(to)]) +
                                  "\nattachments.[]=1\nattachments.0.key=text\nattachments.0.value=r" +
                                  std::to_string(round) + "\n",
                              r));
            ++sent;
            // Users 5, 15, up to 195 read the listing between their messages, so the lobby is kept
            // busy during the chat. None of them is a host, as hosts have numbers divisible by
            // ten.
            if (i % 10 == 5) {
                ASSERT_TRUE(lobbies[size_t(i)]->Request("GLST", "LID=1\n", r));
                EXPECT_EQ(std::to_string(kUsers / 10), r.Field("NUM-GAMES"));
            }
        }
        for (int i = 0; i < kUsers; ++i) {
            vornserver::Frame push;
            ASSERT_TRUE(users[size_t(i)]->AwaitPush("AsyncMessageEvent", push)) << "user " << i << " round " << round;
            // The text carries the round's number, so a message delivered twice or left over from
            // an earlier round is caught here and not only in the totals.
            EXPECT_EQ("r" + std::to_string(round), push.Field("attachments.0.value"));
            ++received;
        }
        ++round;
    }
    EXPECT_EQ(sent, received) << "no message lost";
    EXPECT_EQ(0u, service.Counters().refused);
    std::sort(latencies.begin(), latencies.end());
    // Works only on the sorted list. The position is rounded down: with 400 entries, 0.99 gives
    // 0.99 * 399 = 395.01 and so entry 395. Since q never exceeds 1, the index stays within the
    // list.
    auto at = [&](double q) { return latencies[size_t(q * double(latencies.size() - 1))]; };
    std::printf("service load: %d users, %llu messages in %d rounds; request latency p50 %.3f ms, p90 %.3f ms, "
                "p99 %.3f ms, max %.3f ms\n",
                kUsers, (unsigned long long)sent, round, at(0.5), at(0.9), at(0.99), latencies.back());
}

} // namespace
