#include "game/online/OnlineRunSession.h"

#include "game/online/ConnectionSys.h"
#include "game/online/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "packages/net/GameLink.h"
#include "packages/net/ProtoSslCert.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class OrsStep {
    kOff,
    kWaitingForClient,
    kConnecting,
    kLoggingIn,
    kCreatingAccount,
    kLoggedIn,
    kHosting,
    kListing,
    kJoining,
    kInGame,
    kDone,
    kFailed,
};

const char* OrsStepName(OrsStep step)
{
    switch (step) {
    case OrsStep::kOff: return "off";
    case OrsStep::kWaitingForClient: return "waiting for the online client";
    case OrsStep::kConnecting: return "connecting to the account service";
    case OrsStep::kLoggingIn: return "logging in";
    case OrsStep::kCreatingAccount: return "creating the account";
    case OrsStep::kLoggedIn: return "logged in";
    case OrsStep::kHosting: return "hosting";
    case OrsStep::kListing: return "looking for the game in the lobby";
    case OrsStep::kJoining: return "joining";
    case OrsStep::kInGame: return "in the game";
    case OrsStep::kDone: return "done";
    case OrsStep::kFailed: return "failed";
    }
    return "?";
}

// What the login conversation asked for, answered at the next update (never from inside the
// client's own notification).
enum OrsAsk : uint32_t {
    kAskLogin = 1u << 0,
    kAskCreate = 1u << 1,
    kAskCountry = 1u << 2,
    kAskTerms = 1u << 3,
    kAskAccount = 1u << 4,
    kAskPersona = 1u << 5,
    kAskAddPersona = 1u << 6,
};

// The reason ConnectionSys gives for refused credentials (the service's error 122).
constexpr int32_t kOrsBadCredentials = 30;
// The reason for an account name that is taken (the service's error 160).
constexpr int32_t kOrsNameTaken = 11;

struct OrsLinkCounts {
    int32_t pid = -1;
    uint32_t packetsSent = 0, packetsReceived = 0, bytesSent = 0, bytesReceived = 0;
};
constexpr int kOrsLinks = 8;

struct OrsState {
    bool configured = false;
    OnlineRunStatus status;
    OrsStep step = OrsStep::kOff;
    std::string user, nuid, gameName;
    std::string listedHostName; // the host's name as the lobby's listing gave it
    char password[32] = {}; // the account password, kept only in this run's memory
    bool host = false;
    uint32_t asks = 0;
    bool triedLogin = false;
    bool personaAdded = false;
    bool announcedFailure = false;
    uint32_t connectMs = 0;
    uint32_t loggedInMs = 0;
    uint32_t metMs = 0;
    uint32_t aloneSinceMs = 0;
    uint32_t nextListingMs = 0;
    uint32_t joinStartMs = 0;
    int listings = 0;
    bool listingBusy = false;
    OrsLinkCounts links[kOrsLinks];
    uint32_t transportSentBase = 0, transportReceivedBase = 0;
};
OrsState& Ors()
{
    static OrsState state;
    return state;
}

void OrsFail(const char* why)
{
    OrsState& s = Ors();
    s.step = OrsStep::kFailed;
    s.status.failed = true;
    s.status.finished = true;
    std::snprintf(s.status.failure, sizeof(s.status.failure), "%s", why);
}

void OrsWipePassword()
{
    volatile char* p = Ors().password;
    for (size_t i = 0; i < sizeof(Ors().password); ++i)
        p[i] = 0;
}

