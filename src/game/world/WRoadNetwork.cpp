// The road network's pack loading, validation, set-up and spatial index, and the record helpers.
#include "game/world/WRoadNetwork.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/debug/bDebug.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The stored pack: its tree, addressed by positions inside the chunk's payload.
struct PackState {
    bool present = false;
    UGroup::Block block;
    const bChunk* chunk = nullptr;
};

struct NetworkState {
    bool serviceExists = false;
    bool valid = false;
    bool raceRoute = false;
    int profileCount = 0;
    int nodeCount = 0;
    int segmentCount = 0;
    int roadCount = 0;
    RoadLaneProfile* profiles = nullptr;
    RoadNode* nodes = nullptr;
    RoadSegment* segments = nullptr;
    RoadRecord* roads = nullptr;
};

constexpr int kMaxSegmentBuckets = 64;

// Segment bounds over a uniform grid of buckets; bucket b lists its segments in
// items[starts[b]] .. items[starts[b + 1]].
struct SegmentIndex {
    float originX = 0.0f, originZ = 0.0f, cell = 1.0f;
    int columns = 0, rows = 0;
    std::vector<uint32_t> starts;
    std::vector<uint16_t> items;
    std::vector<uint16_t> wide; // segments over more than kMaxSegmentBuckets buckets, checked always
    std::vector<float> bounds;  // x0, z0, x1, z1 per segment
    std::vector<uint32_t> stamps;
    uint32_t stamp = 0;
};

PackState gPack;
NetworkState gNet;
SegmentIndex gIndex;
WRoadTrackInfo* gTrack = nullptr;
WRoadPackListener gPackListener = nullptr;
char gLastError[160] = "";
const RoadLaneProfile kEmptyProfile{};

void Fail(const char* text)
{
    std::snprintf(gLastError, sizeof gLastError, "road pack refused: %s", text);
    bDebugOutput(1, gLastError);
}

// A found item of the group (FindItem gives the end position for a miss), or kNone.
uint32_t FindItemIn(const UGroup::Block& block, uint32_t group, uint32_t id)
{
    const uint32_t item = UGroup::FindItem(block, group, id);
    if (item == UGroup::kNone || item == UGroup::ItemsEnd(block, group))
        return UGroup::kNone;
    return item;
}

uint32_t FindChildIn(const UGroup::Block& block, uint32_t group, uint32_t id)
{
    const uint32_t child = UGroup::FindChild(block, group, id);
    if (child == UGroup::kNone || child == UGroup::ChildrenEnd(block, group))
        return UGroup::kNone;
    return child;
}

// The address of an item's payload of `count` records of `size` bytes; null when absent or when the
// records do not fit the block. `present` says whether the item exists at all.
uint8_t* ItemTable(const UGroup::Block& block, uint32_t group, uint32_t id, uint32_t count, uint32_t size,
                   bool* present)
{
    *present = false;
    const uint32_t item = FindItemIn(block, group, id);
    if (item == UGroup::kNone)
        return nullptr;
    const uint32_t data = UGroup::ItemData(block, item);
    if (data == UGroup::kNone)
        return nullptr;
    *present = true;
    if (count == 0)
        return block.Address(data);
    return block.At(data, count * size);
}

struct Tables {
    bool hasNetwork = false;
    int profiles = 0, nodes = 0, segments = 0, roads = 0;
    RoadLaneProfile* profileTable = nullptr;
    RoadNode* nodeTable = nullptr;
    RoadSegment* segmentTable = nullptr;
    RoadRecord* roadTable = nullptr;
};

