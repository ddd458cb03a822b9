/*
 * Resolves the texture hashes of solids to infos, builds mesh-entry scopes from the result, and
 * keeps both in step with texture packs. Data flows one way: a hash yields an info in the solid's
 * table, and a sampler slot is then written with the info its table index selects, so a changed
 * table reaches the scopes only through a rebind or a rebuild. eResolveSolidsForTexturePack walks
 * the solid lists and takes one of four paths, by whether the pack is attached or detached and
 * whether its memory is being moved. The usage lists are built when first needed, which a negative
 * count marks, and let it skip lists the pack cannot affect.
 */
#include "game/render/device/assets/eSolidTexture.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/assets/cSchemaStore.h"
#include "game/render/device/assets/cScopeSchemaLayout.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eTexturePack.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Counts handles, not distinct schemas: two mesh entries that share one schema add two to
// schemasAcquired.
eMeshScopeStats gStats;

// The sampler-only schemas of mesh entries come from the schema store by prototype: identical
// descriptions share one schema. A mesh entry holds its counted reference as a heap handle.
using MeshSchemaHandle = eScopeFactory::cSchemaHandle;

MeshSchemaHandle* AcquireSchema(const cScopeSchemaDesc& desc)
{
    auto* h = new MeshSchemaHandle();
    eAcquireSchemaByPrototype(*h, desc);
    ++gStats.schemasAcquired;
    return h;
}

void ReleaseSchema(void* handle)
{
    if (!handle)
        return;
    ++gStats.schemasReleased;
    delete static_cast<MeshSchemaHandle*>(handle);
}

const cScopeSchemaLayout* LayoutOf(const eSolidMeshEntry& e)
{
    const MeshSchemaHandle* h = static_cast<const MeshSchemaHandle*>(e.schema);
    return h ? static_cast<const cScopeSchemaLayout*>(h->Get()) : nullptr;
}

// Does nothing when the entry has no schema or scope, or when its layout has no sampler of that
// key, so callers need not check first. A null info is still written and clears the slot.
void SetSampler(const eSolidMeshEntry& e, uint32_t key, eTextureInfo* info)
{
    const cScopeSchemaLayout* layout = LayoutOf(e);
    cScope* scope = e.scope;
    if (!layout || !scope)
        return;
    const ScopeHandle h = layout->FindSamplerByHash(key);
    if (!h.IsSet())
        return;
    if (void** slot = scope->SamplerSlot(h.index))
        *slot = info;
}

// An index past the table gives null rather than a stray read: with textureCount 3, indices 0 to 2
// select an entry and 3 yields null, which SetSampler then stores.
eTextureInfo* EntryInfo(const eSolid* s, uint8_t index)
{
    return s->textures && index < s->textureCount ? s->textures[index].info : nullptr;
}

TexturePack* PackOf(const eTextureInfo* info)
{
    // Every info a texture entry holds comes from the texture packs' lookup.
    return info ? static_cast<const TextureInfo*>(info)->pack : nullptr;
}

bool HoldsUsable(TexturePack* pack, uint32_t hash)
{
    return pack && pack->FindLoaded(hash) != nullptr;
}

// Whether the pack's memory (or the info's) is being moved, and by how much.
bool PackRelocating(TexturePack* pack, eTextureInfo* info, intptr_t* delta)
{
    auto probe = [&](const void* p) {
        if (!p || !bArenaFlagForPointer(p))
            return false;
        // A flagged pointer outside the known pools still counts as being moved, but with a delta
        // of 0, so adding it leaves pointers unchanged.
        const int pool = bPoolOfPointer(p);
        *delta = pool >= 0 ? intptr_t(bGetPoolStateValue(pool)) : 0;
        return true;
    };
    // With an info given, only that record and its pixels decide; the rest of the pack is not
    // looked at.
    if (info)
        return probe(info) || probe(info->pixels);
    // The first flagged info or pixel block found supplies the delta for the whole pack.
    if (pack)
        for (const TexturePack::IndexEntry& e : pack->index)
            if (e.info && (probe(e.info) || probe(e.info->pixels)))
                return true;
    return false;
}

