/*
 * Hands out runs of elements by best fit and takes them back, keeping one array of nodes linked in
 * several ways at once. Allocate picks a free block through the size bins, then takes it whole or
 * splits it; Release finds the block through the offset table and merges it with free neighbours.
 * A block is either filed in a bin or entered in the table, and both paths move it between the
 * two. Bins are chosen from a node's count and table slots from its offset, so a node has to leave
 * either structure before those values change or are cleared.
 */
#include "game/render/device/eBlockAllocator.h"

eBlockAllocator::eBlockAllocator()
{
    Init(0, 0);
}

// Forgets every earlier block, so offsets handed out before the call no longer count as used. With
// stride 16 and byteSize 16000 the pool becomes one free block of 1000 elements.
void eBlockAllocator::Init(uint32_t stride, uint32_t byteSize)
{
    mStride = stride;
    for (int i = 0; i < kMaxNodes; ++i)
        mNodes[i] = Node{static_cast<int16_t>(i + 1 < kMaxNodes ? i + 1 : -1), -1, -1, -1, 0, 0};
    for (int16_t& t : mTable)
        t = -1;
    for (int16_t& b : mBinHead)
        b = -1;
    for (uint64_t& w : mBinsUsed)
        w = 0;
    mFreeNodes = 0;
    mHead = -1;
    mNodeCount = 0;
    mTotal = stride ? static_cast<int32_t>(byteSize / stride) : 0;
    if (mTotal > 0) {
        const int n = TakeNode();
        mNodes[n] = Node{-1, -1, -1, -1, mTotal, 0};
        mHead = n;
        BinInsert(n);
    }
}

int eBlockAllocator::TakeNode()
{
    if (mFreeNodes < 0)
        return -1;
    const int n = mFreeNodes;
    mFreeNodes = mNodes[n].next;
    ++mNodeCount;
    return n;
}

void eBlockAllocator::GiveNode(int index)
{
    // Clears count and offset too, so the node must already be out of its bin and the table.
    mNodes[index] = Node{static_cast<int16_t>(mFreeNodes), -1, -1, -1, 0, 0};
    mFreeNodes = index;
    --mNodeCount;
}

// Leaves the node's own links as they were; only its neighbours and the list head change.
void eBlockAllocator::Unlink(int index)
{
    Node& n = mNodes[index];
    if (n.previous >= 0)
        mNodes[n.previous].next = n.next;
    else
        mHead = n.next;
    if (n.next >= 0)
        mNodes[n.next].previous = n.previous;
}

int eBlockAllocator::BinOf(int32_t count)
{
    if (count < kExactBins)
        return count < 0 ? 0 : count;
    // From 256 up, the top set bit picks the power of two and the two bits below it the quarter.
    // 300 gives log 8 and quarter 0, bin 256 (counts 256 to 319); 1000 gives log 9 and quarter 3,
    // bin 263.
    const int log = 31 - __builtin_clz(static_cast<uint32_t>(count)); // 8 to 30
    return kExactBins + (log - 8) * 4 + ((count >> (log - 2)) & 3);
}

void eBlockAllocator::BinInsert(int index)
{
    Node& n = mNodes[index];
    const int bin = BinOf(n.count);
    n.previousInBin = -1;
    n.nextInBin = mBinHead[bin];
    if (n.nextInBin >= 0)
        mNodes[n.nextInBin].previousInBin = static_cast<int16_t>(index);
    mBinHead[bin] = static_cast<int16_t>(index);
    mBinsUsed[bin / 64] |= uint64_t(1) << (bin % 64);
}

void eBlockAllocator::BinRemove(int index)
{
    Node& n = mNodes[index];
    const int bin = BinOf(n.count);
    if (n.previousInBin >= 0)
        mNodes[n.previousInBin].nextInBin = n.nextInBin;
    else
        mBinHead[bin] = n.nextInBin;
    if (n.nextInBin >= 0)
        mNodes[n.nextInBin].previousInBin = n.previousInBin;
    n.nextInBin = n.previousInBin = -1;
    // The bit must go with the last block, since LowestInBin indexes with the bin's head
    // unchecked.
    if (mBinHead[bin] < 0)
        mBinsUsed[bin / 64] &= ~(uint64_t(1) << (bin % 64));
}

void eBlockAllocator::SetFreeCount(int index, int32_t count)
{
    const int bin = BinOf(count);
    if (bin >= kExactBins && bin == BinOf(mNodes[index].count)) {
        // The wide bins keep no order: the block stays where it is.
        mNodes[index].count = count;
        return;
    }
    // Removal comes before the new count is stored, because BinRemove works out the old bin from
    // the count.
    BinRemove(index);
    mNodes[index].count = count;
    BinInsert(index);
}

int eBlockAllocator::BestInBin(int bin, int32_t n) const
{
    int best = -1;
    for (int i = mBinHead[bin], steps = 0; i >= 0 && steps < kMaxNodes; i = mNodes[i].nextInBin, ++steps) {
        const Node& b = mNodes[i];
        // A wide bin covers a range of counts, so some of its blocks can be too small: 260 and 300
        // share bin 256.
        if (b.count < n)
            continue;
        if (best < 0 || b.count < mNodes[best].count ||
            (b.count == mNodes[best].count && b.offset < mNodes[best].offset))
            best = i;
    }
    return best;
}

int eBlockAllocator::LowestInBin(int bin) const
{
    int best = mBinHead[bin];
    int32_t lowest = mNodes[best].offset;
    for (int i = mNodes[best].nextInBin, steps = 0; i >= 0 && steps < kMaxNodes; i = mNodes[i].nextInBin, ++steps) {
        if (mNodes[i].offset < lowest) {
            lowest = mNodes[i].offset;
            best = i;
        }
    }
    return best;
}

