#pragma once
// The GameManager: the service through which the game hosts or joins a peer game. It owns the games the
// local player takes part in, creates a hosted game in the lobby (CGAM, with the retry through
// RGAM by type when the lobby still holds a game of this user), keeps the hosted game's lobby entry
// current (bracketed updates of its name and changed attributes), removes it (RGAM), and drops
// every game whose error state is set at its next idle with the notification that belongs to
// that state. It also follows the lobby's pushes about its games: removal (GREM), the host check
// (HACK, answered at once), reclaim (RCLM), queue status (QLEN), the grant of the host's entry
// into its own game (EGEG), the host's lobby queue (QENT, QLVT, with DQEG, QKCK and UQUE) and
// reserved players (RSRQ, RSCL), group reservations (GRST, held with RESV), kicks (KICK) and host
// transfers while joining (HTSN, HTFN); each idle reports a change of a hosted game's free participant
// slots.
//
// Initialised once after the lobby login, it opens the game port (the link host) and learns the
// port's public address from the lobby through the ECHO exchange, again whenever the lobby has
// created a hosted game (with that game's UGID and SECRET). CGAM carries the public port once it is
// known, else the bound one.
//
// Games are joined through their host: the join entry points send EGAM, the lobby's answer puts
// the game in state 2 (or 3, queued), and the lobby's grant (EGEG) moves it to state 4 and opens
// the link to the host; the host, told by the lobby (EGRQ), decides, answers (EGRS) and listens for
// the player, takes its hello, confirms it with the lobby (PENT), sends the roster, takes the
// acknowledgement and completes the join. The application's game data goes over the players'
// links, from player to player through the host's relay; a voice game's host routes voice through
// its voice router. In a full-mesh game the players also link to each other and the host completes
// a join once the mesh holds. A migratable game survives its host: the lobby names a new host
// (HTSN, HTFN), which takes the game over under the new game id while the other players reset and
// rejoin it. A friends-only game admits the host's friends and asks its players about others.
#include <cstdint>
#include <vector>

#include "packages/net/NetLib.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/gamemanager/GameSetup.h"
#include "packages/vorn/gamemanager/GmAdmission.h"
#include "packages/vorn/gamemanager/GmBackup.h"
#include "packages/vorn/gamemanager/GmLobbyQueue.h"
#include "packages/vorn/gamemanager/GmMeshTable.h"
#include "packages/vorn/gamemanager/GmMigration.h"
#include "packages/vorn/transport/TransactorImpl.h"

struct GameLinkStats;

namespace Vorn {

class AttributeMap;
class FieldPacket;
class GameManager;
class GameManagerListener;
class GameManagerPlayer;
class AttributeCollection;
class GmEcho;
class GmStreamReader;
class GmVoiceRouter;
struct GmVoiceReceivers;
class GmLinkHost;
class GmAddressDemangler;
class GmPeerLink;
struct GmReceived;
class IpAddress;
class ServiceHubImpl;
struct EnterGameGrant;
struct HostTransferFinish;
struct HostTransferStart;
class AddressPairPeer;
class GameEntry;
struct GameDetailRequest;
struct GmPlayerRecord;
struct JoinRequestRecord;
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
    // Joinable through presence (Pres): presenceJoinable, unless play started without join in
    // progress.
    bool IsPresenceJoinableNow() const;
    // The local presence follows the game (its show becomes "game", joinable is Pres, never for an
    // observer; with `ended` "chat" again and not joinable) while the game's switch is on, outside
    // LAN games, and only for a game made while the library was online with a presence manager.
    // It runs whenever join in progress, presenceJoinable, privacy or the started flag change,
    // and with `ended` as the game goes.
    void UpdateGamePresence(bool ended);
    void SetPresenceSwitch(bool on) { m_presenceOn = on ? 1 : 0; }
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

