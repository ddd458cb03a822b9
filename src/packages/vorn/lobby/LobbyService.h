#pragma once
// The lobby (Corvel) service: the table of the 51 lobby packet kinds, the request encoders with
// their fields in order, the joining of id lists, and the two mappings of lobby reply errors
// (the game browser's and the game manager's). Every encoder resets the packet, sets its kind and
// requires connection state 3; a field that cannot be placed leaves the packet's error set.
#include <cstdint>

#include "packages/vorn/transport/Service.h"

namespace Vorn {

class AttributeCollection;
class FieldPacket;
class GameSetup;
class ServiceHubImpl;

class LobbyService final : public Service {
public:
    static constexpr int kKindCount = 51;
    static constexpr int kIdListCapacity = 256;
    static constexpr int32_t kErrorNotSupported = -112;
    static const char* const kSdkVersion; // "4.3.4.0.0"

    explicit LobbyService(ServiceHubImpl* hub);
    ~LobbyService() override = default;

    TransactorImpl* GetTransactor() const override;
    // The descriptor whose kind is the packet's; null for kind 0xFFFFFFFF or an unregistered kind.
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }
    // The descriptor of a kind ("LDAT"), null when it is not a lobby kind.
    static const TxnDescriptor* Descriptor(uint32_t kind);
    static const TxnDescriptor* DescriptorAt(int index);

    static void EncodeConnect(FieldPacket& p, const char* prod, const char* vers, const char* plat, const char* locale,
                              const char* sdkVersion);
    static void EncodeUser(FieldPacket& p, const char* cid, const char* mac, const char* sku, const char* lkey,
                           const char* name);
    static void EncodeRankList(FieldPacket& p);
    static void EncodeLobbyList(FieldPacket& p, bool favOnly, bool notFull, bool notPrivate, bool notClosed,
                                int32_t minSize, const AttributeCollection* attrFilter, const char* favPlayer,
                                const char* favGame, const char* favPlayerUids, const char* favGameUids);
    static void EncodeGameList(FieldPacket& p, int32_t lid, int32_t type, bool favOnly, bool notFull, bool notPrivate,
                               bool notClosed, int32_t minSize, const AttributeCollection* attrFilter,
                               const char* favPlayer, const char* favGame, int32_t startGid, int32_t count,
                               const char* favPlayerUids, const char* favGameUids);
    static void EncodeGameDataAny(FieldPacket& p);
    static void EncodeGameDataByUid(FieldPacket& p, int64_t uid, int32_t type);
    static void EncodeGameDataByUser(FieldPacket& p, const char* user, int32_t type);
    static void EncodeGameData(FieldPacket& p, int32_t lid, int32_t gid);
    // The join mode letter ("O", "W", "C"; null for another mode).
    static const char* JoinModeLetter(int32_t join);
    static void EncodeUpdateGameSize(FieldPacket& p, int32_t lid, int32_t gid, int32_t join, int32_t maxPlayers,
                                     int32_t maxObservers, int32_t numObservers);
    static void EncodeUpdateGame(FieldPacket& p, int32_t lid, int32_t gid, const char* name,
                                 const AttributeCollection* attrs, int32_t join, const char* rt);
    static void EncodeUpdateGameDetails(FieldPacket& p, int32_t lid, int32_t gid, const AttributeCollection* attrs);
    static void EncodeUpdatePlayer(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid,
                                   const AttributeCollection* attrs, int32_t hmo);
    static void EncodeUpdateBracket(FieldPacket& p, int32_t lid, int32_t gid, bool start);
    // The enter requests: the common fields (EncodeEnterBase), then their own. The "any" form
    // carries -112 (not supported), so it never reaches the lobby. Each returns EncodeEnterBase's
    // result.
    static int EncodeEnterAny(FieldPacket& p, int32_t type, int32_t port, int32_t intPort,
                              const AttributeCollection* attrs, const int64_t* groupIds, int groupCount,
                              int32_t ptype, int64_t groupId);
    static int EncodeEnterByUid(FieldPacket& p, int64_t uid, int32_t type, int32_t port, int32_t intPort,
                                const AttributeCollection* attrs, const int64_t* groupIds, int groupCount,
                                int32_t ptype, int64_t groupId);
    static int EncodeEnterByUser(FieldPacket& p, const char* user, int32_t type, int32_t port, int32_t intPort,
                                 const AttributeCollection* attrs, const int64_t* groupIds, int groupCount,
                                 int32_t ptype, int64_t groupId);
    static int EncodeEnter(FieldPacket& p, int32_t lid, int32_t gid, int32_t port, int32_t intPort,
                           const AttributeCollection* attrs, const int64_t* groupIds, int groupCount, int32_t ptype,
                           int64_t groupId);
    static void EncodeEnterCancel(FieldPacket& p, int32_t lid, int32_t gid);
    static void EncodeEnterResponse(FieldPacket& p, int32_t lid, int32_t gid, bool allowed, int32_t pid,
                                    int32_t reason);
    struct NamedValue {
        const char* name;
        const char* value;
    };
    // "P-" + name (at most 63 characters of key) = value for each pair.
    static void EncodePlayerEntered(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, const NamedValue* pairs,
                                    int count);
    static void EncodePlayerLeft(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid);
    // CGAM from a game's setup and the game port (PORT); the dedicated-server fields follow the
    // GameManager parameters' type (2: SG-PORT and SID, 3: XLSP-PORT and XLSP-NAME). RESERVE-IDS
    // lists each reserved id with its position from 1 ("id-pos", ';'-joined).
    static void EncodeCreateGame(FieldPacket& p, const GameSetup& setup, int32_t port);
    static void EncodeRemoveGameByType(FieldPacket& p, int32_t type);
    static void EncodeRemoveGame(FieldPacket& p, int32_t lid, int32_t gid);
    static void EncodePing(FieldPacket& p);
    // The category's TYPE name (1-6), null for another category.
    static const char* AbuseCategoryName(int32_t category);
    static void EncodeAbuse(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, int32_t category,
                            const char* text);
    // 0, or -1 for an action outside 0-2 (no ACTION written).
    static int EncodeReserve(FieldPacket& p, int32_t lid, int32_t gid, const int64_t* uids, int count,
                             int32_t action, int32_t timeout);
    static void EncodePlayerCount(FieldPacket& p, int32_t lid);
    static void EncodeHostLost(FieldPacket& p, int32_t lid, int32_t gid, int32_t hpid);
    static void EncodeHostAck(FieldPacket& p, int32_t lid, int32_t gid);
    static void EncodeHostTransfer(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, bool keep);
    static void EncodeHostTransferResponse(FieldPacket& p, int32_t lid, int32_t gid, int32_t intPort, int32_t port);
    // QUEUE: the values joined by ',' while they fit in 511 characters (values that do not fit are
    // left out, with every value after them).
    static void EncodeQueueOrder(FieldPacket& p, int32_t lid, int32_t gid, const int32_t* values, int count);
    static void EncodeQueueKick(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, int32_t reason);
    static void EncodeDequeue(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid);
    // The common fields of every enter request: 0, or the participant type when it is neither 0
    // nor 1 (no PTYPE written).
    static int EncodeEnterBase(FieldPacket& p, int32_t port, int32_t intPort, const AttributeCollection* attrs,
                               const int64_t* groupIds, int groupCount, int32_t ptype, int64_t groupId);

