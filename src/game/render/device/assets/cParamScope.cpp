/*
 * Creates parameter scopes, blocks of pointer slots plus inline data laid out by a schema, and
 * sends their values to the shader stages through a replaceable sink. Heap scopes join a linked
 * list and live until Destroy; transient ones come from the frame buffer and are never freed here.
 * cScopeSet::Bind runs the vertex stage and then the pixel stage, comparing each scope's identity
 * and the shader with a binding cache to choose between a full bind, a differential bind and
 * sending nothing. The cache does not look at values, so a slot changed after a bind is resent
 * only once the cached binding has been dropped.
 */
#include "game/render/device/assets/cParamScope.h"

#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "host/d3d9/D3D9.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Heap scopes in order of creation. The list and its counter are plain variables without a lock,
// so heap scopes must not be created or destroyed from two threads at once.
cScope* gScopeHead = nullptr;
cScope* gScopeTail = nullptr;
uint32_t gHeapScopes = 0;
// Atomic, unlike the heap counter, because transient scopes may be requested concurrently. Relaxed
// order is enough since no other data is published through it.
std::atomic<uint32_t> gTransientMisses{0};
bool gBindingCacheOn = true;

constexpr uint32_t kSamplerStages = 16;

// The device's setters: vectors through a batcher per stage (adjacent uploads merge until the
// flush), floats one register each ({value, 0, 0, 0}), samplers through the texture cache.
class cDeviceScopeSink final : public IScopeConstantSink {
public:
    void SetFloats(uint8_t stage, uint32_t reg, const float* values, uint32_t count, const void*) override
    {
        // Vectors still waiting in the batcher were sent earlier, so they must reach the device
        // before these floats. Otherwise a later flush could overwrite a register that both touch.
        Batcher(stage).Flush();
        if (gD3DDevice == nullptr)
            return;
        // Each float takes a whole register: three floats at register 10 fill the x components of
        // registers 10, 11 and 12 and zero their y, z and w.
        for (uint32_t i = 0; i < count; ++i) {
            const float v[4] = {values[i], 0.0f, 0.0f, 0.0f};
            if (stage == kScopeShaderVertex)
                gD3DDevice->SetVertexShaderConstantF(reg + i, v, 1);
            else
                gD3DDevice->SetPixelShaderConstantF(reg + i, v, 1);
        }
    }
    void SetVectors(uint8_t stage, uint32_t reg, const float* values, uint32_t count, const void*) override
    {
        // Here count is in vectors of four floats. The upload may stay in the batcher, so a run of
        // vectors has to end with Flush, as SendConstants does.
        Batcher(stage).Upload(reg, values, count);
    }
    void Flush(uint8_t stage) override { Batcher(stage).Flush(); }
    void BindSampler(uint32_t samplerStage, const void* textureInfo) override
    {
        // A missing info or node yields a null texture, which is still sent, so the stage is
        // emptied and does not keep the previous texture.
        const auto* info = static_cast<const eTextureInfo*>(textureInfo);
        host::d3d9::IDirect3DBaseTexture9* texture =
            info != nullptr && info->node != nullptr ? info->node->texture : nullptr;
        Send(samplerStage, texture);
    }
    void UnbindSampler(uint32_t samplerStage) override { Send(samplerStage, nullptr); }

private:
    cConstantBatcher& Batcher(uint8_t stage) { return stage == kScopeShaderVertex ? mVertex : mPixel; }
    // The state manager goes first when there is one, so its view of the samplers stays current.
    // The direct path to the device serves only when there is no manager.
    static void Send(uint32_t stage, host::d3d9::IDirect3DBaseTexture9* texture)
    {
        if (cStateManager* state = eGetStateManager())
            state->SetSamplerTexture(stage, texture);
        else if (gD3DDevice != nullptr)
            SetTextureCached(gD3DDevice, stage, texture);
    }
    cConstantBatcher mVertex{eShaderStage::Vertex};
    cConstantBatcher mPixel{eShaderStage::Pixel};
};

cDeviceScopeSink gDeviceSink;
IScopeConstantSink* gSink = &gDeviceSink;