// Reads and checks the network's tables: every count against its item, every index against its
// table. False (with a message) for a pack that does not hold together.
bool ReadTables(const UGroup::Block& block, Tables* out)
{
    *out = Tables{};
    const uint32_t network = FindChildIn(block, 0, RoadPackTag::kNetwork);
    if (network == UGroup::kNone)
        return true; // no network: stays invalid
    out->hasNetwork = true;
    bool present = false;
    const uint8_t* header = ItemTable(block, network, RoadPackTag::kHeader, 1, 10, &present);
    if (!header) {
        Fail(present ? "header does not fit the chunk" : "network without a header");
        return false;
    }
    uint16_t counts[5];
    std::memcpy(counts, header, sizeof counts);
    out->profiles = counts[0];
    out->nodes = counts[1];
    out->segments = counts[2];
    out->roads = counts[4];
    if (out->nodes == 0)
        return true;

    struct Want {
        uint32_t id;
        int count;
        uint32_t size;
        size_t align;
        void** table;
        const char* name;
    } wants[] = {
        {RoadPackTag::kProfiles, out->profiles, 64, 4, reinterpret_cast<void**>(&out->profileTable),
         "lane profiles"},
        {RoadPackTag::kNodes, out->nodes, 32, 4, reinterpret_cast<void**>(&out->nodeTable), "nodes"},
        {RoadPackTag::kSegments, out->segments, 22, 2, reinterpret_cast<void**>(&out->segmentTable),
         "segments"},
        {RoadPackTag::kRoads, out->roads, 8, 2, reinterpret_cast<void**>(&out->roadTable), "roads"},
    };
    for (Want& w : wants) {
        uint8_t* table = ItemTable(block, network, w.id, uint32_t(w.count), w.size, &present);
        if (w.count > 0 && !table) {
            char text[96];
            std::snprintf(text, sizeof text, "%d %s %s", w.count, w.name,
                          present ? "do not fit the chunk" : "counted but the table is missing");
            Fail(text);
            return false;
        }
        // The records are read in place: a table must start on the alignment of its widest field
        // (32-bit words and floats in profiles and nodes, 16-bit fields in segments and roads).
        if (w.count > 0 && reinterpret_cast<uintptr_t>(table) % w.align != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%s table at a misaligned offset", w.name);
            Fail(text);
            return false;
        }
        *w.table = w.count > 0 ? table : nullptr;
    }

    // The marks write into the segment and road records: no table may share bytes with another
    // (or with the header), or a mark would rewrite an index checked here.
    const uint8_t* ranges[5][2] = {{header, header + 10}};
    for (int k = 0; k < 4; ++k) {
        const uint8_t* at = static_cast<const uint8_t*>(*wants[k].table);
        ranges[k + 1][0] = at;
        ranges[k + 1][1] = at ? at + size_t(wants[k].count) * wants[k].size : nullptr;
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            if (ranges[a][0] && ranges[b][0] && ranges[a][0] < ranges[b][1] && ranges[b][0] < ranges[a][1]) {
                Fail("two tables share bytes");
                return false;
            }

    char text[128];
    for (int i = 0; i < out->profiles; ++i) {
        const RoadLaneProfile& p = out->profileTable[i];
        if (p.laneCount > kRoadMaxLanes || p.split > p.laneCount) {
            std::snprintf(text, sizeof text, "lane profile %d has %u lanes split at %u (at most 15 lanes)", i,
                          p.laneCount, p.split);
            Fail(text);
            return false;
        }
    }
    for (int i = 0; i < out->nodes; ++i) {
        const RoadNode& n = out->nodeTable[i];
        if (n.segmentCount > kRoadMaxNodeSegments) {
            std::snprintf(text, sizeof text, "node %d lists %u segments (at most 7)", i, n.segmentCount);
            Fail(text);
            return false;
        }
        if (n.profile != -1 && (n.profile < 0 || n.profile >= out->profiles)) {
            std::snprintf(text, sizeof text, "node %d names lane profile %d of %d", i, n.profile, out->profiles);
            Fail(text);
            return false;
        }
        for (int k = 0; k < n.segmentCount; ++k)
            if (n.segments[k] >= out->segments) {
                std::snprintf(text, sizeof text, "node %d names segment %u of %d", i, n.segments[k], out->segments);
                Fail(text);
                return false;
            }
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) {
            std::snprintf(text, sizeof text, "node %d has a position that is not a number", i);
            Fail(text);
            return false;
        }
    }
    for (int i = 0; i < out->segments; ++i) {
        const RoadSegment& s = out->segmentTable[i];
        if (s.node[0] >= out->nodes || s.node[1] >= out->nodes) {
            std::snprintf(text, sizeof text, "segment %d names nodes %u and %u of %d", i, s.node[0], s.node[1],
                          out->nodes);
            Fail(text);
            return false;
        }
        if (s.road != -1 && (s.road < 0 || s.road >= out->roads)) {
            std::snprintf(text, sizeof text, "segment %d names road %d of %d", i, s.road, out->roads);
            Fail(text);
            return false;
        }
    }
    return true;
}

