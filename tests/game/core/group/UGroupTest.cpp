/*
 * Exercises the UGroup lookups, relocation and visiting on small trees held in memory. Most tests
 * describe a tree as GroupNode values, serialise it with nrtools::WriteGroup and wrap the bytes in
 * a Block; the segment tests fill raw buffers by hand instead. A Block refers to memory owned by
 * the test, so the vectors must stay alive and unresized while it is used. Results are positions,
 * counted from the start of the block across its segments, and not pointers. Relocation turns
 * relative offsets into such positions in place, which lets tests compare the bytes before and
 * after.
 */
#include "game/core/group/UGroup.h"

#include "formats/GroupWriter.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nrtools::GroupItem;
using nrtools::GroupLayout;
using nrtools::GroupNode;
using UGroup::Block;
using UGroup::kNone;

constexpr uint32_t kSect = 0x53656374;

// Without a payload argument the item carries no bytes, which is enough for tests that look only
// at ids and order.
GroupItem Item(uint32_t id, std::vector<uint8_t> payload = {})
{
    GroupItem it;
    it.id = id;
    it.payload = std::move(payload);
    return it;
}

// Collects debug output for as long as it lives. The sink holds a pointer to this object's text,
// and the destructor clears the sink instead of restoring an earlier one, so two captures must not
// overlap.
struct Capture {
    Capture() { host::SetDebugOutputSink([](const char* t, void* u) { static_cast<std::string*>(u)->append(t); }, &text); }
    ~Capture() { host::SetDebugOutputSink(nullptr, nullptr); }
    std::string text;
};

// Root with two children; the first child has items, the second a grandchild.
GroupNode SampleTree()
{
    GroupNode root;
    root.id = 0x524F4F54;
    // The flag is a promise about the order of the items below: ids 5, 7, 7, 9 ascend. The
    // repeated 7 lets a test check that the first of equal ids is found.
    root.flags = UGroup::kFlagItemsSorted;
    root.items = {Item(5, {1, 2, 3, 4}), Item(7), Item(7, {9}), Item(9)};
    GroupNode a;
    a.id = 0x41414141;
    // Descending ids and no sorted flag, so a lookup here cannot rely on order.
    a.items = {Item(3), Item(1)};
    GroupNode b;
    b.id = 0x42424242;
    GroupNode c;
    c.id = 0x43434343;
    c.items = {Item(11)};
    // The braces copy the node, so c must be complete before this line, just as a and b must be
    // before they go into the root.
    b.children = {c};
    root.children = {a, b};
    return root;
}

TEST(UGroup, WriterRoundTripsThroughRelocation)
{
    GroupLayout layout;
    std::vector<uint8_t> bytes = nrtools::WriteGroup(SampleTree(), 0, &layout);
    Block block(bytes.data(), uint32_t(bytes.size()));
    // Lookups work before relocation (relative data) and after it, with the same answers.
    for (int pass = 0; pass < 3; ++pass) {
        // Pass 0 queries the relative data as written. Passes 1 and 2 query relocated data, and
        // each Relocate after the first must succeed and change no answer.
        SCOPED_TRACE(pass);
        EXPECT_EQ(UGroup::FindItem(block, 0, 5), layout.itemPositions[0]);
        EXPECT_EQ(UGroup::ItemData(block, layout.itemPositions[0]), layout.payloadPositions[0]);
        EXPECT_EQ(UGroup::FindChild(block, 0, 0x42424242), layout.groupPositions[2]);
        // Index 6 is the seventh item: the root's four take 0 to 3, those of the first child 4 and
        // 5.
        EXPECT_EQ(UGroup::FindItem(block, layout.groupPositions[3], 11), layout.itemPositions[6]);
        ASSERT_TRUE(UGroup::Relocate(block, 0));
        UGroup::Record r;
        block.ReadRecord(0, r);
        EXPECT_EQ(r.flags & UGroup::kFlagRelative, 0u);
        EXPECT_EQ(r.data, layout.groupPositions[1]); // children start right behind the root
    }
}

