// Installs, at program start, what the device bring-up, the reset, the hand-off and the shutdown
// call of the resource side of the renderer: the state-cache invalidation, the texture lists, the
// render-target table, the buffer manager's device buffers and the immediate geometry ring.
#include "game/render/device/eRenderResources.h"

#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eImmediateRing.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/views/eShadowMapTarget.h"

#include <cstdio>

namespace {

uint32_t gTargetCreations = 0;
uint32_t gTargetsMade = 0;
uint32_t gRingsMade = 0;

int ResourceSkipLevels(uint32_t width, uint32_t height)
{
    return GetTextureSkipLevels(GetRenderDisplayConfig().Record(), width, height);
}

void ResourceCreateDeviceTargets()
{
    // The card's limits are known once the device exists.
    eTextureDeviceLimits limits;
    limits.skipLevels = ResourceSkipLevels;
    if (D3DEngine* engine = GetRenderDisplayConfig().Engine(); engine && engine->mCaps.MaxTextureWidth)
        limits.maxTextureWidth = engine->mCaps.MaxTextureWidth;
    eSetTextureDeviceLimits(limits);
    CreateDeviceRenderTargets();
    eWrapShadowMapTarget();
    ++gTargetCreations;
    gTargetsMade = 0;
    for (const eRenderTarget& r : gRenderTargets)
        gTargetsMade += r.inUse && r.surface ? 1u : 0u;
}

struct eRenderResourceRegistration {
    eRenderResourceRegistration()
    {
        eDeviceHooks hooks = eGetDeviceHooks();
        hooks.invalidateStateCaches = InvalidateStateCaches;
        // The device's shutdown: the texture lists, and the immediate ring that lives as long as the device.
        hooks.releaseTextureLists = [] {
            ReleaseAllTextures();
            eResetCubeTextureTable();
            ReleaseImmediateRing();
        };
        eSetDeviceHooks(hooks);
        eInstallRenderTargetHooks();
        eSetRenderHook(eRenderHook::CreateFrameTargets, ResourceCreateDeviceTargets);
        eSetRenderHook(eRenderHook::AdvanceImmediateRing, AdvanceImmediateRing);
        eSetRenderHook(eRenderHook::CreateDynamicVertexBuffers, [] {
            if (CreateImmediateRing(gD3DDevice))
                ++gRingsMade;
        });
        eSetRenderHook(eRenderHook::ReleaseDynamicVertexBuffers, ReleaseImmediateRing);
        eSetRenderHook(eRenderHook::ReleaseBufferManagerBuffers, [] {
            if (eD3DBufferManager* manager = eGetBufferManager())
                manager->OnDeviceLost();
        });
        eSetRenderHook(eRenderHook::RestoreBufferManagerBuffers, [] {
            if (eD3DBufferManager* manager = eGetBufferManager())
                manager->OnDeviceReset();
        });
    }
} gRenderResourceRegistration;

} // namespace

std::string eDescribeRenderResources()
{
    // Counts over the whole run: the report is made after the device's shutdown, when the lists,
    // the pools and the global textures are gone again.
    const eBufferRunStats b = eGetBufferRunStats();
    const eTextureRunStats t = eGetTextureRunStats();
    const eDeferredStats d = eGetDeferredStats();
    char text[700];
    std::snprintf(text, sizeof text,
                  "render resources: the render-target table made %u time(s) (%u target(s) the last time), "
                  "buffer manager made %u time(s) (%u vertex and %u index pool(s) made, %u vertex block(s) made "
                  "and %u released, %u index block(s) made and %u released), immediate geometry ring made %u "
                  "time(s), %u texture(s) made and %u released (at most %u resident at once), %u made by the "
                  "create-texture command, %u volume texture(s) made from DDS data and %u released, %u cube "
                  "texture(s) made from DDS data and %u released",
                  gTargetCreations, gTargetsMade, b.managersMade, b.vertexPoolsMade, b.indexPoolsMade,
                  b.vertexBlocksMade, b.vertexBlocksReleased, b.indexBlocksMade, b.indexBlocksReleased, gRingsMade,
                  t.made, t.released, t.peakResident, d.texturesMade, d.volumeTexturesMade, t.volumeReleased,
                  d.cubeTexturesMade, t.cubeReleased);
    return text;
}