// The section entries of the grid description ("cl" + n in "CDat") must lie inside the world
// grid that "CGrd" describes: the grid sizes its shared cell table by the largest entry. Without
// a usable world grid the entries are not read (the grid refuses the description itself).
bool CheckGridSections(const UGroup::Block& block)
{
    UGroup::Record root;
    if (!block.ReadRecord(0, root))
        return true;
    const uint32_t cdat = root.id == RoadPackTag::kGridData ? 0 : FindChildIn(block, 0, RoadPackTag::kGridData);
    if (cdat == UGroup::kNone)
        return true;
    const uint32_t cgrd = FindItemIn(block, cdat, RoadPackTag::kGridHeader);
    const uint32_t at = cgrd == UGroup::kNone ? UGroup::kNone : UGroup::ItemData(block, cgrd);
    const uint8_t* grid = at == UGroup::kNone ? nullptr : block.At(at, 32);
    if (!grid)
        return true;
    uint32_t rows, columns;
    std::memcpy(&rows, grid + 24, 4);
    std::memcpy(&columns, grid + 28, 4);
    if (rows == 0 || columns == 0 || uint64_t(rows) * columns > 0x10000u)
        return true;
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        const uint32_t item = FindItemIn(block, cdat, RoadPackTag::kSectionEntry + n);
        if (item == UGroup::kNone)
            break;
        const uint32_t data = UGroup::ItemData(block, item);
        const uint8_t* e = data == UGroup::kNone ? nullptr : block.At(data, 10);
        if (!e)
            continue;
        uint16_t words[5]; // key, first row, first column, columns, rows
        std::memcpy(words, e, sizeof words);
        if (uint32_t(words[1]) + words[4] > rows || uint32_t(words[2]) + words[3] > columns) {
            char text[128];
            std::snprintf(text, sizeof text, "section entry %u (%u x %u cells at row %u, column %u) leaves the %u x %u world grid",
                          n, words[3], words[4], words[1], words[2], columns, rows);
            Fail(text);
            return false;
        }
    }
    return true;
}

// Counts the times the tables were bound or dropped: what is built from a network's layout (its
// nodes' segment lists and its segments' ends, roads and lengths) holds while it stays the same.
uint32_t gLayoutStamp = 0;

void ClearTables()
{
    ++gLayoutStamp;
    gNet.valid = false;
    gNet.raceRoute = false;
    gNet.profileCount = gNet.nodeCount = gNet.segmentCount = gNet.roadCount = 0;
    gNet.profiles = nullptr;
    gNet.nodes = nullptr;
    gNet.segments = nullptr;
    gNet.roads = nullptr;
    gIndex = SegmentIndex{};
}

