// Reading lobby replies and pushes into records.
#include "packages/vorn/lobby/LobbyRecords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace Vorn {
namespace {

// Turns the named fields of a FieldPacket into plain records, one Read method per record. The Read
// methods go through a few shared helpers: Text for bounded strings, ReadLobbyId for 64-bit ids,
// ReadLobbyCount for clamped counts and LobbyIdList for separated id lists. Most records first let
// LobbyReplyHeader take LID, GID and a borrowed pointer to the packet, so that pointer is good
// only while the packet lives. Host and join-request records also own a peer address, which is
// destroyed and rebuilt when the record is read again.
template <size_t N>
void Text(const FieldPacket& p, const char* name, char (&out)[N])
{
    p.GetString(name, out, int(N));
}

// Digits with an optional sign; false when there are none or the value overflows.
bool ParseSigned(const char* s, int64_t* out)
{
    // Parsing stops at the first non-digit and ignores what follows, so "12abc" gives 12 while "-"
    // and "abc" fail.
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (*s < '0' || *s > '9')
        return false;
    uint64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const uint64_t next = v * 10u + uint64_t(*s - '0');
        // Unsigned arithmetic wraps, so dividing back exposes a lost high part: at v =
        // 1844674407370955161 a next digit of 6 wraps to 0, and 0 / 10 no longer equals v.
        if (next / 10u != v)
            return false;
        v = next;
    }
    // The negative range reaches one further than the positive, so "-9223372036854775808" passes
    // while the same digits without the sign fail. Negating as unsigned keeps that lowest value
    // free of signed overflow.
    if (v > (negative ? uint64_t(INT64_MAX) + 1u : uint64_t(INT64_MAX)))
        return false;
    *out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

} // namespace

int32_t ReadLobbyCount(const FieldPacket& packet, const char* name, int32_t cap)
{
    const int32_t v = packet.GetInt(name, 0);
    return v < 0 ? 0 : v > cap ? cap : v;
}

int64_t ReadLobbyId(const FieldPacket& packet, const char* name)
{
    // Callers can't tell a real id of 0 from a missing or malformed one; both come back as 0.
    char text[64] = {};
    packet.GetString(name, text, int(sizeof(text)));
    int64_t v = 0;
    return ParseSigned(text, &v) ? v : 0;
}

int32_t LobbyReason(const char* text, bool withWait)
{
    // Only the first letter decides, so longer words starting with it map the same way. Digits and
    // an empty text reach the numeric parse below.
    switch (text[0]) {
    case 'f': return 0;
    case 'r': return 1;
    case 'c': return 2;
    case 'w':
        if (withWait)
            return 3;
        // Without withWait a 'w' text drops to the number parse, which fails on the letter and
        // yields 0.
        break;
    case 't': return 5;
    case 'q': return 9;
    case 'h': return 10;
    default: break;
    }
    int64_t v = 0;
    // The range test comes before the narrowing, so "4294967297" gives 0 instead of wrapping to 1.
    return ParseSigned(text, &v) && v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : 0;
}

int32_t LobbyJoinMode(const char* text) { return text[0] == 'C' ? 2 : text[0] == 'W' ? 1 : 0; }

void LobbyReplyHeader::Read(const FieldPacket& p)
{
    lid = p.GetInt("LID", 0);
    gid = p.GetInt("GID", 0);
    // Borrowed, not copied. JoinRequestRecord::GroupMember reads through this pointer later, so
    // the packet has to outlive such use.
    packet = &p;
}

void LobbyInfo::Read(const FieldPacket& p)
{
    lid = p.GetInt("LID", 0);
    Text(p, "NAME", name);
    passing = p.GetInt("PASSING", 0);
    favoriteGames = p.GetInt("FAVORITE-GAMES", 0);
    favoritePlayers = p.GetInt("FAVORITE-PLAYERS", 0);
    Text(p, "LOCALE", locale);
    // Both game numbers are kept as sent, negatives included, unlike GameListHeader::numGames,
    // which is clamped to 0..kMaxGameCount.
    maxGames = p.GetInt("MAX-GAMES", 0);
    numGames = p.GetInt("NUM-GAMES", 0);
}

void GameListHeader::Read(const FieldPacket& p)
{
    numGames = ReadLobbyCount(p, "NUM-GAMES", kMaxGameCount);
    lid = p.GetInt("LID", 0);
    lobbyMaxGames = p.GetInt("LOBBY-MAX-GAMES", 0);
    lobbyNumGames = p.GetInt("LOBBY-NUM-GAMES", 0);
}

