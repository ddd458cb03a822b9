/*
 * Runs the search for an online game as a state machine and builds the options that each search
 * hands to the client. A start request stores its settings in the manager and enters a search
 * state, which builds a request from the configuration text and those settings. The client's
 * answers come back through the On... methods, which check the current state before they act, so
 * late answers are mostly ignored. Each move goes through ChangeState, which leaves the old state,
 * stores the new one and then enters it. Outcomes go to a single listener, which is optional and
 * is kept apart from the manager, so it can be set before the manager exists.
 */
#include "game/online/OnlineMatchmaking.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/data/dal/DALManager.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineServerVariables.h"
#include "packages/vorn/playnow/PlayNowOptions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
OnlineMatchmakingManager* gMatchmaking = nullptr;
// Borrowed, never deleted here: the listener has to be cleared before its owner destroys it.
OnlineMatchmakingEventListener* gMatchmakingListener = nullptr;
} // namespace

bool SetMatchmakingListener(OnlineMatchmakingEventListener* listener)
{
    // The first listener keeps the place until it is cleared. A second call fails even with the
    // same listener.
    if (gMatchmakingListener != nullptr)
        return false;
    gMatchmakingListener = listener;
    return true;
}

bool ClearMatchmakingListener(OnlineMatchmakingEventListener* listener)
{
    // Only the registered listener can be cleared, so one owner cannot remove another's. Null is
    // refused first; otherwise it would match an empty place and count as a success.
    if (listener == nullptr || gMatchmakingListener != listener)
        return false;
    gMatchmakingListener = nullptr;
    return true;
}

// ---- the requests ----

OnlineMatchmaking::OnlineMatchmaking(const char* configText, const OnlineMatchmakingManager& settings)
{
    if (configText != nullptr)
        mOptions = Vorn::PlayNowOptions::CreateFromString(configText, std::strlen(configText));
    if (mOptions == nullptr)
        return;
    static const char* const kPartitions[2] = {"0", "1"};
    // SetFilter changes only filters that already exist, so this one is added first. The call
    // further down then leaves it with the single value "0".
    mOptions->AddFilter("playnow_partition", kPartitions, 2, "playnow_partition");
    OnlineMatchmakingManager::FormatSession(mSession, int(sizeof(mSession)));
    mOptions->SetGameProtocolVersion(mSession);
    SetFilter("game_type", settings.gameTypeByte ? 1 : 0);
    // The two filters always take opposite values: a private search uses room_private 1 with
    // matchmaking_state 0, a public one 0 with 1.
    if (settings.privateByte) {
        SetFilter("room_private", 1);
        SetFilter("matchmaking_state", 0);
    } else {
        SetFilter("matchmaking_state", 1);
        SetFilter("room_private", 0);
    }
    SetFilter("playnow_partition", 0);
    SetFilter("race_type", settings.raceType);
    // The thresholds of the configuration give way to the ones each kind of search sets.
    if (mOptions->GetPoolPlayerCountThresholds().Count() != 0)
        mOptions->GetPoolPlayerCountThresholds().Clear();
    if (mOptions->GetPoolPlayerFitThresholds().Count() != 0)
        mOptions->GetPoolPlayerFitThresholds().Clear();
    // A preference that the configuration does not define is skipped, not added.
    if (Vorn::PlayNowIntegerPreference* skill = mOptions->GetIntegerPreference("skill"))
        skill->SetValue(settings.skill);
    if (Vorn::PlayNowIntegerPreference* disc = mOptions->GetIntegerPreference("player_disc"))
        disc->SetValue(int32_t(settings.playerDisc));
    mOptions->SetPoolMaxPlayers(2);
}

OnlineMatchmaking::~OnlineMatchmaking()
{
    // The options came from the library's CreateFromString, so they go back through its Destroy
    // and not through delete.
    if (mOptions != nullptr)
        Vorn::PlayNowOptions::Destroy(mOptions);
}

void OnlineMatchmaking::SetFilter(const char* name, int32_t value)
{
    Vorn::PlayNowFilter* filter = mOptions != nullptr ? mOptions->GetFilter(name) : nullptr;
    // A name the options do not hold is passed over silently, so the configuration decides which
    // of these filters take effect.
    if (filter == nullptr)
        return;
    // The longest value, "-2147483648", needs 11 characters and a terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    // Cleared first, so the filter ends with exactly one value, whatever the configuration listed.
    filter->ClearValues();
    filter->AddValue(text);
}

