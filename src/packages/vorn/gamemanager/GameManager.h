#pragma once
// The GameManager: the service through which the game hosts a peer game. It owns the games the
// local player takes part in, creates a hosted game in the lobby (CGAM, with the retry through
// RGAM by type when the lobby still holds a game of this user), keeps the hosted game's lobby entry
// current (bracketed updates of its name and changed attributes), removes it (RGAM), and drops
// every game whose error state is set at its next idle with the notification that belongs to
// that state. It also follows the lobby's pushes about its games: removal (GREM), the host check
// (HACK, answered at once), reclaim (RCLM), queue status (QLEN), the grant of the host's entry
// into its own game (EGEG), the host's lobby queue (QENT, QLVT, with DQEG, QKCK and UQUE) and
// reserved players (RSRQ, RSCL); each idle reports a change of a hosted game's free participant
// slots.
//
// This object covers hosting a game in the lobby. Joining a game, the players of a game and the
// traffic between them are not part of it yet: there are no join entry points and a game never
// holds player objects (a host that plays in its own game is confirmed with the lobby and the game
// activated, without a player record of its own).
#include <cstdint>
#include <vector>

#include "packages/net/NetLib.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/gamemanager/GmAdmission.h"
#include "packages/vorn/gamemanager/GmLobbyQueue.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {

class AttributeMap;
class FieldPacket;
class GameManager;
class GameManagerListener;
class ServiceHubImpl;
struct EnterGameGrant;
struct QueueEntryRecord;

constexpr int32_t kGmSecondHostedGame = -618;

class GameManagerHostedGame {
public:
    // Game states: 1, 2 and 4 joining, 3 queued, 5 active, 6 being created, 7 and 8 migrating.
    enum GameState : int32_t { kActive = 5, kCreating = 6, kHandingOver = 7, kHostLost = 8 };
    // Error states: 1 removed from the lobby, 2 left, 3 removed by the host, 4 join failed,
    // 5 lobby request failed, 6 join cancelled.
    enum ErrorState : int32_t {
        kNoError = 0,
        kRemoved = 1,
        kLeft = 2,
        kKicked = 3,
        kJoinFailed = 4,
        kRequestFailed = 5,
        kCancelled = 6
    };
    static constexpr uint32_t kCreateTimeoutMs = 30000;
    static constexpr uint32_t kRequestTimeoutMs = 10000;

    explicit GameManagerHostedGame(GameManager* owner);
    // Cancels the game's lobby transactions and frees its maps.
    ~GameManagerHostedGame();
    GameManagerHostedGame(const GameManagerHostedGame&) = delete;
    GameManagerHostedGame& operator=(const GameManagerHostedGame&) = delete;

    int32_t GetState() const { return m_state; }
    int32_t GetErrorState() const { return m_errorState; }
    int32_t GetErrorCode() const { return m_errorCode; }
    int32_t GetReason() const { return m_reason; }
    bool IsHost() const { return m_isHost != 0; }
    const char* GetName() const { return m_name; }
    int32_t GetLobbyId() const { return m_lobbyId; }
    int32_t GetGameId() const { return m_gameId; }
    bool IsLan() const { return m_lobbyId == -2; }
    bool IsMigratable() const { return m_migratable != 0; }
    bool IsMigrating() const { return m_state == kHandingOver || m_state == kHostLost; }
    int32_t GetMeshMode() const { return m_meshMode; }
    bool IsMesh() const { return m_meshMode != 0; }
    bool IsRanked() const { return m_ranked != 0; }
    bool IsStarted() const { return m_started != 0; }
    int32_t GetAdmissionMode() const { return m_admissionMode; }
    int32_t GetFlags() const { return m_flags; }
    bool GetJoinInProgress() const { return m_joinInProgress != 0; }
    bool GetPresenceJoinable() const { return m_presenceJoinable != 0; }
    int32_t GetPrivacy() const { return m_privacy; }
    int32_t GetVoiceMode() const { return m_voiceMode; }
    // Type 0 participants, 1 observers; 0 for another type.
    int32_t GetCapacity(int type) const { return type == 0 || type == 1 ? m_counts[type] : 0; }
    int32_t GetJoinedCount(int type) const { return type == 0 || type == 1 ? m_counts[2 + type] : 0; }
    int32_t GetTotalCapacity() const { return m_counts[0] + m_counts[1]; }
    const char* GetUgid() const { return m_ugid; }
    const char* GetSecret() const { return m_secret; }
    const char* GetEncryptionKey() const { return m_ekey; }
    const char* GetResetTag() const { return m_resetTag; }
    // The lobby's join mode of the game (0 open, 1 waiting, 2 closed).
    int32_t JoinMode() const;
    const HostedGameSetup& Setup() const { return m_setup; }
    // The lobby attribute maps; null when they could not be created.
    AttributeMap* GetBaseAttributes() const { return m_baseAttributes; }
    AttributeMap* GetDetailedAttributes() const { return m_detailedAttributes; }

