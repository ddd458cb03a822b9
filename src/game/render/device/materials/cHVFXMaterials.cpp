/*
 * Turns one draw's view, world matrix, light and bones into shader parameters, with one material
 * class per shading kind. Materials of a kind share a ClassData, built once, that holds the schema
 * and the parameter handles. SetDrawParameters takes memory from the frame ring, fills it and
 * binds it to a draw scope; Submit then applies the pass with that scope. When the caller gives no
 * scope, a transient one passes between the two through a thread-local, so both calls have to run
 * in that order on one thread. Ocean materials add per-table schemas and a shared animation frame.
 */
#include "game/render/device/materials/cHVFXMaterials.h"

#include "game/render/device/assets/cScopeStore.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/materials/eLightingEnvironment.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>

using eScopeFactory::BindSlot;

namespace {

// ---- schemas and handles ----

enum HandleId : int {
    // The ids index both kParameters and ClassData::handles, so a new id goes at the same position
    // in the enum and in kParameters; a swapped row would look up another parameter's name.
    hWorldViewProj,
    hWorldMat,
    hWorldMatTranspose,
    hWorldView,
    hViewMat,
    hLocalLightVec,
    hLocalEyePos,
    hDiffuseColour,
    hWorldCameraVel,
    hFogValue,
    hVertexPowerBrightness,
    hCSMIndex,
    hWorldCameraPosition,
    hBlendMatrices,
    hMiscMap1,
    hVolumeMap,
    hScaleUVs,
    hLocalDirection,
    hLocalColour,
    hSHColour,
    hTextureOffset,
    hPcaComponents0,
    hPcaComponents1,
    hPcaMean,
    hPcaWeightsR,
    hPcaWeightsG,
    hPcaWeightsB,
    hCloudSpeedSkyRot,
    // Stays last, since it sizes both arrays. A row left out of kParameters still compiles: the
    // end of the array is zero-filled, and the last id then has a null name.
    kHandleCount
};

struct ParameterSpec {
    const char* name;
    uint8_t kind;
    uint16_t registers;
};

// Every parameter name a material binds, by handle id.
constexpr ParameterSpec kParameters[kHandleCount] = {
    {"cmWorldViewProj", kScopeVector, 4},
    {"cmWorldMat", kScopeVector, 4},
    {"cmWorldMatTranspose", kScopeVector, 4},
    {"cmWorldView", kScopeVector, 4},
    {"cmViewMat", kScopeVector, 4},
    {"cvLocalLightVec", kScopeVector, 1},
    {"cvLocalEyePos", kScopeVector, 1},
    {"cvDiffuseColour", kScopeVector, 1},
    {"cvWorldCameraVel", kScopeVector, 1},
    {"cvFogValue", kScopeVector, 1},
    {"cvVertexPowerBrightness", kScopeVector, 1},
    {"cmCSMIndex", kScopeVector, 1},
    {"cvWorldCameraPosition", kScopeVector, 1},
    {"camBlendMatrices", kScopeVector, 4 * kMaxPaletteBones},
    {"MISCMAP1_SAMPLER", kScopeSampler, 1},
    {"VOLUMEMAP_SAMPLER", kScopeSampler, 1},
    {"cfScaleUVs", kScopeFloat, 1},
    {"cmLocalDirection", kScopeVector, 1},
    {"cmLocalColour", kScopeVector, 1},
    {"cvSHColour", kScopeVector, 1},
    {"cvTextureOffset", kScopeVector, 1},
    {"PCA_COMPONENTS0_SAMPLER", kScopeSampler, 1},
    {"PCA_COMPONENTS1_SAMPLER", kScopeSampler, 1},
    {"cafPcaMean", kScopeVector, 1},
    {"cavPcaWeightsR", kScopeVector, 2},
    {"cavPcaWeightsG", kScopeVector, 2},
    {"cavPcaWeightsB", kScopeVector, 2},
    {"xCloudSpeedOff_ySkyRot", kScopeVector, 1},
};

// The parameters each kind's schema is built from, in the order they are added. A class that
// starts to bind another handle needs the id in its list here, because the handle is found by name
// in the schema built from that list. The ocean's mean and weights are not listed: DataOfInto adds
// them, as the weights depend on the table.
const std::vector<int>& ParametersOfKind(uint32_t kind)
{
    static const std::vector<int> standard = {hWorldViewProj};
    static const std::vector<int> defaults = {hWorldMat,      hWorldViewProj,  hWorldMatTranspose, hWorldView,
                                              hLocalLightVec, hLocalEyePos,    hDiffuseColour,     hWorldCameraVel,
                                              hFogValue,      hVertexPowerBrightness, hCSMIndex};
    static const std::vector<int> worldBone = {hWorldMat,    hWorldMatTranspose,    hWorldViewProj, hViewMat,
                                               hLocalLightVec, hLocalEyePos, hWorldCameraPosition, hBlendMatrices,
                                               hCSMIndex};
    static const std::vector<int> shadow = {hWorldMat, hCSMIndex};
    static const std::vector<int> car = {hMiscMap1,      hVolumeMap,     hScaleUVs,      hWorldMat,     hWorldViewProj,
                                         hWorldView,     hLocalLightVec, hLocalEyePos,   hWorldMatTranspose,
                                         hLocalDirection, hLocalColour,  hCSMIndex,      hBlendMatrices, hSHColour,
                                         hTextureOffset};
    static const std::vector<int> ocean = {hPcaComponents0, hPcaComponents1, hWorldMat,      hWorldMatTranspose,
                                           hWorldViewProj,  hWorldView,      hLocalLightVec, hLocalEyePos,
                                           hCSMIndex,       hCloudSpeedSkyRot};
    static const std::vector<int> none;
    switch (kind) {
    case kMaterialKindStandard: return standard;
    case kMaterialKindCar:
    case kMaterialKindTrafficCar: return car;
    case kMaterialKindDefault: return defaults;
    case kMaterialKindWorldBone: return worldBone;
    case kMaterialKindOcean: return ocean;
    case kMaterialKindShadow: return shadow;
    default: return none;
    }
}

const char* SchemaNameOfKind(uint32_t kind)
{
    switch (kind) {
    case kMaterialKindStandard: return "cHVFXStandard Draw Schema";
    case kMaterialKindCar:
    case kMaterialKindTrafficCar: return "cHVFXCar Draw Schema";
    case kMaterialKindDefault: return "cHVFXDefault Draw Schema";
    case kMaterialKindWorldBone: return "cHVFXWorldBone Draw Schema";
    case kMaterialKindOcean: return "cHVFXOcean Draw Schema";
    case kMaterialKindShadow: return "cHVFXShadow Draw Schema";
    default: return "";
    }
}

// The ocean table attached to "PCAWATER0" and the ocean's shared state.
std::atomic<const eOceanPcaTable*> gOceanTableSource{nullptr};
eTextureInfo* gOceanTextures[2] = {};
// The frame shared by all ocean materials. A draw reads it for its weights and later in the same
// call stores the one for the next draw, so the value may come from a material with another table.
std::atomic<uint32_t> gOceanFrame{0};
uint8_t gOceanAnimation[16] = {};

// What the materials of one kind share. DataOfInto fills it under the once flag and nothing
// changes it afterwards, so draws read it without a lock.
struct ClassData {
    std::once_flag once;
    const cScopeSchema* schema = nullptr;
    ScopeHandle handles[kHandleCount];
    // The ocean's per-entry weight parameters (in table order).
    std::vector<ScopeHandle> pcaEntries;
    // The key OceanDataFor searches by; it is set before the once block runs, because the schema's
    // weight parameters come from it.
    const eOceanPcaTable* pcaTable = nullptr;
};
ClassData gClasses[8];

// The ocean's schema depends on the table its first material of that table saw: one class data
// per table (null: none), built when an ocean material is made while that table is attached.
std::mutex gOceanLock;
// Held by pointer so that the references OceanDataFor returns, which ocean materials keep in
// mData, survive the vector growing. Entries are not erased, so a table's address keeps meaning
// the schema first built for it.
std::vector<std::unique_ptr<ClassData>> gOceanClasses;

ClassData& OceanDataFor(const eOceanPcaTable* table);

ClassData& DataOfInto(ClassData& data, uint32_t kind);

// The ocean arrives here without a material, so it gets the data for no table; ocean materials use
// their own mData instead. The traffic car is mapped before the index is taken, so both car
// classes use one schema and one set of handles.
ClassData& DataOf(uint32_t kind)
{
    if (kind == kMaterialKindTrafficCar)
        kind = kMaterialKindCar;
    if (kind == kMaterialKindOcean)
        return OceanDataFor(nullptr);
    return DataOfInto(gClasses[kind < 8 ? kind : 0], kind);
}

ClassData& DataOfInto(ClassData& data, uint32_t kind)
{
    std::call_once(data.once, [&data, kind] {
        const std::vector<int>& ids = ParametersOfKind(kind);
        size_t extra = 0;
        const eOceanPcaTable* table = kind == kMaterialKindOcean ? data.pcaTable : nullptr;
        // Room for the mean plus the weights: a table with 6 entries gives 1 + 6 = 7, and no table
        // gives 1 + 3 = 4 for R, G and B.
        if (kind == kMaterialKindOcean)
            extra = 1 + (table != nullptr ? table->entries.size() : 3);
        eScopeFactory::cParameterDescription description(ids.size() + extra);
        for (int id : ids)
            description.Add(kParameters[id].kind, kParameters[id].name, kParameters[id].registers);
        if (kind == kMaterialKindOcean) {
            description.AddVector("cafPcaMean", 1);
            if (table != nullptr) {
                for (const eOceanPcaEntry& e : table->entries) {
                    // The copy is one byte longer than the field and zeroed, so a name that fills
                    // the whole field still ends.
                    char name[sizeof e.name + 1] = {};
                    std::memcpy(name, e.name, sizeof e.name);
                    // One register for 4 floats, and at least one: 8 floats give 2 registers,
                    // while 3 / 4 = 0 is raised to 1.
                    description.AddVector(name, uint16_t(std::max(1, e.floats / 4)));
                }
            } else {
                description.AddVector("cavPcaWeightsR", 2);
                description.AddVector("cavPcaWeightsG", 2);
                description.AddVector("cavPcaWeightsB", 2);
            }
        }
        if (kind == kMaterialKindOcean) {
            // Entered under its name; a later table gets a schema of its own.
            auto* schema = new eScopeFactory::cScopeSchema(SchemaNameOfKind(kind));
            schema->Build(description);
            std::lock_guard<std::recursive_mutex> guard(eScopeFactory::SchemaStoreLock());
            eScopeFactory::SchemaStore().Register(schema);
            schema->refCount = 1; // kept for the program's life
            data.schema = schema;
        } else {
            data.schema = eScopeFactory::BuildNamedSchema(SchemaNameOfKind(kind), description, nullptr);
        }
        // Every id is looked up, listed or not, so the array can be indexed by any HandleId; with
        // no schema all of them are empty handles.
        for (int id = 0; id < kHandleCount; ++id)
            data.handles[id] = data.schema != nullptr ? data.schema->Find(kParameters[id].name, kParameters[id].kind)
                                                      : ScopeHandle{};
        if (table != nullptr) {
            // Same order and same name copy as when the parameters were added, so pcaEntries[i]
            // belongs to entries[i]; the ocean's draw relies on that.
            for (const eOceanPcaEntry& e : table->entries) {
                char name[sizeof e.name + 1] = {};
                std::memcpy(name, e.name, sizeof e.name);
                data.pcaEntries.push_back(data.schema->Find(name, kScopeVector));
            }
        }
    });
    return data;
}

// Finds or adds the entry for a table, null included. The lock covers just the list: the schema is
// built after it is dropped, and the entry's once flag makes a second thread with the same table
// wait for the first.
ClassData& OceanDataFor(const eOceanPcaTable* table)
{
    ClassData* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(gOceanLock);
        for (auto& d : gOceanClasses)
            if (d->pcaTable == table)
                data = d.get();
        if (data == nullptr) {
            gOceanClasses.push_back(std::make_unique<ClassData>());
            data = gOceanClasses.back().get();
            data->pcaTable = table;
        }
    }
    return DataOfInto(*data, kMaterialKindOcean);
}