// Clones share their source's texture table and scopes: the source does the work for them.
template <class Fn>
void ForEachLoadedSolid(eSolidList* list, Fn&& fn)
{
    for (eSolidListIndexEntry& e : list->index)
        if (e.solid && e.solid->loaded && !e.solid->source)
            fn(e.solid);
}

bool UsesPack(eSolidList* list, TexturePack* pack)
{
    // A negative count means the lists were not built yet; 0 means built and empty, which does not
    // trigger another build.
    if (list->packUsageCount < 0)
        list->BuildTextureUsage();
    return std::find(list->packUsage.begin(), list->packUsage.end(), pack) != list->packUsage.end();
}

} // namespace

uint32_t eUnknownSamplerKey() { return uint32_t(Attrib::StringToKey("UNKNOWN")); }

eMeshScopeStats eGetMeshScopeStats() { return gStats; }

const void* eMeshEntrySamplerValue(const eSolid* solid, int entryIndex, uint32_t key)
{
    if (!solid || !solid->mesh || entryIndex < 0 || size_t(entryIndex) >= solid->mesh->entries.size())
        return nullptr;
    const eSolidMeshEntry& e = solid->mesh->entries[size_t(entryIndex)];
    const cScopeSchemaLayout* layout = LayoutOf(e);
    const cScope* scope = e.scope;
    if (!layout || !scope)
        return nullptr;
    const ScopeHandle h = layout->FindSamplerByHash(key);
    if (!h.IsSet())
        return nullptr;
    void** slot = scope->SamplerSlot(h.index);
    return slot ? *slot : nullptr;
}

// Clearing the pointer makes a second call harmless, since ReleaseSchema ignores null.
void eReleaseMeshEntrySchema(eSolidMeshEntry& e)
{
    ReleaseSchema(e.schema);
    e.schema = nullptr;
}

// Meant for an entry copied from another one: both then point at the same heap handle, and
// releasing both would delete it twice. The old handle is not deleted here because the entry
// copied from still holds it.
void eRetainMeshEntrySchema(eSolidMeshEntry& e)
{
    if (const MeshSchemaHandle* h = static_cast<const MeshSchemaHandle*>(e.schema)) {
        e.schema = new MeshSchemaHandle(*h); // a copy holds its own reference
        ++gStats.schemasAcquired;
    }
}

void eSolid::BuildMeshScopes()
{
    if (!mesh || source) // a clone uses its source's scopes
        return;
    for (eSolidMeshEntry& e : mesh->entries) {
        if (!e.material)
            continue;
        // The count is clamped because the key and texture index arrays are read up to it; the
        // same limit applies in RebindSamplers.
        const int n = std::min<int>(e.samplerCount, kSolidMaxSamplers);
        cScopeSchemaDesc desc{uint32_t(n)};
        for (int j = 0; j < n; ++j)
            desc.AddParamGrow(kScopeParamSampler, e.samplerKeys[j], 1, nullptr, 0);
        // The new schema is acquired before the old one is released, so a schema that stays the
        // same does not lose its last reference in between.
        MeshSchemaHandle* schema = AcquireSchema(desc);
        ReleaseSchema(e.schema);
        e.schema = schema;
        if (e.scope)
            cScope::Destroy(e.scope), ++gStats.scopesDestroyed;
        e.scope = cScope::Create(LayoutOf(e));
        if (e.scope)
            ++gStats.scopesMade;
        // Slots are filled from the texture table as it stands now, so textures must be resolved
        // before the scopes are built.
        for (int j = 0; j < n; ++j)
            SetSampler(e, e.samplerKeys[j], EntryInfo(this, e.samplerTexture[j]));
    }
}

void eSolid::ReleaseMeshScopes()
{
    if (!mesh || source)
        return;
    for (eSolidMeshEntry& e : mesh->entries) {
        // The scope goes before the schema, because it was created from the layout that the schema
        // handle refers to.
        if (e.scope) {
            cScope::Destroy(e.scope);
            ++gStats.scopesDestroyed;
            e.scope = nullptr;
        }
        eReleaseMeshEntrySchema(e);
    }
}

