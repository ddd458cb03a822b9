// The cascaded shadow-map target's wrapper, the per-cascade viewport and the shadow pass.
#include "game/render/device/views/eShadowMapTarget.h"

#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/views/eShadowMapMesh.h"

using namespace host::d3d9;

namespace {

// Node and info point at each other, so the wrapper must stay at one address: a copy's pointers
// would still lead to the original. Wrapper() keeps a single static instance.
struct ShadowMapWrapper {
    eTextureNode node;
    eTextureInfo info;
    ShadowMapWrapper()
    {
        info.node = &node;
        info.name = "CSMShadowMap";
        info.kind = kShadowMapTextureKind;
        node.info = &info;
    }
};

ShadowMapWrapper& Wrapper()
{
    static ShadowMapWrapper wrapper;
    return wrapper;
}

} // namespace

eTextureInfo& eShadowMapTexture()
{
    return Wrapper().info;
}

void eWrapShadowMapTarget()
{
    ShadowMapWrapper& w = Wrapper();
    const eRenderTarget& target = gRenderTargets[kShadowMapTargetId];
    // A target that is not in use yields a null texture. The info keeps its address from call to
    // call, but the texture pointer is only as fresh as the last call, so a recreated target has
    // to be wrapped again.
    w.node.texture = target.inUse ? target.texture : nullptr;
    w.info.name = "CSMShadowMap";
    w.info.kind = kShadowMapTextureKind;
    if (cGlobalScope* scope = eGetGlobalScope())
        scope->SetShadowMapSampler(&w.info);
}

bool eBeginShadowCascade(int n)
{
    if (n < 0 || n > 2)
        return false;
    eRenderTarget* target = &gRenderTargets[kShadowMapTargetId];
    IDirect3DDevice9* device = gD3DDevice;
    if (device == nullptr || target->surface == nullptr)
        return false;
    if (n == 0)
        SetRenderTarget(target, false, 0);
    // The cascades lie side by side in one row: cascade 2 starts at x = 2 * kShadowCascadeSize, y
    // = 0.
    const D3DVIEWPORT9 viewport{DWORD(n * kShadowCascadeSize), 0, DWORD(kShadowCascadeSize), DWORD(kShadowCascadeSize),
                                0.0f, 1.0f};
    device->SetViewport(&viewport);
    eSetCascadeValue(n);
    return true;
}

void eDrawShadowCascades(int cascadeCount)
{
    for (int n = 0; n < cascadeCount && n < 3; ++n) {
        const eView* view = eGetView(EVIEW_SHADOWMAP10 + n);
        // A disabled view skips just its own cascade.
        if (view == nullptr || !view->Enabled())
            continue;
        // With n in range, this fails only for a missing device or surface, which the remaining
        // cascades would lack too.
        if (!eBeginShadowCascade(n))
            return;
        eGetShadowMeshList().DrawCascade(n);
    }
}
