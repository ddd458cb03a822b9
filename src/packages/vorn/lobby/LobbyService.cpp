// Lobby packet kinds, request encoders and error mappings.
#include "packages/vorn/lobby/LobbyService.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/net/NetworkState.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/AttributeCollection.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Builds the lobby's outgoing request packets, looks up packet kinds and maps lobby error codes to
// the numbers callers get. Each encoder starts with Begin, which wipes the packet, and then adds
// its fields in place; the enter-game variants share EncodeEnterBase and add only how the game is
// addressed. Optional values are either left out or sent as empty text, and that choice differs
// from field to field. This table of kinds feeds one shared descriptor table that Descriptor,
// DescriptorAt and FindTransaction search. Its length has to match kKindCount, since a larger
// count would leave null entries for KindOf to read.
constexpr const char* kKinds[LobbyService::kKindCount] = {
    "CONN", "USER", "RLST", "RDAT", "LLST", "LDAT", "GLST", "GDAT", "GDET", "PDAT", "CGAM", "UGAM", "UGDE",
    "UPLA", "UBRA", "EGAM", "EGEG", "ECNL", "EGRQ", "EGRS", "QLEN", "PENT", "PLVT", "RGAM", "PING", "HOMG",
    "HMRQ", "KICK", "GREM", "KGAM", "ABUS", "DISC", "RESV", "KEEP", "HGAM", "GRST", "RCLM", "PCNT", "HLST",
    "HACK", "HXFR", "HTSN", "HTRS", "HTFN", "RSRQ", "RSCL", "QENT", "QLVT", "DQEG", "QKCK", "UQUE"};

// Packs four characters with the first in the highest byte, so "CONN" becomes 0x434F4E4E. The text
// must have at least four characters. Going through uint8_t stops a negative char from spreading
// its sign bits.
uint32_t KindOf(const char* s)
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Entry k describes kKinds[k], so the order of the kinds is also the index order DescriptorAt
// exposes.
struct DescriptorTable {
    TxnDescriptor entries[LobbyService::kKindCount];
    DescriptorTable()
    {
        for (int k = 0; k < LobbyService::kKindCount; ++k)
            entries[k] = TxnDescriptor{PacketKind("lobb"), "", KindOf(kKinds[k])};
    }
};

const DescriptorTable& Table()
{
    // Built once, on the first call, and kept for the rest of the program, so pointers into it
    // handed out by Descriptor and DescriptorAt stay valid.
    static const DescriptorTable table;
    return table;
}

void SetType(FieldPacket& p, int32_t type)
{
    // Any type other than 0 or 1 leaves TYPE out of the packet altogether.
    if (type == 0)
        p.SetString("TYPE", "G");
    else if (type == 1)
        p.SetString("TYPE", "P");
}

// The local IPv4 address the INT-* fields carry; 0 when unknown.
uint32_t LocalAddress()
{
    // A status of -1 is folded into 0, so callers can test the result once and skip their internal
    // address fields.
    const int address = NetworkStatus(NetSel("addr"), 0, nullptr, 0);
    return address == -1 ? 0 : uint32_t(address);
}

void SetDotted(FieldPacket& p, const char* name, uint32_t address)
{
    char text[16];
    IpAddress(address, 0).ToString(text);
    p.SetString(name, text);
}

void WriteFilters(FieldPacket& p, bool favOnly, bool notFull, bool notPrivate, bool notClosed, int32_t minSize,
                  const AttributeCollection* attrFilter)
{
    // The four flags and the minimum size are written even when false or 0; only the attribute
    // filter can be absent.
    p.SetBool("FILTER-FAV-ONLY", favOnly);
    p.SetBool("FILTER-NOT-FULL", notFull);
    p.SetBool("FILTER-NOT-PRIVATE", notPrivate);
    p.SetBool("FILTER-NOT-CLOSED", notClosed);
    p.SetIntField("FILTER-MIN-SIZE", minSize);
    if (attrFilter != nullptr)
        attrFilter->WriteAsFields(p, "FILTER-ATTR-U-", "");
}