// The login conversation of ConnectionSys, answered for the session's user.
class OrsLoginListener final : public ConnectionSysLoginEventListener {
public:
    void OnCredentialsRequired() override
    {
        if (!Ors().triedLogin)
            Ors().asks |= kAskLogin;
    }
    void OnCountryChoiceRequired(const Vorn::CountryList&) override { Ors().asks |= kAskCountry; }
    void OnTermsOfService(const char*) override { Ors().asks |= kAskTerms; }
    void OnTermsOfServiceAgain(const char*) override { Ors().asks |= kAskTerms; }
    void OnAccountFieldsRequired(Vorn::AccountInfo* record) override
    {
        if (record != nullptr)
            account = *record;
        Ors().asks |= kAskAccount;
    }
    void OnPersonaChoiceRequired(const Vorn::NameList& list) override
    {
        OrsState& s = Ors();
        for (int i = 0; i < list.Count(); ++i)
            if (s.user == list.Name(i)) {
                s.asks |= kAskPersona;
                return;
            }
        if (s.personaAdded) {
            OrsFail("the persona was not added");
            return;
        }
        s.asks |= kAskAddPersona;
    }
    void OnNoticeWithValues(const char* const*, int) override { OrsFail("the persona name is taken"); }
    void OnLoginEnded(int32_t reason) override
    {
        OrsState& s = Ors();
        if (s.step == OrsStep::kLoggingIn && reason == kOrsBadCredentials && !s.status.accountCreated) {
            // No such account (or another password): the account is made once.
            s.asks |= kAskCreate;
            return;
        }
        char why[96];
        // A taken account name comes back as that reason, or as a field error of the account name
        // the reason table has no entry for (no reason).
        if (s.step == OrsStep::kCreatingAccount && (reason == kOrsNameTaken || reason == 0))
            std::snprintf(why, sizeof why, "the account exists and refused the password");
        else if (s.step == OrsStep::kConnecting)
            std::snprintf(why, sizeof why, "the account service could not be reached (reason %d)", int(reason));
        else
            std::snprintf(why, sizeof why, "the login ended with reason %d while %s", int(reason),
                          OrsStepName(s.step));
        OrsFail(why);
    }
    void OnLoggedIn() override
    {
        OrsState& s = Ors();
        s.step = OrsStep::kLoggedIn;
        s.status.loggedIn = true;
        s.loggedInMs = OnlineSessionMilliseconds();
        OrsWipePassword();
    }
    Vorn::AccountInfo account;
};
OrsLoginListener gOrsLogin;

// The first lobby's listing, searched for the hosted game by name.
class OrsBrowserListener final : public Vorn::GameBrowserListener {
public:
    void OnLobbyList(int32_t error) override
    {
        Vorn::GameBrowser* browser = Browser();
        if (error != 0 || browser == nullptr || browser->GetLobbyCount() < 1) {
            Ors().listingBusy = false;
            return;
        }
        browser->GetLobby(0)->RequestGames(false, true, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                           nullptr, 0, 10, 0);
    }
    void OnGameList(Vorn::GameLobby* lobby, int32_t error) override
    {
        OrsState& s = Ors();
        s.listingBusy = false;
        if (error != 0 || lobby == nullptr || s.step != OrsStep::kListing)
            return;
        for (int i = 0; i < lobby->GetCount(); ++i) {
            const Vorn::GameEntry* entry = lobby->GetGame(i);
            if (entry == nullptr || entry->GetName() == nullptr || s.gameName != entry->GetName())
                continue;
            s.listedHostName = entry->GetHostName() != nullptr ? entry->GetHostName() : "";
            std::printf("online: found \"%s\" in the lobby (lobby %d, game %d); joining it\n", entry->GetName(),
                        int(entry->GetLobbyId()), int(entry->GetGameId()));
            s.step = OrsStep::kJoining;
            s.joinStartMs = OnlineSessionMilliseconds();
            GetVornMatchmakingClient().JoinGame(entry->GetLobbyId(), entry->GetGameId());
            return;
        }
    }
    static Vorn::GameBrowser* Browser()
    {
        Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
        return hub != nullptr ? static_cast<Vorn::GameBrowser*>(hub->GetManager(Vorn::ServiceHubImpl::kGameBrowser))
                              : nullptr;
    }
    void Register()
    {
        Vorn::GameBrowser* browser = Browser();
        if (browser == nullptr || browser == mBrowser)
            return;
        browser->AddListener(this);
        mBrowser = browser;
    }
    void Unregister()
    {
        if (mBrowser != nullptr && Browser() == mBrowser)
            mBrowser->RemoveListener(this);
        mBrowser = nullptr;
    }

private:
    Vorn::GameBrowser* mBrowser = nullptr;
};
OrsBrowserListener gOrsBrowser;

void OrsCopy(char* out, size_t size, const char* text)
{
    std::memset(out, 0, size);
    for (size_t i = 0; text != nullptr && i + 1 < size && text[i] != 0; ++i)
        out[i] = text[i];
}

