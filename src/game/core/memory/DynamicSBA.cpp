/*
 * Serves small requests from fixed-size pages, each cut into blocks of one size class, and returns
 * null for what it cannot serve. A request is rounded up to a class and taken from that class's
 * current page, freed blocks first and untouched space second. A page found full moves to a shared
 * list with a negative class word, and the next free in it returns it to its class chain. A page
 * that empties while in a chain goes on a stack from which any class may take it. One lock, which
 * a configuration can switch off, guards allocation and free.
 */
#include "game/core/memory/DynamicSBA.h"

#include "game/core/memory/SystemMemory.h"

#include <cstring>
#include <new>

namespace MemoryFramework::Allocator {

// Class counts include class 0, which no request reaches: 520 / 8 = 65 classes plus class 0 make
// 66. A new entry must stay within kMaxClasses.
const DynamicSBAConfig kDynamicSBASKD{"DynamicSBASKDMutex", 520, 8, 66, 4096, 0, true};
const DynamicSBAConfig kDynamicSBA16k{"DynamicSBA16kMutex", 1024, 16, 65, 16384, 0, true};
const DynamicSBAConfig kDynamicSBACARS{"DynamicSBACARSMutex", 1024, 64, 17, 4096, 16, true};
const DynamicSBAConfig kDynamicSBA4K{"DynamicSBA4kMutex", 192, 4, 49, 4096, 0, true};
const DynamicSBAConfig kDynamicSBASQL{"DynamicSBASQL", 2048, 16, 129, 4096, 0, false};

namespace {
constexpr bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }
} // namespace

DynamicSBABase::DynamicSBABase(const DynamicSBAConfig& config, uint8_t* block, size_t size)
    : mConfig(config), mBlock(block), mBlockSize(size)
{
    // The bump offset lies beyond the page end, so no block could ever be carved from the
    // sentinel.
    mSentinel = PageHeader{config.pageSize + 1, 0, 0, 0, static_cast<uint16_t>(config.pageSize + 1), 0};
    for (PageHeader*& current : mCurrent)
        current = &mSentinel;
    const uintptr_t objectEnd = reinterpret_cast<uintptr_t>(this) + sizeof(*this);
    // Pages start at multiples of the page size because PageOf finds a header by masking the
    // address. With 4096-byte pages, an object ending at 0x10150 puts the first page at 0x11000.
    const uintptr_t first = (objectEnd + config.pageSize - 1) & ~static_cast<uintptr_t>(config.pageSize - 1);
    const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(block) + size;
    mPageCount = first < blockEnd ? (blockEnd - first) / config.pageSize : 0;
    mFirst = first;
    mEnd = first + mPageCount * config.pageSize;
    // An empty range makes Contains refuse every address.
    if (mPageCount == 0)
        mFirst = mEnd = 0;
    // The page source hands out the highest page first.
    mSourceStack = static_cast<uint32_t>(mPageCount);
}

uint32_t DynamicSBABase::ClassAlignment(uint32_t cls) const
{
    const uint32_t s = ClassSize(cls);
    if (mConfig.alignmentCap && s == mConfig.granule)
        return mConfig.alignmentCap;
    if (IsPowerOfTwo(s))
        return s;
    // With the 4-byte granule this covers 12-byte blocks, which need no 16-byte start.
    if (mConfig.granule == 4 && s < 16)
        return 4;
    return 16;
}

uint32_t DynamicSBABase::BlockAlignment(uint32_t cls) const
{
    const uint32_t s = ClassSize(cls);
    const uint32_t a = ClassAlignment(cls);
    // Isolates the lowest set bit of the size. In the 24-byte class the first block is 16-aligned
    // but the second lies 24 bytes on, so only 8 holds for all of them.
    const uint32_t lowBit = s & (~s + 1);
    return lowBit && lowBit < a ? lowBit : a;
}

uint32_t DynamicSBABase::HeaderSpace(uint32_t cls) const
{
    const uint32_t a = ClassAlignment(cls);
    // Rounds the 20-byte header up to the class alignment: 4 gives 20, 16 gives 32 and 64 gives
    // 64.
    return (a + 19) / a * a;
}

DynamicSBABase::PageHeader* DynamicSBABase::Page(uint32_t number) const
{
    return number ? reinterpret_cast<PageHeader*>(mFirst + static_cast<uintptr_t>(number - 1) * mConfig.pageSize) : nullptr;
}

uint32_t DynamicSBABase::Number(const PageHeader* page) const
{
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(page) - mFirst) / mConfig.pageSize) + 1;
}

DynamicSBABase::PageHeader* DynamicSBABase::PageOf(const void* block) const
{
    return reinterpret_cast<PageHeader*>(reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(mConfig.pageSize - 1));
}

DynamicSBABase::PageHeader* DynamicSBABase::PopFreePage()
{
    // Emptied pages are reused before untouched ones. While a page is on this stack its bump word
    // holds the number of the page below it.
    if (mFreeStack) {
        PageHeader* page = Page(mFreeStack);
        mFreeStack = page->bump;
        return page;
    }
    if (mSourceStack) {
        PageHeader* page = Page(mSourceStack);
        --mSourceStack;
        return page;
    }
    return nullptr;
}