// Appends `item` with a separator unless the length plus one would reach the capacity.
bool AppendItem(char (&out)[LobbyService::kIdListCapacity], int& length, const char* item, bool first)
{
    // n includes the separator for every item but the first. The test runs before anything is
    // written, so a refused item leaves the text and length as they were and the list ends on a
    // whole item.
    const int n = int(std::strlen(item)) + (first ? 0 : 1);
    if (length + n + 1 >= LobbyService::kIdListCapacity)
        return false;
    if (!first)
        out[length++] = ';';
    std::memcpy(out + length, item, std::strlen(item));
    length += int(std::strlen(item));
    out[length] = 0;
    return true;
}

} // namespace

const char* const LobbyService::kSdkVersion = "4.3.4.0.0";

// Touching the table here gets it built during construction instead of at the first lookup.
LobbyService::LobbyService(ServiceHubImpl* hub) : m_hub(hub) { (void)Table(); }

TransactorImpl* LobbyService::GetTransactor() const { return m_hub != nullptr ? m_hub->LobbyTransactor() : nullptr; }

const TxnDescriptor* LobbyService::Descriptor(uint32_t kind)
{
    // This value is turned away before the search, so it can never match an entry.
    if (kind == 0xFFFFFFFFu)
        return nullptr;
    for (const TxnDescriptor& d : Table().entries)
        if (d.number == kind)
            return &d;
    return nullptr;
}

const TxnDescriptor* LobbyService::DescriptorAt(int index)
{
    return index >= 0 && index < kKindCount ? &Table().entries[index] : nullptr;
}

// Null for a packet whose kind isn't in the table.
const TxnDescriptor* LobbyService::FindTransaction(const FieldPacket& packet) const { return Descriptor(packet.Kind()); }

void LobbyService::Begin(FieldPacket& p, const char (&kind)[5])
{
    // Reset comes first because it clears what the packet held; encoders therefore add fields and
    // set their own errors only after Begin. The char[5] parameter makes the compiler reject a
    // kind literal that isn't exactly four letters.
    p.Reset();
    p.SetError(0);
    p.SetKind(PacketKind(kind));
    p.SetRequiredState(3);
}

void LobbyService::EncodeConnect(FieldPacket& p, const char* prod, const char* vers, const char* plat,
                                 const char* locale, const char* sdkVersion)
{
    Begin(p, "CONN");
    p.SetString("PROT", "2");
    p.SetString("PROD", prod != nullptr ? prod : "");
    p.SetString("VERS", vers != nullptr ? vers : "");
    // PLAT is the one field dropped when null or empty; the other texts are sent as empty strings
    // instead.
    if (plat != nullptr && plat[0] != 0)
        p.SetString("PLAT", plat);
    p.SetString("LOCALE", locale != nullptr ? locale : "");
    p.SetString("SDKVERSION", sdkVersion != nullptr ? sdkVersion : "");
}

void LobbyService::EncodeUser(FieldPacket& p, const char* cid, const char* mac, const char* sku, const char* lkey,
                              const char* name)
{
    Begin(p, "USER");
    p.SetString("CID", cid != nullptr ? cid : "");
    p.SetString("MAC", mac != nullptr ? mac : "");
    p.SetString("SKU", sku != nullptr ? sku : "");
    p.SetString("LKEY", lkey != nullptr ? lkey : "");
    p.SetString("NAME", name != nullptr ? name : "");
}

void LobbyService::EncodeRankList(FieldPacket& p) { Begin(p, "RLST"); }

