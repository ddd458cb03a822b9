/*
 * Turns a loaded scenery section's opaque shadow casters into batched shadow-map meshes and drops
 * them by section number on unload. The one eShadowMapSections object lives in gShadowSections;
 * the static hook functions reach it through that pointer and do nothing while it is null.
 * BuildSectionMeshes filters the instances, asks the resolver for a solid, gathers batches and
 * hands each to the renderer's list, which may refuse it. A new resolver affects only sections
 * built afterwards.
 */
#include "game/render/world/SectionMesh.h"

#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cRenderStateAssets.h"
#include "game/render/device/views/eShadowMapMesh.h"
#include "game/render/world/SceneryRender.h"
#include "host/DebugOutput.h"

#include <strings.h>
#include <vector>

namespace {

const eDrawSolid* ShadowDefaultResolve(const eModel* model)
{
    const eDrawModel* draw = model != nullptr ? model->GetDrawModel() : nullptr;
    return draw != nullptr ? draw->solid : nullptr;
}

// Not null at any time: the setter puts the default back when given null, so the builder calls it
// without a test.
eShadowSolidResolver gShadowResolver = &ShadowDefaultResolve;
eShadowMapSections* gShadowSections = nullptr;

// Whether a part's effect draws it opaque: a technique in cell (0, 0) whose first pass neither
// blends nor alpha-tests.
bool ShadowPartOpaque(const cEffect& effect)
{
    const uint8_t technique = effect.TableEntry(0, 0);
    if (technique == cEffect::kNoTechnique || effect.Technique(technique) == nullptr)
        return false;
    const cEffectPass* pass = effect.Pass(technique, 0);
    // No first pass, or a pass without a blend asset, means nothing turns blending or alpha test
    // on, so the part counts as opaque.
    if (pass == nullptr)
        return true;
    const cBlendStateAsset* blend = pass->blend.Get();
    return blend == nullptr || (blend->desc.blendEnable == 0 && blend->desc.alphaTest == 0);
}

} // namespace

void eSetShadowSolidResolver(eShadowSolidResolver resolver)
{
    gShadowResolver = resolver != nullptr ? resolver : &ShadowDefaultResolve;
}

// A hook that is already taken stays with its owner, and this object then gets no calls through
// it.
eShadowMapSections::eShadowMapSections()
{
    if (GetSceneryLoadedHook() == nullptr)
        SetSceneryLoadedHook(&eShadowMapSections::OnSectionLoaded);
    if (GetSceneryUnloadingHook() == nullptr)
        SetSceneryUnloadingHook(&eShadowMapSections::OnSectionUnloading);
}

// Each hook is cleared only if it is still ours, so one installed by someone else later survives.
eShadowMapSections::~eShadowMapSections()
{
    if (GetSceneryLoadedHook() == &eShadowMapSections::OnSectionLoaded)
        SetSceneryLoadedHook(nullptr);
    if (GetSceneryUnloadingHook() == &eShadowMapSections::OnSectionUnloading)
        SetSceneryUnloadingHook(nullptr);
}

void eShadowMapSections::OnSectionLoaded(ScenerySection* section)
{
    if (gShadowSections != nullptr)
        gShadowSections->BuildSectionMeshes(section);
}

void eShadowMapSections::OnSectionUnloading(ScenerySection* section)
{
    if (gShadowSections != nullptr && section != nullptr)
        gShadowSections->RemoveSectionMeshes(section->sectionNumber);
}

