#pragma once
// What the game hears from the game browser. Every notification goes to each registered listener
// in registration order; errors are already mapped with the browser's mapping of lobby errors.
#include <cstdint>

namespace Vorn {

class AttributeCollection;
class GameEntry;
class GameLobby;
struct GameDetailRequest;

class GameBrowserListener {
public:
    virtual ~GameBrowserListener() = default;
    // The lobby list is complete (0) or its request failed.
    virtual void OnLobbyList(int32_t) {}
    // The total player count (count, 0), or (0, error).
    virtual void OnTotalPlayerCount(int32_t, int32_t) {}
    // A lobby's player count (lobby, 0), or (none, error).
    virtual void OnLobbyPlayerCount(GameLobby*, int32_t) {}
    // A lobby's game list is complete (lobby, 0), or (none, error).
    virtual void OnGameList(GameLobby*, int32_t) {}
    // One game of a list arrived (game, 0), or a game-detail request failed (none, error).
    virtual void OnGame(GameEntry*, int32_t) {}
    // The ping value of a listed game changed.
    virtual void OnGamePing(int32_t, int32_t) {}
    // A game's RefreshDetails completed (game, 0) or failed (none, error).
    virtual void OnDetailsRefreshed(GameEntry*, int32_t) {}
    // A game's Refresh completed (game, 0) or failed (none, error).
    virtual void OnRefreshed(GameEntry*, int32_t) {}
    // A game-detail request of the browser completed (request = its record).
    virtual void OnGameDetails(GameEntry*, const GameDetailRequest*, int32_t) {}
    // Matchmaking notifications.
    virtual void OnPlayNowStarted(int32_t) {}
    virtual void OnPlayNowEnded(int32_t, int32_t, const AttributeCollection*) {}
    virtual void OnPlayNowProgress(const AttributeCollection*) {}
    virtual void OnPlayNowJoin(int32_t, int32_t, const AttributeCollection*, float) {}
    virtual void OnPlayNowServers(int32_t, const AttributeCollection*) {}
    virtual void OnPlayNowCreate(const void*, const AttributeCollection*, float) {}
    virtual void OnPlayNowDebug(const char*) {}
};

} // namespace Vorn
