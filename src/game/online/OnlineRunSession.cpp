#include "game/online/OnlineRunSession.h"

#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineCarStates.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineHostRelay.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/observers/CopsAndRobbersObserver.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "game/gameplay/observers/GRaceObserverRegistry.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/race/GRunRace.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "packages/net/GameLink.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoTunnel.h"
#include "packages/net/ProtoSslCert.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"
#include "packages/vorn/gamebrowser/GameBrowserListener.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/playnow/PlayNowOptions.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/lan/LanLobby.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

#include <algorithm>
#include <cmath>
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
    kReconnecting,
    kHosting,
    kListing,
    kJoining,
    kInGame,
    kStaying,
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
    case OrsStep::kReconnecting: return "reconnecting with the saved login";
    case OrsStep::kHosting: return "hosting";
    case OrsStep::kListing: return "looking for a game by quick match";
    case OrsStep::kJoining: return "joining";
    case OrsStep::kInGame: return "in the game";
    case OrsStep::kStaying: return "logged in for the run";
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

// The joiner's search in flight: none, a quick match, or the listing's lobbies, then its games.
enum class OrsAsked { kNone, kQuickMatch, kLobbies, kGames };
// The quick match's outcome for "no open game" (the service's NOMATCH).
constexpr int32_t kOrsNoMatch = 1;
// A search unanswered this long is given up (its answer may have been lost to another listing
// of the same lobby) and the next try follows.
constexpr uint32_t kOrsSearchAnswerMs = 5000;

// The round's constants the host's room sends before its start, in their wire order: the bust
// thresholds for one to four chasing cops, the pursuit and chase radii (m), the chase speed ratio,
// the close cop's bonus, the pursuit broadcast interval, the wait for a pick-up point, the carry
// time and its hurry-up part (s); then the bust points and the drop-off points.
// The bust meter moves once a frame on the carrier's machine (by 2 for each chasing cop, 1 more for
// each close one), and an online run's frames come 60 a second: the thresholds make a bust the
// work of a chase of seconds (one cop keeping up within the chase radius fills the first in 15 s,
// one close behind in 10 s), about what a carry of a quarter lap takes, so a carrier who keeps
// clear of the cops can bring the money in (with thresholds of 20 a cop anywhere near busted the
// carrier the moment it took the money).
constexpr float kOrsRoundConstants[12] = {1800.0f, 2700.0f, 3600.0f, 4500.0f, 15.0f, 40.0f,
                                          0.8f,    1.0f,    0.5f,    3.0f,    40.0f, 10.0f};
constexpr uint32_t kOrsBustPoints = 10;
constexpr uint32_t kOrsDropOffPoints = 20;
// The wait between the race's official results and the round's start (both sides back from the
// race first).
constexpr uint32_t kOrsRoundDelayMs = 2000;
constexpr uint32_t kOrsGameplayPort = UCrc32::Constant("Gameplay");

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
    bool stay = false; // logged in for the whole run: no game hosted or joined
    // On the LAN lobby instead of the service: this machine's address and what a broadcast reaches.
    bool lan = false;
    uint32_t lanAddress = 0;
    std::vector<uint32_t> lanReach;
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
    OrsAsked asked = OrsAsked::kNone;
    uint32_t askedMs = 0;
    bool listingNext = false; // the last quick match failed: the next try is the listing
    OrsLinkCounts links[kOrsLinks];
    uint32_t transportSentBase = 0, transportReceivedBase = 0;
    // The race through the game's room (empty race: the players only meet).
    std::string race;
    bool roomAsked = false;
    bool hubEntered = false;
    bool startAsked = false;
    bool loadEventIn = false;
    bool raceRequested = false;
    int32_t roomLaps = 0; // the room's laps for the race (0: the race's own)
    bool eventReadySent = false;
    // The grid the room last sent (racer id, grid slot), and whether the wait for the last event's
    // race to end before the next one loads was said.
    std::vector<OnlineRacerValue> roomGrid;
    bool waitSaid = false;
    bool aiDriving = false;
    bool finishedSent = false;
    bool wentPrinted = false;
    // The room's start time of the race or round being run (on the online clock).
    float startTime = 0.0f;
    // Datagrams the game port refused (no player of the game sent them, or they did not read),
    // as last said, and when.
    uint32_t refusedSaid = 0;
    uint32_t refusedSaidMs = 0;
    uint32_t resultsMs = 0;
    // The reconnect after a lost connection: the saved login the service gave (kept in memory
    // only), when the loss was seen, when the next attempt is due, and how many logins there were.
    std::string savedLogin, savedShort;
    bool reconnecting = false;
    uint32_t lostMs = 0;
    uint32_t nextAttemptMs = 0;
    int logins = 0;
    std::string racerNames[kOnlineMaxEntries + 1]; // by racer id, from the hub entries
    // The cops-and-robbers round after the race ("" : none): the room plays it now, (the host)
    // its event was started, when its official results came, and the round as the room agreed it.
    std::string round;
    bool inRound = false;
    bool roundAsked = false;
    uint32_t roundOverMs = 0;
    int roundPickUps = 0, roundDropOffs = 0, roundBusts = 0, roundOutOfTime = 0;
    // While the round is run here its requests go through the room (the online adapter), and
    // the mode it replaced; the round's notifications are read before gameplay hears them.
    bool roundOnline = false;
    bool roundBridged = false;
    uint32_t modeBeforeRound = 0;
    // The game mode gameplay had before the online layer put the online hub in its place (once
    // the online clock was synced); it comes back when the game ends here.
    int gameModeBefore = -1;
    bool inOnlineHub = false;
    uint32_t roundUnsent = 0;
    // The round's race began here (gameplay's race start, heard on its port).
    bool roundRaceBegan = false;
    uint32_t roundRaceStartHandler = 0;
    // The room's set-up heard on gameplay's port (for the online hub).
    uint32_t roomSetupHandler = 0;
    // The room's constants of the round, and whether the round's observer has them.
    bool roundConstantsIn = false;
    bool roundConstantsGiven = false;
    // Back in the room's hub after the race, for the round (the room gives each racer its team as
    // the round loads).
    bool hubReentered = false;
    // This player's car went to the peers (its key and customisation, after the hub entry); the
    // whole online second of the cars' positions last said.
    bool carDataSent = false;
    int carsSaidSecond = -1;
    // (the joiner) the race messages received when their count last moved, and when
    uint32_t heardMessages = 0, heardMs = 0;
    uint32_t carsAwaitedMs = 0; // (the host) since when it waits for the other players' cars
    // By racer id: the vehicle (its handle) of another player's car last made a ghost here.
    uint32_t ghostCars[kOnlineMaxEntries + 1] = {};
    CopsAndRobbersConstants roundConstants;
    // The round's event is played a round at a time: its rounds (its own count, taken as its
    // first round is ready here), the round the room loaded (0 the first), whether the room asked
    // for that round here and whether this side said it loaded it, this round's official results
    // in (and when), the room's next round asked for (the host), and over the rounds played each
    // racer's points (by racer id) and each team's.
    int roundCount = 1;
    uint32_t roundIndex = 0;
    bool roundLoadAsked = false;
    bool roundLoadedSent = false;
    bool roundResultsIn = false;
    uint32_t roundResultsMs = 0;
    uint32_t nextRoundAsked = 0;
    int roundPoints[kOnlineMaxEntries + 1] = {};
    int teamPoints[3] = {};
    // The round's pick-up point the room agreed before this machine's round began (another
    // machine had loaded the round first): its observer hears it once it is there (-1: none).
    int32_t heldPoint = -1;
};
OrsState& Ors()
{
    static OrsState state;
    return state;
}

// Gameplay hears the room's messages as they come again, with the adapter it had (defined below).
void OrsRoundUnbridge();

// The online game mode (the online hub's): the online clock synced makes it current.
constexpr int kOrsOnlineGameMode = 2;

// Notes the game mode gameplay is in while it is not the online one; says when the online hub
// takes over.
void OrsNoteGameMode()
{
    OrsState& s = Ors();
    const int mode = Seam<IGameplay>::Get().GetCurrentGameMode();
    if (mode != kOrsOnlineGameMode) {
        s.gameModeBefore = mode;
        s.inOnlineHub = false;
        return;
    }
    if (!s.inOnlineHub && s.gameModeBefore >= 0) {
        s.inOnlineHub = true;
        std::printf("online: the online clock is synced: gameplay goes from game mode %d to the online hub (the "
                    "message adapter in mode %u)\n",
                    s.gameModeBefore, unsigned(GIMessageAdapter::GetMode()));
    }
}

