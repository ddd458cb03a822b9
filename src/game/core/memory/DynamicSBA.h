#pragma once
// Small-block heaps of the memory framework: pages that each hold blocks of one size class, with
// no per-block header (a block's class is read from the header of the page that contains it).
// A request the heap cannot serve (too large, an alignment offset, an alignment its class does
// not give, no free page) returns null so the category moves on to its next allocator.
//
// Each page starts with a 20-byte header: bump offset (or the free-page stack link), previous and
// next page (page numbers, 0 = none) in its class chain or the full-page list, the offset of its
// newest freed block (blocks link through their first 32-bit word), the used count and the class
// (index - full mark while the page is on the full-page list).
#include "packages/memoryframework/IAllocator.h"
#include "packages/memoryframework/ParameterList.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace MemoryFramework::Allocator {

// The values in which the members of the family differ.
struct DynamicSBAConfig {
    const char* typeName;
    uint32_t largestRequest;
    uint32_t granule;
    uint32_t classCount; // classes 0 .. classCount - 1
    uint32_t pageSize;
    uint32_t alignmentCap; // class 64 of the 64-byte-granule member is aligned to 16
    bool locked;
};

class DynamicSBABase : public IAllocator {
public:
    struct PageHeader {
        uint32_t bump;     // next never-used byte; the stack link while on the free-page stack
        uint32_t prev;     // page numbers, 0 = none
        uint32_t next;
        uint32_t freeList; // offset of the newest freed block, 0 = none
        uint16_t used;
        int16_t cls;
    };
    static_assert(sizeof(PageHeader) == 20);

    static constexpr uint32_t kMaxClasses = 129;

    // Builds the allocator in place at the start of [block, block + size) and cuts the rest into
    // pages. ownedBlock/ownedSize: a separate system block released at shutdown (none from the
    // factory).
    DynamicSBABase(const DynamicSBAConfig& config, uint8_t* block, size_t size);
    ~DynamicSBABase() override = default;

    void Shutdown() override;
    void FreeSelf() override;
    size_t GetBlockSize(const void* block) override;
    void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                       size_t alignmentOffset) override;
    void* Alloc(CategoryAllocatorEntry& entry, size_t size) override;
    size_t Free(CategoryAllocatorEntry& entry, void* block) override;
    bool Contains(const void* address) const override;
    void Lock() override;
    void Unlock() override;
    bool GetLargestFree(size_t&) override { return false; }
    void GetRange(uintptr_t& first, uintptr_t& end) const override
    {
        first = mFirst;
        end = mEnd;
    }

    const DynamicSBAConfig& Config() const { return mConfig; }
    uint32_t ClassSize(uint32_t cls) const { return cls * mConfig.granule; }
    uint32_t ClassIndex(size_t size) const { return static_cast<uint32_t>((size + mConfig.granule - 1) / mConfig.granule); }
    // Alignment of a class's first block in a page (it sets the header space).
    uint32_t ClassAlignment(uint32_t cls) const;
    // Alignment every block of the class has: blocks follow each other at the class size.
    uint32_t BlockAlignment(uint32_t cls) const;
    uint32_t HeaderSpace(uint32_t cls) const;
    // Pages never used plus pages on the free-page stack (for tests and reports).
    size_t FreePageCount() const;
    size_t PageCount() const { return mPageCount; }
    int FullMark() const { return static_cast<int>(mConfig.largestRequest + 1); }

private:
    void* Allocate(CategoryAllocatorEntry& entry, size_t size);
    PageHeader* Page(uint32_t number) const;
    uint32_t Number(const PageHeader* page) const;
    PageHeader* PageOf(const void* block) const;
    PageHeader* PopFreePage();
    void PushFullPage(PageHeader* page);
    void UnlinkFullPage(PageHeader* page);
    void UnlinkFromChain(PageHeader* page, uint32_t cls);
    void* TakeFreeBlock(PageHeader* page);
    void LockIf() { if (mConfig.locked) mLock.lock(); }
    void UnlockIf() { if (mConfig.locked) mLock.unlock(); }

    DynamicSBAConfig mConfig;
    std::recursive_mutex mLock;
    uint32_t mFreeStack = 0;  // emptied pages, reused by any class
    uint32_t mSourceStack = 0; // pages never used (the page source), highest first
    PageHeader* mCurrent[kMaxClasses];
    PageHeader mSentinel;      // always looks full, never empties
    uint32_t mFullList = 0;
    uintptr_t mFirst = 0;
    uintptr_t mEnd = 0;
    size_t mPageCount = 0;
    uint8_t* mBlock;           // the system block that holds this object
    size_t mBlockSize;
};

// The members of the family, under the type names of the configuration text.
extern const DynamicSBAConfig kDynamicSBASKD;  // "DynamicSBASKDMutex"
extern const DynamicSBAConfig kDynamicSBA16k;  // "DynamicSBA16kMutex"
extern const DynamicSBAConfig kDynamicSBACARS; // "DynamicSBACARSMutex"
extern const DynamicSBAConfig kDynamicSBA4K;   // "DynamicSBA4kMutex"
extern const DynamicSBAConfig kDynamicSBASQL;  // "DynamicSBASQL" (no lock)

// Builds a member over a new system block of the group's "size" ("pagesize" is read and has no
// effect). Null when the size is too small for the object and one page.
IAllocator* CreateDynamicSBA(const DynamicSBAConfig& config, const ParameterList& parameters);

IAllocator* CreateDynamicSBASKDMutex(const ParameterList& parameters);
IAllocator* CreateDynamicSBA16kMutex(const ParameterList& parameters);
IAllocator* CreateDynamicSBACARSMutex(const ParameterList& parameters);
IAllocator* CreateDynamicSBA4kMutex(const ParameterList& parameters);
IAllocator* CreateDynamicSBASQL(const ParameterList& parameters);

} // namespace MemoryFramework::Allocator