// Rewrites the slots of the existing scopes in place, which is enough when only infos changed: the
// sampler keys, and with them the layout, stay the same.
void eSolid::RebindSamplers()
{
    if (!mesh)
        return;
    const uint32_t unknown = eUnknownSamplerKey();
    for (eSolidMeshEntry& e : mesh->entries) {
        if (!e.material)
            continue;
        for (int j = 0; j < e.samplerCount && j < kSolidMaxSamplers; ++j)
            if (e.samplerKeys[j] != unknown)
                SetSampler(e, e.samplerKeys[j], EntryInfo(this, e.samplerTexture[j]));
    }
}

void eSolid::ResolveTextures()
{
    for (int i = 0; textures && i < textureCount; ++i)
        textures[i].info = eGetTextureInfo(textures[i].hash, true, false);
}

// Re-points only entries that now show the default texture and whose hash the pack has loaded. The
// result tells the caller whether the samplers need a rebind.
bool eSolid::ReplaceDefaultTextures(TexturePack* pack)
{
    if (!pack)
        return false;
    const eTextureInfo* def = eGetDefaultTexture();
    bool changed = false;
    for (int i = 0; textures && i < textureCount; ++i) {
        // Without the second test, a missing default would make every entry with a null info look
        // like a default user.
        if (textures[i].info != def || !def)
            continue;
        if (TextureInfo* hit = pack->FindLoaded(textures[i].hash)) {
            hit->touched = 1;
            textures[i].info = hit;
            changed = true;
        }
    }
    return changed;
}

bool eSolid::ReResolveTextures(TexturePack* pack)
{
    bool changed = false;
    for (int i = 0; textures && i < textureCount; ++i) {
        eSolidTextureEntry& t = textures[i];
        // Entries of other packs keep their info, and so do entries whose texture this pack can
        // still supply.
        if (!t.info || PackOf(t.info) != pack || HoldsUsable(pack, t.hash))
            continue;
        // The lookup may find the hash in another pack; only when it finds nothing does the entry
        // fall back to the default texture.
        eTextureInfo* next = eGetTextureInfo(t.hash, false, false);
        if (!next)
            next = eGetDefaultTexture();
        if (next != t.info) {
            t.info = next;
            changed = true;
        }
    }
    return changed;
}

void eSolid::MoveTextureEntry(eTextureInfo* info, intptr_t delta)
{
    // An info that is a native record elsewhere stays where it is; only one lying in the moved
    // memory follows it.
    if (!info || !bArenaFlagForPointer(info))
        return;
    // The delta is in bytes, hence the cast: an info at 0x5000 with a delta of -0x100 becomes
    // 0x4F00. Several entries may share the info, so the loop does not stop at the first match.
    for (int i = 0; textures && i < textureCount; ++i)
        if (textures[i].info == info)
            textures[i].info = reinterpret_cast<eTextureInfo*>(reinterpret_cast<uint8_t*>(info) + delta);
}

void eSolid::MoveTextureEntries(TexturePack* pack, intptr_t delta)
{
    for (int i = 0; textures && i < textureCount; ++i) {
        eTextureInfo* info = textures[i].info;
        // PackOf reads the info through its old address, so this must run while the record can
        // still be read there.
        if (info && PackOf(info) == pack && bArenaFlagForPointer(info))
            textures[i].info = reinterpret_cast<eTextureInfo*>(reinterpret_cast<uint8_t*>(info) + delta);
    }
}

void eSolidList::ClearTextureUsage()
{
    packUsage.clear();
    defaultUsers.clear();
    packUsageCount = 0;
    defaultUserCount = 0;
}

