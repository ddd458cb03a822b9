#include "game/engine/events/EventSys.h"

#include "game/engine/events/PellianSystem.h"
#include "host/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace EventSys {
namespace {

constexpr const char* kQueueTag = "EventSys::Internal::Queue";

struct State {
    // For each queue, the queues of the chain that ends at it, the lowest first: the order in which
    // the pump looks for an event. Rebuilt whenever the queues or their links change.
    Internal::Queue* chain[kQueueCount][kQueueCount] = {};
    uint32_t chainLength[kQueueCount] = {};
    IAllocator* allocator = nullptr;
    bool initialized = false;
    SequencerStartHook sequencerStart = nullptr;
};

State gState;

Internal::Queue* QueueAt(int queue)
{
    if (queue < 0 || queue >= kQueueCount)
        return nullptr;
    return Internal::gQueues[queue];
}

uintptr_t AlignUp16(uintptr_t value)
{
    return (value + 15u) & ~uintptr_t(15u);
}

// Walks every chain down from its top (at most kQueueCount steps, ending at a missing queue) and
// stores it lowest first.
void RebuildChains()
{
    for (int top = 0; top < kQueueCount; ++top) {
        Internal::Queue* walk[kQueueCount] = {};
        uint32_t length = 0;
        for (int i = top; i != -1 && length < kQueueCount;) {
            Internal::Queue* at = QueueAt(i);
            if (at == nullptr)
                break;
            walk[length++] = at;
            i = at->lower;
        }
        for (uint32_t k = 0; k < kQueueCount; ++k)
            gState.chain[top][k] = k < length ? walk[length - 1 - k] : nullptr;
        gState.chainLength[top] = length;
    }
}

} // namespace

namespace Internal {

Queue* gQueues[kQueueCount] = {};

void Diagnostic(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::DebugOutput(text);
}

uint8_t* Queue::Start() const
{
    if (buffer == nullptr)
        return nullptr;
    return reinterpret_cast<uint8_t*>(AlignUp16(reinterpret_cast<uintptr_t>(buffer)));
}

void* Queue::Allocate(uint32_t size)
{
    if (size == 0)
        return nullptr;
    uint64_t rounded = (uint64_t(size) + 15u) & ~uint64_t(15u);
    // An event that would pass the end of the buffer is refused: the waiting events stay intact.
    uint64_t room = write != nullptr ? uint64_t(End() - write) : 0;
    if (write == nullptr || rounded > room) {
        Diagnostic("EventSys: queue %d is full: %llu bytes asked, %llu left of %u (%d events waiting)\n", index,
                   (unsigned long long)rounded, (unsigned long long)room, capacity, count);
        return nullptr;
    }
    uint8_t* at = write;
    write += rounded;
    ++count;
    return at;
}

void Queue::Reset()
{
    if (current != nullptr) {
        // The firing event's action is still running in its storage: keep that event alone so
        // nothing posted meanwhile lands on it. The pump empties the queue when the action returns.
        read = reinterpret_cast<uint8_t*>(current);
        write = read + current->GetSize();
        count = 1;
        return;
    }
    read = write = Start();
    count = 0;
}

const Queue* GetQueue(int queue)
{
    return QueueAt(queue);
}

} // namespace Internal

Event* Event::Next()
{
    return reinterpret_cast<Event*>(reinterpret_cast<uint8_t*>(this) + mSize);
}

void* Event::AppendData(int queue, const void* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return nullptr;
    Internal::Queue* q = QueueAt(queue);
    if (q == nullptr || q->write == nullptr) {
        Internal::Diagnostic("EventSys: data for %s appended to missing queue %d\n", GetName(), queue);
        return nullptr;
    }
    if (reinterpret_cast<uint8_t*>(this) + mSize != q->write || q->current == this) {
        Internal::Diagnostic("EventSys: data for %s refused: the event is not the last one of queue %d\n",
                             GetName(), queue);
        return nullptr;
    }
    uint64_t rounded = (uint64_t(length) + 15u) & ~uint64_t(15u);
    uint64_t room = uint64_t(q->End() - q->write);
    if (rounded > room || uint64_t(mSize) + rounded > UINT32_MAX) {
        Internal::Diagnostic("EventSys: queue %d is full: %u bytes of data for %s do not fit in %llu left\n", queue,
                             length, GetName(), (unsigned long long)room);
        return nullptr;
    }
    uint8_t* copy = q->write;
    std::memcpy(copy, data, length);
    mSize += uint32_t(rounded);
    q->write += rounded;
    return copy;
}

Config GameConfig(IAllocator* allocator)
{
    Config config;
    config.allocator = allocator;
    config.queueSize[0] = 0x40000;
    config.queueSize[1] = 0x4000;
    config.queueSize[2] = 2048;
    config.queueSize[3] = 4096;
    config.sequencerCapacity = 2366;
    config.postOffice = 1;
    config.noDictionary = 0;
    return config;
}