void LinkHeapScope(cScope* s)
{
    s->listPrev = gScopeTail;
    s->listNext = nullptr;
    if (gScopeTail)
        gScopeTail->listNext = s;
    else
        gScopeHead = s;
    gScopeTail = s;
    ++gHeapScopes;
}

// The head and tail are moved only if they really point at this scope. The counter drops
// regardless, so call this once per linked scope.
void UnlinkHeapScope(cScope* s)
{
    if (s->listPrev)
        s->listPrev->listNext = s->listNext;
    else if (gScopeHead == s)
        gScopeHead = s->listNext;
    if (s->listNext)
        s->listNext->listPrev = s->listPrev;
    else if (gScopeTail == s)
        gScopeTail = s->listPrev;
    s->listNext = s->listPrev = nullptr;
    --gHeapScopes;
}

} // namespace

namespace {
cBindingCache gOwnDrawCache{};
} // namespace

// The answer follows whichever state manager exists at the time of the call, so ask again for each
// draw instead of keeping the pointer.
cBindingCache* eDrawBindingCache()
{
    cStateManager* state = eGetStateManager();
    return state != nullptr ? &state->BindingCache() : &gOwnDrawCache;
}

// Null restores the device sink. The sink is borrowed and must outlive its use here. Cached
// bindings are not dropped, so a new sink sees only what later binds decide to send.
void eSetScopeConstantSink(IScopeConstantSink* sink) { gSink = sink ? sink : &gDeviceSink; }
IScopeConstantSink* eGetScopeConstantSink() { return gSink; }
// When off, Bind resets the cache before each use, so every valid scope in the set gets a full
// bind.
void eSetScopeBindingCache(bool on) { gBindingCacheOn = on; }
bool eScopeBindingCache() { return gBindingCacheOn; }

// ---- scopes ----

void cScope::Init(cScope* scope, const cScopeSchemaLayout* schema, bool transient)
{
    scope->listNext = scope->listPrev = nullptr;
    scope->samplerMask = 0;
    scope->schema = schema;
    scope->transient = transient ? 1 : 0;
    scope->reserved = 0;
    // The slot array follows the header directly, with the three kinds one after another. The
    // inline data begins at the schema's own data offset.
    scope->params = reinterpret_cast<void**>(reinterpret_cast<uint8_t*>(scope) + kScopeHeaderBytes);
    void** slots = scope->params;
    void** starts[3] = {};
    uint8_t* data = reinterpret_cast<uint8_t*>(scope) + schema->DataOffset();
    uint32_t at = 0;
    for (uint8_t kind = 0; kind < 3; ++kind) {
        starts[kind] = slots + schema->KindStart(kind);
        const cParamSchema* first = schema->KindFirst(kind);
        // The counter "at" runs on across the kinds while i restarts, so slots are filled in
        // schema order. Every slot is written, which matters for transient blocks because they are
        // not cleared first.
        for (uint16_t i = 0; i < schema->KindCount(kind); ++i, ++at) {
            const cParamSchema& p = first[i];
            // Storage 1 means the value lives inside the scope. An element size of 16 with a count
            // of 4 points the slot at the current position and moves it on by 64 bytes. Other
            // parameters start null and are skipped by binds until a pointer is put in.
            if (schema->DataBytes() != 0 && p.storage == 1) {
                slots[at] = data;
                data += size_t(p.elementSize) * p.count;
            } else {
                slots[at] = nullptr;
            }
        }
    }
    scope->vectors = starts[0];
    scope->floats = starts[1];
    scope->samplers = starts[2];
    if (!transient)
        LinkHeapScope(scope);
}

cScope* cScope::Create(const cScopeSchemaLayout* schema)
{
    if (schema == nullptr || !schema->IsBuilt())
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, so an instance of 100 bytes
    // becomes 112.
    const size_t bytes = (size_t(schema->InstanceSize()) + 15u) & ~size_t(15);
    void* block = std::aligned_alloc(16, bytes);  // "Scope Alloc"
    if (block == nullptr)
        return nullptr;
    // Zeroes the inline data, so a new heap scope sends zeros until it is filled. CreateTransient
    // has no such step.
    std::memset(block, 0, bytes);
    auto* scope = static_cast<cScope*>(block);
    // The address alone identifies a heap scope. A later scope may be given the same address, so
    // the old one must leave the binding cache before it is freed.
    scope->identity = scope;
    Init(scope, schema, false);
    return scope;
}

