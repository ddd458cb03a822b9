// The LAN lobby between machines on 127.0.0.2, 127.0.0.3 and 127.0.0.4 (the broadcast address fanned
// out to all three): lobby requests answered locally (lobby list, creation, the requests LAN games
// do not support), searches with and without answers, details, entering a game hosted elsewhere,
// leaving, removal and the host transfer with its candidate choice; every LAN packet cut short;
// the placeholder settings; and three processes that find, enter and hand over a game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LanTestSupport.h"
#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/net/ProtoTunnel.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmStream.h"
#include "packages/vorn/lan/LanLobby.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace {

// Drives the LAN lobby in two ways. Most tests run three lobbies inside one process: a request
// goes into one machine, idling carries the datagrams between them, and a recorder keeps what each
// lobby passes up for the checks. Time there is a manual clock that moves when a test advances it,
// so a time-out is reached by a jump and not by waiting. The last part forks three processes that
// each start the whole library in LAN mode and play one game through, kept in step by bytes on
// pipes.
constexpr uint32_t kLlA = 0x7F000002;
constexpr uint32_t kLlB = 0x7F000003;
constexpr uint32_t kLlC = 0x7F000004;

// A copy of one packet the lobby passed up, with its body kept as raw text so that a test can look
// at single fields or compare the whole body.
struct LlPacket {
    uint32_t kind;
    uint32_t code;
    std::string text;

    std::string Field(const char* name) const
    {
        std::string copy = text;
        copy.push_back(0);
        Vorn::FieldPacket p;
        p.SetReceivedBody(copy.data(), uint32_t(text.size()));
        char value[512] = {};
        return p.GetString(name, value, int(sizeof(value))) ? std::string(value) : std::string("<none>");
    }
    int32_t Int(const char* name) const { return int32_t(std::stol(Field(name))); }
};

// Stands where the engine would sit above the lobby. Packets are kept in the order they arrive,
// and several tests rely on that order; connection events are ignored.
struct LlRecorder : Vorn::ServiceConnectionListener {
    std::vector<LlPacket> packets;
    void OnConnected() override {}
    void OnDisconnected() override {}
    void OnConnectError(int32_t) override {}
    void OnPacket(const Vorn::RawPacket& p) override
    {
        // Copies exactly `length` bytes, so the record stays readable whatever becomes of the
        // packet's own buffer after this call.
        packets.push_back(LlPacket{p.kind, p.code, std::string(p.body, p.length)});
    }
    // Takes a four-letter literal (four characters and the terminator make the 5) and returns
    // copies in arrival order. The result may be empty, so wait for or assert a count before
    // indexing it.
    std::vector<LlPacket> OfKind(const char (&kind)[5]) const
    {
        std::vector<LlPacket> out;
        for (const LlPacket& p : packets)
            if (p.kind == Vorn::PacketKind(kind))
                out.push_back(p);
        return out;
    }
};

struct MapFree {
    void operator()(Vorn::AttributeMap* m) const { delete m; }
};

// Games of one machine, as the GameManager would describe them.
struct LlGames : Vorn::LanGameSource {
    // What the lobby can ask about one game. The view holds plain pointers for its name and
    // attribute maps, so the strings and maps they point to are owned here beside it.
    struct Game {
        Vorn::LanGameView view;
        std::string name;
        std::unique_ptr<Vorn::AttributeMap, MapFree> base, details;
        std::vector<Vorn::LanPlayerView> players;
        std::vector<std::string> playerNames;
        std::unique_ptr<Vorn::AttributeMap, MapFree> playerAttributes;
    };
    // A std::map keeps its elements in place, so the reference Add returns stays good while
    // further games are added. It also hands out games in ascending id order.
    std::map<int32_t, Game> games;
    int32_t port = 7100;

    // Fills in a game with 4 participant and 2 observer places and fresh, empty attribute maps.
    // Calling it again for the same id replaces the name and maps but leaves the player list and
    // the joined counts as they were.
    Game& Add(int32_t gid, bool host, const char* name)
    {
        Game& g = games[gid];
        g.name = name;
        g.view.lobbyId = -2;
        g.view.gameId = gid;
        g.view.state = 5;
        g.view.isHost = host;
        g.view.capacity[0] = 4;
        g.view.capacity[1] = 2;
        g.view.hostName = "hoster";
        g.view.hostUserId = 77;
        g.view.version = "1.0";
        g.base.reset(Vorn::CreateAttributeMap(16, 64, 64));
        g.details.reset(Vorn::CreateAttributeMap(16, 64, 64));
        g.playerAttributes.reset(Vorn::CreateAttributeMap(16, 64, 64));
        return g;
    }
    // Call Add for the game first: indexing the map with an unknown id would create an entry that
    // has no attribute maps. The user id follows from the player id, so player 1 is user 1001.
    // Type 1 is an observer, and join state 6 is a player who is fully in.
    void AddPlayer(int32_t gid, int32_t pid, int32_t type = 0, int32_t joinState = 6)
    {
        Game& g = games[gid];
        Vorn::LanPlayerView p;
        p.pid = pid;
        p.userId = 1000 + pid;
        p.name = "";
        p.joinState = joinState;
        p.playerType = type;
        g.players.push_back(p);
    }
    // The stored view leaves the pointers and totals unset; they are filled in on the copy. The
    // pointers lead into this object, so they hold while the game stays in the map.
    bool FindGame(int32_t gid, Vorn::LanGameView& out) const override
    {
        auto it = games.find(gid);
        if (it == games.end())
            return false;
        out = it->second.view;
        out.name = it->second.name.c_str();
        out.baseAttributes = it->second.base.get();
        out.detailAttributes = it->second.details.get();
        // These totals come from the player list, whereas joinedCount in the view is set by hand
        // in the tests. A game can therefore be full by joinedCount with no player listed, as "Day
        // Run" is in the filter test.
        int joined = 0;
        for (const auto& p : it->second.players)
            joined += p.joinState == 6 ? 1 : 0;
        out.joinedPlayers = joined;
        out.playerRecords = int32_t(it->second.players.size());
        return true;
    }
    // Writes at most `room` ids and returns how many it wrote; hosted games beyond that are left
    // out without a sign.
    int HostedGames(int32_t* gids, int room) const override
    {
        int n = 0;
        for (const auto& [gid, g] : games)
            if (g.view.isHost && n < room)
                gids[n++] = gid;
        return n;
    }
    // Works on a copy of each player, so the name and attributes set here never reach the stored
    // list. All players of a game share one attribute map. An unknown game gives 0 players, the
    // same as an empty one.
    int GetPlayers(int32_t gid, Vorn::LanPlayerView* out, int room) const override
    {
        auto it = games.find(gid);
        if (it == games.end())
            return 0;
        int n = 0;
        for (Vorn::LanPlayerView p : it->second.players) {
            if (n == room)
                break;
            p.name = "racer";
            p.attributes = it->second.playerAttributes.get();
            out[n++] = p;
        }
        return n;
    }
    int32_t GamePort() const override { return port; }
};

// One machine of the LAN: the lobby under test, the recorder above it and the games it is told
// about. The tests play the GameManager's part by editing `games` and sending requests.
struct LlMachine {
    Vorn::LanLobby lobby;
    LlRecorder up;
    LlGames games;

    // The recorder, the game source and the user are set before the lobby starts, so they are in
    // place by the time a datagram can arrive. The result is false when the lobby could not start.
    bool Start(uint16_t port, uint32_t address, const char* user, int64_t uid)
    {
        lobby.SetUpstream(&up);
        lobby.SetGameSource(&games);
        lobby.SetLocalUser(user, uid);
        return lobby.LanLobbyStart(nullptr, port, address);
    }
    // Sends a request the way the engine would. The length counts the terminating zero (size + 1),
    // unlike the server replies built by hand in the lobby-list test. The body points into `text`,
    // which lives until the call returns.
    void Request(const char (&kind)[5], const std::string& text)
    {
        Vorn::RawPacket raw;
        raw.kind = Vorn::PacketKind(kind);
        raw.code = Vorn::LobbyPolicy::kRequest;
        raw.body = text.c_str();
        raw.length = uint32_t(text.size() + 1);
        lobby.LanLobbyRequest(raw);
    }
    size_t Count(const char (&kind)[5]) const { return up.OfKind(kind).size(); }
};

