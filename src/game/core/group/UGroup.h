#pragma once
// Data groups: a tree of 16-byte little-endian records loaded as one block (or several segments).
//
// Group record: {id, flags, item count, data}; flags bit 1: data is an offset relative to this
// record in 16-byte units; bit 3: items sorted by id; bit 4: child groups sorted by id; bits 5-31:
// the number of child groups. The data holds the child group records followed by the item records.
// Item record: {id, flags, word, data}; flags bit 1: data is a byte offset relative to this item.
//
// Records are addressed by their *position*: the byte distance from the start of the block, the
// segments counted back to back. Relocation turns relative offsets into absolute positions and
// clears bit 1; a position is turned into an address only when it is read, through Block::At, which
// walks the segments and checks the bounds. Positions never change when the block moves, so a block
// relocated once needs nothing more after a move. No address is ever written into the data.
#include <cstddef>
#include <cstdint>

namespace UGroup {

constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kFlagRelative = 1u << 1;
constexpr uint32_t kFlagItemsSorted = 1u << 3;
constexpr uint32_t kFlagChildrenSorted = 1u << 4;
constexpr uint32_t kChildCountShift = 5;
constexpr uint32_t kNone = 0xFFFFFFFFu; // "no record"
constexpr int kMaxSegments = 8;
constexpr int kMaxDepth = 64;

// A decoded copy of one record. For a group `word` is the item count.
struct Record {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t word = 0;
    uint32_t data = 0;

    uint32_t ChildCount() const { return flags >> kChildCountShift; }
    uint32_t ItemCount() const { return word; }
};

struct Segment {
    uint8_t* base = nullptr;
    uint32_t size = 0;
};

// The loaded bytes of a group tree: up to 8 segments, positions running through them in order.
class Block {
public:
    Block() = default;
    Block(uint8_t* base, uint32_t size) { AddSegment(base, size); }

    // False when the table is full, the base is null or the total would pass 4 GB.
    bool AddSegment(uint8_t* base, uint32_t size);
    int SegmentCount() const { return mCount; }
    const Segment& GetSegment(int i) const { return mSegments[i]; }
    uint32_t Size() const { return mTotal; }

    // The address of `length` bytes at `position`, or null when they do not lie inside one segment.
    uint8_t* At(uint32_t position, uint32_t length) const;
    // The address of the byte at `position` (the segment walk), null past the end.
    uint8_t* Address(uint32_t position) const { return At(position, 1); }

    bool ReadRecord(uint32_t position, Record& out) const;
    bool ReadWord(uint32_t position, uint32_t& out) const;
    bool WriteWord(uint32_t position, uint32_t value) const;

    // The mark of a block relocated once, and the address of its first segment at the time.
    bool relocated = false;
    const uint8_t* relocatedAt = nullptr;

private:
    Segment mSegments[kMaxSegments];
    int mCount = 0;
    uint32_t mTotal = 0;
};

// Where a group's data (its child records, then its items) starts: kNone when it has no data or
// the record cannot be read. Accepts relative (bit 1) and relocated data.
uint32_t GroupData(const Block& block, uint32_t group);
// Where an item's payload starts: kNone when the item has null data or cannot be read.
uint32_t ItemData(const Block& block, uint32_t item);

// The first item (FindItem) or child group (FindChild) with `id`: binary search when the group's
// sorted bit is set, else a scan. Absent: the position just past the item (child) list. A group
// without data, or whose records do not lie in the block: kNone.
uint32_t FindItem(const Block& block, uint32_t group, uint32_t id);
uint32_t FindChild(const Block& block, uint32_t group, uint32_t id);
// The position just past the item (child) list, or kNone; what a miss of FindItem (FindChild) gives.
uint32_t ItemsEnd(const Block& block, uint32_t group);
uint32_t ChildrenEnd(const Block& block, uint32_t group);

// Receives the records of a tree walk. Setting a skip flag ends the items (child groups) of the
// group being visited at the next step; each flag is cleared when it is read.
class Processor {
public:
    virtual ~Processor() = default;
    // False ends the visit of this group at once (no items, no children, no OnGroupDone).
    virtual bool OnGroup(const Block& block, uint32_t group) = 0;
    // False ends the visit of this group (its children are skipped, OnGroupDone still runs).
    virtual bool OnItem(const Block& block, uint32_t group, uint32_t item) = 0;
    virtual void OnGroupDone(const Block& block, uint32_t group) = 0;

    bool skipItems = false;
    bool skipChildren = false;
};

// Walks the tree below `group`. False when a record lies outside the block or the tree is deeper
// than kMaxDepth (a message says which); the processor has seen what came before.
bool Visit(const Block& block, uint32_t group, Processor& processor);

// Makes every relative data field below `group` an absolute position and clears its bit 1.
// Fields already absolute are left as they are, so a second pass changes nothing. False, with a
// message, when a record or a group's record range lies outside the block (or crosses a segment
// end), or the tree is too deep or revisits its records; the pass then stops where it was.
bool Relocate(const Block& block, uint32_t group);

} // namespace UGroup

// Relocates the group at `group` of the block made of `segmentCount` segments. A non-zero `delta`
// says the block was relocated before and has moved by delta bytes since; positions do not move
// with the block, so nothing is rewritten then.
bool bRelocateGroup(uint32_t segmentCount, const uint32_t* sizes, uint8_t* const* bases, int64_t delta,
                    uint32_t group);

// A block loaded once and possibly moved later: an unmarked block is relocated as one segment and
// then marked with its address; a marked block keeps its positions and records its new address.
bool RelocateLoadedBlock(UGroup::Block& block, uint32_t group);

namespace CARP {
// The 32-bit word at byte 124 of the payload of the group's "Sect" item; 0 when there is none.
uint32_t GetSectionValue(const UGroup::Block& block, uint32_t group);
} // namespace CARP