uint32_t cScope::TransientBytes(const cScopeSchemaLayout* schema)
{
    return schema ? (schema->InstanceSize() + 15u) & ~15u : 0;
}

cScope* cScope::CreateTransient(const cScopeSchemaLayout* schema)
{
    // The frame buffer must exist before a transient scope can be made. Each failure, including a
    // bad schema, counts as one miss, and callers must cope with null.
    if (schema == nullptr || !schema->IsBuilt() || eFrameMallocBuffer::CurrentBase() == nullptr) {
        gTransientMisses.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // One atomic add on the frame offset; past the end of the half the frame buffer counts the
    // overflow and gives no block, and the draw goes without this scope.
    void* block = eFrameMallocBuffer::Allocate(TransientBytes(schema));
    if (block == nullptr) {
        gTransientMisses.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    auto* scope = static_cast<cScope*>(block);
    // The same frame-buffer address comes back two frames later for another scope: the frame
    // number in the top bits keeps the identities of the two apart in the binding cache.
    scope->identity = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(scope) ^
                                                    (uintptr_t(eFrameMallocBuffer::FrameCount() & 0x7fff) << 48));
    Init(scope, schema, true);
    return scope;
}

// Does not touch any binding cache or scope set, so call cScopeSet::Release first, while identity
// can still be read. Null and transient scopes are ignored, the latter because their memory
// belongs to the frame buffer.
void cScope::Destroy(cScope* scope)
{
    if (scope == nullptr || scope->transient)
        return;
    UnlinkHeapScope(scope);
    std::free(scope);
}

// Returns the address of the slot, not the value, so the caller can replace the pointer. Null
// means no schema or an index past the schema's count for that kind.
void** cScope::VectorSlot(uint16_t i) const
{
    return schema && i < schema->KindCount(kScopeVector) ? vectors + i : nullptr;
}
void** cScope::FloatSlot(uint16_t i) const
{
    return schema && i < schema->KindCount(kScopeFloat) ? floats + i : nullptr;
}
void** cScope::SamplerSlot(uint16_t i) const
{
    return schema && i < schema->KindCount(kScopeSampler) ? samplers + i : nullptr;
}

void** cScope::Slot(const ScopeHandle& h) const
{
    // A handle works only with the very schema object it was made from. An equal layout at another
    // address is refused, since its indices could mean other parameters.
    if (!h.IsSet() || h.schema != schema)
        return nullptr;
    switch (h.kind) {
    case kScopeVector: return VectorSlot(h.index);
    case kScopeFloat: return FloatSlot(h.index);
    case kScopeSampler: return SamplerSlot(h.index);
    default: return nullptr;
    }
}

uint32_t cScope::HeapScopes() { return gHeapScopes; }
cScope* cScope::FirstHeapScope() { return gScopeHead; }
uint32_t cScope::TransientMisses() { return gTransientMisses.load(std::memory_order_relaxed); }

// ---- binding ----

namespace {

// A run entry packs the register in the high half and the parameter index in the low half:
// 0x00050002 is parameter 2 at register 5.
inline uint16_t RunIndex(uint32_t e) { return uint16_t(e & 0xffffu); }
inline uint16_t RunRegister(uint32_t e) { return uint16_t(e >> 16); }

// Runs have no stored length, so the end marker is compared too. A run that is only the beginning
// of the other therefore counts as different.
bool SameRun(const uint32_t* a, const uint32_t* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == cScopeSchemaLayout::kRunEnd)
            return true;
    }
}

// Whether the previous run holds the entry (both runs are ordered by parameter index).
bool RunHas(const uint32_t*& prev, uint32_t entry)
{
    if (prev == nullptr)
        return false;
    // The cursor belongs to the caller and only moves forward, so a whole run is checked in one
    // pass over both. This depends on the index order. The entry must match in register as well:
    // parameter 2 moved from register 5 to 6 is sent again.
    while (*prev != cScopeSchemaLayout::kRunEnd && RunIndex(*prev) < RunIndex(entry))
        ++prev;
    return *prev == entry;
}

