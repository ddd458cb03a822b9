// The LAN lobby: lobby requests answered locally and over the LAN broadcast transport.
#include "packages/vorn/lan/LanLobby.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/IpAddress.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {
namespace {

// LAN packet types (byte 0 is the type + 128).
enum : int {
    // These numbers travel between machines, so a change to an existing value stops a machine from
    // understanding the others. New types belong at the end. The first byte of a search is 128 and
    // that of a finished transfer is 140; OnLanMessage takes the 128 off again.
    kLanSearch = 0, kLanSearchHit = 1, kLanDetailsRequest = 2, kLanDetailsReply = 3, kLanEnterRequest = 4,
    kLanEnterReply = 5, kLanGrant = 6, kLanLeave = 7, kLanGameRemoved = 8, kLanHostLost = 9, kLanHostAlive = 10,
    kLanTransferStart = 11, kLanTransferFinish = 12
};

// The room includes the closing zero, so a setting holds at most 63 characters.
constexpr int kSettingRoom = 64;
struct LanSettings {
    char secret[kSettingRoom] = "PLAINGAP";
    char ekey[kSettingRoom] = "WAVYTULIPBRIDGE";
    char ugid[kSettingRoom] = "UDUIVR";
    char ticket[kSettingRoom] = "0x%x";
};
// One copy serves every LanLobby of the process. The secret, key and UGID in pushed packets come
// from this copy and not from the LAN messages, so two machines hand out the same values only when
// both are set alike.
LanSettings gSettings;

bool CopySetting(char (&to)[kSettingRoom], const char* text)
{
    // Too long or null text is refused before anything is written, so a failed call leaves the old
    // setting whole. The test uses >= because a text of exactly 64 characters would leave no room
    // for the zero.
    if (text == nullptr || std::strlen(text) >= size_t(kSettingRoom))
        return false;
    std::memcpy(to, text, std::strlen(text) + 1);
    return true;
}

// One integer conversion and no other '%' but "%%": the form cannot read arguments it is not given.
bool ValidTicketFormat(const char* f)
{
    // Walks the text once and counts conversions. "0x%x" passes with one: the leading "0x" is
    // plain text and "%x" counts. "%x%x" counts two and is refused, as is a form with none.
    int conversions = 0;
    for (const char* c = f; *c != 0; ++c) {
        if (*c != '%')
            continue;
        // After a '%' that ends the text this stands on the closing zero, which matches no test
        // below, so the function returns false before the loop could step past the end.
        ++c;
        if (*c == '%')
            continue;
        if (*c == '0')
            ++c;
        // At most two width digits are taken after an optional 0, which bounds the padding. "%08x"
        // is accepted; in "%100x" the third digit stands where the letter must be, so it is
        // refused.
        for (int digits = 0; digits < 2 && *c >= '0' && *c <= '9'; ++digits)
            ++c;
        if (*c == 'x' || *c == 'X' || *c == 'u' || *c == 'd' || *c == 'i')
            ++conversions;
        else
            return false;
    }
    return conversions == 1;
}

// The inverse of NextGameId: the id 0x123405 belongs to the machine with LAN id 0x1234. The cast
// to unsigned comes first so that a game id with its top bit set is not shifted as a negative
// number.
uint32_t HostOf(int32_t gameId) { return uint32_t(gameId) >> 8; }

// Counts go over the wire as 16 bits. Out-of-range values stick at the ends instead of wrapping:
// -3 becomes 0 and 70000 becomes 65535.
uint16_t Clamp16(int32_t v) { return v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : uint16_t(v)); }

// Any mode other than 1 and 2 reads as open, "O", including values a remote machine sent that have
// no meaning here.
const char* JoinLetter(int32_t joinMode) { return joinMode == 1 ? "W" : (joinMode == 2 ? "C" : "O"); }

void DottedAddress(uint32_t address, char (&out)[16]) { IpAddress(address, 0).ToString(out); }

struct MapDeleter {
    void operator()(AttributeMap* m) const { delete m; }
};
using MapPtr = std::unique_ptr<AttributeMap, MapDeleter>;

// The result may be empty. FieldsWithPrefix passes an empty one on, and WriteMap and MapAsFields
// accept null for that reason.
MapPtr NewMap() { return MapPtr(CreateAttributeMap(127, kGmAttributeRoom, kGmAttributeRoom)); }

// The fields of a request that start with `prefix`, decoded, as a map.
MapPtr FieldsWithPrefix(const FieldPacket& request, const char* prefix)
{
    MapPtr map = NewMap();
    if (map == nullptr)
        return map;
    const ListReader fields(request, prefix, "");
    AttributeCollection::Position position = fields.First();
    char key[ListReader::kKeySize + 1];
    char value[ListReader::kKeySize + 1];
    while (fields.Next(position, key, int(sizeof(key))))
        if (fields.GetString(key, value, int(sizeof(value))))
            map->SetString(key, value);
    return map;
}

// A missing map still takes one zero byte. The readers expect attributes at this place in every
// message, so writing nothing would shift all that follows.
void WriteMap(GmStreamWriter& w, const AttributeCollection* map)
{
    if (map != nullptr)
        WriteGmAttributes(w, *map);
    else
        w.WriteInt8(0);
}

// Every pair of the map as a field: prefix + key = value.
void MapAsFields(FieldPacket& p, const AttributeMap* map, const char* prefix)
{
    // The name buffer leaves 16 bytes beyond the key for the prefix and the zero. The prefixes in
    // use, such as "B-U-", are far shorter; snprintf would cut a longer one rather than overrun.
    if (map == nullptr)
        return;
    AttributeCollection::Position position = map->First();
    char key[kGmAttributeRoom + 1];
    char name[kGmAttributeRoom + 16];
    while (map->Next(position, key, int(sizeof(key)))) {
        const char* value = map->GetValue(key);
        std::snprintf(name, sizeof(name), "%s%s", prefix, key);
        p.SetString(name, value != nullptr ? value : "");
    }
}

// The order and widths here are the wire layout that ReadDescription reads back, so both must
// change together. Search hits and details replies share it. Null texts are sent as empty ones to
// keep every field in place.
void WriteDescription(GmStreamWriter& w, const LanGameView& g)
{
    w.WriteInt32(g.gameId);
    w.WriteString(g.name != nullptr ? g.name : "");
    w.WriteInt8(int8_t(g.type));
    w.WriteUInt16(Clamp16(g.capacity[0]));
    w.WriteUInt16(Clamp16(g.joinedCount[0]));
    w.WriteUInt16(Clamp16(g.capacity[1]));
    w.WriteUInt16(Clamp16(g.joinedCount[1]));
    w.WriteUInt16(g.type == 0 ? 6001 : (g.type == 1 ? 6002 : 0));
    w.WriteUInt16(Clamp16(g.joinedPlayers));
    w.WriteUInt16(Clamp16(g.playerRecords));
    w.WriteString(g.hostName != nullptr ? g.hostName : "");
    w.WriteInt64(g.hostUserId);
    w.WriteString(g.version != nullptr ? g.version : "");
    w.WriteInt8(int8_t(g.joinMode));
    WriteMap(w, g.baseAttributes);
}

// Reads a game description into a GDAT record (the TID first). The game id, or 0 when the bytes
// end early.
int32_t ReadDescription(GmStreamReader& r, FieldPacket& gdat, uint32_t tid)
{
    // All reads are made first and the error is tested once after them, so each variable starts at
    // zero and gdat is untouched when the bytes run out. A result of 0 can also be a real id of 0,
    // so callers look at r.Error() as well.
    int32_t gid = 0;
    char name[129] = {};
    int8_t type = 0;
    uint16_t mp = 0, ap = 0, mo = 0, no = 0, port = 0, joined = 0, records = 0;
    char host[129] = {};
    int64_t huid = 0;
    char version[65] = {};
    int8_t join = 0;
    r.ReadInt32(gid);
    r.ReadString(name, 128);
    r.ReadInt8(type);
    r.ReadUInt16(mp);
    r.ReadUInt16(ap);
    r.ReadUInt16(mo);
    r.ReadUInt16(no);
    r.ReadUInt16(port);
    r.ReadUInt16(joined);
    r.ReadUInt16(records);
    r.ReadString(host, 128);
    r.ReadInt64(huid);
    r.ReadString(version, 64);
    r.ReadInt8(join);
    MapPtr attributes = NewMap();
    ReadGmAttributes(r, attributes.get());
    if (r.Error() != 0)
        return 0;
    gdat.Reset();
    gdat.SetKind(PacketKind("GDAT"));
    if (tid != 0)
        gdat.SetIntField("TID", int32_t(tid));
    gdat.SetIntField("LID", LanLobby::kLobbyId);
    gdat.SetIntField("GID", gid);
    gdat.SetString("N", name);
    if (type == 0)
        gdat.SetString("TYPE", "G");
    else if (type == 1)
        gdat.SetString("TYPE", "P");
    gdat.SetIntField("MP", mp);
    gdat.SetIntField("AP", ap);
    // Players who have a record but have not finished joining: 5 records with 3 joined give 2. The
    // two counts come from another machine, so a difference below zero is shown as 0.
    gdat.SetIntField("JP", int32_t(records) - int32_t(joined) > 0 ? int32_t(records) - int32_t(joined) : 0);
    gdat.SetIntField("B-maxObservers", mo);
    gdat.SetIntField("B-numObservers", no);
    gdat.SetString("HN", host);
    gdat.SetInt64("HU", huid);
    gdat.SetString("B-version", version);
    gdat.SetString("J", JoinLetter(join));
    MapAsFields(gdat, attributes.get(), "B-U-");
    return gid;
}