// Sets up three started machines that share one port, one manual clock and one broadcast fan-out.
// The clock starts at 5000 and stands still unless a test moves it.
struct LanLobbyFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    vorntest::ManualTicks clock{5000};
    uint16_t port = 0;
    std::unique_ptr<vorntest::LanBroadcastFanOut> fanOut;
    std::unique_ptr<LlMachine> a, b, c;

    void SetUp() override
    {
        // The socket layer comes up before anything that opens a socket, and TearDown closes it
        // last, after the machines and the fan-out are gone.
        ASSERT_EQ(0, NetSocketStartup(0));
        Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        // The secret, key and ticket settings are static and outlive a lobby, so they are put back
        // both here and in TearDown; otherwise a value set by one test would show up in the next.
        Vorn::LanLobby::RestoreDefaultSettings();
        fanOut = std::make_unique<vorntest::LanBroadcastFanOut>(std::vector<uint32_t>{kLlA, kLlB, kLlC});
        port = vorntest::FreeLanPort(kLlA, kLlB);
        ASSERT_NE(0, port);
        a = std::make_unique<LlMachine>();
        b = std::make_unique<LlMachine>();
        c = std::make_unique<LlMachine>();
        ASSERT_TRUE(a->Start(port, kLlA, "alpha", 2));
        ASSERT_TRUE(b->Start(port, kLlB, "bravo", 3));
        ASSERT_TRUE(c->Start(port, kLlC, "charlie", 4));
    }
    void TearDown() override
    {
        // The machines go before the fan-out they send through. A test may already have dropped
        // one, and resetting an empty pointer does nothing.
        a.reset();
        b.reset();
        c.reset();
        fanOut.reset();
        Vorn::LanLobby::RestoreDefaultSettings();
        NetSocketShutdown(0);
    }
    void IdleAll()
    {
        // One reading of the clock serves all three machines, so none of them runs ahead of the
        // others. The null check is for the test that drops the host's machine halfway.
        const uint32_t now = vorntest::ManualTicks::Now();
        for (LlMachine* m : {a.get(), b.get(), c.get()})
            if (m != nullptr)
                m->lobby.LanLobbyIdle(now);
    }
    // Idles every machine (the clock standing still) until `done`; 30 s of real time at most.
    bool Until(const std::function<bool()>& done)
    {
        return vorntest::PumpUntil([&] { IdleAll(); }, done, 30000);
    }
    // Idles until every queued reply is out and nothing arrives for a while.
    void Settle()
    {
        // The condition is never true, so this runs its full 150 ms of real time. The manual clock
        // does not move meanwhile, so no lobby time-out can fall due inside it, which makes it fit
        // for checking that something did not happen.
        vorntest::PumpUntil([&] { IdleAll(); }, [] { return false; }, 150);
    }
};

// Replies are queued and reach the recorder while idling, hence the wait for three before any is
// read. The third request asks for a queue of 3 and must come back with 'bpar' and without a game
// id.
TEST_F(LanLobbyFixture, CreationGivesLanGameIdsAndRefusesQueues)
{
    a->Request("CGAM", "TID=5\nID=x1\nMAX-PLAYERS=8\nJOIN=W\n");
    a->Request("CGAM", "TID=6\nMAX-PLAYERS=4\n");
    a->Request("CGAM", "TID=7\nQLEN=3\n");
    ASSERT_TRUE(Until([&] { return a->Count("CGAM") == 3; }));
    const auto replies = a->up.OfKind("CGAM");
    // The lanId of 127.0.0.2 is 2: its first two games are 2 x 256 and 2 x 256 + 1.
    EXPECT_EQ(0u, replies[0].code);
    EXPECT_EQ(512, replies[0].Int("GID"));
    EXPECT_EQ(-2, replies[0].Int("LID"));
    EXPECT_EQ("5", replies[0].Field("TID"));
    EXPECT_EQ("x1", replies[0].Field("ID"));
    // Values sent with the request come back in the reply. The second request names no JOIN and
    // gets "O".
    EXPECT_EQ("8", replies[0].Field("MAX-PLAYERS"));
    EXPECT_EQ("W", replies[0].Field("JOIN"));
    EXPECT_EQ("PLAINGAP", replies[0].Field("SECRET"));
    EXPECT_EQ("UDUIVR", replies[0].Field("UGID"));
    EXPECT_EQ("WAVYTULIPBRIDGE", replies[0].Field("EKEY"));
    EXPECT_EQ(513, replies[1].Int("GID"));
    EXPECT_EQ("O", replies[1].Field("JOIN"));
    EXPECT_EQ(uint32_t(Vorn::LobbyErrorCode("bpar")), replies[2].code);
    EXPECT_EQ("<none>", replies[2].Field("GID"));
    EXPECT_TRUE(a->lobby.KnowsGame(512));
    EXPECT_TRUE(a->lobby.KnowsGame(513));
}

// Seven requests also make seven packets, but not one each: LLST gives two (the list, then the
// LDAT of the LAN lobby), PING gives none and the other five give one apiece.
TEST_F(LanLobbyFixture, LocalRequestsFollowTheDispatchTable)
{
    a->Request("LLST", "TID=9\n");
    a->Request("PCNT", "TID=10\nID=q\n");
    a->Request("USER", "TID=11\n");
    a->Request("PING", "TID=12\n");
    a->Request("PENT", "TID=13\nLID=-2\nGID=512\nPID=4\n");
    a->Request("GDAT", "TID=14\nLID=7\nGID=3\n");
    a->Request("EGAM", "TID=15\nLID=-2\nGID=0\n");
    ASSERT_TRUE(Until([&] { return a->up.packets.size() >= 7; }));
    // The wait above ends at the seventh packet. Settling afterwards gives an eighth, such as a
    // reply to PING, the chance to show up before the exact count is checked.
    Settle();
    const auto& p = a->up.packets;
    ASSERT_EQ(7u, p.size()) << "PING gets no reply";
    EXPECT_EQ(Vorn::PacketKind("LLST"), p[0].kind);
    EXPECT_EQ(1, p[0].Int("NUM-LOBBIES"));
    EXPECT_EQ(Vorn::PacketKind("LDAT"), p[1].kind);
    EXPECT_EQ("LAN", p[1].Field("NAME"));
    EXPECT_EQ(-2, p[1].Int("LID"));
    EXPECT_EQ(9, p[1].Int("TID"));
    // Packet codes are unsigned, so the negative code is cast the same way for the comparison.
    EXPECT_EQ(uint32_t(-112), p[2].code);
    EXPECT_EQ("q", p[2].Field("ID"));
    EXPECT_EQ(Vorn::PacketKind("USER"), p[3].kind);
    EXPECT_EQ(0u, p[3].code);
    EXPECT_EQ(4, p[4].Int("PID"));
    EXPECT_EQ(uint32_t(-112), p[5].code) << "details of another lobby";
    EXPECT_EQ(uint32_t(-112), p[6].code) << "entering game 0";
}

TEST_F(LanLobbyFixture, TheServersLobbyListGainsTheLanLobby)
{
    // A lobby-list reply of the server on its way to the engine.
    const std::string body = "TID=44\nNUM-LOBBIES=2\n";
    // Handed in through OnPacket, as if it came from the server connection. The length leaves out
    // a terminator, so the text comparison at the end is byte for byte.
    Vorn::RawPacket raw;
    raw.kind = Vorn::PacketKind("LLST");
    raw.body = body.c_str();
    raw.length = uint32_t(body.size());
    a->lobby.OnPacket(raw);
    ASSERT_EQ(1u, a->up.packets.size()) << "passed on at once";
    // The server's 2 lobbies become 3 because the LAN lobby is added to the total. The list goes
    // up inside the OnPacket call itself, while the matching LDAT is queued and needs idling; it
    // carries the list's TID 44 so the engine can pair them.
    EXPECT_EQ(3, a->up.packets[0].Int("NUM-LOBBIES"));
    EXPECT_EQ(44, a->up.packets[0].Int("TID"));
    ASSERT_TRUE(Until([&] { return a->Count("LDAT") == 1; }));
    const LlPacket ldat = a->up.OfKind("LDAT")[0];
    EXPECT_EQ("LAN", ldat.Field("NAME"));
    EXPECT_EQ(-2, ldat.Int("LID"));
    EXPECT_EQ(44, ldat.Int("TID"));
    // Any other reply goes on unchanged.
    const std::string other = "TID=45\nNUM-GAMES=0\n";
    raw.kind = Vorn::PacketKind("GLST");
    raw.body = other.c_str();
    raw.length = uint32_t(other.size());
    a->lobby.OnPacket(raw);
    EXPECT_EQ(other, a->up.packets.back().text);
}

