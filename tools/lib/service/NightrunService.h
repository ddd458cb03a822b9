#pragma once
// Our own online service on loopback: the account service (the framed key=value protocol of the
// "fsys", "acct", "pres", "asso", "xmsg", "achi", "rank", "blob" (user content) and "pnow" (quick match) transactions, over SSL 3.0 unless
// plain text is asked for; long packets in fragments both ways) and the lobby (its framed protocol
// on TCP and the UDP ECHO on the same port number), and files (news) over HTTP GET. Accounts, personas, friends, presence,
// messages, achievements, statistics and user content are kept in SQLite so they survive a restart; lobbies,
// games and players live in memory. One thread serves every connection with non-blocking
// sockets; a connection that sends a malformed frame is logged and closed, the rest go on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/DerWriter.h"
#include "service/LoginLimiter.h"
#include "service/ServiceStore.h"

namespace vornserver {
struct Frame;
}

namespace nrservice {

// The ports the client's settings use when none are given.
constexpr uint16_t kDefaultAccountPort = 18940;
constexpr uint16_t kDefaultLobbyPort = 14300;
constexpr uint16_t kDefaultFilePort = 14380; // the HTTP file service (news and other files)

// Reply error codes of the account service.
constexpr int kErrorFieldErrors = 21;    // the reply lists the fields in error
constexpr int kErrorNotLoggedIn = 100;   // a request that needs a logged-in account or persona
constexpr int kErrorBadCredentials = 122; // unknown name, wrong password or unknown token
constexpr int kErrorNameTaken = 160;     // persona or account name in use
constexpr int kErrorUnknownTxn = 199;    // a transaction this service does not serve
// Field errors of a reply 21.
constexpr int kFieldMissing = 1;
constexpr int kFieldInvalid = 2;
constexpr int kFieldTaken = 3;

// The achievements the service knows (the game's, in its order); awards of other names are ignored.
std::vector<std::string> ServiceAchievementNames();

struct ServiceOptions {
    std::string databasePath;                // the SQLite file
    uint16_t accountPort = kDefaultAccountPort; // 0: any free port
    uint16_t lobbyPort = kDefaultLobbyPort;     // 0: any free port (the ECHO port follows it)
    uint16_t filePort = kDefaultFilePort;       // 0: any free port
    // The account service speaks SSL 3.0 with a certificate for `certificateName`, issued by the
    // service's own authority (see AuthorityText); plain text when false.
    bool secure = true;
    std::string certificateName = "accounts.nightrun.test";
    // When set, the authority's settings text is written to this file at start-up.
    std::string authorityFile;
    // When set (a PEM file, as make_net_authorities writes), that authority issues the
    // certificate, under the name `authorityName`, in place of the service's own.
    std::string authorityKeyFile;
    netfmt::CertName authorityName;
    int passwordIterations = 20000;
    // The password hashes run on this many worker threads, never on the serving thread.
    int passwordThreads = 2;
    // Failed logins: after `loginFreeFailures` wrong passwords for one account name, or
    // `addressFreeFailures` failed logins from one address, each further failure locks that name
    // or address out, `loginLockMs` at first, twice as long each time, at most `loginMaxLockMs`.
    int loginFreeFailures = 5;
    int addressFreeFailures = 20;
    int64_t loginLockMs = 1000;
    int64_t loginMaxLockMs = 15 * 60 * 1000;
    size_t frameLimit = 65536;               // a frame above this is malformed
    // A connection silent this long is closed. The clients are told of a 300 s activity time-out:
    // a client drops its connection when it has heard nothing for that long, and it only answers
    // pings, never sends them. So the service pings every greeted connection it has sent nothing
    // for `pingIntervalMs` (the account service's "Ping" transaction, the lobby's PING), and the
    // client's answers keep the connection heard.
    int idleTimeoutMs = 600000;
    int pingIntervalMs = 60000;
    // Connections beyond this many are closed at once (logged), so no client can take every
    // descriptor; a connection whose unsent output grows past `outputLimit` (a client that stops
    // reading) is closed too.
    size_t maxConnections = 2048;
    // A host has at most one game of each type in the lobby (a second is refused as "already in a
    // game", which the client resolves by removing its old one) and at most this many in all.
    size_t maxGamesPerHost = 4;
    size_t outputLimit = size_t(4) << 20;
    // Account-service replies longer than this go out in fragments (the client's packet size);
    // a request the client sent in fragments is joined up to `joinLimit` bytes.
    size_t fragmentSize = 8096;
    size_t joinLimit = size_t(1) << 20;
    // Before its login a connection may join at most this much of a request sent in fragments, and
    // send frames of at most `preLoginFrameLimit` bytes (the client cuts longer requests into
    // pieces of its packet size), so connections that never log in hold little memory.
    size_t preLoginJoinLimit = 16384;
    size_t preLoginFrameLimit = 16384;
    // An account or lobby connection that has not logged in this long after it opened is closed
    // (logged), so connections that never log in do not stay. It is time for a player at the
    // login screen to type (or to read the terms before making an account): the client opens its
    // connection when the login screen asks for the credentials.
    int preLoginTimeoutMs = 120000;
    // One that has not even greeted (the account service's Hello, the lobby's CONN) this long after
    // it opened is closed sooner: the client greets as soon as it is connected (after the secure
    // handshake), so only a connection that is not the game's stays silent that long.
    int greetTimeoutMs = 30000;
    // Each line the service logs (also kept, see LogLines); null: kept only.
    std::function<void(const std::string&)> log;
};

struct ServiceCounters {
    uint64_t connections = 0;
    uint64_t secureSessions = 0; // SSL 3.0 handshakes completed
    uint64_t framesIn = 0;
    uint64_t framesOut = 0;
    uint64_t refused = 0; // connections closed for a malformed frame
    uint64_t logins = 0;
    uint64_t messages = 0;
    uint64_t gamesHosted = 0;
    uint64_t joins = 0;
    uint64_t quickMatches = 0; // quick-match searches answered with a game to join
};

class SslIdentity;
class PasswordWorkers;

class NightrunService {
public:
    explicit NightrunService(ServiceOptions options);
    ~NightrunService();
    NightrunService(const NightrunService&) = delete;
    NightrunService& operator=(const NightrunService&) = delete;

