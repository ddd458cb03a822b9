#pragma once
// Fixtures of the screen-effect, simple-draw and quad-renderer tests: a named effect of one
// technique whose passes carry the given names (registered for the lookup by name while it
// lives), display facts of a chosen size, and a null device installed as the renderer's device
// with a frame ring and the user-draw log on.
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/effects/eRenderSupport.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectPass.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace effectstest {

class NamedEffect {
public:
    NamedEffect(const char* name, const char* technique, std::initializer_list<const char*> passes)
    {
        effect.name = name;
        cEffectTechnique t;
        t.name = technique;
        for (const char* p : passes) {
            mPasses.push_back(std::make_unique<cEffectPass>());
            mPasses.back()->SetName(p);
            t.passes.push_back(mPasses.back().get());
        }
        effect.techniques.push_back(t);
        // A position-and-coordinates declaration when a device is installed.
        if (gD3DDevice != nullptr) {
            using namespace host::d3d9;
            D3DVERTEXELEMENT9 elements[3] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                             {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                             D3DDECL_END()};
            gD3DDevice->CreateVertexDeclaration(elements, &mUsage.declarations[0]);
            effect.usage = &mUsage;
        }
        eRegisterEffect(&effect);
    }
    ~NamedEffect() { eUnregisterEffect(&effect); }
    NamedEffect(const NamedEffect&) = delete;
    NamedEffect& operator=(const NamedEffect&) = delete;
    // A second technique (for technique-indexed draws).
    void AddTechnique(const char* name, std::initializer_list<const char*> passes)
    {
        cEffectTechnique t;
        t.name = name;
        for (const char* p : passes) {
            mPasses.push_back(std::make_unique<cEffectPass>());
            mPasses.back()->SetName(p);
            t.passes.push_back(mPasses.back().get());
        }
        effect.techniques.push_back(t);
    }
    cEffect effect;

private:
    cEffectManager::EffectUsage mUsage;
    std::vector<std::unique_ptr<cEffectPass>> mPasses;
};

// Display facts for the test's life: a full-screen mode of the given size.
class DisplayScope {
public:
    DisplayScope(uint32_t width, uint32_t height, int antiAlias = 0, bool r32f = false)
    {
        sFacts = eDisplayFacts{};
        sFacts.windowed = false;
        sFacts.modeWidth = sFacts.optionWidth = width;
        sFacts.modeHeight = sFacts.optionHeight = height;
        sFacts.desktopAspect = float(width) / float(height);
        sFacts.antiAlias = antiAlias;
        sFacts.r32fAntiAlias = r32f;
        eSetDisplayFactsSource([] { return sFacts; });
    }
    ~DisplayScope() { eSetDisplayFactsSource(nullptr); }
    DisplayScope(const DisplayScope&) = delete;
    DisplayScope& operator=(const DisplayScope&) = delete;
    static inline eDisplayFacts sFacts{};
};

// The null device as the renderer's device, a frame ring and the user-draw log.
class DeviceScope {
public:
    explicit DeviceScope(uint32_t ringBytes = 1u << 18)
    {
        previous = gD3DDevice;
        gD3DDevice = device.device;
        eClaimRenderThreadRoleForTests(true);
        InvalidateStateCaches();
        eFrameMallocBuffer::Init(ringBytes, 0);
        eSetUserDrawLogging(true);
        device.device->BeginScene();
    }
    ~DeviceScope()
    {
        device.device->EndScene();
        eSetUserDrawLogging(false);
        eFrameMallocBuffer::Free();
        gD3DDevice = previous;
        InvalidateStateCaches();
        eClaimRenderThreadRoleForTests(false);
    }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

    const eUserDrawRecord* LastDraw() const
    {
        const auto& log = eUserDrawLog();
        return log.empty() ? nullptr : &log.back();
    }
    // Float `i` of vertex `v` of a logged draw.
    static float VertexFloat(const eUserDrawRecord& r, uint32_t v, uint32_t i)
    {
        float f = 0.0f;
        std::memcpy(&f, r.vertices.data() + size_t(v) * r.stride + i * 4, 4);
        return f;
    }

    eResourceTestDevice device;
    host::d3d9::IDirect3DDevice9* previous = nullptr;
};

} // namespace effectstest
