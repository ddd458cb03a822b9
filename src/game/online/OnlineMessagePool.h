#pragma once
// Where every race message lives: one slot of the "OLMSG_SlotPool" holds a message in flight (its
// list links, its bit stream, the peer it came from) followed by the message object itself. The
// registry of the 45 message types sizes the slots and gives the build fingerprint peers compare;
// the factory builds a message from a received type id.
#include "game/core/list/bList.h"
#include "game/render/cars/PacketBitBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

class IOnlineMessage;

// A message in flight. Sits in at most one list at a time (outgoing or incoming).
struct OnlineMessage : bTNode<OnlineMessage> {
    PacketBitBuffer bits;
    int32_t sourcePeer = -1; // the sending peer; -1 for a message built here
    IOnlineMessage* message = nullptr;
};

// One row of the message type registry.
struct OnlineMessageType {
    uint32_t typeId;
    const char* name;
    uint32_t size; // the message class's size
    IOnlineMessage* (*construct)(void* at);
};

constexpr int kOnlineMessageTypes = 45;
// The registry rows, in type-id order.
const OnlineMessageType* OnlineMessageTypes();
// The row of a type id; null for an id no message uses.
const OnlineMessageType* FindOnlineMessageType(uint32_t typeId);

// Creates the pool (64 slots, growing by 17) and its lock; once.
void InitOnlineMessagePool();
// Releases the pool (every message must be gone).
void ShutdownOnlineMessagePool();
// Slots in use (for checks).
int OnlineMessageSlotsInUse();

namespace OnlineMessagePool {
// A zero-filled slot taken under the pool lock; null when the pool cannot grow.
void* Alloc(size_t size);
void Free(void* slot);
} // namespace OnlineMessagePool

// The message built for received bytes (copied into its stream, read position 0; fields unread)
// for a known type id; null for an unknown id or when no slot is free. handleAtOnce is set for the
// clock-sync and car-state types.
OnlineMessage* CreateOnlineMessage(uint32_t typeId, int32_t sourcePeer, const uint8_t* bytes, int32_t count,
                                   bool* handleAtOnce);
// A message of class T built for sending, in its own slot; null when no slot is free.
template <typename T>
T* NewOnlineMessage();
// The slot a message built by the factory or NewOnlineMessage lives in.
OnlineMessage* OnlineMessageOf(IOnlineMessage* message);
// Runs the message's destructor and returns its slot.
void DeleteOnlineMessage(OnlineMessage* message);

// 0x30000000 | (14 + the sum of the registry's class sizes), computed on the first call.
uint32_t GetOnlineBuildFingerprint();
bool CheckOnlineBuildFingerprint(uint32_t value);

// ---- inline ----
namespace OnlineMessagePoolDetail {
// The message object's place after the slot's header.
constexpr size_t kHeaderBytes = (sizeof(OnlineMessage) + 15) & ~size_t(15);
// A slot with its header built (zeroed list links, bit stream and peer) and no message; the bytes
// after the header are left as they were (the pool does not clear whole slots: a fragment holds no
// message, so clearing the message's room would only cost time).
OnlineMessage* NewSlot();
// The place of a slot's message object, its first `size` bytes zeroed as a message is built on
// cleared memory.
inline unsigned char* ClearedMessagePlace(OnlineMessage* slot, size_t size)
{
    unsigned char* place = reinterpret_cast<unsigned char*>(slot) + kHeaderBytes;
    std::memset(place, 0, size);
    return place;
}
// The largest message class of the registry: what a slot holds after its header.
size_t ClassCapacity();
} // namespace OnlineMessagePoolDetail

template <typename T>
T* NewOnlineMessage()
{
    static_assert(alignof(T) <= 16, "a message object sits 16-byte aligned in its slot");
    if (sizeof(T) > OnlineMessagePoolDetail::ClassCapacity())
        return nullptr;
    OnlineMessage* slot = OnlineMessagePoolDetail::NewSlot();
    if (slot == nullptr)
        return nullptr;
    T* message = new (OnlineMessagePoolDetail::ClearedMessagePlace(slot, sizeof(T))) T();
    slot->message = message;
    return message;
}