void LobbyGameInfo::Read(const FieldPacket& p)
{
    header.Read(p);
    Text(p, "N", name);
    char type[32] = {};
    Text(p, "TYPE", type);
    typeP = std::strcmp(type, "P") == 0;
    Text(p, "I", hostText);
    port = p.GetInt("P", 0);
    hasPassword = p.GetInt("PW", 0) != 0;
    maxPlayers = p.GetInt("MP", 0);
    activePlayers = ReadLobbyCount(p, "AP", kMaxPlayerCount);
    maxObservers = p.GetInt("B-maxObservers", 0);
    numObservers = p.GetInt("B-numObservers", 0);
    joiningPlayers = p.GetInt("JP", 0);
    queuedPlayers = p.GetInt("QP", 0);
    Text(p, "HN", hostName);
    hostUid = ReadLobbyId(p, "HU");
    Text(p, "V", version);
    Text(p, "B-version", bVersion);
    favorite = p.GetInt("F", 0) != 0;
    numFavorites = p.GetInt("NF", 0);
    Text(p, "PL", platform);
    // The platform text keeps its case here, so the match is on upper case; HostAddressRecord
    // lowers the text first and compares with "xbox".
    if (std::strcmp(platform, "XBOX") == 0)
        std::memcpy(xboxAddress, hostText, sizeof(xboxAddress));
    else
        xboxAddress[0] = 0;
    // Room for a few characters is enough, because LobbyJoinMode looks at the first letter alone.
    char join[4] = {};
    Text(p, "J", join);
    joinMode = LobbyJoinMode(join);
}

void LobbyPlayerInfo::Read(const FieldPacket& p)
{
    header.Read(p);
    pid = p.GetInt("PID", 0);
    Text(p, "NAME", name);
    uid = ReadLobbyId(p, "UID");
}

void GameDetailsRecord::Read(const FieldPacket& p)
{
    header.Read(p);
    // The scratch size limits the id to 36 characters plus the terminator. It starts zeroed and is
    // copied whole, so ugid is terminated and no characters of an earlier, longer id stay visible.
    char scratch[37] = {};
    Text(p, "UGID", scratch);
    std::memcpy(ugid, scratch, sizeof(scratch));
}

void QueueStatusRecord::Read(const FieldPacket& p)
{
    header.Read(p);
    char text[256] = {};
    Text(p, "REASON", text);
    reason = LobbyReason(text, true);
    position = p.GetInt("QPOS", 0);
    length = p.GetInt("QLEN", 0);
}

int32_t ReadGrantReason(const FieldPacket& p)
{
    char text[256] = {};
    Text(p, "REASON", text);
    return LobbyReason(text, false);
}

// A separated list field read whole (its length bounds the scratch text).
static bool ParseListField(const FieldPacket& p, const char* name, char separator, bool thirtyTwoBit, LobbyIdList& out)
{
    // The length is asked for first so the scratch buffer fits the whole field plus a terminator.
    // A missing or empty field counts as success and empties the list; a failed allocation returns
    // false before the list is touched.
    const int n = p.GetStringLength(name);
    if (n <= 0) {
        out.Clear();
        return true;
    }
    char* scratch = static_cast<char*>(Allocator::Alloc(size_t(n) + 1));
    if (scratch == nullptr)
        return false;
    p.GetString(name, scratch, n + 1);
    const bool ok = out.Parse(scratch, separator, thirtyTwoBit);
    Allocator::Free(scratch);
    return ok;
}

void CreateGameReply::Read(const FieldPacket& p)
{
    header.Read(p);
    maxPlayers = p.GetInt("MAX-PLAYERS", 0);
    char scratch[37] = {};
    Text(p, "UGID", scratch);
    std::memcpy(ugid, scratch, sizeof(scratch));
    Text(p, "SECRET", secret);
    char join[4] = {};
    Text(p, "JOIN", join);
    joinMode = LobbyJoinMode(join);
    Text(p, "EKEY", ekey);
}

HostAddressRecord::~HostAddressRecord() { PeerAddress::Destroy(peer); }