// ---- values ----

template <class T>
T* Ring(uint32_t count = 1)
{
    // Null when the ring is exhausted, so callers test the result before the first write. No
    // constructor runs, so a block holds nothing useful until it is filled.
    return static_cast<T*>(eFrameMalloc(uint32_t(sizeof(T) * count)));
}

alignas(16) const float kScaleSix = 6.0f;
alignas(16) const float kScaleOne = 1.0f;
alignas(16) const bMatrix4 kZeroPalette[kMaxPaletteBones] = {};
alignas(16) const bVector4 kZeroWeights[2] = {};
alignas(16) const bVector4 kDefaultMean = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) const bVector4 kCascadeVectors[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};

const bVector4* SunDirection()
{
    const eLightingEnvironment* env = eGetLightingEnvironment();
    return env != nullptr ? &env->sunDirection : nullptr;
}

// The cascade value of this thread's kind: a shared vector for 0..3, else a ring vector (null when
// the ring is exhausted).
const bVector4* CascadeVector()
{
    const int32_t c = eCurrentCascade();
    if (c >= 0 && c < 4)
        return &kCascadeVectors[c];
    bVector4* v = Ring<bVector4>();
    if (v != nullptr)
        *v = bVector4{float(c), 0.0f, 0.0f, 0.0f};
    return v;
}

