/*
 * Gives audio code its memory by three routes: named allocators bound to a pool and a memory
 * category, the operators of AudioMemBase that go straight to bMalloc, and a slot pool of
 * fixed-size blocks behind bDreskCoreAllocator. The named allocators are globals that exist from
 * static initialization without a category, so Init must run after the memory configuration has
 * assigned the categories. The slot pool is created and deleted on request, and outside that span
 * bDreskCoreAllocator hands out null and ignores frees.
 */
#include "game/audio/AudioMemory.h"

#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"

namespace {

bAllocatorSettings AudioMemSettings(const char* name, int pool, int category)
{
    bAllocatorSettings s;
    s.name = name;
    s.pool = pool;
    s.category = category;
    return s;
}

// Category -1 stands in here because these globals are constructed before the category table is
// filled in; Init and SetResourceAllocatorCategory put the real category in later.
bMemoryCoreAllocator gVodoCoreAllocator(AudioMemSettings("TheVODOCoreAllocator", AudioMemory::kVodoPool, -1));
bMemoryCoreAllocator gAudioMemCoreAllocator(AudioMemSettings("TheAudioMemCoreAllocator", AudioMemory::kAudioPool, -1));
bMemoryResourceAllocator gAudioResourceAllocator(AudioMemSettings("AudioResources", AudioMemory::kAudioPool, -1));
SlotPool* gDreskSlotPool = nullptr;
const char* gAllocationLabel = "DRESKSOUND";

} // namespace

namespace AudioMemory {

int AudioCategory() { return gMemoryCategoryTable.Audio; }
int VodoCategory() { return gMemoryCategoryTable.VodoAudio; }

void Init()
{
    // Assigning over the global keeps its address, so a reference taken from VodoCoreAllocator
    // before Init stays valid and sees the new settings.
    gVodoCoreAllocator = bMemoryCoreAllocator(AudioMemSettings("TheVODOCoreAllocator", kVodoPool, VodoCategory()));
    gAudioMemCoreAllocator =
        bMemoryCoreAllocator(AudioMemSettings("TheAudioMemCoreAllocator", kAudioPool, AudioCategory()));
}

bMemoryCoreAllocator& VodoCoreAllocator() { return gVodoCoreAllocator; }
bMemoryCoreAllocator& AudioMemCoreAllocator() { return gAudioMemCoreAllocator; }
bMemoryResourceAllocator& ResourceAllocator() { return gAudioResourceAllocator; }

void SetResourceAllocatorCategory(int category)
{
    gAudioResourceAllocator = bMemoryResourceAllocator(AudioMemSettings("AudioResources", kAudioPool, category));
}

void* AllocateTagged(size_t size, size_t alignment, const char* tag)
{
    return gAudioResourceAllocator.AllocateTagged(size, alignment, tag);
}

SlotPool* CreateDreskSlotPool()
{
    // A repeated call returns the existing pool; after a failed creation the pointer is still
    // null, so the next call tries again.
    if (gDreskSlotPool == nullptr) {
        gDreskSlotPool = bNewSlotPool(kDreskSlotSize, kDreskSlotCount, kDreskSlotPoolName, AudioCategory(), 5);
        // The pool serves at most its 256 slots: a request beyond them gets null.
        if (gDreskSlotPool != nullptr)
            gDreskSlotPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
    }
    return gDreskSlotPool;
}

void DeleteDreskSlotPool()
{
    if (gDreskSlotPool != nullptr)
        bDeleteSlotPool(gDreskSlotPool);
    // With the pointer cleared, a late bDreskCoreAllocator::Free finds no pool and does nothing,
    // and CreateDreskSlotPool can build a new one.
    gDreskSlotPool = nullptr;
}

SlotPool* DreskSlotPool() { return gDreskSlotPool; }

const char* AllocationLabel() { return gAllocationLabel; }
// Only the pointer is kept, so the text must outlive its use as a label.
void SetAllocationLabel(const char* label) { gAllocationLabel = label; }

} // namespace AudioMemory

void* AudioMemBase::operator new(size_t size) noexcept
{
    return bMalloc(size, AudioMemory::kHeapFlags, AudioMemory::AudioCategory());
}

void* AudioMemBase::operator new(size_t size, const char*) noexcept
{
    return bMalloc(size, AudioMemory::kHeapFlags, AudioMemory::AudioCategory());
}

void* AudioMemBase::operator new(size_t size, const char* tag, bool fromTop) noexcept
{
    return AllocTagged(size, tag, fromTop);
}

void AudioMemBase::operator delete(void* block) noexcept { Free(block); }
// The forms with extra arguments match the tagged operator new and run only when a constructor
// throws; an ordinary delete expression uses the one-argument form.
void AudioMemBase::operator delete(void* block, const char*) noexcept { Free(block); }
void AudioMemBase::operator delete(void* block, const char*, bool) noexcept { Free(block); }

void* AudioMemBase::AllocTagged(size_t size, const char*, bool fromTop)
{
    return bMalloc(size, fromTop ? AudioMemory::kHeapFlagsTop : AudioMemory::kHeapFlags, AudioMemory::AudioCategory());
}

void AudioMemBase::Free(void* block)
{
    if (block != nullptr)
        bFree(block);
}

void AudioMemBase::FreeMember(void* block) { Free(block); }

void* bDreskCoreAllocator::Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned)
{
    // Slots are 16-byte aligned; a stricter alignment cannot be honoured by a slot.
    if (alignment > 16)
        return nullptr;
    return Alloc(size, name, flags);
}

void* bDreskCoreAllocator::Alloc(size_t size, const char*, unsigned)
{
    SlotPool* pool = AudioMemory::DreskSlotPool();
    // A request of 512 bytes fits a slot, while 513 gets null even when slots are free.
    if (pool == nullptr || size > size_t(AudioMemory::kDreskSlotSize))
        return nullptr;
    return pool->Malloc();
}

void bDreskCoreAllocator::Free(void* block, size_t)
{
    SlotPool* pool = AudioMemory::DreskSlotPool();
    // A block that is not one of the pool's slots is not the pool's to take back.
    if (block != nullptr && pool != nullptr && pool->GetSlotNumber(block) >= 0)
        pool->Free(block);
}

bDreskCoreAllocator& bDreskCoreAllocator::Instance()
{
    static bDreskCoreAllocator instance;
    return instance;
}