TEST(UGroup, FindItemCases)
{
    std::vector<uint8_t> bytes = nrtools::WriteGroup(SampleTree());
    Block block(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(UGroup::Relocate(block, 0));
    // A group's data starts with its child records, 16 bytes each, and its items follow. The root
    // has two children, so its first item lies 32 bytes in.
    const uint32_t items = UGroup::GroupData(block, 0) + 2 * 16;
    const uint32_t end = UGroup::ItemsEnd(block, 0);
    struct Case {
        uint32_t id;
        uint32_t expected;
    } cases[] = {
        {5, items}, {7, items + 16} /* first of the two */, {9, items + 48}, {6, end}, {0, end}, {0xFFFFFFFF, end},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UGroup::FindItem(block, 0, c.id), c.expected) << c.id;
    // A miss in a group that has data gives the end of its items, so callers must compare with
    // ItemsEnd; testing for kNone alone would take a miss for a hit.
    EXPECT_NE(end, kNone);
    // Unsorted items are scanned.
    const uint32_t a = UGroup::FindChild(block, 0, 0x41414141);
    EXPECT_EQ(UGroup::FindItem(block, a, 1), UGroup::GroupData(block, a) + 16);
    // A group without data gives kNone.
    const uint32_t c = UGroup::FindChild(block, UGroup::FindChild(block, 0, 0x42424242), 0x43434343);
    EXPECT_EQ(UGroup::FindItem(block, c, 12), UGroup::ItemsEnd(block, c));
    GroupNode empty;
    std::vector<uint8_t> lone = nrtools::WriteGroup(empty);
    Block loneBlock(lone.data(), uint32_t(lone.size()));
    EXPECT_EQ(UGroup::FindItem(loneBlock, 0, 1), kNone);
    EXPECT_NE(c, kNone);
}

TEST(UGroup, SegmentWalkMapsPositionsAcrossSegments)
{
    std::vector<uint8_t> a(100), b(50);
    Block block;
    ASSERT_TRUE(block.AddSegment(a.data(), 100));
    ASSERT_TRUE(block.AddSegment(b.data(), 50));
    struct Case {
        uint32_t position;
        uint8_t* expected;
    } cases[] = {{0, a.data()}, {99, a.data() + 99}, {100, b.data()}, {120, b.data() + 20}, {149, b.data() + 49},
                 {150, nullptr}, {0xFFFFFFFF, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(block.Address(c.position), c.expected) << c.position;
    // A read that crosses the segment end is refused.
    EXPECT_EQ(block.At(96, 8), nullptr);
}

TEST(UGroup, RelocationAcrossTwoSegments)
{
    // A root record at position 80 of segment A whose items lie at position 112 = B + 12.
    std::vector<uint8_t> a(96, 0), b(64, 0);
    // Stores a word low byte first, whatever the byte order of the host.
    auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + i] = uint8_t(x >> (8 * i));
    };
    put(a, 80, 1);
    put(a, 84, UGroup::kFlagRelative);
    put(a, 88, 2);     // two items
    put(a, 92, 2);     // 2 x 16 bytes ahead: position 112
    put(b, 16, 0x77);  // item 0 at position 112 = B + 16
    put(b, 20, UGroup::kFlagRelative);
    // An item's offset counts bytes from its own record, 112 + 20 = 132, while a group's offset
    // counts 16-byte units, 80 + 2 * 16 = 112.
    put(b, 28, 20);    // payload 20 bytes on: position 132 = B + 36
    put(b, 32, 0x78);
    uint32_t sizes[2] = {96, 64};
    uint8_t* bases[2] = {a.data(), b.data()};
    // The 0 is the delta and 80 the position of the root record, which need not be at the start of
    // the block.
    ASSERT_TRUE(bRelocateGroup(2, sizes, bases, 0, 80));
    Block block;
    block.AddSegment(a.data(), 96);
    block.AddSegment(b.data(), 64);
    EXPECT_EQ(UGroup::GroupData(block, 80), 112u);
    EXPECT_EQ(block.Address(UGroup::GroupData(block, 80)), b.data() + 16);
    EXPECT_EQ(UGroup::FindItem(block, 80, 0x78), 128u);
    EXPECT_EQ(block.Address(UGroup::ItemData(block, 112)), b.data() + 36);
    // Nothing in the data is an address: the stored words are positions below the block size.
    uint32_t word = 0;
    block.ReadWord(92, word);
    EXPECT_EQ(word, 112u);
}

TEST(UGroup, RelocatingALoadedBlockTwiceOrAfterAMoveKeepsPositions)
{
    std::vector<uint8_t> bytes = nrtools::WriteGroup(SampleTree());
    Block block(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(RelocateLoadedBlock(block, 0));
    // A snapshot after the first relocation, against which the later steps are compared byte for
    // byte.
    const std::vector<uint8_t> once = bytes;
    ASSERT_TRUE(RelocateLoadedBlock(block, 0));
    EXPECT_EQ(bytes, once);
    // The block moves: only the recorded address changes.
    std::vector<uint8_t> moved = bytes;
    Block movedBlock(moved.data(), uint32_t(moved.size()));
    // Set by hand to imitate a block that was relocated at its old address and then copied
    // elsewhere. The old address differs from the new base, which is what makes this the moved
    // case.
    movedBlock.relocated = true;
    movedBlock.relocatedAt = bytes.data();
    ASSERT_TRUE(RelocateLoadedBlock(movedBlock, 0));
    EXPECT_EQ(moved, once);
    EXPECT_EQ(movedBlock.relocatedAt, moved.data());
    EXPECT_EQ(UGroup::FindItem(movedBlock, 0, 9), UGroup::FindItem(block, 0, 9));
    // A non-zero delta rewrites nothing either.
    uint32_t size = uint32_t(moved.size());
    uint8_t* base = moved.data();
    ASSERT_TRUE(bRelocateGroup(1, &size, &base, 4096, 0));
    EXPECT_EQ(moved, once);
}

TEST(UGroup, MalformedTreesAreRefusedWithAMessage)
{
    struct Case {
        const char* name;
        uint32_t offset; // byte within the root record to overwrite
        uint32_t value;
    } cases[] = {
        {"data far past the end", 12, 0x10000000},
        {"too many items", 8, 0x00FFFFFF},
        {"too many children", 4, (1000u << 5) | UGroup::kFlagRelative},
        {"data pointing back at itself", 12, 0}, // the root is its own first child: a cycle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = nrtools::WriteGroup(SampleTree());
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
        Block block(bytes.data(), uint32_t(bytes.size()));
        Capture capture;
        EXPECT_FALSE(UGroup::Relocate(block, 0));
        EXPECT_NE(capture.text.find("UGroup:"), std::string::npos);
    }
    std::vector<uint8_t> bytes = nrtools::WriteGroup(SampleTree());
    Block block(bytes.data(), uint32_t(bytes.size()));
    Capture capture;
    // Only 8 bytes remain at this position, too few for a 16-byte record, so the root itself
    // cannot be read.
    EXPECT_FALSE(UGroup::Relocate(block, uint32_t(bytes.size()) - 8));
}

// Writes the visit down as a string: G and D with the low byte of the group id, i with the full
// item id. The id fields choose where the visit is cut short; 0 switches a choice off, since no id
// in the sample tree is 0.
class Recorder : public UGroup::Processor {
public:
    bool OnGroup(const Block& b, uint32_t g) override
    {
        UGroup::Record r;
        b.ReadRecord(g, r);
        log += "G" + std::to_string(r.id & 0xFF);
        // Refusing a group drops its items, its children and its OnGroupDone call, yet its
        // siblings and parent carry on: the refused 66 leaves G66 without a D66.
        return r.id != refuseGroup;
    }
    bool OnItem(const Block& b, uint32_t, uint32_t item) override
    {
        UGroup::Record r;
        b.ReadRecord(item, r);
        log += "i" + std::to_string(r.id);
        if (r.id == skipItemsAfter)
            skipItems = true;
        if (r.id == skipChildrenAt)
            skipChildren = true;
        // Answering false ends the items and also skips the group's children, but OnGroupDone
        // still runs, hence G84i5i7D84.
        return r.id != stopAt;
    }
    void OnGroupDone(const Block& b, uint32_t g) override
    {
        UGroup::Record r;
        b.ReadRecord(g, r);
        log += "D" + std::to_string(r.id & 0xFF);
    }
    std::string log;
    uint32_t refuseGroup = 0, stopAt = 0, skipItemsAfter = 0, skipChildrenAt = 0;
};

TEST(UGroup, VisitOrderAndItsStops)
{
    std::vector<uint8_t> bytes = nrtools::WriteGroup(SampleTree());
    Block block(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(UGroup::Relocate(block, 0));
    // Ids: root 'T' (84), A (65) with items 3,1; B (66) with child C (67) holding 11.
    struct Case {
        const char* name;
        Recorder setup;
        const char* expected;
    };
    auto make = [](uint32_t refuse, uint32_t stop, uint32_t skipItems, uint32_t skipChildren) {
        Recorder r;
        r.refuseGroup = refuse;
        r.stopAt = stop;
        r.skipItemsAfter = skipItems;
        r.skipChildrenAt = skipChildren;
        return r;
    };
    Case cases[] = {
        {"full walk", make(0, 0, 0, 0), "G84i5i7i7i9G65i3i1D65G66G67i11D67D66D84"},
        {"group refused", make(0x42424242, 0, 0, 0), "G84i5i7i7i9G65i3i1D65G66D84"},
        {"item answers false", make(0, 7, 0, 0), "G84i5i7D84"},
        {"skip remaining items", make(0, 0, 5, 0), "G84i5G65i3i1D65G66G67i11D67D66D84"},
        {"skip remaining children", make(0, 0, 0, 9), "G84i5i7i7i9D84"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Visit returns true even when a callback refuses or stops, so the result does not tell
        // whether the walk was complete.
        EXPECT_TRUE(UGroup::Visit(block, 0, c.setup));
        EXPECT_EQ(c.setup.log, c.expected);
        EXPECT_FALSE(c.setup.skipChildren); // one-shot flags are cleared when read
    }
}

TEST(UGroup, SectionValueOfACarpPack)
{
    // The value is read from the last four of these 128 bytes, low byte first: 78 56 34 12 gives
    // 0x12345678.
    std::vector<uint8_t> payload(128, 0);
    payload[124] = 0x78;
    payload[125] = 0x56;
    payload[126] = 0x34;
    payload[127] = 0x12;
    GroupNode root;
    root.flags = UGroup::kFlagItemsSorted;
    // The sorted flag requires this order: 0x41414141 is below kSect.
    root.items = {Item(0x41414141, {1}), Item(kSect, payload)};
    std::vector<uint8_t> bytes = nrtools::WriteGroup(root);
    Block block(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(RelocateLoadedBlock(block, 0));
    EXPECT_EQ(CARP::GetSectionValue(block, 0), 0x12345678u);
    // No "Sect" item, or one whose payload is too short: 0.
    root.items = {Item(0x41414141, {1})};
    // Assigning to bytes may replace its storage, so a new Block is built each time and the
    // earlier one must not be used again.
    bytes = nrtools::WriteGroup(root);
    Block none(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(CARP::GetSectionValue(none, 0), 0u);
    // Filled with ones so that a read inside the short payload would give a non-zero value and
    // fail the check.
    root.items = {Item(kSect, std::vector<uint8_t>(16, 1))};
    bytes = nrtools::WriteGroup(root);
    Block shortBlock(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(CARP::GetSectionValue(shortBlock, 0), 0u);
}

} // namespace