// Flattens a packet to an owned string. The length from SendBody counts one closing byte that the
// string leaves out. The body may lie in the temporary buffer, so the text is copied before that
// buffer is freed.
std::string PacketText(const FieldPacket& p)
{
    char* flat = nullptr;
    uint32_t length = 0;
    const char* body = p.SendBody(&flat, &length);
    std::string text = body != nullptr && length > 0 ? std::string(body, length - 1) : std::string();
    if (flat != nullptr)
        Allocator::FreeKind(flat, kAllocTempText);
    return text;
}

int32_t TidOf(const FieldPacket& request) { return request.GetInt("TID", 0); }

// A reply or push of that kind; the request's TID and ID when given.
void Begin(FieldPacket& p, uint32_t kind, const FieldPacket* request)
{
    // A TID of 0 counts as absent and is not echoed. Handlers that answer a LAN message have no
    // request at hand, so they pass null and set the TID from the wire themselves.
    p.Reset();
    p.SetKind(kind);
    if (request == nullptr)
        return;
    const int32_t tid = TidOf(*request);
    if (tid != 0)
        p.SetIntField("TID", tid);
    char id[128];
    if (request->GetString("ID", id, int(sizeof(id))))
        p.SetString("ID", id);
}

// Answers the lobby's questions about games from the GameManager. It keeps no state and looks the
// manager up on each call, so it reports no games while there is no hub or manager. Views carry
// pointers to names and attributes obtained from the game, so use them at once and do not store
// them.
class GameManagerSource final : public LanGameSource {
public:
    bool FindGame(int32_t gameId, LanGameView& out) const override
    {
        const GameManagerHostedGame* g = Game(gameId);
        if (g == nullptr)
            return false;
        out = LanGameView{};
        out.lobbyId = g->GetLobbyId();
        out.gameId = g->GetGameId();
        out.state = g->GetState();
        out.errorState = g->GetErrorState();
        out.isHost = g->IsHost();
        out.localPid = g->GetLocalPlayerId();
        out.name = g->GetName();
        out.type = g->GetGameType();
        // Index 0 holds the participants, sent as MP and AP in a GDAT, and index 1 the observers.
        for (int k = 0; k < 2; ++k) {
            out.capacity[k] = g->GetCapacity(k);
            out.joinedCount[k] = g->GetJoinedCount(k);
        }
        // Every player record counts here, joined or not, while joinedPlayers counts just those in
        // state kJoined. ReadDescription takes the difference on the far side.
        out.playerRecords = g->GetPlayerCount();
        for (int k = 0; k < g->GetPlayerCount(); ++k)
            if (GameManagerPlayer* p = g->GetPlayer(k); p != nullptr && p->GetJoinState() == GameManagerPlayer::kJoined)
                ++out.joinedPlayers;
        // The host may have no player record; the name is then empty and the user id comes from
        // the game itself.
        const GameManagerPlayer* host = g->GetHostPlayer();
        out.hostName = host != nullptr ? host->GetName() : "";
        out.hostUserId = host != nullptr ? host->GetUserId() : g->GetHostUserId();
        out.version = g->Setup().GetVersion();
        out.joinMode = g->JoinMode();
        out.baseAttributes = g->GetBaseAttributes();
        out.detailAttributes = g->GetDetailedAttributes();
        return true;
    }
    int HostedGames(int32_t* gameIds, int room) const override
    {
        // Reports at most one game, and only when it lives in the LAN lobby. A game hosted through
        // the lobby server must not show up in LAN searches.
        const GameManager* gm = Manager();
        const GameManagerHostedGame* g = gm != nullptr ? gm->GetHostedGame() : nullptr;
        if (g == nullptr || room < 1 || g->GetLobbyId() != LanLobby::kLobbyId)
            return 0;
        gameIds[0] = g->GetGameId();
        return 1;
    }
    int GetPlayers(int32_t gameId, LanPlayerView* out, int room) const override
    {
        const GameManagerHostedGame* g = Game(gameId);
        if (g == nullptr)
            return 0;
        // Empty slots are skipped, so the result can be smaller than the player count. Callers
        // must go by the returned number, and they shrink their vectors to it.
        int n = 0;
        for (int k = 0; k < g->GetPlayerCount() && n < room; ++k) {
            const GameManagerPlayer* p = g->GetPlayer(k);
            if (p == nullptr)
                continue;
            LanPlayerView& v = out[n++];
            v.pid = p->GetPid();
            v.userId = p->GetUserId();
            v.name = p->GetName();
            v.joinState = p->GetJoinState();
            v.playerType = p->GetPlayerType();
            v.attributes = p->GetAttributes();
        }
        return n;
    }
    int32_t GamePort() const override
    {
        const GameManager* gm = Manager();
        return gm != nullptr ? gm->GetGamePort() : 0;
    }

private:
    static GameManager* Manager()
    {
        ServiceHubImpl* hub = GetServiceHub();
        return hub != nullptr ? static_cast<GameManager*>(hub->GetManager(ServiceHubImpl::kGameManager)) : nullptr;
    }
    static const GameManagerHostedGame* Game(int32_t gameId)
    {
        const GameManager* gm = Manager();
        return gm != nullptr ? gm->FindGame(LanLobby::kLobbyId, gameId) : nullptr;
    }
};

} // namespace

const LanGameSource& GameManagerLanSource()
{
    static const GameManagerSource source;
    return source;
}

// ---- settings ----

bool LanLobby::SetSecret(const char* text) { return CopySetting(gSettings.secret, text); }
bool LanLobby::SetEncryptionKey(const char* text) { return CopySetting(gSettings.ekey, text); }
bool LanLobby::SetUgid(const char* text) { return CopySetting(gSettings.ugid, text); }
bool LanLobby::SetTicketFormat(const char* format)
{
    // The form is checked before it is stored, because MakeTicket hands it to snprintf with a
    // single integer argument. Null is caught first, since the check reads through the pointer.
    if (format == nullptr || !ValidTicketFormat(format))
        return false;
    return CopySetting(gSettings.ticket, format);
}
// The getters return pointers into gSettings, so a later setter or RestoreDefaultSettings changes
// the text behind a pointer that was kept.
const char* LanLobby::Secret() { return gSettings.secret; }
const char* LanLobby::EncryptionKey() { return gSettings.ekey; }
const char* LanLobby::Ugid() { return gSettings.ugid; }
const char* LanLobby::TicketFormat() { return gSettings.ticket; }
void LanLobby::RestoreDefaultSettings() { gSettings = LanSettings{}; }

// ---- life ----

LanLobby::LanLobby() = default;

// The connection holds plain pointers to this object as listener and sender, so they must be taken
// back before the object goes.
LanLobby::~LanLobby() { LanLobbyStop(); }

void LanLobby::SetLocalUser(const char* name, int64_t userId)
{
    m_localName = name != nullptr ? name : "";
    m_localUserId = userId;
}

void LanLobby::SetPlatformName(const char* name) { m_platform = name != nullptr ? name : ""; }

// Without a source of its own the lobby asks the shared game manager source.
const LanGameSource& LanLobby::Source() const { return m_source != nullptr ? *m_source : GameManagerLanSource(); }

bool LanLobby::LanLobbyStart(ServiceConnection* connection, uint16_t port, uint32_t bindAddress)
{
    // Only the first call does anything. Later calls return its result and ignore their arguments,
    // which StartLanLobby relies on. LanLobbyStop leaves the flag set, so a stopped lobby does not
    // start again through this call.
    if (m_started)
        return m_startResult;
    m_started = true;
    m_connection = connection;
    if (connection != nullptr) {
        // The former listener is kept so that packets can be passed on to it. If this object is
        // already the listener it must not store itself, or OnPacket would call itself without
        // end.
        if (connection->Listener() != this)
            m_upstream = connection->Listener();
        connection->SetListener(this);
        connection->SetSender(this);
    }
    // Decided once, here. With no connected server every request is handled locally; otherwise
    // LanLobbyRequest sorts them by lobby id.
    m_lanOnly = connection == nullptr || !connection->IsConnected();
    m_startResult = m_transport.GmLanStart(port, this, bindAddress);
    if (!m_startResult) {
        // Nothing is taken over when the transport cannot start.
        LanLobbyStop();
        return false;
    }
    Logf("LAN lobby: started on port %u as 0x%x (%s)\n", unsigned(port), m_transport.LanId(),
         m_lanOnly ? "LAN only" : "with the lobby server");
    return m_startResult;
}

void LanLobby::LanLobbyStop()
{
    // Gives back only what still points to this object, so a sender or listener set by someone
    // else since then stays. Clearing m_connection makes a second call leave the connection alone.
    if (m_connection != nullptr) {
        if (m_connection->Sender() == this)
            m_connection->SetSender(nullptr);
        if (m_connection->Listener() == this)
            m_connection->SetListener(m_upstream);
        m_connection = nullptr;
    }
    m_transport.GmLanStop();
}

// ---- the connection's side ----

int LanLobby::OnConnectionSend(const RawPacket& packet)
{
    // As the connection's sender, the lobby gets outgoing requests here and either answers them or
    // sends them on with SendToServer. The result is 0 in both cases; failures reach the caller as
    // reply packets.
    LanLobbyRequest(packet);
    return 0;
}

// The connection's update drives the whole lobby: LanLobbyIdle does the LAN work and then calls
// UpdateServer, so the server side is still served.
int LanLobby::OnConnectionUpdate(uint32_t now)
{
    LanLobbyIdle(now);
    return 0;
}

void LanLobby::OnConnected()
{
    if (m_upstream != nullptr)
        m_upstream->OnConnected();
}

void LanLobby::OnDisconnected()
{
    if (m_upstream != nullptr)
        m_upstream->OnDisconnected();
}

void LanLobby::OnConnectError(int32_t code)
{
    if (m_upstream != nullptr)
        m_upstream->OnConnectError(code);
}

