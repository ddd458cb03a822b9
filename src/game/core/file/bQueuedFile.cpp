/*
 * Keeps the one slot pool and the one state record that the queued-file loader shares with the
 * file layer, and turns a finished read into a raised counter or a done mark.
 */
#include "game/core/file/bQueuedFile.h"

#include "game/core/memory/SlotPool.h"

namespace {

SlotPool* gPool = nullptr;

} // namespace

bQueuedFileLoaderState& bGetQueuedFileLoaderState()
{
    static bQueuedFileLoaderState state;
    return state;
}

SlotPool* bCreateQueuedFilePool(size_t recordSize)
{
    if (gPool)
        return gPool;
    size_t slot = recordSize > kQueuedFileSlotSize ? recordSize : kQueuedFileSlotSize;
    // Rounds up to a multiple of 16: the default 72 becomes 80.
    slot = (slot + 15) / 16 * 16;
    // The pool takes an int, so a slot that would not fit one is refused before the cast.
    if (slot > 0x7FFFFFF0u)
        return nullptr;
    gPool = bNewSlotPool(int(slot), kQueuedFileSlots, "QueuedFileSlotPool", 0, 0);
    return gPool;
}

SlotPool* bGetQueuedFilePool() { return gPool; }

void bFreeQueuedFile(void* record)
{
    if (record && gPool)
        gPool->Free(record);
}

void bSetQueuedFileMinPriority(int priority) { bGetQueuedFileLoaderState().minPriority = priority; }

bool bQueuedFilesPending()
{
    const bQueuedFileLoaderState& s = bGetQueuedFileLoaderState();
    return s.busy || s.queued > 0;
}

bool bQueuedFileOrder(const bQueuedFileStatus* a, const bQueuedFileStatus* b) { return a->priority >= b->priority; }

void bQueuedFileReadDone(void* status)
{
    auto* file = static_cast<bQueuedFileStatus*>(status);
    if (!file)
        return;
    if (file->countedRead)
        ++bGetQueuedFileLoaderState().countedReadsDone;
    else
        file->state = bQueuedFileStatus::kStateDone;
}