bVector4 EyePoint(const eDrawView* view)
{
    return bVector4{view->eye.x, view->eye.y, view->eye.z, 1.0f};
}

// A first fog component of exactly 0 is raised to 0.0001, so the value handed over there is never
// 0. The reflection value goes out for player 1's view only; other views get 0 in z.
void FogValue(const eDrawView* view, bVector4* out)
{
    const eSunInfo& sun = GetSunInfo();
    *out = bVector4{sun.fog[0] == 0.0f ? 0.0001f : sun.fog[0], sun.fog[1],
                    view->id == kViewPlayer1 ? eGetMaterialSwitches().reflectionValue : 0.0f, 0.0f};
}

// Only brightness is a setting; the other three are fixed. With brightness 1, gameplay gives (1.3,
// 1, 1, 0.3) and any other mode (1, 1, 0.3, 0.3).
void VertexPowerBrightness(bVector4* out)
{
    const float brightness = eGetMaterialSwitches().brightness;
    if (GetGameFlowMode() == kGameFlowModeGameplay)
        *out = bVector4{1.3f, brightness, 1.0f, 0.3f};
    else
        *out = bVector4{1.0f, brightness, 0.3f, 0.3f};
}

bMatrix4 WorldOrIdentity(const bMatrix4* world)
{
    bMatrix4 w;
    if (world != nullptr)
        w = *world;
    else
        bIdentityMatrix(&w);
    return w;
}

bool Damaged(uint32_t flags, const eMeshEntry* mesh)
{
    return (flags & kFlagDamaged) || (mesh != nullptr && (mesh->flags & kMeshDamaged));
}

// Carries a transient scope from SetDrawParameters to the Submit that follows on the same thread.
// It is one pointer per thread, so a second SetDrawParameters before the Submit replaces the first
// draw's scope.
thread_local cParameterScope* tPendingDrawScope = nullptr;

} // namespace

// The name is hashed in upper case, so its letter case does not matter; the keys in
// CreateHVFXMaterial have to be hashes of the same kind.
uint32_t MaterialClassKey(const char* className)
{
    return className != nullptr ? bStringHashUpper(className) : 0;
}

// The caller owns the new material. A key with no case of its own, such as that of a misspelt
// class name, gives a cHVFXDefault rather than null. The effect may be null, as the factory passes
// it, and Init then has to attach one.
cHVFXMaterial* CreateHVFXMaterial(uint32_t classKey, const cEffect* effect)
{
    switch (classKey) {
    case kMaterialKeyStandard: return new cHVFXStandard(effect);
    case kMaterialKeyCar: return new cHVFXCar(effect);
    case kMaterialKeyTrafficCar: return new cHVFXTrafficCar(effect);
    case kMaterialKeyWorldBone: return new cHVFXWorldBone(effect);
    case kMaterialKeyOcean: return new cHVFXOcean(effect);
    case kMaterialKeyShadow: return new cHVFXShadow(effect);
    default: return new cHVFXDefault(effect);
    }
}

cHVFXMaterial* CreateHVFXMaterialByName(const char* className, const cEffect* effect)
{
    return CreateHVFXMaterial(MaterialClassKey(className), effect);
}

// Decides which scope a draw binds into. A given scope wins and clears the pending one, so a
// left-over from a skipped draw cannot reach a later Submit; with none given, a transient scope is
// made and remembered. Callers test the result for null before they bind.
cParameterScope* eDrawScopeFor(cParameterScope* given, const cScopeSchema* schema)
{
    if (given != nullptr) {
        tPendingDrawScope = nullptr;
        return given;
    }
    tPendingDrawScope = eScopeFactory::CreateTransientScope(schema);
    return tPendingDrawScope;
}

// Empties the pending pointer even when a scope is given, so a transient scope serves one Submit
// at most.
const cParameterScope* eTakePendingDrawScope(const cParameterScope* given)
{
    const cParameterScope* pending = tPendingDrawScope;
    tPendingDrawScope = nullptr;
    return given != nullptr ? given : pending;
}

// For the ocean this is the schema for no table, not that of a given ocean material; its own
// GetDrawSchema gives that one.
const cScopeSchema* DrawSchemaOfKind(uint32_t kind)
{
    return DataOf(kind).schema;
}

// ---- cHVFXClassMaterial ----

cHVFXClassMaterial::cHVFXClassMaterial(const cEffect* effect, uint32_t kind) : cHVFXMaterial(effect, kind)
{
    // The result is dropped: the call builds the kind's schema when the first material is made, so
    // the draws find it ready.
    DataOf(mKind);
}

const cScopeSchema* cHVFXClassMaterial::GetDrawSchema() const
{
    return DataOf(mKind).schema;
}

bool cHVFXClassMaterial::Submit(eMaterialContext* item, const cParameterScope* instanceScope,
                                const cParameterScope* drawScope, uint32_t technique, uint32_t pass,
                                const eMeshEntry* entry, const uint32_t*, cStateManager* state)
{
    return SubmitPass(item, instanceScope, eTakePendingDrawScope(drawScope), technique, pass, entry, state);
}

