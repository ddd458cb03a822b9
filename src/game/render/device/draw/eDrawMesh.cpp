#include "game/render/device/draw/eDrawMesh.h"

#include "game/render/device/eSolidPC.h"

#include <algorithm>

eMaterialContext& eSharedMaterialContext()
{
    static eMaterialContext context;
    return context;
}

bool eDrawSolid::Resident() const
{
    if (indexHandle == -1)
        return false;
    for (const eMeshEntry& e : entries)
        if (e.stream.vertexHandle == -1)
            return false;
    return true;
}

bool eDrawSolid::BindSolidPC(const eSolidPC& solid)
{
    const eSolidMesh* mesh = solid.Mesh();
    if (mesh == nullptr)
        return false;
    const std::vector<eSolidSegment>& segments = solid.Segments();
    std::vector<eMeshEntry> bound(segments.size());
    uint32_t bones = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const eSolidSegment& s = segments[i];
        eMeshEntry& e = bound[i];
        if (i < entries.size())
            e = entries[i]; // keeps what the caller resolved (material, effect, textures)
        e.stream.vertexHandle = s.vertexKey;
        e.stream.vertexBytes = s.vertexBytes;
        e.stream.strideWord = uint16_t(s.strideWord | 0x8000u);
        e.stream.baseVertex = s.vertexOffset < 0 ? 0u : uint32_t(s.vertexOffset);
        // A skinned segment draws with the palette entries its bone list names; the solid's bone
        // count covers every entry any of its lists names.
        e.flags = s.meshFlags;
        e.boneIndices = (s.meshFlags & kMeshSkinned) && s.boneCount > 0 ? s.bones : nullptr;
        e.boneIndexCount = e.boneIndices != nullptr ? s.boneCount : 0;
        for (uint32_t b = 0; b < e.boneIndexCount; ++b)
            if (s.bones[b] != 255)
                bones = std::max<uint32_t>(bones, uint32_t(s.bones[b]) + 1u);
        if (mesh->indexData != nullptr && s.indexBegin != nullptr && s.indexEnd >= s.indexBegin) {
            e.indexByteOffset = uint32_t(s.indexBegin - mesh->indexData) * 2u;
            e.indexCount = uint32_t(s.indexEnd - s.indexBegin);
        } else {
            e.indexByteOffset = 0;
            e.indexCount = 0;
        }
    }
    entries = std::move(bound);
    boneCount = uint8_t(std::min<uint32_t>(bones, 255u));
    indexHandle = mesh->indexKey;
    firstIndex = mesh->indexOffset < 0 ? 0u : uint32_t(mesh->indexOffset);
    indexByteBase = 0;
    // The index block holds the mesh's index count (never more than its data).
    const uint32_t dataIndices = mesh->indexDataBytes / 2u;
    indexCount = mesh->IndexCount() < dataIndices ? mesh->IndexCount() : dataIndices;
    return true;
}
