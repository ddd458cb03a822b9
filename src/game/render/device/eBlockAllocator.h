#pragma once
// The block allocator of one buffer pool: carves the pool's elements into blocks, best fit.
// A fixed store of 2,000 nodes is threaded into a free-node list; the blocks (used and free) form a
// list in offset order that tiles the pool. Counts and offsets are in elements of the pool's stride.
// The used blocks are found by offset through a small open-addressing table, and the free blocks
// are filed in bins by size (exact below 16 elements, four bins to each power of two above), so a
// best-fit search reads one or two bins instead of every free block. Neither changes which block
// a request gets.
#include <cstdint>

class eBlockAllocator {
public:
    static constexpr int kMaxNodes = 2000;

    struct Node {
        int16_t next;     // index of the next block in offset order, -1 at the end
        int16_t previous; // index of the previous block, -1 at the start
        int16_t nextInBin; // free blocks: the next and previous free block in the same size bin
        int16_t previousInBin;
        int32_t count;    // elements in the block
        int32_t offset;   // first element of the block
        uint8_t used;
    };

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
            visit(mNodes[i].offset, mNodes[i].count, mNodes[i].used != 0);
    }

private:
    static constexpr int kTableSize = 4096; // power of two, above twice the node count
    static constexpr int kBins = 128;       // 16 exact bins, then four to each power of two

    static int BinOf(int32_t count);
    void BinInsert(int index);
    void BinRemove(int index);
    // Sets a free block's count, moving it to the bin of the new count.
    void SetFreeCount(int index, int32_t count);
    // The free block of the bin with the least count of at least n, the lowest offset on ties.
    int BestInBin(int bin, int32_t n) const;

    int TakeNode();
    void GiveNode(int index);
    void Unlink(int index);
    void TableInsert(int32_t offset, int node);
    int TableFind(int32_t offset) const;
    void TableErase(int32_t offset);

    Node mNodes[kMaxNodes];
    int16_t mTable[kTableSize]; // used blocks by offset: node index, -1 empty
    int mFreeNodes = -1; // head of the free-node list (threaded through `next`)
    int mHead = -1;      // first block in offset order
    int16_t mBinHead[kBins];
    uint64_t mBinsUsed[kBins / 64] = {}; // a bit for each bin holding a free block
    int mNodeCount = 0;  // nodes taken from the store
    uint32_t mStride = 0;
    int32_t mTotal = 0;
};
