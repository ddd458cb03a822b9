/*
 * Makes and destroys private copies of solids, and holds solids merged from several models. Solid
 * records for both come from one fixed pool, while clones take their platform records from a
 * second. eCloneSolid copies the source's fields, gives the clone a new name, its own materials
 * and optionally its own geometry, then enters it in the source's clone list and in a code-made
 * solid list that makes it findable by hash. DestroyClone undoes these steps after waiting for the
 * render thread. eMergedSolid relies on a merge service that must be set beforehand.
 */
#include "game/render/device/assets/eClone.h"

#include "game/core/memory/SlotPool.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct CloneState {
    std::vector<eSolidList*> lists; // the cloned-solid lists, in the order they were opened
    SlotPool* solids = nullptr;     // "Cloned solids": the solid records of clones and merged solids
    SlotPool* platforms = nullptr;  // "Cloned solid plat": the clones' platform records
    uint32_t counter = 0;           // clone names: only increases
    eSolidMergeService merge;
};
CloneState& C()
{
    // Allocated once and never deleted, so the state still exists if a static eMergedSolid is
    // destroyed at program exit.
    static CloneState* state = new CloneState();
    return *state;
}

static_assert(alignof(eSolid) <= 16 && alignof(eSolidPlatform) <= 16, "pool slots are 16-byte aligned");

// A solid record from "Cloned solids", constructed; null when every slot is taken.
eSolid* NewPooledSolid()
{
    eCreateClonedSolidPools();
    void* slot = C().solids != nullptr ? C().solids->Malloc() : nullptr;
    return slot != nullptr ? new (slot) eSolid() : nullptr;
}

void DeletePooledSolid(eSolid* solid)
{
    // The storage belongs to the pool, so the destructor is called by hand and the slot given
    // back; a plain delete would pass pool memory to the heap.
    solid->~eSolid();
    C().solids->Free(solid);
}

eSolidPlatform* NewPooledPlatform()
{
    eCreateClonedSolidPools();
    void* slot = C().platforms != nullptr ? C().platforms->Malloc() : nullptr;
    return slot != nullptr ? new (slot) eSolidPlatform() : nullptr;
}

void DeletePooledPlatform(eSolidPlatform* platform)
{
    platform->~eSolidPlatform();
    C().platforms->Free(platform);
}

eSolidList* NewClonedSolidList()
{
    eSolidList* list = new eSolidList();
    list->version = 30;
    list->solidCount = 0;
    std::strcpy(list->name, "Cloned");
    // RegisterClone never puts more than this many entries in a list, so inserting does not
    // reallocate the index.
    list->index.reserve(kClonedListEntries);
    list->parsed = 1;
    list->packUsageCount = 0;
    list->defaultUserCount = 0;
    list->cloned = true;
    eLinkCodeSolidList(list);
    C().lists.push_back(list);
    return list;
}

void RegisterClone(eSolid* clone)
{
    eSolidList* list = nullptr;
    // The first list with room is taken, so gaps left by destroyed clones are filled before a new
    // list opens. The 257th live clone opens the second list, and 1024 pool slots need at most
    // four.
    for (eSolidList* l : C().lists)
        if (l->index.size() < size_t(kClonedListEntries)) {
            list = l;
            break;
        }
    if (!list)
        list = NewClonedSolidList();
    // Equal hashes go before the first equal entry.
    auto at = std::lower_bound(list->index.begin(), list->index.end(), clone->nameHash,
                               [](const eSolidListIndexEntry& e, uint32_t h) { return e.hash < h; });
    // The index must stay sorted by hash for the binary search above. Inserting 9 into 5, 9, 9
    // puts it at position 1.
    list->index.insert(at, eSolidListIndexEntry{clone->nameHash, clone});
    ++list->solidCount;
    clone->list = list;
    eRegisterSolidHash(clone->nameHash, list);
}

void UnregisterClone(eSolid* clone)
{
    eSolidList* list = clone->list;
    if (!list)
        return;
    // Searched by pointer, not by hash, because two entries may have equal hashes.
    auto it = std::find_if(list->index.begin(), list->index.end(),
                           [&](const eSolidListIndexEntry& e) { return e.solid == clone; });
    if (it != list->index.end()) {
        list->index.erase(it);
        --list->solidCount;
    }
    eUnregisterSolidHash(clone->nameHash, list);
    clone->list = nullptr;
    // An emptied list is removed at once from both places NewClonedSolidList entered it. `list` is
    // gone afterwards, so the hash is unregistered and clone->list cleared before this.
    if (list->index.empty()) {
        eUnlinkSolidList(list);
        auto& lists = C().lists;
        lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
        delete list;
    }
}

