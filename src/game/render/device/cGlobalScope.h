#pragma once
// The global shader scope: the values every effect reads that are the same for all draws of a
// frame (sun, ambient, specular and fog colours, the world light vector, shadow-cascade matrices,
// environment-map samplers and matrices, the time), kept three times, one copy per frame slot, so
// that the game thread fills the next frame's values while the render thread draws with the
// previous ones. Scope k points at the copies of slot k.
#include "game/core/math/bMatrix.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/assets/cScopeSchemaLayout.h"

class cScope;

#include <atomic>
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
    // A copy has the entries; its layouts are made again when asked for.
    cScopeSchema(const cScopeSchema& other);
    cScopeSchema& operator=(const cScopeSchema& other);
    ~cScopeSchema();
    // False when the description is full.
    bool Add(const char* name, uint8_t kind, uint16_t registers);
    void SetCapacity(size_t capacity) { mCapacity = capacity; }
    // The handle of `name` if it has that kind ("vector" lookups also find nothing else).
    ScopeHandle Find(const char* name, uint8_t kind) const;
    const std::vector<Entry>& Entries() const { return mEntries; }
    const char* DebugName() const { return mDebugName; }

    // The schema laid out for the layout binder (cScopeSet::Bind): a scope of `layout` holds one
    // pointer slot per parameter, grouped by kind, and paramIndex[i] is the slot that takes the
    // value of entry i (-1: left out). Built at first use (any thread) and again after an Add;
    // without samplers, the sampler entries are left out (the binder then leaves their stages to
    // others). A layout stays valid as long as the schema, an Add only makes a new one. Null when
    // the layout cannot be built.
    struct BindingLayout {
        cScopeSchemaLayout layout;
        std::vector<int32_t> paramIndex;
    };
    const BindingLayout* Layout(bool withSamplers) const;

private:
    const char* mDebugName;
    size_t mCapacity = 0;
    std::vector<Entry> mEntries;
    struct Layouts;
    mutable std::atomic<Layouts*> mLayouts{nullptr};
};

// One scope of a schema: per parameter a pointer to its values (vectors and floats) or to the
// bound texture (samplers), and, when its owner made it so, the same pointers in a layout scope
// of the schema's binding layout (`laid`), written with every Set: the scope the layout binder
// sends, so no draw copies the slots. A layout scope of the frame half lives as long as the
// values it points at; a heap one is the owner's (Release). Without a layout scope (or one of the
// other layout), the binder lays out a copy for the draw.
struct cParameterScope {
    const cScopeSchema* schema = nullptr;
    std::vector<const void*> slots;
    cScope* laid = nullptr;
    const cScopeSchema::BindingLayout* layout = nullptr;
    // The layout has the sampler entries (their values are texture infos the binder binds).
    bool laidSamplers = false;
    // A heap layout scope whose slots may point at values their owner rewrites in place: it is
    // sent in full every time it is bound (a new identity for the binding cache), as a copy would
    // be. Off, it is sent again only after a Set or a Touch.
    bool resendEachBind = true;

    const void* Slot(const ScopeHandle& h) const { return h.IsSet() && h.index < slots.size() ? slots[h.index] : nullptr; }
    // Stores `value` as entry i's (both places); nothing for an index past the slots.
    void Set(uint16_t i, const void* value);
    // Makes the layout scope of the schema's layout (with or without samplers) from the frame
    // half (`transient`) or the heap, holding the slots as they are; false (no layout scope) when
    // the layout or the memory gives none. A heap layout scope made before is released first.
    bool LayOut(bool withSamplers, bool transient);
    // The layout scope for a bind with or without samplers: `laid` when it is of that layout of
    // the schema (its identity renewed when it is to be sent in full), else null.
    cScope* LaidFor(bool withSamplers) const;
    // The values behind the slots changed: the binding cache sends the layout scope again.
    void Touch() const;
    // Frees a heap layout scope.
    void Release();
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
// What the installed source gives (nothing without one).
void eCollectGlobalFrameSources(eGlobalFrameSources* out);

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