// ---- cHVFXStandard ----

cHVFXStandard::cHVFXStandard(const cEffect* effect) : cHVFXClassMaterial(effect, kMaterialKindStandard) {}

bool cHVFXStandard::SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                                      const eLocalLight*, const eMeshEntry*, const bMatrix4*, uint32_t, uint8_t)
{
    const ClassData& d = DataOf(mKind);
    scope = eDrawScopeFor(scope, d.schema);
    bMatrix4* wvp = Ring<bMatrix4>();
    if (scope == nullptr || view == nullptr || wvp == nullptr)
        return false;
    const bMatrix4 w = WorldOrIdentity(world);
    bMulMatrix4(&w, &view->viewProjection, wvp);
    BindSlot(scope, d.handles[hWorldViewProj], wvp);
    return true;
}

// ---- cHVFXDefault ----

namespace {

struct alignas(16) DefaultBlock {
    bMatrix4 worldView, worldViewProjection, normal;                              // 192 bytes
    bVector4 localLight, localEye, diffuse, cameraVelocity, fog, powerBrightness; // 96 bytes
};
static_assert(sizeof(DefaultBlock) == 288);

} // namespace

cHVFXDefault::cHVFXDefault(const cEffect* effect) : cHVFXClassMaterial(effect, kMaterialKindDefault) {}

// Works in two forms. On the fast path it binds three values: world, world-view-projection and
// cascade. Otherwise it adds the full block with light, eye, fog and brightness. All memory is
// taken first and bound after, so a full ring gives false with nothing bound.
bool cHVFXDefault::SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                                     const eLocalLight* light, const eMeshEntry*, const bMatrix4*, uint32_t, uint8_t)
{
    const ClassData& d = DataOf(mKind);
    scope = eDrawScopeFor(scope, d.schema);
    if (scope == nullptr || view == nullptr)
        return false;
    const bool depthView = IsDepthTextureView(view->id);
    const bool fast = UsesFastPath(view->id);
    // 1. The world copy, with the world-view-projection block of the depth views (and of the fast path).
    const uint32_t first = (depthView || fast) ? 2u : 1u;
    // An ordinary view takes 64 bytes here and 288 for the block, 352 in all; a fast view takes
    // 128 here and no block.
    bMatrix4* matrices = Ring<bMatrix4>(first);
    if (matrices == nullptr)
        return false;
    const bMatrix4 w = WorldOrIdentity(world);
    matrices[0] = w;
    if (first == 2)
        bMulMatrix4(&w, &view->viewProjection, &matrices[1]);
    DefaultBlock* block = nullptr;
    const bVector4* cascade = nullptr;
    if (!fast) {
        block = Ring<DefaultBlock>();
        if (block == nullptr)
            return false;
    }
    cascade = CascadeVector();
    if (cascade == nullptr)
        return false;
    BindSlot(scope, d.handles[hWorldMat], &matrices[0]);
    if (first == 2)
        BindSlot(scope, d.handles[hWorldViewProj], &matrices[1]);
    if (!fast) {
        // 2. The matrix block.
        eMatrixBlock m;
        eFillMatrixBlock(world, view->view, view->viewProjection, view->eye, SunDirection(), view->cameraVelocity,
                         &m);
        block->worldView = m.worldView;
        block->worldViewProjection = m.worldViewProjection;
        block->normal = m.normal;
        block->localLight = m.localLight;
        block->localEye = m.localEye;
        block->cameraVelocity = m.cameraVelocity;
        // 3. The diffuse colour of an instanced-mesh light (kind 2); zeros otherwise.
        block->diffuse = light != nullptr && light->kind == 2 ? light->colour : bVector4{};
        FogValue(view, &block->fog);
        VertexPowerBrightness(&block->powerBrightness);
        // 4.
        BindSlot(scope, d.handles[hWorldMatTranspose], &block->normal);
        BindSlot(scope, d.handles[hWorldView], &block->worldView);
        BindSlot(scope, d.handles[hWorldViewProj], &block->worldViewProjection);
        BindSlot(scope, d.handles[hLocalLightVec], &block->localLight);
        BindSlot(scope, d.handles[hLocalEyePos], &block->localEye);
        BindSlot(scope, d.handles[hDiffuseColour], &block->diffuse);
        BindSlot(scope, d.handles[hWorldCameraVel], &block->cameraVelocity);
        BindSlot(scope, d.handles[hFogValue], &block->fog);
        BindSlot(scope, d.handles[hVertexPowerBrightness], &block->powerBrightness);
    }
    // 5.
    BindSlot(scope, d.handles[hCSMIndex], cascade);
    return true;
}

// The per-view blocks the static bindings share, all taken from the frame ring before anything is
// bound: the draw scope, the view and view-projection matrices, three vectors (the first the eye
// point) and the cascade value, with the slots every class binds from them. False (nothing bound)
// without a scope, a view or a block.
struct StaticViewBlocks {
    cParameterScope* scope = nullptr;
    bMatrix4* matrices = nullptr;
    bVector4* vectors = nullptr;
};

// Binds a view with no world matrix: the world-view slots get the view's own matrices, as an
// identity world would give, and the eye and sun stay in world space. vectors[1] and vectors[2]
// are left for the caller to fill and bind.
static bool TakeStaticViewBlocks(const ClassData& d, cParameterScope* given, const eDrawView* view, StaticViewBlocks* b)
{
    b->scope = eDrawScopeFor(given, d.schema);
    if (b->scope == nullptr || view == nullptr)
        return false;
    b->matrices = Ring<bMatrix4>(2);
    b->vectors = Ring<bVector4>(3);
    const bVector4* cascade = CascadeVector();
    if (b->matrices == nullptr || b->vectors == nullptr || cascade == nullptr)
        return false;
    b->matrices[0] = view->view;
    b->matrices[1] = view->viewProjection;
    b->vectors[0] = EyePoint(view);
    // The sun is bound straight from the environment; without one the slot is left as it was in
    // the scope.
    if (const bVector4* sun = SunDirection())
        BindSlot(b->scope, d.handles[hLocalLightVec], sun);
    BindSlot(b->scope, d.handles[hWorldView], &b->matrices[0]);
    BindSlot(b->scope, d.handles[hWorldViewProj], &b->matrices[1]);
    BindSlot(b->scope, d.handles[hLocalEyePos], &b->vectors[0]);
    BindSlot(b->scope, d.handles[hCSMIndex], cascade);
    return true;
}