// The game is over here: gameplay leaves the online hub for the mode it had before it (and the
// message adapter goes back to that hub's mode with it).
void OrsLeaveOnlineHub()
{
    OrsState& s = Ors();
    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (s.gameModeBefore >= 0 && gameplay.GetCurrentGameMode() == kOrsOnlineGameMode) {
        gameplay.SwitchToGameMode(uint32_t(s.gameModeBefore));
        std::printf("online: the game is over here: gameplay leaves the online hub for game mode %d (the message "
                    "adapter in mode %u)\n",
                    gameplay.GetCurrentGameMode(), unsigned(GIMessageAdapter::GetMode()));
    }
    s.gameModeBefore = -1;
    s.inOnlineHub = false;
    if (s.roomSetupHandler != 0)
        Pellian::Handler::Unregister(&s.roomSetupHandler);
}

// The room's set-up reaches the online hub as the room's hub script takes it: the room's two
// values and this player's racer (the MHubLoadRoom the set-up posts on gameplay's port) go to the
// hub's DoSetup, which chooses the room's race types and sets the player's racer up in the hub.
void OrsTakeRoomSetup(const Pellian::Message& message)
{
    using Load = GameCore::Lua::Messages::MHubLoadRoom;
    if (message.size < sizeof(Load))
        return;
    const Load& load = reinterpret_cast<const Load&>(message);
    GHub* hub = GHub::Current();
    if (hub == nullptr || hub->GetGameMode() != kOrsOnlineGameMode)
        return;
    hub->DoSetup(load.fGameRoomIndex, uint32_t(load.fRaceType), load.fServerCarId);
    const GIOpponent* racer = FindOnlineRacer(load.fServerCarId);
    std::printf("online: the online hub takes the room's set-up (room mode %d): racer %d is in the hub as \"%s\"\n",
                int(load.fGameRoomIndex), int(load.fServerCarId), racer != nullptr ? racer->GetName() : "?");
}

void OrsListenForRoomSetup()
{
    OrsState& s = Ors();
    if (s.roomSetupHandler != 0)
        return;
    s.roomSetupHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction([](const Pellian::Message& m, void*) { OrsTakeRoomSetup(m); }, nullptr,
                                      GameCore::Lua::Messages::MHubLoadRoom::kType, 0, true),
        kOrsGameplayPort);
}

// The room's race settings for the event it loads, from the race it runs: a cops-and-robbers event
// with a time limit counts minutes, any other race its laps (for the race, the laps the run was
// given for the room, when it was); the run hosts its games unranked.
void OrsTakeRoomRaceSettings(const std::string& name, int32_t roomLaps)
{
    OnlineGameRoom* room = OnlineGameRoom::Get();
    GRaceDatabase* db = GRaceDatabase::Get();
    GRaceParametersImpl* race =
        db != nullptr ? GRaceDatabase::AsRace(db->GetRaceParameters(Attrib::StringToKey(name.c_str()))) : nullptr;
    if (room == nullptr || race == nullptr)
        return;
    const bool timed = int(race->GetRaceType()) == 3 && race->GetTimeLimit() > 0.0f;
    room->lapMode = !timed;
    room->lapsOrMinutes = timed ? int32_t(race->GetTimeLimit() / 60.0f) : race->GetNumLaps();
    if (!timed && roomLaps > 0)
        room->lapsOrMinutes = roomLaps;
    room->ranked = false;
    std::printf("online: the room's settings for \"%s\": %d %s, unranked\n", name.c_str(), int(room->lapsOrMinutes),
                room->lapMode ? "lap(s)" : "minute(s)");
}

void OrsFail(const char* why)
{
    OrsRoundUnbridge();
    OrsLeaveOnlineHub();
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
    const char* GetStoredLoginText() override { return Ors().savedLogin.c_str(); }
    const char* GetStoredShortText() override { return Ors().savedShort.c_str(); }
    void StoreLoginTexts(const char* loginText, const char* shortText) override
    {
        Ors().savedLogin = loginText != nullptr ? loginText : "";
        Ors().savedShort = shortText != nullptr ? shortText : "";
    }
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
        if (s.reconnecting) {
            // The service is not back yet: the next attempt follows.
            std::printf("online: the reconnect attempt ended with reason %d; trying again\n", int(reason));
            return;
        }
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
        if (s.reconnecting)
            std::printf("online: logged in again after %.1f s: the connection to the service is back\n",
                        double(OnlineSessionMilliseconds() - s.lostMs) / 1000.0);
        s.reconnecting = false;
        ++s.logins;
        s.step = OrsStep::kLoggedIn;
        s.status.loggedIn = true;
        s.loggedInMs = OnlineSessionMilliseconds();
        OrsWipePassword();
    }
    Vorn::AccountInfo account;
};
OrsLoginListener gOrsLogin;

// The joiner's search: a quick match, or the first lobby's listing searched for the hosted game by
// name. Other parts of the client list the lobby too (the game finder lists it at each login),
// and their answers reach every listener of the browser: only the answer to the search this
// session asked for counts, so the game is found the one way the session chose.
class OrsBrowserListener final : public Vorn::GameBrowserListener {
public:
    void OnLobbyList(int32_t error) override
    {
        OrsState& s = Ors();
        if (s.asked != OrsAsked::kLobbies)
            return;
        Vorn::GameBrowser* browser = Browser();
        // On the LAN the game is in the LAN lobby; else in the service's first lobby.
        Vorn::GameLobby* lobby = browser == nullptr        ? nullptr
                                 : s.lan                   ? browser->FindLobby(Vorn::LanLobby::kLobbyId)
                                 : browser->GetLobbyCount() > 0 ? browser->GetLobby(0)
                                                                : nullptr;
        if (error != 0 || lobby == nullptr) {
            s.asked = OrsAsked::kNone;
            return;
        }
        s.asked = OrsAsked::kGames;
        lobby->RequestGames(false, true, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                           nullptr, 0, 10, 0);
    }
    void OnGameList(Vorn::GameLobby* lobby, int32_t error) override
    {
        OrsState& s = Ors();
        if (s.asked != OrsAsked::kGames)
            return;
        s.asked = OrsAsked::kNone;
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
    // The quick match's outcomes: a game to join; no open game yet (searched again a second
    // later); or a search that failed (no server, a server error, refused), after which the next
    // try is the lobby's listing.
    void OnPlayNowJoin(int32_t lobbyId, int32_t gameId, const Vorn::AttributeCollection*, float) override
    {
        OrsState& s = Ors();
        if (s.asked != OrsAsked::kQuickMatch)
            return;
        s.asked = OrsAsked::kNone;
        if (s.step != OrsStep::kListing)
            return;
        std::printf("online: quick match found a game (lobby %d, game %d); joining it\n", int(lobbyId), int(gameId));
        s.step = OrsStep::kJoining;
        s.joinStartMs = OnlineSessionMilliseconds();
        GetVornMatchmakingClient().JoinGame(lobbyId, gameId);
    }
    void OnPlayNowEnded(int32_t error, int32_t result, const Vorn::AttributeCollection*) override
    {
        QuickMatchOver(error == 0 && result == kOrsNoMatch);
    }
    void OnPlayNowStarted(int32_t error) override
    {
        if (error != 0)
            QuickMatchOver(false);
    }
    void OnPlayNowServers(int32_t, const Vorn::AttributeCollection*) override { QuickMatchOver(false); }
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
    static void QuickMatchOver(bool noMatch)
    {
        OrsState& s = Ors();
        if (s.asked != OrsAsked::kQuickMatch)
            return;
        s.asked = OrsAsked::kNone;
        s.listingNext = !noMatch;
    }
    Vorn::GameBrowser* mBrowser = nullptr;
};
OrsBrowserListener gOrsBrowser;

std::string OrsRacerName(int32_t racerId)
{
    if (racerId >= 0 && racerId <= kOnlineMaxEntries && !Ors().racerNames[racerId].empty())
        return Ors().racerNames[racerId];
    return "racer " + std::to_string(racerId);
}

// The observer of a round starts with its race: from then on the round's requests go through
// the room. Listened for from each round's load until its results.
void OrsListenForRoundStart()
{
    OrsState& s = Ors();
    s.roundRaceBegan = false;
    if (s.roundRaceStartHandler != 0)
        return;
    s.roundRaceStartHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction([](const Pellian::Message&, void*) { Ors().roundRaceBegan = true; }, nullptr,
                                      GameCore::Lua::Messages::MNotifyRaceStarted::kType, 0, true),
        kOrsGameplayPort);
}

void OrsEventOver(uint32_t overMs);