    // Stores up to 128 characters (null clears the name) for the next UpdateLobbyGame.
    void SetName(const char* name);
    // Publishes the changes to the lobby: nothing when neither map changed and no name was set;
    // else UBRA START 1, UGAM with NAME, the changed base attributes and JOIN (when the base map
    // changed or a name was set), UGDE with the changed detailed attributes (when that map
    // changed), UBRA START 0. The maps count as sent afterwards.
    void UpdateLobbyGame();
    // Removes the game from the lobby (RGAM) and records error state 1 with code 0.
    void CloseGame();
    // The queue position and length the lobby last sent (QLEN).
    int32_t GetQueuePosition() const { return m_queuePosition; }
    int32_t GetQueueLength() const { return m_queueLength; }
    void SetQueueStatus(int32_t position, int32_t length)
    {
        m_queuePosition = position;
        m_queueLength = length;
    }

    // The GameManager's side.
    void Host(const HostedGameSetup& setup);
    // The lobby's grant of the host's entry into its own game (when the host plays in it): an
    // empty ticket records error state 4 with the code and reason; else the host's entry is
    // confirmed with PENT and the game activated on success.
    void OnOwnEntryGrant(const EnterGameGrant& grant, int32_t code);
    int32_t GetLocalPlayerId() const { return m_localPid; }

    // The lobby queue of a game created with disableAutoDequeue (null otherwise). Every change of
    // the queue sends its order (UQUE).
    GmLobbyQueue* GetQueueManager() const { return m_queue; }
    bool HasQueue() const { return m_queue != nullptr; }
    // QENT: the player joins the queue (OnQueueEntered); QLVT: it leaves (OnQueueLeft).
    void OnQueueEnter(const QueueEntryRecord& record, uint32_t now);
    void OnQueueLeave(int32_t pid);
    // Takes the first player out of the queue into the game (DQEG); an empty queue reports -602
    // through OnDequeueResult at once.
    void Dequeue();
    // Kicks a player from the queue (QKCK); false when it is not queued.
    bool KickFromQueue(int32_t pid, int32_t reason);
    void SortQueue(GmLobbyQueue::Comparator comparator);
    // The reserved player ids (RSRQ adds and cancels, RSCL cancels).
    const GmReservedPids& ReservedPids() const { return m_reservedPids; }
    GmReservedPids& ReservedPids() { return m_reservedPids; }
    // The participant capacity less the reserved players and the joined participants.
    int32_t GetFreeParticipantSlots() const;
    void Fail(int32_t errorState, int32_t code, int32_t reason);
    // Reports a change of the free participant slots of a hosted game (OnFreeSlotsChanged).
    void Idle(uint32_t now);

private:
    void SendCreate();
    void Activate();
    void OnCreateReply(FieldPacket* reply, void* data, int length);
    void OnRemoveByTypeReply(FieldPacket* reply, void* data, int length);
    void OnHostEnterReply(FieldPacket* reply, void* data, int length);
    void OnOwnEntryConfirmed(FieldPacket* reply, void* data, int length);
    void OnDequeueReply(FieldPacket* reply, void* data, int length);
    void OnQueueKickReply(FieldPacket* reply, void* data, int length);
    // The pid of the queue request with that transaction id (taken out of the list); false for none.
    bool TakeQueueRequest(uint32_t tid, int32_t& pid);
    void SendQueueOrder();
    TransactorImpl* Transactor() const;

    GameManager* m_owner;
    int32_t m_state = 0;
    uint8_t m_isHost = 0;
    int32_t m_errorState = 0;
    int32_t m_errorCode = 0;
    int32_t m_reason = 0;
    char m_name[GameSetup::kNameLength + 1] = {};
    int32_t m_gameType = 0;
    int32_t m_meshMode = 0;
    int32_t m_admissionMode = 1;
    uint16_t m_flags = 0;
    uint8_t m_ranked = 0;
    uint8_t m_joinInProgress = 1;
    uint8_t m_presenceJoinable = 1;
    int8_t m_privacy = 0;
    uint8_t m_started = 0;
    uint8_t m_migratable = 0;
    int32_t m_voiceMode = 0;
    uint8_t m_voiceForType[2] = {};
    int32_t m_lobbyId = 0;
    int32_t m_gameId = 0;
    int32_t m_counts[4] = {}; // participant capacity, observer capacity, joined participants, joined observers
    uint8_t m_reserveHost = 0;
    uint8_t m_nameSet = 0;
    uint16_t m_queueCapacity = 0;
    char m_resetTag[GameSetup::kResetTagLength + 1] = {};
    char m_ugid[GameSetup::kUgidLength + 1] = {};
    char m_secret[GameSetup::kSecretLength + 1] = {};
    char m_ekey[17] = {};
    HostedGameSetup m_setup;
    AttributeMap* m_baseAttributes = nullptr;
    AttributeMap* m_detailedAttributes = nullptr;
    int32_t m_queuePosition = 0;
    int32_t m_queueLength = 0;
    int32_t m_localPid = 0;
    char m_ticket[128] = {};
    GmLobbyQueue* m_queue = nullptr;
    struct QueueRequest {
        uint32_t tid;
        int32_t pid;
    };
    std::vector<QueueRequest, StlAllocator<QueueRequest>> m_queueRequests;
    GmReservedPids m_reservedPids;
    int32_t m_lastFreeSlots = 0;
};