void eShadowMapSections::BuildSectionMeshes(ScenerySection* section)
{
    if (section == nullptr || GetScenerySettings().shadowDetailOption == 0)
        return;
    // batch and members grow in step: members[i] is the instance behind batch[i], so flush can
    // flag exactly the instances a mesh took in.
    std::vector<eShadowBatchEntry> batch;
    std::vector<SceneryInstance*> members;
    uint32_t batchIndices = 0, batchVertices = 0;
    const uint32_t casterMask = GetShadowCasterMask();
    // Closes the current batch and starts an empty one. A refused batch is counted and dropped,
    // not retried, and its instances stay unflagged.
    auto flush = [&] {
        if (batchIndices > 0 && batchVertices > 0) {
            eShadowMapMesh* mesh = eGetShadowMeshList().CreateMesh(static_cast<uint32_t>(section->sectionNumber),
                                                                   batch.data(), static_cast<uint32_t>(batch.size()));
            if (mesh != nullptr) {
                for (SceneryInstance* in : members)
                    in->flags |= 0x4000000u; // drawn by its section's mesh in the shadow views
            } else {
                ++mRefused;
            }
        }
        batch.clear();
        members.clear();
        batchIndices = batchVertices = 0;
    };
    for (SceneryInstance& in : section->instances) {
        const uint32_t f = in.flags;
        // Needs at least one of the two 0x300000 bits and none of the others tested. Bit 0x8 is
        // also set at the end of this loop, so such an instance is passed over if the section is
        // built again.
        if ((f & 0x300000u) == 0 || (f & 0x40004000u) != 0 || (f & 0x8u) != 0)
            continue;
        if ((in.viewMask & casterMask) == 0)
            continue;
        const SceneryInfo* info = section->InfoOf(in);
        if (info == nullptr)
            continue;
        const eDrawSolid* solid = nullptr;
        // The first of the four levels that resolves wins: with level 0 unresolved and level 1
        // resolved, level 1 casts the shadow.
        for (int level = 0; level < 4 && solid == nullptr; ++level)
            if (info->models[level] != nullptr)
                solid = gShadowResolver(info->models[level]);
        if (solid == nullptr)
            continue;
        bool accepted = !solid->entries.empty();
        uint32_t indices = 0, vertices = 0;
        for (const eMeshEntry& part : solid->entries) {
            if (part.effect == nullptr)
                break;
            // One part that is not opaque rejects the whole instance; it is not batched in pieces.
            if (!ShadowPartOpaque(*part.effect)) {
                accepted = false;
                break;
            }
            indices += part.indexCount;
            const uint32_t stride = part.stream.Stride();
            // Vertices are bytes over stride, so 3200 bytes at 32 give 100. A zero stride adds
            // none instead of dividing by zero.
            vertices += stride != 0 ? part.stream.vertexBytes / stride : 0;
        }
        if (accepted && vertices > kMaxMeshVertices) {
            host::DebugOutput("shadow meshes: an instance has more vertices than 16-bit indices reach; skipped\n");
            accepted = false;
        }
        // With 1500 indices held, 548 more make exactly 2048 and still fit, while 600 more close
        // the batch first. An empty batch is not closed, which lets one oversized instance through
        // alone.
        if (batchIndices > 0 && batchIndices + indices > kBatchIndexLimit)
            flush();
        if (accepted && (batch.size() >= static_cast<size_t>(kMaxBatchPairs) || batchVertices + vertices > kMaxMeshVertices))
            flush();
        if (accepted) {
            eShadowBatchEntry e;
            e.solid = solid;
            for (int r = 0; r < 3; ++r)
                e.world[r] = {in.rotation[r].x, in.rotation[r].y, in.rotation[r].z, 0.0f};
            e.world[3] = {in.position.x, in.position.y, in.position.z, 1.0f};
            batch.push_back(e);
            members.push_back(&in);
            batchIndices += indices;
            batchVertices += vertices;
        }
        // Compares six letters without regard to case. It runs after batching, so the instance can
        // still be in this pass's mesh.
        if (solid->name != nullptr && strncasecmp(solid->name, "SHADOW", 6) == 0)
            in.flags |= 0x8u;
    }
    // The last batch has no following instance to close it.
    flush();
}

void eShadowMapSections::RemoveSectionMeshes(int32_t sectionId)
{
    // The same cast as in CreateMesh, so the owner keys match.
    eGetShadowMeshList().RemoveByOwner(static_cast<uint32_t>(sectionId));
}

eShadowMapSections* eCreateShadowMapSections()
{
    if (gShadowSections == nullptr)
        gShadowSections = new eShadowMapSections();
    return gShadowSections;
}

eShadowMapSections* eGetShadowMapSections() { return gShadowSections; }

void eDestroyShadowMapSections()
{
    delete gShadowSections;
    gShadowSections = nullptr;
}
