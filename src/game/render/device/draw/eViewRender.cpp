// Mesh submission from views: the technique choice per pass kind and the draw records of a model.
#include "game/render/device/eView.h"

#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eSolidDraw.h"
#include "game/render/device/eTextures.h"

#include <cstdio>

namespace {

// Shared with callers through eGetWindingOverrides: what they push before Render stays in effect
// for its draws, since Render pushes onto this same stack.
eWindingOverrides gOverrides;
eSubmitSettings gSubmitSettings;

// Highest shadow quality level for each pass kind. Zero keeps the technique as the table gives it;
// kinds 0 to 4 and 17 may be swapped for a variant.
constexpr int kQualityCaps[cEffect::kPassKinds] = {3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};

// These are the kinds ChoosePassKind picks for instanced draws. Render drops kDrawInstanced for
// other kinds, as when a car in a player view gets kind 3.
bool IsInstancedKind(int kind)
{
    return kind >= 17 && kind <= 20;
}

// The column of the technique table for the layer (and the model's kind in the car layers).
int ChooseColumn(int layer, int32_t modelKind)
{
    const eSubmitSettings& s = gSubmitSettings;
    // Column 0 is never returned here; LookUpTechnique goes to it when the chosen column is empty.
    // With perModelColumn off, the car layers use column 2 whatever the model's kind.
    if (layer == RENDER_LAYER_CARS || layer == RENDER_LAYER_CARS_SHADOW) {
        if (!s.perModelColumn)
            return 2;
        return modelKind == 3 || modelKind == 4 ? 2 : 1;
    }
    if (layer == RENDER_LAYER_WORLD_ZPREPASS || layer == RENDER_LAYER_CARSZPREP)
        return s.antiAlias != 0 && !s.r32fAntiAlias ? 2 : 1;
    return 1;
}

// The technique of the effect for (pass kind, column), with the quality variant; false when none.
bool LookUpTechnique(const cEffect* effect, int passKind, int column, int strict, int* technique)
{
    if (effect == nullptr)
        return false;
    // The search goes from the exact column to column 0 of the same kind, then, for a lookup that
    // is not strict, to entry (0, 0). A strict lookup fails instead, which lets Render retry
    // without instancing.
    uint8_t t = effect->TableEntry(passKind, column);
    if (t == cEffect::kNoTechnique)
        t = effect->TableEntry(passKind, 0);
    if (t == cEffect::kNoTechnique && !strict)
        t = effect->TableEntry(0, 0);
    if (t == cEffect::kNoTechnique)
        return false;
    *technique = t;
    // The cap is that of the kind asked for, even when the technique came from entry (0, 0).
    const int cap = PassKindQualityCap(passKind);
    if (cap != 0)
        ApplyShadowQuality(technique, effect, cap);
    return true;
}

// A missing texture or node counts as not opaque, so Render flags the entry as translucent.
bool TextureOpaque(const eTextureInfo* info)
{
    return info != nullptr && info->node != nullptr && (info->node->renderFlags & kTextureOpaqueFlag) != 0;
}

} // namespace

void eWindingOverrides::Push(int32_t value)
{
    if (mTop + 1 >= kDepth)
        return;
    // Value 1 toggles: on a current 1 it gives 0, so two mirrorings cancel out. Other values
    // replace the current one.
    mValues[++mTop] = value;
    if (value == 1)
        mCurrent = mCurrent == 1 ? 0 : 1;
    else
        mCurrent = value;
}

void eWindingOverrides::Pop()
{
    if (mTop < 0)
        return;
    if (mTop == 0) {
        mTop = -1;
        mCurrent = 0;
        return;
    }
    --mTop;
    // The current value is worked out from the entry now on top. After Push(1) and Push(2), Pop
    // finds 1 on top and returns to 1; after two Push(1), the current 0 becomes 1 again.
    const int32_t top = mValues[mTop];
    mCurrent = mCurrent == 1 && top == 1 ? 0 : top;
}

eWindingOverrides& eGetWindingOverrides()
{
    return gOverrides;
}

eSubmitSettings& eGetSubmitSettings()
{
    return gSubmitSettings;
}

int PassKindQualityCap(int passKind)
{
    return passKind >= 0 && passKind < cEffect::kPassKinds ? kQualityCaps[passKind] : 0;
}

