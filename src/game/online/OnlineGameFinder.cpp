/*
 * Keeps one finder and one tree map as globals and carries listings between them. OnLobbyList
 * makes the finder ready and starts a warm-up listing; once that has ended, RequestGameList starts
 * a listing for one requester. OnGameList converts the lobby's games and passes them to OnListing,
 * which answers that requester. RefreshTreeMap asks in this way, and the tree map's callbacks add
 * up the totals and tell its listener.
 */
#include "game/online/OnlineGameFinder.h"

#include "game/online/ConnectionSys.h"
#include "game/online/OnlineClockSync.h"
#include "packages/vorn/gamebrowser/GameBrowser.h"

#include <cstdlib>

namespace {
OnlineGameFinder* gGameFinder = nullptr;
OnlineGameFinderListener* gFinderRequester = nullptr;
OnlineTreeMap* gTreeMap = nullptr;
OnlineTreeMapListener* gTreeMapListener = nullptr;
OnlineTreeMapTotals gTreeMapTotals;
} // namespace

bool OnlineGameFinder::Create(IOnlineGameBrowser* browser)
{
    if (gGameFinder != nullptr || browser == nullptr)
        return false;
    gGameFinder = new OnlineGameFinder(browser);
    browser->PreparePingSites();
    return true;
}

void OnlineGameFinder::Destroy()
{
    // A requester still waiting is forgotten without a callback. The browser came from the caller
    // and is not deleted here.
    delete gGameFinder;
    gGameFinder = nullptr;
    gFinderRequester = nullptr;
}

OnlineGameFinder* OnlineGameFinder::Get() { return gGameFinder; }

bool OnlineGameFinder::RequestGameList(OnlineGameFinderListener* requester)
{
    if (!mReady || mWarmUp || mBusy)
        return false;
    gFinderRequester = requester;
    mBusy = true;
    mBrowser->StartFullListing();
    return true;
}

void OnlineGameFinder::OnLobbyList(int32_t error)
{
    if (error != 0 || mBrowser->PingSiteCount() < 1)
        return;
    mReady = true;
    if (!mWarmUp && !mBusy) {
        mWarmUp = true;
        mBrowser->StartFullListing();
    }
}

void OnlineGameFinder::OnGameList(Vorn::GameLobby* lobby, int32_t error)
{
    // The array is static and the next listing overwrites it, so a requester copies what it wants
    // to keep. Null entries take no slot.
    static OnlineListedGame listed[kMaxListedGames];
    int count = 0;
    if (lobby != nullptr) {
        for (int i = 0; i < lobby->GetCount() && count < kMaxListedGames; ++i) {
            const Vorn::GameEntry* game = lobby->GetGame(i);
            if (game == nullptr)
                continue;
            listed[count].raceType = game->GetAttribute("race_type");
            listed[count].players = game->GetCount(0);
            ++count;
        }
    }
    // The array is never null, so a missing lobby has to travel as an error: null with error 0
    // becomes -1, null with error 5 stays 5.
    OnListing(listed, count, lobby == nullptr && error == 0 ? -1 : error);
}

void OnlineGameFinder::OnListing(const OnlineListedGame* games, int count, int32_t error)
{
    if (!mBusy) {
        // The warm-up listing (no requester): done, so requests are taken from now on.
        mWarmUp = false;
        return;
    }
    // Requester and busy flag are cleared before the callback, so the requester can ask for
    // another listing from inside it.
    OnlineGameFinderListener* requester = gFinderRequester;
    gFinderRequester = nullptr;
    mBusy = false;
    if (requester == nullptr)
        return;
    if (error != 0 || games == nullptr)
        requester->OnGameListFailed();
    else
        requester->OnGameList(games, count);
}

const OnlineTreeMapTotals& GetTreeMapTotals() { return gTreeMapTotals; }
void SetTreeMapListener(OnlineTreeMapListener* listener) { gTreeMapListener = listener; }
void ClearTreeMapListener() { gTreeMapListener = nullptr; }

void OnlineTreeMap::OnGameList(const OnlineListedGame* games, int count)
{
    lastRefresh = OnlineSessionMilliseconds();
    for (int i = 0; i < count; ++i) {
        // A game without a race type is skipped (it would otherwise end the count half-way).
        if (games[i].raceType == nullptr)
            continue;
        const int type = std::atoi(games[i].raceType);
        const int32_t n = games[i].players;
        // Race type "2" with 5 players adds 5 to raceType[2] and to all; type "7" with 3 players
        // adds 3 to all only.
        if (type >= 0 && type <= 2)
            gTreeMapTotals.raceType[type] += n;
        gTreeMapTotals.all += n;
    }
    busy = false;
    if (gTreeMapListener != nullptr)
        gTreeMapListener->OnTreeMapUpdated();
}

void OnlineTreeMap::OnGameListFailed()
{
    busy = false;
    lastRefresh = OnlineSessionMilliseconds();
}

bool CreateTreeMap()
{
    if (gTreeMap != nullptr || !IsOnlineLoggedIn())
        return false;
    gTreeMap = new OnlineTreeMap();
    RefreshTreeMap();
    return true;
}

void DestroyTreeMap()
{
    // A listing in flight would otherwise call the deleted tree map; with no requester, OnListing
    // ends it silently.
    if (gGameFinder != nullptr && gFinderRequester == gTreeMap)
        gFinderRequester = nullptr;
    delete gTreeMap;
    gTreeMap = nullptr;
    gTreeMapListener = nullptr;
}

OnlineTreeMap* GetTreeMap() { return gTreeMap; }

bool IsTreeMapDue()
{
    return gTreeMap != nullptr && gTreeMapListener != nullptr && !gTreeMap->busy &&
           OnlineSessionMilliseconds() - gTreeMap->lastRefresh >= OnlineTreeMap::kRefreshMs;
}

void RefreshTreeMap()
{
    // RequestGameList comes last because it starts the listing. When it refuses, the old totals
    // stay; they are zeroed only for an accepted request.
    if (!IsTreeMapDue() || gGameFinder == nullptr || !gGameFinder->RequestGameList(gTreeMap))
        return;
    gTreeMap->busy = true;
    gTreeMapTotals = OnlineTreeMapTotals();
}