    // Opens the database, binds the ports and starts the serving thread; false (logged) on failure.
    bool Start();
    // Closes every connection and the database; the ports are free after it.
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    uint16_t AccountPort() const { return m_accountPort; }
    uint16_t LobbyPort() const { return m_lobbyPort; }
    uint16_t FilePort() const { return m_filePort; }
    // Publishes a file for HTTP GET at `path` (from '/'; letters, digits and "_-./", no ".."),
    // kept in the database; false for a path outside that form or when not started.
    bool Publish(const std::string& path, const std::string& bytes);
    // The settings text of the authority that issued the account service's certificate (what the
    // client installs to trust it); empty when the service is not secure or not started.
    const std::string& AuthorityText() const { return m_authorityText; }
    ServiceCounters Counters();
    std::vector<std::string> LogLines();

private:
    struct Connection;
    struct Game;
    struct Player;
    struct PendingJoin;
    struct PasswordJob;

    void Run();
    void Accept(int listenFd, int role);
    void OnHttp(Connection& c);
    void Read(Connection& c);
    // Serves the frames held while a password was checked, then the complete frames of the input.
    void ServeFrames(Connection& c);
    // The largest frame the connection may send now.
    size_t FrameLimit(const Connection& c) const;
    void ServeFrame(Connection& c, const vornserver::Frame& f);
    // The password checks and hashes the workers finished: their replies, then the frames their
    // connections sent meanwhile.
    void CompletePasswords();
    void SubmitPassword(Connection& c, std::unique_ptr<PasswordJob> job);
    void FinishPassword(PasswordJob& job);
    int64_t NowMs() const;
    void Flush(Connection& c);
    void Close(int fd);
    void Queue(Connection& c, const vornserver::Frame& frame);
    void Log(const std::string& line);
    void Echo();

    void OnAccountFrame(Connection& c, const vornserver::Frame& f);
    void OnSystem(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnAccount(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnPresence(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnAssociations(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnMessages(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnAchievements(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnRankings(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnPlayNow(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void OnBlobs(Connection& c, const vornserver::Frame& f, const std::string& txn);
    void Reply(Connection& c, const vornserver::Frame& f, const std::string& txn, const std::string& body);
    void ReplyError(Connection& c, const vornserver::Frame& f, const std::string& txn, int code,
                    const std::string& fields = std::string());
    void LoggedIn(Connection& c, const vornserver::Frame& f, int64_t account, bool wantToken);
    void TellPresence(int64_t persona, bool initial, Connection* only);

    void OnLobbyFrame(Connection& c, const vornserver::Frame& f);
    void OnCreateGame(Connection& c, const vornserver::Frame& f);
    void OnEnterGame(Connection& c, const vornserver::Frame& f);
    void OnEnterResponse(Connection& c, const vornserver::Frame& f);
    void RemoveGame(int32_t gid, const char* why);
    void LeaveGames(Connection& c);
    std::string GameData(const Game& g) const;

    Connection* ByFd(int fd);
    Connection* AccountConnectionOf(int64_t persona);
    Connection* LobbyConnectionOf(int64_t uid);

    ServiceOptions m_options;
    ServiceStore m_store;
    std::unique_ptr<SslIdentity> m_identity;
    std::string m_authorityText;
    int m_accountListen = -1;
    int m_lobbyListen = -1;
    int m_echo = -1;
    int m_fileListen = -1;
    uint16_t m_filePort = 0;
    uint16_t m_accountPort = 0;
    uint16_t m_lobbyPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::map<std::string, PersonaRow> m_lobbyKeys;       // persona login key -> persona
    std::map<int64_t, std::set<int64_t>> m_subscribers; // persona -> personas watching it
    std::map<int32_t, std::unique_ptr<Game>> m_games;
    int64_t m_nextSearch = 1; // quick-match session ids
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<PendingJoin>> m_pending; // (gid, pid)
    int32_t m_nextGid = 1;

    std::unique_ptr<PasswordWorkers> m_workers;
    std::map<uint64_t, std::unique_ptr<PasswordJob>> m_passwordJobs; // by ticket
    uint64_t m_nextTicket = 1;
    uint64_t m_nextSerial = 1; // connection serials: a job answers only the connection that asked
    LoginLimiter m_limiter;

    std::mutex m_lock; // counters and log lines
    ServiceCounters m_counters;
    std::vector<std::string> m_log;
};

} // namespace nrservice