TEST_F(LanLobbyFixture, ASearchNobodyAnswersEndsAfterTwoSecondsEvenAcrossTheClockWrap)
{
    // 256 ms before the 32-bit clock wraps. After 1999 ms it reads 1743, and the search is due at
    // 1744. Comparing the readings directly would count the search as over at once, since
    // 0xFFFFFF00 is far above 1744; the elapsed time has to be taken as a difference.
    vorntest::ManualTicks::SetTo(0xFFFFFF00u);
    a->Request("GLST", "TID=21\nLID=-2\nTYPE=G\n");
    // Idles once at the old time, so the search has been seen running before the clock jumps.
    IdleAll();
    vorntest::ManualTicks::Advance(1999);
    Settle();
    EXPECT_EQ(0u, a->Count("GLST")) << "not before 2000 ms";
    vorntest::ManualTicks::Advance(1);
    ASSERT_TRUE(Until([&] { return a->Count("GLST") == 1; }));
    const LlPacket r = a->up.OfKind("GLST")[0];
    EXPECT_EQ(21, r.Int("TID"));
    EXPECT_EQ(-2, r.Int("LID"));
    EXPECT_EQ(0, r.Int("NUM-GAMES"));
    EXPECT_EQ(0, r.Int("LOBBY-MAX-GAMES"));
    EXPECT_EQ(0, r.Int("LOBBY-NUM-GAMES"));
    // With the reply out, the search must leave nothing behind that could time out a second time.
    EXPECT_EQ(0, a->lobby.PendingCount());
}

TEST_F(LanLobbyFixture, ASearchFindsTheGamesThatPassItsFilters)
{
    // B hosts "Night Sprint" (track=docks), C hosts "Day Run" (track=hills, full).
    auto& g = b->games.Add(0x300, true, "Night Sprint");
    g.base->SetString("track", "docks");
    b->games.AddPlayer(0x300, 1);
    g.view.joinedCount[0] = 1;
    auto& h = c->games.Add(0x400, true, "Day Run");
    h.base->SetString("track", "hills");
    // Four joined of a capacity of four makes this game full. The same count lets it pass
    // FILTER-MIN-SIZE=2, where "Night Sprint" with one player does not. FAV-GAME picks it by the
    // word "Run", which is only part of its name.
    h.view.joinedCount[0] = 4;
    struct Case {
        const char* filters;
        int games;
        const char* name;
    } cases[] = {
        {"", 2, nullptr},
        {"FILTER-ATTR-U-track=docks\n", 1, "Night Sprint"},
        {"FILTER-ATTR-U-track=sand\n", 0, nullptr},
        {"FILTER-NOT-FULL=1\n", 1, "Night Sprint"},
        {"FAV-GAME=Run;xyz\n", 1, "Day Run"},
        {"FILTER-MIN-SIZE=2\n", 1, "Day Run"},
    };
    int tid = 30;
    for (const Case& k : cases) {
        // Cleared for each case, since the counts below must cover this search alone. Each search
        // also gets its own TID, 31 to 36, which tells its records from those of an earlier one.
        a->up.packets.clear();
        a->Request("GLST", "TID=" + std::to_string(++tid) + "\nLID=-2\nTYPE=G\n" + k.filters);
        // The expected answers have to be in before the clock jumps, because the jump ends the
        // search. For a case that expects no game this condition holds at once, and the check
        // falls to the exact counts after the jump.
        ASSERT_TRUE(Until([&] { return a->lobby.SearchRecordCount(tid) >= k.games; })) << k.filters;
        vorntest::ManualTicks::Advance(2000);
        ASSERT_TRUE(Until([&] { return a->Count("GLST") == 1 && a->Count("GDAT") == size_t(k.games); })) << k.filters;
        EXPECT_EQ(k.games, a->up.OfKind("GLST")[0].Int("NUM-GAMES")) << k.filters;
        if (k.name != nullptr) {
            const LlPacket r = a->up.OfKind("GDAT")[0];
            EXPECT_EQ(k.name, r.Field("N"));
            EXPECT_EQ(tid, r.Int("TID"));
        }
    }
    // The record of B's game in full.
    a->up.packets.clear();
    // The search again runs to its end before the record goes up, so the clock has to move here
    // too.
    a->Request("GLST", "TID=40\nLID=-2\nTYPE=G\nFILTER-ATTR-U-track=docks\n");
    ASSERT_TRUE(Until([&] { return a->lobby.SearchRecordCount(40) == 1; }));
    vorntest::ManualTicks::Advance(2000);
    ASSERT_TRUE(Until([&] { return a->Count("GDAT") == 1; }));
    const LlPacket r = a->up.OfKind("GDAT")[0];
    EXPECT_EQ(-2, r.Int("LID"));
    EXPECT_EQ(0x300, r.Int("GID"));
    EXPECT_EQ("G", r.Field("TYPE"));
    // MP is the participant capacity and AP the joined count set above. The observer capacity
    // travels apart from them as B-maxObservers, and a game attribute gets the prefix B-U-.
    EXPECT_EQ(4, r.Int("MP"));
    EXPECT_EQ(1, r.Int("AP"));
    EXPECT_EQ(0, r.Int("JP"));
    EXPECT_EQ(2, r.Int("B-maxObservers"));
    EXPECT_EQ("hoster", r.Field("HN"));
    EXPECT_EQ("77", r.Field("HU"));
    EXPECT_EQ("1.0", r.Field("B-version"));
    EXPECT_EQ("O", r.Field("J"));
    EXPECT_EQ("docks", r.Field("B-U-track"));
}

TEST_F(LanLobbyFixture, DetailsComeFromTheHostOrEndAsNotFound)
{
    // Game 768 is 3 x 256, so the request goes to B. The three requests cover the three outcomes:
    // the host answers with the game, the host answers that it has no such game, and no host
    // answers at all.
    auto& g = b->games.Add(0x300, true, "Night Sprint");
    g.details->SetString("laps", "3");
    g.playerAttributes->SetString("car", "coupe");
    b->games.AddPlayer(0x300, 1);
    b->games.AddPlayer(0x300, 2, 0, 3); // still joining: not listed
    a->Request("GDAT", "TID=50\nLID=-2\nGID=768\n");
    ASSERT_TRUE(Until([&] { return a->Count("PDAT") == 1; }));
    Settle();
    const auto& p = a->up.packets;
    // One reply becomes three packets in a fixed order: the game, its details, then one PDAT for
    // each listed player. Only player 1 is listed, so there is a single PDAT.
    ASSERT_EQ(3u, p.size());
    EXPECT_EQ(Vorn::PacketKind("GDAT"), p[0].kind);
    EXPECT_EQ("Night Sprint", p[0].Field("N"));
    EXPECT_EQ(Vorn::PacketKind("GDET"), p[1].kind);
    EXPECT_EQ("3", p[1].Field("D-laps"));
    EXPECT_EQ("UDUIVR", p[1].Field("UGID"));
    EXPECT_EQ(Vorn::PacketKind("PDAT"), p[2].kind);
    EXPECT_EQ(1, p[2].Int("PID"));
    EXPECT_EQ("1001", p[2].Field("UID"));
    EXPECT_EQ("racer", p[2].Field("NAME"));
    EXPECT_EQ("coupe", p[2].Field("P-car"));
    EXPECT_EQ(50, p[2].Int("TID"));

    a->up.packets.clear();
    a->Request("GDAT", "TID=51\nLID=-2\nGID=769\n"); // B hosts no game 769
    ASSERT_TRUE(Until([&] { return a->Count("GDAT") == 1; }));
    EXPECT_EQ(uint32_t(Vorn::LobbyErrorCode("ngam")), a->up.packets[0].code);

    a->up.packets.clear();
    a->Request("GDAT", "TID=52\nLID=-2\nGID=1280\n"); // nobody at lanId 5
    Settle();
    // Settling moves no lobby time, so silence here shows that the missing host is not reported
    // early. The 'ngam' comes once 5000 ms have passed, under the TID of the request.
    EXPECT_EQ(0u, a->up.packets.size());
    vorntest::ManualTicks::Advance(5000);
    ASSERT_TRUE(Until([&] { return a->Count("GDAT") == 1; }));
    EXPECT_EQ(uint32_t(Vorn::LobbyErrorCode("ngam")), a->up.packets[0].code);
    EXPECT_EQ(52, a->up.packets[0].Int("TID"));
}

