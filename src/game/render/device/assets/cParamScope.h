#pragma once
// Parameter scopes: one block of a schema's InstanceSize bytes holding a header, one pointer per
// parameter (grouped vectors, floats, samplers) and the values of the parameters stored inside
// the scope. Heap scopes ("Scope Alloc") live in a global list until their owner destroys them;
// transient scopes are carved from the current frame half with one atomic add (any thread) and
// live until that half is reused. A sampler value is a texture-info pointer kept in its slot.
//
// Binding (cScopeSet::Bind, declared with cScopeSet) writes a set's four scopes into a vertex and
// a pixel shader through the schema's mapping runs and the state manager's binding cache: a scope
// already bound to the same shader is skipped, one bound to the previous shader re-sends only the
// parameters whose register differs, and sampler stages no bound scope uses are unbound after
// every pixel bind. The constants and samplers go through an IScopeConstantSink (the device's by
// default; tests install a recording one).
#include "game/render/device/assets/cScopeSchemaLayout.h"

#include <cstdint>

struct cBindingCache;

class cScope {
public:
    // Header (kScopeHeaderBytes bytes).
    cScope* listNext;
    cScope* listPrev;
    void** params;
    const cScopeSchemaLayout* schema;
    void** vectors;
    void** floats;
    void** samplers;
    uint8_t transient;
    uint32_t samplerMask;
    const void* identity;
    uint64_t reserved;

    // A heap scope of a built schema, linked at the tail of the scope list; null without one.
    static cScope* Create(const cScopeSchemaLayout* schema);
    // A scope from the current frame half: null when the frame buffer is absent or the scope does
    // not fit in the rest of the half (counted in TransientMisses; the draw goes without it).
    static cScope* CreateTransient(const cScopeSchemaLayout* schema);
    // Unlinks and frees a heap scope (transient ones are left alone).
    static void Destroy(cScope* scope);
    static void Init(cScope* scope, const cScopeSchemaLayout* schema, bool transient);

    // Address of the i-th pointer slot of the kind; null for an index outside the kind.
    void** VectorSlot(uint16_t i) const;
    void** FloatSlot(uint16_t i) const;
    void** SamplerSlot(uint16_t i) const;
    // The slot of a handle of this scope's schema (null for kind 3 or another schema).
    void** Slot(const ScopeHandle& h) const;

    static uint32_t HeapScopes();        // scopes in the global list
    static cScope* FirstHeapScope();
    static uint32_t TransientMisses();   // transient scopes refused since start
    static uint32_t TransientBytes(const cScopeSchemaLayout* schema);  // instance size aligned to 16
};
static_assert(sizeof(cScope) == kScopeHeaderBytes, "scope header size");

// Sends the scope's vectors and floats to the two shaders through its schema's mapping runs, in
// full and without the binding cache, touching no sampler: for a block of constants bound beside
// scopes whose textures the draw binds by name (a material's parameter block). Nothing for a null
// scope or a shader without a slot.
void eSendScopeConstants(cScope* scope, const cScopeShader& vertex, const cScopeShader& pixel);

// Receives what binding sends. `stage` is 0 vertex, 1 pixel; `params` is the parameter block of
// the binding. Floats and vectors are sent as (register, values, element count); each run is
// followed by one Flush.
class IScopeConstantSink {
public:
    virtual ~IScopeConstantSink() = default;
    virtual void SetFloats(uint8_t stage, uint32_t reg, const float* values, uint32_t count, const void* params) = 0;
    virtual void SetVectors(uint8_t stage, uint32_t reg, const float* values, uint32_t count, const void* params) = 0;
    virtual void Flush(uint8_t stage) = 0;
    virtual void BindSampler(uint32_t samplerStage, const void* textureInfo) = 0;
    virtual void UnbindSampler(uint32_t samplerStage) = 0;
};
// Installs the sink (null puts the device's back).
void eSetScopeConstantSink(IScopeConstantSink* sink);
IScopeConstantSink* eGetScopeConstantSink();

// The binding cache the draws bind through: the state manager's, else one of the renderer's own
// (render thread).
cBindingCache* eDrawBindingCache();
// Forgets what the draws' binding cache holds (both caches above), so the next Bind sends every
// scope in full: for whatever sets shader constants or sampler textures without the binder.
void eInvalidateScopeBindings();

// Caching of bindings (render globals): off makes every Bind start from a reset cache.
void eSetScopeBindingCache(bool on);
bool eScopeBindingCache();
