#pragma once
// Render-state fixtures: raw state records laid out byte by byte, a small attribute vault holding
// them in the four render-state classes (written by the tools' render-state writer), and a null
// device installed as the renderer's device with fresh state caches.
#include "formats/RenderStateWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/states/cRenderStateAssets.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace statetest {

// A raw record of one kind with little-endian setters.
struct StateRecord {
    std::vector<uint8_t> bytes;
    explicit StateRecord(uint32_t size) : bytes(size, 0) {}
    StateRecord& U32(uint32_t offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(v >> (8 * i));
        return *this;
    }
    StateRecord& U8(uint32_t offset, uint8_t v)
    {
        bytes[offset] = v;
        return *this;
    }
    StateRecord& F32(uint32_t offset, float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return U32(offset, u);
    }
};

inline StateRecord DepthStencilRecord() { return StateRecord(kDepthStencilRecordSize); }
inline StateRecord BlendRecord() { return StateRecord(kBlendRecordSize); }
inline StateRecord RasterizerRecord() { return StateRecord(kRasterizerRecordSize); }
inline StateRecord SamplerRecord() { return StateRecord(kSamplerRecordSize); }

struct StateCollection {
    eRenderStateKind kind;
    std::string name;
    std::vector<uint8_t> data;  // empty: the collection has no `data`
};

// The vault "db" with the four classes and the collections.
inline std::vector<uint8_t> StateVaultPack(const std::vector<StateCollection>& collections)
{
    std::vector<nrtools::RenderStateCollectionSpec> specs;
    for (const StateCollection& c : collections)
        specs.push_back({nrtools::RenderStateKind(c.kind), c.name, c.data});
    return nrtools::WriteRenderStateVaultPack(specs);
}

// A null device as gD3DDevice with every cache unknown; the previous device is put back after.
class StateDeviceScope {
public:
    StateDeviceScope() : mPrevious(gD3DDevice)
    {
        gD3DDevice = dev.device;
        InvalidateStateCaches();
    }
    ~StateDeviceScope()
    {
        InvalidateStateCaches();
        gD3DDevice = mPrevious;
    }
    StateDeviceScope(const StateDeviceScope&) = delete;
    StateDeviceScope& operator=(const StateDeviceScope&) = delete;
    host::d3d9::NullDeviceStats Stats() const { return dev.control->Stats(); }
    void ResetStats() { dev.control->ResetStats(); }
    uint32_t State(uint32_t s) const { return dev.control->CurrentRenderState(s); }

    eResourceTestDevice dev;

private:
    host::d3d9::IDirect3DDevice9* mPrevious;
};

} // namespace statetest