bool Init(const Config& config)
{
    if (gState.initialized) {
        Internal::Diagnostic("EventSys: already initialised\n");
        return false;
    }
    if (config.allocator == nullptr) {
        Internal::Diagnostic("EventSys: no allocator given\n");
        return false;
    }
    gState.allocator = config.allocator;
    for (int i = 0; i < kQueueCount; ++i) {
        void* record = gState.allocator->Allocate(sizeof(Internal::Queue), kQueueTag);
        if (record == nullptr) {
            Internal::gQueues[i] = nullptr;
            Internal::Diagnostic("EventSys: no memory for queue %d\n", i);
            continue;
        }
        Internal::Queue* q = ::new (record) Internal::Queue();
        q->capacity = config.queueSize[i];
        q->lower = -1;
        q->count = 0;
        q->index = i;
        q->current = nullptr;
        q->buffer = q->capacity != 0 ? static_cast<uint8_t*>(gState.allocator->Allocate(q->capacity, kQueueTag))
                                     : nullptr;
        if (q->buffer == nullptr) {
            if (q->capacity != 0)
                Internal::Diagnostic("EventSys: no memory for the %u-byte buffer of queue %d\n", q->capacity, i);
            q->capacity = 0;
        }
        q->read = q->write = q->Start();
        Internal::gQueues[i] = q;
    }
    gState.initialized = true;
    RebuildChains();
    ResetQueue(-1);
    if (gState.sequencerStart != nullptr)
        gState.sequencerStart(config.sequencerCapacity, config.noDictionary != 0);
    if (config.postOffice != 0)
        Pellian::System::Create();
    return true;
}

void ChainGameQueues()
{
    ChainQueue(1, 0);
    ChainQueue(2, 1);
    ChainQueue(3, 2);
}

bool ChainQueue(int queue, int lower)
{
    Internal::Queue* q = QueueAt(queue);
    if (q == nullptr || lower < -1 || lower >= kQueueCount) {
        Internal::Diagnostic("EventSys: cannot chain queue %d to %d\n", queue, lower);
        return false;
    }
    // Walk down from `lower`: meeting `queue` again would turn the chain into a loop.
    for (int i = lower, steps = 0; i != -1 && steps <= kQueueCount; ++steps) {
        if (i == queue) {
            Internal::Diagnostic("EventSys: chaining queue %d to %d would make a loop\n", queue, lower);
            return false;
        }
        const Internal::Queue* below = QueueAt(i);
        i = below != nullptr ? below->lower : -1;
    }
    q->lower = lower;
    RebuildChains();
    return true;
}

bool IsInitialized()
{
    return gState.initialized && gState.allocator != nullptr;
}

void* Allocate(uint32_t size, int queue)
{
    if (size == 0)
        return nullptr;
    Internal::Queue* q = QueueAt(queue);
    if (q == nullptr) {
        Internal::Diagnostic("EventSys: allocation of %u bytes in missing queue %d\n", size, queue);
        return nullptr;
    }
    return q->Allocate(size);
}

namespace {

enum class PumpResult { Fired, Empty, Refused };

// Fires from the lowest non-empty queue of the chain that ends at `queue`: the order the recursive
// definition (pump the lower queue first) gives, found by looking at the stored chain lowest first,
// so the usual case (the lowest queue has events) looks at one queue.
PumpResult PumpChain(int queue)
{
    if (queue < 0 || queue >= kQueueCount)
        return PumpResult::Empty;
    Internal::Queue* q = nullptr;
    Internal::Queue* const* chain = gState.chain[queue];
    for (uint32_t k = 0, length = gState.chainLength[queue]; k < length; ++k) {
        if (chain[k]->read != chain[k]->write) {
            q = chain[k];
            break;
        }
    }
    if (q == nullptr)
        return PumpResult::Empty;
    if (q->current != nullptr) {
        // An action pumped a chain holding its own queue; firing here would run the event under
        // the one still running. Nothing of the chain fires.
        Internal::Diagnostic("EventSys: queue %d pumped while its event %s is firing\n", q->index,
                             q->current->GetName());
        return PumpResult::Refused;
    }
    Event* event = reinterpret_cast<Event*>(q->read);
    // The size is taken before the action runs: the destructor ends the object's lifetime.
    uint32_t size = event->GetSize();
    q->current = event;
    event->~Event();
    q->read += size;
    --q->count;
    q->current = nullptr;
    if (q->read == q->write) {
        q->read = q->write = q->Start();
        q->count = 0;
    }
    return PumpResult::Fired;
}

} // namespace

bool Pump(int queue)
{
    return PumpChain(queue) == PumpResult::Fired;
}

void ResetQueue(int queue)
{
    if (queue < 0) {
        for (int i = 0; i < kQueueCount; ++i)
            ResetQueue(i);
        return;
    }
    if (Internal::Queue* q = QueueAt(queue))
        q->Reset();
}

void Shutdown()
{
    Pellian::System::Destroy();
    for (int i = 0; i < kQueueCount; ++i) {
        Internal::Queue* q = Internal::gQueues[i];
        if (q == nullptr)
            continue;
        if (q->buffer != nullptr)
            gState.allocator->Free(q->buffer, q->capacity, kQueueTag);
        q->~Queue();
        gState.allocator->Free(q, sizeof(Internal::Queue), kQueueTag);
        Internal::gQueues[i] = nullptr;
    }
    gState.allocator = nullptr;
    gState.initialized = false;
    RebuildChains();
}

IAllocator* GetAllocator()
{
    return gState.allocator;
}

void SetSequencerStartHook(SequencerStartHook hook)
{
    gState.sequencerStart = hook;
}

} // namespace EventSys
