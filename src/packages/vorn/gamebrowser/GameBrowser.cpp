// The game browser and lobby manager: lobby login, lobby and game lists, game details, player
// counts, host pings, sorting and readiness.
#include "packages/vorn/gamebrowser/GameBrowser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/firewall/UpnpFirewallDetector.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/pingsites/GameBrowserPinger.h"
#include "packages/vorn/playnow/PlayNowService.h"
#include "packages/vorn/services/SystemService.h"
#include "packages/vorn/telemetry/TelemetryManager.h"
#include "packages/vorn/transport/ServiceConnection.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Keeps the client's picture of the lobby server: lobbies, the games in them, their details and
// players. A request goes out through the lobby transactor with a static reply function and the
// browser as user data; the reply gives a count and a transaction id, and the pushes registered in
// the constructor then deliver the records one by one. Lobbies and handed-out results share the
// GameEntry objects of m_allGames by reference count. Listeners get results with a mapped error,
// while m_lastError keeps the raw one. Login starts in OnOnline and ends in Update, once its
// separate parts are done.
constexpr int kAttributeText = 64; // 63 characters and the terminator

// The prefixed fields of a packet as an attribute map of names and values of at most 63
// characters; null when there are none.
AttributeMap* CopyAttributes(const FieldPacket& packet, const char* prefix)
{
    // The result belongs to the caller, who frees it with DeleteMap. A failed creation also gives
    // null, so callers cannot tell it from a packet without such fields.
    ListReader reader(packet, prefix, "");
    if (reader.Count() <= 0)
        return nullptr;
    AttributeMap* map = AttributeMap::Create(1, reader.Count());
    if (map == nullptr)
        return nullptr;
    AttributeCollection::Position pos = reader.First();
    char key[ListReader::kKeySize];
    // The guard ends the walk after Count() steps, even if Next would go on.
    for (int guard = 0; guard < reader.Count() && reader.Next(pos, key, int(sizeof(key))); ++guard) {
        char value[kAttributeText] = {};
        reader.GetString(key, value, int(sizeof(value)));
        // The value is read under the full key before the key is cut to 63 characters; cut first,
        // a longer name would no longer match its field. ListReader::kKeySize must stay at least
        // 64 for this write.
        key[kAttributeText - 1] = 0;
        map->SetString(key, value);
    }
    return map;
}

void DeleteMap(AttributeMap*& map)
{
    // Clearing the caller's pointer lets Fill and the destructor delete the same member again
    // without harm.
    delete map;
    map = nullptr;
}

const char* MapValue(const AttributeMap* map, const char* name)
{
    // Takes a null map because entries without attributes, or with details not loaded yet, hold
    // none.
    return map != nullptr && name != nullptr ? map->GetValue(name) : nullptr;
}

// Text keys: byte order; an absent text makes the key equal.
int CompareTexts(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    return std::strcmp(a, b) < 0 ? -1 : std::strcmp(a, b) > 0 ? 1 : 0;
}

// Compares instead of subtracting, since a difference such as -2147483648 - 1 does not fit into 32
// bits.
int CompareNumbers(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

template <class T>
T* MakeObject(const auto&... args)
{
    // The memory comes from Allocator, so the object must end in FreeObject and not in delete.
    // Null means that the allocation failed and no constructor ran.
    void* block = Allocator::Alloc(sizeof(T));
    return block != nullptr ? new (block) T(args...) : nullptr;
}

template <class T>
void FreeObject(T* object)
{
    if (object == nullptr)
        return;
    // Free takes raw memory, so the destructor has to run by hand first; without it the attribute
    // maps and vectors inside the object would leak.
    object->~T();
    Allocator::Free(object);
}

} // namespace

// ---- player entry ----

GamePlayer::GamePlayer(GameBrowser* owner, const LobbyPlayerInfo& info)
    : m_owner(owner), m_lid(info.header.lid), m_gid(info.header.gid), m_pid(info.pid), m_uid(info.uid)
{
    // Copies sizeof(m_name) bytes whatever the length of the text, so LobbyPlayerInfo::name must
    // be at least as large as m_name.
    std::memcpy(m_name, info.name, sizeof(m_name));
    if (info.header.packet != nullptr)
        m_attributes = CopyAttributes(*info.header.packet, "P-");
}

GamePlayer::~GamePlayer() { DeleteMap(m_attributes); }

const char* GamePlayer::GetAttribute(const char* name) const { return MapValue(m_attributes, name); }
const AttributeCollection* GamePlayer::GetAttributes() const { return m_attributes; }

void GamePlayer::ReportAbuse(int32_t category, const char* text)
{
    FieldPacket p;
    // The player's id goes into the report; GameEntry::ReportAbuse sends 0 in its place.
    LobbyService::EncodeAbuse(p, m_lid, m_gid, m_pid, category, text);
    m_owner->SendOneway(p);
}

// ---- game entry ----

GameEntry::GameEntry(GameBrowser* owner, int32_t lid, int32_t gid) : m_owner(owner), m_lid(lid), m_gid(gid) {}

GameEntry::~GameEntry()
{
    // Needs a live owner, which is why the browser frees its entries inside its own destructor,
    // while Transactor() still works.
    if (TransactorImpl* t = m_owner->Transactor())
        t->CancelForObject(this);
    FreePlayers();
    DeleteMap(m_baseAttributes);
    DeleteMap(m_detailAttributes);
    PeerAddress::Destroy(m_hostAddress);
}

