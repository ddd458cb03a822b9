/*
 * Binds models to loaded solids by name hash, and swaps a solid's texture entries while one model
 * is drawn. Bind moves a model between the unresolved list and a solid's own list. The swap fills
 * one shared scratch array and points the solid at it, so ApplyTextureReplacements and
 * RestoreTextures must run as a pair around each draw, with no second swap in between. Replacement
 * tables sit in a global list so that their cached texture pointers can be cleared or shifted when
 * textures unload or move.
 */
#include "game/render/device/assets/eModel.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eTexturePack.h"
#include "host/Fatal.h"

#include <cstring>
#include <new>

namespace {

constinit eTextureReplacementTable* gReplacementTables = nullptr;
constinit int gReplacementTableCount = 0;
constinit int gReplacementRefused = 0;
constinit int gModelsInUse = 0;
eSolidTextureEntry gReplacementScratch[kReplacementScratchEntries];

} // namespace

// ---- replacement tables ----

void eTextureReplacementTable::Init(eTextureReplacementEntry* entries, int count)
{
    mEntries = entries;
    mCount = entries && count > 0 ? count : 0;
    mSaved = nullptr;
    // A second Init only changes the entries: linking a table that is already in the list would
    // corrupt the list.
    if (!mLinked) {
        prev = nullptr;
        next = gReplacementTables;
        if (gReplacementTables)
            gReplacementTables->prev = this;
        gReplacementTables = this;
        mLinked = true;
        ++gReplacementTableCount;
    }
}

void eTextureReplacementTable::Remove()
{
    if (!mLinked)
        return;
    if (prev)
        prev->next = next;
    else
        gReplacementTables = next;
    if (next)
        next->prev = prev;
    next = prev = nullptr;
    mLinked = false;
    --gReplacementTableCount;
}

void eTextureReplacementTable::SetFrom(int i, uint32_t hash)
{
    if (i >= 0 && i < mCount)
        mEntries[i].sourceHash = hash;
}

void eTextureReplacementTable::SetTo(int i, uint32_t hash)
{
    if (i < 0 || i >= mCount)
        return;
    // The cached info belongs to the old hash; setting the same hash again keeps it and saves a
    // lookup.
    if (mEntries[i].replacementHash != hash)
        mEntries[i].info = nullptr;
    mEntries[i].replacementHash = hash;
}

void eTextureReplacementTable::ResolveInfos()
{
    for (int i = 0; i < mCount; ++i)
        if (!mEntries[i].info)
            mEntries[i].info = eGetTextureInfo(mEntries[i].replacementHash, true, false);
}

bool eTextureReplacementTable::Apply(eSolidTextureEntry** solidTable, int count, bool* replaced)
{
    if (replaced)
        *replaced = false;
    if (!solidTable || count < 0)
        return false;
    // Refused before anything is written, so the solid keeps its own table and a later Restore
    // finds nothing to undo.
    if (count > kReplacementScratchEntries) {
        ++gReplacementRefused;
        return false;
    }
    const eSolidTextureEntry* source = *solidTable;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        eSolidTextureEntry& out = gReplacementScratch[i];
        // A solid without a texture table gets blank entries, so the scratch array holds count
        // valid entries either way.
        out = source ? source[i] : eSolidTextureEntry{};
        for (int k = 0; k < mCount; ++k) {
            const eTextureReplacementEntry& e = mEntries[k];
            // Entries with a zero replacement are passed over, so a later entry for the same hash
            // can still match. The first real match ends the search even when its info is null,
            // and the texture then stays as it was.
            if (e.replacementHash != 0 && e.sourceHash == out.hash) {
                if (e.info) {
                    // Only the info changes; the entry keeps the solid's own hash.
                    out.info = e.info;
                    any = true;
                }
                break;
            }
        }
    }
    // A second Apply before Restore would save the scratch pointer here and lose the solid's own
    // table.
    mSaved = *solidTable;
    *solidTable = gReplacementScratch;
    if (replaced)
        *replaced = any;
    return true;
}

void eTextureReplacementTable::Restore(eSolidTextureEntry** solidTable)
{
    // Acts only while the solid still points at the scratch array, so a repeated call changes
    // nothing.
    if (solidTable && *solidTable == gReplacementScratch) {
        *solidTable = mSaved;
        mSaved = nullptr;
    }
}