void FreeClonePlatform(eSolid* clone)
{
    if (!clone->mesh)
        return;
    for (eSolidMeshEntry& e : clone->mesh->entries) {
        // Gives back the schema reference that eCloneSolid took for this entry.
        eReleaseMeshEntrySchema(e);
        e.scope = nullptr; // the scope belongs to the source
    }
    // ownsPC is set only when eCloneSolid copied the geometry.
    if (clone->mesh->ownsPC && clone->mesh->pc != nullptr) {
        clone->mesh->pc->Release();
        delete clone->mesh->pc;
    }
    clone->mesh->pc = nullptr;
    DeletePooledPlatform(clone->mesh);
    clone->mesh = nullptr;
}

void DestroyClone(eSolid* clone)
{
    // Comes first, since a frame still being rendered may use the clone's records.
    eWaitForRenderThread();
    eSolid* source = clone->source;
    if (source) {
        auto& v = source->clones;
        v.erase(std::remove(v.begin(), v.end(), clone), v.end());
    }
    UnregisterClone(clone);
    // Models still bound to the clone are detached before its slot is reused: those with a hash go
    // to the unresolved list, the others are just unlinked. The head is read again each time, so
    // both branches must take the link off clone->models or the loop would not end.
    while (eModelLink* m = clone->models.head) {
        m->solid = nullptr;
        if (m->hash != 0)
            eUnresolvedModels().PushBack(m);
        else
            eUnlinkModel(m);
    }
    clone->ReleaseMaterials();
    FreeClonePlatform(clone);
    DeletePooledSolid(clone);
}

} // namespace

eSolid* eCloneSolid(eSolid* source, bool keepGeometry)
{
    CloneState& cs = C();
    if (!source)
        return nullptr;
    eCreateClonedSolidPools();
    // Both pools are checked before anything is taken, so the two allocations below need no null
    // test and no partly made clone has to be undone.
    if (cs.solids == nullptr || cs.platforms == nullptr || cs.solids->IsFull() || cs.platforms->IsFull())
        return nullptr;
    eSolid* c = NewPooledSolid();
    c->byte12 = source->byte12;
    c->initialised = source->initialised;
    c->flags = source->flags;
    c->detailCount = source->detailCount;
    c->word22 = source->word22;
    c->byte24 = source->byte24;
    c->textureCount = source->textureCount;
    c->lightMaterialCount = source->lightMaterialCount;
    c->markerCount = source->markerCount;
    c->word28 = source->word28;
    std::memcpy(c->boundsMin, source->boundsMin, sizeof c->boundsMin);
    std::memcpy(c->boundsMax, source->boundsMax, sizeof c->boundsMax);
    std::memcpy(c->pivot, source->pivot, sizeof c->pivot);
    c->word152 = source->word152;
    c->detailSize = source->detailSize;
    c->word198 = source->word198;
    // This is the source's own pointer, and DestroyClone does not delete it. A clone must
    // therefore not outlive its source; eDestroyAllClones serves that when the source is unloaded.
    c->tables = source->tables;
    c->textures = source->textures;
    c->lightMaterials = source->lightMaterials;
    c->markers = source->markers;
    c->smoothing = source->smoothing;
    c->morphs = source->morphs;
    c->morphCount = source->morphCount;
    c->recordR = source->recordR;
    c->offsetTable = source->offsetTable;
    c->embedded = source->embedded;
    c->records16 = source->records16;
    c->records16Count = source->records16Count;
    // Not copied: CreateMaterials below makes the clone's own, and ReleaseMaterials must not act
    // on the source's.
    c->materials = nullptr;
    c->materialCount = 0;
    c->word168 = 0;
    c->source = source;
    c->loaded = true; // findable by hash
    // "%s-c%u", cut to 51 characters.
    char full[kSolidNameSize + 16];
    std::snprintf(full, sizeof full, "-c%u", cs.counter++);
    const size_t suffix = std::strlen(full);
    // The source name is shortened, not the suffix, so the counter stays in the name and keeps
    // clones of one source apart. With 51 characters allowed, a 50-character name and counter 12,
    // the suffix "-c12" takes 4, 47 characters are kept and the result is exactly 51 long.
    const size_t keep = std::min(std::strlen(source->name), kSolidNameSize - 1 > suffix ? kSolidNameSize - 1 - suffix : 0);
    std::memcpy(c->name, source->name, keep);
    std::memcpy(c->name + keep, full, std::min(suffix, kSolidNameSize - 1 - keep));
    c->name[std::min(keep + suffix, kSolidNameSize - 1)] = 0;
    c->nameHash = bStringHash(c->name);

    eSolidPlatform* p = NewPooledPlatform(); // a slot is free: checked above
    c->mesh = p;
    if (source->mesh) {
        p->materialKeys = source->mesh->materialKeys;
        p->pc = nullptr;
        p->ownsPC = false;
        if (keepGeometry && source->mesh->pc != nullptr) {
            // Geometry of its own: the source's vertices and indices in device blocks of the
            // clone's, which the clone's owner may then write (a damaged part's deformation, its
            // vertex masks) without touching the source or its other clones.
            auto* own = new eSolidPC();
            if (own->CopyGeometry(*source->mesh->pc)) {
                p->pc = own;
                p->ownsPC = true;
            } else {
                // A failed copy does not stop the cloning; pc stays null.
                delete own;
            }
        }
        p->entries = source->mesh->entries;
        for (size_t i = 0; i < p->entries.size(); ++i) {
            eSolidMeshEntry& e = p->entries[i];
            e.material = nullptr;
            // The entry was copied with its schema, so the clone takes a reference of its own,
            // released in FreeClonePlatform. The copied scope pointer remains the source's.
            eRetainMeshEntrySchema(e);
            if (!keepGeometry) {
                e.vertexBytes = 0;
                e.record = nullptr;
            }
        }
    }
    // Runs once the platform's keys and entries are in place. Registration comes last, so a lookup
    // by hash finds a finished clone.
    c->CreateMaterials();
    source->clones.push_back(c);
    RegisterClone(c);
    return c;
}

