#include "game/render/device/draw/eSolidDraw.h"

#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eTextureInfo.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"

#include <algorithm>
#include <memory>
#include <vector>

struct eSolidDrawRecord {
    eDrawSolid solid;
    eDrawModel model;
    // The device blocks the record was bound to (a change binds it again).
    std::vector<int32_t> boundKeys;
};

namespace {

eSolidDrawStats gStats;

struct Retired {
    void* object;
    void (*deleter)(void*);
    uint32_t frame; // frame kicks counted when it was retired
};
// Lives for the program: solids may be let go while the program's statics are torn down.
std::vector<Retired>& RetiredRecords()
{
    static std::vector<Retired>* retired = new std::vector<Retired>;
    return *retired;
}

uint32_t FramesKicked()
{
    return eGetHandOffStats().framesKicked;
}

// A record retired at frame k may be in the records of frame k (still being recorded) and is
// drawn by the render thread before frame k + 2 begins (each kick waits for the frame before).
void FreeRetired()
{
    std::vector<Retired>& retired = RetiredRecords();
    if (retired.empty())
        return;
    const uint32_t now = FramesKicked();
    auto drawn = [now](const Retired& r) { return now - r.frame >= 2u; };
    std::vector<Retired> due;
    for (const Retired& r : retired)
        if (drawn(r))
            due.push_back(r);
    retired.erase(std::remove_if(retired.begin(), retired.end(), drawn), retired.end());
    for (const Retired& r : due) {
        r.deleter(r.object);
        ++gStats.freed;
    }
}

std::vector<int32_t> BlockKeys(const eSolidPC& pc)
{
    std::vector<int32_t> keys;
    const eSolidMesh* mesh = pc.Mesh();
    keys.push_back(mesh != nullptr ? mesh->indexKey : -1);
    for (const eSolidSegment& s : pc.Segments())
        keys.push_back(s.vertexKey);
    return keys;
}

// A field of a draw record set to its value only when it differs. The record is asked for again by
// each view and pass of a frame that draws the solid, while the render thread already draws the
// frame's earlier passes from it: what has not changed is left as it is, never written over.
template <class T>
void Keep(T& field, const T& value)
{
    if (!(field == value))
        field = value;
}

// The segment's material, effect and samplers from the solid's mesh entry.
void ResolveEntry(const eSolid& solid, const eSolidMeshEntry& from, eMeshEntry& to, bool drawable)
{
    Keep(to.materialByte, uint8_t(from.materialIndex));
    const cHVFXMaterial* material =
        drawable && from.materialIndex < uint32_t(std::max(solid.materialCount, 0)) && solid.materials != nullptr
            ? static_cast<const cHVFXMaterial*>(solid.materials[from.materialIndex])
            : nullptr;
    Keep(to.effect, material != nullptr ? material->Effect() : nullptr);
    const int n = std::min<int>(std::min<int>(from.samplerCount, kSolidMaxSamplers), eMeshEntry::kMaxTextureSlots);
    Keep(to.textureSlotCount, uint8_t(n));
    for (int j = 0; j < n; ++j) {
        Keep(to.textureSlots[j], uint8_t(from.samplerTexture[j]));
        Keep(to.samplerKeys[j], uint32_t(from.samplerKeys[j]));
    }
}

} // namespace

eDrawModel* eSolidDrawModel(eSolid* solid)
{
    if (solid == nullptr || solid->mesh == nullptr || solid->mesh->pc == nullptr ||
        solid->mesh->pc->Mesh() == nullptr)
        return nullptr;
    FreeRetired();
    eSolidPlatform& platform = *solid->mesh;
    const eSolidPC& pc = *platform.pc;
    if (platform.draw == nullptr) {
        platform.draw = new eSolidDrawRecord;
        platform.draw->model.solid = &platform.draw->solid;
        ++gStats.made;
    }
    eSolidDrawRecord& record = *platform.draw;
    std::vector<int32_t> keys = BlockKeys(pc);
    if (keys != record.boundKeys || record.solid.entries.size() != pc.Segments().size()) {
        if (!record.boundKeys.empty())
            ++gStats.rebound;
        record.solid.entries.clear();
        record.solid.BindSolidPC(pc);
        record.boundKeys = std::move(keys);
    }
    eDrawSolid& draw = record.solid;
    Keep(draw.name, static_cast<const char*>(solid->name));
    // The material table and every entry's material, effect and samplers: the solid makes its
    // materials after its mesh and may make them again.
    // Only the renderer's materials are drawn (a stand-in material factory makes other objects).
    const bool drawable = eSolidMaterialsDrawable();
    const size_t materials =
        drawable && solid->materials != nullptr ? size_t(std::max(solid->materialCount, 0)) : 0;
    if (draw.materials.size() != materials)
        draw.materials.resize(materials);
    for (size_t i = 0; i < materials; ++i)
        Keep(draw.materials[i], static_cast<cHVFXMaterial*>(solid->materials[i]));
    for (size_t i = 0; i < draw.entries.size() && i < platform.entries.size(); ++i)
        ResolveEntry(*solid, platform.entries[i], draw.entries[i], drawable);
    // A texture the solid got the default for (its pack was not in when the solid loaded) is
    // looked up again: a car's own pack streams in after its geometry.
    TextureInfo* fallback = eGetDefaultTexture();
    const size_t textures = solid->textures != nullptr ? size_t(solid->textureCount) : 0;
    if (draw.textures.size() != textures)
        draw.textures.resize(textures);
    for (size_t i = 0; i < draw.textures.size(); ++i) {
        eSolidTextureEntry& entry = solid->textures[i];
        if (entry.info == nullptr || entry.info == fallback)
            if (TextureInfo* found = eGetTextureInfo(entry.hash, false, false))
                entry.info = found;
        Keep(draw.textures[i], static_cast<eTextureInfo*>(entry.info));
    }
    return &record.model;
}

eDrawModel* eModelDrawModel(const eModel& model)
{
    return model.GetDrawModel() != nullptr ? model.GetDrawModel() : eSolidDrawModel(model.GetSolid());
}

bMatrix4* eFrameSkinPalette(const eModel& model, const bMatrix4* skin, int count)
{
    const eDrawModel* draw = eModelDrawModel(model);
    const int solidBones = draw != nullptr && draw->solid != nullptr ? int(draw->solid->boneCount) : 0;
    const int have = skin != nullptr ? std::max(count, 0) : 0;
    const int total = std::max(std::max(have, solidBones), 1);
    bMatrix4* palette = eFrameMallocMatrices(total);
    if (palette == nullptr)
        return nullptr;
    std::copy(skin, skin + have, palette);
    for (int i = have; i < total; ++i)
        bIdentityMatrix(&palette[i]);
    return palette;
}

void eRetireSolidDraw(eSolidPlatform* platform)
{
    if (platform == nullptr || platform->draw == nullptr)
        return;
    eDeleteAfterDrawnFrames(platform->draw, [](void* record) { delete static_cast<eSolidDrawRecord*>(record); });
    platform->draw = nullptr;
}

void eDeleteAfterDrawnFrames(void* object, void (*deleter)(void*))
{
    if (object == nullptr || deleter == nullptr)
        return;
    FreeRetired();
    RetiredRecords().push_back({object, deleter, FramesKicked()});
    ++gStats.retired;
}

eSolidPlatform::~eSolidPlatform()
{
    eRetireSolidDraw(this);
}

eSolidDrawStats eGetSolidDrawStats()
{
    return gStats;
}