void SendValue(uint8_t stage, uint8_t kind, const cScope* scope, uint32_t entry, const void* params)
{
    const uint16_t index = RunIndex(entry);
    const cParamSchema* p = scope->schema->Param(kind, index);
    if (p == nullptr)
        return;
    void* const* slots = kind == kScopeVector ? scope->vectors : scope->floats;
    const auto* values = static_cast<const float*>(slots[index]);
    // An unset parameter sends nothing, so its registers keep whatever an earlier upload left
    // there.
    if (values == nullptr)
        return;
    if (kind == kScopeVector)
        gSink->SetVectors(stage, RunRegister(entry), values, p->count, params);
    else
        gSink->SetFloats(stage, RunRegister(entry), values, p->count, params);
}

// Sends the kind's run (entries also in `prev`, when given, are skipped); flushes when anything went.
void SendConstants(uint8_t stage, uint8_t kind, const cScope* scope, const uint32_t* run, const uint32_t* prev,
                   const void* params)
{
    if (run == nullptr)
        return;
    bool sent = false;
    for (; *run != cScopeSchemaLayout::kRunEnd; ++run) {
        if (prev != nullptr && RunHas(prev, *run))
            continue;
        SendValue(stage, kind, scope, *run, params);
        sent = true;
    }
    // One flush for the whole run lets adjacent vectors merge into fewer device calls.
    if (sent)
        gSink->Flush(stage);
}

void SendSamplers(cScope* scope, const uint32_t* run, const uint32_t* prev)
{
    if (run == nullptr)
        return;
    for (; *run != cScopeSchemaLayout::kRunEnd; ++run) {
        const uint16_t stage = RunRegister(*run);
        // Shifting a 32-bit one by 32 or more is undefined, so such stages are left out of the
        // mask and not bound.
        if (stage >= 32)
            continue;
        // Set before the skip below, so the mask covers every stage the shader uses and not just
        // those sent this time. Bind would otherwise unbind a texture that was merely unchanged.
        scope->samplerMask |= 1u << stage;
        if (prev != nullptr && RunHas(prev, *run))
            continue;
        const uint16_t index = RunIndex(*run);
        // For samplers the slot itself is the texture info pointer, and a null one is passed on so
        // that the stage is emptied.
        if (index < scope->schema->KindCount(kScopeSampler))
            gSink->BindSampler(stage, scope->samplers[index]);
    }
}

const cScopeSchemaLayout* MappedSchema(const cScope* scope) { return scope->schema; }

void FullVertexBind(cScope* scope, const cScopeShader& shader)
{
    auto* schema = const_cast<cScopeSchemaLayout*>(MappedSchema(scope));
    // The schema maps a shader slot on demand, hence the const_cast. This must come before the
    // flags and runs of that slot are read.
    schema->EnsureVertexMapped(shader);
    if (schema->ShaderFlags(kScopeShaderVertex, shader.slot) & cScopeSchemaLayout::kFlagBindsNothing)
        return;
    for (uint8_t kind : {uint8_t(kScopeFloat), uint8_t(kScopeVector)})
        SendConstants(kScopeShaderVertex, kind, scope, schema->GetMappingRun(kScopeShaderVertex, kind, shader.slot),
                      nullptr, shader.params);
}

// The floats and vectors of a full pixel bind; false when the schema binds nothing in the shader.
bool SendPixelConstants(cScope* scope, const cScopeShader& shader)
{
    auto* schema = const_cast<cScopeSchemaLayout*>(MappedSchema(scope));
    schema->EnsurePixelMapped(shader);
    if (schema->ShaderFlags(kScopeShaderPixel, shader.slot) & cScopeSchemaLayout::kFlagBindsNothing)
        return false;
    for (uint8_t kind : {uint8_t(kScopeFloat), uint8_t(kScopeVector)})
        SendConstants(kScopeShaderPixel, kind, scope, schema->GetMappingRun(kScopeShaderPixel, kind, shader.slot),
                      nullptr, shader.params);
    return true;
}