// Overwrites the entry in place, so lobbies and listeners that hold the pointer see the new data.
// The collection GetAttributes returned before is deleted here; details, players and ping stay as
// they were.
void GameEntry::Fill(const LobbyGameInfo& info)
{
    m_typeP = info.typeP;
    // The same platform text that OnOnline sends for a dedicated server of type 2.
    m_serverHosted = std::strcmp(info.platform, "Qv") == 0;
    std::memcpy(m_name, info.name, sizeof(m_name));
    std::memcpy(m_hostName, info.hostName, sizeof(m_hostName));
    std::memcpy(m_version, info.version, sizeof(m_version));
    std::memcpy(m_bVersion, info.bVersion, sizeof(m_bVersion));
    PeerAddress::Destroy(m_hostAddress);
    m_hostAddress = nullptr;
    // A game with an xboxAddress text gets an id peer; any other gets an address pair built from
    // the host text, with its external address selected as the current one.
    if (info.xboxAddress[0] != 0) {
        m_hostAddress = IdPeer::Create(info.xboxAddress, uint16_t(info.port));
    } else {
        AddressPairPeer* pair = AddressPairPeer::Create(nullptr, 0, info.hostText, uint16_t(info.port));
        if (pair != nullptr)
            pair->SetCurrentAddress(pair->External());
        m_hostAddress = pair;
    }
    DeleteMap(m_baseAttributes);
    if (info.header.packet != nullptr)
        m_baseAttributes = CopyAttributes(*info.header.packet, "B-U-");
    m_maxPlayers = info.maxPlayers;
    m_maxObservers = info.maxObservers;
    m_activePlayers = info.activePlayers;
    m_numObservers = info.numObservers;
    m_joiningPlayers = info.joiningPlayers;
    m_queuedPlayers = info.queuedPlayers;
    m_hasPassword = info.hasPassword;
    m_favorite = info.favorite;
    m_numFavorites = info.numFavorites;
    m_hostUid = info.hostUid;
    m_joinMode = info.joinMode;
}

void GameEntry::StartDetails(int players, uint32_t tid)
{
    FreePlayers();
    // One empty slot per announced player; a negative count gives none. AddPlayer fills them in
    // order of arrival and refuses players of any transaction other than tid, so leftovers of an
    // earlier request cannot mix in.
    m_players.assign(size_t(players < 0 ? 0 : players), nullptr);
    m_playersReceived = 0;
    m_detailsTid = tid;
}

void GameEntry::SetDetails(const FieldPacket& packet, const char* ugid)
{
    DeleteMap(m_detailAttributes);
    m_detailAttributes = CopyAttributes(packet, "D-");
    std::snprintf(m_ugid, sizeof(m_ugid), "%s", ugid);
    // Says only that the detail attributes are in; the players may still be arriving.
    m_detailsReady = true;
}

// True only for the player that fills the last slot, which is OnPdat's sign to run the completion.
// With 3 announced players the calls return false, false, true; a fourth is refused and returns
// false.
bool GameEntry::AddPlayer(const LobbyPlayerInfo& info, uint32_t tid)
{
    if (tid != m_detailsTid || m_playersReceived >= int(m_players.size()))
        return false;
    // A failed allocation leaves a null slot that still counts as received, so the last player
    // still completes the request.
    m_players[size_t(m_playersReceived)] = MakeObject<GamePlayer>(m_owner, info);
    ++m_playersReceived;
    return m_playersReceived == int(m_players.size());
}

void GameEntry::FreePlayers()
{
    // Slots of players that never arrived are null, which FreeObject accepts.
    for (GamePlayer* p : m_players)
        FreeObject(p);
    m_players.clear();
    m_playersReceived = 0;
}

void GameEntry::Refresh()
{
    FieldPacket p;
    LobbyService::EncodeGameData(p, m_lid, m_gid);
    // The pending request carries the browser as its user and the ids in the packet, not this
    // pointer, so the entry may be released before the answer comes. RefreshDetails sends the same
    // request and differs only in the listener call at the end.
    m_owner->RequestDetails(p, GameDetailRequest(), &GameBrowser::RefreshCompletion, m_owner);
}

void GameEntry::RefreshDetails()
{
    FieldPacket p;
    LobbyService::EncodeGameData(p, m_lid, m_gid);
    m_owner->RequestDetails(p, GameDetailRequest(), &GameBrowser::RefreshDetailsCompletion, m_owner);
}

void GameEntry::RequestPing()
{
    GameBrowserPinger* pinger = m_owner->Pinger();
    if (pinger == nullptr)
        return;
    // Set before the call, so that a value reported during it would not be overwritten by the
    // pending mark. After a false return no value is awaited, and the entry is marked as not
    // pingable.
    m_ping = kPingPending;
    // Without a game port of our own there is no public address to recognise our own host by.
    if (!pinger->PingGame(m_hostAddress, false, m_lid, m_gid))
        m_ping = PingSite::kNotPingable;
}

const char* GameEntry::GetAttribute(const char* name) const { return MapValue(m_baseAttributes, name); }
const AttributeCollection* GameEntry::GetAttributes() const { return m_baseAttributes; }
const char* GameEntry::GetDetailAttribute(const char* name) const { return MapValue(m_detailAttributes, name); }
const AttributeCollection* GameEntry::GetDetailAttributes() const { return m_detailAttributes; }

void GameEntry::ReleaseDetails()
{
    if (!m_detailsReady)
        return;
    FreePlayers();
    DeleteMap(m_detailAttributes);
    m_ugid[0] = 0;
    // With no slots and no transaction id left, AddPlayer refuses players that are still under way
    // for the old request.
    m_detailsTid = 0;
    m_detailsReady = false;
}

GamePlayer* GameEntry::GetPlayer(int index) const
{
    // Valid indices run up to the announced count, not the received one, so a valid index gives
    // null until its player has arrived.
    return index >= 0 && index < int(m_players.size()) ? m_players[size_t(index)] : nullptr;
}

GamePlayer* GameEntry::FindPlayer(int32_t pid) const
{
    for (GamePlayer* p : m_players)
        if (p != nullptr && p->GetPlayerId() == pid)
            return p;
    return nullptr;
}

void GameEntry::SortPlayersByKeys(int keyCount, const BrowserSortKey* keys)
{
    if (keyCount <= 0 || keys == nullptr || m_playersReceived < 2)
        return;
    // Keys are tried in order and the first one that differs decides; an unknown kind is skipped.
    // With the name as first key and an attribute as second, the attribute matters only between
    // players of the same name.
    auto compare = [&](const GamePlayer* a, const GamePlayer* b) {
        for (int k = 0; k < keyCount; ++k) {
            int c = 0;
            if (keys[k].kind == 0)
                c = CompareTexts(a->GetName(), b->GetName());
            else if (keys[k].kind == 1)
                c = CompareTexts(a->GetAttribute(keys[k].attribute), b->GetAttribute(keys[k].attribute));
            else
                continue;
            // Descending order tests c > 0 instead of negating the ascending result, so equal
            // players never count as "before" each other, which the sort requires.
            if (c != 0)
                return keys[k].ascending != 0 ? c < 0 : c > 0;
        }
        return false;
    };
    // Only the received part is sorted: the slots behind it are still null, and the comparison
    // would read through them. Players equal in every key keep their order.
    std::stable_sort(m_players.begin(), m_players.begin() + m_playersReceived, compare);
}

