/*
 * Searches, visits and relocates trees of fixed-size records held in a Block, which joins memory
 * segments into one run of 32-bit positions. Positions rather than pointers pass between the
 * functions, and Block::At turns them into addresses. Lists finds a group's children and items for
 * lookups and walks alike. Relocation rewrites relative data words as block positions and clears
 * their flag; GroupData and ItemData accept both forms, so lookups work before or after it.
 */
#include "game/core/group/UGroup.h"

#include "host/DebugOutput.h"
#include "packages/byteio/ByteReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace UGroup {
namespace {

// The attribute lets the compiler check each call's arguments against its format.
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Message(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::DebugOutput(text);
}

// Storing byte by byte makes the result independent of the host's byte order and of p's alignment:
// 0x53656374 becomes 74 63 65 53.
void StoreLE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The record range [first, first + count * 16) of a group's children or items.
struct Range {
    uint32_t first = kNone;
    uint32_t count = 0;
};

// The children and the items of `group`; false when the group has no data or its records do not
// lie inside one segment of the block.
bool Lists(const Block& block, uint32_t group, Range& children, Range& items)
{
    Record g;
    if (!block.ReadRecord(group, g))
        return false;
    const uint32_t data = GroupData(block, group);
    if (data == kNone)
        return false;
    // Summed in 64 bits so that large counts cannot wrap before the size test. A total of zero
    // skips the At test, so an empty group passes with any data position.
    const uint64_t total = (uint64_t(g.ChildCount()) + g.ItemCount()) * kRecordSize;
    if (total > block.Size() || (total != 0 && block.At(data, uint32_t(total)) == nullptr))
        return false;
    children = {data, g.ChildCount()};
    // Items follow the children directly: with data at 64 and 2 children, the items start at 64 +
    // 2 * 16 = 96.
    items = {uint32_t(data + uint64_t(g.ChildCount()) * kRecordSize), g.ItemCount()};
    return true;
}

// Returns the position of the first match, or the end of the range when the id is absent, so
// callers must compare the result with the end before reading a record there.
uint32_t Find(const Block& block, const Range& range, bool sorted, uint32_t id)
{
    auto idAt = [&](uint32_t i) {
        uint32_t v = 0;
        block.ReadWord(range.first + i * kRecordSize, v);
        return v;
    };
    if (!sorted) {
        for (uint32_t i = 0; i < range.count; ++i)
            if (idAt(i) == id)
                return range.first + i * kRecordSize;
        return range.first + range.count * kRecordSize;
    }
    // Lower bound: the first record whose id is not below `id`, which is the first of a run.
    uint32_t lo = 0, hi = range.count;
    // Ids before lo are below `id`, those from hi on are not. For ids 3, 5, 5, 9 and id 5, hi goes
    // 4, 2, 1, then lo becomes 1: the first 5.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (idAt(mid) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < range.count && idAt(lo) == id)
        return range.first + lo * kRecordSize;
    return range.first + range.count * kRecordSize;
}

// Passed by reference through the recursion, so the whole tree draws on one budget rather than
// each branch having its own.
struct Walk {
    const Block& block;
    uint64_t budget; // group visits left: a sound tree visits each record once
};

// False means a broken tree, not a processor's wish to stop. When OnItem returns false, the
// remaining items and the children are skipped, but OnGroupDone still runs and the walk goes on
// with the next sibling.
bool VisitGroup(Walk& walk, uint32_t group, Processor& processor, int depth)
{
    if (depth > kMaxDepth || walk.budget == 0) {
        Message("UGroup: tree below position %u is too deep or revisits its records\n", group);
        return false;
    }
    --walk.budget;
    Record g;
    if (!walk.block.ReadRecord(group, g)) {
        Message("UGroup: group record at position %u lies outside the block\n", group);
        return false;
    }
    // Refusing a group skips its whole subtree, and OnGroupDone is not called for it.
    if (!processor.OnGroup(walk.block, group))
        return true;
    Range children, items;
    const bool hasLists = Lists(walk.block, group, children, items);
    // A group with counts but no data is treated as empty; only lists that point outside the block
    // are an error.
    if (!hasLists && (g.ChildCount() != 0 || g.ItemCount() != 0) && GroupData(walk.block, group) != kNone) {
        Message("UGroup: records of group at position %u lie outside the block\n", group);
        return false;
    }
    bool go = true;
    if (hasLists) {
        for (uint32_t i = 0; i < items.count; ++i) {
            // Tested before each item, so setting it in OnGroup skips them all and setting it in
            // OnItem skips the rest. The children are still visited.
            if (processor.skipItems) {
                processor.skipItems = false;
                break;
            }
            if (!processor.OnItem(walk.block, group, items.first + i * kRecordSize)) {
                go = false;
                break;
            }
        }
        for (uint32_t i = 0; go && i < children.count; ++i) {
            if (processor.skipChildren) {
                processor.skipChildren = false;
                break;
            }
            // A broken subtree ends the walk at once, without OnGroupDone for the groups above it.
            if (!VisitGroup(walk, children.first + i * kRecordSize, processor, depth + 1))
                return false;
        }
    }
    processor.OnGroupDone(walk.block, group);
    return true;
}

// Works from the top down and writes as it goes, so a failure leaves the records done so far
// changed. The cleared flag marks those, and a repeated run does not add their offsets twice.
bool RelocateGroup(Walk& walk, uint32_t group, int depth)
{
    if (depth > kMaxDepth || walk.budget == 0) {
        Message("UGroup: tree below position %u is too deep or revisits its records\n", group);
        return false;
    }
    --walk.budget;
    const Block& block = walk.block;
    Record g;
    if (!block.ReadRecord(group, g)) {
        Message("UGroup: group record at position %u lies outside the block\n", group);
        return false;
    }
    if (g.flags & kFlagRelative) {
        // A group's relative data counts records, not bytes: a group at 32 with data 3 gets 32 + 3
        // * 16 = 80.
        block.WriteWord(group + 12, uint32_t(group + uint64_t(g.data) * kRecordSize));
        block.WriteWord(group + 4, g.flags & ~kFlagRelative);
    }
    // Must come before Lists, which returns false for an empty group without data.
    if (g.ChildCount() == 0 && g.ItemCount() == 0)
        return true;
    Range children, items;
    if (!Lists(block, group, children, items)) {
        Message("UGroup: records of group at position %u lie outside the block\n", group);
        return false;
    }
    for (uint32_t i = 0; i < children.count; ++i)
        if (!RelocateGroup(walk, children.first + i * kRecordSize, depth + 1))
            return false;
    for (uint32_t i = 0; i < items.count; ++i) {
        const uint32_t item = items.first + i * kRecordSize;
        Record it;
        block.ReadRecord(item, it);
        if (it.flags & kFlagRelative) {
            // An item's relative data counts bytes, unlike a group's: an item at 96 with data 40
            // gets 136.
            block.WriteWord(item + 12, item + it.data);
            block.WriteWord(item + 4, it.flags & ~kFlagRelative);
        }
    }
    return true;
}

} // namespace