// The round's official results: the round's outcome said, each racer's points added to its
// total and to its team's; after the event's last round, the event's outcome.
void OrsRoundResults(const OLMSG_OfficialResults& results)
{
    OrsState& s = Ors();
    if (s.roundResultsIn)
        return;
    const int robbers = s.roundDropOffs * int(kOrsDropOffPoints);
    const int cops = s.roundBusts * int(kOrsBustPoints);
    char outcome[256];
    std::snprintf(outcome, sizeof(outcome),
                  "robbers %d point(s) from %d drop-off(s), cops %d point(s) from %d bust(s); %d pick-up(s), "
                  "%d carr%s out of time; %s",
                  robbers, s.roundDropOffs, cops, s.roundBusts, s.roundPickUps, s.roundOutOfTime,
                  s.roundOutOfTime == 1 ? "y" : "ies",
                  robbers > cops   ? "the robbers win"
                  : cops > robbers ? "the cops win"
                                   : "a draw");
    // Each player's points as its own observer counted them, from the room's results.
    std::string points;
    for (uint32_t i = 0; i < results.count && i < uint32_t(kOnlineMaxEntries); ++i) {
        const int32_t id = int32_t(results.entries[i].racerId);
        const int score = int(results.entries[i].result.score);
        char line[96];
        std::snprintf(line, sizeof(line), "%s%s %d", points.empty() ? "" : ", ", OrsRacerName(id).c_str(), score);
        points += line;
        if (id >= 0 && id <= kOnlineMaxEntries) {
            s.roundPoints[id] += score;
            GIOpponent* racer = FindOnlineRacer(id);
            const int team = racer != nullptr ? int(racer->GetTeam()) : 0;
            if (team >= 1 && team <= 2)
                s.teamPoints[team] += score;
        }
    }
    s.roundResultsIn = true;
    s.roundResultsMs = OnlineSessionMilliseconds();
    OrsRoundUnbridge();
    std::printf("online: round %u of %d is over (%u racer(s) in its results): %s; points: %s\n",
                unsigned(s.roundIndex + 1), s.roundCount, unsigned(results.count), outcome, points.c_str());
    if (s.roundUnsent > 0)
        std::printf("online: %u request(s) of the round for racers the room does not know were not sent\n",
                    unsigned(s.roundUnsent));
    if (int(s.roundIndex) + 1 < s.roundCount)
        return;
    OrsEventOver(s.roundResultsMs);
}

// The round's event is over (after its last round, or earlier when nobody is left to play the
// next): each player's points over its rounds, and each team's.
void OrsEventOver(uint32_t overMs)
{
    OrsState& s = Ors();
    std::string totals;
    for (int32_t id = 0; id <= kOnlineMaxEntries; ++id) {
        if (s.racerNames[id].empty())
            continue;
        char line[96];
        std::snprintf(line, sizeof(line), "%s%s %d", totals.empty() ? "" : ", ", s.racerNames[id].c_str(),
                      s.roundPoints[id]);
        totals += line;
    }
    std::snprintf(s.status.roundOutcome, sizeof(s.status.roundOutcome),
                  "%d round(s); team 1 %d point(s), team 2 %d point(s): %s; points: %s",
                  int(s.roundIndex) + 1, s.teamPoints[1],
                  s.teamPoints[2],
                  s.teamPoints[1] > s.teamPoints[2]   ? "team 1 wins"
                  : s.teamPoints[2] > s.teamPoints[1] ? "team 2 wins"
                                                      : "a draw",
                  totals.c_str());
    s.status.roundOver = true;
    s.roundOverMs = overMs;
    std::printf("online: the round's event is over after %s\n", s.status.roundOutcome);
}

// The room loads a round of the round's event: the first once every machine loaded the event
// (its race is ready here: it says so), a later one after the last round's results (its race
// runs again, with the event moved on to that round).
void OrsRoundLoads(uint32_t round)
{
    OrsState& s = Ors();
    if (!s.inRound || s.status.roundOver)
        return;
    const GEvent* event = GEvent::Get();
    std::printf("online: the room loads round %u of the event; the event here stands at round %d of %d\n",
                unsigned(round + 1), event != nullptr ? int(event->GetCurrentRound()) + 1 : 0,
                event != nullptr ? int(event->GetRoundCount()) : 0);
    if (!s.roundResultsIn) {
        s.roundLoadAsked = true;
        return;
    }
    if (round <= s.roundIndex)
        return;
    s.roundIndex = round;
    s.roundLoadAsked = true;
    s.roundLoadedSent = false;
    s.roundResultsIn = false;
    s.raceRequested = false;
    s.aiDriving = false;
    s.finishedSent = false;
    s.wentPrinted = false;
    s.roundConstantsIn = false;
    s.roundConstantsGiven = false;
    s.roundPickUps = s.roundDropOffs = s.roundBusts = s.roundOutOfTime = 0;
    s.roundUnsent = 0;
    s.waitSaid = false;
    s.heldPoint = -1;
    OrsListenForRoundStart();
}

// What the room tells this player, as the session follows it.
void OrsRaceMessage(IOnlineMessage& message, int32_t)
{
    OrsState& s = Ors();
    switch (message.GetTypeId()) {
    case OLMSGType_EnterHub: {
        const auto& hub = static_cast<const OLMSG_EnterHub&>(message);
        ActiveGame* game = GetActiveGame();
        const char* name = game != nullptr && game->PeerGame() != nullptr
                               ? game->PeerGame()->PlayerName(int32_t(hub.playerId))
                               : nullptr;
        if (hub.racerId <= uint32_t(kOnlineMaxEntries) && name != nullptr && name[0] != 0) {
            // A racer new to the room learns this player's car: it goes again.
            if (s.racerNames[hub.racerId].empty() && game != nullptr && int32_t(hub.racerId) != game->localRacerId)
                s.carDataSent = false;
            s.racerNames[hub.racerId] = name;
        }
        return;
    }
    case OLMSGType_LoadEvent:
        if (s.status.resultsIn && !s.round.empty() && !s.inRound) {
            // The room's next event: the round, played as the race was.
            s.inRound = true;
            s.status.roundEntered = true;
            s.raceRequested = false;
            s.eventReadySent = false;
            s.aiDriving = false;
            s.finishedSent = false;
            s.wentPrinted = false;
            OrsListenForRoundStart();
        }
        s.loadEventIn = true;
        return;
    case OLMSGType_StartingGrid: {
        const auto& grid = static_cast<const OLMSG_StartingGrid&>(message);
        s.roomGrid.assign(grid.entries, grid.entries + std::min<uint32_t>(grid.count, uint32_t(kOnlineMaxEntries)));
        return;
    }
    case OLMSGType_LoadRound:
        OrsRoundLoads(static_cast<const OLMSG_LoadRound&>(message).roundValue);
        return;
    case OLMSGType_NotifyPickUpPoint:
        // Agreed before this machine's round observer was there to hear it: kept for it.
        if (s.inRound && !s.roundBridged && !s.roundResultsIn)
            s.heldPoint = static_cast<const OLMSG_NotifyPickUpPoint&>(message).value;
        return;
    case OLMSGType_StartRound:
        if (s.inRound && !s.roundConstantsIn) {
            ReadRoundConstants(static_cast<const OLMSG_StartRound&>(message), s.roundConstants);
            s.roundConstantsIn = true;
        }
        return;
    case OLMSGType_StartRace:
        if (s.inRound) {
            s.status.roundStarted = true;
            s.startTime = static_cast<const OLMSG_StartRace&>(message).startTime;
            std::printf("online: the room starts round %u at %.2f s on the online clock (now %.2f s)\n",
                        unsigned(s.roundIndex + 1), double(static_cast<const OLMSG_StartRace&>(message).startTime),
                        double(GetOnlineClockSync().SyncedSeconds()));
            return;
        }
        s.status.raceStarted = true;
        s.status.raceStartTime = static_cast<const OLMSG_StartRace&>(message).startTime;
        s.startTime = s.status.raceStartTime;
        std::printf("online: the room starts the race at %.2f s on the online clock (now %.2f s)\n",
                    double(s.status.raceStartTime), double(GetOnlineClockSync().SyncedSeconds()));
        return;
    case OLMSGType_OfficialResults: {
        const auto& results = static_cast<const OLMSG_OfficialResults&>(message);
        if (s.inRound) {
            OrsRoundResults(results);
            return;
        }
        std::string text;
        for (uint32_t i = 0; i < results.count && i < uint32_t(kOnlineMaxEntries); ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "%s%u. %s %.2f s", i == 0 ? "" : ", ", unsigned(i + 1),
                          OrsRacerName(int32_t(results.entries[i].racerId)).c_str(),
                          double(results.entries[i].result.totalTime));
            text += line;
        }
        std::snprintf(s.status.results, sizeof(s.status.results), "%s", text.c_str());
        s.status.resultsIn = true;
        s.resultsMs = OnlineSessionMilliseconds();
        std::printf("online: official results: %s\n", s.status.results);
        return;
    }
    default:
        return;
    }
}

template <typename T>
void OrsSend(T* message)
{
    if (message != nullptr)
        QueueOutgoingOnlineMessage(message);
}

// ---- the round through the room ----
// The room knows racers by their room racer ids; gameplay here knows the local player by its
// opponent key and every other player by the remote racer made under that player's room racer
// id. The local player's id and key are swapped both ways; another player's id is its key. An id
// without a racer here reaches gameplay tagged, so it can never be taken for one of the
// computer-driven racers here.
constexpr uint32_t kOrsRemoteRacerTag = 0x40000000u;

