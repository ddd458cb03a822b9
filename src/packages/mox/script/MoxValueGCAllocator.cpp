/*
 * Hands out and takes back the storage of collected values, and finds the live ones by stepping
 * from block to block through the pools. The header word in the block drives both: while the
 * allocated bit is set, the kind in that word gives the block's size, and in a free block the word
 * is the length itself. LiveFrom does the searching for GetFirst and GetNext as well as for Start
 * and Next, and moves on to the large blocks after the last pool. A walk can step over a live
 * block only if its header already holds the right kind. VerifyCount and Snapshot compare the walk
 * with the allocator's live count.
 */
#include "packages/mox/script/MoxValueGCAllocator.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxValue.h"

#include <cstring>

namespace {

// The size a live block was carved with: its kind's size, or for an extension object the size
// its host subclass recorded.
uint32_t LiveSize(const void* block)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(block) + MoxValue::kHeaderOffset, 4);
    // The kind sits in the upper bits, above the flags. This reading is meaningful only while the
    // block is allocated, so callers test the bit first.
    const int32_t kind = int32_t(word) >> MoxValue::kKindShift;
    if (kind == MoxVFT_Extension)
        return MoxExtObjectSize(static_cast<const MoxValue*>(block));
    return MoxGetSizeOfKind(kind);
}

} // namespace

// The base class gets the same header offset that this class reads, so the length it keeps in a
// free block and the allocated bit share one word.
MoxValueGCAllocator::MoxValueGCAllocator(uint32_t firstPoolBytes, uint32_t overflowPoolBytes,
                                         uint32_t minimumSize, uint32_t maximumSize)
    : DogmaAllocator(firstPoolBytes, overflowPoolBytes, minimumSize, maximumSize, 0, true,
                     MoxValue::kHeaderOffset, true, false)
{
}

void* MoxValueGCAllocator::Alloc(uint32_t size)
{
    uint8_t* block = static_cast<uint8_t*>(DogmaAllocator::Alloc(size));
    // A block too small to contain the header word is returned unmarked, as writing the bit would
    // run past its end.
    if (block && size >= MoxValue::kHeaderOffset + 4) {
        uint32_t word;
        std::memcpy(&word, block + MoxValue::kHeaderOffset, 4);
        // Only this bit is added and the rest of the word stays. Whoever fills in the header must
        // keep the bit, or MemFree refuses the block and walks take the word for a length.
        word |= MoxValue::kAllocatedBit;
        std::memcpy(block + MoxValue::kHeaderOffset, &word, 4);
    }
    return block;
}

void MoxValueGCAllocator::MemFree(void* value, uint32_t size)
{
    MoxNameCacheInvalidate(); // the address may come back as another value
    if (!value) {
        MOX_ASSERT(false, "pNowFree != NULL && \"Attempting to Deallocate NULL pointer!\"");
        return;
    }
    // Tested before LiveSize, because the word of a freed block is a length and would decode into
    // a meaningless kind.
    if (!(MoxReadHeaderWord(value) & MoxValue::kAllocatedBit)) {
        MOX_ASSERT(false, "pItem->IsAllocated(snOffsetToStoreSize) && \"MemFree Was called on a value that was already deallocted!\"");
        return;
    }
    const uint32_t kindSize = LiveSize(value);
    if (kindSize != size) {
        // The block was carved with the kind's size: it goes back with that size.
        MOX_ASSERT(false, "MoxGetSizeOfMoxValue(pNowFree) == nAllocatedSize && \"MemFree was passed the wrong size for this object!\"");
        // If the kind's size is 48 and the caller passed 40, 48 goes back. A kind size of 0 tells
        // nothing, so the caller's figure stands.
        if (kindSize != 0)
            size = kindSize;
    }
    Free(value, size);
}

uint32_t MoxValueGCAllocator::BlockLength(const uint8_t* block) const
{
    uint32_t word;
    std::memcpy(&word, block + MoxValue::kHeaderOffset, 4);
    // Live sizes are aligned because the step must cover the block as it was carved, not just the
    // size of the value in it.
    if (word & MoxValue::kAllocatedBit)
        return AlignSize(LiveSize(block));
    return word & ~MoxValue::kAllocatedBit;
}

// Called by ForEachLive, which then leaves the rest of that pool, as LiveFrom does.
void MoxValueGCAllocator::ReportBrokenBlock()
{
    MOX_ASSERT(false, "nBlockSize >= mnMinimumAllocationSize && \"Pool walk met a broken block\"");
}

MoxValueGCAllocator::Walk MoxValueGCAllocator::LiveFrom(const Pool* pool, uint32_t offset) const
{
    // `offset` applies to the first pool alone; the loop's step resets it, so later pools are read
    // from their start.
    for (; pool; pool = pool->next, offset = 0) {
        const uint32_t end = pool->usedEnd();
        while (offset < end) {
            const uint8_t* block = pool->data + offset;
            uint32_t word;
            std::memcpy(&word, block + MoxValue::kHeaderOffset, 4);
            if (word & MoxValue::kAllocatedBit)
                return Walk{pool, reinterpret_cast<MoxValue*>(const_cast<uint8_t*>(block))};
            const uint32_t length = word & ~MoxValue::kAllocatedBit; // a free block's length
            // A length of 0 would keep the loop on the same block forever, and one beyond the used
            // end would lead out of the pool. Either way this pool is given up and the walk goes
            // on with the next.
            if (length < mnMinimumAllocationSize || length > end - offset) {
                MOX_ASSERT(false, "nBlockSize >= mnMinimumAllocationSize && \"Pool walk met a broken block\"");
                break;
            }
            // With free blocks of 32 and 64 bytes at offset 0, the walk steps to 32, then to 96,
            // and tests the block there.
            offset += length;
        }
    }
    // A null pool marks the large blocks, and the value is null too if there are none.
    return Walk{nullptr, FirstLarge()};
}