void eSolidList::BuildTextureUsage()
{
    ClearTextureUsage();
    const eTextureInfo* def = eGetDefaultTexture();
    ForEachLoadedSolid(this, [&](eSolid* s) {
        for (int i = 0; s->textures && i < s->textureCount; ++i) {
            eSolidTextureEntry* t = &s->textures[i];
            if (!t->info)
                continue;
            if (t->info == def) {
                // One entry per hash is enough, as the list is only asked whether a pack can
                // supply a hash that some solid is missing.
                const bool present = std::any_of(defaultUsers.begin(), defaultUsers.end(),
                                                 [&](const eSolidTextureEntry* d) { return d->hash == t->hash; });
                if (!present)
                    defaultUsers.push_back(t);
            } else if (TexturePack* p = PackOf(t->info)) {
                if (std::find(packUsage.begin(), packUsage.end(), p) == packUsage.end())
                    packUsage.push_back(p);
            }
        }
    });
    // The clamp keeps the 16-bit count from turning negative, which would read as not built: 40000
    // packs would otherwise be stored as -25536.
    packUsageCount = int16_t(std::min<size_t>(packUsage.size(), 0x7fff));
    defaultUserCount = int16_t(std::min<size_t>(defaultUsers.size(), 0x7fff));
}

void eResolveSolidsForTexturePack(TexturePack* pack, eTextureInfo* info, bool attached)
{
    if (!pack)
        return;
    intptr_t delta = 0;
    const bool relocating = PackRelocating(pack, info, &delta);
    for (eSolidList* list = eSolidListsHead(); list; list = list->next) {
        // The detach path already shifted the table entries, so only the sampler slots still hold
        // old addresses and need rewriting.
        if (attached && relocating) {
            if (!UsesPack(list, pack))
                continue;
            ForEachLoadedSolid(list, [&](eSolid* s) {
                for (int i = 0; s->textures && i < s->textureCount; ++i)
                    if ((info && s->textures[i].info == info) || (!info && PackOf(s->textures[i].info) == pack)) {
                        // One matching entry suffices, because the rebind rewrites all bound
                        // samplers of the solid.
                        s->RebindSamplers();
                        break;
                    }
            });
        } else if (attached) {
            if (list->packUsageCount < 0)
                list->BuildTextureUsage();
            // Hashes the pack can now supply leave the default users. If none left, no solid in
            // this list was waiting for the pack, and the walk over its solids is skipped.
            const size_t before = list->defaultUsers.size();
            list->defaultUsers.erase(std::remove_if(list->defaultUsers.begin(), list->defaultUsers.end(),
                                                    [&](const eSolidTextureEntry* d) { return HoldsUsable(pack, d->hash); }),
                                     list->defaultUsers.end());
            list->defaultUserCount = int16_t(list->defaultUsers.size());
            if (list->defaultUsers.size() == before)
                continue;
            // The solids are about to point into this pack, so it must be listed for a later
            // detach or move to find them.
            if (std::find(list->packUsage.begin(), list->packUsage.end(), pack) == list->packUsage.end()) {
                list->packUsage.push_back(pack);
                list->packUsageCount = int16_t(list->packUsage.size());
            }
            ForEachLoadedSolid(list, [&](eSolid* s) {
                if (s->ReplaceDefaultTextures(pack))
                    s->RebindSamplers();
            });
        } else if (relocating) {
            if (!UsesPack(list, pack))
                continue;
            ForEachLoadedSolid(list, [&](eSolid* s) {
                // Only the tables are shifted here; the scopes are left alone until the pack is
                // attached again.
                if (info)
                    s->MoveTextureEntry(info, delta);
                else
                    s->MoveTextureEntries(pack, delta);
            });
        } else {
            if (!UsesPack(list, pack))
                continue;
            bool any = false;
            ForEachLoadedSolid(list, [&](eSolid* s) {
                if (s->ReResolveTextures(pack)) {
                    s->ReleaseMeshScopes();
                    s->BuildMeshScopes();
                    s->FixListsAfterMove(); // the clones take the new scopes
                    any = true;
                }
            });
            // Entries may now point at the default texture or at other packs, so both usage lists
            // are gathered afresh.
            if (any)
                list->BuildTextureUsage();
        }
    }
}