// The login conversation's answers.
void OrsAnswer(ConnectionSys& cs)
{
    OrsState& s = Ors();
    const uint32_t asks = s.asks;
    s.asks = 0;
    if ((asks & kAskLogin) != 0) {
        s.triedLogin = true;
        s.step = OrsStep::kLoggingIn;
        cs.Login(s.nuid.c_str(), s.password);
    }
    if ((asks & kAskCreate) != 0) {
        std::printf("online: the service refused the login of \"%s\": creating the account with the persona \"%s\"\n",
                    s.nuid.c_str(), s.user.c_str());
        s.step = OrsStep::kCreatingAccount;
        s.status.accountCreated = true;
        cs.BeginAccountCreation();
    }
    if ((asks & kAskCountry) != 0)
        cs.SelectCountry("US");
    if ((asks & kAskTerms) != 0)
        cs.AcceptTerms();
    if ((asks & kAskAccount) != 0) {
        Vorn::AccountInfo& account = gOrsLogin.account;
        OrsCopy(account.name, sizeof(account.name), s.nuid.c_str());
        OrsCopy(account.password, sizeof(account.password), s.password);
        OrsCopy(account.country, sizeof(account.country), "US");
        account.dateOfBirth.Set(1, 1, 1980);
        cs.SubmitAccountRecord(account);
        std::memset(account.password, 0, sizeof(account.password));
    }
    if ((asks & kAskAddPersona) != 0) {
        s.personaAdded = true;
        cs.CreatePersona(s.user.c_str());
    }
    if ((asks & kAskPersona) != 0)
        cs.SelectPersona(s.user.c_str());
}

// The game links' counters of every remote player, added up across links that come and go.
void OrsCountLinks(Vorn::GameManagerHostedGame* game)
{
    OrsState& s = Ors();
    for (int i = 0; game != nullptr && i < game->GetPlayerCount(); ++i) {
        Vorn::GameManagerPlayer* player = game->GetPlayer(i);
        if (player == nullptr || player->IsLocal())
            continue;
        // A host talks to each player over the player's link; a player to the host over the
        // game's host link.
        const GameLinkStats* stats = nullptr;
        if (player->GetLink() != nullptr)
            stats = player->GetLink()->GetStatistics();
        else if (!game->IsHost() && player->IsHost())
            stats = game->GetHostLinkStatistics();
        if (stats == nullptr)
            continue;
        OrsLinkCounts* slot = nullptr;
        for (OrsLinkCounts& c : s.links)
            if (c.pid == player->GetPid())
                slot = &c;
        for (OrsLinkCounts& c : s.links)
            if (slot == nullptr && c.pid < 0) {
                c = OrsLinkCounts{};
                c.pid = player->GetPid();
                slot = &c;
            }
        if (slot == nullptr)
            continue;
        // A counter that went down belongs to a new link under the same player.
        const auto add = [](uint64_t& total, uint32_t& last, uint32_t now) {
            total += now >= last ? now - last : now;
            last = now;
        };
        add(s.status.packetsSent, slot->packetsSent, stats->linkPacketsSent);
        add(s.status.packetsReceived, slot->packetsReceived, stats->linkPacketsReceived);
        add(s.status.bytesSent, slot->bytesSent, stats->bytesSent);
        add(s.status.bytesReceived, slot->bytesReceived, stats->bytesReceived);
    }
}

void OrsReadGame()
{
    OrsState& s = Ors();
    Vorn::GameManager* gm = GetVornGameManager();
    Vorn::GameManagerHostedGame* game = gm != nullptr ? gm->GetCurrentGame() : nullptr;
    OrsCountLinks(game);
    const OnlineTransportCounters& t = GetOnlineTransportCounters();
    s.status.messagesSent = t.sent - s.transportSentBase;
    s.status.messagesReceived = t.received - s.transportReceivedBase;
    s.status.inGame = game != nullptr && OnlineActiveGameManager::HasActiveGame();
    s.status.players = 0;
    s.status.playerNames[0] = 0;
    if (game == nullptr)
        return;
    OrsCopy(s.status.gameName, sizeof(s.status.gameName), game->GetName());
    // The host first, then the players by their player ids.
    std::vector<Vorn::GameManagerPlayer*> players;
    for (int i = 0; i < game->GetPlayerCount(); ++i)
        if (Vorn::GameManagerPlayer* player = game->GetPlayer(i))
            players.push_back(player);
    std::sort(players.begin(), players.end(), [](const Vorn::GameManagerPlayer* a, const Vorn::GameManagerPlayer* b) {
        if (a->IsHost() != b->IsHost())
            return a->IsHost();
        return a->GetPid() < b->GetPid();
    });
    std::string names;
    for (Vorn::GameManagerPlayer* player : players) {
        ++s.status.players;
        // The game's own record of its host carries no name: the local persona's, or the one the
        // listing gave the host, stands for it.
        std::string name = player->GetName() != nullptr ? player->GetName() : "";
        if (name.empty() && player->IsLocal() && OnlineIdentityUserName() != nullptr)
            name = OnlineIdentityUserName();
        if (name.empty() && player->IsHost() && !s.listedHostName.empty())
            name = s.listedHostName;
        if (name.empty())
            name = "user " + std::to_string(static_cast<long long>(player->GetUserId()));
        names += (names.empty() ? "" : ", ") + name;
    }
    OrsCopy(s.status.playerNames, sizeof(s.status.playerNames), names.c_str());
}

