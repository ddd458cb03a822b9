#pragma once
// The host's view of its game's lobby queue: the waiting players in order (arrival order, or the
// order of a comparator the game gives), each with its place, and the entries taken out for a
// dequeue or a kick while the lobby's reply is awaited. The lobby requests themselves are sent by
// the game; this keeps the order and turns the replies into the results the game reports.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

// Results of a dequeue or a queue kick.
constexpr int32_t kGmQueueEmpty = -602;
constexpr int32_t kGmQueueFailed = -601;
constexpr int32_t kGmQueueNotFound = -617;
constexpr int32_t kGmQueueGameBusy = -619; // the game was full or had started: the entry stays queued

struct GmQueueEntry {
    int64_t userId = 0;
    int32_t pid = 0;
    int64_t groupId = 0;
    uint32_t createdMs = 0; // the library clock when the entry was made
    int32_t index = 0;      // its place in the queue from 0

    uint32_t TimeInQueue(uint32_t now) const { return now - createdMs; }
};

class GmLobbyQueue {
public:
    // Whether `a` goes before `b`.
    using Comparator = bool (*)(const GmQueueEntry& a, const GmQueueEntry& b);

    explicit GmLobbyQueue(Comparator comparator = nullptr) : m_comparator(comparator) {}

    // A player entered the queue: appended, then moved towards the front while the comparator
    // puts it before its neighbour; places are renumbered. A pid that is queued or awaits a reply
    // already replaces nothing and is refused (false).
    bool Enter(const GmQueueEntry& entry);
    // A player left the queue (the lobby's notice): the entry, places renumbered; false when the
    // pid is not queued.
    bool Leave(int32_t pid, GmQueueEntry& left);

    // Takes the first entry out for a dequeue request and keeps it until the reply; false (the
    // caller reports -602) for an empty queue.
    bool TakeForDequeue(GmQueueEntry& taken);
    // The lobby's reply to a dequeue of `pid` (its error code, 0 on success). 'gmfl' and 'gmst'
    // put the entry back at the front, re-sort and give -619; 'ntfn' gives -617, another error
    // -601, success 0. `entry` is the entry the reply was about; false when no dequeue of the pid
    // awaited a reply.
    bool DequeueReply(int32_t pid, int32_t error, GmQueueEntry& entry, int32_t& result);

    // Takes the entry of `pid` out for a kick and keeps it until the reply; false when not queued.
    bool TakeForKick(int32_t pid, GmQueueEntry& taken);
    // The lobby's reply to a kick: 'ntfn' gives -617, another error -601, success 0; the entry is
    // gone either way. False when no kick of the pid awaited a reply.
    bool KickReply(int32_t pid, int32_t error, GmQueueEntry& entry, int32_t& result);

    // Sorts with the comparator (the stored one when none is given; a given one is kept), equal
    // entries keeping their order, and renumbers.
    void Sort(Comparator comparator = nullptr);

    int Count() const { return int(m_entries.size()); }
    // The entry at a place, or null outside the queue.
    const GmQueueEntry* At(int index) const;
    // The pids in queue order (for the lobby's queue order), at most `room` of them; the number
    // written.
    int Order(int32_t* pids, int room) const;
    int AwaitingReply() const { return int(m_awaiting.size()); }

private:
    enum Request : int8_t { kDequeue = 0, kKick = 1 };
    struct Awaiting {
        GmQueueEntry entry;
        Request request;
    };
    bool Queued(int32_t pid) const;
    bool TakeAwaiting(int32_t pid, Request request, GmQueueEntry& entry);
    void Renumber();

    Comparator m_comparator;
    std::vector<GmQueueEntry, StlAllocator<GmQueueEntry>> m_entries;
    std::vector<Awaiting, StlAllocator<Awaiting>> m_awaiting;
};

} // namespace Vorn