void GameEntry::SortPlayers(int (*comparator)(const GamePlayer*, const GamePlayer*))
{
    if (comparator == nullptr || m_playersReceived < 2)
        return;
    // The comparator works like strcmp: only a negative result puts a before b, so its sign must
    // turn round when the arguments are swapped.
    std::stable_sort(m_players.begin(), m_players.begin() + m_playersReceived,
                     [&](const GamePlayer* a, const GamePlayer* b) { return comparator(a, b) < 0; });
}

void GameEntry::ReportAbuse(int32_t category, const char* text)
{
    FieldPacket p;
    LobbyService::EncodeAbuse(p, m_lid, m_gid, 0, category, text);
    m_owner->SendOneway(p);
}

// ---- lobby entry ----

GameLobby::GameLobby(GameBrowser* owner, const LobbyInfo& info)
    : m_owner(owner), m_lid(info.lid), m_passing(info.passing), m_favoriteGames(info.favoriteGames),
      m_favoritePlayers(info.favoritePlayers), m_maxGames(info.maxGames), m_numGames(info.numGames)
{
    std::memcpy(m_name, info.name, sizeof(m_name));
    std::memcpy(m_locale, info.locale, sizeof(m_locale));
}

// The browser must outlive the lobby, because ClearGames hands the references back to it.
GameLobby::~GameLobby() { ClearGames(); }

void GameLobby::RequestPlayerCount()
{
    FieldPacket p;
    LobbyService::EncodePlayerCount(p, m_lid);
    // The reply finds the lobby again by its LID and not by pointer, so this lobby may be freed by
    // a new lobby list in the meantime.
    if (TransactorImpl* t = m_owner->Transactor())
        t->Nonblock(p, TxnFunctor(&GameBrowser::OnPlayerCountReply), m_owner, GameBrowser::kRequestTimeoutMs);
}

void GameLobby::ClearGames()
{
    std::vector<GameEntry*, StlAllocator<GameEntry*>> games;
    // The list is emptied before the references go, so the lobby never shows an entry that Release
    // has already freed. A game that a details request also handed out survives this until
    // ReleaseGames.
    games.swap(m_games);
    for (GameEntry* g : games)
        m_owner->Release(g);
    m_listTid = 0;
    m_expected = 0;
}

void GameLobby::RequestGames(bool favOnly, bool notFull, bool notPrivate, bool notClosed, int32_t minSize,
                             const AttributeCollection* attrFilter, const char* favPlayer, const char* favGame,
                             const int64_t* favPlayerUids, int favPlayerUidCount, const char* const* favGameUids,
                             int favGameUidCount, int32_t count, int32_t startGid)
{
    // The old games go now and not with the reply, so a failed request or a missing transactor
    // leaves no outdated list behind.
    ClearGames();
    char players[LobbyService::kIdListCapacity], games[LobbyService::kIdListCapacity];
    LobbyService::JoinIds(favPlayerUids, favPlayerUidCount, players);
    LobbyService::JoinTexts(favGameUids, favGameUidCount, games);
    FieldPacket p;
    LobbyService::EncodeGameList(p, m_lid, 0, favOnly, notFull, notPrivate, notClosed, minSize, attrFilter,
                                 favPlayer, favGame, startGid, count, players, games);
    if (TransactorImpl* t = m_owner->Transactor())
        t->Nonblock(p, TxnFunctor(&GameBrowser::OnGameListReply), m_owner, GameBrowser::kRequestTimeoutMs);
}

GameEntry* GameLobby::GetGame(int index) const
{
    return index >= 0 && index < int(m_games.size()) ? m_games[size_t(index)] : nullptr;
}

GameEntry* GameLobby::FindGame(int32_t gid) const
{
    for (GameEntry* g : m_games)
        if (g->GetGameId() == gid)
            return g;
    return nullptr;
}

void GameLobby::Expect(int32_t count, uint32_t tid)
{
    // Must come first, because it resets m_expected and m_listTid.
    ClearGames();
    m_expected = count;
    m_listTid = tid;
}

bool GameLobby::Append(GameEntry* game)
{
    // A game already listed gets no second reference and does not raise the count, so repeated
    // pushes cannot make the list look complete too early.
    if (FindGame(game->GetGameId()) != nullptr)
        return false;
    m_games.push_back(game);
    // This reference stands for the place in the list; ClearGames gives it back.
    game->AddReference();
    return true;
}

void GameLobby::SortGamesByKeys(int keyCount, const BrowserSortKey* keys)
{
    if (keyCount <= 0 || keys == nullptr || m_games.size() < 2)
        return;
    // Works like the comparison in SortPlayersByKeys: the first key that differs decides, and
    // unknown kinds are passed over.
    auto compare = [&](const GameEntry* a, const GameEntry* b) {
        for (int k = 0; k < keyCount; ++k) {
            int c = 0;
            const char* name = keys[k].attribute;
            switch (keys[k].kind) {
            case 0: c = CompareTexts(a->GetName(), b->GetName()); break;
            case 1: c = CompareNumbers(a->IsFavorite() ? 1 : 0, b->IsFavorite() ? 1 : 0); break;
            case 2: c = CompareNumbers(a->GetMaxCount(0), b->GetMaxCount(0)); break;
            case 3: c = CompareNumbers(a->GetCount(0), b->GetCount(0)); break;
            // Orders by what is left between the maximum and the current count of index 1.
            // Ascending, a game with 14 of 16 taken (2 left) comes before one with 5 of 8 taken (3
            // left).
            case 4: c = CompareNumbers(a->GetMaxCount(1) - a->GetCount(1), b->GetMaxCount(1) - b->GetCount(1)); break;
            // The pending and not-pingable marks are stored in the same field as real pings, so
            // such games are ordered by those numbers too.
            case 5: c = CompareNumbers(a->GetPing(), b->GetPing()); break;
            // Attributes compare as text even when they hold numbers, so "10" comes before "9".
            case 6: c = CompareTexts(a->GetAttribute(name), b->GetAttribute(name)); break;
            // Without loaded details on both sides this key counts as equal, and the next key
            // decides.
            case 7: c = CompareTexts(a->GetDetailAttribute(name), b->GetDetailAttribute(name)); break;
            default: continue;
            }
            if (c != 0)
                return keys[k].ascending != 0 ? c < 0 : c > 0;
        }
        return false;
    };
    std::stable_sort(m_games.begin(), m_games.end(), compare);
}

