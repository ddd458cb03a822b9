#pragma once
// The records lobby replies and pushes are read into before anyone acts on them. Reading never
// fails: a missing key gives the default (0, empty), a text longer than its field is cut. Counts
// the server sends (NUM-LOBBIES, NUM-GAMES, AP) read a negative value as 0 and are capped before
// anything is sized by them; the separated id lists (GROUP, RESERVE-IDS) hold at most as many
// items as their text can.
#include <cstdint>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

class FieldPacket;
class AddressPairPeer;

// Caps of server counts.
constexpr int32_t kMaxLobbyCount = 1024;
constexpr int32_t kMaxGameCount = 4096;
constexpr int32_t kMaxPlayerCount = 256;

// A count field: negative reads as 0, above `cap` as `cap`.
int32_t ReadLobbyCount(const FieldPacket& packet, const char* name, int32_t cap);
// A 64-bit id: up to 63 characters of signed decimal text; 0 when missing or unparsable.
int64_t ReadLobbyId(const FieldPacket& packet, const char* name);
// A reason from its text: 'f' 0, 'r' 1, 'c' 2, 'w' 3 (only when `withWait`), 't' 5, 'q' 9, 'h' 10,
// else the decimal number, 0 for text that is not a number.
int32_t LobbyReason(const char* text, bool withWait);
// The join mode letter: 'C' 2, 'W' 1, otherwise 0.
int32_t LobbyJoinMode(const char* text);

struct LobbyReplyHeader {
    int32_t lid = 0;
    int32_t gid = 0;
    const FieldPacket* packet = nullptr;
    void Read(const FieldPacket& p);
};

struct LobbyInfo {
    int32_t lid = 0;
    char name[128] = {};
    int32_t passing = 0;
    int32_t favoriteGames = 0;
    int32_t favoritePlayers = 0;
    char locale[8] = {};
    int32_t maxGames = 0;
    int32_t numGames = 0;
    void Read(const FieldPacket& p);
};

struct GameListHeader {
    int32_t numGames = 0;
    int32_t lid = 0;
    int32_t lobbyMaxGames = 0;
    int32_t lobbyNumGames = 0;
    void Read(const FieldPacket& p);
};

struct LobbyGameInfo {
    LobbyReplyHeader header;
    char name[128] = {};
    bool typeP = false;
    char hostText[32] = {};
    int32_t port = 0;
    bool hasPassword = false;
    int32_t maxPlayers = 0;
    int32_t activePlayers = 0;
    int32_t maxObservers = 0;
    int32_t numObservers = 0;
    int32_t joiningPlayers = 0;
    int32_t queuedPlayers = 0;
    char hostName[128] = {};
    int64_t hostUid = 0;
    char version[64] = {};
    char bVersion[64] = {};
    bool favorite = false;
    int32_t numFavorites = 0;
    char platform[32] = {};
    char xboxAddress[32] = {};
    int32_t joinMode = 0;
    void Read(const FieldPacket& p);
};

struct LobbyPlayerInfo {
    LobbyReplyHeader header;
    int32_t pid = 0;
    char name[128] = {};
    int64_t uid = 0;
    void Read(const FieldPacket& p);
};

struct GameDetailsRecord {
    LobbyReplyHeader header;
    char ugid[64] = {};
    void Read(const FieldPacket& p);
};

struct QueueStatusRecord {
    LobbyReplyHeader header;
    int32_t reason = 0;
    int32_t position = 0;
    int32_t length = 0;
    void Read(const FieldPacket& p);
};

// The reason of an enter grant (the letters without 'w').
int32_t ReadGrantReason(const FieldPacket& p);

struct CreateGameReply {
    LobbyReplyHeader header;
    int32_t maxPlayers = 0;
    char ugid[64] = {};
    char secret[128] = {};
    int32_t joinMode = 0;
    char ekey[17] = {};
    void Read(const FieldPacket& p);
};