void OnlineMatchmaking::AddLocationPreference(IOnlineMatchmakingClient& client, int32_t mode)
{
    if (mOptions == nullptr)
        return;
    const int count = client.PingSiteCount();
    std::vector<const char*> names;
    const char* best = nullptr;
    int32_t bestPing = 0;
    // At most the first 256 sites are considered. Sites that cannot be read or have no name are
    // skipped and do not end the loop.
    for (int i = 0; i < count && i < 256; ++i) {
        OnlinePingSiteEntry site;
        if (!client.GetPingSite(i, &site) || site.name == nullptr)
            continue;
        // Only the pointer is kept, so the client's name text must stay valid until the preference
        // is filled below.
        names.push_back(site.name);
        // A site not measured or not answering (a negative result) is no nearer than any other.
        const int32_t ping = site.ping < 0 ? INT32_MAX : site.ping;
        // The first usable site is taken even when unmeasured, so there is a best site whenever
        // there is any name. With pings -1, 80, 45, 45 the choice moves from the first to the
        // second to the third and stays there, as an equal ping does not replace it.
        if (best == nullptr || ping < bestPing) {
            best = site.name;
            bestPing = ping;
        }
    }
    Vorn::PlayNowStringPreference* location = mOptions->AddStringPreference(
        "location", 1000, names.empty() ? nullptr : names.data(), names.size(), nullptr, 0, "location",
        mode == 1 ? Vorn::PlayNowMatchingOption::MatchUnusedServer : Vorn::PlayNowMatchingOption::Normal,
        Vorn::PlayNowVotingMethod::Lottery);
    // With no usable site the preference is added with an empty list and gets no value of its own.
    if (location != nullptr && best != nullptr) {
        location->ClearValues();
        location->AddValue(best);
    }
}

OnlineMatchmakingExistingGame::OnlineMatchmakingExistingGame(const char* configText,
                                                             const OnlineMatchmakingManager& settings,
                                                             IOnlineMatchmakingClient& client, bool locationPreference)
    : OnlineMatchmaking(configText, settings)
{
    // The base constructor has already run. If it got no options there is nothing to refine, and
    // the request stays empty.
    if (mOptions == nullptr)
        return;
    if (locationPreference)
        AddLocationPreference(client, 0);
    // Removing the filter leaves the race type open, which setting a value could not do.
    if (settings.anyRaceType)
        mOptions->RemoveFilter("race_type");
    else
        SetFilter("race_type", settings.raceType);
    mOptions->SetSessionType(Vorn::PlayNowSessionType::FindServer);
    mOptions->AddPoolPlayerCountThreshold(0, 1);
    mOptions->SetPoolTimeout(20);
    mOptions->AddPoolPlayerFitThreshold(0, 3500);
}

OnlineCreateNewCustomMatchGame::OnlineCreateNewCustomMatchGame(const char* configText,
                                                               const OnlineMatchmakingManager& settings,
                                                               IOnlineMatchmakingClient& client,
                                                               bool locationPreference)
    : OnlineMatchmaking(configText, settings)
{
    if (mOptions == nullptr)
        return;
    if (locationPreference)
        AddLocationPreference(client, 1);
    mOptions->SetSessionType(Vorn::PlayNowSessionType::ResetServer);
    // Adds eight thresholds, at 0, 5, 10 and so on up to 35, all below the pool timeout of 40. The
    // base constructor cleared those of the configuration, so these are the only ones.
    for (uint32_t t = 0; t <= 35; t += 5)
        mOptions->AddPoolPlayerCountThreshold(t, 1);
    mOptions->SetCountServersAvailableForReset(true);
    mOptions->SetPoolTimeout(40);
    for (uint32_t t = 0; t <= 35; t += 5)
        mOptions->AddPoolPlayerFitThreshold(t, 0);
}

void DescribePlayNowConfig(char* out, int size)
{
    int bytes = 0;
    char* file = static_cast<char*>(bGetFile(kPlayNowConfigPath, &bytes, 0));
    // A buffer can come back with no bytes in it. It still has to be freed, and writing at bytes -
    // 1 would fall before its start.
    if (file == nullptr || bytes <= 0) {
        if (file != nullptr)
            bFree(file);
        std::snprintf(out, size_t(size), "no configuration \"%s\": searches cannot start", kPlayNowConfigPath);
        return;
    }
    // The last byte gives way to the terminator, so a file of 100 bytes yields at most 99
    // characters of text.
    file[bytes - 1] = 0;
    // The text is parsed just as a request parses it, so the line shows whether a search would get
    // options.
    Vorn::PlayNowOptions* options = Vorn::PlayNowOptions::CreateFromString(file, std::strlen(file));
    if (options != nullptr) {
        std::snprintf(out, size_t(size), "configuration \"%s\" (%d bytes): %zu filters, %zu integer preferences",
                      kPlayNowConfigPath, bytes, options->FilterCount(), options->IntegerPreferenceCount());
        Vorn::PlayNowOptions::Destroy(options);
    } else {
        std::snprintf(out, size_t(size), "configuration \"%s\" (%d bytes) does not parse: searches cannot start",
                      kPlayNowConfigPath, bytes);
    }
    bFree(file);
}