bool cHVFXDefault::BindStaticParameters(cParameterScope* scope, const eDrawView* view, const eMeshEntry*, uint32_t)
{
    const ClassData& d = DataOf(mKind);
    StaticViewBlocks b;
    if (!TakeStaticViewBlocks(d, scope, view, &b))
        return false;
    FogValue(view, &b.vectors[1]);
    VertexPowerBrightness(&b.vectors[2]);
    BindSlot(b.scope, d.handles[hFogValue], &b.vectors[1]);
    BindSlot(b.scope, d.handles[hVertexPowerBrightness], &b.vectors[2]);
    return true;
}

// ---- cHVFXWorldBone ----

cHVFXWorldBone::cHVFXWorldBone(const cEffect* effect) : cHVFXClassMaterial(effect, kMaterialKindWorldBone) {}

// The skinned form. The bones go to a local palette first, and ring memory for them is taken only
// when the count is above zero. Unlike cHVFXDefault it has no fast path, and it also binds the
// view matrix and the eye point in world space.
bool cHVFXWorldBone::SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                                       const eLocalLight*, const eMeshEntry* mesh, const bMatrix4* bones,
                                       uint32_t flags, uint8_t boneCount)
{
    const ClassData& d = DataOf(mKind);
    scope = eDrawScopeFor(scope, d.schema);
    if (scope == nullptr || view == nullptr)
        return false;
    bMatrix4* matrices = Ring<bMatrix4>(5);
    bVector4* vectors = Ring<bVector4>(3);
    const bVector4* cascade = CascadeVector();
    if (matrices == nullptr || vectors == nullptr || cascade == nullptr)
        return false;
    bMatrix4 palette[kMaxPaletteBones];
    const uint32_t n = eCopySkinPalette(palette, bones, mesh, flags, boneCount);
    bMatrix4* paletteBlock = nullptr;
    if (n > 0) {
        paletteBlock = Ring<bMatrix4>(kMaxPaletteBones);
        if (paletteBlock == nullptr)
            return false;
        std::memcpy(static_cast<void*>(paletteBlock), palette, n * sizeof(bMatrix4));
        // The block has a fixed size, so the rest is cleared: with 10 bones copied, matrices 10 to
        // kMaxPaletteBones - 1 become zero.
        std::memset(static_cast<void*>(paletteBlock + n), 0, (kMaxPaletteBones - n) * sizeof(bMatrix4));
    }
    eMatrixBlock m;
    eFillMatrixBlock(world, view->view, view->viewProjection, view->eye, SunDirection(), view->cameraVelocity, &m);
    matrices[0] = m.world;
    matrices[1] = m.normal;
    matrices[2] = m.worldView;
    matrices[3] = m.worldViewProjection;
    matrices[4] = view->view;
    vectors[0] = m.localLight;
    vectors[1] = m.localEye;
    vectors[2] = EyePoint(view);
    BindSlot(scope, d.handles[hWorldMat], &matrices[0]);
    // Gets the matrix block's normal matrix, where cHVFXCar binds a plain transpose of the world
    // matrix.
    BindSlot(scope, d.handles[hWorldMatTranspose], &matrices[1]);
    BindSlot(scope, d.handles[hWorldViewProj], &matrices[3]);
    BindSlot(scope, d.handles[hViewMat], &matrices[4]);
    BindSlot(scope, d.handles[hLocalLightVec], &vectors[0]);
    BindSlot(scope, d.handles[hLocalEyePos], &vectors[1]);
    BindSlot(scope, d.handles[hWorldCameraPosition], &vectors[2]);
    BindSlot(scope, d.handles[hBlendMatrices], paletteBlock != nullptr ? paletteBlock : kZeroPalette);
    BindSlot(scope, d.handles[hCSMIndex], cascade);
    return true;
}

// ---- cHVFXShadow ----

cHVFXShadow::cHVFXShadow(const cEffect* effect) : cHVFXClassMaterial(effect, kMaterialKindShadow) {}

// Needs just the world matrix and the cascade, and so is the one class here that accepts a null
// view.
bool cHVFXShadow::SetDrawParameters(cParameterScope* scope, const eDrawView*, const bMatrix4* world,
                                    const eLocalLight*, const eMeshEntry*, const bMatrix4*, uint32_t, uint8_t)
{
    const ClassData& d = DataOf(mKind);
    scope = eDrawScopeFor(scope, d.schema);
    bMatrix4* copy = Ring<bMatrix4>();
    const bVector4* cascade = CascadeVector();
    if (scope == nullptr || copy == nullptr || cascade == nullptr)
        return false;
    *copy = WorldOrIdentity(world);
    BindSlot(scope, d.handles[hWorldMat], copy);
    BindSlot(scope, d.handles[hCSMIndex], cascade);
    return true;
}

// Puts the pass's shaders into the context. The result is false, with the context unchanged, when
// there is no effect, pass or context.
bool cHVFXShadow::BindShadowShaders(eMaterialContext* context, uint32_t technique, uint32_t pass) const
{
    const cEffectPass* p = mEffect != nullptr ? mEffect->Pass(technique, pass) : nullptr;
    if (p == nullptr || context == nullptr)
        return false;
    context->vertexProgram = p->vertexShader;
    // A pass without a usable pixel shader (none, or a negative id) keeps the pixel program
    // already in the context; the vertex program is replaced in any case.
    if (p->pixelShader != nullptr && p->pixelShader->id >= 0)
        context->pixelProgram = p->pixelShader;
    return true;
}

// ---- cHVFXCar and cHVFXTrafficCar ----

namespace {

struct alignas(16) CarVectors {
    bVector4 localEye, localLight, localDirection, localColour;
};
static_assert(sizeof(CarVectors) == 64);

template <class Store, class Handle>
void AcquireState(Store* store, Handle& handle, const char* name)
{
    if (store != nullptr)
        store->AcquireByName(handle, name);
}

} // namespace

