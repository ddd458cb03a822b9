// The render info's operations on the solids of its part models: their vertex masks and private
// clones of their geometry.
#include "game/render/cars/CarRenderInfo.h"

#include "game/render/device/assets/eClone.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eSolidVertexMask.h"

int CarRenderInfo::MarkPartVertices()
{
    int marked = 0;
    for (PartModel& entry : mParts) {
        eSolid* solid = entry.model != nullptr ? entry.model->GetSolid() : nullptr;
        if (solid == nullptr || (solid->flags & kSolidVerticesMarked) != 0)
            continue;
        eSetSolidVertexMask(solid, solid->textures, solid->textureCount, kDamageTextureKey);
        solid->flags = uint16_t(solid->flags | kSolidVerticesMarked);
        ++marked;
    }
    return marked;
}

void CarRenderInfo::ClonePartSolids(eSolid** solids, eModel** models, int count)
{
    if (solids == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        eSolid* solid = solids[i];
        if (solid == nullptr)
            continue;
        if (solid->source == nullptr) {
            eSolid* clone = eCloneSolid(solid, true);
            if (clone == nullptr)
                continue;
            solids[i] = clone;
            if (models != nullptr && models[i] != nullptr)
                models[i]->InitWithSolid(clone);
        } else if ((solid->source->flags & 0x2000) != 0 && (solid->flags & 0x2000) == 0) {
            // The clone's mesh entries share their records with the source's; what the source
            // gained since the clone was made is its flags word.
            solid->flags = solid->source->flags;
        }
    }
}