void GameLobby::SortGames(int (*comparator)(const GameEntry*, const GameEntry*))
{
    if (comparator == nullptr || m_games.size() < 2)
        return;
    std::stable_sort(m_games.begin(), m_games.end(),
                     [&](const GameEntry* a, const GameEntry* b) { return comparator(a, b) < 0; });
}

// ---- browser ----

GameBrowser::GameBrowser(ServiceHubImpl* hub) : m_hub(hub)
{
    if (ConnMgr* cm = ConnMgr::Get())
        cm->AddComponent(this);
    // The replies only announce records; these handlers bring the records themselves, so without
    // them the lists would stay empty. The destructor has to undo the same six registrations.
    if (TransactorImpl* t = Transactor()) {
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("LDAT")), &GameBrowser::OnLdat, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("GDAT")), &GameBrowser::OnGdat, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("GDET")), &GameBrowser::OnGdet, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("PDAT")), &GameBrowser::OnPdat, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("PING")), &GameBrowser::OnPing, this);
        t->RegisterHandler(LobbyService::Descriptor(PacketKind("DISC")), &GameBrowser::OnDisc, this);
    }
}

GameBrowser::~GameBrowser()
{
    // A running search ends without notifications; its record in the PlayNow service goes.
    if (m_pnActive) {
        // Cleared before the cancel, so that code reached through it sees no running search.
        m_pnActive = false;
        if (auto* service = m_hub != nullptr
                                ? static_cast<PlayNowService*>(m_hub->GetService(ServiceHubImpl::kPlayNowSlot))
                                : nullptr) {
            const DomainPartition* d = m_hub->GetDomainPartition();
            FieldPacket scratch;
            service->Cancel(scratch, m_pnSessionId, d != nullptr ? *d : DomainPartition());
        }
    }
    // Pending callbacks carry this object as user data, so the account transactor and the lobby
    // transactor both have to drop them before the members go.
    if (TransactorImpl* t = m_hub != nullptr ? m_hub->AccountTransactor() : nullptr)
        t->CancelForObject(this);
    if (TransactorImpl* t = Transactor()) {
        t->CancelForObject(this);
        // An empty functor replaces each handler, so that later pushes do not reach the destroyed
        // browser.
        for (uint32_t kind : {PacketKind("LDAT"), PacketKind("GDAT"), PacketKind("GDET"), PacketKind("PDAT"),
                              PacketKind("PING"), PacketKind("DISC")})
            t->RegisterHandler(LobbyService::Descriptor(kind), TxnFunctor(), nullptr);
    }
    if (ConnMgr* cm = ConnMgr::Get())
        cm->RemoveComponent(this);
    StopPingerAndDetector();
    // Handed-out games and lobby lists give up their references through Release, which searches
    // m_allGames. What is left in that list can be freed only after both, or Release would touch
    // freed entries.
    ReleaseGames();
    ClearLobbies();
    ClearPlayNowResults();
    FreeKeptStatus();
    // Entries that never gained a reference.
    std::vector<GameEntry*, StlAllocator<GameEntry*>> rest;
    rest.swap(m_allGames);
    for (GameEntry* g : rest)
        FreeObject(g);
}

TransactorImpl* GameBrowser::Transactor() const { return m_hub != nullptr ? m_hub->LobbyTransactor() : nullptr; }

void GameBrowser::AddListener(GameBrowserListener* listener) { m_listeners.Add(listener); }
void GameBrowser::RemoveListener(GameBrowserListener* listener) { m_listeners.Remove(listener); }

void GameBrowser::Send(FieldPacket& request, void (*reply)(FieldPacket*, void*, int))
{
    // Without a lobby transactor the request is dropped and its reply function is not called, so
    // listeners hear nothing.
    if (TransactorImpl* t = Transactor())
        t->Nonblock(request, TxnFunctor(reply), this, kRequestTimeoutMs);
}

void GameBrowser::SendOneway(FieldPacket& packet)
{
    if (TransactorImpl* t = Transactor())
        t->Oneway(packet);
}

int32_t GameBrowser::MapError(int32_t raw)
{
    // Keeps the raw code for later queries, while the caller passes the mapped one to the
    // listeners.
    m_lastError = raw;
    return MapBrowserError(raw);
}

void GameBrowser::StopPingerAndDetector()
{
    if (m_pinger != nullptr) {
        m_pinger->Stop();
        FreeObject(m_pinger);
        m_pinger = nullptr;
    }
    // Reset so that Update does not take the finished pings of an earlier login for those of the
    // next one.
    m_pingsDone = false;
    // The detector's destructor aborts a running detection and takes it out of the idle table. The
    // pointer is null when detection was skipped, which FreeObject accepts.
    FreeObject(m_detector);
    m_detector = nullptr;
}

// Login.

