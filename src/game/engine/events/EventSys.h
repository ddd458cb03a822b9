#pragma once
// The event system: four queues of events built in place in fixed buffers, and the pump that fires
// them. Firing an event is destroying it: an event's action is the body of its destructor. A queue
// never frees events one by one; its positions go back to the start when its last event fires.
//
// Queue roles: 3 holds the frame's main events, 2 the simulation-time event, 1 the simulation loop's
// events, 0 everything else. Chained 3 -> 2 -> 1 -> 0, pumping queue 3 always fires from the lowest
// non-empty queue, so whatever an event posts into a lower queue fires before the next main event.
//
// Main thread only; nothing here takes a lock.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace EventSys {

constexpr int kQueueCount = 4;

// The size an object of `bytes` takes in a queue. Event objects are far below 4 GB.
constexpr uint32_t RoundUp16(std::size_t bytes)
{
    return uint32_t((bytes + 15u) & ~std::size_t(15u));
}

// Where the event system, the post office and the event sequencer get their memory.
class IAllocator {
public:
    // Storage of `size` bytes, or null. `tag` names the user in memory reports.
    virtual void* Allocate(std::size_t size, const char* tag) = 0;
    // Returns storage; the caller passes the size and tag it allocated with.
    virtual void Free(void* pointer, std::size_t size, const char* tag) = 0;
    virtual ~IAllocator() = default;
};

// The base of every event. Concrete events pass their own sizeof to this constructor, which stores
// it rounded up to 16; their parameters follow the two fields below. The destructor is the action.
class Event {
public:
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The action. Called in place by the pump, never through delete.
    virtual ~Event() = default;
    // The place where the following event of the same queue begins (this + size).
    virtual Event* Next();
    // A constant name for the event, normally its class name.
    virtual const char* GetName() const = 0;

    // Bytes the event takes in its queue: always a multiple of 16, attached data included.
    uint32_t GetSize() const { return mSize; }

    // Copies `length` bytes directly behind this event, which must be the last thing allocated in
    // `queue`, and makes them part of it. Returns the copy, or null (queue unchanged) for null data,
    // a zero length, an event that is not the last in the queue, or data that does not fit.
    void* AppendData(int queue, const void* data, uint32_t length);

protected:
    explicit Event(std::size_t objectSize) : mSize(RoundUp16(objectSize)) {}

private:
    uint32_t mSize;
};

// The start-up record.
struct Config {
    IAllocator* allocator = nullptr;
    uint32_t queueSize[kQueueCount] = {};
    int32_t sequencerCapacity = 0; // above 0: the event sequencer's data map is created
    uint8_t postOffice = 0;        // set: the message-port post office is created
    uint8_t noDictionary = 0;      // set: the event sequencer runs without its name dictionary
};

// The configuration the game starts with: queues of 0x40000, 0x4000, 2048 and 4096 bytes, a
// sequencer capacity of 2366, the post office and the dictionary on.
Config GameConfig(IAllocator* allocator);

// Creates the four queues, then the optional services. False when it already ran or there is no
// allocator. A queue whose record cannot be allocated stays missing (its allocations give null).
bool Init(const Config& config);
// Chains the game's queues: 1 pumps 0 first, 2 pumps 1 first, 3 pumps 2 first.
void ChainGameQueues();
// Makes `lower` the queue pumped before `queue` (-1 for none). Refused, with a diagnostic, for an
// index out of range or a link that would make the chain loop.
bool ChainQueue(int queue, int lower);
bool IsInitialized();

// Storage for one event at the write end of `queue`, or null for size 0, an unknown queue, or an
// event that would not fit before the end of the buffer (a diagnostic names the queue).
void* Allocate(uint32_t size, int queue);

// Fires the next event of the lowest non-empty queue in the chain that ends at `queue`. True if an
// event fired, false if every queue of the chain was empty. Refuses (false, with a diagnostic) to
// fire from a queue whose event is firing right now: the pump is not re-entrant per queue.
bool Pump(int queue);

// Drops the waiting events of `queue` (negative: all four) without firing them; positions go back
// to the aligned start and the count to 0. If the queue's event is firing at the time, that one
// event keeps its place so its storage stays valid until its action returns.
void ResetQueue(int queue);

// Frees the queues and the services without firing anything; Init may then run again. The game
// never calls it (the event system lives until the process ends); tests and a clean exit do.
void Shutdown();

// The installed allocator, null before Init. The post office and sequencer allocate through it.
IAllocator* GetAllocator();

// Called by Init, when set, after the queues exist and before the post office: the event sequencer
// registers its data resolvers (once per run) and, when the capacity is above 0, creates its data
// map, with a name dictionary unless noDictionary is set.
using SequencerStartHook = void (*)(int32_t capacity, bool noDictionary);
void SetSequencerStartHook(SequencerStartHook hook);

namespace Internal {

// One queue. Events lie back to back from `read` to `write`, each found from the previous one by
// its size. When empty, `read` and `write` both equal the buffer's start rounded up to 16.
struct Queue {
    uint8_t* buffer = nullptr;
    uint8_t* write = nullptr;
    uint8_t* read = nullptr;
    uint32_t capacity = 0;
    Event* current = nullptr; // the event being fired
    int32_t lower = -1;       // the queue pumped before this one
    int32_t count = 0;        // events waiting
    int32_t index = 0;

    uint8_t* Start() const;
    uint8_t* End() const { return buffer + capacity; }
    void* Allocate(uint32_t size);
    void Reset();
};

// The queue records by index: null before Init and for a queue whose record could not be made.
// Post reads them to place an event that fits without a call; everything else goes through
// Allocate.
extern Queue* gQueues[kQueueCount];

// The queue record, or null for an unknown index or before Init. For tests and tools.
const Queue* GetQueue(int queue);

// Writes a diagnostic line through the debug output.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Internal

// Posts an event of class T into `queue`: allocation, then T's constructor in that storage.
// Returns the event, or null when nothing could be allocated (nothing is constructed then). An
// event that fits in a known queue is placed here; Allocate handles (and reports) the rest.
template <class T, class... Args>
T* Post(int queue, Args&&... args)
{
    static_assert(std::is_base_of_v<Event, T>, "events derive from EventSys::Event");
    static_assert(alignof(T) <= 16, "queue storage is aligned to 16 bytes");
    constexpr uint32_t kBytes = RoundUp16(sizeof(T));
    void* storage = nullptr;
    Internal::Queue* q = unsigned(queue) < unsigned(kQueueCount) ? Internal::gQueues[queue] : nullptr;
    if (q != nullptr && q->write != nullptr && uint64_t(q->End() - q->write) >= kBytes) {
        storage = q->write;
        q->write += kBytes;
        ++q->count;
    } else {
        storage = Allocate(uint32_t(sizeof(T)), queue);
        if (storage == nullptr)
            return nullptr;
    }
    return ::new (storage) T(std::forward<Args>(args)...);
}

} // namespace EventSys
