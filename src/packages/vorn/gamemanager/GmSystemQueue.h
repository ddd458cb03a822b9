#pragma once
// The queue of received peer-session system messages and their handler table. Messages wait with
// their sender until the game processes the queue; each is then checked (a valid header byte, a
// sender that is still a player of the game, a registered handler) and handed to the handler of
// its id with a reader placed after the header.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

class GmStreamReader;
class GmStreamWriter;

// (context, message id, sender pid or GmSystemQueue::kFromHost, reader after the header byte).
using GmSystemHandler = void (*)(void* context, int id, int32_t sender, GmStreamReader& reader);
// Whether the pid still names a player of the game.
using GmPlayerCheck = bool (*)(void* context, int32_t pid);

class GmSystemQueue {
public:
    static constexpr int32_t kFromHost = INT32_MIN; // the sender of a message from the host
    static constexpr int kSlots = 29;

    // Registers a handler into the slot of its id; ids outside 0 .. 28 are ignored.
    void SetHandler(int id, GmSystemHandler handler, void* context);
    void ClearHandler(int id);
    bool HasHandler(int id) const;

    // Keeps a copy of a received message; false (and nothing kept) for an empty message, one
    // longer than a system message's buffer, or a refused allocation.
    bool Push(int32_t sender, const uint8_t* bytes, uint32_t length);
    size_t Pending() const { return m_queue.size(); }
    // Drops every waiting message.
    void Clear();

    // Hands every waiting message, in arrival order, to its handler and frees it. Messages that
    // arrive while handlers run wait for the next call. The number handed to a handler.
    int Process(GmPlayerCheck isPlayer, void* checkContext);

private:
    struct Entry {
        int32_t sender;
        uint32_t length;
        uint8_t* bytes;
    };
    struct Slot {
        GmSystemHandler handler = nullptr;
        void* context = nullptr;
    };
    Slot m_slots[kSlots];
    std::vector<Entry, StlAllocator<Entry>> m_queue;

public:
    GmSystemQueue() = default;
    ~GmSystemQueue() { Clear(); }
    GmSystemQueue(const GmSystemQueue&) = delete;
    GmSystemQueue& operator=(const GmSystemQueue&) = delete;
};

// Logs "Packet encoding error! errorCode: %d\n"; handlers call it
// when a reader's error word is set after their reads.
void GmLogPacketError(int32_t error);

// Whether a message may go out: a writer whose error word is set is refused with the log
// "<operation>: buf encoding error %d\n" (operation: "SendToHostInternal", "SendToInternal",
// "BroadcastInternal" or "BroadcastInternalReliable").
bool GmMessageSendable(const GmStreamWriter& message, const char* operation);

} // namespace Vorn