uint32_t OrsLocalOpponentKey()
{
    uint32_t keys[4] = {};
    return GAdapterServices::Get().LocalHumanRacerKeys(-1, keys, 4) > 0 ? keys[0] : 0xFFFFFFFFu;
}

// Another player's racer here: the remote human racer under that room racer id.
bool OrsIsRemotePlayer(int32_t racerId)
{
    return OpponentInterface<GIRemoteHumanOpponent>(FindOnlineRacer(racerId)) != nullptr;
}

// The gameplay key of a room racer id (negative ids stay as they are).
int32_t OrsGameplayKey(int32_t racerId)
{
    if (racerId < 0)
        return racerId;
    ActiveGame* game = GetActiveGame();
    if (game != nullptr && racerId == game->localRacerId)
        return int32_t(OrsLocalOpponentKey());
    if (OrsIsRemotePlayer(racerId))
        return racerId;
    return int32_t(uint32_t(racerId) | kOrsRemoteRacerTag);
}

// The room racer id of a gameplay key; -1 for a racer the room does not know (computer driven).
int32_t OrsRoomRacer(int32_t key)
{
    if (key < 0)
        return -1;
    ActiveGame* game = GetActiveGame();
    if (game != nullptr && uint32_t(key) == OrsLocalOpponentKey())
        return game->localRacerId;
    if ((uint32_t(key) & kOrsRemoteRacerTag) != 0)
        return int32_t(uint32_t(key) & ~kOrsRemoteRacerTag);
    if (OrsIsRemotePlayer(key))
        return key;
    return -1;
}

// The online adapter's requests of the round become the room's messages; the session itself
// runs the room's other steps (entering, loading, finishing), so those are not sent from here.
class OrsRoundAdapterServices final : public GAdapterServices {
public:
    void SendPeer(const GAdapterPeerMessage& m) override
    {
        OrsState& s = Ors();
        switch (m.kind) {
        case GAdapterPeerMessage::kNotifyPickUp:
        case GAdapterPeerMessage::kNotifyDropOff:
        case GAdapterPeerMessage::kNotifyPlayerBusted: {
            const int32_t racer = OrsRoomRacer(m.a);
            if (racer < 0) {
                ++s.roundUnsent;
                return;
            }
            if (m.kind == GAdapterPeerMessage::kNotifyPickUp) {
                if (OLMSG_NotifyPickUp* out = NewOnlineMessage<OLMSG_NotifyPickUp>()) {
                    out->value = racer;
                    OrsSend(out);
                }
            } else if (m.kind == GAdapterPeerMessage::kNotifyDropOff) {
                if (OLMSG_NotifyDropOff* out = NewOnlineMessage<OLMSG_NotifyDropOff>()) {
                    out->value = racer;
                    OrsSend(out);
                }
            } else if (OLMSG_NotifyPlayerBusted* out = NewOnlineMessage<OLMSG_NotifyPlayerBusted>()) {
                out->value = racer;
                out->flag = m.b != 0;
                OrsSend(out);
            }
            return;
        }
        case GAdapterPeerMessage::kNotifyPickUpPoint:
            if (OLMSG_NotifyPickUpPoint* out = NewOnlineMessage<OLMSG_NotifyPickUpPoint>()) {
                out->value = m.a;
                OrsSend(out);
            }
            return;
        case GAdapterPeerMessage::kNotifyDropOffPoint:
            if (OLMSG_NotifyDropOffPoint* out = NewOnlineMessage<OLMSG_NotifyDropOffPoint>()) {
                out->value = m.a;
                OrsSend(out);
            }
            return;
        case GAdapterPeerMessage::kRacerReady: {
            // The race flow's pre-race synchronisation, which the online adapter turns into this
            // racer's ready, comes on every machine at the room's start time on the online clock:
            // the room's start is that synchronisation, so the ready is answered here at once and
            // the round's race is released on the grid (its countdown starts) then, as the race
            // before it was. Unanswered, the race script held the round until its own hold limit.
            SetPreRaceWait(false);
            GameCore::Lua::Messages::MPreRaceSynch synch;
            Pellian::PortMessage::Send(&synch.header, kOrsGameplayPort, 0);
            return;
        }
        default:
            return;
        }
    }
};
OrsRoundAdapterServices gOrsRoundAdapterServices;

// The carrier's pursuit data for the room, its cops by room racer id.
class OrsRoundObserverServices final : public GObserverServices {
public:
    void SendPursuitUpdate(const OLMSG_UpdatePursuit& message) override
    {
        OLMSG_UpdatePursuit* out = NewOnlineMessage<OLMSG_UpdatePursuit>();
        if (out == nullptr)
            return;
        for (int i = 0; i < OLMSG_UpdatePursuit::kEntries; ++i) {
            const int32_t racer = OrsRoomRacer(message.entries[i].racerKey);
            out->entries[i].racerKey = racer;
            out->entries[i].value = racer >= 0 ? message.entries[i].value : 0.0f;
        }
        out->total = message.total;
        OrsSend(out);
    }
};
OrsRoundObserverServices gOrsRoundObserverServices;

// From the round's load on, its racers are spawned as an online event's: a cop of the round
// drives the cop car here as on every other side. (The message adapter itself goes online only
// with the round's race start, so the loading of the round is not held for the room meanwhile.)
class OrsRoundOpponentServices final : public GOpponentServices {
public:
    bool IsOnlineMode() override { return true; }
};
OrsRoundOpponentServices gOrsRoundOpponentServices;
bool gOrsRoundOpponentsOnline = false;
GOpponentServices* gOrsOpponentsBeforeRound = nullptr;

// The round's notifications as the room agreed them: followed here under the room's ids, then
// handed to gameplay under its keys.
void OrsRoundMessage(IOnlineMessage& message, int32_t sourcePeer)
{
    OrsState& s = Ors();
    const uint32_t type = message.GetTypeId();
    if (s.inRound && !s.roundResultsIn) {
        if (type == OLMSGType_NotifyPickUpPoint) {
            std::printf("online: round: the money waits at pick-up point %d\n",
                        int(static_cast<const OLMSG_OneValue&>(message).value));
        } else if (type == OLMSGType_NotifyPickUp) {
            ++s.roundPickUps;
            std::printf("online: round: %s picked up the money\n",
                        OrsRacerName(static_cast<const OLMSG_OneValue&>(message).value).c_str());
        } else if (type == OLMSGType_NotifyDropOff) {
            ++s.roundDropOffs;
            std::printf("online: round: %s dropped the money off (%u point(s) to the robbers)\n",
                        OrsRacerName(static_cast<const OLMSG_OneValue&>(message).value).c_str(),
                        unsigned(kOrsDropOffPoints));
        } else if (type == OLMSGType_NotifyPlayerBusted) {
            const auto& busted = static_cast<const OLMSG_NotifyPlayerBusted&>(message);
            if (busted.flag)
                ++s.roundOutOfTime;
            else
                ++s.roundBusts;
            std::printf("online: round: %s %s\n", OrsRacerName(busted.value).c_str(),
                        busted.flag ? "lost the money (out of time or gone); nobody scores"
                                    : "was busted (the cops share the bust points)");
        }
    }
    if (type == OLMSGType_NotifyPickUp || type == OLMSGType_NotifyDropOff) {
        auto& one = static_cast<OLMSG_OneValue&>(message);
        one.value = OrsGameplayKey(one.value);
    } else if (type == OLMSGType_NotifyPlayerBusted) {
        auto& busted = static_cast<OLMSG_NotifyPlayerBusted&>(message);
        busted.value = OrsGameplayKey(busted.value);
    } else if (type == OLMSGType_UpdatePursuit) {
        auto& pursuit = static_cast<OLMSG_UpdatePursuit&>(message);
        for (OLMSG_UpdatePursuit::Entry& e : pursuit.entries)
            e.racerKey = OrsGameplayKey(e.racerKey);
    }
    HandleOnlineRaceMessage(message, sourcePeer);
}

