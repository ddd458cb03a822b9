/*
 * Supplies the shader parameters shared by a whole frame, such as light colours, fog, time and
 * shadow matrices. A schema lists the parameters and builds binding layouts from them on demand; a
 * parameter scope holds one value pointer per schema entry and copies those pointers into a scope
 * of that layout. Build wires three such scopes to three sets of values owned by the global scope,
 * and each Update moves to the next set and overwrites it in place. Because the pointers stay the
 * same, a changed value is announced by giving the laid-out scope a new identity. Build has to run
 * before samplers can be set.
 */
#include "game/render/device/cGlobalScope.h"

#include "game/core/math/bVector.h"
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <cstdio>

namespace {

eGlobalFrameSourceFunction gFrameSource = nullptr;
cGlobalScope* gGlobalScope = nullptr;

// The order must follow the handle constants of cGlobalScope: Build resolves name h into handle h
// and pairs it with values[h], so a misplaced name would feed one parameter another's data.
const char* const kGlobalHandleNames[cGlobalScope::kHandleCount] = {
    "ENVMAP_CUBE0_SAMPLER", "ENVMAP_PARABOLOID0_SAMPLER", "ENVMAP_PARABOLOID1_SAMPLER", "ENVMAP_PARABOLOID2_SAMPLER",
    "SHADOWMAP_SAMPLER", "cvShadowParams", "cmEnvMapCube0Matrix", "cmEnvMapParaboloid0Matrix",
    "cmEnvMapParaboloid1Matrix", "cmEnvMapParaboloid2Matrix", "ENVMAP_PLANE0_SAMPLER", "cmEnvMapPlane0Matrix",
    "cfCurrentTime", "cvWorldSunColour", "cvWorldAmbientColour", "cvWorldSpecularColour", "cfSpecularPower",
    "cvEnvMapTint", "cvSunHazeColour", "cvFogColour", "cvScreenOffset", "cmCSMShadowMapWVP", "cvCSM0to1",
    "cvCSM0to2", "cfSkyParams", "cvWorldLightVector", "cvReflectionParams",
};

// Works out the kind that Build passed to Add for the same name. The two must agree, since Find
// matches name and kind together; a mismatch leaves the handle unset and its value never reaches a
// slot.
uint8_t GlobalKindOfName(const char* name)
{
    const std::string n(name);
    if (n.size() > 8 && n.compare(n.size() - 8, 8, "_SAMPLER") == 0)
        return kScopeSampler;
    if (n == "cfCurrentTime")
        return kScopeFloat;
    return kScopeVector; // cv, cm, and cfSpecularPower / cfSkyParams, which are vectors
}

} // namespace

// The schema's layouts: the current one of each kind (read without the lock once made), and every
// one made before an Add, kept while the schema lives since layout scopes may still point at them.
struct cScopeSchema::Layouts {
    std::mutex lock;
    // Index 0 is the layout without samplers, index 1 the one with them.
    std::atomic<const BindingLayout*> current[2] = {};
    std::vector<std::unique_ptr<BindingLayout>> made;
};

// The layouts are left out because each schema deletes its own block; the copy builds its own when
// first asked.
cScopeSchema::cScopeSchema(const cScopeSchema& other)
    : mDebugName(other.mDebugName), mCapacity(other.mCapacity), mEntries(other.mEntries)
{
}

cScopeSchema& cScopeSchema::operator=(const cScopeSchema& other)
{
    if (this == &other)
        return *this;
    mDebugName = other.mDebugName;
    mCapacity = other.mCapacity;
    mEntries = other.mEntries;
    // The entries have changed, so both current layouts are retired and the next Layout call
    // builds from the new list.
    if (Layouts* layouts = mLayouts.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(layouts->lock);
        layouts->current[0].store(nullptr);
        layouts->current[1].store(nullptr);
    }
    return *this;
}

cScopeSchema::~cScopeSchema()
{
    delete mLayouts.load();
}

