#pragma once
// What the file layer gives the engine's queued-file loader: the slot pool its records come from,
// the state it shares with the loader, the queue order and the read completion of a queued file.
//
// The loader's record begins with a bQueuedFileStatus; the loader keeps its own fields after it.
#include <cstddef>
#include <cstdint>

struct SlotPool;

struct bQueuedFileStatus {
    enum : int { kStateDone = 2 };
    int priority = 0;
    uint8_t countedRead = 0; // the counted option the file was queued with
    int state = 0;
};

// The loader's state, kept here so that the layer's queries need no loader.
struct bQueuedFileLoaderState {
    bool busy = false;
    int queued = 0;              // records waiting in the loader's queue
    int minPriority = 0;         // below this the loader holds back the head request
    int countedReadsDone = 0;    // completed reads of files queued with the counted option
};
bQueuedFileLoaderState& bGetQueuedFileLoaderState();

constexpr int kQueuedFileSlots = 250;
constexpr size_t kQueuedFileSlotSize = 72;

// Creates "QueuedFileSlotPool" (250 slots of at least 72 bytes, at least recordSize); the one pool
// is returned again by later calls. Null when it cannot be made.
SlotPool* bCreateQueuedFilePool(size_t recordSize = kQueuedFileSlotSize);
SlotPool* bGetQueuedFilePool();
void bFreeQueuedFile(void* record);
void bSetQueuedFileMinPriority(int priority);
// True while the loader is busy or its queue is not empty.
bool bQueuedFilesPending();
// Order of the loader's queue: a before b when a's priority is at least b's.
bool bQueuedFileOrder(const bQueuedFileStatus* a, const bQueuedFileStatus* b);
// Read completion of a queued file (its status is the callback's user data): a counted read raises
// the loader's count of completed counted reads; any other read marks the file done (state 2).
void bQueuedFileReadDone(void* status);