cHVFXCar::cHVFXCar(const cEffect* effect) : cHVFXCar(effect, kMaterialKindCar) {}

cHVFXCar::cHVFXCar(const cEffect* effect, uint32_t kind) : cHVFXClassMaterial(effect, kind)
{
    // The four override states, by name from the state manager's stores (none without a manager).
    if (cStateManager* manager = eGetStateManager()) {
        AcquireState(manager->DepthStencilStore(), mNoZWrite, "no_zwrite");
        AcquireState(manager->DepthStencilStore(), mDefaultDepth, "default");
        AcquireState(manager->BlendStore(), mCarBlend, "car");
        AcquireState(manager->BlendStore(), mCarBlendFade, "car_blend");
    }
    ResolveTextures();
}

cHVFXCar::~cHVFXCar()
{
    // These are plain pointers got from the handles, which are destroyed after this body; clearing
    // first leaves none pointing at a released state.
    mBlendOverride = nullptr;
    mDepthStencilOverride = nullptr;
}

void cHVFXCar::ResolveTextures()
{
    eResolveScratchTexture();
}

cHVFXTrafficCar::cHVFXTrafficCar(const cEffect* effect) : cHVFXCar(effect, kMaterialKindTrafficCar) {}

// The no_zwrite state needs both a transparent effect and a mesh with kMeshNoDepthWrite; any other
// draw sets default again, which undoes an earlier choice. The blend override is not touched.
void cHVFXCar::ChooseOverrides(const eDrawView*, const eMeshEntry* mesh, float)
{
    const bool transparent = mEffect != nullptr && mEffect->Transparent();
    if (transparent && mesh != nullptr && (mesh->flags & kMeshNoDepthWrite))
        mDepthStencilOverride = mNoZWrite.Get();
    else
        mDepthStencilOverride = mDefaultDepth.Get();
}

// Replaces the car's rule rather than adding to it: it sets the blend override and leaves depth
// alone. Only opaque effects outside the cascade views choose; a fade of exactly 1 takes car,
// anything else car_blend.
void cHVFXTrafficCar::ChooseOverrides(const eDrawView* view, const eMeshEntry*, float fade)
{
    const bool transparent = mEffect != nullptr && mEffect->Transparent();
    if (!transparent && !IsCascadeView(view->id))
        mBlendOverride = fade == 1.0f ? mCarBlend.Get() : mCarBlendFade.Get();
}

float cHVFXCar::TextureOffsetFade(const bMatrix4*, const eDrawView*) const
{
    return 1.0f;
}

float cHVFXTrafficCar::TextureOffsetFade(const bMatrix4* world, const eDrawView* view) const
{
    // The same fade goes into the texture offset's z and into the blend choice, so the shader
    // value and the state agree.
    return eDistanceFade(world, view->eye, 175.0f, 200.0f);
}

// The per-view form. The fade is fixed at 1 in both vectors (w of the colour, z of the offset),
// since there is no world matrix to measure a distance from. Damage is still set, as the flags and
// the mesh are known.
bool cHVFXCar::BindStaticParameters(cParameterScope* scope, const eDrawView* view, const eMeshEntry* mesh,
                                    uint32_t flags)
{
    const ClassData& d = DataOf(mKind);
    StaticViewBlocks b;
    if (!TakeStaticViewBlocks(d, scope, view, &b))
        return false;
    const eSunInfo& sun = GetSunInfo();
    b.vectors[1] = bVector4{sun.colour.x, sun.colour.y, sun.colour.z, 1.0f};
    b.vectors[2] = bVector4{0.0f, 0.0f, 1.0f, Damaged(flags, mesh) ? 1.0f : 0.0f};
    BindSlot(b.scope, d.handles[hMiscMap1], eScratchTexture());
    BindSlot(b.scope, d.handles[hScaleUVs], (flags & kFlagScaleUVs) ? &kScaleSix : &kScaleOne);
    BindSlot(b.scope, d.handles[hSHColour], &b.vectors[1]);
    const eNoiseTextureWrapper* noise = eNoiseTexture();
    BindSlot(b.scope, d.handles[hVolumeMap], noise != nullptr ? noise->info : nullptr);
    BindSlot(b.scope, d.handles[hTextureOffset], &b.vectors[2]);
    return true;
}