void LobbyService::EncodeLobbyList(FieldPacket& p, bool favOnly, bool notFull, bool notPrivate, bool notClosed,
                                   int32_t minSize, const AttributeCollection* attrFilter, const char* favPlayer,
                                   const char* favGame, const char* favPlayerUids, const char* favGameUids)
{
    Begin(p, "LLST");
    WriteFilters(p, favOnly, notFull, notPrivate, notClosed, minSize, attrFilter);
    // A null favourite list goes out as an empty field, so all four keys are present in every
    // request.
    p.SetString("FAV-PLAYER", favPlayer != nullptr ? favPlayer : "");
    p.SetString("FAV-GAME", favGame != nullptr ? favGame : "");
    p.SetString("FAV-PLAYER-UID", favPlayerUids != nullptr ? favPlayerUids : "");
    p.SetString("FAV-GAME-UID", favGameUids != nullptr ? favGameUids : "");
}

void LobbyService::EncodeGameList(FieldPacket& p, int32_t lid, int32_t type, bool favOnly, bool notFull,
                                  bool notPrivate, bool notClosed, int32_t minSize,
                                  const AttributeCollection* attrFilter, const char* favPlayer, const char* favGame,
                                  int32_t startGid, int32_t count, const char* favPlayerUids,
                                  const char* favGameUids)
{
    Begin(p, "GLST");
    p.SetIntField("LID", lid);
    SetType(p, type);
    WriteFilters(p, favOnly, notFull, notPrivate, notClosed, minSize, attrFilter);
    p.SetString("FAV-PLAYER", favPlayer != nullptr ? favPlayer : "");
    p.SetString("FAV-GAME", favGame != nullptr ? favGame : "");
    // A start of 0 or below sends no GID, so the request names no starting game.
    if (startGid > 0)
        p.SetIntField("GID", startGid);
    p.SetIntField("COUNT", count);
    p.SetString("FAV-PLAYER-UID", favPlayerUids != nullptr ? favPlayerUids : "");
    p.SetString("FAV-GAME-UID", favGameUids != nullptr ? favGameUids : "");
}

void LobbyService::EncodeGameDataAny(FieldPacket& p)
{
    Begin(p, "GDAT");
    // Has to follow Begin, which sets the error back to 0.
    p.SetError(kErrorNotSupported);
}

void LobbyService::EncodeGameDataByUid(FieldPacket& p, int64_t uid, int32_t type)
{
    // GDAT comes in several forms that differ in how they name the game: UID here, USER in
    // EncodeGameDataByUser, and the LID and GID pair in EncodeGameData.
    Begin(p, "GDAT");
    p.SetInt64("UID", uid);
    SetType(p, type);
}

void LobbyService::EncodeGameDataByUser(FieldPacket& p, const char* user, int32_t type)
{
    Begin(p, "GDAT");
    p.SetString("USER", user != nullptr ? user : "");
    SetType(p, type);
}

void LobbyService::EncodeGameData(FieldPacket& p, int32_t lid, int32_t gid)
{
    Begin(p, "GDAT");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
}

const char* LobbyService::JoinModeLetter(int32_t join)
{
    // The reverse of LobbyJoinMode for 0, 1 and 2. Reading back is looser, since any letter but
    // 'C' and 'W' becomes 0, while an unknown number gives null here.
    return join == 0 ? "O" : join == 1 ? "W" : join == 2 ? "C" : nullptr;
}

namespace {
void SetJoin(FieldPacket& p, int32_t join)
{
    // An unknown mode leaves JOIN out, so no made-up letter is sent.
    if (const char* letter = LobbyService::JoinModeLetter(join))
        p.SetString("JOIN", letter);
}
} // namespace

void LobbyService::EncodeUpdateGameSize(FieldPacket& p, int32_t lid, int32_t gid, int32_t join, int32_t maxPlayers,
                                        int32_t maxObservers, int32_t numObservers)
{
    // Shares the kind UGAM with EncodeUpdateGame; the fields present tell the two apart, as this
    // one carries sizes and no NAME.
    Begin(p, "UGAM");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    SetJoin(p, join);
    p.SetIntField("MAX-PLAYERS", maxPlayers);
    p.SetIntField("B-maxObservers", maxObservers);
    p.SetIntField("B-numObservers", numObservers);
}

