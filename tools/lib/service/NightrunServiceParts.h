#pragma once
// The service's own records of its connections, games and players, shared by the sources that
// serve the account side, the social transactions and the lobby.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/NightrunService.h"
#include "vorn/VornAccountServer.h"
#include "service/ServiceSsl.h"

namespace nrservice {

// Set in the code of every request a client sends, to the account service and to the lobby alike;
// a frame without it is a client's reply (its answer to the service's ping).
constexpr uint32_t kRequestCodeBit = 0x40000000u;

struct NightrunService::Connection {
    int fd = -1;
    uint64_t serial = 0;
    bool lobby = false;
    bool files = false; // an HTTP connection of the file service
    std::string peerIp;
    uint16_t peerPort = 0;
    std::string in, out;
    std::chrono::steady_clock::time_point opened;
    bool loggedInOnce = false; // an account (or lobby) login succeeded on it
    std::chrono::steady_clock::time_point lastHeard;
    std::chrono::steady_clock::time_point lastSent; // the last frame queued to it
    // The account connection's Hello or the lobby connection's CONN was answered: from then on
    // the service pings it when it has sent it nothing for a while.
    bool greeted = false;
    bool closeAfterFlush = false;
    std::unique_ptr<SslServerSession> ssl; // the account service's secure session
    // A request arriving in fragments: its kind, transaction id, announced and received base64.
    uint32_t joinKind = 0;
    uint32_t joinTid = 0;
    size_t joinTotal = 0;
    std::string joinData;
    bool secureCounted = false;
    // Account side: the account logged in, then the persona.
    int64_t account = 0;
    std::string loginKey; // the account login's key, which the lobby login carries
    int64_t persona = 0;
    std::string personaName;
    std::string presenceFlags; // the attribute lines of the last presence set
    // A password of this connection is being checked or hashed: its later frames wait in `held`
    // (and its input) until the answer has gone out.
    bool waiting = false;
    std::vector<vornserver::Frame> held;
    // Lobby side: the persona its login key named.
    int64_t uid = 0;
    std::string name;
};

struct NightrunService::Player {
    int32_t pid = 0;
    int64_t uid = 0;
    std::string name;
    int fd = -1;
};

struct NightrunService::Game {
    int32_t lid = 0;
    int32_t gid = 0;
    std::string name;
    std::string type; // the game type the host gave (TYPE): one game of a type per host
    int hostFd = -1;
    int64_t hostUid = 0;
    std::string hostName;
    std::string hostIp;
    int32_t port = 0;
    int32_t intPort = 0;
    int32_t maxPlayers = 8;
    int32_t nextPid = 1;
    std::string ekey, secret, ugid;
    std::map<int32_t, Player> players;
    // A game matchmaking may offer: its host entered it (a game whose host is not in it yet
    // cannot admit anyone) and a seat is free.
    bool Open() const
    {
        bool hostIn = false;
        for (const auto& [pid, player] : players)
            hostIn = hostIn || player.fd == hostFd;
        return hostIn && int32_t(players.size()) < maxPlayers;
    }
};

// A password on a worker: a login's check or a new account's hash.
struct NightrunService::PasswordJob {
    int fd = -1;
    uint64_t serial = 0;
    vornserver::Frame frame;
    bool add = false; // a new account (else a login)
    bool wantToken = false;
    std::string nuid, password, country, ip;
    PasswordRecord record; // the login's stored password
    int iterations = 0;    // a new account's rounds
    // What the worker found.
    bool ok = false;
    std::string salt, hash;
};

struct NightrunService::PendingJoin {
    int fd = -1;
    uint32_t tid = 0;
    Player player;
};

} // namespace nrservice