void GameBrowser::OnOnline()
{
    // Set before the pinger starts: OnPingsDone can turn the status to kFailed, and assigning
    // kConnecting after that would wipe out the failure.
    m_onlineStatus = kConnecting;
    m_onlineError = 0;
    ConnMgr* cm = ConnMgr::Get();
    const bool skipPings = cm != nullptr && cm->GetLoginInfo().skipPingSites != 0;
    const bool skipFirewall = cm != nullptr && cm->GetLoginInfo().skipFirewallDetection != 0;
    // Also resets m_pingsDone, so it has to run before the branches below set that flag.
    StopPingerAndDetector();
    m_pinger = MakeObject<GameBrowserPinger>(m_hub, &GameBrowser::OnGamePing, static_cast<void*>(this));
    if (m_pinger != nullptr) {
        // With the ping sites skipped a pinger still exists for pings to games, but it gets no
        // function to report its end to. The flag is therefore set by hand, or Update would wait
        // forever.
        if (skipPings) {
            m_pinger->Start(nullptr, nullptr);
            m_pingsDone = true;
        } else {
            m_pinger->Start(&GameBrowser::OnPingsDone, this);
        }
    } else {
        // Without a pinger there is nothing to wait for, so a failed allocation does not hold up
        // the login.
        m_pingsDone = true;
    }
    const TitleParameters* tp = m_hub != nullptr ? m_hub->GetTitleParameters() : nullptr;
    if (!skipFirewall) {
        m_detector = MakeObject<UpnpFirewallDetector>(m_hub);
        // The login waits about 4000 ms for the router, while detection may go on in the
        // background up to 30000 ms. The default port 10000 must stay the same as the one in
        // OnUserReply, so that the port being mapped is the one the game opens.
        if (m_detector != nullptr)
            m_detector->Start(tp != nullptr ? tp->GetGameManagerParameters().GetGameListenPort() : 10000, 4000, 30000);
    }
    m_loginDone = false;
    char prod[33] = {}, vers[17] = {};
    if (tp != nullptr) {
        // A string_view need not end in a zero, so at most 32 characters go into the zeroed
        // 33-byte array, which keeps it terminated; a client string of 40 characters loses its
        // last 8. The version is cut at 16 in the same way.
        const std::string_view c = tp->GetServerInfo().GetClientString();
        std::memcpy(prod, c.data(), std::min(c.size(), sizeof(prod) - 1));
        const std::string_view v = tp->GetTitleInfo().GetClientVersion();
        std::memcpy(vers, v.data(), std::min(v.size(), sizeof(vers) - 1));
    }
    const char* platform = m_hub != nullptr ? m_hub->GetPlatformName() : "PC";
    // Dedicated server types 2 and 3 override the hub's platform name; other values leave it
    // alone.
    if (tp != nullptr && tp->GetGameManagerParameters().Get360DedicatedServerType() == 2)
        platform = "Qv";
    else if (tp != nullptr && tp->GetGameManagerParameters().Get360DedicatedServerType() == 3)
        platform = "xlsp";
    FieldPacket p;
    LobbyService::EncodeConnect(p, prod, vers, platform, cm != nullptr ? cm->GetLocale() : "", LobbyService::kSdkVersion);
    Send(p, &GameBrowser::OnConnReply);
}

void GameBrowser::OnConnReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (reply->Error() != 0) {
        self->m_onlineStatus = kFailed;
        // Keeps the first error of the login: if the ping sites failed earlier, kErrorPingSites
        // stays and this error does not replace it.
        if (self->m_onlineError == 0)
            self->m_onlineError = reply->Error();
        return;
    }
    const int32_t seconds = reply->GetInt("activityTimeoutSecs", 0);
    // A missing field or a value of 0 leaves the connection's idle timeout as it is.
    if (self->m_hub != nullptr && self->m_hub->LobbyConnection() != nullptr && seconds > 0)
        self->m_hub->LobbyConnection()->SetIdleTimeout(SystemService::ActivityTimeoutMs(seconds));
    const TitleParameters* tp = self->m_hub != nullptr ? self->m_hub->GetTitleParameters() : nullptr;
    char sku[33] = {};
    if (tp != nullptr) {
        const std::string_view s = tp->GetTitleInfo().GetSKU();
        std::memcpy(sku, s.data(), std::min(s.size(), sizeof(sku) - 1));
    }
    ConnMgr* cm = ConnMgr::Get();
    FieldPacket p;
    // Second step of the login, sent only after the lobby accepted the connect; its reply decides
    // whether the login is done.
    LobbyService::EncodeUser(p, "", self->m_hub != nullptr ? self->m_hub->MacAddress() : "", sku,
                             cm != nullptr ? cm->GetLoginKey() : "", "");
    self->Send(p, &GameBrowser::OnUserReply);
}

void GameBrowser::OnUserReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (reply->Error() != 0) {
        self->m_onlineStatus = kFailed;
        if (self->m_onlineError == 0)
            self->m_onlineError = reply->Error();
        return;
    }
    // The lobby login is done: the game manager opens the game port and learns its public address.
    auto* games = self->m_hub != nullptr ? static_cast<GameManager*>(self->m_hub->GetManager(ServiceHubImpl::kGameManager))
                                         : nullptr;
    if (games != nullptr) {
        const TitleParameters* tp = self->m_hub->GetTitleParameters();
        const GameManagerParameters* g = tp != nullptr ? &tp->GetGameManagerParameters() : nullptr;
        games->Initialize(g != nullptr ? g->GetGameListenPort() : 10000, g != nullptr ? g->GetNetworkQueueIncomingLength() : 0,
                          g != nullptr ? g->GetNetworkQueueOutgoingLength() : 0);
    }
    // Set last, so Update cannot report ready before the game manager has been initialised. The
    // status itself stays kConnecting until Update finds the pings and the detector finished too.
    self->m_loginDone = true;
}

void GameBrowser::OnPingsDone(void* data, bool ok)
{
    auto* self = static_cast<GameBrowser*>(data);
    // Set for a failure as well, since the waiting is over either way. Update acts only in
    // kConnecting, so the kFailed set below keeps the login from turning ready.
    self->m_pingsDone = true;
    if (!ok) {
        self->m_onlineStatus = kFailed;
        self->m_onlineError = kErrorPingSites;
    }
}

void GameBrowser::Update(uint32_t)
{
    if (m_onlineStatus != kConnecting)
        return;
    // A detector that was skipped or could not be created counts as done.
    const bool detectorDone = m_detector == nullptr || m_detector->Finished();
    if (!m_loginDone || !m_pingsDone || !detectorDone)
        return;
    // Leaving kConnecting makes this run once per login, so the firewall type is reported once, as
    // it stands now. A mapping confirmed later, say after 10 seconds, still changes
    // GetFirewallType but sends no second report.
    m_onlineStatus = kReady;
    UpnpFirewallDetector::ReportToTelemetry(GetFirewallType());
}

