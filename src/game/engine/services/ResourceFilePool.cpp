/*
 * Hands out QueuedFile records from one fixed-size slot pool, which the first request creates if
 * start-up has not. Records are built in place in a slot and must go back through
 * FreeResourceFileRecord, which relies on the pool existing.
 */
#include "game/engine/services/ResourceFilePool.h"

#include "game/core/memory/SlotPool.h"
#include "game/engine/services/QueuedFile.h"

#include <new>

namespace {

SlotPool* gPool = nullptr;

} // namespace

// Slots hold a whole record: at least the pool's stated size, rounded to keep records aligned.
constexpr int kSlotSize = int(((sizeof(QueuedFile) > std::size_t(kResourceFileSlotSize) ? sizeof(QueuedFile)
                                                                                         : std::size_t(kResourceFileSlotSize)) +
                               15) /
                              16 * 16);

SlotPool* CreateResourceFileSlotPool()
{
    if (gPool == nullptr) {
        // Slot sizes are rounded up to a multiple of 16: a record of 88 bytes or less gets (88 +
        // 15) / 16 * 16 = 96.
        gPool = bNewSlotPool(kSlotSize, kResourceFileSlots, kResourceFileSlotPoolName, 0, 0);
        if (gPool != nullptr)
            gPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow); // a fixed number of resource files
    }
    return gPool;
}

QueuedFile* NewResourceFileRecord()
{
    SlotPool* pool = CreateResourceFileSlotPool();
    void* slot = pool != nullptr ? pool->Malloc() : nullptr;
    return slot != nullptr ? new (slot) QueuedFile() : nullptr;
}

void FreeResourceFileRecord(QueuedFile* file)
{
    if (file == nullptr)
        return;
    // The slot is raw memory to the pool, so the destructor has to run before the slot is given
    // back.
    file->~QueuedFile();
    gPool->Free(file);
}

SlotPool* GetResourceFileSlotPool()
{
    return gPool;
}

bool IsResourceFileRecord(const QueuedFile* file)
{
    return file != nullptr && gPool != nullptr && gPool->GetSlotNumber(file) >= 0;
}