bool cScopeSchema::Add(const char* name, uint8_t kind, uint16_t registers)
{
    // A capacity of 0 means no limit. Names are not checked for duplicates; Find returns the first
    // match.
    if (mCapacity && mEntries.size() >= mCapacity)
        return false;
    mEntries.push_back({name, kind, registers});
    if (Layouts* layouts = mLayouts.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(layouts->lock);
        layouts->current[0].store(nullptr);
        layouts->current[1].store(nullptr);
    }
    return true;
}

const cScopeSchema::BindingLayout* cScopeSchema::Layout(bool withSamplers) const
{
    Layouts* layouts = mLayouts.load(std::memory_order_acquire);
    if (layouts == nullptr) {
        auto* fresh = new Layouts;
        // Several threads may get here together. One installs its block; for the others the
        // exchange fails, loads the winner's pointer into layouts, and they delete their own.
        if (mLayouts.compare_exchange_strong(layouts, fresh, std::memory_order_acq_rel))
            layouts = fresh;
        else
            delete fresh;
    }
    std::atomic<const BindingLayout*>& current = layouts->current[withSamplers ? 1 : 0];
    if (const BindingLayout* held = current.load(std::memory_order_acquire))
        return held;
    std::lock_guard<std::mutex> hold(layouts->lock);
    // Checked again under the lock, as another thread may have built the layout while this one
    // waited.
    if (const BindingLayout* held = current.load(std::memory_order_acquire))
        return held;
    // Names go in as their hashes only (the binder and the shaders' tables compare hashes), so the
    // shared parameter-name table is not filled with them.
    cScopeSchemaDesc desc(uint32_t(mEntries.size()));
    auto made = std::make_unique<BindingLayout>();
    // -1 marks an entry that has no place in this layout, such as a sampler when samplers are left
    // out.
    made->paramIndex.assign(mEntries.size(), -1);
    for (const Entry& e : mEntries) {
        if (e.kind > kScopeSampler || (e.kind == kScopeSampler && !withSamplers))
            continue;
        if (!desc.AddParamGrow(e.kind, eScopeParamHash(e.name.c_str()), e.kind == kScopeVector ? e.registers : 1,
                               nullptr, 0))
            return nullptr;
    }
    made->layout.Build(desc);
    // A failed build is not stored, so the next call tries again.
    if (!made->layout.IsBuilt())
        return nullptr;
    // The layout groups the kinds (vectors, floats, samplers) in entry order within a kind.
    uint16_t within[3] = {};
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const uint8_t kind = mEntries[i].kind;
        if (kind > kScopeSampler || (kind == kScopeSampler && !withSamplers))
            continue;
        // Counts parameters, not registers. For vector A of 4 registers, sampler B, vector C and
        // float D without samplers, A gets the vector start + 0, B stays -1, C gets the vector
        // start + 1 and D the float start. The skip test must match that of the loop that filled
        // desc, or the indices drift.
        made->paramIndex[i] = int32_t(made->layout.KindStart(kind)) + within[kind]++;
    }
    const BindingLayout* out = made.get();
    // The list takes ownership before the pointer is published. The release store pairs with the
    // acquire loads above, so a reader without the lock sees a finished layout.
    layouts->made.push_back(std::move(made));
    current.store(out, std::memory_order_release);
    return out;
}

// ---- cParameterScope ----

namespace {

// Identities of heap layout scopes sent in full again: the scope's address with a count in the
// top bits (the frame buffer's scopes carry the frame number there; the addresses keep the two
// apart).
std::atomic<uint32_t> gRenewals{0};

// Gives the scope a new identity without moving it. The low 15 bits of the count go to bits 48 to
// 62, so count 3 flips bits 48 and 49. The count wraps after 32768 renewals across all scopes, and
// the shift needs a 64-bit uintptr_t.
void Renew(cScope* scope)
{
    const uint32_t n = gRenewals.fetch_add(1, std::memory_order_relaxed) + 1;
    scope->identity =
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(scope) ^ (uintptr_t(n & 0x7fffu) << 48));
}

} // namespace