void GameBrowser::OnLocalStart()
{
    // The LAN lobby is not part of this client yet: the local start fails as without a LAN name.
    m_localError = kErrorLocalStart;
    m_localStatus = kFailed;
}

void GameBrowser::OnDisconnected()
{
    StopPingerAndDetector();
    m_loginDone = false;
    // A failed login keeps kFailed, so its error can still be read after the connection has gone.
    if (m_onlineStatus != kFailed)
        m_onlineStatus = kIdle;
}

// Gives only 0 or 1, since the detector knows just whether the port was mapped. It falls back to 0
// when OnDisconnected frees the detector.
int32_t GameBrowser::GetFirewallType() const { return m_detector != nullptr ? m_detector->GetFirewallType() : 0; }
void GameBrowser::RepingSites()
{
    if (m_pinger != nullptr)
        m_pinger->RepingSites();
}
int GameBrowser::GetPingSiteCount() const { return m_pinger != nullptr ? m_pinger->GetSiteCount() : 0; }
const PingSite* GameBrowser::GetPingSite(int index) const
{
    return m_pinger != nullptr ? m_pinger->GetSite(index) : nullptr;
}
int GameBrowser::WritePingProperty(FieldPacket& packet, const char* prefix) const
{
    return m_pinger != nullptr ? m_pinger->WritePingProperty(packet, prefix) : 0;
}

void GameBrowser::OnGamePing(void* data, int32_t lid, int32_t gid, int32_t value)
{
    auto* self = static_cast<GameBrowser*>(data);
    // The answer carries ids and not a pointer, because the game may have been released while the
    // ping was under way; such an answer is dropped.
    GameEntry* g = self->FindGame(lid, gid);
    if (g == nullptr)
        return;
    // Stored before the listeners run, so that they read the new value from the game.
    g->SetPing(value);
    self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnGamePing, lid, gid);
}

// Pushes the lobby sends.

void GameBrowser::OnPing(FieldPacket*, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    FieldPacket p;
    LobbyService::EncodePing(p);
    if (TransactorImpl* t = self->Transactor())
        t->Reply(p);
}

void GameBrowser::OnDisc(FieldPacket*, void*, int)
{
    // The browser's own status is not changed here; what follows from the disconnect is left to
    // the connection manager.
    if (ConnMgr* cm = ConnMgr::Get())
        cm->ReportError(-208, 4, 5, "Forced off by Corvel.");
}

// Lobby list.

void GameBrowser::ClearLobbies()
{
    // Each lobby's destructor gives its games to Release, so games referenced nowhere else are
    // freed along with the lobbies.
    for (GameLobby* l : m_lobbies)
        FreeObject(l);
    m_lobbies.clear();
    m_expectedLobbies = 0;
    m_receivedLobbies = 0;
}

void GameBrowser::RequestLobbies(bool favOnly, bool notFull, bool notPrivate, bool notClosed, int32_t minSize,
                                 const AttributeCollection* attrFilter, const char* favPlayer, const char* favGame,
                                 const int64_t* favPlayerUids, int favPlayerUidCount,
                                 const char* const* favGameUids, int favGameUidCount)
{
    // Pointers from GetLobby and FindLobby end here, before the request is even sent. With the
    // expected count at 0, OnLdat also drops lobbies that still arrive for an earlier request.
    ClearLobbies();
    char players[LobbyService::kIdListCapacity], games[LobbyService::kIdListCapacity];
    LobbyService::JoinIds(favPlayerUids, favPlayerUidCount, players);
    LobbyService::JoinTexts(favGameUids, favGameUidCount, games);
    FieldPacket p;
    LobbyService::EncodeLobbyList(p, favOnly, notFull, notPrivate, notClosed, minSize, attrFilter, favPlayer, favGame,
                                  players, games);
    Send(p, &GameBrowser::OnLobbyListReply);
}

void GameBrowser::OnLobbyListReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (reply->Error() != 0) {
        const int32_t e = self->MapError(reply->Error());
        self->m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnLobbyList, e);
        return;
    }
    const int32_t n = ReadLobbyCount(*reply, "NUM-LOBBIES", kMaxLobbyCount);
    // No LDAT push follows an empty result, so the listeners are told here.
    if (n == 0) {
        self->m_lastError = 0;
        const int32_t ok = 0;
        self->m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnLobbyList, ok);
        return;
    }
    // Has to come before the counts are set, because it resets them. It also removes lobbies that
    // an overlapping earlier request delivered after RequestLobbies had cleared the list.
    self->ClearLobbies();
    self->m_lobbies.reserve(size_t(n));
    self->m_expectedLobbies = n;
    self->m_receivedLobbies = 0;
    self->m_lobbyListTid = reply->Tid();
}

void GameBrowser::OnLdat(FieldPacket* push, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    // Accepts only lobbies of the latest reply, and no more than it announced, so one list cannot
    // be completed twice.
    if (push->Error() != 0 || push->Tid() != self->m_lobbyListTid ||
        self->m_receivedLobbies >= self->m_expectedLobbies)
        return;
    LobbyInfo info;
    info.Read(*push);
    GameLobby* lobby = MakeObject<GameLobby>(self, info);
    if (lobby == nullptr)
        return;
    self->m_lobbies.push_back(lobby);
    // The push that reaches the announced count ends the list: with 3 expected, the first two only
    // add their lobby, and the third also calls OnLobbyList with 0.
    if (++self->m_receivedLobbies == self->m_expectedLobbies) {
        self->m_lastError = 0;
        const int32_t ok = 0;
        self->m_listeners.ForEachWithArg<GameBrowserListener>(&GameBrowserListener::OnLobbyList, ok);
    }
}

GameLobby* GameBrowser::GetLobby(int index) const
{
    // m_receivedLobbies rises with each push_back in OnLdat, so it does not exceed the size of the
    // vector.
    return index >= 0 && index < m_receivedLobbies ? m_lobbies[size_t(index)] : nullptr;
}

