/*
 * Start-up set-up for the objects that draw with a single effect. BuildFixedEffectSchemas
 * allocates one shared eFixedEffectObjects, kept in gObjects, and hands its members to the
 * builders one after another. A builder goes from description to schema, then through MakeScope to
 * scope and container, and stores the handles, effect and technique in its owner. The
 * ReleaseFixedEffectOwner overloads undo the scope, container and schema handle, but not the
 * effect pointers, which the owner merely borrows. SkidStripSide stands apart: it is pure geometry
 * and touches no shared state.
 */
#include "game/render/device/materials/eFixedEffectSchemas.h"

#include "game/render/device/cRenderGlobals.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/materials/eLightMaterial.h"
#include "game/render/device/materials/eMaterialServices.h"

#include <cstring>
#include <mutex>
#include <memory>

namespace {

using eScopeFactory::cParameterDescription;

// Kept for the program's life (never destroyed: its handles would return into the schema store
// after the store itself has gone at exit).
eFixedEffectObjects* gObjects = nullptr;

// Steps 2, 3 (the scope and its container) and 4 of the common builder.
cParameterScope* MakeScope(const cScopeSchema* schema, const char* containerName, cScopeSet** container)
{
    // Two separate objects come out of this: the scope as the return value and the container
    // through the out parameter. The container only points at the scope, so releasing an owner
    // takes both DestroyPersistentScope and a delete.
    cParameterScope* scope = eScopeFactory::CreatePersistentScope(schema, eScopeFactory::eScopeSamplers::DeviceTextures);
    auto* set = new cScopeSet;
    set->Clear();
    set->name = containerName;
    set->slots[2] = scope;
    *container = set;
    return scope;
}

void FindEffect(eFixedEffectOwner* owner, const char* effect, const char* technique)
{
    // The :: is needed: inside this function the plain name finds this two-name helper first and
    // hides the global lookup.
    owner->effect = ::FindEffect(effect);
    owner->technique = FindTechnique(owner->effect, technique);
}

const cScopeSchema* Build(eFixedEffectOwner* owner, const char* schemaName, const cParameterDescription& description)
{
    // Passing &owner->schema lets the owner hold the schema through its handle; the returned raw
    // pointer is for the builder's lookups and may be null, which the callers test.
    return eScopeFactory::BuildNamedSchema(schemaName, description, &owner->schema);
}

template <class Owner>
void ReleaseOne(Owner* owner)
{
    // The scope was made from the schema, so it goes before the schema handle is reset. The
    // pointers are cleared so that the owner keeps none to freed memory.
    eScopeFactory::DestroyPersistentScope(owner->scope);
    delete owner->container;
    owner->scope = nullptr;
    owner->container = nullptr;
    owner->schema.Reset();
}

} // namespace

void BuildMotionBlurSchema(eMotionBlurObject* owner)
{
    static const char* const kContainers[3] = {"Motion Blur Scope Container 1", "Motion Blur Scope Container 2",
                                               "Motion Blur Scope Container 3"};
    // The count given here equals the number of parameters added below, as in the other builders;
    // change both together.
    cParameterDescription description(1);
    description.AddSampler("MOTIONBLUR_SAMPLER");
    // One schema serves all three scopes, so each scope can carry its own sampler binding under
    // the same parameter name.
    const cScopeSchema* schema = Build(owner, "Motion Blur Schema", description);
    for (int i = 0; i < 3; ++i) {
        owner->scopes[i] = MakeScope(schema, kContainers[i], &owner->containers[i]);
        owner->sampler[i] = schema != nullptr ? schema->Find("MOTIONBLUR_SAMPLER", kScopeSampler) : ScopeHandle{};
    }
    FindEffect(owner, "motionblur", "motionblur");
}

void BuildRearViewMirrorSchema(eRearViewMirrorObject* owner)
{
    cParameterDescription description(2);
    description.AddSampler("MISCMAP1_SAMPLER");
    description.AddSampler("OPACITY_SAMPLER");
    const cScopeSchema* schema = Build(owner, "Rear View Mirror Schema", description);
    owner->scope = MakeScope(schema, "Rear View Mirror Scope Container", &owner->container);
    // Without a schema the two handles keep the value they had on entry, while the effect lookup
    // below still runs.
    if (schema != nullptr) {
        owner->miscMap1 = schema->Find("MISCMAP1_SAMPLER", kScopeSampler);
        owner->opacity = schema->Find("OPACITY_SAMPLER", kScopeSampler);
    }
    FindEffect(owner, "rvm", "rvm");
}