// ---- the manager ----

bool OnlineMatchmakingManager::Create(IOnlineMatchmakingClient* client)
{
    // Checked here as well as in the other Create, so a refused call does not read the file.
    if (gMatchmaking != nullptr || client == nullptr)
        return false;
    int size = 0;
    char* file = static_cast<char*>(bGetFile(kPlayNowConfigPath, &size, 0));
    if (file == nullptr || size <= 0) {
        if (file != nullptr)
            bFree(file);
        // The manager is still created without a configuration; its requests then have no options.
        return Create(client, nullptr);
    }
    file[size - 1] = 0;
    const bool made = Create(client, file);
    // The file can go at once, because the constructor took its own copy of the text.
    bFree(file);
    return made;
}

bool OnlineMatchmakingManager::Create(IOnlineMatchmakingClient* client, const char* configText)
{
    if (gMatchmaking != nullptr || client == nullptr)
        return false;
    gMatchmaking = new OnlineMatchmakingManager(client, configText);
    return true;
}

void OnlineMatchmakingManager::Destroy()
{
    delete gMatchmaking;
    gMatchmaking = nullptr;
}

OnlineMatchmakingManager* OnlineMatchmakingManager::Get() { return gMatchmaking; }

OnlineMatchmakingManager::OnlineMatchmakingManager(IOnlineMatchmakingClient* client, const char* configText)
    : mClient(client)
{
    if (configText != nullptr) {
        const size_t n = std::strlen(configText);
        mConfig = new char[n + 1];
        std::memcpy(mConfig, configText, n + 1);
    }
}

OnlineMatchmakingManager::~OnlineMatchmakingManager()
{
    // The client is not deleted: it belongs to the caller of Create and has to outlive the
    // manager. Either request may be null, which delete ignores.
    delete mRequest;
    delete mRetired;
    delete[] mConfig;
}

void OnlineMatchmakingManager::FormatSession(char* out, int size)
{
    // The fingerprint is written in hexadecimal without leading zeros, so 0x00AB ends the text as
    // "+ab".
    std::snprintf(out, size_t(size), "%s+%x", "4_3_4_0_prod_server", GetOnlineBuildFingerprint());
}

bool OnlineMatchmakingManager::LocationPreferenceWanted()
{
    // Starts at 0, so if the lookup leaves it untouched the preference counts as wanted. Any other
    // stored value turns it off.
    int32_t value = 0;
    DALManager::Get().GetInt(5024, &value);
    return value == 0;
}

void OnlineMatchmakingManager::BuildRequest(bool create)
{
    delete mRequest;
    if (create)
        mRequest = new OnlineCreateNewCustomMatchGame(mConfig, *this, *mClient, LocationPreferenceWanted());
    else
        mRequest = new OnlineMatchmakingExistingGame(mConfig, *this, *mClient, LocationPreferenceWanted());
}

// Does the work of the state just stored. Only the two started states read `argument`: true means
// that a cancel was asked for before the client answered the start.
void OnlineMatchmakingManager::Enter(bool argument)
{
    switch (mState) {
    case kFindExistingGame:
    case kMatchPlayersAndCreateGame:
        // A cancel left over from an earlier search must not stop this one.
        mCancelAsked = false;
        if (mRequest == nullptr) {
            BuildRequest(mState == kMatchPlayersAndCreateGame);
            if (mRequest->Options() != nullptr)
                mClient->StartMatchmaking(*mRequest->Options());
        }
        return;
    case kFindExistingGameStarted:
    case kMatchPlayersAndCreateGameStarted:
        if (argument)
            ChangeState(kCancelling);
        return;
    case kJoinGame:
        if (gMatchmakingListener != nullptr)
            gMatchmakingListener->OnJoining();
        return;
    case kCancelling:
        // The listener is not told yet. That happens when the client reports the end of the
        // search, or a game that turned up meanwhile.
        mClient->CancelMatchmaking();
        return;
    default:
        return;
    }
}