// Views that match no branch leave *passKind as the caller set it, so it must hold a default
// beforehand. *strict is always written.
void ChoosePassKind(int* passKind, int* strict, int view, int layer, uint32_t flags)
{
    *strict = 0;
    const bool instanced = (flags & kDrawInstanced) != 0;
    // Kind 10 is reached only by paraboloid views numbered below EVIEW_ENVMAP0F, so the order of
    // the view ids matters here.
    if (view == EVIEW_ENVMAP_PLANE0_FRONT || (view >= EVIEW_ENVMAP0F && view <= EVIEW_ENVMAP0D) ||
        (view >= EVIEW_ENVMAP_PARABOLOID0_FRONT && view <= EVIEW_ENVMAP_PARABOLOID2_BACK)) {
        if (view == EVIEW_ENVMAP_PLANE0_FRONT) {
            *passKind = 1;
        } else if (view >= EVIEW_ENVMAP0F) {
            *passKind = 9;
            *strict = 1;
        } else {
            *passKind = 10;
            *strict = 1;
        }
        if (*passKind == 10 && instanced)
            *passKind = 19;
        return;
    }
    if (view == EVIEW_PLAYER1 || view == EVIEW_PLAYER2) {
        // For cars the alternative kinds win over instancing; in the shadow map views below,
        // instancing wins.
        if (layer == RENDER_LAYER_CARS) {
            *strict = 1;
            *passKind = (flags & kDrawAlternativeKinds) ? 3 : instanced ? 17 : 1;
        } else if (instanced) {
            *strict = 1;
            *passKind = 17;
        } else {
            *passKind = 1;
        }
        return;
    }
    if (view == EVIEW_DEPTHTEXTURE || view == EVIEW_DEPTHTEXTURE_TRANSPARENT) {
        *strict = 1;
        // Other layers of the depth views keep the caller's pass kind, but with a strict lookup.
        if (layer == RENDER_LAYER_CARSZPREP)
            *passKind = (flags & kDrawAlternativeKinds) ? 15 : instanced ? 20 : 13;
        else if (layer == RENDER_LAYER_WORLD_ZPREPASS)
            *passKind = instanced ? 20 : 13;
        return;
    }
    if (view >= EVIEW_SHADOWMAP10 && view <= EVIEW_SHADOWMAP12) {
        *strict = 1;
        *passKind = instanced ? 18 : (flags & kDrawAlternativeKinds) ? 6 : 5;
        return;
    }
}

void ApplyShadowQuality(int* technique, const cEffect* effect, int cap)
{
    if (effect == nullptr)
        return;
    // The lower of the setting and the cap decides. With worldShadows 2 and cap 3 the level is 2
    // and a technique "X" is looked up as "X_Medium"; from level 3 on, the plain name stays.
    int level = gSubmitSettings.worldShadows;
    if (cap < level)
        level = cap;
    if (level >= 3)
        return;
    const cEffectTechnique* current = effect->Technique(uint32_t(*technique));
    if (current == nullptr)
        return;
    const char* suffix = level <= 0 ? "_Off" : level == 1 ? "_Low" : "_Medium";
    char name[256];
    const int n = std::snprintf(name, sizeof name, "%s%s", current->name.c_str(), suffix);
    // A name cut to the buffer is no variant of the technique.
    if (n < 0 || size_t(n) >= sizeof name)
        return;
    // An effect without the variant keeps the technique it had.
    const int found = effect->FindTechniqueIndex(name);
    if (found >= 0)
        *technique = found;
}

void eView::Render(eModel* model, const bMatrix4* matrix)
{
    Render(model, matrix, nullptr);
}

// Skinned draws carry no light and no flags. The palette pointer is passed on as given;
// eFrameSkinPalette makes a copy in frame memory that covers the solid's bones.
void eView::RenderSkinned(eModel* model, const bMatrix4* matrix, const bMatrix4* bonePalette)
{
    if (model == nullptr)
        return;
    const eDrawModel* draw = eModelDrawModel(*model);
    if (draw != nullptr)
        Render(draw, matrix, nullptr, 0, bonePalette, 0, 0);
}

void eView::Render(eModel* model, const bMatrix4* matrix, const eLocalLight* light)
{
    Render(model, matrix, light, 0, 0);
}

void eView::Render(eModel* model, const bMatrix4* matrix, const eLocalLight* light, uint32_t flags, uint32_t extra)
{
    if (model == nullptr)
        return;
    // A model whose owner set no draw record draws its solid's.
    const eDrawModel* draw = eModelDrawModel(*model);
    if (draw != nullptr)
        Render(draw, matrix, light, flags, nullptr, 0, extra);
}