void cParameterScope::Set(uint16_t i, const void* value)
{
    if (i >= slots.size())
        return;
    // Stores the pointer, not what it points to, so the value must outlive its use here. It is
    // kept even with nothing laid out, and a later LayOut picks it up.
    slots[i] = value;
    if (laid == nullptr || layout == nullptr || i >= layout->paramIndex.size())
        return;
    const int32_t at = layout->paramIndex[i];
    // The entry is not part of the current layout, so the laid-out scope is unchanged and needs no
    // new identity.
    if (at < 0)
        return;
    laid->params[at] = const_cast<void*>(value);
    if (!laid->transient)
        Renew(laid);
}

bool cParameterScope::LayOut(bool withSamplers, bool transient)
{
    // Frees the previous scope first; on failure nothing stays laid out and a later LaidFor
    // returns null.
    Release();
    laid = nullptr;
    layout = schema != nullptr ? schema->Layout(withSamplers) : nullptr;
    if (layout == nullptr)
        return false;
    cScope* scope = transient ? cScope::CreateTransient(&layout->layout) : cScope::Create(&layout->layout);
    if (scope == nullptr) {
        layout = nullptr;
        return false;
    }
    const size_t n = std::min(layout->paramIndex.size(), slots.size());
    for (size_t i = 0; i < n; ++i)
        if (layout->paramIndex[i] >= 0)
            scope->params[layout->paramIndex[i]] = const_cast<void*>(slots[i]);
    laid = scope;
    laidSamplers = withSamplers;
    return true;
}

cScope* cParameterScope::LaidFor(bool withSamplers) const
{
    // An Add since the scope was laid out gave the schema another layout: the scope is not of it.
    if (laid == nullptr || laidSamplers != withSamplers || schema == nullptr || schema->Layout(withSamplers) != layout ||
        layout->paramIndex.size() != slots.size())
        return nullptr;
    // With resendEachBind set, each successful request counts as a change. Without it, the owner
    // must call Touch after writing values in place.
    if (!laid->transient && resendEachBind)
        Renew(laid);
    return laid;
}

void cParameterScope::Touch() const
{
    if (laid != nullptr && !laid->transient)
        Renew(laid);
}

void cParameterScope::Release()
{
    // A transient scope is not destroyed here, only forgotten.
    if (laid != nullptr && !laid->transient)
        cScope::Destroy(laid);
    laid = nullptr;
    layout = nullptr;
}

ScopeHandle cScopeSchema::Find(const char* name, uint8_t kind) const
{
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].name == name && mEntries[i].kind == kind)
            return ScopeHandle{this, uint16_t(i), kind};
    }
    return ScopeHandle{};
}

void eSetGlobalFrameSource(eGlobalFrameSourceFunction source)
{
    gFrameSource = source;
}

cGlobalScope* eGetGlobalScope()
{
    return gGlobalScope;
}

void eSetGlobalScope(cGlobalScope* scope)
{
    gGlobalScope = scope;
}

cGlobalScope::cGlobalScope() = default;

cGlobalScope::~cGlobalScope()
{
    if (gGlobalScope == this)
        gGlobalScope = nullptr;
    // Done in the body, while mSchema still exists, because the scopes point at layouts the schema
    // owns.
    for (cParameterScope& scope : mScopes)
        scope.Release();
}