void HostAddressRecord::Read(const FieldPacket& p)
{
    header.Read(p);
    // HUID here carries what LobbyGameInfo reads from HU.
    hostUid = ReadLobbyId(p, "HUID");
    Text(p, "I", address);
    Text(p, "PL", platform);
    // Lowering by ASCII range, independent of the C locale, lets the two comparisons below match
    // any letter case.
    for (char& c : platform)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    port = p.GetInt("P", 0);
    // These fields are filled in only some of the branches below, so they are reset first;
    // otherwise a second Read would keep values from the previous packet.
    xboxAddress[0] = internalAddress[0] = 0;
    internalPort = 0;
    hostXuid = 0;
    if (std::strcmp(platform, "xbox") == 0) {
        std::memcpy(xboxAddress, address, sizeof(xboxAddress));
    } else if (std::strcmp(platform, "xbox360") == 0) {
        int64_t v = 0;
        hostXuid = ParseSigned(address, &v) ? v : 0;
    } else {
        Text(p, "INT-IP", internalAddress);
        internalPort = p.GetInt("INT-PORT", 0);
    }
    // The record owns its peer, so the old one goes before the pointer is overwritten. Creation
    // has to follow the branches above, which settle the internal address. The casts keep the low
    // 16 bits of a port, so 70000 would become 4464.
    PeerAddress::Destroy(peer);
    peer = AddressPairPeer::Create(internalAddress, uint16_t(internalPort), address, uint16_t(port));
}

void EnterGameGrant::Read(const FieldPacket& p)
{
    // The base part resets and rebuilds the address and peer; the fields below only add to it.
    HostAddressRecord::Read(p);
    pid = p.GetInt("PID", 0);
    char scratch[37] = {};
    Text(p, "UGID", scratch);
    std::memcpy(ugid, scratch, sizeof(scratch));
    Text(p, "TICKET", ticket);
    Text(p, "EKEY", ekey);
    reason = ReadGrantReason(p);
}

void HostTransferFinish::Read(const FieldPacket& p)
{
    HostAddressRecord::Read(p);
    newGid = p.GetInt("NGID", 0);
    // A missing HKEEP reads as 1, matching the member's default of true; only an explicit 0 clears
    // it.
    keepHost = p.GetInt("HKEEP", 1) != 0;
    hpid = p.GetInt("HPID", 0);
}

void HostTransferStart::Read(const FieldPacket& p)
{
    header.Read(p);
    hpid = p.GetInt("HPID", 0);
    char scratch[37] = {};
    Text(p, "UGID", scratch);
    std::memcpy(ugid, scratch, sizeof(scratch));
    Text(p, "SECRET", secret);
}

void PlayerIdRecord::Read(const FieldPacket& p)
{
    header.Read(p);
    pid = p.GetInt("PID", 0);
}

JoinRequestRecord::~JoinRequestRecord() { PeerAddress::Destroy(peer); }

void JoinRequestRecord::Read(const FieldPacket& p)
{
    header.Read(p);
    pid = p.GetInt("PID", 0);
    uid = ReadLobbyId(p, "UID");
    Text(p, "NAME", name);
    Text(p, "TICKET", ticket);
    Text(p, "IP", externalAddress);
    externalPort = p.GetInt("PORT", 0);
    PeerAddress::Destroy(peer);
    // Unlike in HostAddressRecord, a new peer isn't made for every packet, so the pointer is
    // cleared at once to keep the destructor and the next Read from destroying the old one twice.
    peer = nullptr;
    internalAddress[0] = 0;
    internalPort = 0;
    // Presence of the key decides, not its content: a field that is there but empty still creates
    // a peer.
    if (p.FindField("R-INT-IP") != nullptr) {
        Text(p, "R-INT-IP", internalAddress);
        internalPort = p.GetInt("R-INT-PORT", 0);
        peer = AddressPairPeer::Create(internalAddress, uint16_t(internalPort), externalAddress,
                                       uint16_t(externalPort));
    }
    xuid = ReadLobbyId(p, "XUID");
    // Only the clamped count is stored; the ids stay in the packet until GroupMember asks for
    // them.
    groupCount = ReadLobbyCount(p, "GROUP.[]", kMaxPlayerCount);
    requestedXuid = ReadLobbyId(p, "R-XUID");
    requestedUid = ReadLobbyId(p, "R-UID");
    Text(p, "R-USER", requestedUser);
    groupId = ReadLobbyId(p, "R-GROUPID");
    // One character and a terminator, so the comparison below sees just the first letter of PTYPE.
    char ptype[2] = {};
    Text(p, "PTYPE", ptype);
    observer = std::strcmp(ptype, "O") == 0;
}