void LobbyService::EncodeUpdateGame(FieldPacket& p, int32_t lid, int32_t gid, const char* name,
                                    const AttributeCollection* attrs, int32_t join, const char* rt)
{
    Begin(p, "UGAM");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    // NAME is always written, so a null name sends an empty one. RT below behaves differently:
    // null omits it, while an empty text is sent.
    p.SetString("NAME", name != nullptr ? name : "");
    if (attrs != nullptr)
        attrs->WriteAsFields(p, "B-U-", "");
    SetJoin(p, join);
    if (rt != nullptr)
        p.SetString("RT", rt);
}

void LobbyService::EncodeUpdateGameDetails(FieldPacket& p, int32_t lid, int32_t gid, const AttributeCollection* attrs)
{
    Begin(p, "UGDE");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    if (attrs != nullptr)
        attrs->WriteAsFields(p, "D-", "");
}

void LobbyService::EncodeUpdatePlayer(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid,
                                      const AttributeCollection* attrs, int32_t hmo)
{
    Begin(p, "UPLA");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PID", pid);
    p.SetIntField("HMO", hmo);
    if (attrs != nullptr)
        attrs->WriteAsFields(p, "P-", "");
}

int LobbyService::EncodeEnterAny(FieldPacket& p, int32_t type, int32_t port, int32_t intPort,
                                 const AttributeCollection* attrs, const int64_t* groupIds, int groupCount,
                                 int32_t ptype, int64_t groupId)
{
    // The shared part runs first because its Begin would wipe the error and type set below. A bad
    // ptype is reported through r, but the remaining fields are still written.
    const int r = EncodeEnterBase(p, port, intPort, attrs, groupIds, groupCount, ptype, groupId);
    p.SetError(kErrorNotSupported);
    SetType(p, type);
    return r;
}

int LobbyService::EncodeEnterByUid(FieldPacket& p, int64_t uid, int32_t type, int32_t port, int32_t intPort,
                                   const AttributeCollection* attrs, const int64_t* groupIds, int groupCount,
                                   int32_t ptype, int64_t groupId)
{
    const int r = EncodeEnterBase(p, port, intPort, attrs, groupIds, groupCount, ptype, groupId);
    // The uid goes out twice, as UID and as R-UID; the latter is the key JoinRequestRecord reads
    // into requestedUid.
    p.SetInt64("UID", uid);
    p.SetInt64("R-UID", uid);
    SetType(p, type);
    return r;
}

int LobbyService::EncodeEnterByUser(FieldPacket& p, const char* user, int32_t type, int32_t port, int32_t intPort,
                                    const AttributeCollection* attrs, const int64_t* groupIds, int groupCount,
                                    int32_t ptype, int64_t groupId)
{
    const int r = EncodeEnterBase(p, port, intPort, attrs, groupIds, groupCount, ptype, groupId);
    // Sent twice like the uid above; JoinRequestRecord picks up R-USER as requestedUser.
    p.SetString("USER", user != nullptr ? user : "");
    p.SetString("R-USER", user != nullptr ? user : "");
    SetType(p, type);
    return r;
}

int LobbyService::EncodeEnter(FieldPacket& p, int32_t lid, int32_t gid, int32_t port, int32_t intPort,
                              const AttributeCollection* attrs, const int64_t* groupIds, int groupCount, int32_t ptype,
                              int64_t groupId)
{
    // LID and GID can only be added after the base call, whose Begin resets the packet.
    const int r = EncodeEnterBase(p, port, intPort, attrs, groupIds, groupCount, ptype, groupId);
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    return r;
}

void LobbyService::EncodePlayerEntered(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, const NamedValue* pairs,
                                       int count)
{
    Begin(p, "PENT");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PID", pid);
    // A null array writes no pairs, whatever the count says. Keys are cut to 63 characters, so two
    // names that agree in their first 61 would end up with the same key.
    for (int i = 0; pairs != nullptr && i < count; ++i) {
        char key[64];
        std::snprintf(key, sizeof(key), "P-%s", pairs[i].name != nullptr ? pairs[i].name : "");
        p.SetString(key, pairs[i].value != nullptr ? pairs[i].value : "");
    }
}