MoxValue* MoxValueGCAllocator::FirstLarge() const
{
    // A large block's value starts kLargeHeader bytes after its list header; GetNext and Next
    // subtract the same amount to get back to the header.
    return mpLargeBlocks
               ? reinterpret_cast<MoxValue*>(reinterpret_cast<uint8_t*>(mpLargeBlocks) + kLargeHeader)
               : nullptr;
}

MoxValue* MoxValueGCAllocator::GetFirst() const { return FirstLiveFrom(mpPools, 0); }

MoxValue* MoxValueGCAllocator::GetNext(MoxValue* value) const
{
    if (!value)
        return nullptr;
    // The pool is searched for again on each call, which Next avoids by carrying it in the Walk.
    // An address in no pool is taken for a large block.
    const Pool* pool = FindPool(value);
    if (!pool) {
        const LargeHeader* h = reinterpret_cast<const LargeHeader*>(reinterpret_cast<uint8_t*>(value) - kLargeHeader);
        return h->next ? reinterpret_cast<MoxValue*>(reinterpret_cast<uint8_t*>(h->next) + kLargeHeader)
                       : nullptr;
    }
    const uint8_t* block = reinterpret_cast<const uint8_t*>(value);
    const uint32_t offset = uint32_t(block - pool->data);
    // For a block in a pool, BlockLength reads a live or a freed header alike.
    const uint32_t length = BlockLength(block);
    if (length < mnMinimumAllocationSize || length > pool->usedEnd() - offset) {
        MOX_ASSERT(false, "nBlockSize >= mnMinimumAllocationSize && \"Pool walk met a broken block\"");
        return FirstLiveFrom(pool->next, 0);
    }
    return FirstLiveFrom(pool, offset + length);
}

MoxValueGCAllocator::Walk MoxValueGCAllocator::Start() const { return LiveFrom(mpPools, 0); }

MoxValueGCAllocator::Walk MoxValueGCAllocator::Next(const Walk& w) const
{
    // Stepping on from the end stays at the end.
    if (!w.value)
        return Walk{nullptr, nullptr};
    if (!w.pool) {
        const LargeHeader* h = reinterpret_cast<const LargeHeader*>(reinterpret_cast<uint8_t*>(w.value) - kLargeHeader);
        return Walk{nullptr, h->next ? reinterpret_cast<MoxValue*>(reinterpret_cast<uint8_t*>(h->next) + kLargeHeader)
                                     : nullptr};
    }
    const uint8_t* block = reinterpret_cast<const uint8_t*>(w.value);
    const uint32_t offset = uint32_t(block - w.pool->data);
    const uint32_t length = BlockLength(block);
    if (length < mnMinimumAllocationSize || length > w.pool->usedEnd() - offset) {
        MOX_ASSERT(false, "nBlockSize >= mnMinimumAllocationSize && \"Pool walk met a broken block\"");
        return LiveFrom(w.pool->next, 0);
    }
    return LiveFrom(w.pool, offset + length);
}

// A pool given up at a broken block makes the count fall short, so this also shows damage the walk
// passed over.
bool MoxValueGCAllocator::VerifyCount() const
{
    uint32_t found = 0;
    for (MoxValue* v = GetFirst(); v; v = GetNext(v))
        ++found;
    MOX_ASSERT(found == mnItemsAllocated, "nItemsFound == mnItemsAllocated");
    return found == mnItemsAllocated;
}

MoxValue** MoxValueGCAllocator::Snapshot(uint32_t* count) const
{
    const uint32_t live = mnItemsAllocated;
    MoxValue** values = live ? static_cast<MoxValue**>(MoxHostAlloc(uint32_t(live * sizeof(MoxValue*)))) : nullptr;
    MOX_ASSERT(values != nullptr || live == 0, "pMoxValuesArray != NULL");
    uint32_t n = 0;
    if (values) {
        // Zeroed so that entries stay null where the walk finds fewer values than the live count
        // promised.
        std::memset(values, 0, live * sizeof(MoxValue*));
        // The bound on `n` keeps the walk inside the array if it finds more values than were
        // counted.
        for (MoxValue* v = GetFirst(); v && n < live; v = GetNext(v))
            values[n++] = v;
    }
    MOX_ASSERT(n == live, "nArrayIndex == (int32_t) mnItemsAllocated");
    // This is the size of the array, not the number found, because FreeSnapshot must be given the
    // same count to return the same number of bytes. It is 0 when nothing was allocated.
    if (count)
        *count = values ? live : 0;
    return values;
}

void MoxValueGCAllocator::FreeSnapshot(MoxValue** values, uint32_t count) const
{
    if (values)
        MoxHostFreeSize(values, uint32_t(count * sizeof(MoxValue*)));
}