class GameManager final : public IdleClient {
public:
    static constexpr int kDefaultQueueLength = 32;

    // Takes the LAN broadcast port and the queue lengths from the title's GameManager parameters
    // and joins the hub's idle table.
    explicit GameManager(ServiceHubImpl* hub);
    // Leaves the idle table and drops every game, each with its notification.
    ~GameManager() override;
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // Under the lock "GameManagerListenerCrit".
    void AddListener(GameManagerListener* listener);
    void RemoveListener(GameManagerListener* listener);

    // The current game while it records no error and is active or migrating; else null.
    GameManagerHostedGame* GetCurrentGame() const;
    int GetGameCount() const { return int(m_games.size()); }
    GameManagerHostedGame* GetGame(int index) const;
    GameManagerHostedGame* FindGame(int32_t lobbyId, int32_t gameId) const;
    // Creates a hosted game from the setup. While a hosted game exists, the new game only records
    // error state 5 with -618 (reported through OnHostedGameResult at the next idle) and the first
    // game is left alone. The new game (whatever it records).
    GameManagerHostedGame* HostGame(const HostedGameSetup& setup);
    // The hosted game while it records no error and is active; else null.
    GameManagerHostedGame* GetHostedGame() const;
    uint16_t GetLanBroadcastPort() const { return m_lanBroadcastPort; }
    // The bound game port; 0 while no game link is open.
    int32_t GetGamePort() const { return 0; }
    int32_t GetPublicPort() const { return m_publicPort != 0 ? m_publicPort : GetGamePort(); }
    uint32_t GetPublicAddress() const { return m_publicAddress; }
    int32_t GetIncomingQueueLength() const { return m_incomingQueueLength; }
    int32_t GetOutgoingQueueLength() const { return m_outgoingQueueLength; }
    int32_t GetLastError() const { return m_lastError; }

    // Drops the games whose error state is set, in list order, and runs the idle of the others.
    void Idle(uint32_t tick) override;

    // The games' side.
    ServiceHubImpl* Hub() const { return m_hub; }
    ListenerList& Listeners() { return m_listeners; }
    void SetLastError(int32_t error) { m_lastError = error; }
    bool IsHostedGame(const GameManagerHostedGame* game) const { return game == m_hosted; }

private:
    // The lobby's pushes about a game (GREM, HACK, RCLM, QLEN): each finds its game by LID and GID
    // and ignores the packet, with a log line, when there is none or the game records an error.
    static void OnGameRemovedPush(FieldPacket* push, void* self, int);
    static void OnHostAckPush(FieldPacket* push, void* self, int);
    static void OnReclaimPush(FieldPacket* push, void* self, int);
    static void OnQueueStatusPush(FieldPacket* push, void* self, int);
    // EGEG: only the host's entry into its own game is taken; joining other games is not built.
    static void OnEnterGrantPush(FieldPacket* push, void* self, int);
    static void OnQueueEnterPush(FieldPacket* push, void* self, int);
    static void OnQueueLeavePush(FieldPacket* push, void* self, int);
    static void OnReserveRequestPush(FieldPacket* push, void* self, int);
    static void OnReserveCancelPush(FieldPacket* push, void* self, int);
    GameManagerHostedGame* GameOfPush(const FieldPacket& push) const;
    void Drop(size_t index);
    void Notify(const GameManagerHostedGame& game, bool wasJoining, bool wasQueued);

    ServiceHubImpl* m_hub;
    ListenerList m_listeners;
    NetLock m_listenerLock;
    std::vector<GameManagerHostedGame*, StlAllocator<GameManagerHostedGame*>> m_games;
    GameManagerHostedGame* m_current = nullptr;
    GameManagerHostedGame* m_hosted = nullptr;
    uint16_t m_lanBroadcastPort = 0;
    int32_t m_incomingQueueLength = kDefaultQueueLength;
    int32_t m_outgoingQueueLength = kDefaultQueueLength;
    int32_t m_publicPort = 0;
    uint32_t m_publicAddress = 0;
    int32_t m_lastError = 0;
};

} // namespace Vorn
