#pragma once
// A generated road network for the race-route tests: a rectangular loop of 730 m (150 m by 215 m,
// driven from the origin along +x, then +z, -x and -z) split into straight segments, with a
// shortcut road that cuts the corner at (150, 215) from the fork at s = 340 m to the join at
// s = 390 m (35.36 m instead of 50 m). Places on the loop are given by s, the distance along it.
#include "formats/RoadPackWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/world/WRoadNetwork.h"
#include "game/gameplay/racestatus/GRaceRoute.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace routetest {

constexpr float kLoopWidth = 150.0f;
constexpr float kLoopHeight = 215.0f;
constexpr float kLoopLength = 2.0f * (kLoopWidth + kLoopHeight); // 730
// The loop's nodes (metres along it); the fork is at 340 and the join at 390.
inline const float kLoopNodes[] = {0, 30, 70, 110, 150, 200, 250, 300, 340, 365, 390, 440, 480, 515, 560, 600, 650, 690};
constexpr int kLoopNodeCount = int(sizeof(kLoopNodes) / sizeof(kLoopNodes[0]));
constexpr int kForkNode = 8;
constexpr int kJoinNode = 10;
constexpr float kShortcutLength = 35.355339f;

inline float WrapS(float s)
{
    s = std::fmod(s, kLoopLength);
    return s < 0.0f ? s + kLoopLength : s;
}

inline bVector3 LoopPoint(float s)
{
    s = WrapS(s);
    if (s <= kLoopWidth)
        return {s, 0.0f, 0.0f};
    if (s <= kLoopWidth + kLoopHeight)
        return {kLoopWidth, 0.0f, s - kLoopWidth};
    if (s <= 2.0f * kLoopWidth + kLoopHeight)
        return {kLoopWidth - (s - kLoopWidth - kLoopHeight), 0.0f, kLoopHeight};
    return {0.0f, 0.0f, kLoopHeight - (s - 2.0f * kLoopWidth - kLoopHeight)};
}

inline bVector3 LoopDirection(float s)
{
    s = WrapS(s);
    if (s < kLoopWidth)
        return {1.0f, 0.0f, 0.0f};
    if (s < kLoopWidth + kLoopHeight)
        return {0.0f, 0.0f, 1.0f};
    if (s < 2.0f * kLoopWidth + kLoopHeight)
        return {-1.0f, 0.0f, 0.0f};
    return {0.0f, 0.0f, -1.0f};
}

inline GRaceRoutePoint LoopRoutePoint(float s) { return {LoopPoint(s), LoopDirection(s)}; }

// The loop segment holding s (segment k runs from node k to node k + 1, travelled towards node
// 1) and t along it.
inline void LoopPlace(float s, int* segment, float* t)
{
    s = WrapS(s);
    for (int k = 0; k < kLoopNodeCount; ++k) {
        const float a = kLoopNodes[k];
        const float b = k + 1 < kLoopNodeCount ? kLoopNodes[k + 1] : kLoopLength;
        if (s >= a && s < b) {
            *segment = k;
            *t = (s - a) / (b - a);
            return;
        }
    }
    *segment = 0;
    *t = 0.0f;
}

inline nrtools::RoadPackProfile LoopProfile()
{
    nrtools::RoadPackProfile p;
    p.lanes.push_back({1, 3.5f, 1.75f});
    p.lanes.push_back({1, 3.5f, 1.75f});
    p.split = 1;
    return p;
}

inline void AddLoopSegment(nrtools::RoadPack& pack, uint16_t a, uint16_t b, int16_t road)
{
    nrtools::RoadPackSegment s;
    s.node0 = a;
    s.node1 = b;
    s.road = road;
    const nrtools::RoadPackNode& na = pack.nodes[a];
    const nrtools::RoadPackNode& nb = pack.nodes[b];
    const float dx = nb.x - na.x, dy = nb.y - na.y, dz = nb.z - na.z;
    s.handle0[0] = dx / 3.0f, s.handle0[1] = dy / 3.0f, s.handle0[2] = dz / 3.0f;
    s.handle1[0] = -dx / 3.0f, s.handle1[1] = -dy / 3.0f, s.handle1[2] = -dz / 3.0f;
    pack.segments.push_back(s);
    pack.nodes[a].segments.push_back(uint16_t(pack.segments.size() - 1));
    pack.nodes[b].segments.push_back(uint16_t(pack.segments.size() - 1));
}