void LanLobby::OnPacket(const RawPacket& packet)
{
    if (m_upstream == nullptr)
        return;
    // Only a successful lobby list is rewritten. Everything else, failed lists included, goes to
    // the former listener as it came.
    if (packet.kind != PacketKind("LLST") || packet.code != 0) {
        m_upstream->OnPacket(packet);
        return;
    }
    // The server's lobby list gains the LAN lobby.
    std::string text(packet.body != nullptr ? packet.body : "", packet.body != nullptr ? packet.length : 0);
    // The body may hold zero bytes before its stated length or lack one at the end. The text is
    // cut at the first zero and given exactly one, and the length passed on leaves that one out.
    text.resize(std::strlen(text.c_str()));
    text.push_back(0);
    FieldPacket received;
    received.SetReceivedBody(text.data(), uint32_t(text.size() - 1));
    FieldPacket copy;
    Begin(copy, packet.kind, nullptr);
    copy.AppendRaw(received.Text(), received.Length());
    int32_t lobbies = received.GetInt("NUM-LOBBIES", 0);
    // The count comes from the server, so it is held between 0 and 1048576 before one is added: 3
    // becomes 4, and a negative or huge number cannot overflow.
    lobbies = lobbies < 0 ? 0 : (lobbies > (1 << 20) ? (1 << 20) : lobbies);
    copy.SetIntField("NUM-LOBBIES", lobbies + 1);
    std::string body = PacketText(copy);
    RawPacket raw = packet;
    raw.body = body.c_str();
    raw.length = uint32_t(body.size());
    m_upstream->OnPacket(raw);
    FieldPacket ldat;
    // The extra lobby record carries the TID and ID of the server's list. It is queued, so it
    // arrives on a later idle step, after the list that was passed on directly above.
    Begin(ldat, PacketKind("LDAT"), &received);
    ldat.SetString("NAME", "LAN");
    ldat.SetIntField("LID", kLobbyId);
    QueueReply(ldat, 0);
}

// ---- requests ----

void LanLobby::LanLobbyRequest(const RawPacket& request)
{
    // The same trimming as in OnPacket: cut at the first zero, then end with exactly one.
    std::string text(request.body != nullptr ? request.body : "", request.body != nullptr ? request.length : 0);
    text.resize(std::strlen(text.c_str()));
    text.push_back(0);
    FieldPacket p;
    p.SetReceivedBody(text.data(), uint32_t(text.size() - 1));
    p.SetKind(request.kind);
    p.SetCode(request.code);
    // With a server behind the connection, just the requests that name the LAN lobby stay here.
    // The untouched packet is forwarded, not the parsed copy.
    if (!m_lanOnly && p.GetInt("LID", 0) != kLobbyId) {
        Forward(request);
        return;
    }
    Handle(p);
}

void LanLobby::Forward(const RawPacket& request)
{
    // Without a connection the request is dropped and no reply is queued.
    if (m_connection != nullptr)
        m_connection->SendToServer(request);
}

void LanLobby::Handle(FieldPacket& request)
{
    const uint32_t kind = request.Kind();
    // Kinds with a fixed outcome are settled by three tables before the switch. The tables are
    // tested first, so a kind that gets a real handler must be taken out of its table or its case
    // is never reached.
    static constexpr uint32_t kNotSupported[] = {PacketKind("ABUS"), PacketKind("HGAM"), PacketKind("HMRQ"),
                                                 PacketKind("HOMG"), PacketKind("KEEP"), PacketKind("PCNT"),
                                                 PacketKind("RESV"), PacketKind("RLST")};
    static constexpr uint32_t kPlainReply[] = {PacketKind("CONN"), PacketKind("DISC"), PacketKind("UBRA"),
                                               PacketKind("USER")};
    // These are dropped with neither a reply nor an error, so nothing may wait for an answer to
    // them.
    static constexpr uint32_t kNoReply[] = {PacketKind("PING"), PacketKind("UGAM"), PacketKind("UGDE"),
                                            PacketKind("UPLA")};
    for (uint32_t k : kNotSupported)
        if (kind == k)
            return ReplyTo(request, kind, LobbyService::kErrorNotSupported);
    for (uint32_t k : kPlainReply)
        if (kind == k)
            return ReplyTo(request, kind, 0);
    for (uint32_t k : kNoReply)
        if (kind == k)
            return;
    switch (kind) {
    case PacketKind("CGAM"): return CreateGame(request);
    case PacketKind("ECNL"): return LeaveGame(request);
    case PacketKind("EGAM"): return Enter(request);
    case PacketKind("EGRS"): return EnterResponse(request);
    case PacketKind("GDAT"): return Details(request);
    case PacketKind("GLST"): return Search(request);
    // The local side confirms that it still hosts the game. OnHostLostPacket pushes a HACK up when
    // another machine reports the host lost, and this broadcast ends that machine's election in
    // OnHostAlive.
    case PacketKind("HACK"): {
        GmStreamBuffer b(16);
        GmStreamWriter w(b);
        w.WriteUInt8(128 + kLanHostAlive);
        w.WriteInt32(request.GetInt("GID", 0));
        Broadcast(0, w, b.Data(), b.Size());
        return;
    }
    case PacketKind("HLST"): return HostLost(request);
    case PacketKind("HXFR"): return HostTransfer(request);
    case PacketKind("HTRS"): return HostTransferReady(request);
    // Answers for a lobby list of one: first the count, then the LDAT record that it announces.
    // Replies leave in queue order, so this order is what the listener sees.
    case PacketKind("LLST"): {
        FieldPacket r;
        Begin(r, kind, &request);
        r.SetIntField("NUM-LOBBIES", 1);
        QueueReply(r, 0);
        FieldPacket ldat;
        Begin(ldat, PacketKind("LDAT"), nullptr);
        if (TidOf(request) != 0)
            ldat.SetIntField("TID", TidOf(request));
        ldat.SetString("NAME", "LAN");
        ldat.SetIntField("LID", kLobbyId);
        QueueReply(ldat, 0);
        return;
    }
    case PacketKind("PENT"): {
        FieldPacket r;
        Begin(r, kind, &request);
        r.SetIntField("PID", request.GetInt("PID", 0));
        QueueReply(r, 0);
        return;
    }
    case PacketKind("PLVT"): return ForgetPlayer(request);
    case PacketKind("RGAM"): return RemoveGame(request);
    default:
        break;
    }
    // Any other kind goes to the real lobby connection.
    std::string text = request.Text() != nullptr ? std::string(request.Text(), request.Length()) : std::string();
    // The raw packet points into the local text, which must live until Forward returns. The length
    // counts the closing zero that c_str() supplies.
    RawPacket raw;
    raw.kind = request.Kind();
    raw.code = request.Code();
    raw.body = text.c_str();
    raw.length = uint32_t(text.size() + 1);
    Forward(raw);
}

void LanLobby::ReplyTo(const FieldPacket& request, uint32_t kind, int32_t code)
{
    FieldPacket r;
    Begin(r, kind, &request);
    QueueReply(r, code);
}

void LanLobby::QueueReply(const FieldPacket& packet, int32_t code)
{
    // Replies are never delivered from here. They wait for LanLobbyIdle, so a caller is not called
    // back in the middle of its own request. The packet is flattened now because callers build it
    // on the stack.
    m_replies.push_back(Reply{packet.Kind(), uint32_t(code), PacketText(packet)});
}

// Addressee 0 is used when a message is meant for no single machine. The writer is passed along so
// that a message which overran its buffer is logged and dropped here; half a message would be
// misread on the other side.
void LanLobby::Broadcast(uint32_t addressee, const GmStreamWriter& writer, const uint8_t* bytes, uint32_t length)
{
    if (writer.Error() != 0) {
        Logf("LAN lobby: a packet of type %i did not fit (%i); not sent.\n", length > 0 ? int(bytes[0]) - 128 : -1,
             int(writer.Error()));
        return;
    }
    m_transport.GmLanSend(addressee, bytes, int(length), kRepeatIntervalMs, kRepeats);
}

// ---- pending time-outs ----

void LanLobby::AddPending(int type, int32_t key, uint32_t limitMs)
{
    // Entries stand in the order they were added, so the first one is the oldest. The cap keeps a
    // flood of requests from growing the list without limit.
    if (int(m_pending.size()) >= kMaxPending) {
        Logf("LAN lobby: too many waiting requests; the oldest is dropped.\n");
        m_pending.erase(m_pending.begin());
    }
    m_pending.push_back(Pending{type, key, GetTimer()->Now() + limitMs});
}

bool LanLobby::RemovePending(int type, int32_t key)
{
    // Type and key must both match, because TIDs and game ids share the key field and can be
    // equal. One entry is removed per call, and the result tells OnEnterReply whether anyone was
    // still waiting.
    for (size_t k = 0; k < m_pending.size(); ++k) {
        if (m_pending[k].type == type && m_pending[k].key == key) {
            m_pending.erase(m_pending.begin() + ptrdiff_t(k));
            return true;
        }
    }
    return false;
}

void LanLobby::CheckPending(uint32_t now)
{
    // Entries expire one at a time: an expiry may add or remove entries.
    for (;;) {
        // Each round searches again from the start, and a due index equal to the size means that
        // nothing has expired.
        size_t due = m_pending.size();
        for (size_t k = 0; k < m_pending.size(); ++k) {
            // The signed difference stays right when the millisecond clock wraps. With a deadline
            // of 0x10, a time of 0xFFFFFFF0 gives -32, not yet due, and a time of 0x20 gives 16,
            // due.
            if (int32_t(now - m_pending[k].deadline) >= 0) {
                due = k;
                break;
            }
        }
        if (due == m_pending.size())
            return;
        // The entry is copied and erased before Expire runs, because ChooseCandidate may add an
        // entry and move the vector's storage.
        const Pending entry = m_pending[due];
        m_pending.erase(m_pending.begin() + ptrdiff_t(due));
        Expire(entry);
    }
}