void LobbyService::EncodeRemoveGameByType(FieldPacket& p, int32_t type)
{
    Begin(p, "RGAM");
    SetType(p, type);
}

void LobbyService::EncodeHostTransferResponse(FieldPacket& p, int32_t lid, int32_t gid, int32_t intPort, int32_t port)
{
    Begin(p, "HTRS");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PORT", port);
    // With no known local address both internal fields are left out together, so a port never
    // appears without its address.
    if (const uint32_t local = LocalAddress()) {
        p.SetIntField("INT-PORT", intPort);
        SetDotted(p, "INT-IP", local);
    }
}

void LobbyService::EncodeQueueOrder(FieldPacket& p, int32_t lid, int32_t gid, const int32_t* values, int count)
{
    Begin(p, "UQUE");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    // Without values the packet still carries LID and GID, but no QUEUE field.
    if (values == nullptr || count <= 0)
        return;
    char text[512];
    int length = 0;
    text[0] = 0;
    for (int i = 0; i < count; ++i) {
        char item[16];
        // The comma belongs to the item that follows it, so {4, 9} gives "4,9". The longest item
        // is a comma and 11 characters, which fits in 16 with its terminator.
        const int n = std::snprintf(item, sizeof(item), "%s%d", i > 0 ? "," : "", int(values[i]));
        // Stops before an item that would not leave room for the terminator; the text then ends on
        // a whole number and the remaining values are not sent.
        if (length + n > int(sizeof(text)) - 1)
            break;
        std::memcpy(text + length, item, size_t(n) + 1);
        length += n;
    }
    p.SetString("QUEUE", text);
}

void LobbyService::EncodeUpdateBracket(FieldPacket& p, int32_t lid, int32_t gid, bool start)
{
    Begin(p, "UBRA");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetBool("START", start);
}

void LobbyService::EncodeEnterCancel(FieldPacket& p, int32_t lid, int32_t gid)
{
    Begin(p, "ECNL");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
}

void LobbyService::EncodeEnterResponse(FieldPacket& p, int32_t lid, int32_t gid, bool allowed, int32_t pid,
                                       int32_t reason)
{
    Begin(p, "EGRS");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetBool("ALLOWED", allowed);
    p.SetIntField("PID", pid);
    // A reason accompanies a refusal only; for an allowed player the argument is ignored.
    if (!allowed)
        p.SetIntField("REASON", reason);
}

void LobbyService::EncodePlayerLeft(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid)
{
    Begin(p, "PLVT");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PID", pid);
}

void LobbyService::EncodeRemoveGame(FieldPacket& p, int32_t lid, int32_t gid)
{
    Begin(p, "RGAM");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
}

void LobbyService::EncodePing(FieldPacket& p) { Begin(p, "PING"); }

const char* LobbyService::AbuseCategoryName(int32_t category)
{
    static const char* const kNames[] = {"Language", "Harassment", "Cheating", "Illegal", "General", "Other"};
    // Categories count from 1, so 3 gives "Cheating"; 0 and 7 give null.
    return category >= 1 && category <= 6 ? kNames[category - 1] : nullptr;
}

void LobbyService::EncodeAbuse(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, int32_t category,
                               const char* text)
{
    Begin(p, "ABUS");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    // A pid of 0 leaves PID out, so the report names just the game.
    if (pid != 0)
        p.SetIntField("PID", pid);
    // An unknown category doesn't stop the report; it goes without a TYPE.
    if (const char* name = AbuseCategoryName(category))
        p.SetString("TYPE", name);
    if (text != nullptr && text[0] != 0)
        p.SetString("REASON", text);
}

