#pragma once
// A named user of memory ("Rendering", "Audio", ...) served by an ordered list of allocators,
// with per-allocator statistics and the category's debugging options (fills, tracking,
// boundary guards). Budgets are reported, never enforced.
#include <cstddef>
#include <cstdint>

#include "packages/memoryframework/IAllocator.h"

namespace MemoryFramework {

// Flag bits of the allocation calls.
enum : uint32_t {
    kAllocPermanent = 0x1,   // from the low end of a two-ended heap; clear = temporary
    kAllocMayFail = 0x2,     // the caller accepts null (no out-of-memory report)
};

class Category {
public:
    static constexpr unsigned kMaxAllocators = 10;
    static constexpr size_t kNameLength = 32;

    // The defaults: no budget, no allocators, fills 0xCD/0xFE, boundary 5, no auto-validation,
    // name "Unnamed".
    void Reset();

    // Appends the registered allocator of that name with the given default alignment. An unknown
    // name stops the program; a full category is refused with false (nothing is written).
    bool AddAllocator(const char* allocatorName, uint32_t alignment);
    void SetAllocatorFlags(const char* allocatorName, uint32_t flags);
    void SetAllocatorPermanent(const char* allocatorName, uint32_t permanent);

    // Tries the allocators in order; see kAlloc... for the flags. Alignment 0 = each entry's
    // default alignment.
    void* Allocate(size_t size, const char* name, uint32_t flags, size_t alignment, size_t offset);
    // The path for flags = 1: each entry's own alignment and permanence.
    void* AllocateDefault(size_t size, const char* name);
    // The freed size. A block that none of the allocators owns stops the program after writing
    // "InvalidFree.log".
    size_t Free(void* block);

    // Size of a block of this category (0 when no allocator owns it).
    size_t GetBlockSize(const void* block) const;
    // Index of the allocator that owns a block, or -1.
    int FindOwner(const void* block) const;
    // OR of every entry's flags.
    uint32_t CombinedFlags() const;

    const char* GetName() const { return mName; }
    int GetIndex() const { return mIndex; }
    uint32_t GetBudget() const { return mBudget; }
    void SetBudget(uint32_t budget) { mBudget = budget; }
    unsigned GetAllocatorCount() const { return mAllocatorCount; }
    Allocator::IAllocator* GetAllocator(unsigned i) const { return i < mAllocatorCount ? mAllocators[i] : nullptr; }
    CategoryAllocatorEntry& GetEntry(unsigned i) { return mEntries[i < kMaxAllocators ? i : 0]; }
    const CategoryAllocatorEntry& GetEntry(unsigned i) const { return mEntries[i < kMaxAllocators ? i : 0]; }

    uint8_t clearAllocByte = 0xCD;
    uint8_t clearFreeByte = 0xFE;
    uint32_t boundarySize = 5;
    uint32_t autoValidateFrequency = 0;
    uint32_t autoValidateCounter = 0;
    uint32_t autoValidateMode = 0;   // bit 0: check guards of all tracked blocks; bit 1: Validate heaps

    // Used by the registry when it adds the category.
    void Assign(const char* name, int index);

private:
    CategoryAllocatorEntry* FindEntry(const char* allocatorName);

    uint32_t mBudget = 0;
    int mIndex = 0;
    unsigned mAllocatorCount = 0;
    Allocator::IAllocator* mAllocators[kMaxAllocators] = {};
    CategoryAllocatorEntry mEntries[kMaxAllocators] = {};
    char mName[kNameLength] = "Unnamed";
};

} // namespace MemoryFramework
