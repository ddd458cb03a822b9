#pragma once
// The draw record of one mesh entry of one solid in one pass, filled when a view submits the entry
// and drawn on the render thread in sort order: the world matrices go to the material, the
// technique's pass binds the vertex declaration, the stream, the shaders and textures, then the
// index buffer and one indexed triangle-list draw. Instanced entries go to the instance render
// queue, which draws them through InstanceRender.
//
// Every state set goes through a cache of the last value, so consecutive draws of the same mesh
// and material send only the draw. A record whose index range lies outside its solid's index
// block, whose stride is 0 or whose vertex block is gone is not drawn; nor is one whose material
// could not have its per-draw values (an exhausted frame ring).
#include "game/render/device/draw/eDrawMesh.h"

#include <cstdint>

namespace host::d3d9 {
class IDirect3DVertexDeclaration9;
}
struct cEffectPass;
struct eDataRender;

// Draw flags.
// An ad element's draw: the record's extra value is the element's key, and the frame program
// counts the pixels the draw leaves with an occlusion query of the ad visibility queries.
constexpr uint32_t kDrawAdElement = 0x10;
constexpr uint32_t kDrawOpaqueOnly = 0x40;
constexpr uint32_t kDrawMirrored = 0x40000;
constexpr uint32_t kDrawInstanced = 0x80000;
constexpr uint32_t kDrawHasTranslucentTexture = 0x2000000;
constexpr uint32_t kDrawTwoSided = 0x4000000;
constexpr uint32_t kDrawPaintScopes = 0x8000000;
constexpr uint32_t kDrawAlternativeKinds = 0x20000000;
constexpr uint32_t kDrawKeepSubstitutions = 0x80000000u;

// The most primitives one draw may have; larger draws are skipped.
constexpr uint32_t kMaxDrawPrimitives = 99999;

// One instanced draw as the instance render queue receives it.
struct eInstanceBatch {
    const eMeshEntry* entry = nullptr;
    const eDrawSolid* solid = nullptr;
    const eDrawView* view = nullptr;
    uint8_t technique = 0;
    uint8_t pass = 0;
    uint32_t flags = 0;
    bool hasLocalLight = false;
    bool largeInstances = false; // 80-byte instances (else 48)
    int32_t override = 0;
    eMaterialContext context;
};

// What the instance render manager does with instanced draws; the default drops them.
class eInstanceRenderQueue {
public:
    virtual ~eInstanceRenderQueue() = default;
    virtual void Queue(const eInstanceBatch& batch, const bMatrix4* world, const eLocalLight* light)
    {
        (void)batch, (void)world, (void)light;
    }
    // Draws what was batched (the end of every layer draw).
    virtual void Flush() {}
};
// Installs the queue (null: the default); returns the previous one.
eInstanceRenderQueue* eSetInstanceRenderQueue(eInstanceRenderQueue* queue);
eInstanceRenderQueue& eGetInstanceRenderQueue();

// The paint scope for a solid's scope key (null when none); installed by the car paint code.
using ePaintScopeSource = const cParameterScope* (*)(uint32_t key);
void eSetPaintScopeSource(ePaintScopeSource source);

struct eDataRender {
    const eMeshEntry* entry = nullptr;
    uint32_t flags = 0;
    eMaterialContext context;
    cParameterScope* const* instanceScopes = nullptr;
    uint32_t instanceScopeCount = 0;
    cParameterScope* drawScope = nullptr;
    uint8_t technique = 0;
    uint8_t pass = 0;
    const bMatrix4* world = nullptr;
    const eLocalLight* localLight = nullptr;
    const bMatrix4* bonePalette = nullptr;
    int32_t override = 0;
    uint8_t scratch[92] = {};
    int32_t indexBlockHandle = -1;
    uint32_t firstIndex = 0;
    uint32_t indexByteBase = 0;
    const eDrawSolid* solid = nullptr;
    uint32_t extra = 0;
    const char* name = "";

    // Draws the record for `view`; `item` is its sort item (four words).
    void Render(const eDrawView* view, const uint32_t* item);
    // Draws only while the global draw mode is 1 or 2 and the solid has a material table.
    void RenderInMode(const eDrawView* view, const uint32_t* item);
    // Draws the batch's entry once with `instanceCount` instances (the instance stream and the
    // stream frequencies are set by the instance render manager around the call).
    static void InstanceRender(const eInstanceBatch& batch, eMaterialContext* scope, uint32_t instanceCount);
};

// The indexed draw range of a record or batch (start index, primitive and vertex counts); false
// when it would read outside the solid's index block or the vertex block, or the stride is 0.
struct eDrawRange {
    int32_t baseVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    uint32_t primitiveCount = 0;
};
bool eComputeDrawRange(const eMeshEntry& entry, const eDrawSolid& solid, int32_t indexHandle, uint32_t firstIndex,
                       uint32_t indexByteBase, eDrawRange* out);

// Sets the vertex declaration and the entry's vertex stream (stream 0), through the caches.
void BindMeshStreams(host::d3d9::IDirect3DVertexDeclaration9* declaration, const eMeshEntry* entry);
// Sets a pass's pixel shader and the textures of its samplers from the context's scopes
// (`scope` is the eMaterialContext of the draw), with their sampler states. For a context whose
// scopes go through the layout binder (scopeBinding) only the shader and the sampler states are
// set: the binder and eBindSamplerFallbacks bind its textures.
void BindPixelStage(const cEffectPass* pass, const void* scope);
// Binds the textures of the pass's pixel-shader samplers whose stage is not in `boundStages` (the
// stages the draw's scopes bound): each from the context's scopes by the sampler's name, else the
// mesh entry's own texture under that name, else none. The per-sampler memory of BindPixelStage
// is then forgotten, since the binder changed the stages behind it.
void eBindSamplerFallbacks(const cEffectPass* pass, const eMaterialContext* context, uint32_t boundStages);

// The labelled indexed triangle-list draw; skipped (0) when it has more than 99999 primitives.
int32_t eDrawIndexedNamed(const char* label, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                          uint32_t startIndex, uint32_t primitiveCount);

// Render-thread switches of the draw path.
struct eDrawSwitches {
    int32_t drawMode = 1;           // RenderInMode draws in modes 1 and 2
    bool alternateIndexList = false; // entries with an alternate list draw it
    bool meshDrawn = false;          // set by every Render
};
eDrawSwitches& eGetDrawSwitches();

// What the draw path did (render thread).
struct eDrawStats {
    uint32_t drawn = 0;              // indexed draws issued
    uint32_t noEffect = 0;           // dropped: entry without effect or solid without its material
    uint32_t instancedQueued = 0;
    uint32_t badRange = 0;           // not drawn: index or vertex range outside the blocks
    uint32_t noValues = 0;           // not drawn: the material had no block for its values
    uint32_t noPass = 0;             // not drawn: the submission found no pass
    uint32_t tooLarge = 0;           // skipped by the labelled draw
};
eDrawStats eGetDrawStats();
void eResetDrawStats();
// Forgets the per-sampler bindings of the pixel stage (after a reset or when the device changes).
void eInvalidateDrawCaches();
// Installs the pixel-stage binder with the state manager's pass application (idempotent).
void eInstallDrawPath();
