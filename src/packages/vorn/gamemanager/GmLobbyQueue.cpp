// The host's lobby queue.
#include "packages/vorn/gamemanager/GmLobbyQueue.h"

#include <algorithm>

#include "packages/vorn/lobby/LobbyService.h"

namespace Vorn {

// Moves players between two lists: m_entries, the queue in order, and m_awaiting, the entries
// taken out by a dequeue or kick until the matching reply arrives. A reply ends the wait, and only
// a dequeue refused with 'gmfl' or 'gmst' returns its entry to the queue. Queued searches both
// lists, so a pid with an open request cannot enter a second time. Every change to the queue's
// order ends in Renumber, which keeps an entry's index equal to its position.
bool GmLobbyQueue::Queued(int32_t pid) const
{
    for (const GmQueueEntry& e : m_entries)
        if (e.pid == pid)
            return true;
    for (const Awaiting& a : m_awaiting)
        if (a.entry.pid == pid)
            return true;
    return false;
}

void GmLobbyQueue::Renumber()
{
    for (size_t k = 0; k < m_entries.size(); ++k)
        m_entries[k].index = int32_t(k);
}

bool GmLobbyQueue::Enter(const GmQueueEntry& entry)
{
    if (Queued(entry.pid))
        return false;
    m_entries.push_back(entry);
    // One insertion step into a list already in order. The newcomer passes a neighbour only when
    // it strictly goes before it, so it stays behind its equals: with ascending keys 1, 2, 4, a
    // new 2 passes the 4 and stops.
    if (m_comparator != nullptr) {
        size_t at = m_entries.size() - 1;
        while (at > 0 && m_comparator(m_entries[at], m_entries[at - 1])) {
            std::swap(m_entries[at], m_entries[at - 1]);
            --at;
        }
    }
    Renumber();
    return true;
}

bool GmLobbyQueue::Leave(int32_t pid, GmQueueEntry& left)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->pid == pid) {
            left = *it;
            m_entries.erase(it);
            Renumber();
            return true;
        }
    }
    return false;
}

bool GmLobbyQueue::TakeForDequeue(GmQueueEntry& taken)
{
    if (m_entries.empty())
        return false;
    taken = m_entries.front();
    m_entries.erase(m_entries.begin());
    Renumber();
    m_awaiting.push_back(Awaiting{taken, kDequeue});
    return true;
}

bool GmLobbyQueue::TakeForKick(int32_t pid, GmQueueEntry& taken)
{
    if (!Leave(pid, taken))
        return false;
    m_awaiting.push_back(Awaiting{taken, kKick});
    return true;
}

// Matches the request as well as the pid, so the reply to a dequeue cannot complete a kick of the
// same player.
bool GmLobbyQueue::TakeAwaiting(int32_t pid, Request request, GmQueueEntry& entry)
{
    for (auto it = m_awaiting.begin(); it != m_awaiting.end(); ++it) {
        if (it->entry.pid == pid && it->request == request) {
            entry = it->entry;
            m_awaiting.erase(it);
            return true;
        }
    }
    return false;
}

bool GmLobbyQueue::DequeueReply(int32_t pid, int32_t error, GmQueueEntry& entry, int32_t& result)
{
    if (!TakeAwaiting(pid, kDequeue, entry))
        return false;
    if (error == LobbyErrorCode("gmfl") || error == LobbyErrorCode("gmst")) {
        // Put at the front before the stable sort, so the entry lands ahead of its equals; without
        // a comparator it is simply first again.
        m_entries.insert(m_entries.begin(), entry);
        Sort();
        // Sort has renumbered the queue, so the caller's copy is refreshed to carry the entry's
        // new index.
        for (const GmQueueEntry& e : m_entries)
            if (e.pid == pid)
                entry = e;
        result = kGmQueueGameBusy;
    } else if (error == LobbyErrorCode("ntfn")) {
        result = kGmQueueNotFound;
    } else {
        result = error != 0 ? kGmQueueFailed : 0;
    }
    return true;
}

bool GmLobbyQueue::KickReply(int32_t pid, int32_t error, GmQueueEntry& entry, int32_t& result)
{
    if (!TakeAwaiting(pid, kKick, entry))
        return false;
    if (error == LobbyErrorCode("ntfn"))
        result = kGmQueueNotFound;
    else
        result = error != 0 ? kGmQueueFailed : 0;
    return true;
}

void GmLobbyQueue::Sort(Comparator comparator)
{
    // A given comparator also steers later calls of Enter and the sort after a refused dequeue.
    if (comparator != nullptr)
        m_comparator = comparator;
    if (m_comparator != nullptr)
        std::stable_sort(m_entries.begin(), m_entries.end(), m_comparator);
    Renumber();
}

const GmQueueEntry* GmLobbyQueue::At(int index) const
{
    return index >= 0 && size_t(index) < m_entries.size() ? &m_entries[size_t(index)] : nullptr;
}

int GmLobbyQueue::Order(int32_t* pids, int room) const
{
    int n = 0;
    for (const GmQueueEntry& e : m_entries) {
        if (n >= room || pids == nullptr)
            break;
        pids[n++] = e.pid;
    }
    return n;
}

} // namespace Vorn