GameLobby* GameBrowser::FindLobby(int32_t lid) const
{
    for (GameLobby* l : m_lobbies)
        if (l->GetLobbyId() == lid)
            return l;
    return nullptr;
}

// Game lists.

void GameBrowser::OnGameListReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (reply->Error() != 0) {
        const int32_t e = self->MapError(reply->Error());
        GameLobby* none = nullptr;
        self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnGameList, none, e);
        return;
    }
    GameListHeader h;
    h.Read(*reply);
    GameLobby* lobby = self->FindLobby(h.lid);
    // The GDAT pushes come after this reply, so the old games are dropped and the new count is set
    // before the first of them arrives.
    if (lobby != nullptr)
        lobby->Expect(h.numGames, reply->Tid());
    // With no games to come the list is finished now. The lobby is null if it is no longer known,
    // so listeners have to check it even when the error is 0.
    if (h.numGames == 0) {
        SendTelemetry(PacketKind("BRWR"), PacketKind("EVNZ"), "");
        self->m_lastError = 0;
        const int32_t ok = 0;
        self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnGameList, lobby, ok);
    }
}

GameEntry* GameBrowser::FindGame(int32_t lid, int32_t gid) const
{
    for (GameEntry* g : m_allGames)
        if (g->GetLobbyId() == lid && g->GetGameId() == gid)
            return g;
    return nullptr;
}

GameEntry* GameBrowser::FindOrCreate(const LobbyGameInfo& info)
{
    GameEntry* g = FindGame(info.header.lid, info.header.gid);
    if (g == nullptr) {
        g = MakeObject<GameEntry>(this, info.header.lid, info.header.gid);
        if (g == nullptr)
            return nullptr;
        m_allGames.push_back(g);
    }
    // A known game is refilled instead of duplicated, so the lobby list, handed-out results and
    // FindGame all mean the same object. A new one has no reference yet; the caller adds one by
    // listing it or handing it out.
    g->Fill(info);
    return g;
}

void GameBrowser::OnGdat(FieldPacket* push, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (push->Error() != 0)
        return;
    LobbyGameInfo info;
    info.Read(*push);
    GameEntry* game = self->FindOrCreate(info);
    if (game == nullptr)
        return;
    GameLobby* lobby = self->FindLobby(info.header.lid);
    // False for a game already in the list or a lobby no longer known. Listeners still get OnGame
    // then, but a repeated push cannot fire OnGameList a second time.
    const bool appended = lobby != nullptr && lobby->Append(game);
    self->m_lastError = 0;
    const int32_t ok = 0;
    self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnGame, game, ok);
    if (appended && lobby->GetCount() == lobby->Expected())
        self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnGameList, lobby, ok);
}

void GameBrowser::Release(GameEntry* game)
{
    if (game == nullptr || game->DropReference() > 0)
        return;
    // Taken out of m_allGames before its memory goes, or FindGame would later read a freed entry.
    for (size_t k = 0; k < m_allGames.size(); ++k)
        if (m_allGames[k] == game) {
            m_allGames.erase(m_allGames.begin() + long(k));
            break;
        }
    FreeObject(game);
}

void GameBrowser::ReleaseGames()
{
    std::vector<GameEntry*, StlAllocator<GameEntry*>> games;
    // A game can stand here several times, once for each details request that handed it out, with
    // one reference for each. Games that are still in a lobby's list outlive this call.
    games.swap(m_handedOut);
    for (GameEntry* g : games)
        Release(g);
}

// Game details.

void GameBrowser::RequestDetails(FieldPacket& request, const GameDetailRequest& record, DetailCompletion completion,
                                 void* user)
{
    TransactorImpl* t = Transactor();
    if (t == nullptr)
        return;
    // Compared after the call to see whether the request was taken. If the last id goes from 41 to
    // 42, the record is filed under the request's new id; if it stays at 41, it is filed under 0,
    // where OnDetailReply looks for the failure.
    const uint32_t before = t->LastTid();
    request.SetTid(0);
    t->Nonblock(request, TxnFunctor(&GameBrowser::OnDetailReply), this, kRequestTimeoutMs);
    // A refused request gets no transaction id; its failure comes back with none.
    const uint32_t tid = t->LastTid() != before ? request.Tid() : 0;
    // Filed only after Nonblock, so the answer must come on a later idle and not inside that call;
    // otherwise TakePending would find no record for it.
    m_pendingDetails.push_back(PendingDetail{tid, completion, user, record});
}

void GameBrowser::ForgetDetailUser(const void* user)
{
    // The record stays and only loses its completion, so the answer still finds and removes it but
    // no longer calls a user that is going away. One user can have several requests open, so the
    // whole list is searched.
    for (PendingDetail& p : m_pendingDetails)
        if (p.user == user)
            p.completion = nullptr;
}

bool GameBrowser::TakePending(uint32_t tid, PendingDetail* out)
{
    for (size_t k = 0; k < m_pendingDetails.size(); ++k) {
        // The first match is the oldest, which settles the order when several refused requests
        // share id 0. The record is erased before the caller runs the completion, so a completion
        // can start a new request and grow the list.
        if (m_pendingDetails[k].tid == tid) {
            *out = m_pendingDetails[k];
            m_pendingDetails.erase(m_pendingDetails.begin() + long(k));
            return true;
        }
    }
    return false;
}

void GameBrowser::OnDetailReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (reply->Error() != 0) {
        const int32_t raw = reply->Error();
        const int32_t e = self->MapError(raw);
        GameEntry* none = nullptr;
        self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnGame, none, e);
        PendingDetail pending;
        // The completion gets the raw code, not e, because the browser's completions call MapError
        // themselves; a mapped code would be mapped twice and end up in m_lastError.
        if (self->TakePending(reply->Tid(), &pending) && pending.completion != nullptr)
            pending.completion(pending.user, nullptr, pending.record, raw);
        return;
    }
    LobbyGameInfo info;
    info.Read(*reply);
    GameEntry* game = self->FindOrCreate(info);
    // The record stays pending after a good reply: this packet holds only the game's own fields,
    // and the completion waits for the GDET push or the last player.
    if (game != nullptr)
        game->StartDetails(info.activePlayers, reply->Tid());
}