// At most one old request is kept. When a find falls back to a create, the find request is retired
// on leaving state 1 and deleted only on leaving state 3, when the create request takes its place.
void OnlineMatchmakingManager::Leave()
{
    if (mState == kFindExistingGame || mState == kMatchPlayersAndCreateGame) {
        // The browser may answer a start before the start returns (and the state moves on while
        // it still reads the options): the request is kept until the next one is retired.
        delete mRetired;
        mRetired = mRequest;
        mRequest = nullptr;
    }
}

void OnlineMatchmakingManager::ChangeState(int32_t state, bool argument)
{
    Leave();
    // Stored before Enter, because Enter calls the client and the listener, which may call back at
    // once. If StartMatchmaking answers with success inside the call, the state goes from 1 to 2
    // while Enter is still running, and Enter touches nothing afterwards.
    mState = state;
    Enter(argument);
}

void OnlineMatchmakingManager::SetRoomBytes(bool privateRoom)
{
    roomPrivate = privateRoom;
    roomPublic = !privateRoom;
    // The manager's own pair is set even when there is no room to copy it to.
    if (OnlineGameRoom* room = OnlineGameRoom::Get()) {
        room->privateRoom = privateRoom;
        room->publicRoom = !privateRoom;
    }
}

// Common end of the four public searches. The caller must have set raceType and anyRaceType
// already, since ChangeState builds the request from them before it returns.
void OnlineMatchmakingManager::Start(int32_t gameType)
{
    privateByte = false;
    SetRoomBytes(false);
    gameTypeByte = gameType != 0;
    // Without the server variables the previous values stay, at first 1500 and 0.
    if (OnlineServerVariables* variables = OnlineServerVariables::Get()) {
        skill = variables->SkillLevel();
        playerDisc = variables->DisconnectPercentage();
    }
    ChangeState(kFindExistingGame);
}

void OnlineMatchmakingManager::StartQuickMatch(int32_t gameType)
{
    if (mState != kIdle)
        return;
    anyRaceType = false;
    raceType = 0;
    Start(gameType);
}

void OnlineMatchmakingManager::StartPursuitMatch(int32_t gameType)
{
    if (mState != kIdle)
        return;
    raceType = 1;
    Start(gameType);
}

void OnlineMatchmakingManager::StartAllModeMatch(int32_t gameType)
{
    if (mState != kIdle)
        return;
    raceType = 2;
    Start(gameType);
}

void OnlineMatchmakingManager::StartRandomMatch(int32_t gameType)
{
    if (mState != kIdle)
        return;
    // With anyRaceType set, the find request drops its race_type filter, but a create request
    // keeps it. This 2 therefore counts if the search falls back to creating a game.
    raceType = 2;
    anyRaceType = true;
    Start(gameType);
}

void OnlineMatchmakingManager::StartPrivateMatch()
{
    if (mState != kIdle)
        return;
    privateByte = true;
    anyRaceType = false;
    raceType = 2;
    gameTypeByte = false;
    SetRoomBytes(true);
    // A private match goes straight to creating a game, without looking for an existing one and
    // without passing through Start.
    ChangeState(kMatchPlayersAndCreateGame);
}

void OnlineMatchmakingManager::Cancel()
{
    switch (mState) {
    case kFindExistingGame:
    case kMatchPlayersAndCreateGame:
        // The client has not answered the start yet, so the wish is only noted. When the answer
        // comes, OnMatchmakingStarted enters the started state with true, which moves on to
        // kCancelling and calls CancelMatchmaking. Once a game is being joined, Cancel does
        // nothing.
        mCancelAsked = true;
        return;
    case kFindExistingGameStarted:
    case kMatchPlayersAndCreateGameStarted:
        ChangeState(kCancelling);
        return;
    default:
        return;
    }
}

void OnlineMatchmakingManager::OnMatchmakingStarted(int32_t error)
{
    if (mState != kFindExistingGame && mState != kMatchPlayersAndCreateGame)
        return;
    const bool create = mState == kMatchPlayersAndCreateGame;
    const int32_t started = create ? kMatchPlayersAndCreateGameStarted : kFindExistingGameStarted;
    if (mCancelAsked) {
        ChangeState(started, true);
        return;
    }
    if (error != 0) {
        int32_t result = 4;
        // Error -102 becomes 12 for a private create and 2 for any other search, including a
        // public one that fell back to creating. Every other error becomes 4.
        if (error == -102)
            result = create && privateByte ? 12 : 2;
        // The listener is told while the state is still the search's. A new start made from inside
        // the call is therefore refused, as starts need kIdle.
        if (gMatchmakingListener != nullptr)
            gMatchmakingListener->OnSearchResult(result);
        ChangeState(kIdle);
        return;
    }
    ChangeState(started);
}