int LobbyService::EncodeReserve(FieldPacket& p, int32_t lid, int32_t gid, const int64_t* uids, int count,
                                int32_t action, int32_t timeout)
{
    Begin(p, "RESV");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    char ids[kIdListCapacity];
    // Ids that don't fit the buffer are dropped from the end, and the returned length is not
    // looked at.
    JoinIds(uids, count, ids);
    p.SetString("UIDS", ids);
    p.SetIntField("TIMO", timeout);
    static const char* const kActions[] = {"HLD", "REL", "RAL"};
    // Action 0 gives HLD, 1 REL and 2 RAL. On any other value the packet is already filled except
    // for ACTION, so a caller has to check the result before using it.
    if (action < 0 || action > 2)
        return -1;
    p.SetString("ACTION", kActions[action]);
    return 0;
}

void LobbyService::EncodeCreateGame(FieldPacket& p, const GameSetup& s, int32_t port)
{
    Begin(p, "CGAM");
    p.SetIntField("LID", s.GetLobbyId());
    p.SetBool("RESERVE-HOST", s.GetReserveHost());
    p.SetString("NAME", s.GetName());
    p.SetIntField("PORT", port);
    const TitleParameters* title = TitleParameters::Instance();
    // Without title parameters the type counts as 0, and neither of the port and name pairs below
    // is written.
    const int32_t serverType = title != nullptr ? title->GetGameManagerParameters().Get360DedicatedServerType() : 0;
    if (serverType == 2) {
        p.SetIntField("SG-PORT", s.GetSgPort());
        p.SetString("SID", s.GetSid());
    } else if (serverType == 3) {
        p.SetIntField("XLSP-PORT", s.GetXlspPort());
        p.SetString("XLSP-NAME", s.GetXlspName());
    }
    p.SetString("HTTYPE", s.GetHostType() != 0 ? "D" : "A");
    SetType(p, s.GetGameType());
    p.SetIntField("QLEN", s.GetQueueCapacity());
    p.SetBool("DISABLE-AUTO-DEQUEUE", s.GetDisableAutoDequeue());
    p.SetBool("HXFR", s.GetMigratable());
    // Same rule as in the other encoders: both internal fields or neither.
    if (const uint32_t local = LocalAddress()) {
        p.SetIntField("INT-PORT", s.GetGamePort());
        SetDotted(p, "INT-IP", local);
    }
    p.SetIntField("MAX-PLAYERS", s.GetCapacity(0));
    p.SetIntField("B-maxObservers", s.GetCapacity(1));
    // A new game starts with no observers, so this is a constant and not taken from the setup.
    p.SetIntField("B-numObservers", 0);
    if (s.GetHasPassword() != 0)
        p.SetIntField("PASSWORD", 1);
    p.SetString("UGID", s.GetUgid());
    p.SetString("SECRET", s.GetSecret());
    if (s.GetAttributes() != nullptr)
        s.GetAttributes()->WriteAsFields(p, "B-U-", "");
    p.SetString("B-version", s.GetVersion());
    if (s.GetReservedCount() > 0 && s.GetReservedIds() != nullptr) {
        // An item is at most 20 characters of id, '-', 11 of position and the separator.
        const size_t room = size_t(s.GetReservedCount()) * 33 + 1;
        // Sized from the reservation count instead of using kIdListCapacity, so a long list isn't
        // cut the way JoinReserveIds would cut it. Two reservations get 2 * 33 + 1 = 67 bytes.
        char* text = static_cast<char*>(Allocator::AllocKind(room, "CGAM RESERVE-IDS", kAllocTempText));
        if (text != nullptr) {
            size_t length = 0;
            text[0] = 0;
            // Ids 70 and 90 become "70-1;90-2", with positions counted from 1. Because the buffer
            // is sized for the longest items, snprintf never truncates, so its return value is the
            // true advance and room - length can't wrap.
            for (int32_t k = 0; k < s.GetReservedCount(); ++k)
                length += size_t(std::snprintf(text + length, room - length, "%s%" PRId64 "-%d", k > 0 ? ";" : "",
                                               s.GetReservedIds()[k], int(k + 1)));
            p.SetString("RESERVE-IDS", text);
            // SetString comes before the release because it reads from this buffer, and the free
            // names the same allocation kind as the request above.
            Allocator::FreeKind(text, kAllocTempText);
        } else {
            p.SetError(FieldPacket::kErrorNoRoom); // a game without its reservations is not sent
        }
        p.SetIntField("RESERVE-TIMEOUT", s.GetReserveTimeout());
    }
    SetJoin(p, s.GetJoinMode());
    p.SetString("RT", s.GetResetTag());
}

