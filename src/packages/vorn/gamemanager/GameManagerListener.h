#pragma once
// What the game hears from the GameManager. Every notification goes to each registered listener
// in registration order and then to the list's extra listener; errors are already mapped with the
// GameManager's mapping of lobby errors. Ids of 64 bits travel as one value.
#include <cstdint>

namespace Vorn {

class AttributeCollection;
class GameManagerHostedGame;
class GameManagerPlayer;
class GmStreamReader;
struct GmQueueEntry;

class GameManagerListener {
public:
    virtual ~GameManagerListener() = default;
    // 0: the join completed (game, 0, 0, the host's join data) or failed (none, error, detail, none).
    virtual void OnJoinResult(GameManagerHostedGame*, int32_t, int32_t, GmStreamReader*) {}
    // 1: the local player left a game that was not queued.
    virtual void OnLeft() {}
    // 2: the host removed the local player (the announced reason).
    virtual void OnRemovedByHost(int32_t) {}
    // 3: a migrating game was reset.
    virtual void OnMigrationReset() {}
    // 4: a hosted game became active (game, 0), or a lobby request of a game failed (none, error).
    virtual void OnHostedGameResult(GameManagerHostedGame*, int32_t) {}
    // 5: the game was removed from the lobby while neither joining nor queued.
    virtual void OnGameRemoved() {}
    // 6: a host-transfer request ended (its code, or 0).
    virtual void OnHostTransferEnded(int32_t) {}
    // 7: host migration finished.
    virtual void OnMigrationFinished() {}
    // 8, 9: a player joined; a player left (player, reason).
    virtual void OnPlayerJoined(GameManagerPlayer*) {}
    virtual void OnPlayerLeft(GameManagerPlayer*, int32_t) {}
    // 10: game data from a player (sender id, data, length, flags).
    virtual void OnGameData(int32_t, const void*, uint32_t, uint32_t) {}
    // 11: a remote player's voice flag changed (player, voice state 0-3).
    virtual void OnVoiceChanged(GameManagerPlayer*, int32_t) {}
    // 12-15: the queued game's record arrived; its queue status changed; the local player left it;
    // it was removed from the lobby.
    virtual void OnQueued(GameManagerHostedGame*) {}
    virtual void OnQueueStatus(GameManagerHostedGame*) {}
    virtual void OnLeftQueue(GameManagerHostedGame*) {}
    virtual void OnQueuedGameRemoved(GameManagerHostedGame*) {}
    // 16: a reservation arrived (attributes, reserved ids, count, reset tag, maximum game size).
    virtual void OnReservation(const AttributeCollection*, const int64_t*, int, const char*, int32_t) {}
    // 17: the lobby reclaimed the game.
    virtual void OnReclaim() {}
    // 18, 19: a reservation request and a release-all request completed (mapped error, 0 on success).
    virtual void OnReserveResult(int32_t) {}
    virtual void OnReleaseAllResult(int32_t) {}
    // 20: the application decides an enter request (name, user id, player id, attributes, group
    // member ids, member count, group id).
    virtual void OnJoinRequest(const char*, int64_t, int32_t, const AttributeCollection*, const int64_t*, int, int64_t)
    {
    }
    // 21, 22: a player entered the game's queue (entry, attributes, group member ids, count); left it.
    virtual void OnQueueEntered(const GmQueueEntry*, const AttributeCollection*, const int64_t*, int) {}
    virtual void OnQueueLeft(const GmQueueEntry*) {}
    // 23: the hosted game's number of free participant slots changed.
    virtual void OnFreeSlotsChanged(int32_t) {}
    // 24, 25: a queue kick and a dequeue completed (entry or none, result).
    virtual void OnQueueKickResult(const GmQueueEntry*, int32_t) {}
    virtual void OnDequeueResult(const GmQueueEntry*, int32_t) {}
    // 26, 27: the game started; the game ended.
    virtual void OnGameStarted() {}
    virtual void OnGameEnded() {}
};

} // namespace Vorn