TEST_F(LanLobbyFixture, DetailsThatDoNotFitOneMessageLoseThePlayersAttributesFirst)
{
    auto& g = b->games.Add(0x300, true, "Big");
    // Sixteen values of 60 characters are 960 bytes a player, and twenty players bring that to
    // 19200 bytes of values alone. The reply has to shed something: all 20 players still arrive,
    // but without their attributes, and the log says so.
    for (int k = 0; k < 16; ++k)
        g.playerAttributes->SetString(("k" + std::to_string(k)).c_str(), std::string(60, 'v').c_str());
    for (int pid = 1; pid <= 20; ++pid)
        b->games.AddPlayer(0x300, pid);
    a->Request("GDAT", "TID=60\nLID=-2\nGID=768\n");
    ASSERT_TRUE(Until([&] { return a->Count("PDAT") == 20; }));
    EXPECT_EQ("<none>", a->up.OfKind("PDAT")[0].Field("P-k0"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("sent without player attributes"));
}

TEST_F(LanLobbyFixture, EnteringAGameHostedElsewhere)
{
    // B needs the game in two places: the source describes it, and the creation request makes the
    // lobby give out its id. B's first id is 3 x 256, which is why the entry added here uses
    // 0x300.
    b->games.Add(0x300, true, "Night Sprint");
    b->Request("CGAM", "TID=1\n"); // B knows its game 0x300 = 3 x 256
    ASSERT_TRUE(Until([&] { return b->Count("CGAM") == 1; }));
    ASSERT_EQ(0x300, b->up.OfKind("CGAM")[0].Int("GID"));
    b->up.packets.clear();

    a->Request("EGAM", "TID=70\nLID=-2\nGID=768\nPTYPE=P\nR-U-car=coupe\n");
    // A's EGAM reply says only that the request was taken. The right to connect comes later as
    // EGEG, after B has been asked through EGRQ and has answered.
    ASSERT_TRUE(Until([&] { return a->Count("EGAM") == 1 && b->Count("EGRQ") == 1; }));
    EXPECT_EQ(0u, a->up.OfKind("EGAM")[0].code);
    EXPECT_EQ(768, a->up.OfKind("EGAM")[0].Int("GID"));
    const LlPacket rq = b->up.OfKind("EGRQ")[0];
    EXPECT_EQ(1, rq.Int("PID"));
    EXPECT_EQ("alpha", rq.Field("NAME"));
    EXPECT_EQ(2, rq.Int("UID"));
    // The same ticket appears in the host's request and in the player's grant below, so the host
    // can recognise the player when it connects. It is written with the default ticket format,
    // "0x%x".
    EXPECT_EQ("0x2", rq.Field("TICKET"));
    EXPECT_EQ("P", rq.Field("PTYPE"));
    EXPECT_EQ("coupe", rq.Field("R-U-car"));

    // The host's GameManager allows the player.
    b->Request("EGRS", "TID=71\nLID=-2\nGID=768\nALLOWED=1\nPID=1\n");
    ASSERT_TRUE(Until([&] { return a->Count("EGEG") == 1; }));
    const LlPacket grant = a->up.OfKind("EGEG")[0];
    EXPECT_EQ(0u, grant.code);
    EXPECT_EQ(1, grant.Int("PID"));
    EXPECT_EQ("127.0.0.3", grant.Field("I"));
    EXPECT_EQ("127.0.0.3", grant.Field("INT-IP"));
    // The port is the one B's game source reports as its game port, not the LAN lobby's own port.
    EXPECT_EQ(7100, grant.Int("P"));
    EXPECT_EQ("3", grant.Field("HUID"));
    EXPECT_EQ("0x2", grant.Field("TICKET"));
    EXPECT_EQ("WAVYTULIPBRIDGE", grant.Field("EKEY"));
    EXPECT_EQ("PC", grant.Field("PL"));

    // Leaving: the host hears packet 7 and kicks the player the lobby gave id 1.
    b->games.AddPlayer(0x300, 1);
    // The source does not follow the lobby by itself, so the player was put into B's game by hand
    // just before this.
    a->Request("ECNL", "TID=72\nLID=-2\nGID=768\n");
    ASSERT_TRUE(Until([&] { return b->Count("KICK") == 1 && a->Count("ECNL") == 1; }));
    EXPECT_EQ(1, b->up.OfKind("KICK")[0].Int("PID"));
}

TEST_F(LanLobbyFixture, EnterRepliesForFullClosedAndMissingGames)
{
    // B sends no creation request here; the outcomes follow from what its game source says about
    // each game.
    auto& w = b->games.Add(0x300, true, "Closed");
    w.view.joinMode = 1; // "W"
    auto& f = b->games.Add(0x301, true, "Full");
    f.view.joinedCount[0] = 4;
    struct Case {
        int gid;
        const char* ptype;
        int32_t code;
        const char* reason;
    } cases[] = {
        {0x300, "P", Vorn::LobbyErrorCode("jden"), "c"},
        {0x300, "O", 0, "<none>"}, // observers are refused only when the game is closed ("C")
        {0x301, "P", Vorn::LobbyErrorCode("jden"), "f"},
        {0x302, "P", Vorn::LobbyErrorCode("ngam"), "<none>"},
    };
    int tid = 80;
    for (const Case& k : cases) {
        a->up.packets.clear();
        a->Request("EGAM", "TID=" + std::to_string(++tid) + "\nLID=-2\nGID=" + std::to_string(k.gid) +
                               "\nPTYPE=" + k.ptype + "\n");
        ASSERT_TRUE(Until([&] { return a->Count("EGAM") == 1; }));
        EXPECT_EQ(uint32_t(k.code), a->up.packets[0].code) << k.gid << k.ptype;
        EXPECT_EQ(k.reason, a->up.packets[0].Field("REASON")) << k.gid << k.ptype;
    }
    // Nobody answers at lanId 9: 'ngam' after 5000 ms.
    a->up.packets.clear();
    a->Request("EGAM", "TID=90\nLID=-2\nGID=2304\n");
    // 2304 is 9 x 256 and no machine has lanId 9. Settling first gets the request out, so that the
    // clock jump is what ends it.
    Settle();
    vorntest::ManualTicks::Advance(5000);
    ASSERT_TRUE(Until([&] { return a->Count("EGAM") == 1; }));
    EXPECT_EQ(uint32_t(Vorn::LobbyErrorCode("ngam")), a->up.packets[0].code);
}

TEST_F(LanLobbyFixture, AHostTransferWithNoParticipantLeftRemovesTheGameEverywhere)
{
    // B hosts 0x300 with only itself (pid 1) and an observer (pid 2); A and C still know the game.
    b->games.Add(0x300, true, "Lonely").view.localPid = 1;
    b->games.AddPlayer(0x300, 1);
    // Type 1 makes player 2 an observer, who cannot take over as host. With PID=-1 naming no
    // successor and the host itself leaving, no candidate remains.
    b->games.AddPlayer(0x300, 2, 1);
    a->games.Add(0x300, false, "Lonely");
    c->games.Add(0x300, false, "Lonely");
    b->Request("HXFR", "TID=100\nLID=-2\nGID=768\nPID=-1\nHKEEP=0\n");
    // The removal reaches B as well, although B asked for the transfer. No HTSN may appear, as no
    // new host was chosen.
    ASSERT_TRUE(Until([&] { return a->Count("GREM") == 1 && b->Count("GREM") == 1 && c->Count("GREM") == 1; }));
    EXPECT_EQ(768, a->up.OfKind("GREM")[0].Int("GID"));
    EXPECT_EQ(-2, c->up.OfKind("GREM")[0].Int("LID"));
    EXPECT_EQ(0u, a->Count("HTSN"));
}

TEST_F(LanLobbyFixture, AHostHandsTheGameToTheLowestParticipant)
{
    // B hosts with pid 1; A plays as pid 3 and C as pid 2 ... C is the lowest participant.
    for (LlMachine* m : {a.get(), b.get(), c.get()}) {
        auto& g = m->games.Add(0x300, m == b.get(), "Handed");
        // Each machine knows its own player through localPid, and that is how it can tell whether
        // the chosen id is its own. Of players 2 and 3, left once the host is out, 2 is the lower,
        // so C is chosen.
        g.view.localPid = m == b.get() ? 1 : (m == a.get() ? 3 : 2);
        m->games.AddPlayer(0x300, 1);
        m->games.AddPlayer(0x300, 2);
        m->games.AddPlayer(0x300, 3);
    }
    b->Request("HXFR", "TID=110\nLID=-2\nGID=768\nPID=-1\nHKEEP=1\n");
    ASSERT_TRUE(Until([&] { return a->Count("HTSN") == 1 && b->Count("HTSN") == 1 && c->Count("HTSN") == 1; }));
    EXPECT_EQ(2, c->up.OfKind("HTSN")[0].Int("HPID"));
    EXPECT_EQ("PLAINGAP", a->up.OfKind("HTSN")[0].Field("SECRET"));
    // C's GameManager is ready to host: its lanId 4 gives the new game 4 x 256.
    c->Request("HTRS", "TID=111\nLID=-2\nGID=768\nPORT=7300\n");
    // The transfer has two steps. HTSN names the new host to all three, and HTFN follows once that
    // host has said through HTRS that it is ready, with the new game id and the address to connect
    // to. The port is the 7300 given in HTRS, not the 7100 of the game source.
    ASSERT_TRUE(Until([&] { return a->Count("HTFN") == 1 && b->Count("HTFN") == 1 && c->Count("HTFN") == 1; }));
    const LlPacket fin = a->up.OfKind("HTFN")[0];
    EXPECT_EQ(768, fin.Int("GID"));
    EXPECT_EQ(1024, fin.Int("NGID"));
    EXPECT_EQ(1, fin.Int("HKEEP"));
    EXPECT_EQ("127.0.0.4", fin.Field("I"));
    EXPECT_EQ(7300, fin.Int("P"));
    EXPECT_EQ("4", fin.Field("HUID"));
    EXPECT_EQ(1024, c->up.OfKind("HTFN")[0].Int("NGID"));
    EXPECT_TRUE(c->lobby.KnowsGame(1024));
    // A join into the new game gets the id after the highest player.
    c->games.Add(1024, true, "Handed");
    c->up.packets.clear();
    a->Request("EGAM", "TID=112\nLID=-2\nGID=1024\n");
    ASSERT_TRUE(Until([&] { return c->Count("EGRQ") == 1; }));
    EXPECT_EQ(4, c->up.OfKind("EGRQ")[0].Int("PID"));
}

TEST_F(LanLobbyFixture, ALostHostIsReplacedByTheLowestProposerAfterTheWait)
{
    // Host B (pid 1) is gone; A (pid 3) and C (pid 2) report it lost.
    for (LlMachine* m : {a.get(), c.get()}) {
        // Player 1 stays in both lists even though it is lost. The HPID=1 in the reports is what
        // keeps it from being picked as the lowest.
        auto& g = m->games.Add(0x300, false, "Lost");
        g.view.localPid = m == a.get() ? 3 : 2;
        m->games.AddPlayer(0x300, 1);
        m->games.AddPlayer(0x300, 2);
        m->games.AddPlayer(0x300, 3);
    }
    b.reset(); // the host's machine is gone
    a->Request("HLST", "TID=120\nLID=-2\nGID=768\nHPID=1\n");
    c->Request("HLST", "TID=121\nLID=-2\nGID=768\nHPID=1\n");
    // A hears C's lower proposal and drops its own wait; C still waits.
    ASSERT_TRUE(Until([&] { return a->Count("HLST") == 1 && c->Count("HLST") == 1 && a->lobby.PendingCount() == 0; }));
    Settle();
    // A heard C's lower proposal and dropped its own wait; C still waits.
    EXPECT_EQ(0, a->lobby.PendingCount());
    // C has heard no proposal lower than its own 2, so it must wait out the 5000 ms before it may
    // take the game.
    EXPECT_EQ(1, c->lobby.PendingCount());
    vorntest::ManualTicks::Advance(5000);
    ASSERT_TRUE(Until([&] { return a->Count("HTSN") == 1 && c->Count("HTSN") == 1; }));
    // A learns of its new host from C, which shows that the outcome was announced and not just
    // decided on C.
    EXPECT_EQ(2, a->up.OfKind("HTSN")[0].Int("HPID"));
}

TEST_F(LanLobbyFixture, AHostThatIsStillAliveAnswersAndTheReporterLeaves)
{
    b->games.Add(0x300, true, "Alive").view.localPid = 1;
    auto& g = a->games.Add(0x300, false, "Alive");
    g.view.localPid = 2;
    a->Request("HLST", "TID=130\nLID=-2\nGID=768\nHPID=1\n");
    // A's report reaches B as a HACK packet passed up to B's GameManager. The lobby does not
    // answer for it; the reply comes with the HACK request below.
    ASSERT_TRUE(Until([&] { return b->Count("HACK") == 1; }));
    // B's GameManager answers HACK: packet 10 to all.
    b->Request("HACK", "TID=131\nLID=-2\nGID=768\n");
    ASSERT_TRUE(Until([&] { return a->Count("KICK") == 1; }));
    // A is told to remove its own player, 2: the game goes on with its host, and A is the one who
    // lost touch. A's wait ends without the clock moving, so no host change can follow from it.
    EXPECT_EQ(2, a->up.OfKind("KICK")[0].Int("PID"));
    EXPECT_EQ(0, a->lobby.PendingCount());
}

TEST_F(LanLobbyFixture, AHigherProposerChangesNothingAndAForgedLeaveIsDropped)
{
    // Packet 9 from a higher proposer: A keeps its own candidate (pid 2) and its wait.
    auto& g = a->games.Add(0x300, false, "P9");
    g.view.localPid = 2;
    a->Request("HLST", "TID=140\nLID=-2\nGID=768\nHPID=1\n");
    ASSERT_TRUE(Until([&] { return a->Count("HLST") == 1; }));
    // One type byte (128 plus the packet number), the game id and the proposer's player id: 1 + 4
    // + 4 = 9 bytes. The proposer is 5, which is higher than A's own 2.
    uint8_t p9[9];
    {
        Vorn::GmStreamBuffer buf(16);
        Vorn::GmStreamWriter w(buf);
        w.WriteUInt8(128 + 9);
        w.WriteInt32(768);
        w.WriteUInt32(5);
        std::memcpy(p9, buf.Data(), 9);
    }
    a->lobby.OnLanMessage(4, kLlC, p9, 9, true);
    // The message was handed straight to the lobby, so its effect is already complete here. Had
    // the proposer been lower, A would have dropped its wait and the count would be 0.
    EXPECT_EQ(1, a->lobby.PendingCount());

    // A forged packet 7 from 127.0.0.4 that claims lanId 2 (A's player in B's game) never arrives.
    b->games.Add(0x300, true, "Host");
    b->games.AddPlayer(0x300, 1);
    b->Request("CGAM", "TID=1\n");
    ASSERT_TRUE(Until([&] { return b->Count("CGAM") == 1; }));
    // A really enters the game first. Otherwise the missing KICK at the end would prove nothing,
    // as there would be no player for the packet to remove.
    a->Request("EGAM", "TID=141\nLID=-2\nGID=768\n");
    ASSERT_TRUE(Until([&] { return b->Count("EGRQ") == 1; }));
    uint8_t datagram[Vorn::GmLanTransport::kHeaderSize + 5];
    // Eight bytes without a terminator, equal to the first eight letters of the title name
    // "nightrun-pc" that SetUp uses.
    const uint8_t title[8] = {'n', 'i', 'g', 'h', 't', 'r', 'u', 'n'};
    Vorn::GmLanTransport::WriteHeader(datagram, title, 2, 3, 0x77770001, 0, 1);
    Vorn::GmStreamBuffer buf(16);
    Vorn::GmStreamWriter w(buf);
    w.WriteUInt8(128 + 7);
    w.WriteInt32(768);
    // The body is 5 bytes, the type and the game id. It does not say who is leaving, so the
    // sender's identity is all the receiver has to go by.
    std::memcpy(datagram + Vorn::GmLanTransport::kHeaderSize, buf.Data(), 5);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(kLlC);
    ::bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof(s));
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(kLlB);
    d.sin_port = htons(port);
    ::sendto(fd, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&d), sizeof(d));
    ::close(fd);
    Settle();
    EXPECT_EQ(0u, b->Count("KICK"));
}

