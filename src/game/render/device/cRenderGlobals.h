#pragma once
// The renderer's hub: one object, made once at start-up, that creates (or takes) the long-lived
// renderer services in a fixed order and keeps a pointer to each, with the small records that
// have no owner of their own (rasterizer override, shader reload, statistics, depth of field,
// letterbox, rear-view mirror) and the shader-id service. It is never torn down: the services live
// for the process.
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/eView.h"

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
struct cGlobalPlat;
struct eDebugPolyRenderer;

// The environment maps' cameras: six for the cube's faces, eight for the paraboloid maps' views,
// two for the planar maps; three references that start out at the set itself, and two flags: the
// first set by the views' wiring once it has published the environment matrices to the global
// scopes.
struct alignas(1024) EnvMapCameraSet {
    eCamera cube[6];
    eCamera paraboloid[8];
    eCamera plane[2];
    EnvMapCameraSet* references[3];
    uint8_t matricesPublished = 0;
    uint8_t flag2 = 0;

    EnvMapCameraSet() : references{this, this, this} {}
};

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
    cGlobalPlat* platformGlobals = nullptr; // the environment-map bindings the render targets fill
    cRenderSort* renderSort = nullptr;
    uint32_t* statistics = nullptr; // 13 counters
    EnvMapCameraSet* environmentMap = nullptr;
    float* letterbox = nullptr;     // 0, 0, 0, 1
    cScreenEffect* screenEffect = nullptr;
    uint32_t* depthOfField = nullptr;
    cVisualTreatmentPC* visualTreatments[2] = {};
    MotionBlur* motionBlur = nullptr;
    SimpleDeferredRenderer* simpleDeferred = nullptr;
    eSpriteManagerPC* spriteManager = nullptr;
    RearViewMirror* rearViewMirror = nullptr;
    // The debug polygon renderer: made here with its handles not found; the start-up's fixed
    // effect builders fill it.
    eDebugPolyRenderer* renderDebug = nullptr;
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
