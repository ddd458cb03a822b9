#pragma once
// The draw-path fixture: a null device behind a recording device installed as the renderer's
// device, a buffer manager, fresh caches and render sort, effects with one usage declaration and
// passes, a material that takes its per-draw values from the frame ring, and solids whose entries
// share one index block.
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eView.h"
#include "game/render/device/states/cEffectPass.h"
#include "tests/game/render/device/draw/DrawRecordingDevice.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace drawtest {

// Takes a 64-byte block of the frame ring for its values when `useRing`; without one it refuses.
class RingMaterial final : public cHVFXMaterial {
public:
    explicit RingMaterial(const cEffect* effect, bool useRing = false) : cHVFXMaterial(effect), mUseRing(useRing) {}
    bool SetDrawParameters(cParameterScope*, const eDrawView*, const bMatrix4*, const eLocalLight*, const eMeshEntry*,
                           const bMatrix4*, uint32_t, uint8_t) override
    {
        ++calls;
        return !mUseRing || eFrameMalloc(64) != nullptr;
    }
    int calls = 0;

private:
    bool mUseRing;
};

// An effect with `techniques` techniques of one pass each (technique i has sort index i) and a
// position-only usage with its declaration made on the device.
struct TestEffect {
    cEffect effect;
    cEffectManager::EffectUsage usage;
    std::vector<std::unique_ptr<cEffectPass>> passes;

    TestEffect(IDirect3DDevice9* device, int techniques, bool transparent)
    {
        usage.transparent = transparent;
        D3DVERTEXELEMENT9 elements[2] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &usage.declarations[0]);
        effect.usage = &usage;
        for (int t = 0; t < techniques; ++t) {
            passes.push_back(std::make_unique<cEffectPass>());
            cEffectTechnique tech;
            tech.name = "T" + std::to_string(t);
            tech.sortIndex = uint32_t(t);
            tech.passes.push_back(passes.back().get());
            effect.techniques.push_back(tech);
        }
        effect.SetTableEntry(0, 0, 0);
    }
};

class DrawRig {
public:
    DrawRig() : recorder(device.device), manager(&recorder)
    {
        previousDevice = gD3DDevice;
        gD3DDevice = &recorder;
        eClaimRenderThreadRoleForTests(true);
        InvalidateStateCaches();
        eInvalidateDrawCaches();
        eResetDrawStats();
        eGetDrawSwitches() = eDrawSwitches{};
        eGetRenderSort().BeginFrame();
        eGetRenderSort().SetCurrent(0, 0);
        eGetWindingOverrides().Reset();
        eGetSubmitSettings() = eSubmitSettings{};
        eFrameMallocBuffer::Init(1 << 16, 0);
        device.device->BeginScene();
    }
    ~DrawRig()
    {
        device.device->EndScene();
        eFrameMallocBuffer::Free();
        eGetRenderSort().BeginFrame();
        gD3DDevice = previousDevice;
        InvalidateStateCaches();
        eClaimRenderThreadRoleForTests(false);
    }

    // A vertex block of `vertices` 12-byte vertices; its key and offset.
    void MakeVertexBlock(uint32_t vertices, int32_t* key, int32_t* offset)
    {
        std::vector<uint8_t> data(vertices * 12u, 0);
        *key = manager.AllocateVertexBlock(12, uint32_t(data.size()), offset);
        manager.WriteVertices(*key, 0, *offset, data.data(), uint32_t(data.size()));
    }

    // A solid of `entries` entries over one vertex block of `vertices` vertices; entry i draws
    // `trianglesPerEntry` triangles from index 3 * trianglesPerEntry * i of a shared index block.
    std::unique_ptr<eDrawSolid> MakeSolid(int entries, uint32_t vertices, uint32_t trianglesPerEntry)
    {
        auto solid = std::make_unique<eDrawSolid>();
        solid->name = "test solid";
        int32_t vkey = -1, voffset = -1;
        MakeVertexBlock(vertices, &vkey, &voffset);
        const uint32_t indices = uint32_t(entries) * trianglesPerEntry * 3u;
        std::vector<uint16_t> data(indices);
        for (uint32_t i = 0; i < indices; ++i)
            data[i] = uint16_t(i % vertices);
        int32_t ioffset = -1;
        solid->indexHandle = manager.AllocateIndexBlock(indices * 2u, &ioffset);
        manager.WriteIndices(solid->indexHandle, ioffset, data.data(), indices * 2u);
        solid->firstIndex = uint32_t(ioffset);
        solid->indexByteBase = 0;
        solid->indexCount = indices;
        for (int i = 0; i < entries; ++i) {
            eMeshEntry e;
            e.stream.vertexHandle = vkey;
            e.stream.vertexBytes = vertices * 12u;
            e.stream.strideWord = 0x8000 | 12;
            e.stream.baseVertex = uint32_t(voffset);
            e.indexByteOffset = uint32_t(i) * trianglesPerEntry * 6u;
            e.indexCount = trianglesPerEntry * 3u;
            solid->entries.push_back(e);
        }
        return solid;
    }

    // Only the calls made from now on.
    void StartLog() { recorder.log.clear(); }
    size_t CountCalls(const std::string& name) const
    {
        size_t n = 0;
        for (const std::string& line : recorder.log)
            if (line.compare(0, name.size() + 1, name + " ") == 0 || line == name)
                ++n;
        return n;
    }

    eResourceTestDevice device;
    DrawRecordingDevice recorder;
    eD3DBufferManager manager;
    IDirect3DDevice9* previousDevice = nullptr;
};

// Submits entry `e` of `solid` to the sort's current bucket with technique `t`.
inline bool SubmitEntry(eDrawSolid& solid, size_t e, uint8_t t, uint32_t flags = 0)
{
    eDrawSubmission d;
    d.entry = &solid.entries[e];
    d.solid = &solid;
    d.technique = t;
    d.flags = flags;
    return eGetRenderSort().AddDraw(d);
}

} // namespace drawtest
