#include "game/online/OnlineMatchmaking.h"

#include "game/online/OnlineMessagePool.h"

#include <cstdio>
#include <cstring>

namespace {
OnlineMatchmakingManager* gMatchmaking = nullptr;
OnlineMatchmakingEventListener* gMatchmakingListener = nullptr;
} // namespace

bool SetMatchmakingListener(OnlineMatchmakingEventListener* listener)
{
    if (gMatchmakingListener != nullptr)
        return false;
    gMatchmakingListener = listener;
    return true;
}

bool ClearMatchmakingListener(OnlineMatchmakingEventListener* listener)
{
    if (listener == nullptr || gMatchmakingListener != listener)
        return false;
    gMatchmakingListener = nullptr;
    return true;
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

OnlineMatchmakingManager::~OnlineMatchmakingManager() { delete[] mConfig; }

void OnlineMatchmakingManager::FormatSession(char* out, int size)
{
    std::snprintf(out, size_t(size), "%s+%x", "4_3_4_0_prod_server", GetOnlineBuildFingerprint());
}

void OnlineMatchmakingManager::BuildRequest(bool create)
{
    mRequest = OnlineMatchmakingRequest();
    mRequest.createGame = create;
    FormatSession(mRequest.session, int(sizeof(mRequest.session)));
    mRequest.gameType = gameTypeByte ? 1 : 0;
    mRequest.roomPrivate = privateByte ? 1 : 0;
    mRequest.matchmakingState = privateByte ? 0 : 1;
    mRequest.partition = 0;
    mRequest.raceType = raceType;
    mRequest.skill = skill;
    mRequest.playerDisc = playerDisc;
    if (create) {
        mRequest.mode = 2;
        mRequest.maximum = 40;
    } else {
        mRequest.raceTypeFiltered = !anyRaceType;
        mRequest.mode = 0;
        mRequest.maximum = 20;
    }
    mHasRequest = true;
}

void OnlineMatchmakingManager::Enter(bool argument)
{
    switch (mState) {
    case kFindExistingGame:
    case kMatchPlayersAndCreateGame:
        mCancelAsked = false;
        if (!mHasRequest) {
            BuildRequest(mState == kMatchPlayersAndCreateGame);
            if (mConfig != nullptr && mClient->ParseOptions(mConfig, mRequest))
                mClient->StartMatchmaking(mRequest);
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
        mClient->CancelMatchmaking();
        return;
    default:
        return;
    }
}

void OnlineMatchmakingManager::Leave()
{
    if (mState == kFindExistingGame || mState == kMatchPlayersAndCreateGame)
        mHasRequest = false;
}

void OnlineMatchmakingManager::ChangeState(int32_t state, bool argument)
{
    Leave();
    mState = state;
    Enter(argument);
}

void OnlineMatchmakingManager::Start(int32_t gameType)
{
    privateByte = false;
    roomPrivate = false;
    roomPublic = true;
    gameTypeByte = gameType != 0;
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
    roomPrivate = true;
    roomPublic = false;
    ChangeState(kMatchPlayersAndCreateGame);
}

void OnlineMatchmakingManager::Cancel()
{
    switch (mState) {
    case kFindExistingGame:
    case kMatchPlayersAndCreateGame:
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
        if (error == -102)
            result = create && privateByte ? 12 : 2;
        if (gMatchmakingListener != nullptr)
            gMatchmakingListener->OnSearchResult(result);
        ChangeState(kIdle);
        return;
    }
    ChangeState(started);
}

void OnlineMatchmakingManager::OnGameFound(void* game, void* player)
{
    if (mState == kFindExistingGameStarted || mState == kMatchPlayersAndCreateGameStarted) {
        mClient->JoinGame(game, player);
        ChangeState(kJoinGame);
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
    case 13: Reset(); return;
    default: return; // the continue-search answers: no state entered here acts on them
    }
}
