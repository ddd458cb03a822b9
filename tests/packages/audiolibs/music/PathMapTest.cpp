/*
 * Builds small music maps in memory with the writer, binds a PathMap to the bytes and checks what
 * its accessors return. The tests share one base spec, which some of them extend or alter before
 * writing, so its counts and indices are assumed throughout. The refusal tests instead patch bytes
 * of a written image and expect Bind to fail. A bound map reads the image in place, so the image
 * must outlive each use of the map.
 */
#include "packages/audiolibs/music/PathMap.h"

#include "formats/music/MusicMapWriter.h"

#include <gtest/gtest.h>

#include <limits>

using raru::PathMap;
using raru::PathNode;

namespace {

// Expected values in the tests are hard-coded from this spec: two nodes, two tracks, four segments
// and four named values. Changing a count or the order of entries here shifts the indices they
// check.
nrtools::MusicMapSpec TwoTrackSpec()
{
    nrtools::MusicMapSpec spec;
    spec.group = 2;
    spec.groupTag = 0x1234;
    nrtools::MusicNodeSpec seg;
    seg.type = 1;
    seg.trackSlot = 1;
    seg.bars = 4;
    seg.beatsPerBar = 3;
    seg.referenceIndex = 0;
    seg.markerValid = true;
    seg.marker = 9;
    seg.remapList = 1;
    seg.branches = {{0, 10, 1}, {20, 30, -1}};
    spec.nodes.push_back(seg);
    nrtools::MusicNodeSpec sel;
    sel.type = 0;
    sel.nodeClass = 33;
    sel.repeat = 17;
    sel.eventId = 0xABCDEF;
    spec.nodes.push_back(sel);
    // Lists are numbered from 1 in a node's remapList: node 0 uses the first list, and 0, as on
    // node 1, means no list.
    spec.remapLists = {{{3, 5}, {5, 7}}, {{1, 0}}};
    spec.events.push_back({0x000101, 100, -3, false, {{0x1, 4, 0, 0, 0, 0, 0x12}}});
    spec.events.push_back({0x020101, 0, 2, true, {}});
    // The duplicate "tempo" at indices 0 and 3 and the empty name at index 1 are deliberate: the
    // named value test needs both.
    spec.named = {{"tempo", 4}, {"", 9}, {"mood", -2}, {"tempo", 6}};
    spec.tracks.push_back({0, 0, 64, {{1, 2, 3, 4}}});
    spec.tracks.push_back({2, 1, 128, {}});
    // Track 0 owns the first two segments and track 1, whose first index is 2, the last two. Only
    // track 0's positions advance, which gives the tracks different peak rates.
    spec.segments = {{100, 1000}, {1100, 500}, {0, 10}, {0, 20}};
    return spec;
}

} // namespace