void eDestroyCloneOfSource(eSolid* clone)
{
    // A solid without a source is left alone, because DestroyClone would hand it to the clone
    // pool.
    if (clone && clone->source)
        DestroyClone(clone);
}

void eDestroyAllClones(eSolid* source)
{
    if (!source)
        return;
    // Ends because DestroyClone erases the clone from this vector.
    while (!source->clones.empty())
        DestroyClone(source->clones.back());
    source->clones.clear();
}

int eClonedSolidListCount() { return int(C().lists.size()); }
eSolidList* eClonedSolidList(int i) { return i >= 0 && size_t(i) < C().lists.size() ? C().lists[size_t(i)] : nullptr; }
int eClonedSolidsInUse() { return C().solids != nullptr ? C().solids->inUse : 0; }
int eClonedPlatformsInUse() { return C().platforms != nullptr ? C().platforms->inUse : 0; }

void eCreateClonedSolidPools()
{
    // Fixed counts: the pools do not grow, and the records' constructors fill a slot.
    CloneState& cs = C();
    // Each pool is made only while absent, so repeated calls are cheap and a failed creation is
    // tried again on the next one.
    if (cs.solids == nullptr) {
        cs.solids = bNewSlotPool(int(sizeof(eSolid)), kClonedSolidSlots, "Cloned solids", 0, 0);
        if (cs.solids != nullptr)
            cs.solids->flags = 0;
    }
    if (cs.platforms == nullptr) {
        cs.platforms = bNewSlotPool(int(sizeof(eSolidPlatform)), kClonedSolidSlots, "Cloned solid plat", 0, 0);
        if (cs.platforms != nullptr)
            cs.platforms->flags = 0;
    }
}

SlotPool* eClonedSolidPool() { return C().solids; }
SlotPool* eClonedSolidPlatformPool() { return C().platforms; }

void eResetClonesForTests()
{
    CloneState& cs = C();
    while (!cs.lists.empty()) {
        // Read anew on each pass, because destroying a list's last clone also deletes the list.
        eSolidList* l = cs.lists.back();
        if (l->index.empty()) {
            eUnlinkSolidList(l);
            cs.lists.pop_back();
            delete l;
            continue;
        }
        DestroyClone(l->index.back().solid);
    }
    cs.counter = 0;
    cs.merge = eSolidMergeService{};
}

void eSetSolidMergeService(const eSolidMergeService& service) { C().merge = service; }

bool eMergedSolid::Create(eModelLink* const* models, int count, const void* parameters, uint32_t creatorValue)
{
    Destroy();
    CloneState& cs = C();
    creator = creatorValue;
    if (!cs.merge.merge)
        return false;
    eSolid* s = NewPooledSolid();
    if (s == nullptr)
        return false;
    // This platform comes from the heap, not from the clone pool, so it is freed with delete here
    // and in Destroy.
    s->mesh = new eSolidPlatform();
    std::strcpy(s->name, "MergedSolid");
    void* data = cs.merge.merge(s, "MergedSolid", models, count, parameters);
    if (!data) {
        delete s->mesh;
        s->mesh = nullptr;
        DeletePooledSolid(s);
        return false;
    }
    mergedData = data;
    solid = s;
    // Both calls follow the merge, since it is the merge that fills the platform record.
    s->CreateMaterials();
    s->BuildMeshScopes();
    s->models.PushBack(&model);
    model.solid = s;
    return true;
}

void eMergedSolid::Destroy()
{
    // Makes repeated calls harmless: Create calls this first, and the destructor calls it again.
    if (!solid)
        return;
    if (C().merge.release && mergedData)
        C().merge.release(mergedData);
    mergedData = nullptr;
    eWaitForRenderThread();
    solid->ReleaseMeshScopes();
    solid->ReleaseMaterials();
    delete solid->mesh;
    delete solid->tables; // a code-made solid owns its tables
    // The link is a member of this holder but sits in the solid's list, so it is taken out while
    // the solid still exists.
    eUnlinkModel(&model);
    model.solid = nullptr;
    DeletePooledSolid(solid);
    solid = nullptr;
}
