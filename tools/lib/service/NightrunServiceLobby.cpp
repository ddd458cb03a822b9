// The online service's lobby: lobbies, the game listing, hosting, matchmaking, entering a game
// through its host, and the UDP ECHO.
#include "service/NightrunService.h"

#include <algorithm>

#include <iterator>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "service/NightrunServiceParts.h"
#include "service/ServiceText.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

namespace nrservice {

using vornserver::Frame;
using vornserver::Kind;

namespace {

// Serves the frames of a lobby connection and keeps the games in m_games. OnLobbyFrame is the
// entry: it handles CONN, USER and PING at once, refuses other kinds until USER has set the
// connection's uid, then answers from m_games or passes hosting and joining on. A join takes two
// clients: OnEnterGame parks a PendingJoin and asks the host, and OnEnterResponse admits or
// refuses the joiner once the host answers. RemoveGame and LeaveGames drop the games, players and
// pending joins that end with a game or a connection. Echo stands apart and answers datagrams on
// its own UDP socket.
struct LobbyInfo {
    int32_t lid;
    const char* name;
    // Reported to clients as MAX-GAMES; the limit OnCreateGame applies is
    // m_options.maxGamesPerHost, counted per host.
    int32_t maxGames;
};
// The first entry is also the fallback: OnCreateGame puts a game with an unknown LID there.
constexpr LobbyInfo kLobbies[] = {{1, "Night city", 50}, {2, "Harbour run", 50}};

// Lets OnCreateGame make sure that a game's lid is one of the listed lobbies; a game under another
// lid would be missing from the counts that LLST sends.
bool KnownLobby(int32_t lid)
{
    for (const LobbyInfo& l : kLobbies)
        if (l.lid == lid)
            return true;
    return false;
}

} // namespace

// One body for both the GDAT pushes after GLST and the direct GDAT reply, so the two agree. AP is
// taken from the player map at each call. The ekey and secret are left out: a joiner gets the ekey
// in its EGEG, after the host has admitted it.
std::string NightrunService::GameData(const Game& g) const
{
    return Line("LID", g.lid) + Line("GID", g.gid) + Line("N", Quoted(g.name)) + "TYPE=G\n" +
           Line("AP", int64_t(g.players.size())) + Line("MP", g.maxPlayers) + Line("HN", Quoted(g.hostName)) +
           Line("HUID", g.hostUid) + Line("I", g.hostIp) + Line("P", g.port) + "J=O\n";
}

void NightrunService::OnLobbyFrame(Connection& c, const Frame& f)
{
    using vornserver::LobbyCode;
    using vornserver::LobbyPush;
    using vornserver::LobbyReply;
    // Pushes that belong to a request carry its TID, so the client can match the LDAT and GDAT
    // frames to the list it asked for.
    const uint32_t tid = uint32_t(ToInt(f.Field("TID")));
    if (f.kind == Kind("CONN")) {
        c.greeted = true;
        Queue(c, LobbyReply(f, "activityTimeoutSecs=300\n"));
        return;
    }
    if (f.kind == Kind("USER")) {
        // The key of the account login (whose persona is the one logged in on that account
        // connection) or of a persona login.
        const std::string key = f.Field("LKEY");
        // Keys already resolved are tried first. Otherwise the live account connections are
        // searched for one with this login key and a chosen persona, and the match is stored in
        // m_lobbyKeys, so a later login with the key no longer depends on that account connection.
        auto it = m_lobbyKeys.find(key);
        if (it == m_lobbyKeys.end() && !key.empty())
            for (auto& [fd, other] : m_connections)
                if (!other->lobby && other->loginKey == key && other->persona != 0) {
                    it = m_lobbyKeys.insert_or_assign(key, PersonaRow{other->persona, other->account,
                                                                      other->personaName}).first;
                    break;
                }
        if (it == m_lobbyKeys.end()) {
            Log("lobby login refused from " + c.peerIp + ":" + std::to_string(c.peerPort));
            Queue(c, LobbyReply(f, "", LobbyCode("auth")));
            return;
        }
        // A nonzero uid is what marks the connection as logged in for the check further down, and
        // it becomes the hostUid of games created here.
        c.uid = it->second.id;
        c.loggedInOnce = true;
        c.name = it->second.name;
        Queue(c, LobbyReply(f, Line("NAME", Quoted(c.name)) + Line("UID", c.uid)));
        return;
    }
    if (f.kind == Kind("PING")) {
        // A request is answered; a reply is the client's answer to the service's ping.
        if ((f.code & kRequestCodeBit) != 0)
            Queue(c, LobbyReply(f, ""));
        return;
    }
    // CONN, USER and PING are handled above this check because a client needs them before it has
    // logged in; a kind added below it can rely on c.uid and c.name being set.
    if (c.uid == 0) {
        Queue(c, LobbyReply(f, "", LobbyCode("auth")));
        return;
    }
    if (f.kind == Kind("LLST")) {
        // The reply announces how many LDAT pushes follow, one for each lobby, so it has to be
        // queued before them.
        Queue(c, LobbyReply(f, Line("NUM-LOBBIES", int64_t(std::size(kLobbies)))));
        for (const LobbyInfo& l : kLobbies) {
            int64_t games = 0;
            for (const auto& [gid, g] : m_games)
                games += g->lid == l.lid ? 1 : 0;
            Queue(c, LobbyPush("LDAT",
                               Line("LID", l.lid) + Line("NAME", Quoted(l.name)) + Line("MAX-GAMES", l.maxGames) +
                                   Line("NUM-GAMES", games),
                               tid));
        }
    } else if (f.kind == Kind("PCNT")) {
        const int32_t lid = int32_t(ToInt(f.Field("LID")));
        // Counts admitted players, not games: two games in the lobby with 3 and 5 players give
        // COUNT=8. Joins still waiting for a host are not included.
        int64_t count = 0;
        for (const auto& [gid, g] : m_games)
            if (g->lid == lid)
                count += int64_t(g->players.size());
        Queue(c, LobbyReply(f, Line("LID", lid) + Line("COUNT", count)));
    } else if (f.kind == Kind("GLST")) {
        const int32_t lid = int32_t(ToInt(f.Field("LID")));
        // The games are collected first because NUM-GAMES must equal the number of GDAT pushes
        // that follow. With 230 games in the lobby, 200 are listed and NUM-GAMES is 200. The raw
        // pointers hold because m_games does not change before the loop ends.
        std::vector<const Game*> listed;
        for (const auto& [gid, g] : m_games)
            if (g->lid == lid && listed.size() < 200)
                listed.push_back(g.get());
        Queue(c, LobbyReply(f, Line("LID", lid) + Line("NUM-GAMES", int64_t(listed.size()))));
        for (const Game* g : listed)
            Queue(c, LobbyPush("GDAT", GameData(*g), tid));
    } else if (f.kind == Kind("GDAT")) {
        auto it = m_games.find(int32_t(ToInt(f.Field("GID"))));
        if (it == m_games.end())
            Queue(c, LobbyReply(f, "", LobbyCode("ngam")));
        else
            Queue(c, LobbyReply(f, GameData(*it->second)));
    } else if (f.kind == Kind("CGAM")) {
        OnCreateGame(c, f);
    } else if (f.kind == Kind("EGAM")) {
        OnEnterGame(c, f);
    } else if (f.kind == Kind("EGRS")) {
        OnEnterResponse(c, f);
    } else if (f.kind == Kind("ECNL")) {
        const int32_t gid = int32_t(ToInt(f.Field("GID")));
        // Withdraws this client's own waiting joins for the game and leaves those of others alone.
        // If the host answers such a join afterwards, OnEnterResponse finds no entry and replies
        // "ntfn".
        for (auto it = m_pending.begin(); it != m_pending.end();)
            it = it->first.first == gid && it->second->fd == c.fd ? m_pending.erase(it) : std::next(it);
        Queue(c, LobbyReply(f, Line("LID", ToInt(f.Field("LID"))) + Line("GID", gid)));
    } else if (f.kind == Kind("PLVT")) {
        auto it = m_games.find(int32_t(ToInt(f.Field("GID"))));
        // Only the connection that hosts the game may report a player gone; a game hosted by
        // someone else gets the same answer as one that does not exist. Erasing a PID that is not
        // in the game changes nothing and is still acknowledged.
        if (it == m_games.end() || it->second->hostFd != c.fd) {
            Queue(c, LobbyReply(f, "", LobbyCode("ngam")));
            return;
        }
        it->second->players.erase(int32_t(ToInt(f.Field("PID"))));
        Queue(c, LobbyReply(f, ""));
    } else if (f.kind == Kind("RGAM")) {
        auto it = m_games.find(int32_t(ToInt(f.Field("GID"))));
        if (!f.HasField("GID") && f.HasField("TYPE")) {
            // By type: the host's own game of that type.
            const std::string type = f.Field("TYPE").substr(0, 31);
            it = std::find_if(m_games.begin(), m_games.end(), [&](const auto& entry) {
                return entry.second->hostFd == c.fd && entry.second->type == type;
            });
        }
        if (it == m_games.end() || it->second->hostFd != c.fd) {
            Queue(c, LobbyReply(f, "", LobbyCode("ngam")));
            return;
        }
        // The reply reads the game through the iterator, which RemoveGame invalidates, so it must
        // be queued first.
        Queue(c, LobbyReply(f, Line("LID", it->second->lid) + Line("GID", it->second->gid)));
        RemoveGame(it->first, "removed by its host");
    } else if (f.kind == Kind("UGAM") || f.kind == Kind("UGDE") || f.kind == Kind("UPLA") || f.kind == Kind("UBRA") ||
               f.kind == Kind("KEEP") || f.kind == Kind("PENT") || f.kind == Kind("HACK")) {
        // UGAM changes the name alone, and just for the game's host; the other kinds in this
        // branch are acknowledged without effect. The reply is the same whether or not the name
        // was taken.
        if (f.kind == Kind("UGAM"))
            if (auto it = m_games.find(int32_t(ToInt(f.Field("GID")))); it != m_games.end() &&
                                                                         it->second->hostFd == c.fd &&
                                                                         f.HasField("NAME"))
                it->second->name = f.Field("NAME").substr(0, 63);
        Queue(c, LobbyReply(f, ""));
    } else {
        Log("lobby kind " + KindText(f.kind) + " not served");
        Queue(c, LobbyReply(f, "", LobbyCode("nsup")));
    }
}

// Registers a game for the connection and returns its ids and keys. The game starts without
// players, so Open() is false and matchmaking skips it until the host has entered through
// OnEnterGame.
void NightrunService::OnCreateGame(Connection& c, const Frame& f)
{
    int32_t lid = int32_t(ToInt(f.Field("LID")));
    if (!KnownLobby(lid))
        lid = kLobbies[0].lid;
    const std::string type = f.Field("TYPE").substr(0, 31);
    size_t hosted = 0;
    bool sameType = false;
    for (const auto& [gid, game] : m_games) {
        // A game counts as the caller's own if it came over this connection or from the same
        // persona on another one, so reconnecting does not get round the limits. The type rule
        // applies within one lobby: the same TYPE may be hosted once in lobby 1 and once in lobby
        // 2, as long as the total stays below maxGamesPerHost.
        const bool mine = game->hostFd == c.fd || (c.uid != 0 && game->hostUid == c.uid);
        hosted += mine ? 1 : 0;
        sameType = sameType || (mine && game->lid == lid && game->type == type);
    }
    if (sameType || hosted >= m_options.maxGamesPerHost) {
        Log(c.name + " refused a game: " +
            (sameType ? std::string("it hosts one of that type already") : std::to_string(hosted) + " hosted already"));
        Queue(c, vornserver::LobbyReply(f, "", vornserver::LobbyCode("ingm")));
        return;
    }
    auto g = std::make_unique<Game>();
    g->type = type;
    g->lid = lid;
    g->gid = m_nextGid++;
    g->name = f.Field("NAME").substr(0, 63);
    g->hostFd = c.fd;
    g->hostUid = c.uid;
    g->hostName = c.name;
    g->hostIp = c.peerIp;
    g->port = int32_t(ToInt(f.Field("PORT")));
    g->intPort = int32_t(ToInt(f.Field("INT-PORT"), g->port));
    const int64_t max = ToInt(f.Field("MAX-PLAYERS"), 8);
    // Keeps the seat count within 1 to 64: 0 becomes 1, 100 becomes 64, and a missing field has
    // already become 8. The range is applied to the 64-bit value, before the narrowing cast.
    g->maxPlayers = int32_t(max < 1 ? 1 : max > 64 ? 64 : max);
    g->ekey = RandomHex(8);
    g->secret = RandomHex(8);
    g->ugid = "ug-" + std::to_string(g->gid);
    Queue(c, vornserver::LobbyReply(f, Line("LID", g->lid) + Line("GID", g->gid) + Line("EKEY", g->ekey) +
                                           Line("SECRET", g->secret) + Line("UGID", g->ugid) + "JOIN=O\n" +
                                           Line("MAX-PLAYERS", g->maxPlayers)));
    Log(c.name + " hosts game " + std::to_string(g->gid) + " \"" + g->name + "\" in lobby " + std::to_string(lid));
    // std::move is just a cast here, so g->gid can still be read for the key; g is emptied by the
    // assignment itself. The reply and the log line need g and therefore come before.
    m_games[g->gid] = std::move(g);
    // The lock is for the counters; the changes to m_games above are made without it.
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counters.gamesHosted;
}

// Finds the game and either seats the caller at once, when it is the host, or starts the exchange
// with the host. A joiner gets two answers: a reply now with the ids, and an EGEG push after the
// host's EGRS.
void NightrunService::OnEnterGame(Connection& c, const Frame& f)
{
    using vornserver::LobbyCode;
    using vornserver::LobbyPush;
    using vornserver::LobbyReply;
    // By ids; by the host's user id or name; or, with none of them, the first open game
    // (matchmaking).
    Game* g = nullptr;
    // A game named by GID is taken without the Open() test. The host depends on this, since its
    // new game is not open until it has entered it.
    if (f.HasField("GID")) {
        auto it = m_games.find(int32_t(ToInt(f.Field("GID"))));
        g = it != m_games.end() ? it->second.get() : nullptr;
    } else {
        const int64_t uid = ToInt(f.Field("UID"));
        const std::string user = f.Field("USER");
        for (auto& [gid, game] : m_games) {
            const bool open = game->Open() && game->hostFd != c.fd;
            if (!open)
                continue;
            // Either a matching host uid or a matching host name is enough; with neither given,
            // the first open game met is taken.
            if ((uid != 0 && game->hostUid == uid) || (!user.empty() && game->hostName == user) ||
                (uid == 0 && user.empty())) {
                g = game.get();
                break;
            }
        }
    }
    if (g == nullptr) {
        Queue(c, LobbyReply(f, "", LobbyCode("ngam")));
        return;
    }
    const std::string ids = Line("LID", g->lid) + Line("GID", g->gid);
    if (g->hostFd == c.fd) {
        // The host enters its own game at once.
        Player p{g->nextPid++, c.uid, c.name, c.fd};
        // Seating the host is what makes Open() true, provided a seat is left. It needs no EGRQ,
        // as there is nobody else to ask.
        g->players[p.pid] = p;
        Queue(c, LobbyReply(f, ids));
        Queue(c, LobbyPush("EGEG", ids + Line("PID", p.pid) + Line("HUID", g->hostUid) + Line("EKEY", g->ekey) +
                                       Line("TICKET", "t-" + std::to_string(p.pid)) + Line("UGID", g->ugid)));
        return;
    }
    if (int32_t(g->players.size()) >= g->maxPlayers) {
        Queue(c, LobbyReply(f, ids + "REASON=f\n", LobbyCode("jden")));
        return;
    }
    Connection* host = ByFd(g->hostFd);
    if (host == nullptr) {
        Queue(c, LobbyReply(f, "", LobbyCode("ngam")));
        return;
    }
    auto pending = std::make_unique<PendingJoin>();
    pending->fd = c.fd;
    // Kept so that the EGEG sent later, from the host's frame, still carries the TID of the
    // joiner's own request.
    pending->tid = uint32_t(ToInt(f.Field("TID")));
    // The pid is used up now, even if the host refuses, and is not handed out again: with the host
    // as 1 and a refused joiner as 2, the next joiner is 3.
    pending->player = Player{g->nextPid++, c.uid, c.name, c.fd};
    const int32_t port = int32_t(ToInt(f.Field("PORT")));
    const int32_t intPort = int32_t(ToInt(f.Field("R-INT-PORT"), port));
    Queue(c, LobbyReply(f, ids));
    Queue(*host, LobbyPush("EGRQ", ids + Line("PID", pending->player.pid) + Line("UID", c.uid) +
                                       Line("NAME", Quoted(c.name)) +
                                       Line("TICKET", "t-" + std::to_string(pending->player.pid)) + "PTYPE=P\n" +
                                       Line("IP", c.peerIp) + Line("PORT", port) + Line("R-INT-IP", c.peerIp) +
                                       Line("R-INT-PORT", intPort)));
    Log(c.name + " asks to join game " + std::to_string(g->gid));
    // Keyed by game and pid, the pair the host sends back in EGRS. The key is read before the
    // assignment empties the pointer.
    m_pending[{g->gid, pending->player.pid}] = std::move(pending);
}

// Second half of a join: the host's verdict on a client it was told of by EGRQ. The host gets its
// reply first, then the waiting client gets an EGEG, either with the game's address and ekey or
// with a refusal.
void NightrunService::OnEnterResponse(Connection& c, const Frame& f)
{
    using vornserver::LobbyCode;
    using vornserver::LobbyPush;
    using vornserver::LobbyReply;
    const int32_t gid = int32_t(ToInt(f.Field("GID")));
    const int32_t pid = int32_t(ToInt(f.Field("PID")));
    auto game = m_games.find(gid);
    auto it = m_pending.find({gid, pid});
    // An answer counts only from the game's own host and for a join still waiting. A second EGRS
    // for the same pid fails here because the first one removed the entry.
    if (game == m_games.end() || game->second->hostFd != c.fd || it == m_pending.end()) {
        Queue(c, LobbyReply(f, "", LobbyCode(game == m_games.end() ? "ngam" : "ntfn")));
        return;
    }
    Queue(c, LobbyReply(f, ""));
    // Ownership is taken before the erase, which would otherwise destroy the record that is still
    // needed below. The entry goes even if the joiner has disconnected meanwhile.
    std::unique_ptr<PendingJoin> pending = std::move(it->second);
    m_pending.erase(it);
    Connection* joiner = ByFd(pending->fd);
    if (joiner == nullptr)
        return;
    Game& g = *game->second;
    const std::string ids = Line("LID", g.lid) + Line("GID", g.gid);
    const bool allowed = f.Field("ALLOWED") == "1" || f.Field("ALLOWED") == "Y";
    if (!allowed) {
        Frame refusal = LobbyPush("EGEG", ids + Line("PID", pid) + Line("REASON", ToInt(f.Field("REASON"))),
                                  pending->tid);
        // A refusal travels as the same EGEG kind as an admission; the code, replaced after the
        // push is built, is what sets it apart.
        refusal.code = LobbyCode("jden");
        Queue(*joiner, refusal);
        Log("game " + std::to_string(gid) + " refused " + pending->player.name);
        return;
    }
    g.players[pid] = pending->player;
    Queue(*joiner, LobbyPush("EGEG", ids + Line("PID", pid) + Line("HUID", g.hostUid) + Line("EKEY", g.ekey) +
                                         Line("TICKET", "t-" + std::to_string(pid)) + Line("UGID", g.ugid) +
                                         Line("I", g.hostIp) + Line("P", g.port) + Line("INT-IP", g.hostIp) +
                                         Line("INT-PORT", g.intPort),
                             pending->tid));
    Log(pending->player.name + " joins game " + std::to_string(gid) + " as player " + std::to_string(pid));
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counters.joins;
}

// Ends one game together with the joins waiting on it, so that no PendingJoin refers to a missing
// game. An unknown gid is ignored. Pointers and iterators to the game are invalid afterwards.
void NightrunService::RemoveGame(int32_t gid, const char* why)
{
    auto it = m_games.find(gid);
    if (it == m_games.end())
        return;
    Log("game " + std::to_string(gid) + " " + why);
    for (auto p = m_pending.begin(); p != m_pending.end();)
        p = p->first.first == gid ? m_pending.erase(p) : std::next(p);
    m_games.erase(it);
}

// Clears out a departing lobby connection: games it hosts are removed, its seats in other games
// freed and its waiting joins dropped. Records are matched by descriptor, and the system reuses
// descriptor numbers, so this must run before a new connection can receive the same one.
void NightrunService::LeaveGames(Connection& c)
{
    // Hosted games are only noted during the loop, because RemoveGame erases from m_games and
    // would invalidate the iteration.
    std::vector<int32_t> hosted;
    for (auto& [gid, g] : m_games) {
        if (g->hostFd == c.fd) {
            hosted.push_back(gid);
            continue;
        }
        for (auto p = g->players.begin(); p != g->players.end();)
            p = p->second.fd == c.fd ? g->players.erase(p) : std::next(p);
    }
    for (int32_t gid : hosted)
        RemoveGame(gid, "closed: its host left the lobby");
    for (auto p = m_pending.begin(); p != m_pending.end();)
        p = p->second->fd == c.fd ? m_pending.erase(p) : std::next(p);
}

void NightrunService::Echo()
{
    // Handles at most 64 datagrams per call; what remains stays in the socket for the next one. A
    // negative result, an empty non-blocking socket or an error, ends the call early.
    for (int n = 0; n < 64; ++n) {
        uint8_t in[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t got = ::recvfrom(m_echo, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0)
            return;
        auto get32 = [&](size_t at) {
            // Reads a big-endian 32-bit value: the bytes 00 00 00 15 (hexadecimal) give 21. The
            // casts come before the shifts, as a byte of 128 or more shifted by 24 would overflow
            // an int.
            return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) |
                   uint32_t(in[at + 3]);
        };
        // The size test comes first so that get32 reads received bytes only. The length word must
        // equal the datagram's size: 12 header bytes and 9 of body need 21. A datagram over 2048
        // bytes is cut by recvfrom, so its true length no longer matches and it is refused.
        if (got < 12 || get32(0) != Kind("ECHO") || get32(8) != uint32_t(got)) {
            Log("refused a malformed ECHO datagram (" + std::to_string(got) + " bytes)");
            continue;
        }
        Frame request;
        request.kind = Kind("ECHO");
        request.body.assign(reinterpret_cast<const char*>(in + 12), size_t(got - 12));
        while (!request.body.empty() && request.body.back() == '\0')
            request.body.pop_back();
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
        // The reply names the address and port the datagram was seen to come from, which behind an
        // address translator differ from the client's local ones. The port arrives in network byte
        // order, hence ntohs.
        Frame reply = vornserver::LobbyReply(request, "TYPE=1\nIP=" + std::string(ip) + "\nPORT=" +
                                                          std::to_string(ntohs(from.sin_port)) + "\n");
        reply.body.push_back('\0');
        const std::string bytes = vornserver::EncodeFrame(reply);
        ::sendto(m_echo, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
}

} // namespace nrservice

