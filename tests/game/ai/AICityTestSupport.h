#pragma once
// The small generated city (tools/lib/demo/DemoCity.h) loaded as the road network for AI tests:
// a scope that writes its road pack, loads it through the chunk loader at a 16-byte aligned
// address, starts the network service, and takes it all down again at the end.
#include "demo/DemoCity.h"
#include "game/core/chunk/bChunk.h"
#include "game/world/WRoadNetwork.h"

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

} // namespace aitest