int eBlockAllocator::FirstUsedBin(int bin) const
{
    for (int word = bin / 64; word < kBinWords; ++word) {
        // The first word is masked to drop the bins below the start: for bin 70, word 1 loses its
        // lowest 6 bits.
        const uint64_t bits = mBinsUsed[word] & (word == bin / 64 ? ~uint64_t(0) << (bin % 64) : ~uint64_t(0));
        if (bits)
            return word * 64 + __builtin_ctzll(bits);
    }
    return -1;
}

void eBlockAllocator::TableInsert(int32_t offset, int node)
{
    uint32_t s = SlotOf(offset);
    // Linear probing finds a gap because at most 2,000 nodes can occupy the 16,384 slots.
    while (mTable[s] >= 0)
        s = (s + 1) & (kTableSize - 1);
    mTable[s] = static_cast<int16_t>(node);
}

int eBlockAllocator::TableSlotOf(int32_t offset) const
{
    for (uint32_t s = SlotOf(offset), probes = 0; probes < uint32_t(kTableSize); s = (s + 1) & (kTableSize - 1), ++probes) {
        const int n = mTable[s];
        if (n < 0)
            return -1;
        if (mNodes[n].offset == offset)
            return static_cast<int>(s);
    }
    return -1;
}

void eBlockAllocator::TableEraseSlot(uint32_t s)
{
    // Backward-shift deletion keeps every probe sequence unbroken.
    uint32_t hole = s;
    for (uint32_t j = (hole + 1) & (kTableSize - 1); mTable[j] >= 0; j = (j + 1) & (kTableSize - 1)) {
        const uint32_t home = SlotOf(mNodes[mTable[j]].offset);
        // True when the entry's home slot lies after the hole and up to j, counting round the
        // table's end; such an entry is still reachable and stays. With the hole at 5 and j at 7,
        // home 6 stays, while home 5 moves back into the hole.
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            mTable[hole] = mTable[j];
            hole = j;
        }
    }
    mTable[hole] = -1;
}

int32_t eBlockAllocator::Allocate(int32_t n)
{
    if (n <= 0 || mHead < 0)
        return -1;
    // The smallest count that holds n, the lowest offset on ties. Below the wide bins that is the
    // lowest offset of the first non-empty bin from n's own (its blocks all have one count); a
    // wide bin is searched for the least count: n's own bin if any block there holds n, else the
    // next bin holding blocks (every count there is larger than any of n's bin).
    const int home = BinOf(n);
    int best = -1;
    if (home < kExactBins) {
        const int bin = FirstUsedBin(home);
        if (bin >= 0)
            best = bin < kExactBins ? LowestInBin(bin) : BestInBin(bin, n);
    } else {
        best = BestInBin(home, n);
        if (best < 0 && home + 1 < kBins) {
            const int bin = FirstUsedBin(home + 1);
            if (bin >= 0)
                best = BestInBin(bin, n);
        }
    }
    if (best < 0)
        return -1;
    Node& block = mNodes[best];
    if (block.count == n) {
        BinRemove(best);
        // Marked after BinRemove, which resets this link to -1.
        block.nextInBin = kInUse;
        TableInsert(block.offset, best);
        return block.offset;
    }
    // The node is taken before any link changes, so a failure here leaves the blocks as they were.
    const int fresh = TakeNode();
    if (fresh < 0)
        return -1;
    Node& used = mNodes[fresh];
    // The new node becomes the front part and the old one keeps the rest. Allocating 300 from a
    // free block of 1000 at offset 0 returns 0 and leaves 700 free at offset 300, moved from bin
    // 263 to bin 261.
    used = Node{static_cast<int16_t>(best), block.previous, kInUse, -1, n, block.offset};
    if (block.previous >= 0)
        mNodes[block.previous].next = static_cast<int16_t>(fresh);
    else
        mHead = fresh;
    block.previous = static_cast<int16_t>(fresh);
    block.offset += n;
    SetFreeCount(best, block.count - n);
    TableInsert(used.offset, fresh);
    return used.offset;
}

bool eBlockAllocator::Release(int32_t offset)
{
    const int slot = TableSlotOf(offset);
    if (slot < 0)
        return false;
    int i = mTable[slot];
    if (!mNodes[i].Used())
        return false;
    // Erased while the node still holds its offset, as the shift rehashes entries from their
    // nodes.
    TableEraseSlot(static_cast<uint32_t>(slot));
    mNodes[i].nextInBin = -1; // free from here on; it joins a bin or the store below
    // Both neighbours are read now, because GiveNode overwrites this node's links. One merge on
    // each side is enough, since free blocks never sit next to each other between calls.
    const int prev = mNodes[i].previous;
    const int next = mNodes[i].next;
    const bool prevFree = prev >= 0 && !mNodes[prev].Used();
    const bool nextFree = next >= 0 && !mNodes[next].Used();
    if (prevFree) {
        // Merge into the free predecessor: it grows, this node goes back to the store.
        SetFreeCount(prev, mNodes[prev].count + mNodes[i].count);
        Unlink(i);
        GiveNode(i);
        // The grown predecessor stands in for the released block, so a free successor joins it as
        // well: free 300, released 100 and free 600 end as one block of 1000, with two nodes given
        // back.
        i = prev;
    } else {
        BinInsert(i);
    }
    if (nextFree) {
        // Absorb the free successor.
        SetFreeCount(i, mNodes[i].count + mNodes[next].count);
        // The successor leaves its bin while its count is intact; GiveNode would zero it.
        BinRemove(next);
        Unlink(next);
        GiveNode(next);
    }
    return true;
}
