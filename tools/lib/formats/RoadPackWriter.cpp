/*
 * Serialises a road pack as a tree of tagged groups: a root holding the grid description, an
 * optional road network and a section item. The network's tables are built as separate byte
 * buffers and then moved into items, so the order they are computed in can differ from the order
 * they are stored in. Lengths, handles and lanes are quantised to fixed-point fields by the small
 * public helpers. GridCityPack generates a regular street grid that can be passed to the same
 * writers.
 */
#include "formats/RoadPackWriter.h"

#include "formats/ChunkWriter.h"
#include "formats/GroupWriter.h"
#include "formats/WorldChunkWriter.h"

#include <algorithm>
#include <cmath>

namespace nrtools {
namespace {

constexpr uint32_t kRoadPackChunk = 0x3B800;
constexpr uint32_t kItemsSorted = 1u << 3;
constexpr uint32_t kChildrenSorted = 1u << 4;

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

GroupItem Item(uint32_t id, std::vector<uint8_t> payload)
{
    GroupItem item;
    item.id = id;
    item.payload = std::move(payload);
    return item;
}

// The straight distance between the end nodes, ignoring the handles. A node index out of range
// gives 0 instead of a read past the list.
float ChordLength(const RoadPack& pack, const RoadPackSegment& s)
{
    if (s.node0 >= pack.nodes.size() || s.node1 >= pack.nodes.size())
        return 0.0f;
    const RoadPackNode& a = pack.nodes[s.node0];
    const RoadPackNode& b = pack.nodes[s.node1];
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

uint16_t RoadSegmentLengthUnits(float metres)
{
    // Maps 0 to 1000 metres onto the full 16 bits, so 200 m becomes 13107. Clamping comes before
    // the cast because converting an out-of-range float to an integer is undefined.
    const float units = std::round(metres * (65535.0f / 1000.0f));
    return uint16_t(std::clamp(units, 0.0f, 65535.0f));
}

void RoadHandleBytes(const float handle[3], uint16_t* lengthUnits, int8_t dir[3])
{
    // The vector is split into a length, with 500 as full scale, and a direction scaled to 127.
    // {60, 0, 80} has length 100, stored as 13107, and direction {76, 0, 102}.
    const float length = std::sqrt(handle[0] * handle[0] + handle[1] * handle[1] + handle[2] * handle[2]);
    *lengthUnits = uint16_t(std::clamp(std::round(length * (65535.0f / 500.0f)), 0.0f, 65535.0f));
    for (int i = 0; i < 3; ++i)
        dir[i] = length > 0.0f ? int8_t(std::clamp(std::round(handle[i] / length * 127.0f), -127.0f, 127.0f)) : 0;
}

uint32_t RoadLaneWord(const RoadPackLane& lane)
{
    // Width and offset become signed 14-bit fields in which 8191 stands for 100. A width of 3.5
    // gives 287; an offset of -1.75 gives -143, stored as 16241. The masks keep only the low bits,
    // so larger magnitudes would wrap.
    const int32_t w = int32_t(std::lround(lane.width * (8191.0f / 100.0f)));
    const int32_t o = int32_t(std::lround(lane.offset * (8191.0f / 100.0f)));
    return (uint32_t(lane.type) & 0xFu) | ((uint32_t(w) & 0x3FFFu) << 4) | ((uint32_t(o) & 0x3FFFu) << 18);
}

std::vector<uint8_t> WriteRoadPackPayload(const RoadPack& pack)
{
    GroupNode root;
    root.flags = kChildrenSorted;

    // World grid description and section entries; the group's items are written in tag order.
    GroupNode grid = GridDescriptionGroup(pack.grid);
    // Adds to the flags GridDescriptionGroup may have set, where the groups built here assign
    // theirs.
    grid.flags |= kItemsSorted;
    root.children.push_back(std::move(grid));

    if (pack.withNetwork) {
        GroupNode net;
        net.id = 0x524E6770; // RNgp
        net.flags = kItemsSorted;
        std::vector<uint8_t> header;
        Put16(header, uint16_t(pack.profiles.size()));
        Put16(header, uint16_t(pack.nodes.size()));
        Put16(header, uint16_t(pack.segments.size()));
        Put16(header, 0);
        Put16(header, uint16_t(pack.roads.size()));

        std::vector<uint8_t> nodes;
        for (size_t i = 0; i < pack.nodes.size(); ++i) {
            const RoadPackNode& n = pack.nodes[i];
            PutLEFloat(nodes, n.x);
            PutLEFloat(nodes, n.y);
            PutLEFloat(nodes, n.z);
            Put16(nodes, uint16_t(i));
            Put16(nodes, uint16_t(n.profile));
            // An override changes only the stored count. The record always has seven segment
            // slots, zero filled when unused, so each node takes 32 bytes and segments past the
            // seventh are not stored.
            const size_t count = n.segmentCountOverride >= 0 ? size_t(n.segmentCountOverride) : n.segments.size();
            nodes.push_back(uint8_t(count));
            nodes.push_back(0);
            for (size_t k = 0; k < 7; ++k)
                Put16(nodes, k < n.segments.size() ? n.segments[k] : uint16_t(0));
        }

        std::vector<uint8_t> profiles;
        for (const RoadPackProfile& p : pack.profiles) {
            // As with nodes, the override touches the count alone; fifteen lane words follow
            // regardless, making 64 bytes per profile.
            const size_t count = p.laneCountOverride >= 0 ? size_t(p.laneCountOverride) : p.lanes.size();
            profiles.push_back(uint8_t(count));
            profiles.push_back(p.split);
            Put16(profiles, 0);
            for (size_t k = 0; k < 15; ++k)
                PutLE32(profiles, k < p.lanes.size() ? RoadLaneWord(p.lanes[k]) : 0u);
        }

        // Summed up while the segments are written, so the segment loop has to run before the road
        // loop although roads are stored first.
        std::vector<uint32_t> roadLength(pack.roads.size(), 0);
        std::vector<uint8_t> segments;
        for (size_t i = 0; i < pack.segments.size(); ++i) {
            const RoadPackSegment& s = pack.segments[i];
            // A negative length asks for the chord between the nodes; zero is kept as a real
            // length.
            const uint16_t length = RoadSegmentLengthUnits(s.length < 0.0f ? ChordLength(pack, s) : s.length);
            // A segment may belong to no road: a negative index is skipped here and still written
            // below, -1 as 0xFFFF.
            if (s.road >= 0 && size_t(s.road) < roadLength.size())
                roadLength[size_t(s.road)] += length;
            Put16(segments, s.node0);
            Put16(segments, s.node1);
            Put16(segments, length);
            Put16(segments, uint16_t(s.road));
            Put16(segments, uint16_t(i));
            Put16(segments, s.flags);
            uint16_t len1, len0;
            int8_t dir1[3], dir0[3];
            // The handle at node1 comes before the one at node0, in the lengths and in the
            // directions alike.
            RoadHandleBytes(s.handle1, &len1, dir1);
            RoadHandleBytes(s.handle0, &len0, dir0);
            Put16(segments, len1);
            Put16(segments, len0);
            for (int8_t d : dir1)
                segments.push_back(uint8_t(d));
            for (int8_t d : dir0)
                segments.push_back(uint8_t(d));
        }

        std::vector<uint8_t> roads;
        for (size_t i = 0; i < pack.roads.size(); ++i) {
            const RoadPackRoad& r = pack.roads[i];
            Put16(roads, r.distanceWeight);
            // The road's length in segment-length units (other readers use it; the network does not).
            Put16(roads, uint16_t(std::min<uint32_t>(roadLength[i], 65535)));
            roads.push_back(r.shortcut);
            roads.push_back(0);
            Put16(roads, r.roadId);
        }

        // Items in tag order: RNhd, RNnd, RNpf, RNrd, RNsg.
        net.items.push_back(Item(0x524E6864, std::move(header)));
        net.items.push_back(Item(0x524E6E64, std::move(nodes)));
        net.items.push_back(Item(0x524E7066, std::move(profiles)));
        net.items.push_back(Item(0x524E7264, std::move(roads)));
        net.items.push_back(Item(0x524E7367, std::move(segments)));
        root.children.push_back(std::move(net));
    }

    std::vector<uint8_t> section(128, 0);
    // The section record is zero except for its last four bytes, which hold the value low byte
    // first.
    for (int i = 0; i < 4; ++i)
        section[124 + size_t(i)] = uint8_t(pack.sectionValue >> (8 * i));
    root.items.push_back(Item(0x53656374, std::move(section))); // Sect
    return WriteGroup(root);
}

std::vector<uint8_t> WriteRoadPackChunk(const RoadPack& pack)
{
    ChunkWriter writer;
    writer.AlignedChunk(kRoadPackChunk, WriteRoadPackPayload(pack));
    return writer.Take();
}

// Makes side x side nodes, node (r, c) at index r * side + c, and joins neighbours with segments
// that each have a road of their own. A side of 3 gives 9 nodes and 12 segments.
RoadPack GridCityPack(int side, float spacing, const RoadPackProfile& profile,
                      const std::function<uint16_t()>& flagsOf)
{
    RoadPack pack;
    pack.profiles = {profile};
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            pack.nodes.push_back({float(c) * spacing, 0.0f, float(r) * spacing, 0, {}});
    auto add = [&](int a, int b) {
        RoadPackSegment s;
        s.node0 = uint16_t(a);
        s.node1 = uint16_t(b);
        // Read before the road is pushed, so it is the index the new road will get.
        s.road = int16_t(pack.roads.size());
        // Called once per segment, along the rows first and then the columns, so a generator with
        // state gives repeatable flags. An empty function means 0.
        s.flags = flagsOf ? flagsOf() : 0;
        const float dx = pack.nodes[size_t(b)].x - pack.nodes[size_t(a)].x;
        const float dz = pack.nodes[size_t(b)].z - pack.nodes[size_t(a)].z;
        // Each handle covers a third of the way to the other end, which keeps the street straight:
        // a spacing of 90 gives 30 and -30.
        s.handle0[0] = dx / 3;
        s.handle0[2] = dz / 3;
        s.handle1[0] = -dx / 3;
        s.handle1[2] = -dz / 3;
        pack.roads.push_back({});
        pack.segments.push_back(s);
        // Both end nodes list the segment, whose index is known only after the push above. An
        // inner node collects four, within the seven slots a node record has.
        pack.nodes[size_t(a)].segments.push_back(uint16_t(pack.segments.size() - 1));
        pack.nodes[size_t(b)].segments.push_back(uint16_t(pack.segments.size() - 1));
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
            add(r * side + c, r * side + c + 1);
    for (int c = 0; c < side; ++c)
        for (int r = 0; r + 1 < side; ++r)
            add(r * side + c, (r + 1) * side + c);
    return pack;
}

} // namespace nrtools
