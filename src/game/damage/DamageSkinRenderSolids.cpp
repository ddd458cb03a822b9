/*
 * Turns the segments of a loaded solid into CPU-side meshes that the skinning can write to, and
 * remembers the answer per key. FindSolid does the work on the first request and afterwards
 * answers from the map, whose entries own the solid, its meshes and the vertex copies together.
 * The pointers it returns therefore last as long as this object.
 */
#include "game/damage/DamageSkinRenderSolids.h"

#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eSolidVertexMask.h"
#include "game/render/device/eSolidPC.h"

#include <algorithm>

DamageSkinSolid* DamageSkinRenderSolids::FindSolid(uint32_t slotKey)
{
    const auto found = mSolids.find(slotKey);
    // A remembered null is final: a solid loaded after the first request for its key is not picked
    // up here.
    if (found != mSolids.end())
        return found->second != nullptr ? &found->second->solid : nullptr;
    // Enters a null under the key at once, so each early return below records the failure without
    // further work.
    std::unique_ptr<Kept>& kept = mSolids[slotKey];
    const eSolid* solid = slotKey != 0 ? eFindSolid(slotKey) : nullptr;
    const eSolidPlatform* platform = solid != nullptr ? solid->mesh : nullptr;
    if (platform == nullptr || platform->pc == nullptr)
        return nullptr;
    const std::vector<eSolidSegment>& segments = platform->pc->Segments();
    auto made = std::make_unique<Kept>();
    for (size_t i = 0; i < segments.size() && made->meshes.size() < kMaxSkinMeshEntries; ++i) {
        const eSolidSegment& segment = segments[i];
        if (segment.Stride() != kSkinVertexStride || segment.vertexData == nullptr)
            continue;
        // Only whole vertices of the bytes the segment holds.
        const size_t bytes = std::min<size_t>(segment.vertexDataBytes, segment.vertexBytes) / kSkinVertexStride *
                             kSkinVertexStride;
        // The size is rounded down to a multiple of 32: 100 bytes give 96, three vertices, and
        // fewer than 32 give 0.
        if (bytes == 0)
            continue;
        made->vertices.emplace_back(segment.vertexData, segment.vertexData + bytes);
        auto mesh = std::make_unique<DamageSkinMesh>();
        // Stays valid as the outer list grows, because moving an inner vector keeps its storage.
        mesh->vertices = made->vertices.back().data();
        mesh->dataSize = bytes;
        mesh->stride = kSkinVertexStride;
        uint32_t material = 0;
        // Indexed by segment, not by meshes made, since skipped segments would shift the latter.
        // Without an entry the material stays 0.
        if (i < platform->entries.size()) {
            const eSolidMeshEntry& entry = platform->entries[i];
            // An entry whose sampler selects the damage texture in the solid's texture table
            // takes the damage blend (the renderer's vertex mask reads the same table).
            if (eMeshEntrySamplesTexture(entry, solid->textures, solid->textureCount, kDamageBlendMaterialHash))
                material = kDamageBlendMaterialHash;
            else if (entry.materialIndex < platform->materialKeys.size())
                material = platform->materialKeys[entry.materialIndex];
        }
        mesh->materialHash = material;
        made->solid.meshes.push_back(mesh.get());
        made->meshes.push_back(std::move(mesh));
    }
    if (made->meshes.empty())
        return nullptr;
    kept = std::move(made);
    return &kept->solid;
}

int DamageSkinRenderSolids::SolidCount() const
{
    int n = 0;
    for (const auto& [key, kept] : mSolids)
        n += kept != nullptr ? 1 : 0;
    return n;
}

int DamageSkinRenderSolids::MeshCount() const
{
    int n = 0;
    for (const auto& [key, kept] : mSolids)
        n += kept != nullptr ? int(kept->meshes.size()) : 0;
    return n;
}
