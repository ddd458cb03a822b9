#pragma once
// Audio memory: the game-audio objects, their data files and the audio libraries draw from two
// pools of the pool allocator: pool 5, the audio heap (game-audio objects, banks, loaded files),
// and pool 6 for the audio core. `AudioMemBase` routes every game-audio object to pool 5; two named
// core allocators are handed to the audio libraries; `bDreskCoreAllocator` serves the sound-event
// interface from a pool of 256 slots of 512 bytes.
#include "game/core/memory/AllocatorAdaptors.h"
#include "packages/qv/CoreAllocator.h"

#include <cstddef>
#include <cstdint>

struct SlotPool;

namespace AudioMemory {

// bMalloc flags of the audio heap: pool 5, 64-byte alignment, from the bottom of the pool; and the
// same from the top of the pool.
constexpr uint32_t kHeapFlags = 0x1005;
constexpr uint32_t kHeapFlagsTop = 0x1045;
constexpr int kAudioPool = 5;
constexpr int kVodoPool = 6;

// The sound-event slot pool: 256 slots of 512 bytes.
constexpr int kDreskSlotSize = 512;
constexpr int kDreskSlotCount = 256;
constexpr const char* kDreskSlotPoolName = "AUD:Dresk SlotPools";

// The memory category of pool 5 (-1 until the memory configuration has assigned it).
int AudioCategory();
// The memory category of pool 6 (-1 until assigned).
int VodoCategory();

// Points "TheVODOCoreAllocator" at pool 6 and "TheAudioMemCoreAllocator" at pool 5, each with its
// pool's memory category. The first step of creating the sound system.
void Init();

// "TheVODOCoreAllocator" (pool 6): given to the audio-core system and the "big:" archive handler.
bMemoryCoreAllocator& VodoCoreAllocator();
// "TheAudioMemCoreAllocator" (pool 5).
bMemoryCoreAllocator& AudioMemCoreAllocator();
// The resource allocator the dynamic mixer draws from; the sound system points it at the audio
// memory category before the mixer is set up.
bMemoryResourceAllocator& ResourceAllocator();
void SetResourceAllocatorCategory(int category);
// AllocateTagged of the audio resource allocator: one block of `size` aligned to `alignment`.
void* AllocateTagged(size_t size, size_t alignment, const char* tag);

// The sound-event slot pool, created by the audio-core wrapper (null before, and after the
// wrapper is gone). Creating it makes a pool of exactly 256 slots that never grows.
SlotPool* CreateDreskSlotPool();
void DeleteDreskSlotPool();
SlotPool* DreskSlotPool();

// The text that tags the speech scheduler's sound-event allocations; "DRESKSOUND" at start.
const char* AllocationLabel();
void SetAllocationLabel(const char* label);

} // namespace AudioMemory

// The base of every game-audio object: no data; allocated on the audio heap; the virtual
// destructor frees the object through the audio heap. The allocation operators return null when
// the heap fails, so a construction through them must test its result.
class AudioMemBase {
public:
    AudioMemBase() = default;
    virtual ~AudioMemBase() = default;

    // bMalloc (size, 0x1005, the audio category); the name of the tagged forms is ignored, the
    // flag of the three-argument form takes the block from the top of the pool.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t size, const char* tag) noexcept;
    static void* operator new(size_t size, const char* tag, bool fromTop) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const char* tag) noexcept;
    static void operator delete(void* block, const char* tag, bool fromTop) noexcept;

    // bMalloc with 0x1045 when `fromTop`, else 0x1005.
    static void* AllocTagged(size_t size, const char* tag, bool fromTop);
    // Free through the core library; null does nothing.
    static void Free(void* block);
    static void FreeMember(void* block);
};

// The sound-event interface's allocator: every allocation takes one slot of the sound-event slot
// pool, whatever the size asked; a request above 512 bytes, or one made while the pool is full or
// missing, gets null (never a block smaller than asked). Free returns the slot.
class bDreskCoreAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned alignmentOffset) override;
    void* Alloc(size_t size, const char* name, unsigned flags) override;
    void Free(void* block, size_t size) override;

    // The program's one instance.
    static bDreskCoreAllocator& Instance();
};