// On the fast path the eye, the lights and the extra matrices are left out, but bones, colour,
// textures and overrides are not. Besides binding, this stores the state overrides in the
// material, where Submit reads them, so a draw's Submit must come before the next
// SetDrawParameters on the same material.
bool cHVFXCar::SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                                 const eLocalLight* light, const eMeshEntry* mesh, const bMatrix4* bones,
                                 uint32_t flags, uint8_t boneCount)
{
    const ClassData& d = DataOf(mKind);
    scope = eDrawScopeFor(scope, d.schema);
    if (scope == nullptr || view == nullptr)
        return false;
    const bool depthView = IsDepthTextureView(view->id);
    const bool fast = UsesFastPath(view->id);
    const bool simple = eGetMaterialSwitches().simpleShadowPath;
    // Every block first: an exhausted ring binds nothing and the draw is skipped.
    const uint32_t worldBlocks = (depthView || fast) ? 2u : 1u;
    // An ordinary view off the simple path takes 64 bytes here, 3 x 64 for the matrices, 64 for
    // the vectors and 32 for the shade pair: 352 before palette and cascade.
    bMatrix4* worldBlock = Ring<bMatrix4>(worldBlocks);
    bMatrix4* matrices = fast ? nullptr : Ring<bMatrix4>(simple ? 2u : 3u);
    CarVectors* vectors = fast ? nullptr : Ring<CarVectors>();
    bVector4* shade = Ring<bVector4>(2);
    const bVector4* cascade = CascadeVector();
    bMatrix4 palette[kMaxPaletteBones];
    const uint32_t bonesCopied = eCopySkinPalette(palette, bones, mesh, flags, boneCount);
    // The block holds the whole palette the shaders read (the bones past the mesh's are zero).
    bMatrix4* paletteBlock = bonesCopied > 0 ? Ring<bMatrix4>(kMaxPaletteBones) : nullptr;
    if (worldBlock == nullptr || (!fast && (matrices == nullptr || vectors == nullptr)) || shade == nullptr ||
        cascade == nullptr || (bonesCopied > 0 && paletteBlock == nullptr))
        return false;

    // 1.
    BindSlot(scope, d.handles[hMiscMap1], eScratchTexture());
    BindSlot(scope, d.handles[hScaleUVs], (flags & kFlagScaleUVs) ? &kScaleSix : &kScaleOne);
    // 2. and 3.
    const bMatrix4 w = WorldOrIdentity(world);
    worldBlock[0] = w;
    BindSlot(scope, d.handles[hWorldMat], &worldBlock[0]);
    if (worldBlocks == 2) {
        bMulMatrix4(&w, &view->viewProjection, &worldBlock[1]);
        BindSlot(scope, d.handles[hWorldViewProj], &worldBlock[1]);
    }
    if (!fast) {
        bMulMatrix4(&w, &view->view, &matrices[0]);
        bMulMatrix4(&w, &view->viewProjection, &matrices[1]);
        eLocalVectors(world, view->eye, SunDirection(), &vectors->localEye, &vectors->localLight);
        // Only a light of kind 0 gives a direction and a colour; with no light or another kind
        // both slots are still bound, to zeros.
        const bool ownLight = light != nullptr && light->kind == 0;
        vectors->localColour = ownLight ? light->colour : bVector4{};
        vectors->localDirection = ownLight ? light->direction : bVector4{};
        BindSlot(scope, d.handles[hWorldView], &matrices[0]);
        BindSlot(scope, d.handles[hWorldViewProj], &matrices[1]);
        BindSlot(scope, d.handles[hLocalLightVec], &vectors->localLight);
        BindSlot(scope, d.handles[hLocalEyePos], &vectors->localEye);
        if (!simple) {
            bTransposeMatrix(&matrices[2], &w);
            BindSlot(scope, d.handles[hWorldMatTranspose], &matrices[2]);
        }
        BindSlot(scope, d.handles[hLocalDirection], &vectors->localDirection);
        BindSlot(scope, d.handles[hLocalColour], &vectors->localColour);
    }
    // 4.
    BindSlot(scope, d.handles[hCSMIndex], cascade);
    if (paletteBlock != nullptr) {
        std::memcpy(static_cast<void*>(paletteBlock), palette, bonesCopied * sizeof(bMatrix4));
        std::memset(static_cast<void*>(paletteBlock + bonesCopied), 0,
                    (kMaxPaletteBones - bonesCopied) * sizeof(bMatrix4));
    }
    BindSlot(scope, d.handles[hBlendMatrices], paletteBlock != nullptr ? paletteBlock : kZeroPalette);
    // 5.
    const eSunInfo& sun = GetSunInfo();
    shade[0] = bVector4{sun.colour.x, sun.colour.y, sun.colour.z, eDistanceFade(world, view->eye, ShadeNear(), ShadeFar())};
    BindSlot(scope, d.handles[hSHColour], &shade[0]);
    // The noise texture, the texture offset and the state overrides.
    const eNoiseTextureWrapper* noise = eNoiseTexture();
    BindSlot(scope, d.handles[hVolumeMap], noise != nullptr ? noise->info : nullptr);
    const float fade = TextureOffsetFade(world, view);
    shade[1] = bVector4{0.0f, 0.0f, fade, Damaged(flags, mesh) ? 1.0f : 0.0f};
    BindSlot(scope, d.handles[hTextureOffset], &shade[1]);
    ChooseOverrides(view, mesh, fade);
    return true;
}

// Differs from the base Submit in working on a copy of the context, so the scopes it sets do not
// change the caller's record, and in applying the material's state overrides.
bool cHVFXCar::Submit(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                      uint32_t technique, uint32_t pass, const eMeshEntry* entry, const uint32_t*,
                      cStateManager* state)
{
    // Taken before the first test, so a refused Submit also clears the pending scope.
    const cParameterScope* scope = eTakePendingDrawScope(drawScope);
    if (item == nullptr)
        return false;
    // The draw's own record, copied from the caller's (slot 2 kept as copied).
    void* block = eFrameMalloc(uint32_t(sizeof(eMaterialContext)));
    if (block == nullptr)
        return false;
    auto* record = new (block) eMaterialContext(*item);
    record->scopes[0] = scope;
    record->scopes[1] = instanceScope != nullptr ? instanceScope : mPersistentScope;
    const cScopeAsset* parameters = ParameterBlock();
    record->staticBlock = parameters != nullptr ? parameters->scope : nullptr;
    record->scopeBinding = true;
    const cEffectPass* p = mEffect != nullptr ? mEffect->Pass(technique, pass) : nullptr;
    if (p == nullptr) {
        // The base submission reports the missing pass.
        SubmitPass(record, instanceScope, scope, technique, pass, nullptr, nullptr);
        return false;
    }
    // mEffect can be used without a test, because p came from it. The usage may still be missing,
    // and then no declaration is passed.
    if (entry != nullptr)
        BindMeshStreams(mEffect->usage != nullptr ? mEffect->usage->declarations[0] : nullptr, entry);
    // Without a state manager only the pixel stage is bound, and the overrides have no effect.
    if (state != nullptr)
        ApplyPassWithOverrides(p, state, record, mBlendOverride, mDepthStencilOverride);
    else
        BindPixelStage(p, record);
    eBindDrawScopes(record, p);
    return true;
}

// ---- cHVFXOcean ----

void eSetOceanPcaTable(const eOceanPcaTable* table)
{
    // Affects oceans made after this call; existing ones keep the table in their ClassData. The
    // release store pairs with the acquire load in the constructor, so a table filled before the
    // call is seen complete. Just the pointer is kept, so the table has to outlive the materials
    // that draw with it.
    gOceanTableSource.store(table, std::memory_order_release);
}

cHVFXOcean::cHVFXOcean(const cEffect* effect) : cHVFXMaterial(effect, kMaterialKindOcean)
{
    // The schema follows the table attached when the material is made.
    mData = &OceanDataFor(gOceanTableSource.load(std::memory_order_acquire));
}

const cScopeSchema* cHVFXOcean::GetDrawSchema() const
{
    return static_cast<const ClassData*>(mData)->schema;
}

