#pragma once
// The LAN lobby: the lobby without a lobby server. It sits between the lobby code and the lobby
// connection: every lobby request passes through it and is either answered here, with replies and
// pushes built as lobby packets and handed to the lobby's transaction engine as if the server had
// sent them, or forwarded to the real connection. Other machines are reached with small binary
// packets over the LAN broadcast transport. The LAN lobby has lobby id -2 and is listed as "LAN".
//
// LAN game ids are (lanId << 8) | counter, so the host of a game is gid >> 8. Every deadline is a
// signed 32-bit tick difference (the clock's wrap is harmless). Counts read from LAN packets take
// negatives as 0 and are capped by the bytes the packet holds.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "packages/vorn/lan/GmLanTransport.h"
#include "packages/vorn/transport/ServiceConnection.h"

namespace Vorn {

class AttributeCollection;
class AttributeMap;
class FieldPacket;
class GmStreamReader;
class GmStreamWriter;

// What the LAN lobby needs to know of one game of this machine (hosted or joined).
struct LanGameView {
    int32_t lobbyId = 0;
    int32_t gameId = 0;
    int32_t state = 0;      // 5 while active
    int32_t errorState = 0; // 0 without a recorded error
    bool isHost = false;
    int32_t localPid = 0;   // this machine's player in the game (0: none)
    const char* name = "";
    int32_t type = 0;       // 0 "G", 1 "P"
    int32_t capacity[2] = {};  // participants, observers
    int32_t joinedCount[2] = {};
    int32_t joinedPlayers = 0; // players in join state 6
    int32_t playerRecords = 0; // every player record
    const char* hostName = "";
    int64_t hostUserId = 0;
    const char* version = "";
    int32_t joinMode = 0; // the lobby join mode: 0 open, 1 closed to joining, 2 closed
    const AttributeCollection* baseAttributes = nullptr;
    const AttributeCollection* detailAttributes = nullptr;
};

struct LanPlayerView {
    int32_t pid = 0;
    int64_t userId = 0;
    const char* name = "";
    int32_t joinState = 0;
    int32_t playerType = 0; // 0 participant, 1 observer
    const AttributeCollection* attributes = nullptr;
};

// The games the LAN lobby looks at. The default one reads the GameManager of the hub.
class LanGameSource {
public:
    virtual ~LanGameSource() = default;
    virtual bool FindGame(int32_t gameId, LanGameView& out) const = 0;
    // Ids of the games this machine hosts (at most `room`); their count.
    virtual int HostedGames(int32_t* gameIds, int room) const = 0;
    // The players of a game (at most `room`); their count.
    virtual int GetPlayers(int32_t gameId, LanPlayerView* out, int room) const = 0;
    // The port this machine's game links listen on (0: none).
    virtual int32_t GamePort() const = 0;
};

// The GameManager's games as a LAN game source.
const LanGameSource& GameManagerLanSource();

class LanLobby final : public ServiceConnectionListener, public ServiceConnectionSender, public GmLanReceiver {
public:
    static constexpr int32_t kLobbyId = -2;
    static constexpr uint16_t kDefaultBroadcastPort = 9999;
    static constexpr uint32_t kSearchLimitMs = 2000;
    static constexpr uint32_t kDetailsLimitMs = 5000;
    static constexpr uint32_t kEnterLimitMs = 5000;
    static constexpr uint32_t kHostLostLimitMs = 5000;
    static constexpr uint32_t kTransferLimitMs = 1000;
    static constexpr uint32_t kRepeatIntervalMs = 100;
    static constexpr int kRepeats = 10;
    static constexpr int kMaxPlayers = 256;
    // Searches and records other machines can make us keep.
    static constexpr int kMaxSearchRecords = 256;
    static constexpr int kMaxPending = 256;
    enum PendingType : int { kPendingSearch = 0, kPendingDetails = 1, kPendingEnter = 2, kPendingHostLost = 3,
                             kPendingTransfer = 4 };

    LanLobby();
    ~LanLobby() override;
    LanLobby(const LanLobby&) = delete;
    LanLobby& operator=(const LanLobby&) = delete;

    // The placeholders written where the lobby server would give values, and the form of the
    // TICKET made from a lanId. Settings with the defaults "PLAINGAP", "WAVYTULIPBRIDGE",
    // "UDUIVR" and "0x%x"; texts of up to 63 characters. The ticket form must hold exactly one
    // integer conversion (%x, %X, %u, %d or %i, with at most a '0' flag and a two-digit width)
    // and no other '%' but "%%"; false (and nothing changes) otherwise.
    static bool SetSecret(const char* text);
    static bool SetEncryptionKey(const char* text);
    static bool SetUgid(const char* text);
    static bool SetTicketFormat(const char* format);
    static const char* Secret();
    static const char* EncryptionKey();
    static const char* Ugid();
    static const char* TicketFormat();
    static void RestoreDefaultSettings();

    // Where replies go when there is no lobby connection (tests); with a connection its listener.
    void SetUpstream(ServiceConnectionListener* upstream) { m_upstream = upstream; }
    void SetGameSource(const LanGameSource* source) { m_source = source; }
    // The local user's name and id (packets 4 and 12, the EGRQ of a game hosted here).
    void SetLocalUser(const char* name, int64_t userId);
    void SetPlatformName(const char* name);