void ControlBounds(const RoadSegment& s, float* box)
{
    const RoadNode& n0 = gNet.nodes[s.node[0]];
    const RoadNode& n1 = gNet.nodes[s.node[1]];
    box[0] = std::min(n0.x, n1.x);
    box[1] = std::min(n0.z, n1.z);
    box[2] = std::max(n0.x, n1.x);
    box[3] = std::max(n0.z, n1.z);
    if (s.IsCurved()) {
        // The curve lies inside the hull of its control points.
        bVector3 h0, h1;
        s.GetHandle(0, &h0);
        s.GetHandle(1, &h1);
        const float px[2] = {n0.x + h0.x, n1.x + h1.x};
        const float pz[2] = {n0.z + h0.z, n1.z + h1.z};
        for (int k = 0; k < 2; ++k) {
            box[0] = std::min(box[0], px[k]);
            box[1] = std::min(box[1], pz[k]);
            box[2] = std::max(box[2], px[k]);
            box[3] = std::max(box[3], pz[k]);
        }
    }
}

int BucketOf(float v, float origin, float cell, int count)
{
    const float f = std::floor((v - origin) / cell);
    if (!(f >= 0.0f))
        return 0;
    if (f >= float(count - 1))
        return count - 1;
    return int(f);
}

void BuildIndex()
{
    gIndex = SegmentIndex{};
    const int n = gNet.segmentCount;
    if (n == 0 || !gNet.segments)
        return;
    gIndex.bounds.resize(size_t(n) * 4);
    gIndex.stamps.assign(size_t(n), 0);
    float x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
    for (int i = 0; i < n; ++i) {
        float* b = &gIndex.bounds[size_t(i) * 4];
        ControlBounds(gNet.segments[i], b);
        x0 = std::min(x0, b[0]);
        z0 = std::min(z0, b[1]);
        x1 = std::max(x1, b[2]);
        z1 = std::max(z1, b[3]);
    }
    // Buckets of at least 32 m, at most 128 a side.
    const float extent = std::max(x1 - x0, z1 - z0);
    gIndex.cell = std::max(32.0f, extent / 128.0f);
    gIndex.originX = x0;
    gIndex.originZ = z0;
    // Far-flung coordinates (an extent beyond float range) still give a 128 x 128 grid.
    auto buckets = [](float span) {
        const float f = span / gIndex.cell;
        return f >= 0.0f && f < 127.0f ? int(f) + 1 : 128;
    };
    gIndex.columns = buckets(x1 - x0);
    gIndex.rows = buckets(z1 - z0);
    const size_t bucketCount = size_t(gIndex.columns) * size_t(gIndex.rows);
    std::vector<uint32_t> counts(bucketCount + 1, 0);
    auto range = [](const float* b, int* c0, int* r0, int* c1, int* r1) {
        *c0 = BucketOf(b[0], gIndex.originX, gIndex.cell, gIndex.columns);
        *c1 = BucketOf(b[2], gIndex.originX, gIndex.cell, gIndex.columns);
        *r0 = BucketOf(b[1], gIndex.originZ, gIndex.cell, gIndex.rows);
        *r1 = BucketOf(b[3], gIndex.originZ, gIndex.cell, gIndex.rows);
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            gIndex.starts.assign(bucketCount + 1, 0);
            for (size_t b = 0; b < bucketCount; ++b)
                gIndex.starts[b + 1] = gIndex.starts[b] + counts[b];
            gIndex.items.resize(gIndex.starts[bucketCount]);
            std::fill(counts.begin(), counts.end(), 0);
        }
        for (int i = 0; i < n; ++i) {
            int c0, r0, c1, r1;
            range(&gIndex.bounds[size_t(i) * 4], &c0, &r0, &c1, &r1);
            // A segment over many buckets is kept once, so the index stays small for any pack.
            if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxSegmentBuckets) {
                if (pass == 0)
                    gIndex.wide.push_back(uint16_t(i));
                continue;
            }
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const size_t b = size_t(c) + size_t(gIndex.columns) * size_t(r);
                    if (pass == 1)
                        gIndex.items[gIndex.starts[b] + counts[b]] = uint16_t(i);
                    ++counts[b];
                }
        }
    }
}