void cHVFXOcean::LoadWaterTextures()
{
    gOceanTextures[0] = eFindTextureByName("PCAWATER0");
    gOceanTextures[1] = eFindTextureByName("PCAWATER1");
    std::memset(gOceanAnimation, 0, sizeof gOceanAnimation);
    gOceanFrame.store(0, std::memory_order_relaxed);
}

uint32_t cHVFXOcean::AnimationFrame()
{
    return gOceanFrame.load(std::memory_order_relaxed);
}

// Binds the water's weights and mean for the current frame, then the usual matrices, and after
// that moves the shared animation frame on. The table comes from the material's ClassData and not
// from the attached source, so it matches the schema's handles even after another table is
// attached.
bool cHVFXOcean::SetDrawParameters(cParameterScope* scope, const eDrawView* view, const bMatrix4* world,
                                   const eLocalLight*, const eMeshEntry*, const bMatrix4*, uint32_t, uint8_t)
{
    const ClassData& d = *static_cast<const ClassData*>(mData);
    scope = eDrawScopeFor(scope, d.schema);
    if (scope == nullptr || view == nullptr)
        return false;
    bMatrix4* matrices = Ring<bMatrix4>(4);
    bVector4* vectors = Ring<bVector4>(4);
    const bVector4* cascade = CascadeVector();
    if (matrices == nullptr || vectors == nullptr || cascade == nullptr)
        return false;
    // 1.
    BindSlot(scope, d.handles[hPcaComponents0], gOceanTextures[0]);
    BindSlot(scope, d.handles[hPcaComponents1], gOceanTextures[1]);
    // 2. The weights and mean of the current frame (the table the schema was built with).
    const eOceanPcaTable* table = d.pcaTable;
    const uint32_t frame = AnimationFrame();
    if (table != nullptr) {
        const size_t dataSize = table->data.size();
        for (size_t i = 0; i < table->entries.size() && i < d.pcaEntries.size(); ++i) {
            const eOceanPcaEntry& e = table->entries[i];
            // Offsets and stride count floats: offset 8, stride 100 and frame 3 give 8 + 300 =
            // 308. The operands are widened first, so the product does not wrap at 32 bits.
            const uint64_t at = uint64_t(e.offset) + uint64_t(frame) * table->frameStride;
            // The shared frame may have been set by an ocean with a longer table, so the range is
            // tested against this table on each draw.
            if (e.floats == 0 || at + e.floats > dataSize)
                continue; // outside the table's data: nothing bound
            // Rounded up to whole 16-byte registers: 5 floats are 20 bytes and take 32; the
            // clearing below makes the last 12 zero.
            const uint32_t bytes = (uint32_t(e.floats) * 4u + 15u) & ~15u;
            float* weights = static_cast<float*>(eFrameMalloc(bytes));
            if (weights == nullptr)
                return false;
            std::memset(weights, 0, bytes);
            std::memcpy(weights, table->data.data() + at, size_t(e.floats) * 4u);
            BindSlot(scope, d.pcaEntries[i], weights);
        }
        const uint64_t meanAt = uint64_t(table->meanOffset) + uint64_t(frame) * table->frameStride;
        vectors[3] = bVector4{};
        if (meanAt + 4 <= dataSize)
            std::memcpy(&vectors[3], table->data.data() + meanAt, 16);
        BindSlot(scope, d.handles[hPcaMean], &vectors[3]);
    } else {
        BindSlot(scope, d.handles[hPcaWeightsR], kZeroWeights);
        BindSlot(scope, d.handles[hPcaWeightsG], kZeroWeights);
        BindSlot(scope, d.handles[hPcaWeightsB], kZeroWeights);
        BindSlot(scope, d.handles[hPcaMean], &kDefaultMean);
    }
    // 3.
    eMatrixBlock m;
    eFillMatrixBlock(world, view->view, view->viewProjection, view->eye, SunDirection(), view->cameraVelocity, &m);
    matrices[0] = m.world;
    matrices[1] = m.normal;
    matrices[2] = m.worldViewProjection;
    matrices[3] = m.worldView;
    vectors[0] = m.localLight;
    vectors[1] = m.localEye;
    BindSlot(scope, d.handles[hWorldMat], &matrices[0]);
    BindSlot(scope, d.handles[hWorldMatTranspose], &matrices[1]);
    BindSlot(scope, d.handles[hWorldViewProj], &matrices[2]);
    BindSlot(scope, d.handles[hWorldView], &matrices[3]);
    BindSlot(scope, d.handles[hLocalLightVec], &vectors[0]);
    BindSlot(scope, d.handles[hLocalEyePos], &vectors[1]);
    BindSlot(scope, d.handles[hCSMIndex], cascade);
    // 4. The next frame of the animation.
    const float t = eGetMaterialSwitches().gameClock;
    // The frame stored here is for later draws, as this one has already bound its weights. An
    // empty table skips the step, which also avoids a period of 0.
    if (table != nullptr && table->frameCount > 0) {
        const double period = double(table->frameCount) / 28.0;
        // The clock runs at half speed, 28 frames to the unit, and wraps at the table's end: 56
        // frames give a period of 2, so t = 5 gives 2.5 mod 2 = 0.5 and frame 14.
        const double next = std::trunc(28.0 * std::fmod(double(t) * 0.5, period));
        // A negative clock gives frame 0, and the upper limit catches a product that rounds up to
        // frameCount.
        const uint32_t f = next < 0.0 ? 0u : std::min<uint32_t>(uint32_t(next), table->frameCount - 1);
        gOceanFrame.store(f, std::memory_order_relaxed);
    }
    // 5.
    vectors[2] = bVector4{t, GetSunInfo().skyRotation, 0.0f, 0.0f};
    BindSlot(scope, d.handles[hCloudSpeedSkyRot], &vectors[2]);
    return true;
}

// Does the same as cHVFXClassMaterial::Submit, which is not inherited because cHVFXOcean is built
// directly on cHVFXMaterial.
bool cHVFXOcean::Submit(eMaterialContext* item, const cParameterScope* instanceScope,
                        const cParameterScope* drawScope, uint32_t technique, uint32_t pass, const eMeshEntry* entry,
                        const uint32_t*, cStateManager* state)
{
    return SubmitPass(item, instanceScope, eTakePendingDrawScope(drawScope), technique, pass, entry, state);
}