void cGlobalScope::Build()
{
    mSchema = std::make_unique<cScopeSchema>("cGlobalScope scope");
    // The 27 entries added below fit within this limit; an Add beyond 30 would return false and
    // the parameter would be missing.
    mSchema->SetCapacity(30);
    char name[128];
    mSchema->Add("cvShadowParams", kScopeVector, 1);
    mSchema->Add("SHADOWMAP_SAMPLER", kScopeSampler, 1);
    std::snprintf(name, sizeof name, "ENVMAP_CUBE%d_SAMPLER", 0);
    mSchema->Add(name, kScopeSampler, 1);
    std::snprintf(name, sizeof name, "cmEnvMapCube%dMatrix", 0);
    mSchema->Add(name, kScopeVector, 4);
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "ENVMAP_PARABOLOID%d_SAMPLER", i);
        mSchema->Add(name, kScopeSampler, 1);
        std::snprintf(name, sizeof name, "cmEnvMapParaboloid%dMatrix", i);
        mSchema->Add(name, kScopeVector, 4);
    }
    std::snprintf(name, sizeof name, "ENVMAP_PLANE%d_SAMPLER", 0);
    mSchema->Add(name, kScopeSampler, 1);
    std::snprintf(name, sizeof name, "cmEnvMapPlane%dMatrix", 0);
    mSchema->Add(name, kScopeVector, 4);
    mSchema->Add("cfCurrentTime", kScopeFloat, 1);
    for (const char* n : {"cvWorldSunColour", "cvWorldAmbientColour", "cvWorldSpecularColour", "cfSpecularPower",
                          "cvEnvMapTint", "cvSunHazeColour", "cvFogColour", "cvScreenOffset", "cfSkyParams"})
        mSchema->Add(n, kScopeVector, 1);
    // Three matrices of 4 registers each, read as one run from csmShadowMapWVP[0]; Update fills
    // all three.
    mSchema->Add("cmCSMShadowMapWVP", kScopeVector, 12);
    for (const char* n : {"cvCSM0to1", "cvCSM0to2", "cvReflectionParams", "cvWorldLightVector"})
        mSchema->Add(n, kScopeVector, 1);

    for (int h = 0; h < kHandleCount; ++h)
        mHandles[h] = mSchema->Find(kGlobalHandleNames[h], GlobalKindOfName(kGlobalHandleNames[h]));

    for (int k = 0; k < 3; ++k) {
        cParameterScope& scope = mScopes[k];
        scope.Release();
        scope.schema = mSchema.get();
        scope.slots.assign(mSchema->Entries().size(), nullptr);
        Slot& s = mSlots[k];
        // Sampler handles keep null here and are skipped below; their textures arrive through
        // SetEnvMapSampler.
        const void* values[kHandleCount] = {};
        // These are addresses of members, so the object must stay where it is after Build.
        values[kShadowParams] = &s.shadowParams;
        values[kEnvMapCube0Matrix] = &s.envMapCube0;
        values[kEnvMapParaboloid0Matrix] = &s.envMapParaboloid[0];
        values[kEnvMapParaboloid1Matrix] = &s.envMapParaboloid[1];
        values[kEnvMapParaboloid2Matrix] = &s.envMapParaboloid[2];
        values[kEnvMapPlane0Matrix] = &s.envMapPlane0;
        values[kCurrentTime] = &mTimes[k];
        values[kWorldSunColour] = &s.worldSunColour;
        values[kWorldAmbientColour] = &s.worldAmbientColour;
        values[kWorldSpecularColour] = &s.worldSpecularColour;
        values[kSpecularPower] = &s.specularPower;
        values[kEnvMapTint] = &s.envMapTint;
        values[kSunHazeColour] = &s.sunHazeColour;
        values[kFogColour] = &s.fogColour;
        values[kScreenOffset] = &s.screenOffset;
        values[kCSMShadowMapWVP] = &s.csmShadowMapWVP[0];
        values[kCSM0to1] = &s.csm0to1;
        values[kCSM0to2] = &s.csm0to2;
        values[kSkyParams] = &s.skyParams;
        values[kWorldLightVector] = &s.worldLightVector;
        values[kReflectionParams] = &s.reflectionParams;
        for (int h = 0; h < kHandleCount; ++h) {
            if (mHandles[h].IsSet() && mHandles[h].kind != kScopeSampler)
                scope.slots[mHandles[h].index] = values[h];
        }
        // The draws bind the slot's constants as they are (its samplers are not the draws'): one
        // layout scope that keeps its identity while Update leaves the slot's values alone, so
        // the binding cache sends them once per shader between two updates of the slot.
        scope.resendEachBind = false;
        // Must follow the filling of the slots, since LayOut copies their pointers as they are
        // now.
        scope.LayOut(false, false);
    }
}

