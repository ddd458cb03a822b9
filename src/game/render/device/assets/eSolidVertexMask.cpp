/*
 * Marks each segment of a solid's packed vertices as damaged or intact by looking up, through the
 * mesh entry's sampler indices, whether the entry uses the texture with the given key.
 */
#include "game/render/device/assets/eSolidVertexMask.h"

#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eSolidPC.h"

#include <algorithm>

bool eMeshEntrySamplesTexture(const eSolidMeshEntry& entry, const eSolidTextureEntry* textures, int textureCount,
                              uint32_t key)
{
    if (textures == nullptr)
        return false;
    const int samplers = std::min<int>(entry.samplerCount, kSolidMaxSamplers);
    for (int j = 0; j < samplers; ++j) {
        const int t = entry.samplerTexture[j];
        // The index is checked before the read, so a sampler that points past the table simply
        // does not match.
        if (t < textureCount && textures[t].hash == key)
            return true;
    }
    return false;
}

int eSetSolidVertexMask(eSolid* solid, const eSolidTextureEntry* textures, int textureCount, uint32_t key)
{
    if (solid == nullptr || solid->mesh == nullptr || solid->mesh->pc == nullptr)
        return 0;
    eSolidPlatform& platform = *solid->mesh;
    eSolidVertexAccess access(platform.pc);
    // Segment i belongs to mesh entry i, so the walk stops at the shorter of the two.
    const int segments = std::min<int>(access.SegmentCount(), int(platform.entries.size()));
    int written = 0;
    for (int i = 0; i < segments; ++i) {
        const eSolidMeshEntry& entry = platform.entries[size_t(i)];
        // Only the low 15 bits hold the stride: 0x8020 counts as 0x20, or 32 bytes.
        if ((entry.strideWord & 0x7FFFu) != kPackedVertexSize)
            continue;
        const bool samplesKey = eMeshEntrySamplesTexture(entry, textures, textureCount, key);
        if (access.SetSegmentMask(i, samplesKey ? kPackedMaskDamage : kPackedMaskIntact))
            ++written;
    }
    return written;
}