// The host's address as an enter grant and a host-transfer finish give it. Owns its peer address
// (internal INT-IP/INT-PORT first, external I/P second, current address unset).
struct HostAddressRecord {
    LobbyReplyHeader header;
    int64_t hostUid = 0;
    char address[32] = {};
    char platform[32] = {}; // lower case
    int32_t port = 0;
    char xboxAddress[32] = {};
    int64_t hostXuid = 0;
    char internalAddress[32] = {};
    int32_t internalPort = 0;
    AddressPairPeer* peer = nullptr;
    HostAddressRecord() = default;
    ~HostAddressRecord();
    HostAddressRecord(const HostAddressRecord&) = delete;
    HostAddressRecord& operator=(const HostAddressRecord&) = delete;
    void Read(const FieldPacket& p);
};

struct EnterGameGrant : HostAddressRecord {
    int32_t pid = 0;
    char ugid[64] = {};
    char ticket[128] = {};
    char ekey[17] = {};
    int32_t reason = 0;
    void Read(const FieldPacket& p);
};

struct HostTransferFinish : HostAddressRecord {
    int32_t newGid = 0;
    bool keepHost = true;
    int32_t hpid = 0;
    void Read(const FieldPacket& p);
};

struct HostTransferStart {
    LobbyReplyHeader header;
    int32_t hpid = 0;
    char ugid[64] = {};
    char secret[128] = {};
    void Read(const FieldPacket& p);
};

struct PlayerIdRecord {
    LobbyReplyHeader header;
    int32_t pid = 0;
    void Read(const FieldPacket& p);
};

// An enter request pushed to the host.
struct JoinRequestRecord {
    LobbyReplyHeader header;
    int32_t pid = 0;
    int64_t uid = 0;
    char name[128] = {};
    char ticket[128] = {};
    char externalAddress[32] = {};
    int32_t externalPort = 0;
    char internalAddress[32] = {};
    int32_t internalPort = 0;
    AddressPairPeer* peer = nullptr; // only with R-INT-IP
    int64_t xuid = 0;
    int32_t groupCount = 0;
    int64_t requestedXuid = 0;
    int64_t requestedUid = 0;
    char requestedUser[128] = {};
    int64_t groupId = 0;
    bool observer = false;
    JoinRequestRecord() = default;
    ~JoinRequestRecord();
    JoinRequestRecord(const JoinRequestRecord&) = delete;
    JoinRequestRecord& operator=(const JoinRequestRecord&) = delete;
    void Read(const FieldPacket& p);
    // Group member i (GROUP.<i>), 0 outside 0..groupCount-1.
    int64_t GroupMember(int i) const;
};

// A list of 64-bit ids from the SDK allocator.
class LobbyIdList {
public:
    LobbyIdList() = default;
    ~LobbyIdList() { Clear(); }
    LobbyIdList(const LobbyIdList&) = delete;
    LobbyIdList& operator=(const LobbyIdList&) = delete;
    // Items separated by `separator`; count = separators + 1 for a non-empty text. Empty items give
    // no value: the values present fill the places in order and the rest stay 0. 32-bit items are
    // parsed as 32-bit decimal and widened.
    bool Parse(const char* text, char separator, bool thirtyTwoBit);
    void Clear();
    int Count() const { return m_count; }
    int64_t At(int i) const { return i >= 0 && i < m_count ? m_ids[i] : 0; }

private:
    int64_t* m_ids = nullptr;
    int m_count = 0;
};

struct QueueEntryRecord {
    int32_t lid = 0, gid = 0, pid = 0;
    int64_t uid = 0;
    char name[128] = {};
    int64_t groupId = 0;
    LobbyIdList groupMembers;
    void Read(const FieldPacket& p);
};

struct ReserveRequestRecord {
    int32_t lid = 0, gid = 0;
    LobbyIdList reserveIds; // RESERVE, ','-separated
    LobbyIdList cancelIds;  // CANCEL, ';'-separated
    const FieldPacket* packet = nullptr;
    void Read(const FieldPacket& p);
};

struct ReserveCancelRecord {
    int32_t lid = 0, gid = 0;
    LobbyIdList cancelIds;
    const FieldPacket* packet = nullptr;
    void Read(const FieldPacket& p);
};

struct ReservationRecord {
    LobbyReplyHeader header;
    LobbyIdList reservedIds;
    char rt[128] = {};
    int32_t maxGameSize = 0;
    void Read(const FieldPacket& p);
};

} // namespace Vorn