void eCollectGlobalFrameSources(eGlobalFrameSources* out)
{
    // Without a source, the caller's structure keeps the values it came with.
    if (gFrameSource && out != nullptr)
        gFrameSource(out);
}

int cGlobalScope::Update(float time)
{
    eGlobalFrameSources sources;
    eCollectGlobalFrameSources(&sources);
    return Update(time, sources);
}

int cGlobalScope::Update(float time, const eGlobalFrameSources& in)
{
    // Runs from -1 to 0, 1, 2 and back to 0, so a set is left alone for the two updates after the
    // one that wrote it.
    mSlotIndex = (mSlotIndex == -1 || mSlotIndex == 2) ? 0 : mSlotIndex + 1;
    const int k = mSlotIndex;
    Slot& s = mSlots[k];
    // The writes below change values behind unchanged pointers; without a new identity, the
    // binding cache would go on treating the old constants as current.
    mScopes[k].Touch();
    mTimes[k] = time;
    s.worldSunColour = in.sunColour;
    s.worldAmbientColour = in.ambientColour;
    s.worldSpecularColour = in.specularColour;
    s.specularPower = in.specularPower;
    s.envMapTint = in.envMapTint;
    s.sunHazeColour = in.sunHazeColour;
    s.fogColour = in.fogColour;
    s.skyParams = {in.sky, 0.0f, 0.0f, 0.0f};
    s.reflectionParams = in.reflectionParams;
    if (in.hasLightingEnvironment) {
        bNormalize4(&s.worldLightVector, &in.sunDirection);
    } else {
        // With no lighting environment, the light vector is a fixed unit vector along z.
        s.worldLightVector = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    // Row n, for n from 1 to 3, holds the centres of the first and last of n equal bands: 1/(2n)
    // and 1 - 1/(2n), so n = 2 gives 0.25 and 0.75. A level outside 0 to 3 uses row 0.
    static const float kShadowSplits[4][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {1.0f / 6.0f, 5.0f / 6.0f}};
    const int level = in.worldShadowLevel >= 0 && in.worldShadowLevel <= 3 ? in.worldShadowLevel : 0;
    // The first two are the size of one texel, 1/1024 for a width of 1024. A zero size gives 0
    // instead of a division by zero.
    s.shadowParams = {in.shadowWidth ? 1.0f / float(in.shadowWidth) : 0.0f,
                      in.shadowHeight ? 1.0f / float(in.shadowHeight) : 0.0f, kShadowSplits[level][0],
                      kShadowSplits[level][1]};
    s.screenOffset = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
        s.csmShadowMapWVP[c] = in.cascades[c];
    s.csm0to1 = in.csm0to1;
    s.csm0to2 = in.csm0to2;
    return k;
}

// The index is a handle constant, not a schema position. Handles of other kinds are refused, so a
// texture cannot replace a constant's pointer. All three scopes get it, whichever set is current;
// as Build lays them out without samplers, it is held in their slots only.
void cGlobalScope::SetEnvMapSampler(int index, const void* texture)
{
    if (index < 0 || index >= kHandleCount)
        return;
    const ScopeHandle& h = mHandles[index];
    if (!h.IsSet() || h.kind != kScopeSampler)
        return;
    for (cParameterScope& scope : mScopes)
        scope.Set(h.index, texture);
}

void cGlobalScope::SetShadowMapSampler(const void* texture)
{
    SetEnvMapSampler(kShadowMapSampler, texture);
}

std::string FrontEndEnvMapName(int mode)
{
    const char* name = "";
    switch (mode) {
    case 1: name = "QRACE"; break;
    case 2: name = "CAREER"; break;
    case 3:
    case 4: name = "CSHOP"; break;
    case 5: name = "CARLOT"; break;
    default: break;
    }
    // Mode 2 gives "CAREER_FRONTENDENV"; an unlisted mode gives the bare suffix "_FRONTENDENV".
    return std::string(name) + "_FRONTENDENV";
}