uint32_t eTextureReplacementSlot::GetFrom() const
{
    return table && index >= 0 && index < table->Count() ? table->Entries()[index].sourceHash : 0;
}
uint32_t eTextureReplacementSlot::GetTo() const
{
    return table && index >= 0 && index < table->Count() ? table->Entries()[index].replacementHash : 0;
}
void eTextureReplacementSlot::SetFrom(uint32_t hash) const
{
    if (table)
        table->SetFrom(index, hash);
}
void eTextureReplacementSlot::SetTo(uint32_t hash) const
{
    if (table)
        table->SetTo(index, hash);
}
void eTextureReplacementSlot::ClearInfo() const
{
    if (table && index >= 0 && index < table->Count())
        table->Entries()[index].info = nullptr;
}

void eForgetTextureInReplacementTables(const eTextureInfo* info)
{
    if (!info)
        return;
    for (eTextureReplacementTable* t = gReplacementTables; t; t = t->next)
        for (int i = 0; i < t->Count(); ++i)
            if (t->Entries()[i].info == info)
                t->Entries()[i].info = nullptr;
}

void eMoveReplacementTableInfos(void* newAddress, void* oldAddress, uint32_t size)
{
    const auto from = reinterpret_cast<uintptr_t>(oldAddress);
    const auto to = reinterpret_cast<uintptr_t>(newAddress);
    for (eTextureReplacementTable* t = gReplacementTables; t; t = t->next)
        for (int i = 0; i < t->Count(); ++i) {
            const auto p = reinterpret_cast<uintptr_t>(t->Entries()[i].info);
            // Keeps the offset within the block: with old 0x1000, new 0x5000 and size 0x100,
            // 0x1040 becomes 0x5040, while 0x1100 lies just outside and stays.
            if (p >= from && p - from < size)
                t->Entries()[i].info = reinterpret_cast<TextureInfo*>(p - from + to);
        }
}

eTextureReplacementTable* eReplacementTableList() { return gReplacementTables; }
int eReplacementTableCount() { return gReplacementTableCount; }
int eReplacementTablesRefused() { return gReplacementRefused; }

// ---- models ----

void eModel::Init(uint32_t nameHash)
{
    eUnlinkModel(this);
    solid = nullptr;
    hash = nameHash;
    replacements = nullptr;
    tag = -1;
    if (nameHash != 0) {
        // Queued as unresolved first, because Bind returns at once when the lookup gives null and
        // solid is already null.
        eUnresolvedModels().PushBack(this);
        Bind(eFindSolid(nameHash));
    }
}

void eModel::InitWithSolid(eSolid* target)
{
    if (!target)
        return;
    if (!list)
        eUnresolvedModels().PushBack(this);
    // Bind ignores a model whose hash is 0, so the hash is set before the call.
    hash = target->nameHash;
    Bind(target);
}

void eModel::UnInit()
{
    if (hash != 0 || solid != nullptr || list != nullptr)
        eUnlinkModel(this);
    solid = nullptr;
    hash = 0;
    replacements = nullptr;
}

void eModel::Bind(eSolid* target)
{
    // Binding to the same solid again ends here, so the model keeps its place in the list.
    if (hash == 0 || target == solid)
        return;
    eUnlinkModel(this);
    if (target) {
        target->models.PushBack(this);
        solid = target;
    } else {
        eUnresolvedModels().PushBack(this);
        solid = nullptr;
    }
}

void eModel::RebindInList(eSolidList* solidList)
{
    // A null list, or one without the hash, sends a bound model back to the unresolved list.
    if (hash != 0)
        Bind(solidList ? eFindSolid(hash, solidList) : nullptr);
}

bool eModel::GetBounds(bVector3* min, bVector3* max) const
{
    if (!solid) {
        if (min)
            *min = bVector3{0, 0, 0};
        if (max)
            *max = bVector3{0, 0, 0};
        return false;
    }
    if (min)
        *min = bVector3{solid->boundsMin[0], solid->boundsMin[1], solid->boundsMin[2]};
    if (max)
        *max = bVector3{solid->boundsMax[0], solid->boundsMax[1], solid->boundsMax[2]};
    return true;
}

bool eModel::GetBounds4(bVector4* min, bVector4* max) const
{
    bVector3 a, b;
    const bool bound = GetBounds(&a, &b);
    // w tells real bounds (1) from the zeros of an unbound model (0).
    const float w = bound ? 1.0f : 0.0f;
    if (min)
        *min = bVector4{a.x, a.y, a.z, w};
    if (max)
        *max = bVector4{b.x, b.y, b.z, w};
    return bound;
}