int64_t JoinRequestRecord::GroupMember(int i) const
{
    // Covers a record that was never read as well as an index outside the clamped count.
    if (header.packet == nullptr || i < 0 || i >= groupCount)
        return 0;
    // Builds the same "GROUP.<i>" keys, counted from 0, that LobbyService::EncodeEnterBase writes.
    char name[32];
    std::snprintf(name, sizeof(name), "GROUP.%d", i);
    return ReadLobbyId(*header.packet, name);
}

void ReserveRequestRecord::Read(const FieldPacket& p)
{
    lid = p.GetInt("LID", 0);
    gid = p.GetInt("GID", 0);
    // The two lists use different separators, and both wrap their ids to 32 bits.
    ParseListField(p, "RESERVE", ',', true, reserveIds);
    ParseListField(p, "CANCEL", ';', true, cancelIds);
    packet = &p;
}

void ReserveCancelRecord::Read(const FieldPacket& p)
{
    lid = p.GetInt("LID", 0);
    gid = p.GetInt("GID", 0);
    ParseListField(p, "CANCEL", ';', true, cancelIds);
    packet = &p;
}

bool LobbyIdList::Parse(const char* text, char separator, bool thirtyTwoBit)
{
    // Clearing first means a failed allocation below leaves an empty list, not the old ids.
    Clear();
    if (text == nullptr || text[0] == 0)
        return true;
    // "5,,7" has two separators, so three places are made. The zero fill and packed storing then
    // give 5, 7, 0.
    int count = 1;
    for (const char* c = text; *c != 0; ++c)
        count += *c == separator ? 1 : 0;
    m_ids = static_cast<int64_t*>(Allocator::Alloc(sizeof(int64_t) * size_t(count)));
    if (m_ids == nullptr)
        return false;
    std::memset(m_ids, 0, sizeof(int64_t) * size_t(count));
    m_count = count;
    int filled = 0;
    for (const char* c = text; *c != 0 && filled < count;) {
        const char* end = std::strchr(c, separator);
        const size_t n = end != nullptr ? size_t(end - c) : std::strlen(c);
        if (n > 0) {
            char item[32] = {};
            // Long items are cut to 31 characters; the zeroed buffer supplies the terminator.
            std::memcpy(item, c, n < sizeof(item) - 1 ? n : sizeof(item) - 1);
            int64_t v = 0;
            if (ParseSigned(item, &v)) {
                // Keeps the low 32 bits and sign-extends them: 4294967295 becomes -1, and
                // 5000000000 becomes 705032704.
                m_ids[filled++] = thirtyTwoBit ? int64_t(int32_t(uint32_t(uint64_t(v)))) : v;
            }
        }
        if (end == nullptr)
            break;
        c = end + 1;
    }
    return true;
}

void LobbyIdList::Clear()
{
    if (m_ids != nullptr)
        Allocator::Free(m_ids);
    // Resetting both members makes a repeated Clear harmless, which matters because Parse and the
    // destructor both call it.
    m_ids = nullptr;
    m_count = 0;
}

void QueueEntryRecord::Read(const FieldPacket& p)
{
    lid = p.GetInt("LID", 0);
    gid = p.GetInt("GID", 0);
    pid = p.GetInt("PID", 0);
    uid = ReadLobbyId(p, "UID");
    Text(p, "NAME", name);
    groupId = ReadLobbyId(p, "R-GROUPID");
    // GROUP is read last because the early returns below would skip any field placed after it.
    const int n = p.GetStringLength("GROUP");
    if (n <= 0) {
        groupMembers.Clear();
        return;
    }
    char* scratch = static_cast<char*>(Allocator::Alloc(size_t(n) + 1));
    if (scratch == nullptr)
        return;
    p.GetString("GROUP", scratch, n + 1);
    groupMembers.Parse(scratch, ',', true);
    Allocator::Free(scratch);
}

void ReservationRecord::Read(const FieldPacket& p)
{
    header.Read(p);
    const int n = p.GetStringLength("RESERVE-IDS");
    if (n > 0) {
        char* scratch = static_cast<char*>(Allocator::Alloc(size_t(n) + 1));
        if (scratch != nullptr) {
            p.GetString("RESERVE-IDS", scratch, n + 1);
            // These ids keep all 64 bits, unlike the group members of QueueEntryRecord.
            reservedIds.Parse(scratch, ',', false);
            Allocator::Free(scratch);
        }
    } else {
        reservedIds.Clear();
    }
    Text(p, "RT", rt);
    maxGameSize = p.GetInt("B-maxGameSize", 0);
}

} // namespace Vorn