TEST(PathMap, WriterRoundTripsEveryRecord)
{
    auto image = nrtools::WriteMusicMap(TwoTrackSpec());
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    EXPECT_EQ(map.Group(), 2);
    EXPECT_EQ(map.GroupTag(), 0x1234);
    EXPECT_EQ(map.NodeCount(), 2);
    EXPECT_EQ(map.TrackCount(), 2);
    EXPECT_EQ(map.SegmentCount(), 4);

    PathNode n{};
    ASSERT_TRUE(map.Node(0, &n));
    EXPECT_EQ(n.type, 1);
    EXPECT_EQ(n.trackSlot, 1);
    EXPECT_EQ(n.bars, 4);
    EXPECT_EQ(n.beatsPerBar, 3);
    // The spec never sets a beat unit, so this checks the default that reaches the image.
    EXPECT_EQ(n.beatUnit, 4);
    EXPECT_TRUE(n.markerValid);
    EXPECT_EQ(n.marker, 9);
    EXPECT_EQ(n.remapList, 1);
    ASSERT_EQ(n.branchCount, 2);
    EXPECT_EQ(map.Branch(0, 1).low, 20);
    EXPECT_EQ(map.Branch(0, 1).high, 30);
    EXPECT_EQ(map.Branch(0, 1).target, -1);
    ASSERT_TRUE(map.Node(1, &n));
    EXPECT_EQ(n.type, 0);
    EXPECT_EQ(n.nodeClass, 33);
    EXPECT_EQ(n.repeat, 17);
    EXPECT_EQ(n.eventId, 0xABCDEFu);

    EXPECT_EQ(map.TrackFirstSegment(1), 2u);
    // The spec gives a track no end. Track 0 ends where track 1 starts, at 2, and the last track
    // ends at the segment count, 4.
    EXPECT_EQ(map.TrackSegmentEnd(0), 2u);
    EXPECT_EQ(map.TrackSegmentEnd(1), 4u);
    EXPECT_EQ(map.TrackStreamCount(0), 1);
    EXPECT_EQ(map.TrackHeaderSize(1), 128u);
    // A track index equal to the count yields offset 0 instead of a record.
    EXPECT_EQ(map.TrackRecord(2), 0u);
    raru::PathSegment s{};
    // Segment numbers start at 1 here, while TrackFirstSegment counts from 0: number 2 is the
    // spec's second entry, 0 is invalid and 4 is the last valid number.
    ASSERT_TRUE(map.Segment(2, &s));
    EXPECT_EQ(s.position, 1100u);
    EXPECT_EQ(s.lengthMs, 500u);
    EXPECT_FALSE(map.Segment(0, &s));
    EXPECT_FALSE(map.Segment(5, &s));
}

TEST(PathMap, NodeIndexNIsInvalid)
{
    auto image = nrtools::WriteMusicMap(TwoTrackSpec());
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    PathNode n{};
    // With two nodes, 2 is the first index past the end, the value an off-by-one bound would let
    // through.
    EXPECT_FALSE(map.Node(2, &n));
    EXPECT_FALSE(map.Node(-1, &n));
    EXPECT_FALSE(map.ValidNode(2));
    EXPECT_EQ(map.Remap(2, 3), 3); // an invalid "from" applies no list
}

TEST(PathMap, RemapListChainsItsEntries)
{
    auto image = nrtools::WriteMusicMap(TwoTrackSpec());
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    EXPECT_EQ(map.Remap(0, 3), 7);  // 3 -> 5 -> 7
    EXPECT_EQ(map.Remap(0, 5), 7);
    EXPECT_EQ(map.Remap(0, 1), 1);  // list 2 is not node 0's
    EXPECT_EQ(map.Remap(1, 3), 3);  // list 0: none
    EXPECT_EQ(map.Remap(-1, 3), 3);
}

TEST(PathMap, LaterEventWithSameIdWins)
{
    auto spec = TwoTrackSpec();
    spec.events.push_back({0x000101, 7, 0, false, {}});
    auto image = nrtools::WriteMusicMap(spec);
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    uint32_t offset = 0;
    // Both events with this id match the full mask. The appended one holds 7 and the first holds
    // 100, so the value read shows which was found.
    ASSERT_TRUE(map.FindEvent(0x000101, 0xFFFFFFFF, &offset));
    EXPECT_EQ(map.ReadU32(offset + 4), 7u);
    // A 16-bit query matches 0x020101 (later than the first) on its low half.
    ASSERT_TRUE(map.FindEvent(0x0101, 0xFFFF, &offset));
    EXPECT_EQ(map.ReadU32(offset + 4), 7u);
    ASSERT_TRUE(map.FindEvent(0x020101, 0xFFFFFFFF, &offset));
    // Bit 17 of the word at 0x10 carries the flag that the spec sets to true for this event.
    EXPECT_EQ(map.ReadU32(offset + 0x10) & (1u << 17), 1u << 17);
    EXPECT_FALSE(map.FindEvent(0x030101, 0xFFFFFFFF, &offset));
    // The offset still comes from the last successful lookup, so the failed one must leave it
    // alone. That event has no actions, which makes 20 bytes the size of a bare record.
    EXPECT_EQ(map.EventSize(offset), 20u);
}