void OrsFinish(const char* what)
{
    OrsState& s = Ors();
    std::printf("online: %s\n", what);
    s.step = OrsStep::kDone;
    s.status.finished = true;
    gOrsBrowser.Unregister();
    LogoutIfConnected();
}

void OrsPlay(uint32_t now)
{
    OrsState& s = Ors();
    Vorn::GameManager* gm = GetVornGameManager();
    if (gm == nullptr) {
        OrsFail("the game manager went away");
        return;
    }
    switch (s.step) {
    case OrsStep::kLoggedIn:
        std::printf("online: logged in as \"%s\" (user id %lld)\n", OnlineIdentityUserName() != nullptr ? OnlineIdentityUserName() : "?",
                    static_cast<long long>(OnlineIdentityUserId()));
        if (s.host) {
            Vorn::HostedGameSetup setup;
            setup.SetName(s.gameName.c_str());
            setup.SetReserveHost(true);
            setup.SetCapacity(0, 4);
            if (gm->HostGame(setup) == nullptr) {
                OrsFail("the game could not be hosted");
                return;
            }
            s.step = OrsStep::kHosting;
        } else {
            gOrsBrowser.Register();
            s.step = OrsStep::kListing;
            s.nextListingMs = now;
        }
        return;
    case OrsStep::kListing:
        if (s.listingBusy || int32_t(now - s.nextListingMs) < 0)
            return;
        if (++s.listings > OnlineRunSession::kListingTries) {
            OrsFail("no hosted game of that name was listed");
            return;
        }
        if (Vorn::GameBrowser* browser = OrsBrowserListener::Browser()) {
            gOrsBrowser.Register();
            s.listingBusy = true;
            s.nextListingMs = now + 1000;
            browser->RequestLobbies(false, false, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
        }
        return;
    case OrsStep::kHosting:
        if (gm->GetHostedGame() != nullptr && OnlineActiveGameManager::HasActiveGame()) {
            std::printf("online: hosting \"%s\" (lobby %d, game %d); waiting for a player\n", s.gameName.c_str(),
                        int(gm->GetHostedGame()->GetLobbyId()), int(gm->GetHostedGame()->GetGameId()));
            s.step = OrsStep::kInGame;
        }
        return;
    case OrsStep::kJoining:
        if (OnlineActiveGameManager::HasActiveGame() && gm->GetCurrentGame() != nullptr) {
            std::printf("online: joined \"%s\"\n", s.gameName.c_str());
            s.step = OrsStep::kInGame;
        } else if (now - s.joinStartMs > 20000) {
            OrsFail("the join was not admitted within 20 s");
        }
        return;
    case OrsStep::kInGame: {
        if (!s.status.inGame) {
            if (s.status.met)
                OrsFinish(s.host ? "the game ended" : "left the game");
            else
                OrsFail("the game ended before both players were in it");
            return;
        }
        if (s.status.players >= 2 && !s.status.met) {
            s.status.met = true;
            s.metMs = now;
            OrsCopy(s.status.metNames, sizeof(s.status.metNames), s.status.playerNames);
            std::printf("online: both players are in \"%s\": %s\n", s.gameName.c_str(), s.status.playerNames);
        }
        if (!s.status.met)
            return;
        if (!s.host && now - s.metMs >= uint32_t(OnlineRunSession::kMeetSeconds * 1000.0)) {
            if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                manager->ShutdownGame();
            OrsFinish("left the game after meeting the host");
            return;
        }
        if (s.host && now - s.metMs >= uint32_t(OnlineRunSession::kHoldSeconds * 1000.0)) {
            if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                manager->ShutdownGame();
            OrsFinish("closed the game: its player stayed past the hold time");
            return;
        }
        if (s.host) {
            if (s.status.players >= 2) {
                s.aloneSinceMs = 0;
            } else if (s.aloneSinceMs == 0) {
                s.aloneSinceMs = now;
                std::printf("online: the other player left \"%s\"\n", s.gameName.c_str());
            } else if (now - s.aloneSinceMs >= 1000) {
                if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                    manager->ShutdownGame();
                OrsFinish("closed the game after its player left");
            }
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

namespace OnlineRunSession {

bool Configure(const OnlineRunRequest& request)
{
    Reset();
    if (request.user == nullptr || request.user[0] == 0)
        return false;
    OrsState& s = Ors();
    s.configured = true;
    s.user = request.user;
    s.nuid = s.user + "@nightrun.test";
    s.gameName = request.gameName != nullptr && request.gameName[0] != 0 ? request.gameName : "Night race";
    s.host = request.host;
    OrsCopy(s.password, sizeof(s.password), request.password);
    OnlineClientSettings settings;
    OrsCopy(settings.accountHost, sizeof(settings.accountHost), request.accountHost);
    settings.accountPort = request.accountPort;
    OrsCopy(settings.lobbyHost, sizeof(settings.lobbyHost), request.lobbyHost);
    settings.lobbyPort = request.lobbyPort;
    settings.secureStreamDisabled = !request.secure;
    settings.gameListenPort = request.gamePort;
    // A loopback service has no ping sites and no firewall to detect.
    settings.skipNetworkProbes = true;
    if (std::getenv("NR_ONLINE_CLIENT_LOG") != nullptr)
        settings.debugOutput = [](const char* text) { std::fputs(text, stderr); };
    SetOnlineClientSettings(settings);
    if (request.secure && request.authorityText != nullptr && request.authorityText[0] != 0) {
        ProtoSslAuthority table[kProtoSslMaxAuthorities];
        const int n = ProtoSslAuthoritiesFromText(request.authorityText, table, kProtoSslMaxAuthorities);
        if (n > 0)
            ProtoSslSetAuthorities(table, n);
        else
            std::printf("online: the authority settings could not be read: no certificate will be trusted\n");
    }
    s.step = OrsStep::kWaitingForClient;
    return true;
}

void Update()
{
    OrsState& s = Ors();
    if (!s.configured || s.step == OrsStep::kDone || s.step == OrsStep::kFailed) {
        if (s.step == OrsStep::kFailed && !s.announcedFailure) {
            s.announcedFailure = true;
            OrsWipePassword();
            gOrsBrowser.Unregister();
            std::printf("online: the session failed: %s\n", s.status.failure);
        }
        return;
    }
    ConnectionSys* cs = ConnectionSys::Get();
    if (cs == nullptr) {
        if (s.step != OrsStep::kWaitingForClient)
            OrsFail("the online client stopped");
        return;
    }
    const uint32_t now = OnlineSessionMilliseconds();
    if (s.step == OrsStep::kWaitingForClient) {
        if (!ConnectionSys::SetLoginListener(&gOrsLogin))
            ConnectionSys::ReplaceLoginListener(&gOrsLogin);
        const OnlineClientSettings& c = GetOnlineClientSettings();
        std::printf("online: connecting to the account service at %s:%d (%s) and the lobby at %s:%d as \"%s\"\n",
                    c.accountHost, int(c.accountPort), c.secureStreamDisabled ? "plain" : "SSL 3.0", c.lobbyHost,
                    int(c.lobbyPort), s.user.c_str());
        const OnlineTransportCounters& t = GetOnlineTransportCounters();
        s.transportSentBase = t.sent;
        s.transportReceivedBase = t.received;
        s.step = OrsStep::kConnecting;
        s.connectMs = now;
        cs->Connect();
        return;
    }
    if (!s.status.loggedIn && now - s.connectMs > uint32_t(OnlineRunSession::kGiveUpSeconds * 1000.0)) {
        OrsFail("the login did not complete in time");
        return;
    }
    if (s.asks != 0)
        OrsAnswer(*cs);
    if (s.status.loggedIn) {
        OrsReadGame();
        OrsPlay(now);
        if (!s.status.met && s.step != OrsStep::kFailed && s.step != OrsStep::kDone &&
            now - s.loggedInMs > uint32_t(OnlineRunSession::kGiveUpSeconds * 1000.0))
            OrsFail("the players did not meet in time");
    }
}

bool Status(OnlineRunStatus* out)
{
    const OrsState& s = Ors();
    if (!s.configured)
        return false;
    *out = s.status;
    out->step = OrsStepName(s.step);
    return true;
}

void Reset()
{
    OrsWipePassword();
    gOrsBrowser.Unregister();
    ConnectionSys::ClearLoginListener(&gOrsLogin);
    Ors() = OrsState{};
}

} // namespace OnlineRunSession