    // Stores up to 128 characters (null clears the name) for the next UpdateLobbyGame; the host
    // tells its players (message 15) every time.
    void SetName(const char* name);
    // The host's property setters. Each tells the players (message 15); all but SetFlags do
    // nothing when the value does not change. SetJoinInProgress refreshes the lobby's record of a
    // started game, SetAdmissionMode always; closing admission (mode 0) removes, announced with
    // reason 0, every player neither joined nor holding a reservation.
    void SetFlags(uint16_t flags);
    void SetJoinInProgress(bool on);
    void SetRanked(bool on);
    void SetPresenceJoinable(bool on);
    void SetPrivacy(int8_t privacy);
    void SetAdmissionMode(int8_t mode);
    // The slots of a player type (0 participants, 1 observers). Ignored for the current count, a
    // participant capacity of 0, fewer slots than joined players of the type, or a total beyond the
    // title's MaxGamePlayers. Player records beyond the new total are removed newest first, each
    // announced with reason 1; then the players are told and the lobby's record is refreshed.
    void SetCapacity(int type, int32_t count);
    // Play starts (message 18) and ends (message 19); each only logs when play is already in that
    // state. Starting without join in progress removes, announced with reason 1, every player still
    // joining. The listeners hear OnGameStarted at the hub's next idle, OnGameEnded at once.
    void StartGame();
    void EndGame();
    // The local player's playgroup (0 for none): a player tells the host (message 23), which
    // passes it on to everybody; the host itself tells everybody at once. False without a local
    // player.
    bool SetLocalPlaygroup(int64_t playgroupId);
    // Asks for the local player's voice to go off: once the player has joined, the next idle clears
    // its voice flag and tells the host (message 20), or everybody when this side is the host.
    void RequestVoiceOff() { m_voiceOffPending = 1; }
    bool IsVoiceOffPending() const { return m_voiceOffPending != 0; }
    // Publishes the changes to the lobby: nothing when neither map changed and no name was set;
    // else UBRA START 1, UGAM with NAME, the changed base attributes and JOIN (when the base map
    // changed or a name was set), UGDE with the changed detailed attributes (when that map
    // changed), one UPLA per joined player whose attributes or HMO value changed (its changed
    // attributes), UBRA START 0. The maps count as sent afterwards.
    void UpdateLobbyGame();
    // Counts a player in its type as joined (state 6).
    void MarkJoined(GameManagerPlayer* player);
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
    // The lobby's record of a queued game once it has arrived (null before).
    GameEntry* GetQueuedRecord() const { return m_queuedRecord; }

    // The GameManager's side.
    void Host(const HostedGameSetup& setup);
    // The lobby's grant of the host's entry into its own game (when the host plays in it): an
    // empty ticket records error state 4 with the code and reason; else the host's entry is
    // confirmed with PENT and the game activated on success.
    void OnOwnEntryGrant(const EnterGameGrant& grant, int32_t code);
    int32_t GetLocalPlayerId() const { return m_localPid; }

    // Voice routing (voice modes 1 and 2, on the host): the router holds the voice groups and
    // tells each talker whom it reaches (message 21 in mode 1); null without voice. The router
    // starts when the game becomes active, with the host's own player as a talker of the default
    // group when voice applies to its type.
    GmVoiceRouter* GetVoiceRouter() const { return m_voiceRouter; }
    // Whether voice applies to the local player (always before there is one).
    bool IsVoiceActive() const { return m_voiceActive != 0; }
    bool VoiceAppliesTo(int32_t playerType) const
    {
        return playerType >= 0 && playerType < 2 && m_voiceForType[playerType] != 0;
    }

    // Game data (the application's own packets). Flags: kDataUnsafe sends over the link's unsafe
    // channel (where the game allows unsafe deliveries; else the secure one), kDataUnreliable
    // without delivery guarantee. Each returns 0 when every link took the data, else -1.
    static constexpr uint32_t kDataUnsafe = 1;
    static constexpr uint32_t kDataUnreliable = 2;
    // The most game data one send (or relay) carries.
    static constexpr uint32_t kMaxGameData = 1190;
    // To every joined player but the local one over that player's own link (on a player of a star
    // game that is only the host).
    int32_t BroadcastGameData(const void* data, uint32_t length, uint32_t flags);
    // To the host over the host link (-1 on the host or without a link).
    int32_t SendGameDataToHost(const void* data, uint32_t length, uint32_t flags);
    // To one player: the host sends over the player's link; a player sends to the host directly
    // and to any other player through the host (a relay request the host forwards as relayed
    // data, delivered there as game data from this player). -1 for an unknown or the local player.
    int32_t SendGameDataToPlayer(int32_t pid, const void* data, uint32_t length, uint32_t flags);
    // To every other joined player: the host broadcasts, a player sends to the host and through
    // the host to every other joined player.
    int32_t SendGameDataToAll(const void* data, uint32_t length, uint32_t flags);
    // The host link's statistics (latency included); null on the host or without a host link.
    const GameLinkStats* GetHostLinkStatistics() const;