TEST(PathMap, NamedValuesFoldTheQuery)
{
    auto spec = TwoTrackSpec();
    // The literal is split because a hex escape takes every hex digit that follows, so "b" would
    // become part of it. The three names added here get indices 4, 5 and 6.
    spec.named.push_back({"a\x7f" "b", 1});
    spec.named.push_back({"a b", 2});
    spec.named.push_back({"a_b", 3});
    auto image = nrtools::WriteMusicMap(spec);
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    // The lookup returns the first of the duplicates, index 0 rather than 3.
    EXPECT_EQ(map.FindNamed("TEMPO"), 0);
    EXPECT_EQ(map.FindNamed("Mood"), 2);
    EXPECT_EQ(map.FindNamed("missing"), -1);
    EXPECT_EQ(map.FindNamed(""), -1); // empty entries never match
    // Only the query is folded. Stored "a_b" at index 6 keeps its underscore, so the folded query
    // misses it and matches the 0x7F name at index 4.
    EXPECT_EQ(map.FindNamed("A_B"), 4); // '_' folds to 0x7F
    // Unlike the lookup, the setter writes every entry with the name and returns how many it
    // wrote: here entries 0 and 3.
    EXPECT_EQ(map.SetNamedByName("TEMPO", 42), 2);
    EXPECT_EQ(map.NamedValue(0), 42);
    EXPECT_EQ(map.NamedValue(3), 42);
    EXPECT_EQ(map.NamedValue(2), -2);
}

TEST(PathMap, PeakRate)
{
    auto image = nrtools::WriteMusicMap(TwoTrackSpec());
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    // The positions 100 and 1100 are 1000 apart and the first segment lasts 1000 ms, so the rate
    // is 128 * 1000 / 1000 = 128.
    EXPECT_EQ(map.PeakRate(0), 128 * 1000 / 1000);
    EXPECT_EQ(map.PeakRate(1), 0); // equal positions
    auto spec = TwoTrackSpec();
    spec.segments[0].lengthMs = 0; // no rate, and no division by zero
    auto image2 = nrtools::WriteMusicMap(spec);
    ASSERT_TRUE(map.Bind(image2.data(), image2.size()));
    EXPECT_EQ(map.PeakRate(0), 0);
}

TEST(PathMap, RefusesWrongMagicOrVersion)
{
    auto good = nrtools::WriteMusicMap(TwoTrackSpec());
    struct Case {
        size_t at;
        uint8_t value;
    } cases[] = {{0, 0x79}, {3, 0x51}, {4, 4}, {5, 2}, {4, 3}};
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so the one changed byte is the only reason to
        // refuse.
        auto image = good;
        image[c.at] = c.value;
        PathMap map;
        EXPECT_FALSE(map.Bind(image.data(), image.size())) << c.at;
    }
}