void BuildDebugPolySchema(eDebugPolyRenderer* owner)
{
    // The owner may be the render globals' renderer rather than a fresh object, so old handles are
    // wiped first and stay empty if the schema cannot be built.
    owner->diffuse = owner->miscMap1D = owner->miscMap1 = owner->volumeMap = ScopeHandle{};
    cParameterDescription description(4);
    description.AddSampler("DIFFUSE_SAMPLER");
    description.AddSampler("MISCMAP1D_SAMPLER");
    description.AddSampler("MISCMAP1_SAMPLER");
    description.AddSampler("VOLUMEMAP_SAMPLER");
    const cScopeSchema* schema = Build(owner, "Debug Poly Schema", description);
    owner->scope = MakeScope(schema, "Debug Poly Scope Container", &owner->container);
    if (schema != nullptr) {
        owner->diffuse = schema->Find("DIFFUSE_SAMPLER", kScopeSampler);
        owner->miscMap1D = schema->Find("MISCMAP1D_SAMPLER", kScopeSampler);
        owner->miscMap1 = schema->Find("MISCMAP1_SAMPLER", kScopeSampler);
        owner->volumeMap = schema->Find("VOLUMEMAP_SAMPLER", kScopeSampler);
    }
    FindEffect(owner, "debugpoly", "DebugPoly");
}

void BuildSkidManagerSchema(eSkidManagerEffect* owner)
{
    cParameterDescription description(2);
    description.AddVector("cmWorldViewProj", 4);
    description.AddSampler("DIFFUSE_SAMPLER");
    // Each manager builds its own schema: a store entry per manager, so both are found by name but
    // the second does not take the first's.
    auto* schema = new eScopeFactory::cScopeSchema("XSkidManager Effect Schema");
    schema->Build(description);
    {
        // The lock spans both calls so that no other thread holding to it sees the schema
        // registered but not yet handed to its owner. The mutex is recursive, so taking it again
        // on this thread does not deadlock.
        std::lock_guard<std::recursive_mutex> guard(eScopeFactory::SchemaStoreLock());
        eScopeFactory::SchemaStore().Register(schema);
        eScopeFactory::cSchemaStore::Hand(owner->schema, schema);
    }
    owner->scope = MakeScope(schema, "XSkidManager Effect Scope Container", &owner->container);
    FindEffect(owner, "rk3_worlddecal", "skids");
    // No null test is needed as in the other builders: the schema was created by new above.
    owner->worldViewProj = schema->FindVector("cmWorldViewProj");
    owner->diffuse = schema->FindSampler("DIFFUSE_SAMPLER");
}

void ReleaseFixedEffectOwner(eMotionBlurObject* owner)
{
    for (int i = 0; i < 3; ++i) {
        eScopeFactory::DestroyPersistentScope(owner->scopes[i]);
        delete owner->containers[i];
        owner->scopes[i] = nullptr;
        owner->containers[i] = nullptr;
    }
    owner->schema.Reset();
}

void ReleaseFixedEffectOwner(eRearViewMirrorObject* owner) { ReleaseOne(owner); }
void ReleaseFixedEffectOwner(eDebugPolyRenderer* owner) { ReleaseOne(owner); }
void ReleaseFixedEffectOwner(eSkidManagerEffect* owner) { ReleaseOne(owner); }

eFixedEffectObjects& BuildFixedEffectSchemas()
{
    if (gObjects)
        return *gObjects;
    gObjects = new eFixedEffectObjects;
    BuildMotionBlurSchema(&gObjects->motionBlur);
    BuildRearViewMirrorSchema(&gObjects->rearViewMirror);
    cRenderGlobals* globals = eGetRenderGlobals();
    // debugPoly, not ownDebugPoly, names the renderer that was filled, so release through that
    // pointer.
    gObjects->debugPoly = globals != nullptr && globals->renderDebug != nullptr ? globals->renderDebug
                                                                                 : &gObjects->ownDebugPoly;
    BuildDebugPolySchema(gObjects->debugPoly);
    BuildSkidManagerSchema(&gObjects->skid[0]);
    BuildSkidManagerSchema(&gObjects->skid[1]);
    // The paint schema lives in eLightMaterial.cpp's own globals and not in gObjects.
    BuildPaintSchema();
    return *gObjects;
}

eFixedEffectObjects* eGetFixedEffectObjects()
{
    return gObjects;
}

bVector3 SkidStripSide(const void* points, uint32_t pointCount, uint32_t pointStride, uint32_t i,
                       const bVector3& camera)
{
    // A position starts at byte 32 and takes three floats, so the smallest usable stride is 32 +
    // 12 = 44.
    if (points == nullptr || pointCount < 2 || i >= pointCount || pointStride < 44)
        return bVector3{1.0f, 0.0f, 0.0f};
    auto at = [&](uint32_t k) {
        bVector3 p;
        std::memcpy(&p, static_cast<const uint8_t*>(points) + size_t(k) * pointStride + 32, sizeof p);
        return p;
    };
    const bVector3 p = at(i);
    bVector3 v = p - camera;
    bNormalize(&v, &v);
    // The last point has no successor and looks back instead; i - 1 cannot wrap there because the
    // strip has at least two points.
    bVector3 t = (i + 1 < pointCount) ? at(i + 1) - p : p - at(i - 1);
    bNormalize(&t, &t);
    bVector3 side;
    // The operand order sets which side is returned. With the camera at (0, 0, 10), point 0 at the
    // origin and point 1 at (1, 0, 0), v is (0, 0, -1), t is (1, 0, 0) and the side is (0, 1, 0).
    // Two unit vectors at a slant give a shorter product, hence the last normalize.
    bCross(&side, &t, &v);
    bNormalize(&side, &side);
    return side;
}
