#pragma once
// The allocator of garbage-collected values. A free block keeps its size in the header word
// (sizes are multiples of 4, so the allocated bit reads 0 on a free block), which lets the
// collector walk the pools in address order and find every live value without an object list.
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxValue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class MoxValue;

class MoxValueGCAllocator : public DogmaAllocator {
public:
    MoxValueGCAllocator(uint32_t firstPoolBytes, uint32_t overflowPoolBytes, uint32_t minimumSize,
                        uint32_t maximumSize);

    // Storage for a value, with the allocated bit of its header word set.
    void* Alloc(uint32_t size);
    // Returns a value's storage; the size must be the kind's size. A value that is not allocated
    // (already freed) is reported and left alone.
    void MemFree(void* value, uint32_t size);

    // Live values: the pools in chain order, each in address order, then the large blocks.
    MoxValue* GetFirst() const;
    MoxValue* GetNext(MoxValue* value) const;
    // The same walk keeping the pool it stands in, so a step needs no search for the value's
    // pool: Start gives the first live value, Next the one after w's (w's value may have been
    // destroyed since, as with GetNext); value is null at the end.
    struct Walk {
        const Pool* pool; // null in the large blocks
        MoxValue* value;
    };
    Walk Start() const;
    Walk Next(const Walk& w) const;
    // The same walk as one loop, calling f with each live value; f may not free or make values.
    // A broken block ends its pool's walk (reported), as in Next.
    template <typename F>
    void ForEachLive(F&& f) const
    {
        const uint32_t* const sizes = MoxKindSizeTable();
        for (const Pool* pool = mpPools; pool; pool = pool->next) {
            const uint32_t end = pool->usedEnd();
            uint32_t offset = 0;
            while (offset < end) {
                const uint8_t* block = pool->data + offset;
                uint32_t word;
                std::memcpy(&word, block + MoxValue::kHeaderOffset, 4);
                if (word & MoxValue::kAllocatedBit) {
                    f(reinterpret_cast<MoxValue*>(const_cast<uint8_t*>(block)));
                    word = BlockLengthWith(block, sizes);
                } else {
                    word &= ~MoxValue::kAllocatedBit; // a free block's length
                }
                if (word < mnMinimumAllocationSize || word > end - offset) {
                    ReportBrokenBlock();
                    break;
                }
                offset += word;
            }
        }
        for (const LargeHeader* h = mpLargeBlocks; h; h = h->next)
            f(reinterpret_cast<MoxValue*>(reinterpret_cast<uint8_t*>(const_cast<LargeHeader*>(h)) + kLargeHeader));
    }
    // Counts the walk against the live count; reports a mismatch.
    bool VerifyCount() const;
    // Every live value in walk order (count in *count), from the host; FreeSnapshot returns it.
    MoxValue** Snapshot(uint32_t* count) const;
    void FreeSnapshot(MoxValue** values, uint32_t count) const;

private:
    MoxValue* FirstLiveFrom(const Pool* pool, uint32_t offset) const { return LiveFrom(pool, offset).value; }
    Walk LiveFrom(const Pool* pool, uint32_t offset) const;
    MoxValue* FirstLarge() const;
    uint32_t BlockLength(const uint8_t* block) const;
    // BlockLength read in place with the kind size table in hand (an extension object, which
    // records its own size, goes through BlockLength).
    uint32_t BlockLengthWith(const uint8_t* block, const uint32_t* sizes) const
    {
        uint32_t word;
        std::memcpy(&word, block + MoxValue::kHeaderOffset, 4);
        if (!(word & MoxValue::kAllocatedBit))
            return word & ~MoxValue::kAllocatedBit;
        const int32_t kind = int32_t(word) >> MoxValue::kKindShift;
        if (kind == MoxVFT_Extension)
            return BlockLength(block);
        return AlignSize(kind >= 0 && kind < MoxVFT_NumVFTs ? sizes[kind] : 0);
    }
    static void ReportBrokenBlock();
};
