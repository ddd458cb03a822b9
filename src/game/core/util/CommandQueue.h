#pragma once
// A buffer of deferred records: one producer (the main thread) adds copies of records, one
// consumer (the render thread) runs them in order. No lock: the producer publishes a record
// (write position, then records added) only after its bytes are in place, and only the
// consumer moves the read position and records run.
#include <atomic>
#include <cstddef>
#include <cstdint>

// The first bytes of every queued record; callers' records start with it.
struct CommandRecord {
    using Callback = void (*)(CommandRecord* record);
    Callback callback = nullptr;
    uint32_t length = 0; // the record's size rounded up to 16
};
static_assert(sizeof(CommandRecord) == 16, "a record header is one 16-byte slot");

class CommandQueue {
public:
    CommandQueue() = default;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Starts a fill of buffer (counts 0, not complete). Records stay 16-byte aligned when the
    // buffer is.
    void SetBuffer(void* buffer, uint32_t size);

    // Queues a copy of the first size bytes of record (size at least sizeof(CommandRecord)),
    // with callback and the rounded length set in the copy; without a buffer, runs
    // callback(record) at once. False when the record does not fit before the buffer's end
    // (nothing is written) or is smaller than its header.
    bool Add(CommandRecord* record, CommandRecord::Callback callback, uint32_t size);

    // Runs up to n queued records; returns how many ran.
    uint32_t Run(uint32_t n);
    // After a lost device: counts every added record as run without running it.
    void SkipAll();

    void SetComplete(bool complete) { mComplete.store(complete ? 1 : 0, std::memory_order_release); }
    bool IsComplete() const { return mComplete.load(std::memory_order_acquire) != 0; }
    // Complete and every added record has run.
    bool IsDrained() const { return IsComplete() && RecordsRun() == RecordsAdded(); }

    uint32_t RecordsAdded() const { return mAdded.load(std::memory_order_acquire); }
    uint32_t RecordsRun() const { return mRun.load(std::memory_order_acquire); }
    uint32_t RecordsRefused() const { return mRefused; }
    uint32_t BufferSize() const { return mSize; }
    uint32_t BytesUsed() const { return uint32_t(mWrite.load(std::memory_order_acquire) - mBuffer); }

private:
    std::atomic<uint32_t> mAdded{0};
    std::atomic<uint32_t> mRun{0};
    std::atomic<uint8_t> mComplete{1};
    uint32_t mSize = 0;
    uint8_t* mBuffer = nullptr;
    uint8_t* mEnd = nullptr;
    std::atomic<uint8_t*> mWrite{nullptr};
    std::atomic<uint8_t*> mRead{nullptr};
    uint32_t mRefused = 0;
};