const char* eModel::GetSolidName() const { return solid ? solid->name : nullptr; }
// Points at the fourth row of the pivot inside the solid, so it must not be kept beyond the
// solid's life.
const float* eModel::GetPivotPosition() const { return solid ? &solid->pivot[12] : nullptr; }
bool eModel::TestSolidFlags() const { return solid && (solid->flags & (0x40 | 0x800)) != 0; }

bool eModel::SetLightMaterial(uint32_t materialHash, void* object)
{
    if (!solid || !solid->lightMaterials)
        return false;
    bool any = false;
    // There is no early exit: every entry with the hash gets the object. The table belongs to the
    // solid, so all models bound to it see the change.
    for (int i = 0; i < solid->lightMaterialCount; ++i)
        if (solid->lightMaterials[i].hash == materialHash) {
            solid->lightMaterials[i].material = static_cast<eLightMaterial*>(object);
            any = true;
        }
    return any;
}

eMarker* eModel::FindMarker(uint32_t key) const { return solid ? eSolidFindMarker(solid, key) : nullptr; }

eMarker* eModel::NextMarker(eMarker* marker) const
{
    if (!solid || !solid->markers || solid->markerCount == 0)
        return nullptr;
    eMarker* first = eSolidMarkers(solid);
    if (!marker)
        return first;
    // marker has to come from this solid's array, as its index is the pointer difference. With 3
    // markers, index 1 gives index 2, and index 2 gives null.
    const ptrdiff_t i = marker - first;
    return i >= 0 && i + 1 < solid->markerCount ? first + i + 1 : nullptr;
}

bool eModel::ApplyTextureReplacements(bool resolve)
{
    if (!replacements || !solid)
        return false;
    if (resolve)
        replacements->ResolveInfos();
    if (replacements->Count() == 0)
        return false;
    bool replaced = false;
    if (!replacements->Apply(&solid->textures, solid->textureCount, &replaced))
        return false;
    // Samplers are rebound only when an info changed, yet the result is true after any swap, as
    // the scratch table is then in place and has to be restored.
    if (replaced)
        solid->RebindSamplers();
    return true;
}

void eModel::RestoreTextures()
{
    if (replacements && solid && replacements->Count() > 0)
        replacements->Restore(&solid->textures);
}

namespace {
SlotPool* gModelPool = nullptr;
}

SlotPool* eCreateModelPool()
{
    if (gModelPool == nullptr) {
        gModelPool = bNewSlotPool(int(sizeof(eModel)), kModelSlots, "Lumora:ModelSlotPool", 0, 0);
        if (gModelPool != nullptr)
            gModelPool->flags = 0; // a fixed count: it does not grow, and the constructor fills a slot
    }
    return gModelPool;
}

eModel* eNewModel(uint32_t nameHash)
{
    SlotPool* pool = eCreateModelPool();
    void* slot = pool != nullptr ? pool->Malloc() : nullptr;
    if (slot == nullptr) {
        host::Reportf("Lumora:ModelSlotPool: all %d slots in use", kModelSlots);
        return nullptr;
    }
    ++gModelsInUse;
    // Built in place in the slot, so eDeleteModel has to run the destructor itself before it frees
    // the slot.
    return new (slot) eModel(nameHash);
}

void eDeleteModel(eModel* model)
{
    if (!model)
        return;
    // A model made outside the pool (a renderer part's own) is deleted as it was made.
    if (gModelPool == nullptr || !gModelPool->BlockContains(model)) {
        delete model;
        return;
    }
    // Only pool models are counted, matching the increment in eNewModel.
    --gModelsInUse;
    model->~eModel();
    gModelPool->Free(model);
}

int eModelsInUse() { return gModelsInUse; }

void eFreeModelList(eModelLinkList* modelList)
{
    if (!modelList)
        return;
    // The head is read afresh each round, since UnInit unlinks the model and eDeleteModel ends its
    // life.
    while (eModelLink* link = modelList->head) {
        auto* model = static_cast<eModel*>(link);
        model->UnInit();
        if (modelList->head == link) // a link UnInit could not take out (never linked): stop the walk
            modelList->Remove(link);
        eDeleteModel(model);
    }
}
