// Voice routing of a hosted game.
#include "packages/vorn/gamemanager/GmVoiceRouter.h"

#include <algorithm>
#include <cstring>

#include "packages/net/VoipTunnel.h"
#include "packages/vorn/base/Debug.h"

namespace Vorn {
namespace {

// Turns changes in group membership into connections between single talkers and receivers. Group
// operations call Raise or Lower for each affected pair, and only a pair's first Raise or last
// Lower reaches Connect. Connect edits the talker's tunnel client at once in mode 2, or collects
// the change in m_pending in mode 1, where Flush hands it to the sink. The NoFlush helpers let an
// operation touch many pairs or groups before one Flush at its end. Start must run first, since it
// creates group 0.
bool Contains(const std::vector<int32_t, StlAllocator<int32_t>>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Erase(std::vector<int32_t, StlAllocator<int32_t>>& ids, int32_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

} // namespace

GmVoiceRouter::GmVoiceRouter(int voiceMode, ReceiverSink sink, void* context)
    : m_voiceMode(voiceMode), m_sink(sink), m_context(context)
{
}

GmVoiceRouter::~GmVoiceRouter()
{
    if (m_tunnel != nullptr) {
        VoipTunnelRemoveGame(m_tunnel, 0);
        VoipTunnelDestroy(m_tunnel);
    }
}

void GmVoiceRouter::Start(int tunnelPort)
{
    if (m_started != 0)
        return;
    if (m_voiceMode == 2) {
        m_tunnel = VoipTunnelCreate(tunnelPort, kGmVoiceTunnelClients, kGmVoiceTunnelGames);
        if (m_tunnel == nullptr)
            Logf("Could not create Voip Tunnel!\n");
        else
            VoipTunnelAddGame(m_tunnel, 0);
    }
    // CreateGroup refuses to work before Start, so the group made here gets index 0, the one
    // MakeTalker uses.
    m_groups.reserve(8);
    m_groups.emplace_back();
    m_groups.back().active = true;
    m_started = 1;
}

// The pointer leads into m_groups and may dangle once CreateGroup grows the vector, so callers use
// it only within one operation. An index out of range gives null, which the public methods treat
// as nothing to do.
GmVoiceRouter::Group* GmVoiceRouter::At(int group)
{
    return group >= 0 && group < int(m_groups.size()) ? &m_groups[size_t(group)] : nullptr;
}

int GmVoiceRouter::CreateGroup()
{
    if (m_started == 0)
        return -1;
    m_groups.emplace_back();
    // Groups are not erased, not even by Clear, so an index stays valid for the router's lifetime.
    // The first call after Start returns 1.
    return int(m_groups.size()) - 1;
}

int GmVoiceRouter::Count(int32_t talker, int32_t receiver) const
{
    for (const Entry& e : m_entries)
        if (e.talker == talker && e.receiver == receiver)
            return e.count;
    return 0;
}

// Counts one more active group for the pair. If talker 5 and receiver 9 share groups 0 and 1, the
// first Raise inserts the pair with count 1 and connects it, and the second only makes the count
// 2. Two Lower calls are then needed to disconnect them.
void GmVoiceRouter::Raise(int32_t talker, int32_t receiver)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{talker, receiver, 0},
                               [](const Entry& a, const Entry& b) {
                                   return a.talker != b.talker ? a.talker < b.talker : a.receiver < b.receiver;
                               });
    if (it != m_entries.end() && it->talker == talker && it->receiver == receiver) {
        ++it->count;
        return;
    }
    // lower_bound gave the first entry not below the pair, so inserting there keeps m_entries
    // sorted for the next binary search.
    m_entries.insert(it, Entry{talker, receiver, 1});
    Connect(talker, receiver, true);
}

void GmVoiceRouter::Lower(int32_t talker, int32_t receiver)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{talker, receiver, 0},
                               [](const Entry& a, const Entry& b) {
                                   return a.talker != b.talker ? a.talker < b.talker : a.receiver < b.receiver;
                               });
    if (it == m_entries.end() || it->talker != talker || it->receiver != receiver)
        return;
    if (--it->count > 0)
        return;
    // Entries with a count of 0 are not kept, so finding a pair means that its count is at least
    // 1.
    m_entries.erase(it);
    Connect(talker, receiver, false);
}

void GmVoiceRouter::Connect(int32_t talker, int32_t receiver, bool on)
{
    if (m_voiceMode == 2) {
        if (m_tunnel == nullptr)
            return;
        VoipClient* client = VoipTunnelFindClient(m_tunnel, uint32_t(talker));
        if (client == nullptr)
            return;
        if (on) {
            if (client->listCount < 0 || client->listCount >= kGmVoiceReceiverMax)
                return;
            client->list[client->listCount++] = uint32_t(receiver);
        } else {
            int k = 0;
            while (k < client->listCount && client->list[k] != uint32_t(receiver))
                ++k;
            // The receiver may be missing from the list, because adding stops when the list is
            // full or when the talker has no client.
            if (k == client->listCount)
                return;
            // Closes the gap and keeps the order: removing 7 from 4, 7, 9 moves one id and leaves
            // 4, 9.
            std::memmove(&client->list[k], &client->list[k + 1], size_t(client->listCount - k - 1) * sizeof(uint32_t));
            --client->listCount;
        }
        VoipTunnelRefreshClient(m_tunnel, client);
        return;
    }
    if (m_voiceMode != 1)
        return;
    Change* change = nullptr;
    for (Change& c : m_pending)
        if (c.talker == talker)
            change = &c;
    GmVoiceReceivers* lists = change != nullptr ? &change->lists : nullptr;
    // A list that is full goes out before the next id joins it.
    if (lists != nullptr && (on ? lists->addCount : lists->removeCount) >= kGmVoiceReceiverMax) {
        Flush();
        // Flush emptied m_pending, so the old pointer is dead and a new change must be started
        // below.
        lists = nullptr;
    }
    if (lists == nullptr) {
        m_pending.emplace_back();
        m_pending.back().talker = talker;
        // Taken after emplace_back, which may move the elements.
        lists = &m_pending.back().lists;
    }
    if (on)
        lists->add[lists->addCount++] = receiver;
    else
        lists->remove[lists->removeCount++] = receiver;
}