void eView::Render(const eDrawModel* model, const bMatrix4* world, const eLocalLight* light, uint32_t flags,
                   const bMatrix4* bonePalette, uint32_t /*unused*/, uint32_t extra)
{
    if (model == nullptr || model->solid == nullptr)
        return;
    eDrawSolid& solid = *model->solid;
    // A solid whose buffers are not all resident yet draws none of its entries.
    if (!solid.Resident())
        return;
    const int view = GetId();

    // The model's textures go into its solid's table for the draw (slots outside the table are
    // ignored); the solid's own come back at the end.
    eTextureInfo* saved[16];
    uint32_t savedSlots[16];
    uint32_t savedCount = 0;
    // From the first substitution on, the function must not return early, or the solid would keep
    // the model's textures and a mirrored draw its override. At most 16 substitutions are applied.
    for (const eDrawModel::Substitution& s : model->substitutions) {
        if (s.slot >= solid.textures.size() || savedCount == 16)
            continue;
        savedSlots[savedCount] = s.slot;
        saved[savedCount++] = solid.textures[s.slot];
        solid.textures[s.slot] = s.texture;
    }
    // Cleared once per model: the submissions of all its entries point to this one context.
    eMaterialContext& shared = eSharedMaterialContext();
    shared.Clear();

    eWindingOverrides& overrides = gOverrides;
    const bool mirrored = (flags & kDrawMirrored) != 0;
    if (mirrored)
        overrides.Push(1);

    cRenderSort& sort = eGetRenderSort();
    const int layer = sort.CurrentLayer();
    // Kind 1 is the default for the views and layers where ChoosePassKind sets none.
    int passKind = 1, strict = 0;
    ChoosePassKind(&passKind, &strict, view, layer, flags);
    int column = ChooseColumn(layer, model->kind);
    if (!IsInstancedKind(passKind))
        flags &= ~kDrawInstanced;

    for (const eMeshEntry& entry : solid.entries) {
        if (entry.indexCount == 0)
            continue;
        uint32_t flags2 = flags;
        // For two-sided draws the caller's translucency bit is replaced by one found from the
        // entry's own textures, with the model's substitutes already in place. Otherwise the
        // caller's bit stands.
        if (flags & kDrawTwoSided) {
            flags2 &= ~kDrawHasTranslucentTexture;
            for (uint32_t i = 0; i < entry.textureSlotCount && i < uint32_t(eMeshEntry::kMaxTextureSlots); ++i) {
                const uint32_t slot = entry.textureSlots[i];
                if (slot < solid.textures.size() && !TextureOpaque(solid.textures[slot])) {
                    flags2 |= kDrawHasTranslucentTexture;
                    break;
                }
            }
        }
        const cHVFXMaterial* material = solid.MaterialOf(entry);
        // The material's effect wins over the entry's own, which serves only entries without a
        // material.
        const cEffect* effect = material != nullptr ? material->Effect() : entry.effect;
        if ((flags & kDrawOpaqueOnly) && effect != nullptr && effect->Transparent())
            continue;

        int technique = 0;
        int entryKind = passKind, entryStrict = strict, entryColumn = column;
        bool found = LookUpTechnique(effect, entryKind, entryColumn, entryStrict, &technique);
        // An effect may lack an instanced technique. The entry is then chosen again as a plain
        // draw: in a player view's world layer, strict kind 17 becomes kind 1, which may fall back
        // to entry (0, 0). Only this entry's copies change, so the next one tries instancing
        // again.
        if (!found && (flags2 & kDrawInstanced)) {
            flags2 &= ~kDrawInstanced;
            entryKind = 1;
            entryStrict = 0;
            ChoosePassKind(&entryKind, &entryStrict, view, layer, flags2);
            entryColumn = ChooseColumn(layer, model->kind);
            found = LookUpTechnique(effect, entryKind, entryColumn, entryStrict, &technique);
        }
        // An entry with no technique, or no effect at all, is still submitted, with technique 0.
        if (!found)
            technique = 0;

        // An entry with kMeshTwoSidedOwn is left out of the override, unless it also has
        // kMeshNoDepthWrite.
        const bool twoSided = (flags2 & kDrawTwoSided) &&
                              !((entry.flags & kMeshTwoSidedOwn) && !(entry.flags & kMeshNoDepthWrite));
        if (twoSided)
            overrides.Push(2);

        // The entry and the solid go in by address, so a draw record has to outlive the frames
        // that submit it; eDeleteAfterDrawnFrames sees to that for retired ones.
        eDrawSubmission d;
        d.entry = &entry;
        d.solid = &solid;
        d.technique = uint8_t(technique);
        d.pass = 0;
        d.context = &shared;
        d.instanceScopes = model->instanceScopes;
        d.instanceScopeCount = model->instanceScopeCount;
        d.flags = flags2;
        d.world = world;
        d.localLight = light;
        d.bonePalette = bonePalette;
        // Read while this entry's Push(2) is still in place; the Pop must come after it.
        d.override = overrides.Current();
        d.scratch = nullptr; // first word 0 (the whole block is cleared)
        d.extra = extra;
        sort.AddDraw(d);

        if (twoSided)
            overrides.Pop();
    }

    if (mirrored)
        overrides.Pop();
    // Restored in reverse, so a slot substituted twice gets its own texture back: with A replaced
    // by B and then C, B returns first and A last.
    while (savedCount > 0) {
        --savedCount;
        solid.textures[savedSlots[savedCount]] = saved[savedCount];
    }
}
