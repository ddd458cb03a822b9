#include "demo/DemoCity.h"

#include <cmath>
#include <utility>
#include <vector>

namespace nrtools {
namespace {

constexpr uint16_t kDemoCityJunctionLink = 0x0001;
constexpr uint16_t kDemoCityRouteEntry = 0x0010;
constexpr uint16_t kDemoCityOneWay = 0x0040;
constexpr uint16_t kDemoCityCurved = 0x0100;
constexpr float kDemoCityLane = 3.5f;
// How far a linked junction's nodes stand from its middle: clear of the crossing street's lanes.
constexpr float kDemoCityJunctionReach = 10.0f;

// `perSide` lanes each way: side 0 from the outside in, then side 1 from the inside out.
RoadPackProfile DemoCityProfile(int perSide)
{
    RoadPackProfile p;
    for (int i = perSide - 1; i >= 0; --i)
        p.lanes.push_back({1, kDemoCityLane, kDemoCityLane * (0.5f + float(i))});
    for (int i = 0; i < perSide; ++i)
        p.lanes.push_back({1, kDemoCityLane, kDemoCityLane * (0.5f + float(i))});
    p.split = uint8_t(perSide);
    return p;
}

uint16_t DemoCityNode(RoadPack& pack, float x, float y, float z, int16_t profile)
{
    RoadPackNode n;
    n.x = x;
    n.y = y;
    n.z = z;
    n.profile = profile;
    pack.nodes.push_back(n);
    return uint16_t(pack.nodes.size() - 1);
}

// A straight segment of a road of its own, its handles along the chord (they give the lateral axis
// at each end), entered in both nodes' lists.
uint16_t DemoCityStreet(RoadPack& pack, uint16_t a, uint16_t b, uint16_t flags = 0, uint16_t roadId = 0)
{
    RoadPackSegment s;
    s.node0 = a;
    s.node1 = b;
    s.road = int16_t(pack.roads.size());
    s.flags = flags;
    const RoadPackNode& na = pack.nodes[a];
    const RoadPackNode& nb = pack.nodes[b];
    const float d[3] = {nb.x - na.x, nb.y - na.y, nb.z - na.z};
    for (int i = 0; i < 3; ++i) {
        s.handle0[i] = d[i] / 3.0f;
        s.handle1[i] = -d[i] / 3.0f;
    }
    RoadPackRoad road;
    road.roadId = roadId != 0 ? roadId : uint16_t(pack.roads.size() + 1);
    pack.roads.push_back(road);
    pack.segments.push_back(s);
    const uint16_t id = uint16_t(pack.segments.size() - 1);
    pack.nodes[a].segments.push_back(id);
    pack.nodes[b].segments.push_back(id);
    return id;
}

// A junction link from node a to node b, a road of its own. Leaving a along (dx0, dz0) and
// reaching b along (dx1, dz1): straight when the two agree, else a quarter circle (its handles a
// circle's 0.5523 of the radius along each way, its length the arc's).
uint16_t DemoCityLink(RoadPack& pack, uint16_t a, uint16_t b, float dx0, float dz0, float dx1, float dz1)
{
    if (dx0 == dx1 && dz0 == dz1)
        return DemoCityStreet(pack, a, b, kDemoCityJunctionLink);
    const uint16_t id = DemoCityStreet(pack, a, b, kDemoCityJunctionLink | kDemoCityCurved);
    RoadPackSegment& s = pack.segments[id];
    const float radius = std::fabs(pack.nodes[b].x - pack.nodes[a].x);
    const float handle = 0.5523f * radius;
    s.handle0[0] = dx0 * handle, s.handle0[1] = 0.0f, s.handle0[2] = dz0 * handle;
    s.handle1[0] = -dx1 * handle, s.handle1[1] = 0.0f, s.handle1[2] = -dz1 * handle;
    s.length = 1.5707963f * radius;
    return id;
}

// A road is the chain of segments between nodes that do not have exactly two segments: the route
// finder walks a chain as one search node and rebuilds its path along the road, so a chain split
// into roads of one segment each cannot be routed through. Each segment is laid down as a road of
// its own, then the chains are joined here: a segment continues the road of the one before it when
// they meet at a node of two segments and run the same way (node 1 of the one is node 0 of the
// other). The first segment's road record stays; the records left unused are dropped.
void DemoCityJoinRoads(RoadPack& pack)
{
    const size_t count = pack.segments.size();
    // The segment that continues each segment's road, or -1.
    std::vector<int> next(count, -1), prev(count, -1);
    for (size_t s = 0; s < count; ++s) {
        const RoadPackNode& end = pack.nodes[pack.segments[s].node1];
        if (end.segments.size() != 2)
            continue;
        const int n = end.segments[0] == s ? end.segments[1] : end.segments[0];
        if (size_t(n) == s || pack.segments[size_t(n)].node0 != pack.segments[s].node1 || prev[size_t(n)] >= 0)
            continue;
        next[s] = n;
        prev[size_t(n)] = int(s);
    }
    std::vector<RoadPackRoad> roads;
    std::vector<int16_t> road(count, -1);
    auto lay = [&](size_t first) {
        const int16_t id = int16_t(roads.size());
        roads.push_back(pack.roads[size_t(pack.segments[first].road)]);
        for (int s = int(first); s >= 0 && road[size_t(s)] < 0; s = next[size_t(s)])
            road[size_t(s)] = id;
    };
    for (size_t s = 0; s < count; ++s)
        if (prev[s] < 0)
            lay(s);
    // What is left are closed loops of two-segment nodes: each starts a road where it is met.
    for (size_t s = 0; s < count; ++s)
        if (road[s] < 0)
            lay(s);
    for (size_t s = 0; s < count; ++s)
        pack.segments[s].road = road[s];
    pack.roads = std::move(roads);
}

} // namespace

DemoSmallCity MakeDemoSmallCity(float ox, float oz, float oy, bool linkJunctions)
{
    DemoSmallCity city;
    RoadPack& p = city.pack;
    DemoSmallCityIds& ids = city.ids;
    const int16_t kStreet = 0, kHighway = 1;
    p.profiles = {DemoCityProfile(1), DemoCityProfile(3)};
    ids.bridgeHeight = 8.0f;
    ids.streetLane = 0.5f * kDemoCityLane;
    for (int i = 0; i < 3; ++i)
        ids.highwayLanes[i] = kDemoCityLane * (0.5f + float(i));

    // The loop and the middle street. Road ids are the police radio's named roads (1 to 80).
    const float r = linkJunctions ? kDemoCityJunctionReach : 0.0f;
    ids.junctionReach = r;
    ids.junctionB[0] = ox + 150, ids.junctionB[1] = oz + 0;
    ids.junctionF[0] = ox + 150, ids.junctionF[1] = oz + 200;
    ids.nodeA = DemoCityNode(p, ox + 0, 0, oz + 0, kStreet);
    ids.nodeB = DemoCityNode(p, ox + 150 - r, 0, oz + 0, kStreet);
    ids.nodeC = DemoCityNode(p, ox + 300, 0, oz + 0, kStreet);
    ids.nodeD = DemoCityNode(p, ox + 300, 0, oz + 100, kStreet);
    ids.nodeE = DemoCityNode(p, ox + 300, 0, oz + 200, kStreet);
    ids.nodeF = DemoCityNode(p, ox + 150 + r, 0, oz + 200, kStreet);
    ids.nodeG = DemoCityNode(p, ox + 0, 0, oz + 200, kStreet);
    ids.nodeH = DemoCityNode(p, ox + 0, 0, oz + 100, kStreet);
    ids.nodeJ = DemoCityNode(p, ox + 150, 0, oz + 100, kStreet);
    ids.nodeBEast = ids.nodeBNorth = ids.nodeB;
    ids.nodeFSouth = ids.nodeFWest = ids.nodeF;
    for (int i = 0; i < 3; ++i)
        ids.linkB[i] = ids.linkF[i] = 0xFFFF;
    if (linkJunctions) {
        ids.nodeBEast = DemoCityNode(p, ox + 150 + r, 0, oz + 0, kStreet);
        ids.nodeBNorth = DemoCityNode(p, ox + 150, 0, oz + r, kStreet);
        ids.nodeFSouth = DemoCityNode(p, ox + 150, 0, oz + 200 - r, kStreet);
        ids.nodeFWest = DemoCityNode(p, ox + 150 - r, 0, oz + 200, kStreet);
    }
    // The streets that meet at a linked junction: a route leaving it along one takes in its link.
    const uint16_t entry = linkJunctions ? kDemoCityRouteEntry : 0;
    ids.ab = DemoCityStreet(p, ids.nodeA, ids.nodeB, entry, 1);
    ids.bc = DemoCityStreet(p, ids.nodeBEast, ids.nodeC, entry, 1);
    ids.cd = DemoCityStreet(p, ids.nodeC, ids.nodeD, 0, 2);
    ids.de = DemoCityStreet(p, ids.nodeD, ids.nodeE, 0, 2);
    ids.ef = DemoCityStreet(p, ids.nodeE, ids.nodeF, entry, 3);
    ids.fg = DemoCityStreet(p, ids.nodeFWest, ids.nodeG, entry, 3);
    ids.gh = DemoCityStreet(p, ids.nodeG, ids.nodeH, 0, 4);
    ids.ha = DemoCityStreet(p, ids.nodeH, ids.nodeA, 0, 4);
    ids.bj = DemoCityStreet(p, ids.nodeBNorth, ids.nodeJ, entry, 5);
    ids.jf = DemoCityStreet(p, ids.nodeJ, ids.nodeFSouth, uint16_t(kDemoCityOneWay | entry), 6);
    if (linkJunctions) {
        ids.linkB[0] = DemoCityLink(p, ids.nodeB, ids.nodeBEast, 1, 0, 1, 0);
        ids.linkB[1] = DemoCityLink(p, ids.nodeB, ids.nodeBNorth, 1, 0, 0, 1);
        ids.linkB[2] = DemoCityLink(p, ids.nodeBEast, ids.nodeBNorth, -1, 0, 0, 1);
        ids.linkF[0] = DemoCityLink(p, ids.nodeF, ids.nodeFWest, -1, 0, -1, 0);
        ids.linkF[1] = DemoCityLink(p, ids.nodeFSouth, ids.nodeFWest, 0, 1, -1, 0);
        ids.linkF[2] = DemoCityLink(p, ids.nodeFSouth, ids.nodeF, 0, 1, 1, 0);
    }

    // The bridge over the middle street.
    const float h = ids.bridgeHeight;
    const uint16_t r0 = DemoCityNode(p, ox + 60, 0, oz + 50, kStreet);
    const uint16_t k0 = DemoCityNode(p, ox + 110, h, oz + 50, kStreet);
    const uint16_t k1 = DemoCityNode(p, ox + 190, h, oz + 50, kStreet);
    const uint16_t r1 = DemoCityNode(p, ox + 240, 0, oz + 50, kStreet);
    ids.rampWest = DemoCityStreet(p, r0, k0, 0, 7);
    ids.bridge = DemoCityStreet(p, k0, k1, 0, 7);
    ids.rampEast = DemoCityStreet(p, k1, r1, 0, 7);

    // The highway and its link to corner A.
    for (int i = 0; i < 5; ++i)
        ids.highwayNode[i] = DemoCityNode(p, ox - 200.0f + 200.0f * float(i), 0, oz - 100.0f, kHighway);
    for (int i = 0; i < 4; ++i)
        ids.highway[i] = DemoCityStreet(p, ids.highwayNode[i], ids.highwayNode[i + 1], 0, 30);
    ids.link = DemoCityStreet(p, ids.nodeA, ids.highwayNode[1], 0, 8);

    // The dense junction: seven spokes from the hub, six more from each spoke's end.
    ids.hubX = ox - 500.0f;
    ids.hubZ = oz + 500.0f;
    ids.spokeLength = 30.0f;
    ids.hub = DemoCityNode(p, ids.hubX, 0, ids.hubZ, kStreet);
    ids.firstSpoke = uint16_t(p.segments.size());
    constexpr float kTurn = 6.2831853f;
    for (int i = 0; i < 7; ++i) {
        const float a = kTurn * float(i) / 7.0f;
        const float ex = ids.hubX + ids.spokeLength * std::cos(a), ez = ids.hubZ + ids.spokeLength * std::sin(a);
        const uint16_t end = DemoCityNode(p, ex, 0, ez, kStreet);
        DemoCityStreet(p, ids.hub, end, 0, 50);
        for (int j = 0; j < 6; ++j) {
            // Fanning outwards, away from the hub.
            const float b = a + (float(j) - 2.5f) * 0.45f;
            const uint16_t tip = DemoCityNode(p, ex + ids.spokeLength * std::cos(b), 0, ez + ids.spokeLength * std::sin(b),
                                              kStreet);
            DemoCityStreet(p, end, tip, 0, 50);
        }
    }
    ids.spokeCount = uint16_t(p.segments.size() - ids.firstSpoke);

    // One grid section over the whole city.
    p.grid.origin[0] = ox - 600.0f;
    p.grid.origin[2] = oz - 200.0f;
    p.grid.cellSize = 100.0f;
    p.grid.rows = 8;
    p.grid.columns = 13;
    p.grid.sections = {{1, 0, 0, 13, 8}};
    p.sectionValue = 1;
    DemoCityJoinRoads(p);
    for (RoadPackNode& n : p.nodes)
        n.y += oy;
    return city;
}

std::vector<uint8_t> DemoSmallCityChunk()
{
    return WriteRoadPackChunk(MakeDemoSmallCity().pack);
}

RoadPack MakeDemoGridCity(int side, float spacing, uint32_t seed)
{
    RoadPack p;
    const int16_t kStreet = 0, kHighway = 1;
    p.profiles = {DemoCityProfile(1), DemoCityProfile(3)};
    const int mid = side / 2;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            DemoCityNode(p, float(c) * spacing, 0.0f, float(r) * spacing, r == mid || c == mid ? kHighway : kStreet);
    uint32_t state = seed;
    auto oneWay = [&]() {
        state = state * 1664525u + 1013904223u;
        return (state >> 16) % 12 == 0 ? kDemoCityOneWay : uint16_t(0);
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
            DemoCityStreet(p, uint16_t(r * side + c), uint16_t(r * side + c + 1), r == mid ? 0 : oneWay());
    for (int c = 0; c < side; ++c)
        for (int r = 0; r + 1 < side; ++r)
            DemoCityStreet(p, uint16_t(r * side + c), uint16_t((r + 1) * side + c), c == mid ? 0 : oneWay());
    const float extent = float(side) * spacing;
    const uint32_t cells = uint32_t(std::ceil(extent / 500.0f)) + 1;
    p.grid.origin[0] = -spacing;
    p.grid.origin[2] = -spacing;
    p.grid.cellSize = 500.0f;
    p.grid.rows = cells;
    p.grid.columns = cells;
    p.grid.sections = {{1, 0, 0, uint16_t(cells), uint16_t(cells)}};
    p.sectionValue = 1;
    DemoCityJoinRoads(p);
    return p;
}

void AppendRoadPack(RoadPack& into, const RoadPack& more)
{
    const uint16_t profiles = uint16_t(into.profiles.size());
    const uint16_t nodes = uint16_t(into.nodes.size());
    const uint16_t segments = uint16_t(into.segments.size());
    const int16_t roads = int16_t(into.roads.size());
    into.profiles.insert(into.profiles.end(), more.profiles.begin(), more.profiles.end());
    for (RoadPackNode n : more.nodes) {
        if (n.profile >= 0)
            n.profile = int16_t(n.profile + profiles);
        for (uint16_t& s : n.segments)
            s = uint16_t(s + segments);
        into.nodes.push_back(std::move(n));
    }
    for (RoadPackSegment s : more.segments) {
        s.node0 = uint16_t(s.node0 + nodes);
        s.node1 = uint16_t(s.node1 + nodes);
        if (s.road >= 0)
            s.road = int16_t(s.road + roads);
        into.segments.push_back(s);
    }
    into.roads.insert(into.roads.end(), more.roads.begin(), more.roads.end());
}

} // namespace nrtools