void LanLobby::Expire(const Pending& entry)
{
    // A time-out means different things by type. For a search it is the normal end and delivers
    // what was collected; for details and entering it is a failure; for a host election or
    // transfer it moves on to the next candidate.
    switch (entry.type) {
    case kPendingSearch: {
        std::vector<std::string> records;
        // The hits are taken out and the search is erased, so a hit that comes in later finds no
        // search and is ignored.
        auto it = m_searches.find(entry.key);
        if (it != m_searches.end()) {
            records.swap(it->second);
            m_searches.erase(it);
        }
        FieldPacket r;
        Begin(r, PacketKind("GLST"), nullptr);
        if (entry.key != 0)
            r.SetIntField("TID", entry.key);
        r.SetIntField("LID", kLobbyId);
        // The list goes first with the number of records, and exactly that many GDAT packets
        // follow it in the queue. No hits give a list of 0 and not an error.
        r.SetIntField("NUM-GAMES", int32_t(records.size()));
        r.SetIntField("LOBBY-MAX-GAMES", int32_t(records.size()));
        r.SetIntField("LOBBY-NUM-GAMES", int32_t(records.size()));
        QueueReply(r, 0);
        for (std::string& text : records)
            m_replies.push_back(Reply{PacketKind("GDAT"), 0, std::move(text)});
        return;
    }
    case kPendingDetails:
    case kPendingEnter: {
        FieldPacket r;
        Begin(r, entry.type == kPendingDetails ? PacketKind("GDAT") : PacketKind("EGAM"), nullptr);
        if (entry.key != 0)
            r.SetIntField("TID", entry.key);
        QueueReply(r, LobbyErrorCode("ngam"));
        return;
    }
    case kPendingHostLost:
    case kPendingTransfer:
        ChooseCandidate(entry.key);
        return;
    default:
        return;
    }
}

void LanLobby::LanLobbyIdle(uint32_t now)
{
    // The transport runs before the time-outs are checked, so an answer it hands over in this step
    // can still cancel an entry that would expire now.
    m_transport.GmLanIdle(now);
    if (!m_replies.empty()) {
        // At most one reply leaves per call. It is moved out and erased before OnPacket, since the
        // listener may send a new request that adds to the queue. With no listener the reply is
        // discarded.
        Reply reply = std::move(m_replies.front());
        m_replies.erase(m_replies.begin());
        if (m_upstream != nullptr) {
            RawPacket raw;
            raw.kind = reply.kind;
            raw.code = reply.code;
            raw.body = reply.body.data();
            raw.length = uint32_t(reply.body.size());
            m_upstream->OnPacket(raw);
        }
    }
    CheckPending(now);
    if (m_connection != nullptr)
        m_connection->UpdateServer(now);
}

int32_t LanLobby::NextGameId()
{
    // The id carries its maker: LAN id 0x1234 with counter 5 gives 0x123405. HostOf uses this to
    // address the host without any table, so the shift of 8 must stay the same in both.
    const int32_t gid = int32_t((m_transport.LanId() << 8) | m_counter);
    ++m_counter;
    return gid;
}

// The ticket itself never crosses the LAN. The host makes it from the joiner's id in
// BuildJoinRequest, and the joiner from its own id in BuildGrant. With the form "0x%x" the id
// 0x1a2b gives "0x1a2b" on both sides, so both need the same form.
void LanLobby::MakeTicket(uint32_t lanId, char (&out)[64]) const
{
    // The form was checked to hold exactly one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, sizeof(out), gSettings.ticket, lanId);
#pragma GCC diagnostic pop
}

// ---- 1: creation ----

void LanLobby::CreateGame(const FieldPacket& request)
{
    FieldPacket r;
    Begin(r, PacketKind("CGAM"), &request);
    // Games with a waiting queue are not offered on the LAN, so a positive queue length is refused
    // before a game id is used up.
    if (request.GetInt("QLEN", 0) > 0) {
        QueueReply(r, LobbyErrorCode("bpar"));
        return;
    }
    const int32_t gid = NextGameId();
    r.SetIntField("LID", kLobbyId);
    r.SetIntField("GID", gid);
    char text[64];
    if (request.GetString("MAX-PLAYERS", text, int(sizeof(text))))
        r.SetString("MAX-PLAYERS", text);
    char join[17];
    // A missing or empty join mode counts as open, and the reply always states one.
    if (!request.GetString("JOIN", join, int(sizeof(join))) || join[0] == 0)
        std::strcpy(join, "O");
    r.SetString("JOIN", join);
    r.SetString("SECRET", gSettings.secret);
    r.SetString("UGID", gSettings.ugid);
    r.SetString("EKEY", gSettings.ekey);
    // From here on the game can take joiners: EnterResponse and OnLeave ignore or refuse games
    // without an entry. A fresh record also clears anything left under the same id.
    m_known[gid] = KnownGame{};
    QueueReply(r, 0);
}

// ---- 3: search ----

void LanLobby::Search(const FieldPacket& request)
{
    const int32_t tid = TidOf(request);
    char type[8] = {};
    request.GetString("TYPE", type, int(sizeof(type)));
    char favGame[512] = {};
    request.GetString("FAV-GAME", favGame, int(sizeof(favGame)));
    std::vector<std::string> names;
    // Splits the list at each ';' and skips empty pieces, so "a;;b" gives two names. Names are cut
    // to 128 characters because OnSearchPacket reads no more than that.
    for (const char* c = favGame; *c != 0;) {
        const char* end = std::strchr(c, ';');
        const size_t n = end != nullptr ? size_t(end - c) : std::strlen(c);
        if (n > 0)
            names.emplace_back(c, n < 128 ? n : 128);
        c += n;
        if (*c == ';')
            ++c;
    }
    MapPtr filter = FieldsWithPrefix(request, "FILTER-ATTR-U-");
    GmStreamBuffer b(GmLanTransport::kMaxMessage);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanSearch);
    // Only the low 16 bits of the TID are sent. OnSearchHit finds the full value again among the
    // open searches.
    w.WriteUInt16(uint16_t(tid));
    w.WriteInt8(type[0] == 'P' ? 1 : 0);
    w.WriteUInt8(request.GetBool("FILTER-NOT-FULL", false) ? 1 : 0);
    w.WriteUInt8(request.GetBool("FILTER-NOT-PRIVATE", false) ? 1 : 0);
    w.WriteInt32(request.GetInt("FILTER-MIN-SIZE", 0));
    w.WriteUInt16(uint16_t(names.size()));
    for (const std::string& name : names)
        w.WriteString(name.c_str());
    WriteMap(w, filter.get());
    // The search is set up and its time-out added before the message goes out, so a hit always
    // finds its list. Clearing it keeps the hits of an earlier search with the same TID out.
    m_searches[tid].clear();
    AddPending(kPendingSearch, tid, kSearchLimitMs);
    Broadcast(0, w, b.Data(), b.Size());
}

void LanLobby::OnSearchPacket(uint32_t sender, GmStreamReader& r)
{
    uint16_t tid = 0;
    int8_t type = 0;
    uint8_t notFull = 0, notPrivate = 0;
    int32_t minSize = 0;
    uint16_t nameCount = 0;
    r.ReadUInt16(tid);
    r.ReadInt8(type);
    r.ReadUInt8(notFull);
    r.ReadUInt8(notPrivate);
    r.ReadInt32(minSize);
    // The count comes from the wire and is not taken at its word: a count of 60000 with 40 bytes
    // left is cut to 10 rounds below.
    r.ReadUInt16(nameCount);
    // Each name takes at least its 4-byte length.
    const uint32_t names = nameCount < r.Remaining() / 4 ? nameCount : r.Remaining() / 4;
    std::vector<std::string> wanted;
    char name[129];
    for (uint32_t k = 0; k < names && r.Error() == 0; ++k) {
        r.ReadString(name, 128);
        wanted.emplace_back(name);
    }
    // The filter is the last part of the message. If any read failed, the whole search is ignored
    // without an answer; the asking machine simply gets no hit from here.
    MapPtr filter = NewMap();
    ReadGmAttributes(r, filter.get());
    if (r.Error() != 0)
        return;
    int32_t gids[8];
    const int hosted = Source().HostedGames(gids, 8);
    for (int k = 0; k < hosted; ++k) {
        LanGameView g;
        // FindGame comes first because the view is filled only when it succeeds. A game that is
        // not active yet, or is of the other type, stays hidden.
        if (!Source().FindGame(gids[k], g) || g.lobbyId != kLobbyId || g.state != GameManagerHostedGame::kActive ||
            g.type != type)
            continue;
        // Only participants count for the full and minimum size tests; observers do not. A game
        // with 4 of 4 participants is full even if it has free observer places.
        const int32_t players = g.joinedCount[0];
        if (notFull != 0 && players >= g.capacity[0])
            continue;
        if (notPrivate != 0 && g.joinMode == 2)
            continue;
        if (players < minSize)
            continue;
        // A name matches when a wanted text occurs anywhere in it, with case respected, and one
        // match is enough. An empty list lets every name pass.
        if (!wanted.empty()) {
            bool any = false;
            for (const std::string& n : wanted)
                any = any || std::strstr(g.name != nullptr ? g.name : "", n.c_str()) != nullptr;
            if (!any)
                continue;
        }
        // Every filter pair must be present in the game's base attributes with the same text. A
        // missing attribute fails the match, and an empty filter passes everything.
        bool matches = true;
        if (filter != nullptr) {
            AttributeCollection::Position position = filter->First();
            char key[kGmAttributeRoom + 1];
            while (matches && filter->Next(position, key, int(sizeof(key)))) {
                const char* want = filter->GetValue(key);
                const char* have = g.baseAttributes != nullptr ? g.baseAttributes->GetValue(key) : nullptr;
                matches = have != nullptr && want != nullptr && std::strcmp(have, want) == 0;
            }
        }
        if (!matches)
            continue;
        GmStreamBuffer b(GmLanTransport::kMaxMessage);
        GmStreamWriter w(b);
        w.WriteUInt8(128 + kLanSearchHit);
        w.WriteUInt16(tid);
        WriteDescription(w, g);
        Broadcast(sender, w, b.Data(), b.Size());
    }
}