// Call order fixes the positions: each segment starts where the previous one ended. Only the
// pointer is kept, so the memory must outlive the block's use. The cap on the total keeps
// positions within 32 bits.
bool Block::AddSegment(uint8_t* base, uint32_t size)
{
    if (mCount >= kMaxSegments || base == nullptr || uint64_t(mTotal) + size > 0xFFFFFFFFull)
        return false;
    mSegments[mCount++] = {base, size};
    mTotal += size;
    return true;
}

// The range must lie in one segment. With segments of 64 and 32 bytes, position 70 is offset 6 of
// the second, while 8 bytes from position 60 give null because they cross the boundary.
uint8_t* Block::At(uint32_t position, uint32_t length) const
{
    uint64_t p = position;
    for (int i = 0; i < mCount; ++i) {
        if (p < mSegments[i].size) {
            if (p + length > mSegments[i].size)
                return nullptr;
            return mSegments[i].base + p;
        }
        p -= mSegments[i].size;
    }
    return nullptr;
}

bool Block::ReadRecord(uint32_t position, Record& out) const
{
    byteio::ByteReader r(At(position, kRecordSize), kRecordSize);
    if (!r.Has(0, kRecordSize))
        return false;
    out.id = r.U32(0);
    out.flags = r.U32(4);
    out.word = r.U32(8);
    out.data = r.U32(12);
    return true;
}

bool Block::ReadWord(uint32_t position, uint32_t& out) const
{
    byteio::ByteReader r(At(position, 4), 4);
    if (!r.Has(0, 4))
        return false;
    out = r.U32(0);
    return true;
}

// Const because the block only describes the memory: the bytes change, the block does not.
bool Block::WriteWord(uint32_t position, uint32_t value) const
{
    uint8_t* p = At(position, 4);
    if (p == nullptr)
        return false;
    StoreLE(p, value);
    return true;
}