    // Marks itself started (a second call returns at once with the first result), installs
    // itself as the connection's sender and listener (when given), decides the mode (LAN-only when
    // the connection is absent or not connected) and starts the transport on `port` (on
    // `bindAddress`, 0: any). False when the transport does not start (the connection is left
    // as it was).
    bool LanLobbyStart(ServiceConnection* connection, uint16_t port, uint32_t bindAddress = 0);
    // Undoes the start: the connection gets its listener back and sends to the server again.
    void LanLobbyStop();
    // A lobby request from the lobby code (the body is the packet text).
    void LanLobbyRequest(const RawPacket& request);
    // The transport's idle, one queued reply, the time-outs, then the real connection's idle.
    void LanLobbyIdle(uint32_t now);

    bool Started() const { return m_started; }
    bool LanOnly() const { return m_lanOnly; }
    uint32_t LanId() const { return m_transport.LanId(); }
    int QueuedReplies() const { return int(m_replies.size()); }
    int PendingCount() const { return int(m_pending.size()); }
    bool KnowsGame(int32_t gameId) const { return m_known.count(gameId) != 0; }
    // Game records received so far by the search of that TID (-1: no such search).
    int SearchRecordCount(int32_t tid) const
    {
        auto it = m_searches.find(tid);
        return it != m_searches.end() ? int(it->second.size()) : -1;
    }
    GmLanTransport& Transport() { return m_transport; }

    // ServiceConnectionSender: the connection's sends and updates while installed.
    int OnConnectionSend(const RawPacket& packet) override;
    int OnConnectionUpdate(uint32_t now) override;
    // ServiceConnectionListener: the real connection's events on their way to the engine.
    void OnConnected() override;
    void OnDisconnected() override;
    void OnConnectError(int32_t code) override;
    void OnPacket(const RawPacket& packet) override;
    // GmLanReceiver.
    void OnLanMessage(uint32_t senderLanId, uint32_t senderAddress, const uint8_t* data, int length,
                      bool broadcast) override;

private:
    struct Reply {
        uint32_t kind;
        uint32_t code;
        std::string body;
    };
    struct Pending {
        int type;
        int32_t key;
        uint32_t deadline;
    };
    struct KnownGame {
        int32_t nextPid = 1;
        std::map<int32_t, uint32_t> lanOfPid;
        std::map<uint32_t, int32_t> pidOfLan;
    };
    struct Transfer {
        int32_t candidatePid = 0;
        bool reported = false;
        bool started = false;
        int32_t oldHostPid = 0;
        bool keepHost = false;
        int32_t requestedPid = -1;
        int attempts = 0;
    };

    void Handle(FieldPacket& request);
    void Forward(const RawPacket& request);
    void QueueReply(const FieldPacket& packet, int32_t code);
    void ReplyTo(const FieldPacket& request, uint32_t kind, int32_t code);
    void Broadcast(uint32_t addressee, const GmStreamWriter& writer, const uint8_t* bytes, uint32_t length);
    void AddPending(int type, int32_t key, uint32_t limitMs);
    bool RemovePending(int type, int32_t key);
    void CheckPending(uint32_t now);
    void Expire(const Pending& entry);
    int32_t NextGameId();
    void MakeTicket(uint32_t lanId, char (&out)[64]) const;
    const LanGameSource& Source() const;

    void CreateGame(const FieldPacket& request);
    void Search(const FieldPacket& request);
    void Details(const FieldPacket& request);
    void Enter(const FieldPacket& request);
    void EnterResponse(const FieldPacket& request);
    void LeaveGame(const FieldPacket& request);
    void ForgetPlayer(const FieldPacket& request);
    void RemoveGame(const FieldPacket& request);
    void HostLost(const FieldPacket& request);
    void HostTransfer(const FieldPacket& request);
    void HostTransferReady(const FieldPacket& request);
    void ChooseCandidate(int32_t gameId);
    void BuildJoinRequest(int32_t gameId, const char* name, int64_t userId, bool observer, uint32_t joinerLanId,
                          const AttributeCollection* attributes);
    void BuildGrant(int32_t gameId, bool allowed, int32_t pid, int32_t reason, uint32_t hostAddress, int32_t port,
                    int64_t hostUserId);

    void OnSearchPacket(uint32_t sender, GmStreamReader& reader);
    void OnSearchHit(GmStreamReader& reader);
    void OnDetailsRequest(uint32_t sender, GmStreamReader& reader);
    void OnDetailsReply(GmStreamReader& reader);
    void OnEnterRequest(uint32_t sender, GmStreamReader& reader);
    void OnEnterReply(GmStreamReader& reader);
    void OnGrant(uint32_t address, GmStreamReader& reader);
    void OnLeave(uint32_t sender, GmStreamReader& reader);
    void OnGameRemoved(GmStreamReader& reader);
    void OnHostLostPacket(GmStreamReader& reader);
    void OnHostAlive(GmStreamReader& reader);
    void OnTransferStart(GmStreamReader& reader);
    void OnTransferFinish(uint32_t address, GmStreamReader& reader);

    GmLanTransport m_transport;
    ServiceConnection* m_connection = nullptr;
    ServiceConnectionListener* m_upstream = nullptr;
    const LanGameSource* m_source = nullptr;
    bool m_started = false;
    bool m_startResult = false;
    bool m_lanOnly = true;
    uint8_t m_counter = 0;
    std::string m_localName;
    int64_t m_localUserId = 0;
    std::string m_platform = "PC";
    std::vector<Reply> m_replies;
    std::vector<Pending> m_pending;
    std::map<int32_t, KnownGame> m_known;
    std::map<int32_t, std::vector<std::string>> m_searches; // TID -> GDAT texts
    std::map<int32_t, Transfer> m_transfers;
};

} // namespace Vorn