void GameBrowser::OnGdet(FieldPacket* push, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (push->Error() != 0)
        return;
    GameDetailsRecord d;
    d.Read(*push);
    GameEntry* game = self->FindGame(d.header.lid, d.header.gid);
    if (game == nullptr)
        return;
    game->SetDetails(*push, d.ugid);
    PendingDetail pending;
    // A game without players gets no PDAT push, so its request ends here. The count has to be
    // tested first: TakePending removes the record, and for a game with players the last PDAT
    // still needs it.
    if (game->GetCount(0) == 0 && self->TakePending(push->Tid(), &pending) && pending.completion != nullptr)
        pending.completion(pending.user, game, pending.record, 0);
}

void GameBrowser::OnPdat(FieldPacket* push, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (push->Error() != 0)
        return;
    LobbyPlayerInfo info;
    info.Read(*push);
    GameEntry* game = self->FindGame(info.header.lid, info.header.gid);
    // Only the last announced player gets past this line. The completion does not check for the
    // detail attributes, so it relies on GDET having come before that player.
    if (game == nullptr || !game->AddPlayer(info, push->Tid()))
        return;
    PendingDetail pending;
    if (self->TakePending(push->Tid(), &pending) && pending.completion != nullptr)
        pending.completion(pending.user, game, pending.record, 0);
}

void GameBrowser::BrowserCompletion(void* data, GameEntry* game, const GameDetailRequest& request, int32_t raw)
{
    auto* self = static_cast<GameBrowser*>(data);
    if (raw == 0 && game != nullptr) {
        // The extra reference keeps the game alive for the listener, even if the lobby lists are
        // cleared, until ReleaseGames gives it back.
        self->m_handedOut.push_back(game);
        game->AddReference();
        self->m_lastError = 0;
    }
    const int32_t e = raw != 0 ? self->MapError(raw) : 0;
    const GameDetailRequest* record = &request;
    self->m_listeners.ForEachWithThreeArgs<GameBrowserListener>(&GameBrowserListener::OnGameDetails, game, record, e);
}

void GameBrowser::RefreshCompletion(void* data, GameEntry* game, const GameDetailRequest&, int32_t raw)
{
    auto* self = static_cast<GameBrowser*>(data);
    const int32_t e = raw != 0 ? self->MapError(raw) : 0;
    // Unlike BrowserCompletion this takes no reference, so the game lives only as long as a list
    // or an earlier result holds it. On an error the game is null.
    self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnRefreshed, game, e);
}

void GameBrowser::RefreshDetailsCompletion(void* data, GameEntry* game, const GameDetailRequest&, int32_t raw)
{
    auto* self = static_cast<GameBrowser*>(data);
    const int32_t e = raw != 0 ? self->MapError(raw) : 0;
    self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnDetailsRefreshed, game, e);
}

void GameBrowser::RequestGameDetailsAny(int64_t key)
{
    GameDetailRequest r;
    // The key is not sent; it stays in the pending record and comes back to the listeners in
    // OnGameDetails, so that they can match the answer to their request.
    r.key = key;
    FieldPacket p;
    LobbyService::EncodeGameDataAny(p);
    RequestDetails(p, r, &GameBrowser::BrowserCompletion, this);
}

void GameBrowser::RequestGameDetailsByUid(int64_t uid)
{
    GameDetailRequest r;
    r.uid = uid;
    FieldPacket p;
    LobbyService::EncodeGameDataByUid(p, uid, 0);
    RequestDetails(p, r, &GameBrowser::BrowserCompletion, this);
}

void GameBrowser::RequestGameDetailsByUser(const char* user)
{
    GameDetailRequest r;
    // Only this copy for the listeners is cut to the size of the field; the packet is encoded from
    // the caller's full text.
    std::snprintf(r.user, sizeof(r.user), "%s", user != nullptr ? user : "");
    FieldPacket p;
    LobbyService::EncodeGameDataByUser(p, user, 0);
    RequestDetails(p, r, &GameBrowser::BrowserCompletion, this);
}

void GameBrowser::RequestGameDetails(int32_t lid, int32_t gid)
{
    FieldPacket p;
    LobbyService::EncodeGameData(p, lid, gid);
    RequestDetails(p, GameDetailRequest(), &GameBrowser::BrowserCompletion, this);
}

// Player counts.

void GameBrowser::RequestTotalPlayerCount()
{
    FieldPacket p;
    // -1 in place of a lobby id asks for the total; OnPlayerCountReply tells the two kinds apart
    // by the same value.
    LobbyService::EncodePlayerCount(p, -1);
    Send(p, &GameBrowser::OnPlayerCountReply);
}

void GameBrowser::OnPlayerCountReply(FieldPacket* reply, void* data, int)
{
    auto* self = static_cast<GameBrowser*>(data);
    // The request's LID tells the two kinds apart; an error reply may not carry it.
    const int32_t lid = reply->GetInt("LID", -1);
    if (reply->Error() != 0) {
        const int32_t e = self->MapError(reply->Error());
        // The stored total goes back to 0 on an error, so GetInt-style readers do not see a number
        // that the lobby no longer confirms; a lobby's own count is left as it was.
        if (lid == -1) {
            self->m_totalPlayerCount = 0;
            const int32_t zero = 0;
            self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnTotalPlayerCount, zero, e);
        } else {
            GameLobby* none = nullptr;
            self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnLobbyPlayerCount, none, e);
        }
        return;
    }
    const int32_t count = reply->GetInt("COUNT", 0);
    self->m_lastError = 0;
    const int32_t ok = 0;
    if (lid == -1) {
        self->m_totalPlayerCount = count;
        self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnTotalPlayerCount, count, ok);
        return;
    }
    GameLobby* lobby = self->FindLobby(lid);
    // The lobby may have been replaced by a newer list since the request. The count is then stored
    // nowhere, and listeners get a null lobby with error 0.
    if (lobby != nullptr)
        lobby->SetPlayerCount(count);
    self->m_listeners.ForEachWithTwoArgs<GameBrowserListener>(&GameBrowserListener::OnLobbyPlayerCount, lobby, ok);
}

} // namespace Vorn