// Zero means no data only in the absolute form; a relative zero gives the group's own position.
uint32_t GroupData(const Block& block, uint32_t group)
{
    Record g;
    if (!block.ReadRecord(group, g))
        return kNone;
    if (g.flags & kFlagRelative)
        return uint32_t(group + uint64_t(g.data) * kRecordSize);
    return g.data == 0 ? kNone : g.data;
}

uint32_t ItemData(const Block& block, uint32_t item)
{
    Record it;
    if (!block.ReadRecord(item, it))
        return kNone;
    if (it.flags & kFlagRelative)
        return item + it.data;
    return it.data == 0 ? kNone : it.data;
}

// Three outcomes: kNone when the group cannot be read or has no lists, ItemsEnd when the id is
// absent, otherwise the item's position.
uint32_t FindItem(const Block& block, uint32_t group, uint32_t id)
{
    Range children, items;
    Record g;
    if (!block.ReadRecord(group, g) || !Lists(block, group, children, items))
        return kNone;
    return Find(block, items, (g.flags & kFlagItemsSorted) != 0, id);
}

uint32_t FindChild(const Block& block, uint32_t group, uint32_t id)
{
    Range children, items;
    Record g;
    if (!block.ReadRecord(group, g) || !Lists(block, group, children, items))
        return kNone;
    return Find(block, children, (g.flags & kFlagChildrenSorted) != 0, id);
}

uint32_t ItemsEnd(const Block& block, uint32_t group)
{
    Range children, items;
    if (!Lists(block, group, children, items))
        return kNone;
    return items.first + items.count * kRecordSize;
}

// This is also where the items start, so an absent child's result from FindChild may be the
// position of a real item record.
uint32_t ChildrenEnd(const Block& block, uint32_t group)
{
    Range children, items;
    if (!Lists(block, group, children, items))
        return kNone;
    return children.first + children.count * kRecordSize;
}

bool Visit(const Block& block, uint32_t group, Processor& processor)
{
    // One visit for each record that fits in the block, plus one: 160 bytes allow 11. A tree that
    // loops back on itself therefore ends with false.
    Walk walk{block, block.Size() / kRecordSize + 1};
    return VisitGroup(walk, group, processor, 0);
}

bool Relocate(const Block& block, uint32_t group)
{
    Walk walk{block, block.Size() / kRecordSize + 1};
    return RelocateGroup(walk, group, 0);
}

} // namespace UGroup

bool bRelocateGroup(uint32_t segmentCount, const uint32_t* sizes, uint8_t* const* bases, int64_t delta,
                    uint32_t group)
{
    if (delta != 0)
        return true; // positions are the same wherever the block lies
    UGroup::Block block;
    for (uint32_t i = 0; i < segmentCount; ++i)
        if (!block.AddSegment(bases[i], sizes[i]))
            return false;
    return UGroup::Relocate(block, group);
}

// The walk runs once per block; later calls only note the current base address. A failed walk
// leaves `relocated` unset, so the next call tries again.
bool RelocateLoadedBlock(UGroup::Block& block, uint32_t group)
{
    if (block.SegmentCount() == 0)
        return false;
    const uint8_t* here = block.GetSegment(0).base;
    if (block.relocated) {
        block.relocatedAt = here;
        return true;
    }
    if (!UGroup::Relocate(block, group))
        return false;
    block.relocated = true;
    block.relocatedAt = here;
    return true;
}

namespace CARP {

// Zero also stands for a missing item, absent data or a payload that does not fit, so callers
// cannot tell these from a stored zero.
uint32_t GetSectionValue(const UGroup::Block& block, uint32_t group)
{
    constexpr uint32_t kSect = 0x53656374; // "Sect"
    const uint32_t item = UGroup::FindItem(block, group, kSect);
    if (item == UGroup::kNone || item == UGroup::ItemsEnd(block, group))
        return 0;
    const uint32_t payload = UGroup::ItemData(block, item);
    uint32_t value = 0;
    // The value is the last word of a 128-byte payload, bytes 124 to 127. The 64-bit sum keeps a
    // payload position near the 32-bit limit from wrapping past the test.
    if (payload == UGroup::kNone || uint64_t(payload) + 128u > block.Size() ||
        !block.ReadWord(payload + 124u, value))
        return 0;
    return value;
}

} // namespace CARP
