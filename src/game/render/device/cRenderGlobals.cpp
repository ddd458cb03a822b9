/*
 * Fills the hub's pointers in two ways: services are borrowed through their accessors, and the
 * small records are allocated here, which is the split the destructor follows when it frees. The
 * state manager, effect manager and global scope lie between the two: made here if their accessor
 * gives null, handed over through their setter and then left alone by the destructor. Shader-id
 * requests pass straight on to the effect manager.
 */
#include "game/render/device/cRenderGlobals.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/cScreenEffect.h"
#include "game/render/device/effects/cSimpleDraw.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/grade/ColourCubeFilter.h"
#include "game/render/device/grade/IVisualTreatment.h"
#include "game/render/device/grade/MotionBlur.h"
#include "game/render/device/materials/cHVFXMaterialFactory.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/sprites/InstanceRenderManager.h"
#include "game/render/device/sprites/SpriteManager.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cStateManager.h"

namespace {

cRenderGlobals* gRenderGlobals = nullptr;

} // namespace

cRenderGlobals::cRenderGlobals()
{
    // The state manager and effect manager are the start-up's (made before the hub when the
    // shader library is prepared first).
    if (eGetStateManager() == nullptr)
        eSetStateManager(new cStateManager);
    stateManager = eGetStateManager();
    rasterizerOverride = new RasterizerOverride;
    renderSort = &eGetRenderSort();
    // The empty parentheses zero the counters; without them they would start with indeterminate
    // values.
    statistics = new uint32_t[kStatistics]();
    if (eGetEffectManager() == nullptr)
        eSetEffectManager(new cEffectManager);
    effectManager = eGetEffectManager();
    simpleDraw = &eGetSimpleDraw();
    simpleDeferred = &eGetSimpleDeferredRenderer();
    // Build runs before the scope is registered, so whoever gets it from the accessor finds it
    // built.
    if (eGetGlobalScope() == nullptr) {
        auto* scope = new cGlobalScope;
        scope->Build();
        eSetGlobalScope(scope);
    }
    globalScope = eGetGlobalScope();
    materialFactory = &eGetMaterialFactory();
    shaderReload = new ShaderReload;
    platformGlobals = &gGlobalPlat;
    screenEffect = &eGetScreenEffect();
    depthOfField = new uint32_t(0);
    motionBlur = &eGetMotionBlur();
    // Treatment numbers start at 1 and the array at 0, so entry i holds treatment i + 1.
    visualTreatments[0] = GetVisualTreatment(1);
    visualTreatments[1] = GetVisualTreatment(2);
    textureScopePool = bNewSlotPool(int(sizeof(void*) * 4), kTextureScopeSlots, "Texture Scope Pool", 0, 0);
    // The set stores its own address in its references, so a plain copy would still refer to this
    // object.
    environmentMap = new EnvMapCameraSet;
    letterbox = new float[4]{0.0f, 0.0f, 0.0f, 1.0f};
    instanceRenderManager = &eGetInstanceRenderManager();
    spriteManager = &eGetSpriteManager();
    rearViewMirror = new RearViewMirror;
    renderDebug = new eDebugPolyRenderer;
    colourCubeFilter = &eGetColourCubeFilter();
    lensFlare = &eGetLensFlare();
}

cRenderGlobals::~cRenderGlobals()
{
    delete rasterizerOverride;
    delete[] statistics;
    delete shaderReload;
    delete depthOfField;
    delete[] letterbox;
    delete rearViewMirror;
    delete environmentMap;
    // Cleared only while it still names this hub's renderer; a pointer to another one is kept.
    if (renderDebug != nullptr && eGetFixedEffectObjects() != nullptr && eGetFixedEffectObjects()->debugPoly == renderDebug)
        eGetFixedEffectObjects()->debugPoly = nullptr; // the builders' pointer goes with it
    ReleaseFixedEffectOwner(renderDebug);
    delete renderDebug;
    if (textureScopePool != nullptr)
        bDeleteSlotPool(textureScopePool);
}

int32_t cRenderGlobals::AllocateVertexShaderId()
{
    // -1 also stands for a hub without an effect manager, so it does not prove that the ids ran
    // out.
    return effectManager != nullptr ? effectManager->TakeShaderId(0) : -1;
}

int32_t cRenderGlobals::AllocatePixelShaderId()
{
    return effectManager != nullptr ? effectManager->TakeShaderId(1) : -1;
}

cRenderGlobals* eGetRenderGlobals()
{
    return gRenderGlobals;
}

cRenderGlobals* eCreateRenderGlobals()
{
    // The pointer is assigned after the constructor returns, so eGetRenderGlobals still gives null
    // during construction.
    if (gRenderGlobals == nullptr)
        gRenderGlobals = new cRenderGlobals;
    return gRenderGlobals;
}
