/*
 * Serves small requests by popping per-class free lists and carves the arena when a list is empty.
 * Alloc calls Refill, which sets the instance up on demand, aligns the offset and calls Carve;
 * Carve pushes the new block on its list, where Alloc picks it up. Free puts blocks back on the
 * lists, and arena memory is returned in Release. The lists, the current block and its offset are
 * shared by all these steps without a lock.
 */
#include "game/core/memory/FastMem.h"

#include "game/core/memory/MemoryDiagnostics.h"
#include "game/core/memory/QvAllocator.h"
#include "game/core/memory/bMalloc.h"

#include <cstring>

// The constructor is constexpr and its arguments are constants, so the object is filled in before
// any dynamic initialiser runs.
FastMem gFastMem(FastMem::kGlobalArenaSize, "gFastMem", FastMem::kGlobalGrowthSize);

namespace {

constexpr bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Growth blocks start with {link to the previous current block, size}.
struct GrowthHeader {
    uint8_t* previous;
    uint32_t size;
    uint32_t unused;
};
// The first carve starts kGrowthHeaderSize bytes in, so a larger header would be overwritten by
// the first block.
static_assert(sizeof(GrowthHeader) <= FastMem::kGrowthHeaderSize);

} // namespace

void* FastMem::RawAlloc(size_t size)
{
    if (mFallback) {
        Qv::Allocator::Request name{Qv::Allocator::kRequestName, reinterpret_cast<uintptr_t>(mName), nullptr};
        return mFallback->Alloc(size, &name);
    }
    return bMalloc(size, 0, 0);
}

void FastMem::RawFree(void* block)
{
    if (mFallback)
        mFallback->Free(block);
    else
        bFree(block);
}

void FastMem::Setup(Qv::Allocator::IAllocator* fallback, uint32_t initialSize, const char* name, uint32_t growthSize)
{
    std::memset(mFreeLists, 0, sizeof(mFreeLists));
    mFallback = fallback;
    mName = name;
    mGrowthSize = growthSize;
    mGrowthLock = 0;
    mCurrentBlock = nullptr;
    mCurrentSize = 0;
    mOffset = 0;
    mInitialBlock = nullptr;
    // Set before the arena is requested, so a failed request is not repeated by every later
    // Refill.
    mInitialised = true;

    // A growing instance needs room for the block header in every arena block.
    if (mGrowthSize && initialSize < kGrowthHeaderSize)
        initialSize = 0;
    uint8_t* block = initialSize ? static_cast<uint8_t*>(RawAlloc(initialSize)) : nullptr;
    if (!block)
        return; // an empty arena: refills fail (or grow) as for an exhausted one
    mInitialBlock = block;
    mCurrentBlock = block;
    mCurrentSize = initialSize;
    if (mGrowthSize) {
        GrowthHeader header{nullptr, initialSize, 0};
        std::memcpy(block, &header, sizeof(header));
        mOffset = kGrowthHeaderSize;
    }
}

void FastMem::Init(Qv::Allocator::IAllocator* fallback, uint32_t initialSize, const char* name, uint32_t growthSize)
{
    // Kept so that the first Refill after a Release can set up again with the same values.
    mSetupFallback = fallback;
    mSetupSize = initialSize;
    mSetupName = name;
    mSetupGrowthSize = growthSize;
    Setup(fallback, initialSize, name, growthSize);
}

void FastMem::Release()
{
    if (mInitialised) {
        if (mGrowthSize) {
            uint8_t* block = mCurrentBlock;
            while (block) {
                GrowthHeader header;
                // The header lies inside the block, so it is copied out before the block is freed.
                // The initial block ends the chain with a null link.
                std::memcpy(&header, block, sizeof(header));
                RawFree(block);
                block = header.previous;
            }
        } else if (mInitialBlock) {
            RawFree(mInitialBlock);
        }
    }
    std::memset(mFreeLists, 0, sizeof(mFreeLists));
    mName = mSetupName;
    mGrowthSize = mSetupGrowthSize;
    mGrowthLock = 0;
    mInitialised = false;
    mCurrentBlock = nullptr;
    mCurrentSize = 0;
    mOffset = 0;
    mFallback = mSetupFallback;
    mInitialBlock = nullptr;
}

void FastMem::Push(int cls, void* block)
{
    // The link to the next free block lives in the block's own first bytes; the smallest class, 16
    // bytes, has room for it.
    std::memcpy(block, &mFreeLists[cls], sizeof(void*));
    mFreeLists[cls] = block;
}