// Binds the tables of the stored pack and runs the start-up marks.
void SetUp()
{
    ClearTables();
    Tables t;
    if (gPack.present && ReadTables(gPack.block, &t) && t.hasNetwork) {
        gNet.profileCount = t.profiles;
        gNet.nodeCount = t.nodes;
        gNet.segmentCount = t.segments;
        gNet.roadCount = t.roads;
        if (t.nodes > 0) {
            gNet.profiles = t.profileTable;
            gNet.nodes = t.nodeTable;
            gNet.segments = t.segmentTable;
            gNet.roads = t.roadTable;
            gNet.valid = true;
            ++gLayoutStamp;
            BuildIndex();
        }
    }
    if (!gNet.valid)
        return;
    // Shortcut nodes opened on the pack before stay closed on this one while its barriers are
    // marked (the route reset below forgets them too, after the marks).
    WRoadNetwork::ForgetOpenShortcutNodes();
    WRoadNetwork::MarkBarriers();
    WRoadNetwork::MarkShortcutRoads();
    WRoadNetwork::ResetRaceRoute();
    // Zone marks: a node inside a zone of type 16 marks all its segments.
    for (int i = 0; i < gNet.segmentCount; ++i)
        gNet.segments[i].flags &= uint16_t(~kSegInZone);
    if (gTrack)
        for (int i = 0; i < gNet.nodeCount; ++i) {
            const RoadNode& node = gNet.nodes[i];
            if (!gTrack->IsInZone({node.z, -node.x}, kZoneTypeRoadMark))
                continue;
            for (int k = 0; k < node.SegmentCount(); ++k)
                gNet.segments[node.segments[k]].flags |= kSegInZone;
        }
}

int LoadThunk(bChunk* chunk)
{
    return WRoadNetwork::LoadChunk(chunk) ? 1 : 0;
}

int UnloadThunk(bChunk* chunk)
{
    return WRoadNetwork::UnloadChunk(chunk) ? 1 : 0;
}

} // namespace

// ---- records ----

uint32_t RoadLaneProfile::MakeLane(int type, float width, float offset)
{
    const int32_t w = int32_t(std::lround(width * (8191.0f / 100.0f)));
    const int32_t o = int32_t(std::lround(offset * (8191.0f / 100.0f)));
    return (uint32_t(type) & 0xFu) | ((uint32_t(w) & 0x3FFFu) << 4) | ((uint32_t(o) & 0x3FFFu) << 18);
}

int RoadLaneProfile::CountTrafficLanes(int side) const
{
    const int n = Count(), split = Split();
    const int begin = side == 0 ? 0 : split, end = side == 0 ? split : n;
    int count = 0;
    for (int i = begin; i < end; ++i)
        count += LaneType(lanes[i]) == 1;
    return count;
}

int RoadLaneProfile::GetTrafficLaneFromInside(int k, int side) const
{
    const int n = Count(), split = Split();
    int found = -1, seen = 0;
    if (side == 0) {
        for (int i = split - 1; i >= 0; --i)
            if (LaneType(lanes[i]) == 1) {
                found = i;
                if (seen++ == k)
                    return i;
            }
        return found >= 0 ? found : n - split;
    }
    for (int i = split; i < n; ++i)
        if (LaneType(lanes[i]) == 1) {
            found = i;
            if (seen++ == k)
                return i;
        }
    return found >= 0 ? found : split;
}

int RoadLaneProfile::GetTrafficLaneFromOutside(int k, int side) const
{
    const int n = Count(), split = Split();
    int found = -1, seen = 0;
    if (side == 0) {
        for (int i = 0; i < split; ++i)
            if (LaneType(lanes[i]) == 1) {
                found = i;
                if (seen++ == k)
                    return i;
            }
        return found >= 0 ? found : n - split;
    }
    for (int i = n - 1; i >= split; --i)
        if (LaneType(lanes[i]) == 1) {
            found = i;
            if (seen++ == k)
                return i;
        }
    return found >= 0 ? found : split;
}