    // ';'-joined decimal ids; an item that would bring the length plus one to 256 is dropped with
    // every item after it. The text's length.
    static int JoinIds(const int64_t* ids, int count, char (&out)[kIdListCapacity]);
    // ';'-joined texts, the same limit.
    static int JoinTexts(const char* const* texts, int count, char (&out)[kIdListCapacity]);
    // The RESERVE-IDS text: "id-position" items (positions from 1) joined by ';', the same limit.
    static int JoinReserveIds(const int64_t* ids, int count, char (&out)[kIdListCapacity]);

private:
    static void Begin(FieldPacket& p, const char (&kind)[5]);
    ServiceHubImpl* m_hub;
};

// The four-letter code of a lobby error ('ngam' as 0x6E67616D).
constexpr int32_t LobbyErrorCode(const char (&s)[5])
{
    return int32_t((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                   (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

// The game browser's mapping of a lobby error (codes not listed stay as they are); 'ntfn' and
// 'ngam' also send the ("BRWR", "EVNZ", -303) telemetry record, 15002 and 15003 ("PNOW", "ERRR").
int32_t MapBrowserError(int32_t code);
// The game manager's mapping; -603, -604, -605, -612, -613 and -615 go to telemetry
// ("GMGR", "ERRR") as they come.
int32_t MapGameManagerError(int32_t code);

} // namespace Vorn