bool FastMem::AddGrowthBlock()
{
    if (mGrowthSize <= kGrowthHeaderSize || mGrowthLock > 0)
        return false;
    uint8_t* block = static_cast<uint8_t*>(RawAlloc(mGrowthSize));
    if (!block)
        return false;
    GrowthHeader header{mCurrentBlock, mGrowthSize, 0};
    std::memcpy(block, &header, sizeof(header));
    mCurrentBlock = block;
    mCurrentSize = mGrowthSize;
    mOffset = kGrowthHeaderSize;
    return true;
}

bool FastMem::Carve(uint32_t n)
{
    uint32_t left = mCurrentBlock ? mCurrentSize - mOffset : 0;
    if (left < n) {
        // Keep the tail of the block as useful 16- and 32-byte fragments before moving on.
        if (left > 16 && mOffset % 32 != 0) {
            // With offset 48 and 112 bytes left, one 16-byte piece brings the offset to 64, then
            // two 32-byte pieces leave 32 bytes uncarved.
            Push(0, mCurrentBlock + mOffset);
            mOffset += 16;
            left -= 16;
        }
        while (left > 32) {
            Push(1, mCurrentBlock + mOffset);
            mOffset += 32;
            left -= 32;
        }
        if (!AddGrowthBlock())
            return false;
        if (mCurrentSize - mOffset < n)
            return false;
    }
    Push(ClassOf(n), mCurrentBlock + mOffset);
    mOffset += n;
    return true;
}

// Brings the carve offset to the alignment a power-of-two class wants, carving the skipped bytes
// as smaller fragments. Returns false when a carve fails; stops early (true) when a carve moved to a
// new arena block, so the caller starts over on that block.
bool FastMem::AlignCarveOffset(uint32_t b, const uint8_t* block)
{
    // Offsets are multiples of 16, so each step needs at most one piece. For b = 128 at offset 16,
    // carves of 16, 32 and 64 bytes move the offset to 32, 64 and 128.
    if (b >= 32 && mOffset % 32 != 0) {
        if (!Carve(16))
            return false;
        if (mCurrentBlock != block)
            return true;
    }
    if (b >= 64) {
        for (int i = 0; i < 3 && mOffset % 64 != 0; ++i) {
            if (!Carve(32))
                return false;
            if (mCurrentBlock != block)
                return true;
        }
    }
    if (b >= 128) {
        // b is at least 128 here, so larger classes such as 512 are also aligned to 128.
        const uint32_t want = b < 128 ? b : 128;
        while (mOffset % want != 0) {
            if (!Carve(64))
                return false;
            if (mCurrentBlock != block)
                return true;
        }
    }
    return true;
}

bool FastMem::Refill(int cls)
{
    if (!mInitialised)
        Setup(mSetupFallback, mSetupSize, mSetupName, mSetupGrowthSize);
    const uint32_t b = ClassSize(cls);
    if (IsPowerOfTwo(b)) {
        // A carve that opens a new block changes the offset; align again on the new block.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const uint8_t* block = mCurrentBlock;
            if (!AlignCarveOffset(b, block))
                return false;
            if (mCurrentBlock == block)
                break;
        }
    }
    return Carve(b);
}

void* FastMem::Alloc(size_t size, const char* name)
{
    if (size > kMaxSmallSize) {
        void* block;
        if (mFallback) {
            Qv::Allocator::Request label{Qv::Allocator::kRequestName, reinterpret_cast<uintptr_t>(name), nullptr};
            block = mFallback->Alloc(size, &label);
        } else {
            block = bMalloc(size, 0, 0);
        }
        if (block)
            std::memset(block, 0, size);
        return block;
    }
    const int cls = ClassOf(size);
    // The lines below read through the list head, so they depend on bMemoryFatal not returning.
    if (!mFreeLists[cls] && !Refill(cls))
        bMemoryFatal("Out of Fastmem memory\n");
    void* block = mFreeLists[cls];
    // The next link is read before the memset below wipes it.
    std::memcpy(&mFreeLists[cls], block, sizeof(void*));
    // Bytes beyond size keep their old contents: a 20-byte request gets a 32-byte block with the
    // first 20 bytes cleared.
    std::memset(block, 0, size ? size : 1);
    return block;
}

void FastMem::Free(void* block, size_t size, const char*)
{
    if (!block)
        return;
    if (size > kMaxSmallSize) {
        if (mFallback)
            mFallback->Free(block);
        else
            bFree(block);
        return;
    }
    // The size picks the list: 20 and 32 both give class 1, but a 32-byte block freed as 33 would
    // join class 2 and later be handed out as 48 bytes.
    Push(ClassOf(size), block);
}

size_t FastMem::FreeCount(int cls) const
{
    size_t n = 0;
    for (void* p = mFreeLists[cls]; p; std::memcpy(&p, p, sizeof(void*)))
        ++n;
    return n;
}

void FastMem::DeleteSized(void* block, size_t size)
{
    if (block)
        gFastMem.Free(block, size, nullptr);
}