bool RoadNode::FindSegment(int segment, int* position) const
{
    for (int k = 0; k < SegmentCount(); ++k)
        if (segments[k] == segment) {
            if (position)
                *position = k;
            return true;
        }
    return false;
}

void RoadSegment::GetHandle(int end, bVector3* out) const
{
    const int8_t* dir = end == 1 ? handleDir1 : handleDir0;
    const float length = float(end == 1 ? handleLength1 : handleLength0) * (500.0f / 65535.0f);
    const float scale = length / 127.0f;
    *out = {float(dir[0]) * scale, float(dir[1]) * scale, float(dir[2]) * scale};
}

void RoadSegment::GetEndTangent2D(int end, float* x, float* z) const
{
    if (end == 1) {
        *x = -float(handleDir1[0]) / 127.0f;
        *z = -float(handleDir1[2]) / 127.0f;
    } else {
        *x = float(handleDir0[0]) / 127.0f;
        *z = float(handleDir0[2]) / 127.0f;
    }
}

// ---- loading and life ----

bool WRoadNetwork::LoadChunk(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kRoadPackChunkId)
        return false;
    gLastError[0] = '\0';
    uint8_t* payload = chunk->GetAlignedData();
    const uint32_t skip = uint32_t(payload - chunk->GetData());
    if (chunk->GetSize() < skip + 16) {
        Fail("chunk too short for a group tree");
        return true;
    }
    // Relocation turns offsets into positions inside the payload once; positions stay valid
    // wherever the bytes move next, so a pack loaded again at another address only rebinds.
    UGroup::Block block(payload, chunk->GetSize() - skip);
    if (!RelocateLoadedBlock(block, 0)) {
        Fail("group tree does not fit the chunk");
        return true;
    }
    Tables t;
    if (!ReadTables(block, &t) || !CheckGridSections(block))
        return true;
    (void)CARP::GetSectionValue(block, 0);
    gPack.present = true;
    gPack.block = block;
    gPack.chunk = chunk;
    // The world grid takes its description and section entries from the pack; the collision
    // packs of the sections are registered in the world's collision table.
    WGridMaker::Instance().SetRoadPack(&gPack.block, 0);
    WCollisionAssets::Create(&gPack.block);
    if (gPackListener)
        gPackListener(&gPack.block, 0);
    if (gNet.serviceExists)
        SetUp();
    return true;
}

bool WRoadNetwork::UnloadChunk(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kRoadPackChunkId)
        return false;
    if (gPack.present && gPack.chunk == chunk) {
        if (WGridMaker* maker = WGridMaker::Existing())
            maker->SetRoadPack(nullptr);
        if (gPackListener)
            gPackListener(nullptr, 0);
        gPack = PackState{};
        // The tables lie in the chunk's memory: nothing may read them once it goes.
        ClearTables();
    }
    return true;
}

void WRoadNetwork::RegisterChunkLoader()
{
    static bChunkLoader loader(kRoadPackChunkId, &LoadThunk, &UnloadThunk);
    (void)loader;
}

namespace {
// The road network is one of the simulation's named systems: the simulation sets it up when its
// system settings list "WRoadNetwork" and shuts it down when the simulation ends.
Sim::SystemRegistration gRoadNetworkSystem(
    "WRoadNetwork", [] { WRoadNetwork::Init(0); }, [](uint32_t) { WRoadNetwork::Shutdown(); });
} // namespace

void WRoadNetwork::Init(uint32_t key)
{
    (void)key;
    if (gNet.serviceExists)
        return;
    gNet.serviceExists = true;
    SetUp();
}

void WRoadNetwork::Shutdown()
{
    gNet.serviceExists = false;
}

bool WRoadNetwork::Exists()
{
    return gNet.serviceExists;
}

