#pragma once
// The game finder lists every game of the online-service client's game browser for one requester
// at a time; the tree map is such a requester: the number of players in listed games, in all and
// per race type 0, 1 and 2, refreshed at most every 10 s and only while someone shows it.
#include "packages/vorn/gamebrowser/GameBrowserListener.h"

#include <cstdint>

// One game of a listing, as the finder hands it on.
struct OnlineListedGame {
    const char* raceType = nullptr; // the "race_type" attribute, null when the game has none
    int32_t players = 0;
};

class OnlineGameFinderListener {
public:
    virtual ~OnlineGameFinderListener() = default;
    virtual void OnGameList(const OnlineListedGame* games, int count) = 0;
    virtual void OnGameListFailed() = 0;
};

// The client's game browser as the finder uses it.
class IOnlineGameBrowser {
public:
    virtual ~IOnlineGameBrowser() = default;
    virtual int PingSiteCount() = 0;
    virtual void PreparePingSites() = 0;
    // Clears the search and lists every game (no filters, no limit).
    virtual void StartFullListing() = 0;
};

class OnlineGameFinder : public Vorn::GameBrowserListener {
public:
    static constexpr int kMaxListedGames = 256;
    static bool Create(IOnlineGameBrowser* browser);
    static void Destroy();
    static OnlineGameFinder* Get();
    // Accepted only when the browser can list (ready) and no listing runs (warm-up or requested).
    bool RequestGameList(OnlineGameFinderListener* requester);

    // The browser's lobby list is in (its ping sites are known): ready, and the warm-up listing.
    void OnLobbyList(int32_t error) override;
    // A listing is complete: handed to the requester (its games read through the browser's lobby).
    void OnGameList(Vorn::GameLobby* lobby, int32_t error) override;
    // The same with the listing already read (the browser's lobby converted, or a test's list).
    void OnListing(const OnlineListedGame* games, int count, int32_t error);

    bool IsBusy() const { return mBusy; }
    bool IsWarmingUp() const { return mWarmUp; }
    bool IsReady() const { return mReady; }

private:
    explicit OnlineGameFinder(IOnlineGameBrowser* browser) : mBrowser(browser) {}
    IOnlineGameBrowser* mBrowser;
    bool mBusy = false;
    bool mWarmUp = false;
    bool mReady = false;
};

class OnlineTreeMapListener {
public:
    virtual ~OnlineTreeMapListener() = default;
    virtual void OnTreeMapUpdated() = 0;
};

struct OnlineTreeMapTotals {
    int32_t all = 0;
    int32_t raceType[3] = {};
};
const OnlineTreeMapTotals& GetTreeMapTotals();
void SetTreeMapListener(OnlineTreeMapListener* listener);
void ClearTreeMapListener();

class OnlineTreeMap : public OnlineGameFinderListener {
public:
    static constexpr uint32_t kRefreshMs = 10000;
    void OnGameList(const OnlineListedGame* games, int count) override;
    void OnGameListFailed() override;
    uint32_t lastRefresh = 0;
    bool busy = false;
};
// Builds the tree map (when logged in and none exists) and refreshes it.
bool CreateTreeMap();
void DestroyTreeMap();
OnlineTreeMap* GetTreeMap();
bool IsTreeMapDue();
void RefreshTreeMap();
