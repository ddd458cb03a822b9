#include "game/render/device/cGlobalScope.h"

#include "game/core/math/bVector.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"

#include <cstdio>

namespace {

eGlobalFrameSourceFunction gFrameSource = nullptr;
cGlobalScope* gGlobalScope = nullptr;

const char* const kGlobalHandleNames[cGlobalScope::kHandleCount] = {
    "ENVMAP_CUBE0_SAMPLER", "ENVMAP_PARABOLOID0_SAMPLER", "ENVMAP_PARABOLOID1_SAMPLER", "ENVMAP_PARABOLOID2_SAMPLER",
    "SHADOWMAP_SAMPLER", "cvShadowParams", "cmEnvMapCube0Matrix", "cmEnvMapParaboloid0Matrix",
    "cmEnvMapParaboloid1Matrix", "cmEnvMapParaboloid2Matrix", "ENVMAP_PLANE0_SAMPLER", "cmEnvMapPlane0Matrix",
    "cfCurrentTime", "cvWorldSunColour", "cvWorldAmbientColour", "cvWorldSpecularColour", "cfSpecularPower",
    "cvEnvMapTint", "cvSunHazeColour", "cvFogColour", "cvScreenOffset", "cmCSMShadowMapWVP", "cvCSM0to1",
    "cvCSM0to2", "cfSkyParams", "cvWorldLightVector", "cvReflectionParams",
};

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

bool cScopeSchema::Add(const char* name, uint8_t kind, uint16_t registers)
{
    if (mCapacity && mEntries.size() >= mCapacity)
        return false;
    mEntries.push_back({name, kind, registers});
    mLayouts[0].reset();
    mLayouts[1].reset();
    return true;
}

const cScopeSchema::BindingLayout* cScopeSchema::Layout(bool withSamplers) const
{
    std::shared_ptr<BindingLayout>& held = mLayouts[withSamplers ? 1 : 0];
    if (held != nullptr)
        return held.get();
    // Names go in as their hashes only (the binder and the shaders' tables compare hashes), so the
    // shared parameter-name table is not filled with them.
    cScopeSchemaDesc desc(uint32_t(mEntries.size()));
    auto made = std::make_shared<BindingLayout>();
    made->paramIndex.assign(mEntries.size(), -1);
    for (const Entry& e : mEntries) {
        if (e.kind > kScopeSampler || (e.kind == kScopeSampler && !withSamplers))
            continue;
        if (!desc.AddParamGrow(e.kind, eScopeParamHash(e.name.c_str()), e.kind == kScopeVector ? e.registers : 1,
                               nullptr, 0))
            return nullptr;
    }
    made->layout.Build(desc);
    if (!made->layout.IsBuilt())
        return nullptr;
    // The layout groups the kinds (vectors, floats, samplers) in entry order within a kind.
    uint16_t within[3] = {};
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const uint8_t kind = mEntries[i].kind;
        if (kind > kScopeSampler || (kind == kScopeSampler && !withSamplers))
            continue;
        made->paramIndex[i] = int32_t(made->layout.KindStart(kind)) + within[kind]++;
    }
    held = std::move(made);
    return held.get();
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
}

void cGlobalScope::Build()
{
    mSchema = std::make_unique<cScopeSchema>("cGlobalScope scope");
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
    mSchema->Add("cmCSMShadowMapWVP", kScopeVector, 12);
    for (const char* n : {"cvCSM0to1", "cvCSM0to2", "cvReflectionParams", "cvWorldLightVector"})
        mSchema->Add(n, kScopeVector, 1);

    for (int h = 0; h < kHandleCount; ++h)
        mHandles[h] = mSchema->Find(kGlobalHandleNames[h], GlobalKindOfName(kGlobalHandleNames[h]));

    for (int k = 0; k < 3; ++k) {
        cParameterScope& scope = mScopes[k];
        scope.schema = mSchema.get();
        scope.slots.assign(mSchema->Entries().size(), nullptr);
        Slot& s = mSlots[k];
        const void* values[kHandleCount] = {};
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
    }
}

int cGlobalScope::Update(float time)
{
    eGlobalFrameSources sources;
    if (gFrameSource)
        gFrameSource(&sources);
    return Update(time, sources);
}

int cGlobalScope::Update(float time, const eGlobalFrameSources& in)
{
    mSlotIndex = (mSlotIndex == -1 || mSlotIndex == 2) ? 0 : mSlotIndex + 1;
    const int k = mSlotIndex;
    Slot& s = mSlots[k];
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
        s.worldLightVector = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    static const float kShadowSplits[4][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {1.0f / 6.0f, 5.0f / 6.0f}};
    const int level = in.worldShadowLevel >= 0 && in.worldShadowLevel <= 3 ? in.worldShadowLevel : 0;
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

void cGlobalScope::SetEnvMapSampler(int index, const void* texture)
{
    if (index < 0 || index >= kHandleCount)
        return;
    const ScopeHandle& h = mHandles[index];
    if (!h.IsSet() || h.kind != kScopeSampler)
        return;
    for (cParameterScope& scope : mScopes) {
        if (h.index < scope.slots.size())
            scope.slots[h.index] = texture;
    }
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
    return std::string(name) + "_FRONTENDENV";
}