const char* WRoadNetwork::GetLastError()
{
    return gLastError;
}

void WRoadNetwork::SetTrackInfo(WRoadTrackInfo* track)
{
    gTrack = track;
}

void WRoadNetwork::SetPackListener(WRoadPackListener listener)
{
    gPackListener = listener;
}

const UGroup::Block* WRoadNetwork::GetPack()
{
    return gPack.present ? &gPack.block : nullptr;
}

// ---- tables ----

bool WRoadNetwork::IsValid() { return gNet.valid; }
uint32_t WRoadNetwork::GetLayoutStamp() { return gLayoutStamp; }
bool WRoadNetwork::IsRaceRouteSet() { return gNet.raceRoute; }
void WRoadNetwork::SetRaceRouteFlag(bool on) { gNet.raceRoute = on; }
int WRoadNetwork::GetNodeCount() { return gNet.nodeCount; }
int WRoadNetwork::GetSegmentCount() { return gNet.segmentCount; }
int WRoadNetwork::GetRoadCount() { return gNet.roadCount; }
int WRoadNetwork::GetProfileCount() { return gNet.profileCount; }

RoadNode* WRoadNetwork::GetNode(int index)
{
    return gNet.nodes && index >= 0 && index < gNet.nodeCount ? &gNet.nodes[index] : nullptr;
}

RoadSegment* WRoadNetwork::GetSegment(int index)
{
    return gNet.segments && index >= 0 && index < gNet.segmentCount ? &gNet.segments[index] : nullptr;
}

RoadRecord* WRoadNetwork::GetRoad(int index)
{
    return gNet.roads && index >= 0 && index < gNet.roadCount ? &gNet.roads[index] : nullptr;
}

const RoadLaneProfile* WRoadNetwork::GetProfile(int index)
{
    return gNet.profiles && index >= 0 && index < gNet.profileCount ? &gNet.profiles[index] : nullptr;
}

const RoadLaneProfile& WRoadNetwork::GetEmptyProfile()
{
    return kEmptyProfile;
}

// ---- spatial index ----

void WRoadNetwork::CollectSegments(float x0, float z0, float x1, float z1, std::vector<int>* out)
{
    out->clear();
    if (gIndex.columns == 0 || !(x0 <= x1) || !(z0 <= z1))
        return;
    if (++gIndex.stamp == 0) {
        std::fill(gIndex.stamps.begin(), gIndex.stamps.end(), 0);
        gIndex.stamp = 1;
    }
    auto consider = [&](int i) {
        if (gIndex.stamps[size_t(i)] == gIndex.stamp)
            return;
        gIndex.stamps[size_t(i)] = gIndex.stamp;
        const float* box = &gIndex.bounds[size_t(i) * 4];
        if (box[0] <= x1 && box[2] >= x0 && box[1] <= z1 && box[3] >= z0)
            out->push_back(i);
    };
    for (uint16_t i : gIndex.wide)
        consider(i);
    const int c0 = BucketOf(x0, gIndex.originX, gIndex.cell, gIndex.columns);
    const int c1 = BucketOf(x1, gIndex.originX, gIndex.cell, gIndex.columns);
    const int r0 = BucketOf(z0, gIndex.originZ, gIndex.cell, gIndex.rows);
    const int r1 = BucketOf(z1, gIndex.originZ, gIndex.cell, gIndex.rows);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t b = size_t(c) + size_t(gIndex.columns) * size_t(r);
            for (uint32_t k = gIndex.starts[b]; k < gIndex.starts[b + 1]; ++k)
                consider(gIndex.items[k]);
        }
    std::sort(out->begin(), out->end());
}

IRaceStatus* WRoadNetworkRaceStatus()
{
    return Seam<IGameplay>::Get().RaceStatus();
}

WRoadTrackInfo* WRoadNetworkTrackInfo()
{
    return gTrack;
}
