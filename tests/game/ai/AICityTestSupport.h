#pragma once
// The small generated city (tools/lib/demo/DemoCity.h) loaded as the road network for AI tests:
// a scope that writes its road pack, loads it through the chunk loader at a 16-byte aligned
// address, starts the network service, and takes it all down again at the end.
#include "demo/DemoCity.h"
#include "game/core/chunk/bChunk.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace aitest {

class SmallCityScope {
public:
    // The small city with its junctions B and F linked: a route turns there through a link.
    SmallCityScope() : SmallCityScope(nrtools::MakeDemoSmallCity(0.0f, 0.0f, 0.0f, true)) {}
    explicit SmallCityScope(const nrtools::DemoSmallCity& city) : ids(city.ids) { Load(city.pack); }
    ~SmallCityScope() { Unload(); }
    SmallCityScope(const SmallCityScope&) = delete;
    SmallCityScope& operator=(const SmallCityScope&) = delete;

    void Load(const nrtools::RoadPack& pack)
    {
        Unload();
        const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(pack);
        mStorage.reset(new uint8_t[bytes.size() + 16]);
        mBytes = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mStorage.get()) + 15) & ~uintptr_t(15));
        std::memcpy(mBytes, bytes.data(), bytes.size());
        WRoadNetwork::LoadChunk(bChunk::At(mBytes));
        WRoadNetwork::Init(0);
    }
    void Unload()
    {
        if (mBytes)
            WRoadNetwork::UnloadChunk(bChunk::At(mBytes));
        WRoadNetwork::Shutdown();
        mBytes = nullptr;
        mStorage.reset();
    }
    // The run-time flag word of a segment (the tests set marks such as barriers and the route).
    static uint16_t& Flags(int segment) { return WRoadNetwork::GetSegment(segment)->flags; }

    nrtools::DemoSmallCityIds ids;

private:
    std::unique_ptr<uint8_t[]> mStorage;
    uint8_t* mBytes = nullptr;
};

// The race route A-B-C-D-E-F-G-H round the loop as the route finder gives its path: the streets
// in turn and, where the junctions B and F are linked, the straight link across each.
inline std::vector<int> LoopRoutePath(const nrtools::DemoSmallCityIds& ids)
{
    std::vector<int> path = {ids.ab};
    if (ids.linkB[0] != 0xFFFF)
        path.push_back(ids.linkB[0]);
    path.insert(path.end(), {ids.bc, ids.cd, ids.de, ids.ef});
    if (ids.linkF[0] != 0xFFFF)
        path.push_back(ids.linkF[0]);
    path.insert(path.end(), {ids.fg, ids.gh});
    return path;
}

// The race route A-B-J-F-G-H on the city with linked junctions as the route finder gives its path
// (the junction links it turns through among its streets): left at B through B's west-north link
// up the middle street, on along its one-way half to F, left there through F's south-west link
// and along F-G round the corner G. Every segment of it runs from its node 0 to its node 1.
inline std::vector<int> TurningRoutePath(const nrtools::DemoSmallCityIds& ids)
{
    return {ids.ab, ids.linkB[1], ids.bj, ids.jf, ids.linkF[1], ids.fg, ids.gh};
}

// The roads of a route's segments as a car on the route is measured against them: each segment's
// middle line (sampled along its curve, so a junction link's quarter circle is the circle) and the
// half width of its road. A route given as a path runs every segment from node 0 to node 1.
class RouteRoads {
public:
    static constexpr int kSamples = 32;
    struct Spot {
        int road = -1;         // the road furthest along the route that the point lies on (-1: none)
        float outside = 1e30f; // how far the point lies outside the nearest road's edge (< 0 inside)
    };

    explicit RouteRoads(const std::vector<int>& path)
    {
        for (int segment : path) {
            Road road;
            const RoadSegment* s = WRoadNetwork::GetSegment(segment);
            if (s == nullptr)
                continue;
            road.segment = segment;
            road.half = WRoadNetwork::GetRoadHalfWidth(*s);
            for (int i = 0; i <= kSamples; ++i) {
                bVector3 point{0.0f, 0.0f, 0.0f};
                WRoadNetwork::GetSegmentPoint(*s, float(i) / float(kSamples), &point);
                road.line.push_back(point);
            }
            roads.push_back(road);
        }
    }
    int Count() const { return int(roads.size()); }
    int Segment(int road) const { return roads[size_t(road)].segment; }
    // The places where the route turns a corner without a curve of its own: the node where one of
    // its segments ends heading more than 30 degrees away from the way the next one starts.
    std::vector<bVector3> Corners() const
    {
        std::vector<bVector3> corners;
        for (size_t k = 1; k < roads.size(); ++k) {
            const std::vector<bVector3>& a = roads[k - 1].line;
            const std::vector<bVector3>& b = roads[k].line;
            const float ax = a.back().x - a[a.size() - 2].x, az = a.back().z - a[a.size() - 2].z;
            const float bx = b[1].x - b[0].x, bz = b[1].z - b[0].z;
            const float la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
            if (la > 1e-6f && lb > 1e-6f && (ax * bx + az * bz) / (la * lb) < 0.866f)
                corners.push_back(b[0]);
        }
        return corners;
    }
    // Where a point lies against the route's roads: on the road furthest along the route whose edge
    // it lies within `tolerance` of, horizontally.
    Spot Locate(const bVector3& p, float tolerance) const
    {
        Spot spot;
        for (size_t k = 0; k < roads.size(); ++k) {
            const float outside = Distance(roads[k].line, p) - roads[k].half;
            spot.outside = std::min(spot.outside, outside);
            if (outside <= tolerance)
                spot.road = int(k);
        }
        return spot;
    }

private:
    struct Road {
        int segment = -1;
        float half = 0.0f;
        std::vector<bVector3> line;
    };
    // The horizontal distance from a point to a line of points.
    static float Distance(const std::vector<bVector3>& line, const bVector3& p)
    {
        float best = 1e30f;
        for (size_t i = 1; i < line.size(); ++i) {
            const float ex = line[i].x - line[i - 1].x, ez = line[i].z - line[i - 1].z, l2 = ex * ex + ez * ez;
            float t = l2 > 1e-12f ? ((p.x - line[i - 1].x) * ex + (p.z - line[i - 1].z) * ez) / l2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float dx = p.x - (line[i - 1].x + ex * t), dz = p.z - (line[i - 1].z + ez * t);
            best = std::min(best, std::sqrt(dx * dx + dz * dz));
        }
        return best;
    }
    std::vector<Road> roads;
};

} // namespace aitest