void LanLobby::OnSearchHit(GmStreamReader& r)
{
    uint16_t tid = 0;
    r.ReadUInt16(tid);
    if (r.Error() != 0)
        return;
    // The wire carries the low 16 bits of the search's TID.
    for (auto& [key, records] : m_searches) {
        // A search with TID 0x12345 went out as 0x2345, so keys are compared by their low 16 bits.
        // The GDAT then gets the full key, which the requester knows. The first search that fits
        // takes the hit.
        if (uint16_t(key) != tid)
            continue;
        // A limit on what remote machines can make one search store; further hits are ignored.
        if (int(records.size()) >= kMaxSearchRecords)
            return;
        FieldPacket gdat;
        if (ReadDescription(r, gdat, uint32_t(key)) == 0 && r.Error() != 0)
            return;
        records.push_back(PacketText(gdat));
        return;
    }
}

// ---- 4: details ----

void LanLobby::Details(const FieldPacket& request)
{
    // Asks the game's host alone, found from the game id, and waits for OnDetailsReply or the
    // time-out. Without the LAN lobby id or a game id there is nobody to ask, so the request fails
    // at once.
    const int32_t lid = request.GetInt("LID", 0);
    const int32_t gid = request.GetInt("GID", 0);
    if (lid != kLobbyId || gid == 0)
        return ReplyTo(request, PacketKind("GDAT"), LobbyService::kErrorNotSupported);
    LanGameView g;
    if (Source().FindGame(gid, g) && g.isHost)
        return; // a game hosted here gets no reply
    GmStreamBuffer b(16);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanDetailsRequest);
    w.WriteInt32(TidOf(request));
    w.WriteInt32(gid);
    AddPending(kPendingDetails, TidOf(request), kDetailsLimitMs);
    Broadcast(HostOf(gid), w, b.Data(), b.Size());
}

void LanLobby::OnDetailsRequest(uint32_t sender, GmStreamReader& r)
{
    int32_t tid = 0, gid = 0;
    r.ReadInt32(tid);
    r.ReadInt32(gid);
    if (r.Error() != 0)
        return;
    LanGameView g;
    // Only the host may answer for a game, and only while it is active. Otherwise an explicit "not
    // found" goes back, which spares the asking machine its time-out.
    const bool found = Source().FindGame(gid, g) && g.isHost && g.lobbyId == kLobbyId &&
                       g.state == GameManagerHostedGame::kActive;
    GmStreamBuffer b(GmLanTransport::kMaxMessage);
    GmStreamWriter w(b);
    // The writer writes into b, so resetting b starts the message anew. The full reply below
    // reuses the pair the same way after an overflow.
    const auto notFound = [&] {
        b.Reset();
        w.WriteUInt8(128 + kLanDetailsReply);
        w.WriteInt32(tid);
        w.WriteUInt8(0);
    };
    if (!found) {
        notFound();
        Broadcast(sender, w, b.Data(), b.Size());
        return;
    }
    // Filled at full size and then cut to the players found. The joined list points into this
    // vector, so it must not be resized after that.
    std::vector<LanPlayerView> players(kMaxPlayers);
    players.resize(size_t(Source().GetPlayers(gid, players.data(), kMaxPlayers)));
    std::vector<const LanPlayerView*> joined;
    for (const LanPlayerView& p : players)
        if (p.joinState == GameManagerPlayer::kJoined)
            joined.push_back(&p);
    // The reply must fit one LAN message: without the players' attributes when it does not, and
    // as "not found" when it still does not.
    for (int attempt = 0; attempt < 2; ++attempt) {
        b.Reset();
        w.WriteUInt8(128 + kLanDetailsReply);
        w.WriteInt32(tid);
        w.WriteUInt8(1);
        WriteDescription(w, g);
        WriteMap(w, g.detailAttributes);
        // The number must equal the entries that follow, so it is taken from the joined list and
        // not from the game's own counts.
        w.WriteUInt16(Clamp16(int32_t(joined.size())));
        for (const LanPlayerView* p : joined) {
            w.WriteUInt16(Clamp16(p->pid));
            w.WriteInt64(p->userId);
            w.WriteString(p->name != nullptr ? p->name : "");
            // On the second attempt each player's attributes shrink to the single zero byte of
            // WriteMap, so the layout stays the same for the reader.
            WriteMap(w, attempt == 0 ? p->attributes : nullptr);
        }
        if (w.Error() == 0)
            break;
        Logf(attempt == 0 ? "LAN lobby: the details of game %i do not fit; sent without player attributes.\n"
                          : "LAN lobby: the details of game %i do not fit; answered as not found.\n",
             int(gid));
        if (attempt == 1)
            notFound();
    }
    Broadcast(sender, w, b.Data(), b.Size());
}

void LanLobby::OnDetailsReply(GmStreamReader& r)
{
    int32_t tid = 0;
    uint8_t found = 0;
    r.ReadInt32(tid);
    r.ReadUInt8(found);
    if (r.Error() != 0)
        return;
    // The wait is only looked up here and not removed. A reply that proves damaged further on
    // leaves it in place, so the time-out still gives the requester an answer. Replies nobody
    // waits for, repeats included, are ignored.
    bool waiting = false;
    for (const Pending& p : m_pending)
        waiting = waiting || (p.type == kPendingDetails && p.key == tid);
    if (!waiting)
        return;
    if (found != 1) {
        FieldPacket gdat;
        Begin(gdat, PacketKind("GDAT"), nullptr);
        gdat.SetIntField("TID", tid);
        RemovePending(kPendingDetails, tid);
        QueueReply(gdat, LobbyErrorCode("ngam"));
        return;
    }
    // The packets are collected first and queued only when the whole reply has been read well, so
    // the listener never sees half an answer. Their order is the game, its details, then one
    // packet per player.
    std::vector<Reply> out;
    FieldPacket gdat;
    const int32_t gid = ReadDescription(r, gdat, uint32_t(tid));
    if (r.Error() != 0)
        return;
    out.push_back(Reply{PacketKind("GDAT"), 0, PacketText(gdat)});
    MapPtr details = NewMap();
    ReadGmAttributes(r, details.get());
    FieldPacket gdet;
    Begin(gdet, PacketKind("GDET"), nullptr);
    gdet.SetIntField("TID", tid);
    gdet.SetIntField("LID", kLobbyId);
    gdet.SetIntField("GID", gid);
    gdet.SetString("UGID", gSettings.ugid);
    MapAsFields(gdet, details.get(), "D-");
    out.push_back(Reply{PacketKind("GDET"), 0, PacketText(gdet)});
    uint16_t count = 0;
    r.ReadUInt16(count);
    // A player takes at least 2 + 8 + 4 + 1 bytes.
    const uint32_t players = count < r.Remaining() / 15 ? count : r.Remaining() / 15;
    for (uint32_t k = 0; k < players && r.Error() == 0; ++k) {
        uint16_t pid = 0;
        int64_t uid = 0;
        char name[129];
        r.ReadUInt16(pid);
        r.ReadInt64(uid);
        r.ReadString(name, 128);
        MapPtr attributes = NewMap();
        ReadGmAttributes(r, attributes.get());
        FieldPacket pdat;
        Begin(pdat, PacketKind("PDAT"), nullptr);
        pdat.SetIntField("TID", tid);
        pdat.SetIntField("LID", kLobbyId);
        pdat.SetIntField("GID", gid);
        pdat.SetIntField("PID", pid);
        pdat.SetString("NAME", name);
        pdat.SetInt64("UID", uid);
        MapAsFields(pdat, attributes.get(), "P-");
        out.push_back(Reply{PacketKind("PDAT"), 0, PacketText(pdat)});
    }
    if (r.Error() != 0)
        return; // a damaged reply: the request times out instead
    RemovePending(kPendingDetails, tid);
    for (Reply& reply : out)
        m_replies.push_back(std::move(reply));
}

// ---- 5 and 6: entering ----

void LanLobby::Enter(const FieldPacket& request)
{
    const int32_t lid = request.GetInt("LID", 0);
    const int32_t gid = request.GetInt("GID", 0);
    if (lid != kLobbyId || gid == 0)
        return ReplyTo(request, PacketKind("EGAM"), LobbyService::kErrorNotSupported);
    char ptype[4] = {};
    request.GetString("PTYPE", ptype, int(sizeof(ptype)));
    // Only the exact text "O" makes an observer; a missing or other PTYPE enters as a player.
    const bool observer = std::strcmp(ptype, "O") == 0;
    MapPtr attributes = FieldsWithPrefix(request, "R-U-");
    LanGameView g;
    // Entering a game hosted on this machine needs no LAN message. The request succeeds at once
    // and the join request is queued for the local host, under this machine's own LAN id, which
    // EnterResponse later recognises.
    if (Source().FindGame(gid, g) && g.isHost) {
        ReplyTo(request, PacketKind("EGAM"), 0);
        BuildJoinRequest(gid, m_localName.c_str(), m_localUserId, observer, m_transport.LanId(), attributes.get());
        return;
    }
    GmStreamBuffer b(GmLanTransport::kMaxMessage);
    GmStreamWriter w(b);
    // The layout must match the reads in OnEnterRequest field by field.
    w.WriteUInt8(128 + kLanEnterRequest);
    w.WriteInt32(TidOf(request));
    w.WriteInt32(gid);
    w.WriteString(m_localName.c_str());
    w.WriteInt64(m_localUserId);
    w.WriteUInt8(observer ? 1 : 0);
    WriteMap(w, attributes.get());
    AddPending(kPendingEnter, TidOf(request), kEnterLimitMs);
    Broadcast(HostOf(gid), w, b.Data(), b.Size());
}