    // The players the game keeps (a hosting game that plays in its own game keeps its own record
    // once the lobby confirmed it).
    int GetPlayerCount() const { return int(m_players.size()); }
    GameManagerPlayer* GetPlayer(int index) const;
    GameManagerPlayer* FindPlayer(int32_t pid) const;
    GameManagerPlayer* GetLocalPlayer() const { return m_localPlayer; }
    GameManagerPlayer* GetHostPlayer() const { return m_hostPlayer; }

    // The host's side of a join. EGRQ: a request the admission check refuses is answered at once
    // (EGRS, allowed 0 and the reason); else the player is kept in state 0 and the admission mode
    // decides (mode 4 asks the application through OnJoinRequest; mode 3 admits a requester whose
    // group all pass the host's friend test, else polls the players or refuses with 4).
    void OnJoinRequest(const JoinRequestRecord& request);
    // The host's answer (also the application's after OnJoinRequest): EGRS; an accepted player
    // enters state 1 and, once the lobby took the answer, the host listens for it. False when no
    // such player is waiting.
    bool AnswerJoinRequest(int32_t pid, bool allowed, int32_t reason);
    // Removes a player (host): the leave announcement to the others when it had its roster and
    // `announce` is set, OnPlayerLeft in an active game for a joined player, PLVT to the lobby.
    void RemovePlayer(GameManagerPlayer* player, int32_t reason, bool announce);
    // A player leaves the game: goodbye to the host, error state 2 (a queued game only records
    // the state). The host of an active migratable game hands it over as it leaves: the lobby is
    // asked to pick a new host (HXFR, keep 0) among the players, with `candidate` as the host's
    // choice (-1, itself or an observer name none), its own record leaves announced and the game
    // records error state 2. False on the host of a game that cannot migrate (it ends with
    // CloseGame).
    bool Leave(int32_t candidate = -1);
    // The host hands its game to a player while staying in it (HXFR, keep 1): -614 at once for a
    // game that cannot migrate, -613 for an observer, -617 for nobody of the game, each also
    // through OnHostTransferEnded; else 0 and the game hands over (state 7). A refusal of the
    // lobby puts it back (OnHostTransferEnded with the code); on success it waits for the new host.
    int32_t TransferHost(int32_t pid);
    // The id of the host the game lost (-1 before any).
    int32_t GetLastHostId() const { return m_lastHostId; }
    // True while a player that lost its host link waits for a host transfer to start.
    bool IsWaitingForHostTransfer() const { return m_hostLostWait.Waiting(); }
    // True while a new host waits for its players to rejoin.
    bool IsRejoinWindowOpen() const { return m_rejoin.IsOpen(); }

    // Joining (the player's side). Sends the entry request built by the GameManager (state 1;
    // a request that cannot be sent records error state 4 with its code).
    void Join(FieldPacket& request, int32_t gameType, int32_t playerType, bool unsafeDeliveries);
    // The lobby's grant or refusal of this player's entry (EGEG): an empty ticket records error
    // state 4 with the code and reason; else the game keeps the host's user id, its own player id,
    // the key and the ticket, enters state 4 and connects its host link.
    void OnEntryGrant(const EnterGameGrant& grant, int32_t code);
    int32_t GetPlayerType() const { return m_playerType; }
    int32_t GetGameType() const { return m_gameType; }
    int64_t GetHostUserId() const { return m_hostUid; }
    const char* GetTicket() const { return m_ticket; }
    // True while the entry request or the lobby's queue holds the game (states 1, 2 and 4, and 3
    // before the game's lobby record has arrived).
    bool IsJoining() const;
    GmPeerLink* HostLink() const { return m_hostLink; }
    bool HelloSent() const { return m_helloSent != 0; }

