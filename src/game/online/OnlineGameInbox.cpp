#include "game/online/OnlineGameInbox.h"

#include "game/online/OnlineMessages.h"

#include <cstring>

namespace {

// A datagram whose message is sent unreliably: a car state or a clock sample (its type is its
// first four bytes, most significant first).
bool OgiStale(const OnlineGameInbox::Datagram& d)
{
    if (d.length < 4)
        return false;
    const uint32_t type = uint32_t(d.bytes[0]) << 24 | uint32_t(d.bytes[1]) << 16 | uint32_t(d.bytes[2]) << 8 | d.bytes[3];
    return type == OLMSGType_CarState || type == OLMSGType_ClockSync;
}

} // namespace

bool OnlineGameInbox::Put(int32_t sender, const void* data, uint32_t length)
{
    if (data == nullptr || length == 0 || length > kDatagramBytes)
        return false;
    std::lock_guard<std::mutex> hold(mLock);
    if (mCount == kSlots) {
        // The oldest car state or clock sample makes room: the datagrams after it move up a slot.
        int stale = -1;
        for (int i = 0; i < mCount && stale < 0; ++i)
            if (OgiStale(mSlots[(mFirst + i) % kSlots]))
                stale = i;
        ++mDropped;
        if (stale < 0)
            return false; // every slot holds a room's message: the newest is lost
        for (int i = stale; i + 1 < mCount; ++i) {
            Datagram& to = mSlots[(mFirst + i) % kSlots];
            const Datagram& from = mSlots[(mFirst + i + 1) % kSlots];
            to.sender = from.sender;
            to.length = from.length;
            std::memcpy(to.bytes, from.bytes, from.length);
        }
        --mCount;
    }
    Datagram& slot = mSlots[(mFirst + mCount) % kSlots];
    slot.sender = sender;
    slot.length = length;
    std::memcpy(slot.bytes, data, length);
    ++mCount;
    return true;
}

bool OnlineGameInbox::Take(Datagram* out)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (mCount == 0 || out == nullptr)
        return false;
    const Datagram& first = mSlots[mFirst];
    out->sender = first.sender;
    out->length = first.length;
    std::memcpy(out->bytes, first.bytes, first.length);
    mFirst = (mFirst + 1) % kSlots;
    --mCount;
    return true;
}

void OnlineGameInbox::Clear()
{
    std::lock_guard<std::mutex> hold(mLock);
    mFirst = 0;
    mCount = 0;
}

uint32_t OnlineGameInbox::Dropped() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mDropped;
}

int OnlineGameInbox::Count() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mCount;
}