void LobbyService::EncodePlayerCount(FieldPacket& p, int32_t lid)
{
    Begin(p, "PCNT");
    p.SetIntField("LID", lid);
}

void LobbyService::EncodeHostLost(FieldPacket& p, int32_t lid, int32_t gid, int32_t hpid)
{
    Begin(p, "HLST");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("HPID", hpid);
}

void LobbyService::EncodeHostAck(FieldPacket& p, int32_t lid, int32_t gid)
{
    Begin(p, "HACK");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
}

void LobbyService::EncodeHostTransfer(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, bool keep)
{
    Begin(p, "HXFR");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PID", pid);
    p.SetBool("HKEEP", keep);
}

void LobbyService::EncodeQueueKick(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid, int32_t reason)
{
    Begin(p, "QKCK");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PID", pid);
    p.SetIntField("REASON", reason);
}

void LobbyService::EncodeDequeue(FieldPacket& p, int32_t lid, int32_t gid, int32_t pid)
{
    Begin(p, "DQEG");
    p.SetIntField("LID", lid);
    p.SetIntField("GID", gid);
    p.SetIntField("PID", pid);
}

int LobbyService::EncodeEnterBase(FieldPacket& p, int32_t port, int32_t intPort, const AttributeCollection* attrs,
                                  const int64_t* groupIds, int groupCount, int32_t ptype, int64_t groupId)
{
    // The calling encoders add their own keys after this returns, since anything set earlier would
    // be lost here.
    Begin(p, "EGAM");
    if (attrs != nullptr)
        attrs->WriteAsFields(p, "R-U-", "");
    p.SetIntField("PORT", port);
    // The R- names match what JoinRequestRecord looks for. When they are missing, that record
    // makes no peer address.
    if (const uint32_t local = LocalAddress()) {
        p.SetIntField("R-INT-PORT", intPort);
        SetDotted(p, "R-INT-IP", local);
    }
    if (groupIds != nullptr && groupCount > 0) {
        // The count under "GROUP.[]" and the numbered keys belong together: the reader takes the
        // count first and then fetches members by index from 0.
        p.SetIntField("GROUP.[]", groupCount);
        for (int i = 0; i < groupCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "GROUP.%d", i);
            p.SetInt64(name, groupIds[i]);
        }
    }
    // 0 means no group id. A reader sees no difference, as ReadLobbyId gives 0 for a missing key.
    if (groupId != 0)
        p.SetInt64("R-GROUPID", groupId);
    // Kept last so that an unknown ptype, which is never 0 and so doubles as the error result,
    // returns with everything but PTYPE already written.
    if (ptype == 0)
        p.SetString("PTYPE", "P");
    else if (ptype == 1)
        p.SetString("PTYPE", "O");
    else
        return ptype;
    return 0;
}

int LobbyService::JoinIds(const int64_t* ids, int count, char (&out)[kIdListCapacity])
{
    out[0] = 0;
    int length = 0;
    for (int i = 0; ids != nullptr && i < count; ++i) {
        // The longest signed 64-bit number has 20 characters, so an item always fits here.
        char item[24];
        std::snprintf(item, sizeof(item), "%" PRId64, ids[i]);
        // Ids 5 and -7 give "5;-7". When the next id doesn't fit, the loop ends and the returned
        // length covers only the ids that went in, so callers see no error.
        if (!AppendItem(out, length, item, i == 0))
            break;
    }
    return length;
}

