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
    SmallCityScope() : SmallCityScope(nrtools::MakeDemoSmallCity()) {}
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

} // namespace aitest