    // The lobby queue of a game created with disableAutoDequeue (null otherwise). Every change of
    // the queue sends its order (UQUE).
    GmLobbyQueue* GetQueueManager() const { return m_queue; }
    // The hosted game's join-data provider (taken from the setup; null for none): it appends to
    // every join-complete message the host sends. Not owned.
    void SetJoinDataProvider(GmJoinDataProvider* provider) { m_joinDataProvider = provider; }
    GmJoinDataProvider* GetJoinDataProvider() const { return m_joinDataProvider; }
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
    // Holds places in the game for the users (RESV HLD with the timeout in seconds); the lobby's
    // answer reaches OnReserveResult with the mapped code. False when the request was not sent.
    bool Reserve(const int64_t* userIds, int count, int32_t timeoutSecs);
    // Releases every reservation of the game (RESV RAL); the answer reaches OnReleaseAllResult.
    bool ReleaseAllReservations();
    // GRST: the lobby reserved the game for a group. The reservation is held (RESV HLD with the
    // GameManager parameters' reservation time-out); on success the game takes the group's size as
    // its participant capacity, no observers and no joined players, keeps RT as its reset tag and
    // OnReservation reports the record.
    void OnReservationPush(const FieldPacket& push);
    // KICK for the local player: as the host's leave announcement for it (a game still joining
    // fails with -604, an active one records the removal by the host with reason 0).
    void OnKicked(int32_t pid);
    // HTSN and HTFN: a game still joining fails with -605, reason 3. HTSN resets the game for its
    // new host (OnMigrationReset) and makes the named player the host (it answers HTRS);
    // OnHostTransferEnded(0) follows. HTFN takes the new game id (when not 0); the new host takes
    // the game over and waits up to 10000 ms for its players, the others connect to it again.
    void OnHostTransferStart(const HostTransferStart& record);
    void OnHostTransferFinish(const HostTransferFinish& record);
    // The player-slot and talker arrays: the player in a slot (null for a free or unknown one).
    int GetSlotCount() const { return int(m_slotTable.size()); }
    int GetTalkerCount() const { return int(m_talkers.size()); }
    GameManagerPlayer* GetSlotPlayer(int slot) const;
    GameManagerPlayer* GetTalker(int talkerSlot) const;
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
    void OnEnterReply(FieldPacket* reply, void* data, int length);
    // A queued game asks the lobby manager for its lobby record.
    void RequestQueuedRecord();
    static void OnQueuedRecord(void* self, GameEntry* record, const GameDetailRequest& request, int32_t raw);
    // Peer-session traffic: received system messages wait in the inbox (filled under the library's
    // lock by the links' receive callbacks) until the game's idle dispatches them.
    void Enqueue(int32_t sender, const uint8_t* data, uint32_t length);
    void ProcessInbox();
    void DispatchAsHost(GameManagerPlayer* sender, int id, GmStreamReader& reader);
    void DispatchAsPlayer(int id, GmStreamReader& reader);
    void OnHello(GameManagerPlayer* player, GmStreamReader& reader);
    void OnRosterAck(GameManagerPlayer* player);
    void OnRoster(GmStreamReader& reader);
    void OnRosterElement(GmStreamReader& reader);
    void OnJoinAnnouncement(GmStreamReader& reader);
    void OnJoinComplete(GmStreamReader& reader);
    void OnLeaveAnnouncement(GmStreamReader& reader);
    void OnHostProperties(GmStreamReader& reader);
    void OnGameStart();
    void OnGameEnd();
    // Message 23; `sender` is the sending player on the host, null from the host link.
    void OnPlaygroupChange(GameManagerPlayer* sender, GmStreamReader& reader);
    // Message 20, with the sender as for message 23.
    void OnVoiceChange(GameManagerPlayer* sender, GmStreamReader& reader);
    void SendPendingVoiceOff();
    // The router's changes for one talker: applied here for the local player, else sent to it as
    // message 21; message 21 sets and clears the players' receiver flags.
    static void OnVoiceReceivers(void* self, int32_t talker, const GmVoiceReceivers& change);
    void ApplyVoiceReceivers(const GmVoiceReceivers& lists);
    void OnVoiceReceiverMessage(GmStreamReader& reader);
    // Messages 13 (host) and 14 (player): game data passed on by the host.
    void OnRelayRequest(GameManagerPlayer* sender, GmStreamReader& reader);
    // The full mesh: a player's links to the other players (made once its roster is complete, and
    // for every player announced after it), their reports to the host (messages 11 and 12), the
    // host's check that completes a pending join (or fails it in mesh mode 2), message 8.
    void OpenMeshLink(GameManagerPlayer* peer);
    static void OnMeshLinkConnected(void* player, int result);
    void OnMeshLinkLost(GameManagerPlayer* peer);
    void OnConnectionChange(GameManagerPlayer* sender, GmStreamReader& reader, bool up);
    void CheckMesh();
    void OnMeshJoin(GmStreamReader& reader);
    void OnRelayedData(GmStreamReader& reader);
    static int32_t SendRaw(GmPeerLink* link, const void* data, uint32_t length, uint32_t flags);
    void BroadcastProperties();
    GameManagerPlayer* ReadPlayer(GmStreamReader& reader);
    void SendRoster(GameManagerPlayer* player);
    void FillRecord(const GameManagerPlayer& player, GmPlayerRecord& record) const;
    void RefreshLobbySizes();
    // Reliable system sends; a failed one is kept for a later attempt.
    int32_t SendToPlayer(GameManagerPlayer* player, const uint8_t* bytes, uint32_t length);
    int32_t SendToHost(const uint8_t* bytes, uint32_t length);
    // To every player but the local one that is joined, or past its roster with includeJoining.
    void BroadcastToPlayers(const uint8_t* bytes, uint32_t length, bool includeJoining);
    // Message 9 to a player whose join is complete, with the join-data provider's data.
    void SendJoinComplete(GameManagerPlayer* player);
    // The friend test of a user: with flag 0x04 (on the host also 0x01), outside a LAN game, a
    // user in the local user's friends list passes; nothing else does.
    bool PassesFriendTest(int64_t userId, bool onHost) const;
    // The requester and every member of its group pass the host's friend test.
    bool RequestPassesFriendTest(const JoinRequestRecord& request) const;
    // Friends-only admission on the host: message 6 to every player past its roster but the
    // requester and the local user, answers owed within 250 ms; nobody to ask refuses with 4.
    void StartJoinPoll(GameManagerPlayer* requester);
    // Message 6 (player): the answer, message 7, says whether the user passes this side's test.
    void OnJoinQuery(GmStreamReader& reader);
    // Message 7 (host): the first friend accepts the requester, the last stranger refuses it.
    void OnJoinQueryResult(GameManagerPlayer* sender, GmStreamReader& reader);
    // Each frame until the game has started without join-in-progress: polls past their deadline
    // refuse their requesters with 4.
    void ExpireJoinPolls(uint32_t now);
    // Hands another player's user to the association manager's recent-players list (nothing
    // without a loaded list, or for the local user).
    void AddRecentPlayer(const GameManagerPlayer* player);
    static bool BackupSend(void* self, int32_t target, const uint8_t* bytes, uint32_t length);
    static bool BackupReachable(void* self, int32_t target);
    void OnJoinAnswerReply(FieldPacket* reply, void* data, int length);
    void OnPlayerEnteredReply(FieldPacket* reply, void* data, int length);
    void ListenFor(GameManagerPlayer* player);
    static void OnPlayerLinkClosed(void* player, int result);
    static void OnPlayerLinkInactive(void* player);
    static void OnPlayerLinkData(void* player, const GmReceived& packet);
    void OnReserveReply(FieldPacket* reply, void* data, int length);
    void OnReleaseAllReply(FieldPacket* reply, void* data, int length);
    void OnReservationHeld(FieldPacket* reply, void* data, int length);
    void CloseHostLink();
    // Opens the host link towards the address (the pair's external address when it has one).
    void ConnectHostLink(const AddressPairPeer* peer);
    // Migration (its own source).
    bool LeaveAsHost(int32_t candidate);
    void OnTransferReply(FieldPacket* reply, void* data, int length);
    void OnHostLinkLost();
    void OnHostLost();
    void QueueLocalLeave();
    void ResetForNewHost();
    void DeletePlayerRecord(GameManagerPlayer* player);
    void TakeOver(bool keepHost);
    void RunRejoinWindow(uint32_t now);
    void FinishMigration();
    void OnMigrationFinish();
    // Slots: the arrays sized to the capacities (empty), a player's first free slot and talker
    // slot (when voice applies to its type), a player's slots freed (its talker slot compacted
    // away), and the talker array without its empty entries (every talker index renumbered).
    void ResetTalkers();
    void AssignSlots(GameManagerPlayer* player);
    void PlaceInSlots(GameManagerPlayer* player);
    void ResizeSlots();
    void ArmGamePresence();
    void RemoveTalker(GameManagerPlayer* player);
    void CompactTalkers();
    int32_t TalkerCapacity() const;
    static void OnHostLinkConnected(void* self, int result);
    static void OnHostLinkClosed(void* self, int result);
    static void OnHostLinkInactive(void* self);
    static void OnHostLinkData(void* self, const GmReceived& packet);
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
    GmJoinDataProvider* m_joinDataProvider = nullptr;
    struct QueueRequest {
        uint32_t tid;
        int32_t pid;
    };
    std::vector<QueueRequest, StlAllocator<QueueRequest>> m_queueRequests;
    GmReservedPids m_reservedPids;
    int32_t m_lastFreeSlots = 0;
    int32_t m_playerType = 0;
    int64_t m_hostUid = 0;
    uint8_t m_unsafeDeliveries = 0;
    uint8_t m_recordArrived = 0; // a queued game's lobby record
    GameEntry* m_queuedRecord = nullptr;
    uint8_t m_helloSent = 0;
    uint8_t m_voiceOffPending = 0;
    uint8_t m_voiceActive = 0;
    uint8_t m_presenceOn = 1;
    uint8_t m_presenceAllowed = 0;
    GmVoiceRouter* m_voiceRouter = nullptr;
    GmPeerLink* m_hostLink = nullptr;
    std::vector<GameManagerPlayer*, StlAllocator<GameManagerPlayer*>> m_players;
    GameManagerPlayer* m_localPlayer = nullptr;
    GameManagerPlayer* m_hostPlayer = nullptr;
    uint8_t m_granted = 0;
    int32_t m_observersExpected = 0;
    int32_t m_rosterReceived = 0;
    int32_t m_rosterExpected = 0;
    struct InboxEntry {
        int32_t sender; // a player id, -1 for the host link
        uint32_t length;
        uint8_t bytes[1200];
    };
    static constexpr size_t kInboxLimit = 256;
    static constexpr int kMeshRows = 256; // players a mesh table keeps reports of
    std::vector<InboxEntry, StlAllocator<InboxEntry>> m_inbox;
    // Lobby requests about one player (EGRS, PENT) waiting for their replies.
    std::vector<QueueRequest, StlAllocator<QueueRequest>> m_playerRequests;
    GmBackup m_backup; // the lobby gave this side its player id in the game
    GmMeshTable m_mesh{kMeshRows};
    GmHostLostWait m_hostLostWait;
    GmRejoinWindow m_rejoin;
    int32_t m_lastHostId = -1;
    uint32_t m_resets = 0; // resets for a new host; a processing pass stops at one
    std::vector<GameManagerPlayer*, StlAllocator<GameManagerPlayer*>> m_slotTable;
    std::vector<GameManagerPlayer*, StlAllocator<GameManagerPlayer*>> m_talkers;
    // GRST pushes waiting for their RESV reply: the transaction and a copy of the push's text.
    struct HeldReservation {
        uint32_t tid;
        char* text;
        uint32_t length;
    };
    std::vector<HeldReservation, StlAllocator<HeldReservation>> m_heldReservations;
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
    // The join entry points, each with the game type and the player type (0 participant, 1
    // observer) and the user's attributes for the host (may be null). Nothing happens (null) while
    // a current game exists; an observer join into a playgroup (game type 1) is refused with a log
    // line and no game. Else a new game sends EGAM and becomes the current game; the answer comes
    // through OnJoinResult. JoinAnyGame is not supported by the lobby: its game fails with -112.
    GameManagerHostedGame* JoinAnyGame(int32_t gameType, int32_t playerType, const AttributeCollection* attributes);
    GameManagerHostedGame* JoinGameOfUid(int64_t uid, int32_t gameType, int32_t playerType,
                                         const AttributeCollection* attributes);
    GameManagerHostedGame* JoinGameOfUser(const char* user, int32_t gameType, int32_t playerType,
                                          const AttributeCollection* attributes);
    GameManagerHostedGame* JoinGame(int32_t lobbyId, int32_t gameId, int32_t gameType, int32_t playerType,
                                    const AttributeCollection* attributes);
    // The current game, when it is still joining, records error state 6 with -606 (reported at the
    // next idle); any other game is left alone. The current game, or null.
    GameManagerHostedGame* CancelJoin();
    bool IsJoining() const;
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
    // Keeps the queue lengths (32 for a value that is not positive), creates the link host, opens
    // it on the game listen port (another free port when that one is taken) and starts the ECHO
    // exchange without a game. Runs once; false when the port could not be opened (the manager
    // then has no game port).
    bool Initialize(uint16_t gameListenPort, int32_t incomingQueueLength, int32_t outgoingQueueLength);
    bool IsInitialized() const { return m_initialized; }
    // Starts an ECHO towards the lobby's address, with the game's UGID and SECRET when a game is
    // given; nothing while one runs or without a game port (false then).
    bool StartEcho(const GameManagerHostedGame* game);
    bool IsEchoRunning() const;
    GmLinkHost* LinkHost() const { return m_linkHost; }
    // The address demangler the game links use (made with the link host).
    GmAddressDemangler* Demangler() const { return m_demangler; }
    // The local firewall type the firewall detection found (0 unknown, 1 open, 2 simple, 3
    // strict): the demangler port of the game links (0: addresses used as given).
    uint16_t LocalFirewallType() const;
    // The bound game port; 0 while no game link is open.
    int32_t GetGamePort() const;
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
    // A queued game's lobby record arrived: the current game becomes a queued one (another join
    // may start) and the listeners hear OnQueued.
    void OnQueuedRecordArrived(GameManagerHostedGame* game);
    // The lobby granted a queued game's entry: it becomes the current game and every other
    // queued game is left.
    void OnQueuedGameGranted(GameManagerHostedGame* game);
    // A migrating game changed hosts: the current game is the hosted one while it is host.
    void OnHostChanged(GameManagerHostedGame* game);
    // The logged-in user's id (the user manager's), 0 before the login.
    int64_t LocalUserId() const;
    // The logged-in user's name (the user manager's), empty before the login.
    const char* LocalUserName() const;

private:
    // The lobby's pushes about a game (GREM, HACK, RCLM, QLEN): each finds its game by LID and GID
    // and ignores the packet, with a log line, when there is none or the game records an error.
    static void OnGameRemovedPush(FieldPacket* push, void* self, int);
    static void OnHostAckPush(FieldPacket* push, void* self, int);
    static void OnReclaimPush(FieldPacket* push, void* self, int);
    static void OnQueueStatusPush(FieldPacket* push, void* self, int);
    // EGEG: the host's entry into its own game, or the grant (or refusal) of a joining game.
    static void OnEnterGrantPush(FieldPacket* push, void* self, int);
    static void OnQueueEnterPush(FieldPacket* push, void* self, int);
    static void OnQueueLeavePush(FieldPacket* push, void* self, int);
    static void OnReserveRequestPush(FieldPacket* push, void* self, int);
    static void OnReserveCancelPush(FieldPacket* push, void* self, int);
    static void OnReservationPush(FieldPacket* push, void* self, int);
    static void OnKickPush(FieldPacket* push, void* self, int);
    static void OnJoinRequestPush(FieldPacket* push, void* self, int);
    static void OnHostTransferStartPush(FieldPacket* push, void* self, int);
    static void OnHostTransferFinishPush(FieldPacket* push, void* self, int);
    GameManagerHostedGame* GameOfPush(const FieldPacket& push, bool errorAllowed = false) const;
    // Refuses the join (null) while a current game exists or for an observer into a playgroup.
    bool MayJoin(int32_t gameType, int32_t playerType) const;
    GameManagerHostedGame* StartJoin(FieldPacket& request, int32_t gameType, int32_t playerType);
    // The ECHO completion: stores the public address and port on success.
    static void OnEchoDone(void* self, int32_t result, const IpAddress* address, uint32_t counter);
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
    bool m_initialized = false;
    GmLinkHost* m_linkHost = nullptr;
    GmAddressDemangler* m_demangler = nullptr;
    GmEcho* m_echo = nullptr;
};

} // namespace Vorn
