#pragma once
// The renderer's hub: one object, made once at start-up, that creates (or takes) the long-lived
// renderer services in a fixed order and keeps a pointer to each, with the small records that
// have no owner of their own (rasterizer override, shader reload, statistics, depth of field,
// letterbox, rear-view mirror) and the shader-id service. It is never torn down: the services live
// for the process.
#include "game/render/device/ScopeHandle.h"

#include <cstdint>

class cStateManager;
class cEffectManager;
class cSimpleDraw;
class cGlobalScope;
class cHVFXMaterialFactory;
class cRenderSort;
class cScreenEffect;
class cVisualTreatmentPC;
class MotionBlur;
class SimpleDeferredRenderer;
class eSpriteManagerPC;
class ColourCubeFilterPC;
class LensFlare;
class cInstanceRenderManager;
struct SlotPool;

class cRenderGlobals {
public:
    struct RasterizerOverride {
        int32_t handle = -1;
        uint32_t word = 0;
    };
    struct ShaderReload {
        uint32_t pending = 0;
        char names[5][64] = {};
    };
    struct RearViewMirror {
        ScopeHandle parameters[2];
        uint8_t platform = 0;
    };
    static constexpr int kStatistics = 13;
    static constexpr int kTextureScopeSlots = 1300;

    cRenderGlobals();
    // The program's hub is never destroyed; one a caller made frees the records it owns (the
    // services it holds are the renderer's and stay).
    ~cRenderGlobals();
    cRenderGlobals(const cRenderGlobals&) = delete;
    cRenderGlobals& operator=(const cRenderGlobals&) = delete;

    // The lowest free id of the vertex or pixel kind, taken; -1 when all 405 are in use.
    int32_t AllocateVertexShaderId();
    int32_t AllocatePixelShaderId();

    cStateManager* stateManager = nullptr;
    RasterizerOverride* rasterizerOverride = nullptr;
    cEffectManager* effectManager = nullptr;
    cSimpleDraw* simpleDraw = nullptr;
    cGlobalScope* globalScope = nullptr;
    cHVFXMaterialFactory* materialFactory = nullptr;
    ShaderReload* shaderReload = nullptr;
    cRenderSort* renderSort = nullptr;
    uint32_t* statistics = nullptr; // 13 counters
    float* letterbox = nullptr;     // 0, 0, 0, 1
    cScreenEffect* screenEffect = nullptr;
    uint32_t* depthOfField = nullptr;
    cVisualTreatmentPC* visualTreatments[2] = {};
    MotionBlur* motionBlur = nullptr;
    SimpleDeferredRenderer* simpleDeferred = nullptr;
    eSpriteManagerPC* spriteManager = nullptr;
    RearViewMirror* rearViewMirror = nullptr;
    ColourCubeFilterPC* colourCubeFilter = nullptr;
    LensFlare* lensFlare = nullptr;
    cInstanceRenderManager* instanceRenderManager = nullptr;
    SlotPool* textureScopePool = nullptr;
    uint32_t reserved[2] = {};
    float globalFloat = 1.0f;
    uint8_t flags[2] = {1, 1};
};

// The hub (null before eCreateRenderGlobals).
cRenderGlobals* eGetRenderGlobals();
// Makes the hub once (later calls return it).
cRenderGlobals* eCreateRenderGlobals();