TEST_F(LanLobbyFixture, UnknownAndCutShortPacketsAreDroppedSafely)
{
    // The log shows the type with the 128 taken off, 40, and the sender as the lanId passed to the
    // call, 7.
    const uint8_t unknown[] = {128 + 40, 1, 2};
    a->lobby.OnLanMessage(7, kLlC, unknown, 3, true);
    EXPECT_NE(std::string::npos, runtime.log.text.find("Received unknown LAN packet type 40 from 0x7"));
    a->games.Add(0x200, true, "Mine").view.localPid = 1;
    a->games.AddPlayer(0x200, 1);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(143);
    for (int type = 0; type <= 12; ++type) {
        std::vector<uint8_t> bytes(120);
        for (uint8_t& v : bytes)
            v = uint8_t(random());
        // Set after the random fill, so each message is recognised as its type and its fields get
        // parsed. Thirteen types at 120 lengths make 1560 messages; nothing is checked inside the
        // loop, which passes by getting through.
        bytes[0] = uint8_t(128 + type);
        for (size_t cut = 1; cut <= bytes.size(); ++cut)
            a->lobby.OnLanMessage(4, kLlC, bytes.data(), int(cut), true);
    }
    // A details reply that claims 65535 players in 40 bytes is capped by its bytes.
    a->Request("GDAT", "TID=150\nLID=-2\nGID=1024\n");
    Vorn::GmStreamBuffer buf(256);
    Vorn::GmStreamWriter w(buf);
    // The reply starts with its type, then the TID of the request it answers. 150 matches the
    // request just made to game 1024, which belongs to lanId 4, the sender named in the call
    // below.
    w.WriteUInt8(128 + 3);
    w.WriteInt32(150);
    w.WriteUInt8(1);
    // The description written by hand: the fields in order, an empty map.
    w.WriteInt32(1024);
    w.WriteString("x");
    w.WriteInt8(0);
    for (int k = 0; k < 7; ++k)
        w.WriteUInt16(0);
    w.WriteString("h");
    w.WriteInt64(1);
    w.WriteString("v");
    w.WriteInt8(0);
    w.WriteInt8(0);
    w.WriteInt8(0);      // detail map
    // The message ends right after this count, so no bytes are left for even one player.
    w.WriteUInt16(65535); // players
    const int before = a->lobby.QueuedReplies();
    a->lobby.OnLanMessage(4, kLlC, buf.Data(), int(buf.Size()), false);
    // No idling happens between the two readings, so the replies are still queued and can be
    // counted. The request counts as answered despite the bad player count, so nothing is left
    // pending.
    EXPECT_EQ(before + 2, a->lobby.QueuedReplies()) << "GDAT and GDET, no player";
    EXPECT_EQ(0, a->lobby.PendingCount());
    // The same reply cut inside its description leaves the request to time out.
    a->Request("GDAT", "TID=151\nLID=-2\nGID=1024\n");
    // Twenty bytes end inside the description: what comes before the first string takes 10, and
    // the one-byte field and seven 16-bit fields after it need another 15.
    std::vector<uint8_t> cut(buf.Data(), buf.Data() + 20);
    // The type is byte 0 and the TID bytes 1 to 4 with the highest first, so changing byte 4 turns
    // 150 into 151 and the reply matches the new request.
    cut[4] = 151; // the TID's low byte
    a->lobby.OnLanMessage(4, kLlC, cut.data(), int(cut.size()), false);
    // The broken reply must not use up the request; it stays pending, so a good reply or the
    // time-out can still finish it.
    EXPECT_EQ(1, a->lobby.PendingCount());
}