void LanLobby::OnEnterRequest(uint32_t sender, GmStreamReader& r)
{
    int32_t tid = 0, gid = 0;
    char name[129];
    int64_t uid = 0;
    uint8_t observer = 0;
    r.ReadInt32(tid);
    r.ReadInt32(gid);
    r.ReadString(name, 128);
    r.ReadInt64(uid);
    r.ReadUInt8(observer);
    MapPtr attributes = NewMap();
    ReadGmAttributes(r, attributes.get());
    if (r.Error() != 0)
        return;
    LanGameView g;
    // The results on the wire are 0 for passed on, 1 for no such game, 2 for full and 3 for
    // closed. Observers are turned away only in join mode 2; players need mode 0 and a free place.
    // The view is looked at only after FindGame succeeded.
    int8_t result = 0;
    if (!Source().FindGame(gid, g) || !g.isHost || g.lobbyId != kLobbyId)
        result = 1;
    else if (observer != 0)
        result = g.joinMode == 2 ? 3 : 0;
    else if (g.joinMode != 0)
        result = 3;
    else if (g.joinedCount[0] >= g.capacity[0])
        result = 2;
    GmStreamBuffer b(16);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanEnterReply);
    w.WriteInt32(tid);
    w.WriteInt8(result);
    w.WriteInt32(gid);
    // A result of 0 means that the host's game will be asked, not that the player is in. The
    // decision follows as a grant message, once the game answers through EnterResponse.
    Broadcast(sender, w, b.Data(), b.Size());
    if (result == 0)
        BuildJoinRequest(gid, name, uid, observer != 0, sender, attributes.get());
}