void GmVoiceRouter::Flush()
{
    std::vector<Change, StlAllocator<Change>> batch;
    // m_pending is already empty while the sink runs. Without a sink the batch is simply
    // discarded.
    batch.swap(m_pending);
    if (m_sink == nullptr)
        return;
    for (const Change& c : batch)
        m_sink(m_context, c.talker, c.lists);
}

void GmVoiceRouter::AddMemberNoFlush(Group& g, int32_t id)
{
    if (Contains(g.members, id))
        return;
    g.members.push_back(id);
    // Inactive groups only record the id; Activate raises their pairs later. The counts stay
    // balanced only if both adding and removing test this flag.
    if (g.active)
        for (int32_t talker : g.talkers)
            if (talker != id)
                Raise(talker, id);
}

void GmVoiceRouter::RemoveTalkerNoFlush(Group& g, int32_t id)
{
    if (!Contains(g.talkers, id))
        return;
    Erase(g.talkers, id);
    if (g.active)
        for (int32_t member : g.members)
            if (member != id)
                Lower(id, member);
}

void GmVoiceRouter::RemoveMemberNoFlush(Group& g, int32_t id)
{
    // Talkers are members too, so the talker role goes first, while the member list is still
    // whole. This also means that id is no longer among the talkers below, and no test against
    // itself is needed.
    RemoveTalkerNoFlush(g, id);
    if (!Contains(g.members, id))
        return;
    Erase(g.members, id);
    if (g.active)
        for (int32_t talker : g.talkers)
            Lower(talker, id);
}

void GmVoiceRouter::Activate(int group)
{
    Group* g = At(group);
    if (g == nullptr || g->active)
        return;
    g->active = true;
    // Raises the pairs that were skipped while the group was inactive. With talker 1 and members
    // 1, 2 and 3 these are (1, 2) and (1, 3).
    for (int32_t talker : g->talkers)
        for (int32_t member : g->members)
            if (member != talker)
                Raise(talker, member);
    Flush();
}

void GmVoiceRouter::Deactivate(int group)
{
    Group* g = At(group);
    if (g == nullptr || !g->active)
        return;
    g->active = false;
    for (int32_t talker : g->talkers)
        for (int32_t member : g->members)
            if (member != talker)
                Lower(talker, member);
    Flush();
}

void GmVoiceRouter::AddMember(int group, int32_t id)
{
    if (Group* g = At(group)) {
        AddMemberNoFlush(*g, id);
        Flush();
    }
}

void GmVoiceRouter::AddTalker(int group, int32_t id)
{
    Group* g = At(group);
    if (g == nullptr)
        return;
    // Membership comes first and lets id hear the existing talkers; the block below lets the other
    // members hear id. Adding talker 2 to an active group with talker 1 raises (1, 2), then (2,
    // 1).
    AddMemberNoFlush(*g, id);
    if (!Contains(g->talkers, id)) {
        g->talkers.push_back(id);
        if (g->active)
            for (int32_t member : g->members)
                if (member != id)
                    Raise(id, member);
    }
    Flush();
}

void GmVoiceRouter::RemoveMember(int group, int32_t id)
{
    if (Group* g = At(group)) {
        RemoveMemberNoFlush(*g, id);
        Flush();
    }
}

void GmVoiceRouter::RemoveTalker(int group, int32_t id)
{
    if (Group* g = At(group)) {
        RemoveTalkerNoFlush(*g, id);
        Flush();
    }
}

void GmVoiceRouter::Clear(int group)
{
    Group* g = At(group);
    if (g == nullptr)
        return;
    // Each pass erases the last member and its talker role, so the loop ends with both lists
    // empty. The id is passed by value because the call erases the element it was read from.
    while (!g->members.empty())
        RemoveMemberNoFlush(*g, g->members.back());
    Flush();
}

void GmVoiceRouter::MakeTalker(int32_t id)
{
    if (m_started == 0)
        return;
    // The client must exist before AddTalker, since Connect in mode 2 gives up when it finds none
    // for the talker.
    if (m_voiceMode == 2 && m_tunnel != nullptr && VoipTunnelFindClient(m_tunnel, uint32_t(id)) == nullptr) {
        VoipClient client{};
        client.clientId = uint32_t(id);
        client.game = 0;
        VoipTunnelAddClient(m_tunnel, &client);
    }
    AddTalker(0, id);
}

void GmVoiceRouter::RemovePlayer(int32_t id)
{
    for (Group& g : m_groups)
        RemoveMemberNoFlush(g, id);
    // The pairs are lowered before the client goes, because Connect needs the client to edit its
    // list.
    Flush();
    if (m_voiceMode == 2 && m_tunnel != nullptr)
        if (VoipClient* client = VoipTunnelFindClient(m_tunnel, uint32_t(id)))
            VoipTunnelRemoveClient(m_tunnel, client);
}

void GmVoiceRouter::Update()
{
    if (m_tunnel != nullptr)
        VoipTunnelUpdate(m_tunnel);
}

} // namespace Vorn