int LobbyService::JoinTexts(const char* const* texts, int count, char (&out)[kIdListCapacity])
{
    out[0] = 0;
    int length = 0;
    // A null entry becomes an empty item, which keeps its separator and so the positions of the
    // texts after it.
    for (int i = 0; texts != nullptr && i < count; ++i)
        if (!AppendItem(out, length, texts[i] != nullptr ? texts[i] : "", i == 0))
            break;
    return length;
}

int LobbyService::JoinReserveIds(const int64_t* ids, int count, char (&out)[kIdListCapacity])
{
    out[0] = 0;
    int length = 0;
    for (int i = 0; ids != nullptr && i < count; ++i) {
        char item[40];
        // Adds the position counted from 1, so ids 70 and 90 give "70-1;90-2", the same form
        // EncodeCreateGame writes. The longest item is 20 + 1 + 10 characters, well within the
        // buffer.
        std::snprintf(item, sizeof(item), "%" PRId64 "-%d", ids[i], i + 1);
        if (!AppendItem(out, length, item, i == 0))
            break;
    }
    return length;
}

int32_t MapBrowserError(int32_t code)
{
    // Reporting happens on the incoming code and doesn't change it; these two have no case below,
    // so they are returned as they came.
    if (code == 15002 || code == 15003)
        SendTelemetryNumbers(PacketKind("PNOW"), PacketKind("ERRR"), code);
    // The codes act as case labels, so two of them sharing a value would fail to compile. Several
    // causes fold into one result, and the original code can't be recovered from it.
    switch (code) {
    case LobbyErrorCode("misc"): return -601;
    case LobbyErrorCode("auth"):
    case LobbyErrorCode("bpar"):
    case LobbyErrorCode("nrom"):
    case LobbyErrorCode("prot"):
    case LobbyErrorCode("told"):
    case -100:
    case -103:
    case -104:
    case -105:
    case -109: return -602;
    case LobbyErrorCode("band"): return -208;
    case LobbyErrorCode("ntfn"):
    case LobbyErrorCode("ngam"):
        // Both not-found style codes are reported with the mapped value, -303, not the code that
        // came in.
        SendTelemetryNumbers(PacketKind("BRWR"), PacketKind("EVNZ"), -303);
        return -303;
    default: return code;
    }
}

int32_t MapGameManagerError(int32_t code)
{
    // Tests the code as it came in, so a -603 that the switch makes out of "ngam" isn't reported
    // here, while a -603 passed in is reported and then returned unchanged by the default case.
    if (code == -603 || code == -604 || code == -605 || code == -612 || code == -613 || code == -615)
        SendTelemetryNumbers(PacketKind("GMGR"), PacketKind("ERRR"), code);
    // Not interchangeable with MapBrowserError: "auth" gives -616 here but -602 there, and "ngam"
    // gives -603 instead of -303. A new lobby code needs a decision in both functions, or it
    // passes through as it is.
    switch (code) {
    case LobbyErrorCode("misc"):
    case LobbyErrorCode("lbfl"): return -601;
    case LobbyErrorCode("bbra"):
    case LobbyErrorCode("bpar"):
    case LobbyErrorCode("ingm"):
    case LobbyErrorCode("nhos"):
    case LobbyErrorCode("nrom"):
    case LobbyErrorCode("prot"):
    case LobbyErrorCode("told"):
    case -100:
    case -103:
    case -104:
    case -105:
    case -109: return -602;
    case LobbyErrorCode("ngam"):
    case LobbyErrorCode("ntfn"): return -603;
    case LobbyErrorCode("jden"): return -605;
    case LobbyErrorCode("long"): return -608;
    case LobbyErrorCode("bsec"): return -609;
    case LobbyErrorCode("auth"): return -616;
    case LobbyErrorCode("band"): return -208;
    default: return code;
    }
}

} // namespace Vorn
