#include "game/render/device/draw/eDrawMesh.h"

#include "game/render/device/eSolidPC.h"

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
    for (size_t i = 0; i < segments.size(); ++i) {
        const eSolidSegment& s = segments[i];
        eMeshEntry& e = bound[i];
        if (i < entries.size())
            e = entries[i]; // keeps what the caller resolved (material, effect, textures)
        e.stream.vertexHandle = s.vertexKey;
        e.stream.vertexBytes = s.vertexBytes;
        e.stream.strideWord = uint16_t(s.strideWord | 0x8000u);
        e.stream.baseVertex = s.vertexOffset < 0 ? 0u : uint32_t(s.vertexOffset);
        if (mesh->indexData != nullptr && s.indexBegin != nullptr && s.indexEnd >= s.indexBegin) {
            e.indexByteOffset = uint32_t(s.indexBegin - mesh->indexData) * 2u;
            e.indexCount = uint32_t(s.indexEnd - s.indexBegin);
        } else {
            e.indexByteOffset = 0;
            e.indexCount = 0;
        }
    }
    entries = std::move(bound);
    indexHandle = mesh->indexKey;
    firstIndex = mesh->indexOffset < 0 ? 0u : uint32_t(mesh->indexOffset);
    indexByteBase = 0;
    // The index block holds the mesh's index count (never more than its data).
    const uint32_t dataIndices = mesh->indexDataBytes / 2u;
    indexCount = mesh->IndexCount() < dataIndices ? mesh->IndexCount() : dataIndices;
    return true;
}
