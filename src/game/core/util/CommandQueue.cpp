/*
 * Packs records back to back in a linear buffer. Add copies a record in, completes its header and
 * publishes it; Run steps from one record to the next by the stored length. The write position
 * does not wrap, so space is regained only through SetBuffer.
 */
#include "game/core/util/CommandQueue.h"

#include "game/core/debug/bDebug.h"

#include <cstring>

void CommandQueue::SetBuffer(void* buffer, uint32_t size)
{
    // Buffer, size and end are plain fields, so neither thread may be using the queue during this
    // call.
    mAdded.store(0, std::memory_order_relaxed);
    mRun.store(0, std::memory_order_relaxed);
    mBuffer = static_cast<uint8_t*>(buffer);
    mSize = buffer ? size : 0;
    mEnd = mBuffer ? mBuffer + mSize : nullptr;
    mWrite.store(mBuffer, std::memory_order_relaxed);
    mRead.store(mBuffer, std::memory_order_relaxed);
    mRefused = 0;
    mComplete.store(0, std::memory_order_release);
}

bool CommandQueue::Add(CommandRecord* record, CommandRecord::Callback callback, uint32_t size)
{
    if (mSize == 0) {
        callback(record);
        return true;
    }
    // Rounded in 64 bits, so a size near the 32-bit limit cannot wrap to a small length. A size of
    // 20 takes 32 bytes.
    const uint64_t length = (uint64_t(size) + 15) & ~uint64_t(15);
    uint8_t* write = mWrite.load(std::memory_order_relaxed);
    if (size < sizeof(CommandRecord) || record == nullptr || length > uint64_t(mEnd - write)) {
        ++mRefused;
        bDebugOutput(0, "CommandQueue: record refused (no room before the buffer's end)\n");
        return false;
    }
    std::memcpy(write, record, size);
    auto* copy = reinterpret_cast<CommandRecord*>(write);
    // Set after the memcpy, which would otherwise overwrite both fields with the caller's values.
    copy->callback = callback;
    copy->length = uint32_t(length);
    mWrite.store(write + length, std::memory_order_release);
    mAdded.fetch_add(1, std::memory_order_release);
    return true;
}

uint32_t CommandQueue::Run(uint32_t n)
{
    if (mSize == 0) {
        return 0;
    }
    uint32_t ran = 0;
    for (; ran < n; ++ran) {
        // Records added is read before the write position: a record counted is in place.
        const uint32_t added = mAdded.load(std::memory_order_acquire);
        uint8_t* read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire) || mRun.load(std::memory_order_relaxed) == added) {
            break;
        }
        auto* record = reinterpret_cast<CommandRecord*>(read);
        // Read before the callback, which receives the queued record itself and could change it.
        const uint32_t length = record->length;
        record->callback(record);
        mRead.store(read + length, std::memory_order_relaxed);
        // Counted only once the callback has returned, so IsDrained cannot report true while the
        // last record is still running.
        mRun.fetch_add(1, std::memory_order_release);
    }
    return ran;
}

void CommandQueue::SkipAll()
{
    // Moves the consumer's own position and count, so it must not overlap a call to Run.
    mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_relaxed);
    mRun.store(mAdded.load(std::memory_order_acquire), std::memory_order_release);
}