void FullPixelBind(cScope* scope, const cScopeShader& shader)
{
    // Cleared before any early return, so a scope without samplers in this shader does not keep
    // stages from its last one.
    scope->samplerMask = 0;
    if (shader.shader == nullptr || shader.slot == -1)
        return;
    if (SendPixelConstants(scope, shader))
        SendSamplers(scope, MappedSchema(scope)->GetMappingRun(kScopeShaderPixel, kScopeSampler, shader.slot), nullptr);
}

// The scope was bound for the shader in `previousSlot` before: only what differs is sent.
void DiffBind(uint8_t stage, cScope* scope, const cScopeShader& shader, int32_t previousSlot)
{
    auto* schema = const_cast<cScopeSchemaLayout*>(MappedSchema(scope));
    if (stage == kScopeShaderVertex)
        schema->EnsureVertexMapped(shader);
    else
        schema->EnsurePixelMapped(shader);
    for (uint8_t kind : {uint8_t(kScopeFloat), uint8_t(kScopeVector)}) {
        const uint32_t* run = schema->GetMappingRun(stage, kind, shader.slot);
        const uint32_t* prev = schema->GetMappingRun(stage, kind, previousSlot);
        // Equal runs mean each parameter sits in the same register as before. The values already
        // on the device serve the new shader, and nothing is sent.
        if (SameRun(run, prev))
            continue;
        static const uint32_t kEmptyRun = cScopeSchemaLayout::kRunEnd;
        SendConstants(stage, kind, scope, run, prev ? prev : &kEmptyRun, shader.params);
    }
    if (stage != kScopeShaderPixel)
        return;
    const uint32_t* run = schema->GetMappingRun(stage, kScopeSampler, shader.slot);
    const uint32_t* prev = schema->GetMappingRun(stage, kScopeSampler, previousSlot);
    // With no samplers in the new shader the mask must drop to zero, so that Bind unbinds the
    // stages the previous shader used.
    if (run == nullptr || *run == cScopeSchemaLayout::kRunEnd) {
        scope->samplerMask = 0;
        return;
    }
    // The mask is left alone here, because it already describes this same run from the earlier
    // bind.
    if (SameRun(run, prev))
        return;
    scope->samplerMask = 0;
    static const uint32_t kEmptyRun = cScopeSchemaLayout::kRunEnd;
    SendSamplers(scope, run, prev ? prev : &kEmptyRun);
}

// The cache record of a stage: words 0..2 = shader object, slot + 1, parameter block.
bool SameBinding(const cBindingCacheRecord& r, const cScopeShader& s)
{
    // Only the shader object and slot decide. The slot is stored plus one, so a zeroed record
    // reads back as slot -1 and never matches a bindable shader.
    return r.words[0] == uint64_t(reinterpret_cast<uintptr_t>(s.shader)) && r.words[1] == uint64_t(int64_t(s.slot) + 1);
}

void StoreBinding(cBindingCacheRecord& r, const cScopeShader& s)
{
    r.words[0] = uint64_t(reinterpret_cast<uintptr_t>(s.shader));
    r.words[1] = uint64_t(int64_t(s.slot) + 1);
    r.words[2] = uint64_t(reinterpret_cast<uintptr_t>(s.params));
}

int32_t PreviousSlot(const cBindingCacheRecord& r) { return int32_t(int64_t(r.words[1]) - 1); }

bool Bindable(const cScopeShader& s)
{
    return s.shader != nullptr && s.slot >= 0 && s.slot < cScopeSchemaLayout::kShaderSlots;
}

void ResetCache(cBindingCache* cache)
{
    // The state manager resets its own cache itself. Only a cache that is not the manager's is
    // cleared by hand below.
    if (cStateManager* state = eGetStateManager(); state != nullptr && &state->BindingCache() == cache) {
        state->ResetBindingCache();
        return;
    }
    for (cBindingCacheRecord* r : {&cache->vertex, &cache->pixel}) {
        for (uint64_t& w : r->words)
            w = 0;
        r->flags = 257;
    }
    for (int i = 0; i < 4; ++i)
        cache->vertexScopes[i] = cache->pixelScopes[i] = nullptr;
}