// From the round's start on this machine: its requests go through the room.
void OrsRoundThroughTheRoom()
{
    OrsState& s = Ors();
    if (s.roundOnline)
        return;
    s.roundOnline = true;
    s.roundBridged = true;
    s.modeBeforeRound = GIMessageAdapter::GetMode();
    GAdapterServices::Install(&gOrsRoundAdapterServices);
    GObserverServices::Install(&gOrsRoundObserverServices);
    SetOnlineMessageHandler(&OrsRoundMessage);
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
    std::printf("online: round: its pick-ups, drop-offs and busts go through the room\n");
    // The players' teams as the room gave them, and each one's role this round as the round's
    // observer, which scores it, sees it (team 1 are the cops of the first round).
    GRaceObserverRegistry* registry = GRaceObserverRegistry::Get();
    auto* observer = static_cast<CopsAndRobbersObserver*>(registry != nullptr ? registry->GetCopsAndRobbers() : nullptr);
    std::string teams;
    for (int32_t id = 0; id <= kOnlineMaxEntries; ++id) {
        if (s.racerNames[id].empty())
            continue;
        GIOpponent* racer = FindOnlineRacer(id);
        char line[96];
        if (racer == nullptr)
            std::snprintf(line, sizeof line, "%s%s not here", teams.empty() ? "" : ", ", s.racerNames[id].c_str());
        else
            std::snprintf(line, sizeof line, "%s%s team %d (%s)", teams.empty() ? "" : ", ", s.racerNames[id].c_str(),
                          int(racer->GetTeam()),
                          observer == nullptr                           ? "no round observer"
                          : observer->IsCop(uint32_t(racer->GetKey())) ? "a cop"
                                                                        : "a robber");
        teams += line;
    }
    std::printf("online: round: teams: %s\n", teams.c_str());
    // The car each player drives in the round here (a cop the cop car of the room's choice, a
    // robber its own car; the same on every side): its model and its vehicle record.
    GOpponentServices& opponents = GOpponentServices::Get();
    std::string cars;
    for (int32_t id = 0; id <= kOnlineMaxEntries; ++id) {
        GIOpponent* racer = s.racerNames[id].empty() ? nullptr : FindOnlineRacer(id);
        if (racer == nullptr)
            continue;
        ISimable* object = racer->GetSimable();
        IVehicle* vehicle = object != nullptr ? opponents.GetVehicle(object) : nullptr;
        char line[160];
        if (vehicle == nullptr) {
            std::snprintf(line, sizeof line, "%s%s no car", cars.empty() ? "" : ", ", s.racerNames[id].c_str());
        } else {
            const uint32_t car = vehicle->GetVehicleKey();
            const bool copCar = car == opponents.GetPresetCarType(racer->GetCopCarPreset());
            const char* model = vehicle->GetModelName();
            std::snprintf(line, sizeof line, "%s%s drives %s (car %08X%s)", cars.empty() ? "" : ", ",
                          s.racerNames[id].c_str(), model != nullptr && model[0] != 0 ? model : "a car", unsigned(car),
                          copCar ? ", the cop car" : "");
        }
        cars += line;
    }
    std::printf("online: round: cars: %s\n", cars.c_str());
    if (s.heldPoint >= 0) {
        // The point the room agreed before this round began here.
        OLMSG_NotifyPickUpPoint point;
        point.value = s.heldPoint;
        s.heldPoint = -1;
        OrsRoundMessage(point, -1);
    }
}

// This player's part of the round is over: the adapter it had comes back (what the online one
// still waited for is posted as it leaves).
void OrsRoundAdapterBack()
{
    OrsState& s = Ors();
    if (!s.roundOnline)
        return;
    s.roundOnline = false;
    GIMessageAdapter::SetMode(s.modeBeforeRound != 0 ? s.modeBeforeRound : uint32_t(GIMessageAdapter::kModeOffline));
    GAdapterServices::Install(nullptr);
    GObserverServices::Install(nullptr);
}

// The round is over (or the session ends): its notifications go to gameplay as they come again.
void OrsRoundUnbridge()
{
    OrsRoundAdapterBack();
    if (gOrsRoundOpponentsOnline) {
        gOrsRoundOpponentsOnline = false;
        GOpponentServices::Install(gOrsOpponentsBeforeRound);
        gOrsOpponentsBeforeRound = nullptr;
    }
    OrsState& s = Ors();
    if (s.roundRaceStartHandler != 0)
        Pellian::Handler::Unregister(&s.roundRaceStartHandler);
    if (!s.roundBridged)
        return;
    s.roundBridged = false;
    SetOnlineMessageHandler(&HandleOnlineRaceMessage);
}

// The local player's racer record of the race being run (null without); another machine's
// player is a human racer here too, but not a local one.
GRacerInfo* OrsLocalRacerRecord()
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr)
        return nullptr;
    for (int i = 0; i < race->GetRacerCount(); ++i)
        if (GRacerInfo* r = race->GetRacerInfoByIndex(i); r != nullptr && r->GetIsLocalPlayer())
            return r;
    return nullptr;
}

// This player's car for the peers, once: its key and customisation under its racer id, so each
// peer's racer for this player drives the same car. Waits for the world's racer of that id.
void OrsSendCarData(ActiveGame& game)
{
    OrsState& s = Ors();
    GIOpponent* racer = FindOnlineRacer(game.localRacerId);
    GIHumanOpponent* human = OpponentInterface<GIHumanOpponent>(racer);
    if (OpponentInterface<GILocalHumanOpponent>(racer) == nullptr || human == nullptr)
        return;
    // The car's model: a car whose attributes are its own modified copy has a key this program
    // made, which names nothing (or another car) in the peers' programs.
    ISimable* object = racer->GetSimable();
    const uint32_t model = object != nullptr ? GOpponentServices::Get().GetVehicleModelKey(object) : 0;
    const uint32_t car = model != 0 ? model : racer->GetVehicleKey();
    if (car == 0)
        return;
    OLMSG_PlayerCarData* data = NewOnlineMessage<OLMSG_PlayerCarData>();
    if (data == nullptr)
        return;
    s.carDataSent = true;
    data->onlineValue = int32_t(GetOnlineBuildFingerprint());
    data->racerKey = game.localRacerId;
    data->SetName(OnlineIdentityUserName());
    data->carKey = car;
    if (const GOpponentCustomization* own = human->GetCustomization())
        data->customization = *own;
    std::printf("online: this player's car (key %08X) goes to the room\n", unsigned(car));
    OrsSend(data);
}

// The car of the racer with that id: its position; false when it has no car in this world.
bool OrsCarPosition(int32_t racerId, float out[3])
{
    GIOpponent* racer = FindOnlineRacer(racerId);
    ISimable* car = racer != nullptr ? racer->GetSimable() : nullptr;
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return false;
    out[0] = at->x;
    out[1] = at->y;
    out[2] = at->z;
    return true;
}

// While a race runs, at each whole second of the online clock (the same moment on every side):
// where this player's car is and where the other players' cars are in this world, moved by their
// car states (each while it races here).
void OrsSayCars(const ActiveGame& game)
{
    OrsState& s = Ors();
    const GRunRace::Outcome& outcome = GRunRace::GetOutcome();
    if (!outcome.raced || outcome.finished)
        return;
    const float clock = OnlineRaceFlowWorld().OnlineClockSeconds();
    const int second = int(std::floor(clock));
    if (second <= s.carsSaidSecond)
        return;
    s.carsSaidSecond = second;
    std::string line;
    GRaceStatus* race = GRaceStatus::Get();
    for (int32_t id = 0; id <= kOnlineMaxEntries; ++id) {
        float at[3];
        if (s.racerNames[id].empty() || !OrsCarPosition(id, at))
            continue;
        // A car is said while it races here: past its finish a car of another player is braked
        // to a stop in this world while its own side may drive on.
        GRacerInfo* record = race != nullptr ? race->GetRacerInfoByOpponentKey(uint32_t(id)) : nullptr;
        if (record == nullptr || !record->IsRacing())
            continue;
        char text[128];
        std::snprintf(text, sizeof text, "%s%s%s at (%.1f, %.1f, %.1f)", line.empty() ? "" : "; ",
                      s.racerNames[id].c_str(), id == game.localRacerId ? " (this car)" : "", double(at[0]),
                      double(at[1]), double(at[2]));
        line += text;
    }
    if (!line.empty())
        std::printf("online: cars at %d s on the online clock: %s\n", second, line.c_str());
    // The latencies the players reported to the room, and the delivery delay each one's car
    // states are taken with here.
    std::string latencies;
    for (int i = 0; i < game.PlayerCount(); ++i) {
        const OnlineGamePlayer* record = game.PlayerAtPosition(i);
        if (record == nullptr || record->racerId < 0 || record->racerId > kOnlineMaxEntries ||
            s.racerNames[record->racerId].empty())
            continue;
        char reported[48] = "no latency reported";
        if (record->latencyReported)
            std::snprintf(reported, sizeof reported, "%.0f ms (tier %d)", double(record->latency),
                          int(record->latencyTier));
        char text[192];
        std::snprintf(text, sizeof text, "%s%s%s %s, its car states delayed %.0f ms", latencies.empty() ? "" : "; ",
                      s.racerNames[record->racerId].c_str(),
                      record->racerId == game.localRacerId ? " (this player)" : "", reported,
                      double(OnlineCarStateDelayMs(game, record->racerId)));
        latencies += text;
    }
    if (!latencies.empty() && second % 5 == 0)
        std::printf("online: latency at %d s: %s\n", second, latencies.c_str());
}