TEST(LanLobbySettings, PlaceholdersAreSettingsAndTheTicketFormIsChecked)
{
    // The settings are static, so the test starts from the defaults and puts them back at the end.
    Vorn::LanLobby::RestoreDefaultSettings();
    EXPECT_STREQ("PLAINGAP", Vorn::LanLobby::Secret());
    EXPECT_STREQ("WAVYTULIPBRIDGE", Vorn::LanLobby::EncryptionKey());
    EXPECT_STREQ("UDUIVR", Vorn::LanLobby::Ugid());
    EXPECT_STREQ("0x%x", Vorn::LanLobby::TicketFormat());
    EXPECT_TRUE(Vorn::LanLobby::SetSecret("s3"));
    EXPECT_TRUE(Vorn::LanLobby::SetTicketFormat("0x%08x"));
    // The format has to take exactly one plain 32-bit number. "%s" and "%n" would treat that
    // number as a pointer, "%x%x" and "%*x" would read a second argument that is not there, "%lx"
    // asks for another size, "plain" takes no number and a lone "%" is unfinished.
    for (const char* bad : {"%s", "%x%x", "plain", "%n", "%lx", "%123x", "%*x", "%"})
        EXPECT_FALSE(Vorn::LanLobby::SetTicketFormat(bad)) << bad;
    EXPECT_FALSE(Vorn::LanLobby::SetSecret(std::string(64, 'k').c_str()));
    // A refused value leaves the earlier one in place: the 64-character secret does not replace
    // "s3".
    EXPECT_STREQ("s3", Vorn::LanLobby::Secret());
    // "%%" prints a percent sign and takes no argument, so this format still has a single
    // conversion.
    EXPECT_TRUE(Vorn::LanLobby::SetTicketFormat("lan-%u%%"));
    EXPECT_STREQ("lan-%u%%", Vorn::LanLobby::TicketFormat());
    Vorn::LanLobby::RestoreDefaultSettings();
}


// ---- three processes with their own library, GameManager and game browser ----

struct LpGameCalls : Vorn::GameManagerListener {
    std::vector<std::string> calls;
    void OnJoinResult(Vorn::GameManagerHostedGame*, int32_t e, int32_t detail, Vorn::GmStreamReader*) override
    {
        calls.push_back("join " + std::to_string(e) + " " + std::to_string(detail));
    }
    void OnHostedGameResult(Vorn::GameManagerHostedGame*, int32_t e) override
    {
        calls.push_back("hosted " + std::to_string(e));
    }
    void OnPlayerJoined(Vorn::GameManagerPlayer* p) override { calls.push_back("player joined " + std::to_string(p->GetPid())); }
    // Counts the calls that begin with `prefix`; rfind starting at position 0 can match nowhere
    // else.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// The results start at 1, so they cannot pass for success (0) before a callback has set them. The
// counters tell that a callback came at all.
struct LpBrowserCalls : Vorn::GameBrowserListener {
    int lobbyLists = 0;
    int lobbyResult = 1;
    int gameLists = 0;
    int gameResult = 1;
    void OnLobbyList(int32_t e) override
    {
        ++lobbyLists;
        lobbyResult = e;
    }
    void OnGameList(Vorn::GameLobby*, int32_t e) override
    {
        ++gameLists;
        gameResult = e;
    }
};

// Runs the whole library and not a single lobby, with real time passing. Returns false when
// `limitMs` runs out first.
bool LpIdleUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    return vorntest::PumpUntil([] { Vorn::Idle(); }, done, limitMs);
}

// Uses the service hub without a check, so call it between Vorn::Init and Vorn::Shutdown. The
// result may still be null while the connect-time services do not exist.
Vorn::GameManager* LpManager()
{
    return static_cast<Vorn::GameManager*>(Vorn::GetServiceHub()->GetManager(Vorn::ServiceHubImpl::kGameManager));
}

