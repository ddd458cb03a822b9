#pragma once
// Voice routing of a hosted game. Voice groups hold members and talkers (talkers are members too)
// and an active flag; the router keeps, for every (talker, receiver) pair, the number of active
// groups in which the talker talks and the receiver is a member. A pair that appears makes the
// receiver hear the talker, one that disappears stops it. With voice through the game link (mode 1)
// the changes of one operation are handed per talker to a sink, which sends them as a receiver
// message (or applies them for the local player); with voice through its own tunnel (mode 2) the
// talker's tunnel client gets the receiver in its list (at most 127) or loses it.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/gamemanager/GmMessages.h"

struct VoipTunnelRef;

namespace Vorn {

constexpr int kGmVoiceTunnelPort = 6000;
constexpr int kGmVoiceTunnelClients = 128;
constexpr int kGmVoiceTunnelGames = 2;

class GmVoiceRouter {
public:
    // (context, talker, the receivers it gained and lost in one operation). The sink must not
    // call back into the router.
    using ReceiverSink = void (*)(void* context, int32_t talker, const GmVoiceReceivers& change);

    GmVoiceRouter(int voiceMode, ReceiverSink sink, void* context);
    // Removes the tunnel's group 0 and destroys the tunnel.
    ~GmVoiceRouter();
    GmVoiceRouter(const GmVoiceRouter&) = delete;
    GmVoiceRouter& operator=(const GmVoiceRouter&) = delete;

    // In mode 2 creates the tunnel on the port (logs "Could not create Voip Tunnel!\n" and goes
    // on without one when that fails) and resets its group 0; then makes the default group
    // (index 0, active). Nothing when started already.
    void Start(int tunnelPort = kGmVoiceTunnelPort);
    bool Started() const { return m_started != 0; }
    VoipTunnelRef* Tunnel() const { return m_tunnel; }

    // A new inactive group's index, -1 when the router has not started.
    int CreateGroup();
    void Activate(int group);
    void Deactivate(int group);
    void AddMember(int group, int32_t id);
    // Also makes the talker a member.
    void AddTalker(int group, int32_t id);
    void RemoveMember(int group, int32_t id);
    void RemoveTalker(int group, int32_t id);
    // Removes every member of the group.
    void Clear(int group);

    // Makes a player a talker of the default group; in mode 2 it first gets a tunnel client.
    void MakeTalker(int32_t id);
    // Removes the player from every group and, in mode 2, its tunnel client.
    void RemovePlayer(int32_t id);
    // The tunnel's per-frame work.
    void Update();

    // The number of active groups in which `talker` talks and `receiver` is a member.
    int Count(int32_t talker, int32_t receiver) const;
    int GroupCount() const { return int(m_groups.size()); }

private:
    using Ids = std::vector<int32_t, StlAllocator<int32_t>>;
    struct Group {
        Ids members;
        Ids talkers;
        bool active = false;
    };
    struct Entry {
        int32_t talker;
        int32_t receiver;
        int32_t count;
    };
    struct Change {
        int32_t talker;
        GmVoiceReceivers lists;
    };

    Group* At(int group);
    void Raise(int32_t talker, int32_t receiver);
    void Lower(int32_t talker, int32_t receiver);
    void Connect(int32_t talker, int32_t receiver, bool on);
    // Hands the collected changes of link voice to the sink.
    void Flush();
    void AddMemberNoFlush(Group& g, int32_t id);
    void RemoveTalkerNoFlush(Group& g, int32_t id);
    void RemoveMemberNoFlush(Group& g, int32_t id);

    int m_voiceMode;
    ReceiverSink m_sink;
    void* m_context;
    uint8_t m_started = 0;
    VoipTunnelRef* m_tunnel = nullptr;
    std::vector<Group, StlAllocator<Group>> m_groups;
    std::vector<Entry, StlAllocator<Entry>> m_entries; // sorted by (talker, receiver)
    std::vector<Change, StlAllocator<Change>> m_pending;
};

} // namespace Vorn