// The loop (road 0) and the shortcut (road 1, shortcut table index `shortcutIndex`; 255: an
// ordinary road). The shortcut is the last segment.
inline nrtools::RoadPack LoopPack(uint8_t shortcutIndex = 0)
{
    nrtools::RoadPack pack;
    pack.profiles.push_back(LoopProfile());
    for (float s : kLoopNodes) {
        nrtools::RoadPackNode n;
        const bVector3 p = LoopPoint(s);
        n.x = p.x, n.y = p.y, n.z = p.z;
        n.profile = 0;
        pack.nodes.push_back(n);
    }
    for (int k = 0; k < kLoopNodeCount; ++k)
        AddLoopSegment(pack, uint16_t(k), uint16_t((k + 1) % kLoopNodeCount), 0);
    AddLoopSegment(pack, kForkNode, kJoinNode, 1);
    nrtools::RoadPackRoad main;
    nrtools::RoadPackRoad shortcut;
    shortcut.shortcut = shortcutIndex;
    pack.roads = {main, shortcut};
    return pack;
}

constexpr int kShortcutSegment = kLoopNodeCount;

// The pack loaded into the road network for the test's life.
class LoopNetwork {
public:
    // `edit` (when given) changes the pack before it is written: further roads, marks, segments.
    explicit LoopNetwork(uint8_t shortcutIndex = 0, const std::function<void(nrtools::RoadPack&)>& edit = {})
    {
        nrtools::RoadPack pack = LoopPack(shortcutIndex);
        if (edit)
            edit(pack);
        const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(pack);
        mStorage.reset(new uint8_t[bytes.size() + 32]);
        mBytes = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mStorage.get()) + 15) & ~uintptr_t(15));
        std::memcpy(mBytes, bytes.data(), bytes.size());
        WRoadNetwork::Shutdown();
        WRoadNetwork::LoadChunk(bChunk::At(mBytes));
        WRoadNetwork::Init(0);
        // The network takes its shortcut roads from the running race, which the tests do not
        // install: the shortcut road is marked here.
        WRoadNetwork::GetRoad(1)->shortcut = shortcutIndex;
        WRoadNetwork::MarkShortcutSegments();
    }
    ~LoopNetwork()
    {
        WRoadNetwork::UnloadChunk(bChunk::At(mBytes));
        WRoadNetwork::Shutdown();
    }
    LoopNetwork(const LoopNetwork&) = delete;
    LoopNetwork& operator=(const LoopNetwork&) = delete;

private:
    std::unique_ptr<uint8_t[]> mStorage;
    uint8_t* mBytes = nullptr;
};

// The circuit of the tests: grid at s = 20, finish at 40, checkpoints at 120, 320 and 620; legs
// 100, 200, 300, 150 and the lap-wrap leg 80.
inline GRaceRouteInput LoopCircuit(int laps)
{
    GRaceRouteInput in;
    in.hasFinish = true;
    in.start = LoopRoutePoint(20.0f);
    in.checkpoints = {LoopRoutePoint(120.0f), LoopRoutePoint(320.0f), LoopRoutePoint(620.0f)};
    in.finish = LoopRoutePoint(40.0f);
    in.looping = true;
    in.numLaps = laps;
    return in;
}

// The point-to-point race: start at 20, checkpoints at 120 and 320, finish at 620.
inline GRaceRouteInput LoopSprint()
{
    GRaceRouteInput in;
    in.hasFinish = true;
    in.start = LoopRoutePoint(20.0f);
    in.checkpoints = {LoopRoutePoint(120.0f), LoopRoutePoint(320.0f)};
    in.finish = LoopRoutePoint(620.0f);
    in.looping = false;
    in.numLaps = 1;
    return in;
}

} // namespace routetest