// One stage of Bind: returns true when the stage was bound.
template <typename Full>
bool BindStage(uint8_t stage, cScopeSet* set, const cScopeShader& shader, cBindingCacheRecord& record,
               const void** cached, Full full)
{
    if (!Bindable(shader))
        return false;
    const bool changed = !SameBinding(record, shader);
    // Read before StoreBinding overwrites the record at the end, since DiffBind needs the slot
    // that was bound last.
    const int32_t previousSlot = PreviousSlot(record);
    for (int i = 0; i < 4; ++i) {
        cScope* scope = set->scopes[i];
        // A scope whose schema is missing or not built is treated as an empty place, which also
        // drops its cached entry below.
        if (scope != nullptr && (scope->schema == nullptr || !scope->schema->IsBuilt()))
            scope = nullptr;
        // A different or missing scope loses the cached entry, and a replacement then takes the
        // full path. A differential bind is valid only for the very scope whose values are on the
        // device.
        if (cached[i] != nullptr && (scope == nullptr || scope->identity != cached[i]))
            cached[i] = nullptr;
        if (scope == nullptr)
            continue;
        if (cached[i] == nullptr) {
            full(scope, shader);
            cached[i] = scope->identity;
        } else if (changed) {
            DiffBind(stage, scope, shader, previousSlot);
            cached[i] = scope->identity;
        }
    }
    StoreBinding(record, shader);
    return true;
}

} // namespace

void cScopeSet::Bind(cScopeSet* set, const cScopeShader& vertex, const cScopeShader& pixel, cBindingCache* cache)
{
    if (set == nullptr || cache == nullptr)
        return;
    if (!gBindingCacheOn)
        ResetCache(cache);
    BindStage(kScopeShaderVertex, set, vertex, cache->vertex, cache->vertexScopes, FullVertexBind);
    // Without a bindable pixel shader the samplers stay as they are, because the masks would not
    // describe the current draw.
    if (!BindStage(kScopeShaderPixel, set, pixel, cache->pixel, cache->pixelScopes, FullPixelBind))
        return;
    // Collects the stages of the scopes bound in the pixel stage, whether sent now or still valid
    // from an earlier draw.
    uint32_t used = 0;
    for (int i = 0; i < 4; ++i) {
        // A cached entry left after the stage is the identity of the set's scope in that slot.
        if (cache->pixelScopes[i] != nullptr && set->scopes[i] != nullptr)
            used |= set->scopes[i]->samplerMask;
    }
    // Stages no scope uses are emptied on each bind: a combined mask of 5 keeps stages 0 and 2 and
    // unbinds 1 and 3 to 15. Stages from 16 up are not touched.
    for (uint32_t stage = 0; stage < kSamplerStages; ++stage) {
        if (!(used & (1u << stage)))
            gSink->UnbindSampler(stage);
    }
}

void eInvalidateScopeBindings()
{
    if (cStateManager* state = eGetStateManager())
        state->ResetBindingCache();
    ResetCache(&gOwnDrawCache);
}

// Sends the full constants for each bindable stage but no textures, and leaves samplerMask
// unchanged. The caches are emptied even when the scope turns out unusable, so the next Bind
// starts with full binds.
void eSendScopeConstants(cScope* scope, const cScopeShader& vertex, const cScopeShader& pixel)
{
    // What it sends is not in the binding cache.
    eInvalidateScopeBindings();
    if (scope == nullptr || scope->schema == nullptr || !scope->schema->IsBuilt())
        return;
    if (Bindable(vertex))
        FullVertexBind(scope, vertex);
    if (Bindable(pixel))
        SendPixelConstants(scope, pixel);
}

// Empties the set without destroying its scopes, which must still be alive because their
// identities are read. With a null cache the cached entries remain.
void cScopeSet::Release(cScopeSet* set, cBindingCache* cache)
{
    if (set == nullptr)
        return;
    for (int i = 0; i < 4; ++i) {
        cScope* scope = set->scopes[i];
        if (scope == nullptr)
            continue;
        if (cache != nullptr) {
            // All four places are searched, because another set may have bound the same scope at a
            // different index.
            for (int k = 0; k < 4; ++k) {
                if (cache->vertexScopes[k] == scope->identity)
                    cache->vertexScopes[k] = nullptr;
                if (cache->pixelScopes[k] == scope->identity)
                    cache->pixelScopes[k] = nullptr;
            }
        }
        set->scopes[i] = nullptr;
    }
}