// Another player's car here touches no car of this world: each side simulates its own cars and
// only follows the others', so a contact between the two would push its own car alone, and a late
// state can put the followed car right inside it (on a slow machine a car was thrown off the
// road that way). Each one is made a ghost once its vehicle is there.
void OrsGhostOtherCars(const ActiveGame& game)
{
    OrsState& s = Ors();
    for (int32_t id = 0; id <= kOnlineMaxEntries; ++id) {
        if (id == game.localRacerId || !OrsIsRemotePlayer(id))
            continue;
        GIOpponent* racer = FindOnlineRacer(id);
        ISimable* car = racer->GetSimable();
        const uint32_t handle = uint32_t(racer->GetSimableHandle());
        if (car == nullptr || handle == 0 || s.ghostCars[id] == handle)
            continue;
        s.ghostCars[id] = handle;
        racer->SetGhost(true);
        GOpponentServices::Get().SetCollides(car, false);
    }
}

// Every other player's car came (each one's racer here knows its car), so each has its car on the
// grid; a car that has not come within kOrsCarWaitMs is not waited for (that player races without
// one here).
constexpr uint32_t kOrsCarWaitMs = 5000;
bool OrsCarsKnown(const ActiveGame& game, uint32_t now)
{
    OrsState& s = Ors();
    if (s.carsAwaitedMs == 0)
        s.carsAwaitedMs = now;
    for (int32_t id = 0; id <= kOnlineMaxEntries; ++id) {
        if (s.racerNames[id].empty() || id == game.localRacerId)
            continue;
        GIOpponent* racer = FindOnlineRacer(id);
        if (racer != nullptr && racer->GetVehicleKey() == 0 && now - s.carsAwaitedMs < kOrsCarWaitMs)
            return false;
    }
    return true;
}

// Whether this program's gameplay holds its local player's opponent: the room's set-up names it
// by its racer id, and a set-up that came before it existed (the program still loading, as a
// slow machine or a paced loop has it) would find nobody to name and leave the player with no
// car in the race.
bool OrsLocalPlayerReady()
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return false;
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    for (int i = 0; i < count; ++i)
        if (OpponentInterface<GILocalHumanOpponent>(all[i]) != nullptr)
            return true;
    return false;
}

// This player's side of the room: asks for its set-up, enters the hub under the racer id it was
// given, (the host) starts the race once every player is in, loads and runs the race when the
// room loads the event (its car driven by its AI), and reports its result.
void OrsRoom()
{
    OrsState& s = Ors();
    const uint32_t now = OnlineSessionMilliseconds();
    ActiveGame* game = GetActiveGame();
    if (game == nullptr)
        return;
    if (!s.roomAsked) {
        if (!OrsLocalPlayerReady())
            return;
        // The room is asked for its set-up once the online clock is synced (ten samples taken:
        // the game's race state leaves 1), which is when the online layer makes the online hub
        // current: the room's race starts from that hub.
        if (GetOnlineActiveGameState().raceState <= 1)
            return;
        s.roomAsked = true;
        OrsListenForRoomSetup();
        OrsSend(NewOnlineMessage<OLMSG_ReadyForGameRoomInit>());
        return;
    }
    if (!s.hubEntered && game->localRacerId >= 0) {
        s.hubEntered = true;
        s.status.racerId = game->localRacerId;
        std::printf("online: the room gave this player racer %d\n", int(game->localRacerId));
        if (OLMSG_EnterHub* hub = NewOnlineMessage<OLMSG_EnterHub>()) {
            hub->racerId = uint32_t(game->localRacerId);
            OrsSend(hub);
        }
        return;
    }
    if (s.hubEntered && !s.carDataSent)
        OrsSendCarData(*game);
    if (s.host && s.hubEntered && !s.startAsked && GetOnlineHostRelay().InHub() >= 2 &&
        GetOnlineHostRelay().InHub() == s.status.players && OrsCarsKnown(*game, now)) {
        s.startAsked = true;
        std::printf("online: every player is in the room: the host starts the race \"%s\"\n", s.race.c_str());
        OrsSend(NewOnlineMessage<OLMSG_HostStartRaceNow>());
    }
    if (!s.round.empty() && s.status.resultsIn && !s.inRound && !s.hubReentered) {
        // Back to the room's hub after the race: the round loads for the racers there.
        s.hubReentered = true;
        if (OLMSG_EnterHub* hub = NewOnlineMessage<OLMSG_EnterHub>()) {
            hub->racerId = uint32_t(game->localRacerId);
            OrsSend(hub);
        }
    }
    if (s.host && !s.round.empty() && s.status.resultsIn && !s.roundAsked &&
        OnlineSessionMilliseconds() - s.resultsMs >= kOrsRoundDelayMs) {
        s.roundAsked = true;
        OnlineHostRelay::RoundSetup round;
        std::memcpy(round.constants, kOrsRoundConstants, sizeof(round.constants));
        round.valueA = kOrsBustPoints;
        round.valueB = kOrsDropOffPoints;
        std::printf("online: the host starts the round \"%s\" (cops and robbers)\n", s.round.c_str());
        if (!GetOnlineHostRelay().NextEvent(&round)) {
            OrsFail("the round could not start: nobody is left in the room");
            return;
        }
    }
    if (s.host && s.inRound && s.roundResultsIn && !s.status.roundOver && s.nextRoundAsked <= s.roundIndex &&
        now - s.roundResultsMs >= kOrsRoundDelayMs) {
        if (s.status.players < 2) {
            // The other player left the game: nobody is left to play the next round against, so
            // the event ends with the rounds played (each counted as its results gave it).
            std::printf("online: no other player is left in \"%s\": the round's event ends after round %u of %d\n",
                        s.gameName.c_str(), unsigned(s.roundIndex + 1), s.roundCount);
            OrsEventOver(now);
            return;
        }
        // The round's event goes on with its next round, for every racer still in the room.
        s.nextRoundAsked = s.roundIndex + 1;
        std::printf("online: the host starts round %u of %d of \"%s\"\n", unsigned(s.roundIndex + 2), s.roundCount,
                    s.round.c_str());
        if (!GetOnlineHostRelay().NextRound(s.roundIndex + 1)) {
            OrsFail("the next round could not start: nobody is left in the room");
            return;
        }
    }
    if (s.loadEventIn && !s.raceRequested) {
        // The event before this one is over here first (its racers let go of their places on the
        // grid as its race ends); then every racer of the room takes its slot of the room's grid,
        // which makes the racers of the event as it prepares.
        if (GRaceStatus::Get() != nullptr) {
            if (!s.waitSaid)
                std::printf("online: the last race is still ending here: the room's next event loads after it\n");
            s.waitSaid = true;
            return;
        }
        for (const OnlineRacerValue& entry : s.roomGrid)
            OnlineSetRacerGridSlot(int32_t(entry.racerId), int32_t(entry.value));
        s.raceRequested = true;
        const std::string& name = s.inRound ? s.round : s.race;
        if (!s.inRound)
            s.status.raceEntered = true;
        if (s.inRound && s.roundIndex > 0)
            std::printf("online: the room loads round %u of the event: playing the round \"%s\" again\n",
                        unsigned(s.roundIndex + 1), name.c_str());
        else
            std::printf("online: the room loads the event: %s \"%s\"\n", s.inRound ? "playing the round" : "racing",
                        name.c_str());
        if (s.inRound && !gOrsRoundOpponentsOnline) {
            gOrsRoundOpponentsOnline = true;
            gOrsOpponentsBeforeRound = &GOpponentServices::Get();
            GOpponentServices::Install(&gOrsRoundOpponentServices);
        }
        OrsTakeRoomRaceSettings(name, s.inRound ? 0 : s.roomLaps);
        Seam<IGameplay>::Get().RequestRace(name, false);
    }
    if (!s.raceRequested)
        return;
    const GRunRace::Outcome& outcome = GRunRace::GetOutcome();
    if (!outcome.failure.empty()) {
        OrsFail(("the race could not run: " + outcome.failure).c_str());
        return;
    }
    // A round's event is ready once its race status is there: the room's round constants, which
    // follow, find the round's observer.
    const GRaceStatus* loaded = GRaceStatus::Get();
    const bool ready = outcome.started && (!s.inRound || (loaded != nullptr && loaded->GetRaceType() >= 0));
    if (!s.eventReadySent && ready && s.roundIndex == 0) {
        s.eventReadySent = true;
        OrsSend(NewOnlineMessage<OLMSG_EventReady>());
        if (const GEvent* event = s.inRound ? GEvent::Get() : nullptr)
            s.roundCount = std::max(int(event->GetRoundCount()), 1);
    }
    if (s.inRound && s.roundLoadAsked && !s.roundLoadedSent && ready) {
        // The round the room asked for is loaded here: the event stands at it.
        s.roundLoadedSent = true;
        const GEvent* event = GEvent::Get();
        std::printf("online: round %u of %d is loaded here (the event at round %d)\n", unsigned(s.roundIndex + 1),
                    s.roundCount, event != nullptr ? int(event->GetCurrentRound()) + 1 : 0);
        SendRoundLoaded();
    }
    if (!s.aiDriving && outcome.started && !outcome.finished) {
        // The player's car is driven by its AI from the grid, as an unattended race does.
        GRaceStatus* race = GRaceStatus::Get();
        if (race != nullptr && race->GetRacerCount() > 0) {
            GameCore::Lua::Natives::ForceAIControl(0);
            s.aiDriving = true;
        }
    }
    if (!s.wentPrinted && outcome.raced) {
        // The race is held on its grid until the room's start time: its clock runs from then on
        // every side.
        s.wentPrinted = true;
        std::printf("online: the race went at %.2f s on the online clock (the room's start %.2f s)\n",
                    double(OnlineRaceFlowWorld().OnlineClockSeconds()), double(s.startTime));
        // An online race runs as an online event: the data layer says so (the frame cap, the
        // pause and the race's online branches follow it), with the message adapter online.
        std::printf("online: the race runs %s: game mode %d, the message adapter in mode %u\n",
                    OnlineRaceFlowWorld().EventRunning() ? "as an online event" : "as an offline event",
                    Seam<IGameplay>::Get().GetCurrentGameMode(), unsigned(GIMessageAdapter::GetMode()));
    }
    OrsGhostOtherCars(*game);
    OrsSayCars(*game);
    if (s.inRound && s.roundRaceBegan && !s.roundBridged && !s.roundResultsIn)
        OrsRoundThroughTheRoom();
    if (s.inRound && s.roundConstantsIn && !s.roundConstantsGiven) {
        // The demo's race starts the round's observer as it loads, before the room's start of the
        // round arrives, so its own handler no longer takes the constants: they are handed over.
        GRaceObserverRegistry* registry = GRaceObserverRegistry::Get();
        IRaceObserver* observer = registry != nullptr ? registry->GetCopsAndRobbers() : nullptr;
        if (observer != nullptr) {
            s.roundConstantsGiven = true;
            static_cast<CopsAndRobbersObserver*>(observer)->SetConstants(s.roundConstants);
            std::printf("online: round: the room's rules reach the round: %d point(s) a drop-off, %d a bust; "
                        "%.0f s to carry the money\n",
                        int(s.roundConstants.DropOffPoints), int(s.roundConstants.BustPoints),
                        double(s.roundConstants.CarryTimeLimit));
        }
    }
    if (s.roundOnline) {
        GRacerInfo* local = OrsLocalRacerRecord();
        if (outcome.finished || local == nullptr || !local->IsRacing()) {
            // A carrier whose race is over hands the money over while its asks still reach the
            // room: it is lost, as when a carrier leaves, and the round goes on for the others.
            GRaceObserverRegistry* registry = GRaceObserverRegistry::Get();
            IRaceObserver* observer = registry != nullptr ? registry->GetCopsAndRobbers() : nullptr;
            if (observer != nullptr && static_cast<CopsAndRobbersObserver*>(observer)->HandOverFinishedCarrier())
                std::printf("online: this player's race is over while it carries the round's money: the money is "
                            "lost\n");
            OrsRoundAdapterBack();
        }
    }
    if (!s.finishedSent && outcome.finished) {
        s.finishedSent = true;
        float totalTime = 0.0f;
        float score = 0.0f;
        for (const GRunRace::Result& r : outcome.results)
            if (r.local) {
                totalTime = r.time;
                score = float(r.place);
            }
        GRacerInfo* local = OrsLocalRacerRecord();
        if (s.inRound) {
            // A round is scored in points: this player's, as its observer counted them.
            score = local != nullptr ? local->GetScore() : 0.0f;
        }
        GRacerResults block;
        OnlineRunSession::FinishedResultBlock(local, totalTime, score, &block);
        std::printf("online: this player's race is over (%.2f s): its result goes to the room\n",
                    double(block.totalTime));
        if (OLMSG_RacerFinished* finished = NewOnlineMessage<OLMSG_RacerFinished>()) {
            finished->racerKey = game->localRacerId;
            finished->result = block;
            OrsSend(finished);
        }
        OrsSend(NewOnlineMessage<OLMSG_ReadyForArbitration>());
    }
}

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
        // The service's saved login is kept (in memory) for a reconnect.
        cs.LoginKeepingSavedLogin(s.nuid.c_str(), s.password);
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