void LanLobby::BuildJoinRequest(int32_t gameId, const char* name, int64_t userId, bool observer,
                                uint32_t joinerLanId, const AttributeCollection* attributes)
{
    KnownGame& known = m_known[gameId];
    // Ids rise within a game and are not handed out again, so a late packet about a departed
    // player cannot hit a new one.
    const int32_t pid = known.nextPid++;
    // The two maps mirror each other and must change together. If a machine that held player 2
    // enters again as player 3, the entry for 2 is dropped first; otherwise it would still lead to
    // that machine.
    auto old = known.pidOfLan.find(joinerLanId);
    if (old != known.pidOfLan.end())
        known.lanOfPid.erase(old->second);
    known.lanOfPid[pid] = joinerLanId;
    known.pidOfLan[joinerLanId] = pid;
    char ticket[64];
    MakeTicket(joinerLanId, ticket);
    FieldPacket push;
    Begin(push, PacketKind("EGRQ"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", gameId);
    push.SetString("NAME", name);
    push.SetInt64("UID", userId);
    push.SetIntField("PID", pid);
    push.SetString("TICKET", ticket);
    push.SetString("PTYPE", observer ? "O" : "P");
    if (attributes != nullptr)
        attributes->WriteAsFields(push, "R-U-", "");
    QueueReply(push, 0);
}

void LanLobby::OnEnterReply(GmStreamReader& r)
{
    int32_t tid = 0, gid = 0;
    int8_t result = 0;
    r.ReadInt32(tid);
    r.ReadInt8(result);
    r.ReadInt32(gid);
    // The wait is removed only when the message was read well, as the error test comes first. A
    // repeated reply finds no wait and is dropped, so the requester gets one answer.
    if (r.Error() != 0 || !RemovePending(kPendingEnter, tid))
        return;
    FieldPacket reply;
    Begin(reply, PacketKind("EGAM"), nullptr);
    reply.SetIntField("TID", tid);
    reply.SetIntField("LID", kLobbyId);
    reply.SetIntField("GID", gid);
    int32_t code = 0;
    // Result 1 becomes "ngam"; 2 and 3 both become "jden", told apart by the reason "f" for full
    // and "c" for closed.
    if (result == 1) {
        code = LobbyErrorCode("ngam");
    } else if (result == 2 || result == 3) {
        code = LobbyErrorCode("jden");
        reply.SetString("REASON", result == 2 ? "f" : "c");
    }
    QueueReply(reply, code);
}

void LanLobby::EnterResponse(const FieldPacket& request)
{
    const int32_t gid = request.GetInt("GID", 0);
    const int32_t pid = request.GetInt("PID", 0);
    FieldPacket reply;
    Begin(reply, PacketKind("EGRS"), &request);
    // The host's answer to an EGRQ names a game and a player id that BuildJoinRequest gave out. An
    // unknown game and an unknown player get different error codes.
    auto known = m_known.find(gid);
    if (known == m_known.end()) {
        QueueReply(reply, LobbyErrorCode("ngam"));
        return;
    }
    auto lan = known->second.lanOfPid.find(pid);
    if (lan == known->second.lanOfPid.end()) {
        QueueReply(reply, LobbyErrorCode("ntfn"));
        return;
    }
    // The LAN id is copied out because a refusal erases the entry that the iterator points to.
    const uint32_t joiner = lan->second;
    const bool allowed = request.GetBool("ALLOWED", false);
    const int32_t reason = request.GetInt("REASON", 0);
    QueueReply(reply, 0);
    // A refused machine is forgotten in both maps, so a later leave message from it does not kick
    // anyone.
    if (!allowed) {
        known->second.pidOfLan.erase(joiner);
        known->second.lanOfPid.erase(lan);
    }
    if (joiner == m_transport.LanId()) {
        BuildGrant(gid, allowed, pid, reason, 0x7F000001u, Source().GamePort(), m_localUserId);
        return;
    }
    // The message holds no address; OnGrant takes it from the transport's sender address. What
    // follows the allowed byte depends on it: id, port and user id, or just a reason.
    GmStreamBuffer b(64);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanGrant);
    w.WriteInt32(gid);
    w.WriteUInt8(allowed ? 1 : 0);
    if (allowed) {
        w.WriteUInt32(uint32_t(pid));
        w.WriteUInt16(Clamp16(Source().GamePort()));
        w.WriteInt64(m_localUserId);
    } else {
        w.WriteInt32(reason);
    }
    Broadcast(joiner, w, b.Data(), b.Size());
}

void LanLobby::BuildGrant(int32_t gameId, bool allowed, int32_t pid, int32_t reason, uint32_t hostAddress,
                          int32_t port, int64_t hostUserId)
{
    // Runs on the joiner's machine, so its own LAN id yields the same ticket that the host built
    // for this joiner.
    char ticket[64];
    MakeTicket(m_transport.LanId(), ticket);
    FieldPacket push;
    Begin(push, PacketKind("EGEG"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", gameId);
    push.SetIntField("PID", pid);
    push.SetString("TICKET", ticket);
    push.SetString("UGID", gSettings.ugid);
    push.SetString("EKEY", gSettings.ekey);
    int32_t code = 0;
    // Only an accepted joiner learns where to connect. The outer and inner address are the same on
    // a LAN, so both pairs of fields get one value. A refusal carries an error code and the reason
    // instead.
    if (allowed) {
        char dotted[16];
        DottedAddress(hostAddress, dotted);
        push.SetString("PL", m_platform.c_str());
        push.SetString("I", dotted);
        push.SetString("INT-IP", dotted);
        push.SetIntField("P", port);
        push.SetIntField("INT-PORT", port);
        push.SetInt64("HUID", hostUserId);
    } else {
        code = LobbyErrorCode("jden");
        push.SetIntField("REASON", reason);
    }
    QueueReply(push, code);
}

void LanLobby::OnGrant(uint32_t address, GmStreamReader& r)
{
    int32_t gid = 0;
    uint8_t allowed = 0;
    r.ReadInt32(gid);
    r.ReadUInt8(allowed);
    uint32_t pid = 0;
    uint16_t port = 0;
    int64_t hostUid = 0;
    int32_t reason = 0;
    // The reads must branch just as EnterResponse wrote them: 14 more bytes when allowed, 4 when
    // not. The error test covers either branch.
    if (allowed == 1) {
        r.ReadUInt32(pid);
        r.ReadUInt16(port);
        r.ReadInt64(hostUid);
    } else {
        r.ReadInt32(reason);
    }
    if (r.Error() != 0)
        return;
    BuildGrant(gid, allowed == 1, int32_t(pid), reason, address, port, hostUid);
}

// ---- 7 and 8: leaving and removal ----

void LanLobby::LeaveGame(const FieldPacket& request)
{
    // The host is told, but its answer is not awaited: the game is forgotten here and the request
    // succeeds at once, even if the host is gone.
    const int32_t gid = request.GetInt("GID", 0);
    GmStreamBuffer b(16);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanLeave);
    w.WriteInt32(gid);
    Broadcast(HostOf(gid), w, b.Data(), b.Size());
    m_known.erase(gid);
    ReplyTo(request, PacketKind("ECNL"), 0);
}

void LanLobby::OnLeave(uint32_t sender, GmStreamReader& r)
{
    int32_t gid = 0;
    r.ReadInt32(gid);
    if (r.Error() != 0)
        return;
    // The message names just the game; the player is found from the sender's LAN id, so a machine
    // can take out only its own player.
    auto known = m_known.find(gid);
    if (known == m_known.end())
        return;
    auto pid = known->second.pidOfLan.find(sender);
    if (pid == known->second.pidOfLan.end())
        return;
    const int32_t player = pid->second;
    // The host's game may have dropped the player already. A KICK is pushed only while the game
    // still lists that player.
    std::vector<LanPlayerView> players(kMaxPlayers);
    players.resize(size_t(Source().GetPlayers(gid, players.data(), kMaxPlayers)));
    bool present = false;
    for (const LanPlayerView& p : players)
        present = present || p.pid == player;
    if (!present)
        return;
    FieldPacket kick;
    Begin(kick, PacketKind("KICK"), nullptr);
    kick.SetIntField("LID", kLobbyId);
    kick.SetIntField("GID", gid);
    kick.SetIntField("PID", player);
    QueueReply(kick, 0);
    // The id was copied to a local, so it stays valid while both maps lose their entry. A repeated
    // leave then finds nothing.
    known->second.lanOfPid.erase(player);
    known->second.pidOfLan.erase(pid);
}

void LanLobby::ForgetPlayer(const FieldPacket& request)
{
    // Called when the local side reports a player gone. Both maps are cleaned, and the reply is a
    // success even if the game or player is unknown.
    auto known = m_known.find(request.GetInt("GID", 0));
    if (known != m_known.end()) {
        auto lan = known->second.lanOfPid.find(request.GetInt("PID", 0));
        if (lan != known->second.lanOfPid.end()) {
            // The mirror entry goes first, because its key is read through the iterator that the
            // next line erases.
            known->second.pidOfLan.erase(lan->second);
            known->second.lanOfPid.erase(lan);
        }
    }
    ReplyTo(request, PacketKind("PLVT"), 0);
}

void LanLobby::RemoveGame(const FieldPacket& request)
{
    const int32_t gid = request.GetInt("GID", 0);
    m_known.erase(gid);
    ReplyTo(request, PacketKind("RGAM"), 0);
    // Goes to everyone, not just to joined machines; OnGameRemoved turns it into a GREM on the
    // receiving side.
    GmStreamBuffer b(16);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanGameRemoved);
    w.WriteInt32(gid);
    Broadcast(0, w, b.Data(), b.Size());
}

void LanLobby::OnGameRemoved(GmStreamReader& r)
{
    int32_t gid = 0;
    r.ReadInt32(gid);
    if (r.Error() != 0)
        return;
    FieldPacket push;
    Begin(push, PacketKind("GREM"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", gid);
    QueueReply(push, 0);
}

// ---- 9: host transfer ----

void LanLobby::HostLost(const FieldPacket& request)
{
    const int32_t gid = request.GetInt("GID", 0);
    ReplyTo(request, PacketKind("HLST"), 0);
    // Creates the record if there is none. The reported mark says that this machine itself lost
    // the host, which OnHostAlive requires before it removes the local player.
    Transfer& t = m_transfers[gid];
    t.reported = true;
    // A candidate is already set, by an earlier report or by another machine's proposal, so no
    // second proposal is sent.
    if (t.candidatePid != 0)
        return;
    LanGameView g;
    // Each machine proposes its own player, and the lowest id wins in OnHostLostPacket. If the
    // time-out passes with this proposal unbeaten, ChooseCandidate starts the transfer here.
    t.candidatePid = Source().FindGame(gid, g) ? g.localPid : 0;
    t.oldHostPid = request.GetInt("HPID", 0);
    GmStreamBuffer b(16);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanHostLost);
    w.WriteInt32(gid);
    w.WriteUInt32(uint32_t(t.candidatePid));
    Broadcast(0, w, b.Data(), b.Size());
    AddPending(kPendingHostLost, gid, kHostLostLimitMs);
}

void LanLobby::OnHostLostPacket(GmStreamReader& r)
{
    int32_t gid = 0;
    uint32_t proposer = 0;
    r.ReadInt32(gid);
    r.ReadUInt32(proposer);
    if (r.Error() != 0)
        return;
    LanGameView g;
    const bool have = Source().FindGame(gid, g);
    // The report concerns a game hosted here, so the host is alive. The local side is told with a
    // HACK and takes no part in the election.
    if (have && g.isHost) {
        FieldPacket push;
        Begin(push, PacketKind("HACK"), nullptr);
        push.SetIntField("LID", kLobbyId);
        push.SetIntField("GID", gid);
        QueueReply(push, 0);
        return;
    }
    auto it = m_transfers.find(gid);
    // A machine that has not noticed the loss yet still records the proposal, but only for a game
    // it knows.
    if (it == m_transfers.end()) {
        if (!have)
            return;
        it = m_transfers.emplace(gid, Transfer{}).first;
    }
    Transfer& t = it->second;
    // The lowest player id wins. With candidate 3 standing, a proposal of 5 is ignored and one of
    // 2 replaces it. Once a transfer has started, proposals no longer count.
    if (t.started || (t.candidatePid != 0 && uint32_t(t.candidatePid) <= proposer))
        return;
    // Worked out before the candidate is overwritten. If this machine's own proposal is beaten,
    // its time-out is removed, so the winner alone goes on to start the transfer.
    const bool wasMine = have && t.candidatePid != 0 && t.candidatePid == g.localPid;
    t.candidatePid = int32_t(proposer);
    if (wasMine)
        RemovePending(kPendingHostLost, gid);
}

void LanLobby::OnHostAlive(GmStreamReader& r)
{
    int32_t gid = 0;
    r.ReadInt32(gid);
    if (r.Error() != 0)
        return;
    LanGameView g;
    auto it = m_transfers.find(gid);
    // Only a machine that reported the loss acts. The others still reach the host, and the same
    // message means nothing to them.
    if (it == m_transfers.end() || !it->second.reported || !Source().FindGame(gid, g))
        return;
    if (it->second.candidatePid == g.localPid)
        RemovePending(kPendingHostLost, gid);
    // This machine cannot reach a host that is still alive: its player leaves.
    FieldPacket kick;
    Begin(kick, PacketKind("KICK"), nullptr);
    kick.SetIntField("LID", kLobbyId);
    kick.SetIntField("GID", gid);
    kick.SetIntField("PID", g.localPid);
    QueueReply(kick, 0);
    m_transfers.erase(it);
}

void LanLobby::HostTransfer(const FieldPacket& request)
{
    const int32_t gid = request.GetInt("GID", 0);
    LanGameView g;
    const int32_t local = Source().FindGame(gid, g) ? g.localPid : 0;
    Transfer& t = m_transfers[gid];
    // The leaving host sets itself as old host, so ChooseCandidate passes it over. Attempts start
    // again at 0, so the requested player, if one is named, is tried first; -1 means none was
    // named.
    t.candidatePid = local;
    t.oldHostPid = local;
    t.reported = true;
    t.keepHost = request.GetBool("HKEEP", false);
    t.requestedPid = request.GetInt("PID", -1);
    t.attempts = 0;
    ChooseCandidate(gid);
}

void LanLobby::ChooseCandidate(int32_t gameId)
{
    auto it = m_transfers.find(gameId);
    if (it == m_transfers.end())
        return;
    Transfer& t = it->second;
    std::vector<LanPlayerView> players(kMaxPlayers);
    players.resize(size_t(Source().GetPlayers(gameId, players.data(), kMaxPlayers)));
    // The lowest participant id above `floor` that is neither the old host nor `skip`.
    const auto lowestAbove = [&](int32_t floor, int32_t skip) {
        // Zero means that nobody was found. With participants 1, 2, 4 and 5, old host 1 and a
        // floor of 2, the result is 4.
        int32_t best = 0;
        for (const LanPlayerView& p : players)
            if (p.playerType == 0 && p.pid > floor && p.pid != t.oldHostPid && p.pid != skip &&
                (best == 0 || p.pid < best))
                best = p.pid;
        return best;
    };
    int32_t candidate = 0;
    // The first try takes the requested player or else the lowest. Later tries move upward from
    // the one that failed and skip the requested one. With players 2, 3 and 5 and a request for 5,
    // the order is 5, 2, 3, and then nobody.
    if (t.attempts == 0) {
        candidate = t.requestedPid != -1 ? t.requestedPid : lowestAbove(0, 0);
    } else {
        const int32_t floor = t.candidatePid == t.requestedPid ? 0 : t.candidatePid;
        candidate = lowestAbove(floor, t.requestedPid);
    }
    ++t.attempts;
    if (candidate > 0) {
        t.candidatePid = candidate;
        GmStreamBuffer b(16);
        GmStreamWriter w(b);
        w.WriteUInt8(128 + kLanTransferStart);
        w.WriteInt32(gameId);
        w.WriteUInt32(uint32_t(candidate));
        w.WriteUInt8(t.keepHost ? 1 : 0);
        // The other machines learn of the candidate from this message, and the local side from the
        // HTSN pushed below.
        Broadcast(0, w, b.Data(), b.Size());
        FieldPacket push;
        Begin(push, PacketKind("HTSN"), nullptr);
        push.SetIntField("LID", kLobbyId);
        push.SetIntField("GID", gameId);
        push.SetIntField("HPID", candidate);
        push.SetString("SECRET", gSettings.secret);
        push.SetString("UGID", gSettings.ugid);
        QueueReply(push, 0);
        // If the candidate does not finish in time, Expire calls this function again for the next
        // one. HostTransferReady and OnTransferFinish remove the wait.
        AddPending(kPendingTransfer, gameId, kTransferLimitMs);
        return;
    }
    // No candidate is left, so the game ends for the local side and for the LAN. The record is
    // erased last; the reference t is dead after that.
    FieldPacket push;
    Begin(push, PacketKind("GREM"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", gameId);
    QueueReply(push, 0);
    GmStreamBuffer b(16);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanGameRemoved);
    w.WriteInt32(gameId);
    Broadcast(0, w, b.Data(), b.Size());
    m_transfers.erase(it);
}

void LanLobby::OnTransferStart(GmStreamReader& r)
{
    int32_t gid = 0;
    uint32_t candidate = 0;
    uint8_t keep = 0;
    r.ReadInt32(gid);
    r.ReadUInt32(candidate);
    r.ReadUInt8(keep);
    LanGameView g;
    if (r.Error() != 0 || !Source().FindGame(gid, g))
        return;
    // Marks the election as over: OnHostLostPacket ignores proposals from now on. The record also
    // keeps the keep-host wish, which OnTransferFinish needs for its HTFN.
    Transfer& t = m_transfers[gid];
    t.started = true;
    t.keepHost = keep != 0;
    t.candidatePid = int32_t(candidate);
    FieldPacket push;
    Begin(push, PacketKind("HTSN"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", gid);
    push.SetIntField("HPID", int32_t(candidate));
    push.SetString("SECRET", gSettings.secret);
    push.SetString("UGID", gSettings.ugid);
    QueueReply(push, 0);
}

void LanLobby::HostTransferReady(const FieldPacket& request)
{
    const int32_t oldGid = request.GetInt("GID", 0);
    ReplyTo(request, PacketKind("HTRS"), 0);
    // The new host needs a new game id, because an id contains its maker's LAN id and HostOf would
    // otherwise still lead to the old host.
    const int32_t newGid = NextGameId();
    KnownGame known;
    std::vector<LanPlayerView> players(kMaxPlayers);
    players.resize(size_t(Source().GetPlayers(oldGid, players.data(), kMaxPlayers)));
    // New joiners must not get an id that a remaining player holds. Players 2, 3 and 5 make 6 the
    // next id; with no players it starts at 1.
    int32_t highest = 0;
    for (const LanPlayerView& p : players)
        highest = p.pid > highest ? p.pid : highest;
    known.nextPid = highest + 1;
    m_known[newGid] = std::move(known);
    const int32_t port = request.GetInt("PORT", 0);
    GmStreamBuffer b(32);
    GmStreamWriter w(b);
    w.WriteUInt8(128 + kLanTransferFinish);
    w.WriteInt32(oldGid);
    w.WriteInt32(newGid);
    w.WriteUInt16(Clamp16(port));
    w.WriteInt64(m_localUserId);
    // Gives the others the old and the new id, the port and the host's user id; they take the
    // address from the transport.
    Broadcast(0, w, b.Data(), b.Size());
    auto it = m_transfers.find(oldGid);
    FieldPacket push;
    Begin(push, PacketKind("HTFN"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", oldGid);
    push.SetIntField("NGID", newGid);
    // The record is still needed for this flag, so it is erased only after the push is built.
    push.SetBool("HKEEP", it != m_transfers.end() && it->second.keepHost);
    QueueReply(push, 0);
    LanGameView g;
    if (it != m_transfers.end()) {
        if (Source().FindGame(oldGid, g) && it->second.candidatePid == g.localPid)
            RemovePending(kPendingTransfer, oldGid);
        m_transfers.erase(it);
    }
}

void LanLobby::OnTransferFinish(uint32_t address, GmStreamReader& r)
{
    int32_t oldGid = 0, newGid = 0;
    uint16_t port = 0;
    int64_t hostUid = 0;
    r.ReadInt32(oldGid);
    r.ReadInt32(newGid);
    r.ReadUInt16(port);
    r.ReadInt64(hostUid);
    LanGameView g;
    // A machine that does not have the game, or whose game is in an error state, ignores the new
    // host.
    if (r.Error() != 0 || !Source().FindGame(oldGid, g) || g.errorState != 0)
        return;
    auto it = m_transfers.find(oldGid);
    char dotted[16];
    // The new host's address is the one its message came from, so it need not know its own address
    // on the LAN.
    DottedAddress(address, dotted);
    FieldPacket push;
    Begin(push, PacketKind("HTFN"), nullptr);
    push.SetIntField("LID", kLobbyId);
    push.SetIntField("GID", oldGid);
    push.SetIntField("NGID", newGid);
    push.SetBool("HKEEP", it != m_transfers.end() && it->second.keepHost);
    push.SetString("PL", m_platform.c_str());
    push.SetString("I", dotted);
    push.SetString("INT-IP", dotted);
    push.SetIntField("P", port);
    push.SetIntField("INT-PORT", port);
    push.SetInt64("HUID", hostUid);
    QueueReply(push, 0);
    if (it != m_transfers.end())
        m_transfers.erase(it);
    // Removed whoever the candidate was. The machine that started the transfer would otherwise
    // time out and choose another host for a game that has already moved.
    RemovePending(kPendingTransfer, oldGid);
}

// ---- LAN packets ----

void LanLobby::OnLanMessage(uint32_t senderLanId, uint32_t senderAddress, const uint8_t* data, int length, bool)
{
    // Reads the type byte and gives the rest to one handler, which checks the reader's error
    // before it acts. Replies are addressed by LAN id; the network address is passed only where
    // the other side will connect to it.
    if (data == nullptr || length < 1)
        return;
    GmStreamBuffer buffer(data, uint32_t(length));
    GmStreamReader r(buffer);
    uint8_t first = 0;
    r.ReadUInt8(first);
    // A first byte below 128 gives a negative number, which matches no type and is logged as
    // unknown.
    const int type = int(first) - 128;
    switch (type) {
    case kLanSearch: return OnSearchPacket(senderLanId, r);
    case kLanSearchHit: return OnSearchHit(r);
    case kLanDetailsRequest: return OnDetailsRequest(senderLanId, r);
    case kLanDetailsReply: return OnDetailsReply(r);
    case kLanEnterRequest: return OnEnterRequest(senderLanId, r);
    case kLanEnterReply: return OnEnterReply(r);
    case kLanGrant: return OnGrant(senderAddress, r);
    case kLanLeave: return OnLeave(senderLanId, r);
    case kLanGameRemoved: return OnGameRemoved(r);
    case kLanHostLost: return OnHostLostPacket(r);
    case kLanHostAlive: return OnHostAlive(r);
    case kLanTransferStart: return OnTransferStart(r);
    case kLanTransferFinish: return OnTransferFinish(senderAddress, r);
    default:
        Logf("Received unknown LAN packet type %i from 0x%x\n", type, senderLanId);
        return;
    }
}

// ---- the hub's LAN lobby ----

bool ServiceHubImpl::StartLanLobby(const char* playerName, uint32_t bindAddress)
{
    // The lobby object stays after a failed start too, so until DestroyLanLobby each further call
    // returns that first result and ignores its arguments.
    if (m_lanLobby != nullptr)
        return m_lanLobby->LanLobbyStart(nullptr, 0, 0); // the first result
    CreateLobbyService();
    // The LAN lobby works through the ordinary lobby connection and reports its state through the
    // transactor, so both must exist first.
    if (m_lobbyConnection == nullptr || m_lobbyTransactor == nullptr)
        return false;
    m_lanLobby = VornNew<LanLobby>();
    if (m_lanLobby == nullptr)
        return false;
    m_lanLobby->SetPlatformName(GetPlatformName());
    const TitleParameters* tp = GetTitleParameters();
    uint16_t port = tp != nullptr ? tp->GetGameManagerParameters().GetLanBroadcastPort() : 0;
    // A title without its own port, or with port 0, uses the default. Machines must share the port
    // to hear each other.
    if (port == 0)
        port = LanLobby::kDefaultBroadcastPort;
    if (!m_lanLobby->LanLobbyStart(m_lobbyConnection, port, bindAddress)) {
        const int32_t code = -211;
        Logf("LAN lobby: could not start on port %u (%d).\n", unsigned(port), int(code));
        m_lobbyTransactor->State().Set(ConnectionState::kDisconnected, &code);
        return false;
    }
    const char* name = playerName != nullptr ? playerName : "";
    auto* users = static_cast<UserManager*>(GetManager(kUserManager));
    if (users != nullptr) {
        // A user id of 0 means that nobody is logged in, and the LAN id then serves as user id. A
        // user who is already known keeps name and id, and the lobby takes both from there.
        if (users->GetLocalUserId() == 0)
            users->SetLocalUser(name, int64_t(m_lanLobby->LanId()));
        m_lanLobby->SetLocalUser(users->GetLocalName(), users->GetLocalUserId());
    } else {
        m_lanLobby->SetLocalUser(name, int64_t(m_lanLobby->LanId()));
    }
    const ConnMgr* cm = GetConnMgr();
    auto* games = static_cast<GameManager*>(GetManager(kGameManager));
    // Unless the connection manager is online, the game manager is set up here, from the title's
    // parameters or with port 10000 and queue lengths of 0.
    if (games != nullptr && (cm == nullptr || cm->GetStatus() != ConnMgr::kOnline)) {
        const GameManagerParameters* g = tp != nullptr ? &tp->GetGameManagerParameters() : nullptr;
        games->Initialize(g != nullptr ? g->GetGameListenPort() : 10000, g != nullptr ? g->GetNetworkQueueIncomingLength() : 0,
                          g != nullptr ? g->GetNetworkQueueOutgoingLength() : 0);
    }
    // Set last, when the local user and the game manager are ready, so whoever reacts to the
    // connected state finds both in place.
    m_lobbyTransactor->State().Set(ConnectionState::kConnected, nullptr);
    Logf("LAN lobby: logged in as \"%s\" (0x%x).\n", name, m_lanLobby->LanId());
    return true;
}

void ServiceHubImpl::DestroyLanLobby()
{
    // The member is cleared before the object is destroyed, so nothing that asks the hub during
    // the destructor gets a pointer to a half-destroyed lobby.
    LanLobby* lobby = m_lanLobby;
    m_lanLobby = nullptr;
    VornDelete(lobby);
}

} // namespace Vorn