size_t DynamicSBABase::FreePageCount() const
{
    // Untouched pages are numbered 1 to mSourceStack, so the top number is also their count.
    size_t n = mSourceStack;
    for (uint32_t p = mFreeStack; p; p = Page(p)->bump)
        ++n;
    return n;
}

void DynamicSBABase::PushFullPage(PageHeader* page)
{
    page->prev = 0;
    page->next = mFullList;
    if (mFullList)
        Page(mFullList)->prev = Number(page);
    mFullList = Number(page);
}

void DynamicSBABase::UnlinkFullPage(PageHeader* page)
{
    if (page->prev)
        Page(page->prev)->next = page->next;
    else
        mFullList = page->next;
    if (page->next)
        Page(page->next)->prev = page->prev;
    page->prev = page->next = 0;
}

void DynamicSBABase::UnlinkFromChain(PageHeader* page, uint32_t cls)
{
    // The current page is the head of its chain. The sentinel has no page number, so it stands in
    // mCurrent but is never linked to.
    if (mCurrent[cls] == page) {
        PageHeader* next = Page(page->next);
        if (next)
            next->prev = 0;
        mCurrent[cls] = next ? next : &mSentinel;
    } else {
        if (page->prev)
            Page(page->prev)->next = page->next;
        if (page->next)
            Page(page->next)->prev = page->prev;
    }
    page->prev = page->next = 0;
}

void* DynamicSBABase::TakeFreeBlock(PageHeader* page)
{
    const uint32_t s = ClassSize(static_cast<uint32_t>(page->cls));
    uint8_t* base = reinterpret_cast<uint8_t*>(page);
    // Offset 0 can mean "none" because the page header occupies it. The block's first word holds
    // the offset of the block freed before it.
    if (page->freeList) {
        uint8_t* block = base + page->freeList;
        std::memcpy(&page->freeList, block, sizeof(uint32_t));
        ++page->used;
        return block;
    }
    // For 24-byte blocks in a 4096-byte page the header space is 32, so 169 blocks fit: bump ends
    // at 4088, and 4088 + 24 passes the page end.
    if (page->bump + s <= mConfig.pageSize) {
        uint8_t* block = base + page->bump;
        page->bump += s;
        ++page->used;
        return block;
    }
    return nullptr;
}

void* DynamicSBABase::Allocate(CategoryAllocatorEntry& entry, size_t size)
{
    const uint32_t k = ClassIndex(size);
    const uint32_t s = ClassSize(k);
    LockIf();
    PageHeader* p = mCurrent[k];
    void* block = (p != &mSentinel) ? TakeFreeBlock(p) : nullptr;
    if (!block) {
        // The current page is full: it moves to the full-page list.
        PageHeader* next = nullptr;
        if (p != &mSentinel) {
            next = Page(p->next);
            if (next)
                next->prev = 0;
            p->next = 0;
            PushFullPage(p);
            // The mark makes the class negative: with a largest request of 520, class 3 is stored
            // as 3 - 521 = -518, and Free adds 521 to get 3 back.
            p->cls = static_cast<int16_t>(static_cast<int>(k) - FullMark());
            mCurrent[k] = &mSentinel;
        }
        if (next) {
            mCurrent[k] = next;
            // Pages behind the current one got there by regaining a block in Free, and nothing is
            // taken from them until they become current, so this finds a block.
            block = TakeFreeBlock(next);
        } else if (s != 0) {
            PageHeader* page = PopFreePage();
            if (page) {
                // The first block is handed out at once, so the new header starts with used at 1
                // and bump just past that block.
                const uint32_t hs = HeaderSpace(k);
                *page = PageHeader{hs + s, 0, 0, 0, 1, static_cast<int16_t>(k)};
                mCurrent[k] = page;
                block = reinterpret_cast<uint8_t*>(page) + hs;
            }
        }
        if (!block && p != &mSentinel && mCurrent[k] == &mSentinel) {
            // No page to move on to: undo the move so the page stays current.
            UnlinkFullPage(p);
            p->cls = static_cast<int16_t>(k);
            mCurrent[k] = p;
        }
    }
    if (block)
        entry.RecordAlloc(s);
    UnlockIf();
    return block;
}

void* DynamicSBABase::AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t, size_t alignment,
                                   size_t alignmentOffset)
{
    if (alignmentOffset != 0)
        return nullptr;
    // Rounding the size up can lead to a class with enough alignment: 24 bytes at alignment 16
    // become 32, whose blocks are 32-aligned, while the 24-byte class gives only 8.
    if (alignment > 1)
        size = (size + alignment - 1) / alignment * alignment;
    // Tested after rounding: 520 bytes at alignment 16 become 528 and are declined where the limit
    // is 520.
    if (size > mConfig.largestRequest || size == 0)
        return nullptr;
    // Blocks are aligned only as far as their class gives; a stricter request is declined.
    if (alignment > BlockAlignment(ClassIndex(size)))
        return nullptr;
    return Allocate(entry, size);
}

