#pragma once
// One player of a peer game as a game keeps it (the local player and the host included): its id
// in the game, its slots, its user, its join state, its link and address, its lobby attributes and
// its HMO value. The game owns its players; destroying a player closes and deletes its link and
// address.
#include <cstdint>

#include "packages/vorn/gamemanager/GmJoinPoll.h"

namespace Vorn {

class AttributeMap;
class GameManagerHostedGame;
class GmPeerLink;
class PeerAddress;

class GameManagerPlayer {
public:
    // Join states: 0 requested, 1 approved, 2 hello accepted, 3 confirmed, 4 roster sent, 5 waiting
    // for the mesh, 6 joined.
    enum JoinState : int32_t { kRequested = 0, kApproved = 1, kHelloAccepted = 2, kConfirmed = 3, kRosterSent = 4,
                               kMeshPending = 5, kJoined = 6 };
    static constexpr int kNameRoom = 128;
    static constexpr int kTicketRoom = 128;

    GameManagerPlayer(GameManagerHostedGame* game, int32_t pid);
    ~GameManagerPlayer();
    GameManagerPlayer(const GameManagerPlayer&) = delete;
    GameManagerPlayer& operator=(const GameManagerPlayer&) = delete;

    GameManagerHostedGame* GetGame() const { return m_game; }
    int32_t GetPid() const { return m_pid; }
    int32_t GetSlot() const { return m_slot; }
    int32_t GetTalkerSlot() const { return m_talkerSlot; }
    int32_t GetPlayerType() const { return m_playerType; }
    int32_t GetJoinState() const { return m_joinState; }
    const char* GetName() const { return m_name; }
    int64_t GetUserId() const { return m_userId; }
    int64_t GetPlaygroupId() const { return m_playgroupId; }
    bool IsVoiceOn() const { return m_voiceOn; }
    // True for the game's host record and for its local player.
    bool IsHost() const;
    bool IsLocal() const;
    bool HasLink() const { return m_link != nullptr; }
    GmPeerLink* GetLink() const { return m_link; }
    const PeerAddress* GetAddress() const { return m_address; }

    // The player's lobby attributes (null when the map could not be made); changes are published
    // with the game's next UpdateLobbyGame while the player is joined.
    AttributeMap* GetAttributes() const { return m_attributes; }
    int32_t GetHmo() const { return m_hmo; }
    void SetHmo(int32_t hmo);
    // True when the attributes or the HMO value changed since the last UPLA.
    bool LobbyChanged() const;
    // After the UPLA: the map counts as sent and the HMO flag is cleared.
    void LobbySent();

    // The game's side.
    void SetJoinState(int32_t state) { m_joinState = state; }
    void SetSlots(int32_t slot, int32_t talkerSlot)
    {
        m_slot = slot;
        m_talkerSlot = talkerSlot;
    }
    void SetPlayerType(int32_t type) { m_playerType = type; }
    void SetUser(int64_t userId, const char* name);
    void SetPlaygroupId(int64_t id) { m_playgroupId = id; }
    void SetVoiceOn(bool on) { m_voiceOn = on; }
    // Whether the local player hears this player (voice through the game link).
    bool IsReceiver() const { return m_receiver; }
    void SetReceiver(bool on) { m_receiver = on; }
    // Takes ownership of the link (the previous one is closed and deleted).
    void SetLink(GmPeerLink* link);
    // Closes and deletes the link.
    void DropLink();
    // Keeps a copy of the address (null clears it).
    void SetAddress(const PeerAddress* address);
    // The ticket the lobby gave for this player (kept on the host).
    const char* GetTicket() const { return m_ticket; }
    void SetTicket(const char* ticket);
    // A link that closed under the game's update: the player is removed, with this reason, once
    // the update is over (-1: none).
    void SetLost(int32_t reason) { m_lostReason = reason; }
    int32_t LostReason() const { return m_lostReason; }
    // The host's poll of the other players about this requester (friends-only admission).
    GmJoinPoll& JoinPoll() { return m_poll; }
    const GmJoinPoll& JoinPoll() const { return m_poll; }

private:
    GameManagerHostedGame* m_game;
    int32_t m_pid;
    int32_t m_slot = -1;
    int32_t m_talkerSlot = -1;
    int32_t m_playerType = 0;
    int32_t m_joinState = kRequested;
    int64_t m_userId = 0;
    int64_t m_playgroupId = 0;
    char m_name[kNameRoom + 1] = {};
    char m_ticket[kTicketRoom + 1] = {};
    GmPeerLink* m_link = nullptr;
    PeerAddress* m_address = nullptr;
    AttributeMap* m_attributes = nullptr;
    int32_t m_hmo = 0;
    bool m_hmoChanged = false;
    bool m_voiceOn = false;
    bool m_receiver = false;
    int32_t m_lostReason = -1;
    GmJoinPoll m_poll;
};

} // namespace Vorn