void OnlineMatchmakingManager::OnGameFound(int32_t lobbyId, int32_t gameId)
{
    if (mState == kFindExistingGameStarted || mState == kMatchPlayersAndCreateGameStarted) {
        // The client should report the join result after this call has returned: OnJoinResult acts
        // only in kJoinGame, which is entered on the next line.
        mClient->JoinGame(lobbyId, gameId);
        ChangeState(kJoinGame);
    } else if (mState == kCancelling) {
        // A game found during a cancel is not joined. It ends the search as cancelled, and the two
        // zeros are not looked at in that state.
        OnMatchmakingFinished(0, 0);
    }
}

void OnlineMatchmakingManager::OnGameCreated(const Vorn::HostedGameSetup& setup)
{
    if (mState == kMatchPlayersAndCreateGameStarted) {
        if (mClient->HostGame(setup)) {
            ChangeState(kJoinGame);
            return;
        }
        if (gMatchmakingListener != nullptr)
            gMatchmakingListener->OnSearchResult(6);
        ChangeState(kIdle);
    } else if (mState == kCancelling) {
        OnMatchmakingFinished(0, 0);
    }
}

void OnlineMatchmakingManager::OnJoinResult(int32_t error)
{
    if (mState != kJoinGame)
        return;
    if (error != 0) {
        if (gMatchmakingListener != nullptr)
            gMatchmakingListener->OnSearchResult(error == -102 ? 5 : 6);
        ChangeState(kIdle);
        return;
    }
    ChangeState(kRoomData);
}

void OnlineMatchmakingManager::OnRoomDataReady(int32_t value)
{
    if (mState != kRoomData)
        return;
    // The listener hears of success only here, once the room data has arrived, not when the join
    // itself succeeds.
    if (gMatchmakingListener != nullptr)
        gMatchmakingListener->OnJoined(value, 1);
    ChangeState(kIdle);
}

void OnlineMatchmakingManager::OnMatchmakingFinished(int32_t error, int32_t resultType)
{
    OnlineMatchmakingEventListener* listener = gMatchmakingListener;
    switch (mState) {
    case kIdle:
        return;
    case kFindExistingGameStarted:
        if (error == -102) {
            if (listener != nullptr)
                listener->OnSearchResult(2);
            // For a find, result types 1 and 2 are not failures: the listener is told to wait and
            // a create search follows. Other types end the search with result 1.
            ChangeState(kIdle);
        } else if (resultType == 1 || resultType == 2) {
            if (listener != nullptr)
                listener->OnSearchWaiting();
            ChangeState(kMatchPlayersAndCreateGame);
        } else {
            if (listener != nullptr)
                listener->OnSearchResult(1);
            ChangeState(kIdle);
        }
        return;
    case kMatchPlayersAndCreateGameStarted: {
        // Error -102 wins over the result type. Without it, type 1 gives 3, type 2 gives 8 or 7
        // depending on reasonEight, and anything else leaves 1.
        int32_t result = 1;
        if (error == -102)
            result = 2;
        else if (resultType == 1)
            result = 3;
        else if (resultType == 2)
            result = reasonEight ? 8 : 7;
        if (listener != nullptr)
            listener->OnSearchResult(result);
        ChangeState(kIdle);
        return;
    }
    case kCancelling:
        if (listener != nullptr)
            listener->OnSearchCancelled();
        ChangeState(kIdle);
        return;
    // Reached in the states that wait for a start answer, a join or the room data. The search ends
    // there with result 1.
    default:
        if (listener != nullptr)
            listener->OnSearchResult(1);
        ChangeState(kIdle);
        return;
    }
}

void OnlineMatchmakingManager::CallCurrentState(int32_t slot, bool hasArg, int32_t arg)
{
    const int32_t value = hasArg ? arg : 0;
    switch (slot) {
    case 0: StartQuickMatch(value); return;
    case 1: StartPursuitMatch(value); return;
    case 2: StartAllModeMatch(value); return;
    case 3: StartRandomMatch(value); return;
    case 4: StartPrivateMatch(); return;
    case 7: Cancel(); return;
    // Unlike Cancel, this goes to idle from any state and tells neither the client nor the
    // listener.
    case 13: Reset(); return;
    default: return; // the continue-search answers: no state entered here acts on them
    }
}