// A broadcast goes to each of the three loopback machines; anything else to the tunnel's hook.
int LpSendHook(NetSocket* socket, int type, const uint8_t* data, int length, const NetSockAddr* to, void* tunnel)
{
    if (to != nullptr && NetAddrGetAddr(*to) == 0xFFFFFFFFu) {
        for (uint32_t target : {kLlA, kLlB, kLlC}) {
            // Each copy has a loopback address in place of the broadcast one, so a copy that came
            // through this hook again would take the last line and not fan out a second time.
            const NetSockAddr copy = NetMakeAddr(target, NetAddrGetPort(*to));
            NetSocketSend(socket, data, length, 0, &copy, int(sizeof(copy)));
        }
        // Never zero, even for an empty datagram. The results of the single sends are not looked
        // at.
        return length > 0 ? length : 1;
    }
    return ProtoTunnelSendHook(socket, type, data, length, to, tunnel);
}

// Starts the library of one machine in LAN mode. 0, or the step that failed.
int LpGoLan(uint16_t lanPort, uint32_t address, const char* name)
{
    // Ports, time-out and the list of services are all set before Vorn::Init. The connect-time
    // services are created after it, and the LAN lobby is started once they exist.
    Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
    tp->GetGameManagerParameters().SetLanBroadcastPort(lanPort);
    tp->GetGameManagerParameters().SetGameListenPort(0);
    tp->GetGameManagerParameters().SetGameNetworkTimeoutMS(10000);
    tp->GetServiceRegistrar().RegisterCoreServices();
    tp->GetServiceRegistrar().RegisterGameManager();
    if (Vorn::Init(tp) != 0)
        return 1;
    // No login: the services a connection would make are made here.
    tp->GetServiceRegistrar().CreateAll(Vorn::ServiceRegistrar::kConnectTime);
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    if (!hub->StartLanLobby(name, address))
        return 2;
    // The hook below needs the tunnel as its argument, so a missing manager, port or tunnel ends
    // the start here as step 3.
    if (LpManager() == nullptr || LpManager()->GetGamePort() == 0 || LpManager()->LinkHost()->Tunnel() == nullptr)
        return 3;
    // The game links' tunnel holds the socket layer's send hook: the broadcast stand-in takes it
    // and hands every other datagram on to the tunnel.
    NetSocketControl(nullptr, NetSel("sdcb"), 0, reinterpret_cast<void*>(&LpSendHook), LpManager()->LinkHost()->Tunnel());
    return 0;
}

void LpGoOffline()
{
    // Takes down what LpGoLan built in the reverse order: the connect-time services first, then
    // the library they run on.
    Vorn::TitleParameters::Instance()->GetServiceRegistrar().DestroyAll(Vorn::ServiceRegistrar::kConnectTime);
    Vorn::Shutdown();
}

// Whether a byte can be read from `fd` now.
bool LpReadable(int fd)
{
    // A time-out of 0 makes this a look and not a wait, so it can be asked again and again from
    // inside an idle loop.
    pollfd pf{fd, POLLIN, 0};
    return ::poll(&pf, 1, 0) > 0;
}

// The host on 127.0.0.2: hosts a LAN game and waits until both players are in it. 0, or a step.
// `playersDone`: the read end of a pipe the test writes to once both players have ended.
int LpRunHost(uint16_t lanPort, int playersDone)
{
    // The steps reported are 1 to 3 from LpGoLan and 10 to 20 from here. They become the exit
    // status, so they have to be non-zero and stay below the 100 the test uses for a process that
    // did not exit by itself.
    if (const int r = LpGoLan(lanPort, kLlA, "host"); r != 0)
        return r;
    Vorn::GameManager* gm = LpManager();
    LpGameCalls calls;
    gm->AddListener(&calls);
    Vorn::HostedGameSetup setup;
    setup.SetName("Harbour LAN");
    setup.SetReserveHost(true); // the host plays: it enters its own game through the LAN lobby
    setup.SetCapacity(0, 4);
    Vorn::GameManagerHostedGame* game = gm->HostGame(setup);
    if (game == nullptr)
        return 10;
    if (!LpIdleUntil([&] { return !calls.calls.empty(); }) || calls.calls[0] != "hosted 0")
        return 11;
    // The first game of lanId 2 is 512. The players look for this very id.
    if (game->GetGameId() != 2 * 256 || !game->IsLan())
        return 12;
    // Both players' joins completed here (what the listener heard, so a player that has already
    // seen everybody and left again still counts).
    const auto allIn = [&] { return calls.Count("player joined ") == 2; };
    if (!LpIdleUntil(allIn, 120000)) {
        std::fprintf(stderr, "host game %d current %d\n", gm->GetGameCount(), gm->GetHostedGame() == game);
        for (std::string& c : calls.calls)
            std::fprintf(stderr, "host call %s\n", c.c_str());
        // The game is compared with the manager's hosted game before each look, because the
        // pointer may no longer be good once the game has ended.
        for (int k = 0; gm->GetHostedGame() == game && k < game->GetPlayerCount(); ++k)
            std::fprintf(stderr, "host sees %d in %d\n", game->GetPlayer(k)->GetPid(), game->GetPlayer(k)->GetJoinState());
        return 20;
    }
    // Stay until both players have seen everybody and ended (however long a loaded machine takes
    // them: 240 s at most), then end the game.
    LpIdleUntil([&] { return LpReadable(playersDone); }, 240000);
    // The result of the wait is not checked: after 240 s the host leaves all the same, and a
    // player that failed shows in its own exit code. The listener is a local, so it is taken out
    // before it goes away.
    gm->RemoveListener(&calls);
    LpGoOffline();
    return 0;
}

// A player: finds the LAN lobby and the game through the game browser, joins it and waits until
// it holds all three players, joined. It then says so with a byte down `seenFd` and stays in the
// game until a byte comes from `releaseFd` (the test sends one once both players have seen
// everybody), so neither player leaves while the other may still be waiting to see it in. 0, or a
// step.
int LpRunPlayer(uint16_t lanPort, uint32_t address, const char* name, int seenFd, int releaseFd)
{
    if (const int r = LpGoLan(lanPort, address, name); r != 0)
        return r;
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    auto* users = static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager));
    if (users == nullptr || users->GetLocalUserId() != int64_t(address & 0xFFFFFF)) {
        std::fprintf(stderr, "local user %lld\n", users != nullptr ? (long long)users->GetLocalUserId() : -1LL);
        return 4;
    }
    auto* browser = static_cast<Vorn::GameBrowser*>(hub->GetManager(Vorn::ServiceHubImpl::kGameBrowser));
    LpBrowserCalls seen;
    browser->AddListener(&seen);
    Vorn::GameLobby* lan = nullptr;
    Vorn::GameEntry* entry = nullptr;
    // The host may not have its game yet: search again until it answers.
    for (int attempt = 0; attempt < 10 && entry == nullptr; ++attempt) {
        // Reset before the request, so the wait below ends with the answer to this round and not
        // with one from an earlier round.
        seen.lobbyLists = 0;
        browser->RequestLobbies(false, false, false, false, 0, nullptr, "", "", nullptr, 0, nullptr, 0);
        if (!LpIdleUntil([&] { return seen.lobbyLists > 0; }) || seen.lobbyResult != 0)
            return 30;
        // Looked up again after each lobby list, so no pointer from before the refresh is used.
        lan = browser->FindLobby(-2);
        if (lan == nullptr || std::strcmp(lan->GetName(), "LAN") != 0)
            return 31;
        seen.gameLists = 0;
        lan->RequestGames(false, false, false, false, 0, nullptr, "", "", nullptr, 0, nullptr, 0, 10, 0);
        // A search takes two seconds whether or not a game answers, so the ten rounds give the
        // host about twenty seconds to get its game up. An empty list is no failure; a non-zero
        // result is.
        if (!LpIdleUntil([&] { return seen.gameLists > 0; }) || seen.gameResult != 0)
            return 32;
        if (lan->GetCount() > 0)
            entry = lan->GetGame(0);
    }
    if (entry == nullptr || entry->GetGameId() != 2 * 256)
        return 33;
    Vorn::GameManager* gm = LpManager();
    LpGameCalls calls;
    gm->AddListener(&calls);
    Vorn::GameManagerHostedGame* game = gm->JoinGame(-2, entry->GetGameId(), 0, 0, nullptr);
    if (game == nullptr)
        return 40;
    // The first thing heard has to be the join result, with error 0 and detail 0.
    if (!LpIdleUntil([&] { return !calls.calls.empty(); }, 120000) || calls.calls[0] != "join 0 0")
        return 41;
    const auto allIn = [&] {
        // Asks whether the game is still the current one before touching it. Three players are the
        // host and the two joiners, and each must have reached kJoined, not merely be listed.
        if (gm->GetCurrentGame() != game || game->GetPlayerCount() != 3)
            return false;
        for (int k = 0; k < 3; ++k)
            if (game->GetPlayer(k)->GetJoinState() != Vorn::GameManagerPlayer::kJoined)
                return false;
        return true;
    };
    if (!LpIdleUntil(allIn, 120000)) {
        std::fprintf(stderr, "%s games %d current %d\n", name, gm->GetGameCount(), gm->GetCurrentGame() == game);
        for (std::string& c : calls.calls)
            std::fprintf(stderr, "%s call %s\n", name, c.c_str());
        for (int k = 0; gm->GetCurrentGame() == game && k < game->GetPlayerCount(); ++k)
            std::fprintf(stderr, "%s sees %d in %d\n", name, game->GetPlayer(k)->GetPid(), game->GetPlayer(k)->GetJoinState());
        return 42;
    }
    if (game->GetHostPlayer() == nullptr || game->GetHostPlayer()->GetUserId() != 2)
        return 43;
    const char seenByte = 1;
    // Both players write to the same pipe. The test counts bytes and does not need to know which
    // player sent which.
    if (::write(seenFd, &seenByte, 1) != 1)
        return 44;
    char releaseByte = 0;
    // Waiting through the idle loop keeps this player's links running, so the other one can still
    // finish joining. The players share the release pipe and each takes exactly one byte, leaving
    // the second for the other.
    if (!LpIdleUntil([&] { return LpReadable(releaseFd); }, 240000) || ::read(releaseFd, &releaseByte, 1) != 1)
        return 45;
    gm->RemoveListener(&calls);
    browser->RemoveListener(&seen);
    LpGoOffline();
    return 0;
}