// What the game port refused since the last time it was said, at most once a second: datagrams
// from someone who is no player of the game, forged or replayed ones, and bytes that do not read.
// They are dropped before they reach the game; the race goes on.
void OrsSayRefused(uint32_t now)
{
    OrsState& s = Ors();
    Vorn::GameManager* gm = GetVornGameManager();
    Vorn::GmLinkHost* links = gm != nullptr ? gm->LinkHost() : nullptr;
    ProtoTunnelRef* tunnel = links != nullptr ? links->Tunnel() : nullptr;
    if (tunnel == nullptr || now - s.refusedSaidMs < 1000)
        return;
    const int count = ProtoTunnelStatus(tunnel, NetSel("rfsd"), 0, nullptr, 0);
    if (count < 0 || uint32_t(count) <= s.refusedSaid)
        return;
    std::printf("online: the game port refused %u datagram(s) that no player of the game sent or that did not "
                "read (%u in all); the game goes on\n",
                unsigned(uint32_t(count) - s.refusedSaid), unsigned(count));
    s.refusedSaid = uint32_t(count);
    s.refusedSaidMs = now;
}

void OrsFinish(const char* what)
{
    OrsRoundUnbridge();
    OrsLeaveOnlineHub();
    OrsState& s = Ors();
    s.savedLogin.assign(s.savedLogin.size(), '\0');
    s.savedLogin.clear();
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
        std::printf("online: %s \"%s\" (user id %lld)\n", s.lan ? "on the LAN lobby as" : "logged in as",
                    OnlineIdentityUserName() != nullptr ? OnlineIdentityUserName() : "?",
                    static_cast<long long>(OnlineIdentityUserId()));
        if (s.stay) {
            // The player plays on with the front end (photo uploads, the online screens); the
            // session only keeps the login.
            s.step = OrsStep::kStaying;
        } else if (s.host) {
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
            // A search asked before a lost connection has no answer to wait for.
            s.asked = OrsAsked::kNone;
            // The LAN has no quick match: its lobby is listed.
            s.listingNext = s.lan;
        }
        return;
    case OrsStep::kListing: {
        Vorn::GameBrowser* browser = OrsBrowserListener::Browser();
        if (s.asked != OrsAsked::kNone) {
            if (now - s.askedMs < kOrsSearchAnswerMs)
                return;
            std::printf("online: the %s went unanswered for %u s; trying again\n",
                        s.asked == OrsAsked::kQuickMatch ? "quick match" : "lobby listing",
                        unsigned(kOrsSearchAnswerMs / 1000));
            // A search still running in the browser would swallow the next one.
            if (s.asked == OrsAsked::kQuickMatch && browser != nullptr)
                browser->CancelPlayNow(0);
            s.listingNext = s.asked == OrsAsked::kQuickMatch;
            s.asked = OrsAsked::kNone;
        }
        if (int32_t(now - s.nextListingMs) < 0)
            return;
        if (++s.listings > OnlineRunSession::kListingTries) {
            OrsFail("no hosted game of that name was listed");
            return;
        }
        if (browser != nullptr) {
            gOrsBrowser.Register();
            s.askedMs = now;
            s.nextListingMs = now + 1000;
            // A quick match; after one that failed (not one that found no open game yet), the
            // lobby's listing searched by name.
            if (!s.listingNext) {
                s.asked = OrsAsked::kQuickMatch;
                // The search is encoded as it starts: the options need not outlive the call.
                Vorn::PlayNowOptions options(Vorn::PlayNowSessionType::FindServer, kOnlineClientVersion, 0);
                browser->StartPlayNow(options);
            } else {
                s.listingNext = s.lan;
                s.asked = OrsAsked::kLobbies;
                browser->RequestLobbies(false, false, false, false, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                        0);
            }
        }
        return;
    }
    case OrsStep::kHosting:
        if (gm->GetHostedGame() != nullptr && OnlineActiveGameManager::HasActiveGame()) {
            std::printf("online: hosting \"%s\" (lobby %d, game %d) on game port %d; waiting for a player\n",
                        s.gameName.c_str(), int(gm->GetHostedGame()->GetLobbyId()),
                        int(gm->GetHostedGame()->GetGameId()), int(gm->GetGamePort()));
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
        const bool racing =
            !s.race.empty() && (!s.status.resultsIn || (!s.round.empty() && !s.status.roundOver));
        if (!s.status.inGame) {
            // A joiner whose game went away before the room's results lost its host (the link to
            // it timed out): the race cannot end, and the session failed.
            if (s.status.met && racing && !s.host)
                OrsFail("the host left the game during the race");
            else if (s.status.met)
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
        if (!s.race.empty()) {
            OrsRoom();
            if (s.step == OrsStep::kFailed)
                return;
            if (racing && now - s.metMs >= uint32_t(OnlineRunSession::kRaceGiveUpSeconds * 1000.0)) {
                OrsFail("the race's official results did not come in time");
                return;
            }
            // The room's messages come many times a second while a race or round runs; a joiner
            // that hears nothing for kGiveUpSeconds has a host that no longer runs its room (one
            // that hangs keeps its links open), and gives up instead of waiting for the results.
            if (s.status.messagesReceived != s.heardMessages || !racing) {
                s.heardMessages = s.status.messagesReceived;
                s.heardMs = now;
            } else if (!s.host && now - s.heardMs >= uint32_t(OnlineRunSession::kGiveUpSeconds * 1000.0)) {
                if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                    manager->ShutdownGame();
                char why[96];
                std::snprintf(why, sizeof why, "nothing came from the host's room for %.0f s during the race",
                              OnlineRunSession::kGiveUpSeconds);
                OrsFail(why);
                return;
            }
            // A joiner alone in the game before the room's results has lost its host.
            if (racing && !s.host && s.status.players < 2) {
                if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                    manager->ShutdownGame();
                OrsFail("the host left the game during the race");
                return;
            }
        }
        // The players stay together for the race; its results start the leaving.
        const uint32_t since = s.race.empty() ? s.metMs : !s.round.empty() ? s.roundOverMs : s.resultsMs;
        if (racing) {
            if (s.status.players >= 2)
                s.aloneSinceMs = 0;
            if (s.host && s.status.players < 2 && s.aloneSinceMs == 0) {
                s.aloneSinceMs = now;
                if (s.raceRequested)
                    std::printf("online: the other player left \"%s\" during the race; the race goes on\n",
                                s.gameName.c_str());
            }
            // Alone before the race was loaded: there is nobody to race.
            if (s.host && s.status.players < 2 && !s.raceRequested && now - s.aloneSinceMs >= 1000) {
                if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                    manager->ShutdownGame();
                OrsFail("the other player left before the race started");
            }
            return;
        }
        if (!s.host && now - since >= uint32_t(OnlineRunSession::kMeetSeconds * 1000.0)) {
            if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                manager->ShutdownGame();
            OrsFinish("left the game after meeting the host");
            return;
        }
        if (s.host && now - since >= uint32_t(OnlineRunSession::kHoldSeconds * 1000.0)) {
            if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                manager->ShutdownGame();
            OrsFinish("closed the game: its player stayed past the hold time");
            return;
        }
        if (s.host) {
            if (s.status.players >= 2) {
                s.aloneSinceMs = 0;
            } else if (s.aloneSinceMs == 0 || int32_t(now - s.aloneSinceMs) < 0) {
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

void FinishedResultBlock(GRacerInfo* record, float totalTime, float score, GRacerResults* out)
{
    *out = record != nullptr ? *record->GetResults() : GRacerResults{};
    out->flags |= kRacerFinished;
    out->totalTime = totalTime;
    out->score = score > 0.0f ? score : 0.0f;
}

GAdapterServices& RoundAdapterServices() { return gOrsRoundAdapterServices; }


// The session on the LAN: the client goes on the LAN lobby (no service is asked), then hosts or
// finds and joins the game as through the service.
void OrsOnLan(uint32_t now)
{
    OrsState& s = Ors();
    if (s.step == OrsStep::kWaitingForClient) {
        const OnlineTransportCounters& t = GetOnlineTransportCounters();
        s.transportSentBase = t.sent;
        s.transportReceivedBase = t.received;
        char reach[8 * 16 + 1] = {};
        for (uint32_t a : s.lanReach) {
            const size_t used = std::strlen(reach);
            std::snprintf(reach + used, sizeof reach - used, "%s%u.%u.%u.%u", used > 0 ? ", " : "", a >> 24,
                          (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
        }
        std::printf("online: the LAN lobby starts at %u.%u.%u.%u on broadcast port %d as \"%s\"; its broadcasts "
                    "reach %s\n",
                    s.lanAddress >> 24, (s.lanAddress >> 16) & 255u, (s.lanAddress >> 8) & 255u, s.lanAddress & 255u,
                    int(GetOnlineClientSettings().lanBroadcastPort), s.user.c_str(),
                    s.lanReach.empty() ? "the network's broadcast" : reach);
        if (!StartOnlineLan(s.user.c_str(), s.lanAddress, s.lanReach.data(), int(s.lanReach.size()))) {
            OrsFail("the LAN lobby did not start (its broadcast port is taken on that address?)");
            return;
        }
        s.status.onLan = true;
        s.step = OrsStep::kLoggedIn;
        s.loggedInMs = now;
        gOrsBrowser.Register();
    }
    OrsReadGame();
    OrsSayRefused(now);
    OrsPlay(now);
    if (!s.status.met && s.step != OrsStep::kFailed && s.step != OrsStep::kDone &&
        now - s.loggedInMs > uint32_t(OnlineRunSession::kGiveUpSeconds * 1000.0))
        OrsFail("the players did not meet in time");
}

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
    s.stay = request.stayLoggedIn && !request.lan;
    s.lan = request.lan;
    s.lanAddress = request.lanAddress;
    s.lanReach.assign(request.lanReach, request.lanReach + std::clamp(request.lanReachCount, 0, OnlineRunRequest::kMaxLanReach));
    s.race = request.race != nullptr ? request.race : "";
    s.round = request.round != nullptr && !s.race.empty() ? request.round : "";
    s.roomLaps = std::max(request.laps, 0);
    if (!s.race.empty())
        SetOnlineRaceMessageListener(&OrsRaceMessage);
    OrsCopy(s.password, sizeof(s.password), request.password);
    OnlineClientSettings settings;
    OrsCopy(settings.accountHost, sizeof(settings.accountHost), request.accountHost);
    settings.accountPort = request.accountPort;
    OrsCopy(settings.lobbyHost, sizeof(settings.lobbyHost), request.lobbyHost);
    settings.lobbyPort = request.lobbyPort;
    settings.secureStreamDisabled = !request.secure;
    settings.gameListenPort = request.gamePort;
    settings.lanBroadcastPort = request.lan ? request.lanPort : 0;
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
    OrsNoteGameMode();
    const uint32_t now = OnlineSessionMilliseconds();
    if (s.lan) {
        OrsOnLan(now);
        return;
    }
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
    // A connection lost after the login: the service went away (a restart, say). The client logs
    // in again with the saved login the service gave, every two seconds, for kGiveUpSeconds.
    const int32_t csState = cs->GetState();
    const bool lost = csState == ConnectionSys::kLostWhileLoggedIn || csState == ConnectionSys::kReportingLoss ||
                      csState == ConnectionSys::kFailed;
    if (s.status.loggedIn && !s.reconnecting && lost && s.step != OrsStep::kDone) {
        if (s.savedLogin.empty()) {
            OrsFail("the connection to the service was lost and no saved login is there to reconnect with");
            return;
        }
        std::printf("online: the connection to the service was lost (reason %d) while %s: reconnecting with the "
                    "saved login\n",
                    int(cs->GetReason()), OrsStepName(s.step));
        s.reconnecting = true;
        s.lostMs = now;
        s.nextAttemptMs = now + 2000;
        s.step = OrsStep::kReconnecting;
        // What the lost connection carried is gone with it.
        s.status.inGame = false;
        s.status.met = false;
        gOrsBrowser.Unregister();
        return;
    }
    if (s.reconnecting) {
        if (now - s.lostMs > uint32_t(OnlineRunSession::kGiveUpSeconds * 1000.0)) {
            OrsFail("the service did not come back in time");
            return;
        }
        if (int32_t(now - s.nextAttemptMs) >= 0 && csState != ConnectionSys::kConnecting) {
            s.nextAttemptMs = now + 2000;
            cs->ConnectWithStoredLogin();
        }
        return;
    }
    if (s.status.loggedIn) {
        OrsReadGame();
        OrsSayRefused(now);
        OrsPlay(now);
        if (!s.stay && !s.status.met && s.step != OrsStep::kFailed && s.step != OrsStep::kDone &&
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
    out->step = s.lan && s.step == OrsStep::kListing ? "looking for the game in the LAN lobby" : OrsStepName(s.step);
    const OnlineHostRelay& relay = GetOnlineHostRelay();
    out->relayAnswered = relay.Answered();
    out->relayRelayed = relay.Relayed();
    out->relayRefused = relay.Refused();
    return true;
}

void Reset()
{
    OrsRoundUnbridge();
    OrsLeaveOnlineHub();
    OrsWipePassword();
    Ors().savedLogin.assign(Ors().savedLogin.size(), '\0');
    gOrsBrowser.Unregister();
    ConnectionSys::ClearLoginListener(&gOrsLogin);
    if (!Ors().race.empty())
        SetOnlineRaceMessageListener(nullptr);
    Ors() = OrsState{};
}

} // namespace OnlineRunSession