void* DynamicSBABase::Alloc(CategoryAllocatorEntry& entry, size_t size)
{
    const size_t alignment = entry.defaultAlignment;
    // The same rounding and checks as AllocAligned, with the category's default alignment. The
    // test also keeps an alignment of 0 out of the division.
    if (alignment > 1)
        size = (size + alignment - 1) / alignment * alignment;
    if (size > mConfig.largestRequest || size == 0)
        return nullptr;
    if (alignment > BlockAlignment(ClassIndex(size)))
        return nullptr;
    return Allocate(entry, size);
}

size_t DynamicSBABase::Free(CategoryAllocatorEntry& entry, void* block)
{
    if (!Contains(block))
        return 0;
    LockIf();
    PageHeader* page = PageOf(block);
    int cls = page->cls;
    const bool wasFull = cls < 0;
    if (wasFull)
        cls += FullMark();
    const uint32_t s = ClassSize(static_cast<uint32_t>(cls));
    --page->used;
    const uint32_t offset = static_cast<uint32_t>(static_cast<uint8_t*>(block) - reinterpret_cast<uint8_t*>(page));
    // The link overwrites the first four bytes of the caller's data; even the smallest class, 4
    // bytes, has room for it.
    std::memcpy(block, &page->freeList, sizeof(uint32_t));
    page->freeList = offset;
    if (wasFull) {
        page->cls = static_cast<int16_t>(cls);
        UnlinkFullPage(page);
        PageHeader* current = mCurrent[cls];
        if (current != &mSentinel) {
            // The page goes in behind the current one, which stays the head and goes on serving
            // requests.
            page->prev = Number(current);
            page->next = current->next;
            if (current->next)
                Page(current->next)->prev = Number(page);
            current->next = Number(page);
        } else {
            mCurrent[cls] = page; // keep the page reachable for its class
        }
    } else if (page->used == 0) {
        // The page must leave its chain before bump becomes the stack link, or its class could
        // still allocate from it.
        UnlinkFromChain(page, static_cast<uint32_t>(cls));
        page->bump = mFreeStack;
        mFreeStack = Number(page);
    }
    entry.RecordFree(s);
    UnlockIf();
    return s;
}

size_t DynamicSBABase::GetBlockSize(const void* block)
{
    if (!Contains(block))
        return 0;
    // The page's class word carries the full mark, which another thread's allocation or free in
    // the same page sets and clears: it is read under the allocator's lock like every change.
    LockIf();
    int cls = PageOf(block)->cls;
    UnlockIf();
    if (cls < 0)
        cls += FullMark();
    return ClassSize(static_cast<uint32_t>(cls));
}

bool DynamicSBABase::Contains(const void* address) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= mFirst && a < mEnd;
}

void DynamicSBABase::Lock()
{
    LockIf();
}

void DynamicSBABase::Unlock()
{
    UnlockIf();
}

// Forgets all pages without visiting them: later allocations find no page and later frees return
// 0. The system block itself is kept until FreeSelf.
void DynamicSBABase::Shutdown()
{
    LockIf();
    for (PageHeader*& current : mCurrent)
        current = &mSentinel;
    mFreeStack = 0;
    mFullList = 0;
    mSourceStack = 0;
    mFirst = mEnd = 0;
    mPageCount = 0;
    UnlockIf();
}

void DynamicSBABase::FreeSelf()
{
    // This object lives inside the block being released, so the address and size are copied out
    // before the destructor runs. The destructor is called by hand because the object was built
    // with placement new.
    uint8_t* block = mBlock;
    const size_t size = mBlockSize;
    this->~DynamicSBABase();
    bSystemFree(block, size);
}

IAllocator* CreateDynamicSBA(const DynamicSBAConfig& config, const ParameterList& parameters)
{
    const int64_t size = parameters.GetNumber("size", 10, 0);
    (void)parameters.GetNumber("pagesize", 10, 65536); // no effect on this platform
    // Aligning the first page can lose almost a full page, so room for two guarantees one. The
    // sign is checked first because a negative size would turn huge in the unsigned cast.
    if (size <= 0 || static_cast<uint64_t>(size) < sizeof(DynamicSBABase) + 2 * config.pageSize)
        return nullptr;
    auto* block = static_cast<uint8_t*>(bSystemAllocate(static_cast<size_t>(size)));
    if (!block)
        return nullptr;
    return new (block) DynamicSBABase(config, block, static_cast<size_t>(size));
}

IAllocator* CreateDynamicSBASKDMutex(const ParameterList& p) { return CreateDynamicSBA(kDynamicSBASKD, p); }
IAllocator* CreateDynamicSBA16kMutex(const ParameterList& p) { return CreateDynamicSBA(kDynamicSBA16k, p); }
IAllocator* CreateDynamicSBACARSMutex(const ParameterList& p) { return CreateDynamicSBA(kDynamicSBACARS, p); }
IAllocator* CreateDynamicSBA4kMutex(const ParameterList& p) { return CreateDynamicSBA(kDynamicSBA4K, p); }
IAllocator* CreateDynamicSBASQL(const ParameterList& p) { return CreateDynamicSBA(kDynamicSBASQL, p); }

} // namespace MemoryFramework::Allocator
