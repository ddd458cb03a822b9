#pragma once
// The global shader scope: the values every effect reads that are the same for all draws of a
// frame (sun, ambient, specular and fog colours, the world light vector, shadow-cascade matrices,
// environment-map samplers and matrices, the time), kept three times, one copy per frame slot, so
// that the game thread fills the next frame's values while the render thread draws with the
// previous ones. Scope k points at the copies of slot k.
#include "game/core/math/bMatrix.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/assets/cScopeSchemaLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The parameter schema of the global scope: named parameters with a kind and a register count.
class cScopeSchema {
public:
    struct Entry {
        std::string name;
        uint8_t kind;
        uint16_t registers;
    };
    explicit cScopeSchema(const char* debugName) : mDebugName(debugName) {}
    // False when the description is full.
    bool Add(const char* name, uint8_t kind, uint16_t registers);
    void SetCapacity(size_t capacity) { mCapacity = capacity; }
    // The handle of `name` if it has that kind ("vector" lookups also find nothing else).
    ScopeHandle Find(const char* name, uint8_t kind) const;
    const std::vector<Entry>& Entries() const { return mEntries; }
    const char* DebugName() const { return mDebugName; }

    // The schema laid out for the layout binder (cScopeSet::Bind): a scope of `layout` holds one
    // pointer slot per parameter, grouped by kind, and paramIndex[i] is the slot that takes the
    // value of entry i (-1: left out). Built on the binding thread at first use and again after an
    // Add; without samplers, the sampler entries are left out (the binder then leaves their stages
    // to others). Null when the layout cannot be built.
    struct BindingLayout {
        cScopeSchemaLayout layout;
        std::vector<int32_t> paramIndex;
    };
    const BindingLayout* Layout(bool withSamplers) const;

private:
    const char* mDebugName;
    size_t mCapacity = 0;
    std::vector<Entry> mEntries;
    mutable std::shared_ptr<BindingLayout> mLayouts[2];
};

// One persistent scope of a schema: per parameter a pointer to its values (vectors and floats) or
// to the bound texture (samplers).
struct cParameterScope {
    const cScopeSchema* schema = nullptr;
    std::vector<const void*> slots;
    const void* Slot(const ScopeHandle& h) const { return h.IsSet() && h.index < slots.size() ? slots[h.index] : nullptr; }
};

// What Update reads each frame (the sun state, the lighting environment, the world-shadow level and
// the shadow-map target, the shadow cascades). The frame code installs the source.
struct eGlobalFrameSources {
    bVector4 sunColour{}, ambientColour{}, specularColour{}, specularPower{}, envMapTint{}, sunHazeColour{},
        fogColour{}, reflectionParams{};
    float sky = 0.0f;
    bool hasLightingEnvironment = false;
    bVector4 sunDirection{};
    int worldShadowLevel = 0;   // video option 14
    uint32_t shadowWidth = 0;   // record 10 of the render-target table
    uint32_t shadowHeight = 0;
    bMatrix4 cascades[3] = {};
    bVector4 csm0to1{}, csm0to2{};
};
using eGlobalFrameSourceFunction = void (*)(eGlobalFrameSources* out);
void eSetGlobalFrameSource(eGlobalFrameSourceFunction source);

class cGlobalScope {
public:
    enum Handle : int {
        kEnvMapCube0Sampler,
        kEnvMapParaboloid0Sampler,
        kEnvMapParaboloid1Sampler,
        kEnvMapParaboloid2Sampler,
        kShadowMapSampler,
        kShadowParams,
        kEnvMapCube0Matrix,
        kEnvMapParaboloid0Matrix,
        kEnvMapParaboloid1Matrix,
        kEnvMapParaboloid2Matrix,
        kEnvMapPlane0Sampler,
        kEnvMapPlane0Matrix,
        kCurrentTime,
        kWorldSunColour,
        kWorldAmbientColour,
        kWorldSpecularColour,
        kSpecularPower,
        kEnvMapTint,
        kSunHazeColour,
        kFogColour,
        kScreenOffset,
        kCSMShadowMapWVP,
        kCSM0to1,
        kCSM0to2,
        kSkyParams,
        kWorldLightVector,
        kReflectionParams,
        kHandleCount
    };

    struct alignas(16) Slot {
        bVector4 worldSunColour, worldAmbientColour, worldSpecularColour, specularPower, envMapTint, sunHazeColour,
            fogColour, screenOffset, reflectionParams, shadowParams;
        bMatrix4 csmShadowMapWVP[3];
        bVector4 csm0to1, csm0to2;
        bMatrix4 envMapCube0, envMapParaboloid[3], envMapPlane0;
        bVector4 skyParams, worldLightVector;
    };

    cGlobalScope();
    ~cGlobalScope();
    void Build();
    // Advances the frame slot (-1 or 2 -> 0, else + 1), writes its values and returns it.
    int Update(float time);
    int Update(float time, const eGlobalFrameSources& sources);
    // Index counts the handles in the order above: 0 the cube sampler, 1-3 the paraboloid samplers,
    // 10 the plane sampler; other indices are ignored.
    void SetEnvMapSampler(int index, const void* texture);
    void SetShadowMapSampler(const void* texture);

    int FrameSlot() const { return mSlotIndex; }
    const ScopeHandle& GetHandle(int h) const { return mHandles[h]; }
    const cScopeSchema* Schema() const { return mSchema.get(); }
    cParameterScope* Scope(int k) { return k >= 0 && k < 3 ? &mScopes[k] : nullptr; }
    Slot& SlotValues(int k) { return mSlots[k]; }
    float CurrentTime(int k) const { return mTimes[k]; }
    int32_t Reserved() const { return mReserved; }

private:
    int mSlotIndex = -1;
    int32_t mReserved = 0;
    std::unique_ptr<cScopeSchema> mSchema;
    ScopeHandle mHandles[kHandleCount];
    Slot mSlots[3];
    cParameterScope mScopes[3];
    float mTimes[3] = {};
};

// The global scope of the render globals (null before it is made).
cGlobalScope* eGetGlobalScope();
void eSetGlobalScope(cGlobalScope* scope);

// The front-end environment map: "%s_FRONTENDENV" of the front end's mode name (1 "QRACE",
// 2 "CAREER", 3 and 4 "CSHOP", 5 "CARLOT", others "").
std::string FrontEndEnvMapName(int frontEndMode);
