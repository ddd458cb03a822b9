#pragma once

#include <cstdint>
#include <mutex>

// Game data the peers sent, held from the network's receive thread until the game thread's online
// update takes it, oldest first. A game thread that falls behind (a long frame, a starved process)
// lets datagrams pile up; once every slot is taken a car state or clock sample, the only data sent
// unreliably and each made stale by the next, gives up its slot (the oldest such one) so the
// room's messages (the event's load, its start, the results) still arrive in the order they were
// sent. Only an inbox full of the room's messages loses the newest datagram.
class OnlineGameInbox {
public:
    static constexpr int kSlots = 256;
    static constexpr uint32_t kDatagramBytes = 1199; // a game link's largest datagram
    struct Datagram {
        int32_t sender = 0;
        uint32_t length = 0;
        uint8_t bytes[kDatagramBytes] = {};
    };

    // Keeps a datagram; false when it is empty or longer than a datagram (never kept, not counted
    // as lost) or when it was lost to a full inbox.
    bool Put(int32_t sender, const void* data, uint32_t length);
    // The oldest datagram kept, taken out; false when there is none.
    bool Take(Datagram* out);
    void Clear();
    // Datagrams lost since the start: car states and clock samples whose slot went to newer data,
    // and the room's messages that found the inbox full of others.
    uint32_t Dropped() const;
    int Count() const;

private:
    mutable std::mutex mLock;
    Datagram mSlots[kSlots];
    int mFirst = 0;
    int mCount = 0;
    uint32_t mDropped = 0;
};