TEST(LanLobbyStart, ATakenBroadcastPortLeavesTheLobbyDisconnectedAndASecondStartTheSame)
{
    vorntest::VornRuntime runtime;
    {
        const uint16_t lanPort = vorntest::FreeLanPort(kLlA, kLlB);
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetGameManagerParameters().SetLanBroadcastPort(lanPort);
        tp->GetServiceRegistrar().RegisterCoreServices();
        tp->GetServiceRegistrar().RegisterGameManager();
        ASSERT_EQ(0, Vorn::Init(tp));
        tp->GetServiceRegistrar().CreateAll(Vorn::ServiceRegistrar::kConnectTime);
        Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
        // A second transport holds the LAN port on the host's address, so the lobby's own start on
        // it has to fail.
        Vorn::GmLanTransport holder; // the port is taken on that address
        ASSERT_TRUE(holder.GmLanStart(lanPort, nullptr, kLlA));
        EXPECT_FALSE(hub->StartLanLobby("racer", kLlA));
        EXPECT_EQ(Vorn::ConnectionState::kDisconnected, hub->LobbyTransactor()->State().Get());
        EXPECT_NE(std::string::npos, runtime.log.text.find("LAN lobby: could not start on port " +
                                                            std::to_string(lanPort) + " (-211)"));
        // Nobody holds the port on this address, so a start that really tried again would have
        // worked. The false shows that the first outcome is kept.
        EXPECT_FALSE(hub->StartLanLobby("racer", kLlB)) << "a second start keeps the first result";
        // A failed start must not have put the LAN lobby between the transactor and its
        // connection: there is still no sender, and the transactor is still the listener.
        EXPECT_EQ(nullptr, hub->LobbyConnection()->Sender()) << "the connection is left as it was";
        EXPECT_EQ(static_cast<Vorn::ServiceConnectionListener*>(hub->LobbyTransactor()),
                  hub->LobbyConnection()->Listener());
        holder.GmLanStop();
        tp->GetServiceRegistrar().DestroyAll(Vorn::ServiceRegistrar::kConnectTime);
        Vorn::Shutdown();
    }
}

TEST(LanLobbyProcesses, ThreeMachinesFindAndEnterAGameThroughTheLanLobby)
{
    vorntest::VornRuntime runtime;
    // All three processes bind this port, each on its own address, so it has to be free on all of
    // them.
    const uint16_t lanPort = testsupport::FreeUdpPortOutsideEphemeralRange({kLlA, kLlB, kLlC});
    ASSERT_NE(0, lanPort);
    pid_t children[3] = {};
    const uint32_t addresses[3] = {kLlA, kLlB, kLlC};
    const char* names[3] = {"host", "bravo", "charlie"};
    // The test tells the host through playersDone once both players have ended, and the players
    // through release once both have said through seen that they saw everybody in.
    int playersDone[2] = {-1, -1}, seen[2] = {-1, -1}, release[2] = {-1, -1};
    // The pipes are made before the forks so that the children inherit them. Each child keeps both
    // ends of all three, so a closed pipe is never the signal here; a byte is.
    ASSERT_EQ(0, ::pipe(playersDone));
    ASSERT_EQ(0, ::pipe(seen));
    ASSERT_EQ(0, ::pipe(release));
    ::fflush(nullptr);
    for (int k = 0; k < 3; ++k) {
        children[k] = ::fork(); // before any thread starts
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            // A child runs its part and leaves through _exit, so it neither returns into the test
            // runner nor runs the parent's clean-up. Its log is lost with it, which is why it is
            // printed here on failure.
            const int code = k == 0 ? LpRunHost(lanPort, playersDone[0])
                                    : LpRunPlayer(lanPort, addresses[k], names[k], seen[1], release[0]);
            if (code != 0)
                std::fprintf(stderr, "%s failed at step %d; log:\n%s\n", names[k], code, runtime.log.text.c_str());
            ::_exit(code);
        }
    }
    // A bound far above the few seconds the exchange takes on a quiet machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    // -1 stands for a process that has not ended yet. Nothing may block in the loop below, as it
    // watches three processes and a pipe at once.
    int codes[3] = {-1, -1, -1};
    int left = 3;
    int playersSeen = 0;
    bool released = false, told = false;
    while (left > 0 && std::chrono::steady_clock::now() < end) {
        for (int k = 0; k < 3; ++k) {
            int status = 0;
            if (codes[k] == -1 && ::waitpid(children[k], &status, WNOHANG) == children[k]) {
                // 100 stands for a process ended by a signal, which has no exit status of its own.
                codes[k] = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
                --left;
            }
        }
        char got = 0;
        while (LpReadable(seen[0]) && ::read(seen[0], &got, 1) == 1)
            ++playersSeen;
        // A player ends only once released, unless it failed: either way it waits for nobody.
        const int playersEnded = (codes[1] != -1 ? 1 : 0) + (codes[2] != -1 ? 1 : 0);
        // Usually two bytes seen and nobody ended. If one player failed early, one seen and one
        // ended also make 2, and the other is let go without waiting out its 240 s.
        if (!released && playersSeen + playersEnded >= 2) {
            // Two bytes, one for each player. If the write does not take both, `released` stays
            // false.
            const char bytes[2] = {1, 1};
            released = ::write(release[1], bytes, 2) == 2;
        }
        // The host is told last, after both players have ended, so the game is still hosted while
        // they check it and leave.
        if (!told && codes[1] != -1 && codes[2] != -1) {
            const char byte = 1;
            told = ::write(playersDone[1], &byte, 1) == 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int fd : {playersDone[0], playersDone[1], seen[0], seen[1], release[0], release[1]})
        ::close(fd);
    // A process still running at the bound is killed and then reaped, so that none outlives the
    // test. Its code stays -1 and fails the check.
    for (int k = 0; k < 3; ++k) {
        if (codes[k] == -1) {
            ::kill(children[k], SIGKILL);
            ::waitpid(children[k], nullptr, 0);
        }
        EXPECT_EQ(0, codes[k]) << names[k] << " (-1: did not finish)";
    }
}

} // namespace
