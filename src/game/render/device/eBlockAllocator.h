#pragma once
// The block allocator of one buffer pool: carves the pool's elements into blocks, best fit.
// A fixed store of 2,000 nodes is threaded into a free-node list; the blocks (used and free) form a
// list in offset order that tiles the pool. Counts and offsets are in elements of the pool's stride.
// The used blocks are found by offset through an open-addressing table, and the free blocks
// are filed in bins by size: one bin for each count below 256, so a request's best fit is the
// lowest offset in the first non-empty bin at or above its count, and above that four bins to
// each power of two, searched for the least count. A bin is a list in no order: a block joins it
// at once, and only the bin a request is served from is read. Neither changes which block a
// request gets.
#include <cstdint>

class eBlockAllocator {
public:
    static constexpr int kMaxNodes = 2000;

    // A used block is marked by its bin link: kInUse in nextInBin, so a node is 16 bytes.
    static constexpr int16_t kInUse = -2;

    struct Node {
        int16_t next;     // index of the next block in offset order, -1 at the end
        int16_t previous; // index of the previous block, -1 at the start
        int16_t nextInBin; // free blocks: the next and previous free block in the same size bin
        int16_t previousInBin;
        int32_t count;    // elements in the block
        int32_t offset;   // first element of the block
        bool Used() const { return nextInBin == kInUse; }
    };
    static_assert(sizeof(Node) == 16);

    eBlockAllocator();

    // One free block of byteSize / stride elements at offset 0 (no block when that is 0).
    void Init(uint32_t stride, uint32_t byteSize);

    // The element offset of a new used block of n elements, or -1: the best-fitting free block
    // (smallest count that holds n, the first in offset order on ties; an exact fit ends the
    // search) is taken whole on an exact fit, else split with the used part in front. A split
    // needs a node of the store; with every node taken only an exact fit can still be served.
    // n <= 0 is refused.
    int32_t Allocate(int32_t n);

    // Frees the block starting at `offset` and merges it with free neighbours. False when no used
    // block starts there (an unknown offset or a second release changes nothing).
    bool Release(int32_t offset);

    uint32_t Stride() const { return mStride; }
    int NodeCount() const { return mNodeCount; }
    int32_t TotalElements() const { return mTotal; }

    // Walks the blocks in offset order: visit(offset, count, used). For checks and diagnostics.
    template <class F>
    void ForEachBlock(F&& visit) const
    {
        for (int i = mHead, steps = 0; i >= 0 && steps < kMaxNodes; i = mNodes[i].next, ++steps)
            visit(mNodes[i].offset, mNodes[i].count, mNodes[i].Used());
    }

private:
    // The used-block table's slots: a power of two, eight times the node count (short probe runs),
    // indexed by the top kSlotBits bits of a multiplicative hash of the offset.
    static constexpr int kSlotBits = 14;
    static constexpr int kTableSize = 1 << kSlotBits;
    static uint32_t SlotOf(int32_t offset) { return (static_cast<uint32_t>(offset) * 2654435761u) >> (32 - kSlotBits); }
    static constexpr int kExactBins = 256;  // one count each
    static constexpr int kBins = kExactBins + (30 - 8 + 1) * 4; // then four to each power of two
    static constexpr int kBinWords = (kBins + 63) / 64;

    static int BinOf(int32_t count);
    void BinInsert(int index);
    void BinRemove(int index);
    // Sets a free block's count, moving it to the bin of the new count.
    void SetFreeCount(int index, int32_t count);
    // The free block of the bin with the least count of at least n, the lowest offset on ties.
    int BestInBin(int bin, int32_t n) const;
    // The block of the lowest offset in a non-empty bin.
    int LowestInBin(int bin) const;
    // The first bin from `bin` on that holds a free block, or -1.
    int FirstUsedBin(int bin) const;

    int TakeNode();
    void GiveNode(int index);
    void Unlink(int index);
    void TableInsert(int32_t offset, int node);
    // The table slot holding the used block that starts at `offset`, or -1.
    int TableSlotOf(int32_t offset) const;
    void TableEraseSlot(uint32_t slot);

    Node mNodes[kMaxNodes];
    int16_t mTable[kTableSize]; // used blocks by offset: node index, -1 empty
    int mFreeNodes = -1; // head of the free-node list (threaded through `next`)
    int mHead = -1;      // first block in offset order
    int16_t mBinHead[kBins];
    uint64_t mBinsUsed[kBinWords] = {}; // a bit for each bin holding a free block
    int mNodeCount = 0;  // nodes taken from the store
    uint32_t mStride = 0;
    int32_t mTotal = 0;
};