// Every offset or index that leaves the image refuses the map; no read goes past it.
TEST(PathMap, RefusesEveryTableOrRecordOutsideTheImage)
{
    const auto good = nrtools::WriteMusicMap(TwoTrackSpec());
    PathMap probe;
    auto copy = good;
    ASSERT_TRUE(probe.Bind(copy.data(), copy.size()));
    const uint32_t nodes = probe.ReadU32(0x14), events = probe.ReadU32(0x1C), tracks = probe.ReadU32(0x2C);
    const uint32_t remaps = probe.ReadU32(0x28);

    // Each edit overwrites one field with a value just outside the image, far beyond it, or out of
    // order. For example, a named table 19 bytes before the end cannot hold even one 20-byte
    // value.
    struct Edit {
        const char* what;
        uint32_t at;
        uint32_t value;
        // Bytes to overwrite: a 2-byte field must not spill into its neighbour.
        int width;
    } edits[] = {
        {"node table", 0x14, uint32_t(good.size()), 4},
        {"node count", 0x12, 0x7FFF, 2},
        {"event table", 0x1C, uint32_t(good.size() - 1), 4},
        {"named table", 0x24, uint32_t(good.size() - 19), 4},
        {"track table", 0x2C, 0xFFFFFFF0u, 4},
        {"segment end", 0x38, uint32_t(good.size() + 8), 4},
        {"segment start after end", 0x34, uint32_t(good.size()), 4},
        {"node record", nodes, 0xFFFF, 2},
        {"event record", events + 2, 0xFFFF, 2},
        {"track record", tracks + 4, 0x3FFFFFFF, 4},
        {"track first segment", 4 * probe.ReadU32(tracks), 5, 4},
        {"remap list end", remaps + 4, 0x40000000, 4},
        {"remap list reversed", remaps, 0x1000, 4},
    };
    for (const auto& e : edits) {
        auto image = good;
        // Fields are little-endian: 0x7FFF with width 2 is stored as FF, then 7F.
        for (int i = 0; i < e.width; ++i)
            image[e.at + i] = uint8_t(e.value >> (8 * i));
        PathMap map;
        EXPECT_FALSE(map.Bind(image.data(), image.size())) << e.what;
    }
    // Truncating the image anywhere before its end refuses it.
    for (size_t cut = 0; cut < good.size(); cut += 4) {
        // The bytes past the cut remain in the buffer, so only the size passed to Bind can cause
        // the refusal.
        auto image = good;
        PathMap map;
        EXPECT_FALSE(map.Bind(image.data(), cut)) << cut;
    }
}

// The named values are written in place after registration: a named table that shares a byte
// with the header or any table or record read in place refuses the map.
TEST(PathMap, RefusesNamedValuesOverlappingACheckedSection)
{
    const auto good = nrtools::WriteMusicMap(TwoTrackSpec());
    PathMap probe;
    auto copy = good;
    ASSERT_TRUE(probe.Bind(copy.data(), copy.size()));
    const uint32_t nodes = probe.ReadU32(0x14), events = probe.ReadU32(0x1C), tracks = probe.ReadU32(0x2C);
    const uint32_t remaps = probe.ReadU32(0x28), segments = probe.ReadU32(0x34);
    // Event and track table entries hold record offsets in units of 4 bytes, hence the factor of 4
    // in the targets.
    struct Target {
        const char* what;
        uint32_t offset;
    } targets[] = {
        {"header", 0x0C},
        {"node table", nodes},
        {"node record", probe.NodeOffset(1)},
        {"event table", events},
        {"event record", 4u * probe.ReadU16(events)},
        {"remap table", remaps},
        {"track table", tracks},
        {"track record", 4u * probe.ReadU32(tracks)},
        {"segment table", segments},
    };
    for (const auto& t : targets) {
        auto image = good;
        // One named value whose 20 bytes start 16 bytes before the section (its value on it).
        const uint32_t at = t.offset >= 16 ? t.offset - 16 : 0;
        for (int i = 0; i < 4; ++i)
            image[0x24 + i] = uint8_t(at >> (8 * i));
        // A count of one limits the named table to the single record placed above. For a section
        // at 0x100 it covers 0xF0 to 0x103, so its last four bytes overlap.
        image[0x11] = 1;
        PathMap map;
        EXPECT_FALSE(map.Bind(image.data(), image.size())) << t.what;
    }
}

TEST(PathMap, PeakRateSaturatesBeyondTheIntRange)
{
    auto spec = TwoTrackSpec();
    // A gap of 0xFFFFFF00 in 1 ms exceeds the int maximum even before the factor of 128, so the
    // result must clamp rather than wrap to a small or negative rate.
    spec.segments = {{0, 1}, {0xFFFFFF00u, 1}, {0, 10}, {0, 20}};
    auto image = nrtools::WriteMusicMap(spec);
    PathMap map;
    ASSERT_TRUE(map.Bind(image.data(), image.size()));
    EXPECT_EQ(map.PeakRate(0), std::numeric_limits<int>::max());
}
