/*
 * Turns solid chunks, from bundles or streamed packs, into native records that can be found by
 * name hash, and takes them apart when their data leaves. A list chunk loads first and supplies a
 * sorted index; each solid is then decoded, given materials and mesh scopes, and entered in that
 * index, after which waiting models are bound to it. An unload hands the models to another solid
 * or back to the waiting list. When a pool moves a block, unload and load run as a pair around the
 * move and keep the native record alive. Shared state sits behind S(); mesh and material work goes
 * through replaceable services.
 */
#include "game/render/device/assets/eSolid.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/render/device/assets/eClone.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/device/assets/eStreamingPack.h"
#include "game/render/device/eSolidPC.h"
#include "game/render/device/materials/eLightMaterial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kPresenceSlots = 16000;
// The largest masked value is 0x3e7f = 15999, so a masked hash always fits the 16000 slots. Bits 7
// and 8 of a hash are dropped, so 0x080 and 0x100 both land in slot 0; a slot therefore counts
// several hashes, and only a zero count is proof of absence.
constexpr uint32_t kPresenceMask = 0x3e7f;

// The copy allows any alignment, which a cast and dereference would not; the byte order is the
// machine's own.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A solid is on the loaded or the failed list and keyed by its chunk address. Between the two
// halves of a move it is on neither list and reachable only through `moving`.
struct SolidState {
    eSolidList* listsHead = nullptr;
    eSolidList* listsTail = nullptr;
    eSolid* loadedHead = nullptr;
    eSolid* failedHead = nullptr;
    uint32_t presence[kPresenceSlots] = {};
    // Hash -> the lists holding a loaded solid of it, latest last (the latest answers lookups; an
    // unload leaves the others findable).
    std::map<uint32_t, std::vector<eSolidList*>> hashToLists;
    // Filled by loaded solids that have markers. A move leaves the entry alone because the native
    // record it names survives.
    std::map<uint32_t, const eSolid*> markerRecords;
    std::unordered_map<const void*, eSolid*> solidsByChunk;
    std::unordered_map<const void*, eSolidList*> listsByChunk;
    // Natives of solids whose block is being moved, by their chunk's new address.
    std::unordered_map<const void*, eSolid*> moving;
    eSolidCounters counters;
    bool changed = false;
    bool sectionLoading = false;
    eModelLinkList unresolved;
    eModelLinkList pendingMove;
    eSolidMaterialStats materialStats;
};

// Built on first use and never destroyed, so static initialisers and destructors elsewhere can
// call in whatever their order.
SolidState& S()
{
    static SolidState* state = new SolidState();
    return *state;
}

// The default material is just a heap copy of its key. It has to go back to
// StandInReleaseMaterial, which deletes it as a uint32_t.
void* StandInCreateMaterial(uint32_t key)
{
    ++S().materialStats.created;
    return new uint32_t(key);
}
void StandInReleaseMaterial(void* material)
{
    if (!material)
        return;
    ++S().materialStats.released;
    delete static_cast<uint32_t*>(material);
}
void DefaultListPlatformData(eSolidList*, bChunk*, bool) {}

eSolidRendererServices DefaultServices()
{
    eSolidRendererServices s;
    s.loadMesh = eDefaultLoadPlatformMesh;
    s.unloadMesh = eDefaultUnloadPlatformMesh;
    s.listPlatformData = DefaultListPlatformData;
    s.createMaterial = StandInCreateMaterial;
    s.releaseMaterial = StandInReleaseMaterial;
    return s;
}
eSolidRendererServices gServices = DefaultServices();

// ---- intrusive lists of solids and lists ----
void LinkSolid(eSolid*& head, eSolid* s)
{
    s->prev = nullptr;
    s->next = head;
    if (head)
        head->prev = s;
    head = s;
}
// A head has no prev, so both heads are compared to learn which list the solid leads. A solid on
// neither list passes through with its links cleared.
void UnlinkSolid(eSolid* s)
{
    SolidState& st = S();
    if (s->prev)
        s->prev->next = s->next;
    else if (st.loadedHead == s)
        st.loadedHead = s->next;
    else if (st.failedHead == s)
        st.failedHead = s->next;
    if (s->next)
        s->next->prev = s->prev;
    s->next = s->prev = nullptr;
}

// The walk over the children of a container payload: fn(id, payload, size). Stops (false) at a
// child that leaves the payload.
template <class Fn>
bool WalkChildren(uint8_t* data, size_t size, Fn&& fn)
{
    // Children in front of a bad one have already been handed to fn when the walk stops, so a
    // caller that gets false has to deal with a partial result.
    for (size_t at = 0; at < size;) {
        const uint32_t step = bChunkStep(data, size, at);
        if (step == 0)
            return false;
        bChunk* c = bChunk::At(data + at);
        // Null and compress-in-place chunks are stepped over without a call. fn also gets the
        // chunk itself as a fourth argument, for the services that take a bChunk.
        if (c->GetID() != BCHUNK_COMPRESS_IN_PLACE_MAGIC && c->GetID() != BCHUNK_NULL)
            fn(c->GetID(), c->GetData(), size_t(c->GetSize()), c);
        at += step;
    }
    return true;
}

// The payload from the first 16-byte boundary on; null when nothing of it is left.
const uint8_t* Aligned16(const uint8_t* data, size_t size, size_t* left)
{
    // At address 0x1008 the skip is 0x1010 - 0x1008 = 8, so a 100-byte payload leaves 92. An
    // address already on a boundary skips nothing.
    const uintptr_t p = reinterpret_cast<uintptr_t>(data);
    const size_t skip = size_t(((p + 15) & ~uintptr_t(15)) - p);
    if (skip > size) {
        *left = 0;
        return nullptr;
    }
    *left = size - skip;
    return data + skip;
}

// Tells the halves of a pool move from a real unload or load. Both halves must see the flag:
// without it the unload frees the native record, or the load never claims it from `moving`.
bool Relocating(const void* p) { return bArenaFlagForPointer(p); }
// The pool's state value serves as the signed distance of the move: old address plus this gives
// the new one. A pointer outside the pools gives 0, which eRehomeSolidModels treats as a real
// unload.
intptr_t DeltaOf(const void* p)
{
    const int pool = bPoolOfPointer(p);
    return pool >= 0 ? intptr_t(bGetPoolStateValue(pool)) : 0;
}

// Caps a count for a byte field: 300 becomes 255, where a plain cast would wrap to 44.
uint8_t Cut8(size_t n) { return uint8_t(std::min<size_t>(n, 255)); }

// Reads at fixed offsets, so r must have kSolidRecordSize bytes behind it; DecodeSolid checks that
// first. The counts are only what the record claims: texture and light-material counts are cut
// later when their tables are shorter, and marker and 16-byte record counts are replaced by counts
// taken from the payload sizes.
void DecodeRecord(eSolid* s, const uint8_t* r)
{
    s->byte12 = r[12];
    s->flags = U16(r + 14);
    s->nameHash = U32(r + 16);
    s->detailCount = int16_t(U16(r + 20));
    s->word22 = U16(r + 22);
    s->byte24 = r[24];
    s->textureCount = r[25];
    s->lightMaterialCount = r[26];
    s->markerCount = r[27];
    s->word28 = U32(r + 28);
    for (int i = 0; i < 3; ++i) {
        s->boundsMin[i] = F32(r + 32 + 4 * i);
        s->boundsMax[i] = F32(r + 48 + 4 * i);
    }
    for (int i = 0; i < 16; ++i)
        s->pivot[i] = F32(r + 64 + 4 * i);
    s->word152 = U32(r + 152);
    s->detailSize = F32(r + 156);
    s->records16Count = r[196];
    std::memcpy(s->name, r + 200, kSolidNameSize);
    // The file's name may fill the whole field, so the last byte is forced to zero.
    s->name[kSolidNameSize - 1] = 0;
}

// Run once the walk is over, because resizing a vector can move its storage and leave an earlier
// pointer dangling.
void SetTablePointers(eSolid* s)
{
    eSolidTables* t = s->tables;
    s->textures = t->textures.empty() ? nullptr : t->textures.data();
    s->lightMaterials = t->lightMaterials.empty() ? nullptr : t->lightMaterials.data();
}

void ResolveLightMaterials(eSolid* s)
{
    for (int i = 0; i < s->lightMaterialCount; ++i)
        s->lightMaterials[i].material = FindPaintRecord(s->lightMaterials[i].hash, true);
}

// Removing before adding keeps a list in the vector once and makes it the newest: with [A, B],
// mapping A again gives [B, A], and A now answers lookups first.
void MapHash(uint32_t hash, eSolidList* list)
{
    std::vector<eSolidList*>& v = S().hashToLists[hash];
    v.erase(std::remove(v.begin(), v.end(), list), v.end());
    v.push_back(list);
}
// An emptied vector is erased with its key, so the map holds only hashes that some list still
// claims.
void UnmapHash(uint32_t hash, eSolidList* list)
{
    auto it = S().hashToLists.find(hash);
    if (it == S().hashToLists.end())
        return;
    std::vector<eSolidList*>& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), list), v.end());
    if (v.empty())
        S().hashToLists.erase(it);
}

// Frees memory only. Materials and mesh scopes have to be released beforehand, since the pointers
// to them go with the mesh and the solid. A pc that the mesh does not own is left to its owner.
void FreeNative(eSolid* s)
{
    if (s->mesh) {
        if (s->mesh->ownsPC)
            delete s->mesh->pc;
        delete s->mesh;
        s->mesh = nullptr;
    }
    delete s->tables;
    delete s;
}

} // namespace

// ---- small parts ----
const uint8_t* eSolidOffsetTable::At(uint32_t i) const
{
    // Offsets count from the start of the data behind the table, not from the table itself. An
    // index past the count or an offset past the data gives null, so callers must test the result.
    if (i >= count || !offsets)
        return nullptr;
    const uint32_t off = U32(offsets + 4 * size_t(i));
    return off < dataSize ? data + off : nullptr;
}

// Taking the model off its current list first keeps it on at most one list, which also makes this
// the way to move a model between lists.
void eModelLinkList::PushBack(eModelLink* m)
{
    eUnlinkModel(m);
    m->prev = tail;
    m->next = nullptr;
    if (tail)
        tail->next = m;
    else
        head = m;
    tail = m;
    m->list = this;
    ++count;
}
// A model on another list is left untouched; otherwise its neighbours there would be patched while
// this list's head, tail and count went wrong.
void eModelLinkList::Remove(eModelLink* m)
{
    if (m->list != this)
        return;
    if (m->prev)
        m->prev->next = m->next;
    else
        head = m->next;
    if (m->next)
        m->next->prev = m->prev;
    else
        tail = m->prev;
    m->next = m->prev = nullptr;
    m->list = nullptr;
    --count;
}
void eUnlinkModel(eModelLink* m)
{
    if (m->list)
        m->list->Remove(m);
}
eModelLinkList& eUnresolvedModels() { return S().unresolved; }
eModelLinkList& ePendingMoveModels() { return S().pendingMove; }

// The key is the first word of each marker, and the first match wins.
const uint8_t* eSolid::FindMarker(uint32_t key) const
{
    if (!markers)
        return nullptr;
    for (int i = 0; i < markerCount; ++i) {
        const uint8_t* m = markers + size_t(i) * kSolidMarkerSize;
        if (U32(m) == key)
            return m;
    }
    return nullptr;
}

bool eSolid::HasLightMaterial(uint32_t hash) const
{
    for (int i = 0; lightMaterials && i < lightMaterialCount; ++i)
        if (lightMaterials[i].hash == hash)
            return true;
    return false;
}

// Does nothing when materials exist already, so a reload has to follow ReleaseMaterials to get new
// ones. It needs the mesh's key list, so the platform mesh must be loaded first.
void eSolid::CreateMaterials()
{
    if (materials || !mesh)
        return;
    const size_t n = mesh->materialKeys.size();
    if (n == 0)
        return;
    materials = new void*[n];
    materialCount = int32_t(n);
    for (size_t i = 0; i < n; ++i)
        materials[i] = gServices.createMaterial(mesh->materialKeys[i]);
    // An index outside the key list gives a null material instead of a read past the array: with 3
    // keys, index 3 yields null.
    for (eSolidMeshEntry& e : mesh->entries)
        e.material = e.materialIndex < n ? materials[e.materialIndex] : nullptr;
}

// A second call is harmless, because the first one nulls the array. The mesh entries are cleared
// too, as they hold copies of the pointers just released.
void eSolid::ReleaseMaterials()
{
    if (!materials)
        return;
    for (int32_t i = 0; i < materialCount; ++i)
        gServices.releaseMaterial(materials[i]);
    delete[] materials;
    materials = nullptr;
    materialCount = 0;
    if (mesh)
        for (eSolidMeshEntry& e : mesh->entries)
            e.material = nullptr;
}

// Runs while this solid is still being decoded and not yet entered under its hash, so the lookup
// finds an earlier solid of the same name. Both get the flag, because either may unload first, and
// eRehomeSolidModels searches for a replacement only when it is set.
void eSolid::FindSharedSolid(bool sectionLoading)
{
    if (flags & kSolidNeverShares)
        return;
    eSolid* other = eFindSolid(nameHash);
    if (!other || other == this)
        return;
    flags |= kSolidShared;
    other->flags |= kSolidShared;
    if (!sectionLoading) {
        flags |= kSolidSharedOutsideSections;
        other->flags |= kSolidSharedOutsideSections;
    }
}

// Clones hold copies of their source's table and chunk pointers. A move gives the source new ones,
// so each clone has to be given the same values or it would read the old address.
void eSolid::FixListsAfterMove()
{
    for (eSolid* c : clones) {
        c->source = this;
        c->tables = tables;
        c->textures = textures;
        c->lightMaterials = lightMaterials;
        c->markers = markers;
        c->smoothing = smoothing;
        c->morphs = morphs;
        c->morphCount = morphCount;
        c->recordR = recordR;
        c->offsetTable = offsetTable;
        c->embedded = embedded;
        c->records16 = records16;
        // A clone's mesh may have a different number of entries, so only the indices both have are
        // copied.
        if (c->mesh && mesh)
            for (size_t i = 0; i < c->mesh->entries.size() && i < mesh->entries.size(); ++i)
                c->mesh->entries[i].scope = mesh->entries[i].scope;
    }
}

// A binary search, valid only because eLoadSolidList refuses an unsorted index. For equal hashes
// it gives the first entry.
eSolidListIndexEntry* eSolidList::FindEntry(uint32_t hash)
{
    auto it = std::lower_bound(index.begin(), index.end(), hash,
                               [](const eSolidListIndexEntry& e, uint32_t h) { return e.hash < h; });
    return it != index.end() && it->hash == hash ? &*it : nullptr;
}

// ---- lists ----
eSolidList* eLoadSolidList(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kSolidListChunk)
        return nullptr;
    SolidState& st = S();
    // Loading a chunk again returns the list made the first time, without linking or counting it
    // twice.
    if (auto it = st.listsByChunk.find(chunk); it != st.listsByChunk.end())
        return it->second;
    eSolidList* list = new eSolidList();
    list->chunk = reinterpret_cast<const uint8_t*>(chunk);
    bool haveHeader = false;
    const uint8_t* indexBytes = nullptr;
    size_t indexSize = 0;
    // The walk only notes where the index lies. It is read afterwards, because the number of
    // entries comes from the header child and the two may come in either order.
    const bool ok = WalkChildren(chunk->GetData(), chunk->GetSize(), [&](uint32_t id, uint8_t* p, size_t n, bChunk* c) {
        switch (id) {
        case kSolidListHeaderChunk:
            if (n < kSolidListHeaderMinSize) {
                std::fprintf(stderr, "Solid list header of %zu bytes is too short\n", n);
                break;
            }
            list->version = U32(p + 8);
            list->solidCount = int32_t(U32(p + 12));
            std::memcpy(list->name, p + 16, sizeof(list->name) - 1);
            list->residentOffset = U32(p + 104);
            list->residentSize = U32(p + 108);
            haveHeader = true;
            break;
        case kSolidListIndexChunk:
            indexBytes = p;
            indexSize = n;
            break;
        case kSolidListEntriesChunk:
            list->entries = p;
            list->entryCount = uint32_t(n / kStreamingPackEntryFileSize);
            break;
        case kSolidListPlatformChunk:
            gServices.listPlatformData(list, c, true);
            break;
        default:
            break;
        }
    });
    if (!ok || !haveHeader || list->solidCount < 0) {
        std::fprintf(stderr, "Solid list chunk refused (%s)\n", !ok ? "child past its end" : "no sound header");
        delete list;
        return nullptr;
    }
    int32_t count = list->solidCount;
    // Each index entry takes 8 bytes. A header that claims 12 solids with an 80-byte index needs
    // 96, so the count is cut to 10.
    if (size_t(count) * 8 > indexSize) {
        std::fprintf(stderr, "Solid list index holds %zu of %d entries\n", indexSize / 8, count);
        count = int32_t(indexSize / 8);
    }
    list->index.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        list->index[size_t(i)].hash = U32(indexBytes + 8 * size_t(i));
        // Equal neighbours pass; only a falling hash is refused, since FindEntry would miss
        // entries in such an index.
        if (i > 0 && list->index[size_t(i)].hash < list->index[size_t(i) - 1].hash) {
            std::fprintf(stderr, "Solid list index is not sorted\n");
            delete list;
            return nullptr;
        }
    }
    list->solidCount = count;
    // Link at the tail of the list of solid lists.
    list->prev = st.listsTail;
    if (st.listsTail)
        st.listsTail->next = list;
    else
        st.listsHead = list;
    st.listsTail = list;
    ++st.counters.solidLists;
    // This key is how eUnloadSolidList and eSolidListOfChunk find the list again.
    st.listsByChunk[chunk] = list;
    list->parsed = 1;
    return list;
}

// The list is linked and counted but gets no entry in listsByChunk, so eUnloadSolidList cannot
// find it. Take it out with eUnlinkSolidList, which does not delete it.
void eLinkCodeSolidList(eSolidList* list)
{
    SolidState& st = S();
    list->next = nullptr;
    list->prev = st.listsTail;
    if (st.listsTail)
        st.listsTail->next = list;
    else
        st.listsHead = list;
    st.listsTail = list;
    ++st.counters.solidLists;
}

// Also used by eUnloadSolidList. Call it once per linked list, because the list counter drops on
// each call.
void eUnlinkSolidList(eSolidList* list)
{
    SolidState& st = S();
    if (list->prev)
        list->prev->next = list->next;
    else if (st.listsHead == list)
        st.listsHead = list->next;
    if (list->next)
        list->next->prev = list->prev;
    else if (st.listsTail == list)
        st.listsTail = list->prev;
    list->next = list->prev = nullptr;
    --st.counters.solidLists;
}

// Raises the filter count and maps the hash, but does not fill the list's index. eFindSolid still
// needs an index entry with a solid in it to return one.
void eRegisterSolidHash(uint32_t hash, eSolidList* list)
{
    ++S().presence[hash & kPresenceMask];
    ++S().counters.presenceTotal;
    MapHash(hash, list);
}

void eUnregisterSolidHash(uint32_t hash, eSolidList* list)
{
    // The count is unsigned, so lowering it at zero would wrap and make the slot look occupied
    // from then on.
    if (S().presence[hash & kPresenceMask] > 0) {
        --S().presence[hash & kPresenceMask];
        --S().counters.presenceTotal;
    }
    UnmapHash(hash, list);
}

// Returns null on every path, so a caller can assign the result to its own list pointer.
eSolidList* eUnloadSolidList(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kSolidListChunk)
        return nullptr;
    SolidState& st = S();
    auto it = st.listsByChunk.find(chunk);
    if (it == st.listsByChunk.end())
        return nullptr;
    eSolidList* list = it->second;
    WalkChildren(chunk->GetData(), chunk->GetSize(), [&](uint32_t id, uint8_t*, size_t, bChunk* c) {
        if (id == kSolidListPlatformChunk)
            gServices.listPlatformData(list, c, false);
    });
    // Solids still loaded in it leave first (an unload in the wrong order must not leave dangling
    // index entries behind).
    std::vector<const void*> left;
    // The chunks are collected first because eUnloadSolid erases from solidsByChunk, which would
    // invalidate the iterator of this loop.
    for (const auto& [c, s] : st.solidsByChunk)
        if (s->list == list)
            left.push_back(c);
    for (const void* c : left)
        eUnloadSolid(bChunk::At(const_cast<void*>(c)), list);
    eUnlinkSolidList(list);
    st.listsByChunk.erase(it);
    delete list;
    return nullptr;
}

eSolidList* eSolidListOfChunk(const void* chunk)
{
    auto it = S().listsByChunk.find(chunk);
    return it == S().listsByChunk.end() ? nullptr : it->second;
}
eSolid* eSolidOfChunk(const void* chunk)
{
    auto it = S().solidsByChunk.find(chunk);
    return it == S().solidsByChunk.end() ? nullptr : it->second;
}

// ---- solids ----
namespace {

// Decodes the children of a solid chunk into the native record. With `relocating` the texture
// table (whose infos stay resolved) is kept; everything that points into the chunk is re-pointed.
// Returns whether the platform mesh loaded.
bool DecodeSolid(eSolid* s, bChunk* chunk, bool relocating, bool& haveRecord)
{
    SolidState& st = S();
    eSolidTables* t = s->tables;
    bool firstMesh = true;
    bool meshOk = true;
    bool sawMesh = false;
    const bool walked = WalkChildren(chunk->GetData(), chunk->GetSize(), [&](uint32_t id, uint8_t* p, size_t n, bChunk* c) {
        if (id != kSolidRecordChunk && !haveRecord && id != kSolidPlatformMeshChunk)
            return; // tables before the record have nothing to attach to
        size_t left = 0;
        switch (id) {
        case kSolidRecordChunk: {
            const uint8_t* r = Aligned16(p, n, &left);
            // A record cut short by the alignment skip is ignored, and so is any record after the
            // first good one.
            if (!r || left < kSolidRecordSize || haveRecord)
                return;
            haveRecord = true;
            const uint16_t keepFlags = s->flags;
            DecodeRecord(s, r);
            // On a move the live flags win over the file's, because sharing and other runtime bits
            // were set after the first load.
            if (relocating)
                s->flags = keepFlags;
            // The morph table is rebuilt from the chunk with null pointers, so an earlier resolve
            // no longer counts.
            s->flags &= uint16_t(~kSolidMorphResolved);
            s->morphs = nullptr;
            s->morphCount = 0;
            s->offsetTable = nullptr;
            s->word198 = 0;
            if (!relocating) {
                s->word168 = 0;
                s->source = nullptr;
                s->clones.clear();
            }
            st.counters.textureRefs += s->textureCount;
            break;
        }
        case kSolidTexturesChunk: {
            // The infos resolved into this table stay valid across a move, and eLoadSolid does not
            // resolve textures again for a moved solid.
            if (relocating && !t->textures.empty())
                break;
            size_t count = s->textureCount;
            if (count * 12 > n) {
                std::fprintf(stderr, "Solid %s: texture table holds %zu of %zu entries\n", s->name, n / 12, count);
                count = n / 12;
            }
            t->textures.resize(count);
            for (size_t i = 0; i < count; ++i)
                t->textures[i] = eSolidTextureEntry{U32(p + 12 * i), U32(p + 12 * i + 4), nullptr};
            // The record child already added the claimed count, so it is swapped for the real one.
            // With 10 claimed and a 96-byte table, 8 entries fit: the counter goes +10, -10, +8,
            // and the unload later takes off the same 8.
            st.counters.textureRefs -= s->textureCount;
            s->textureCount = uint8_t(count);
            st.counters.textureRefs += s->textureCount;
            break;
        }
        case kSolidLightMaterialsChunk: {
            size_t count = s->lightMaterialCount;
            if (count * 8 > n) {
                std::fprintf(stderr, "Solid %s: light-material table holds %zu of %zu entries\n", s->name, n / 8, count);
                count = n / 8;
            }
            t->lightMaterials.resize(count);
            for (size_t i = 0; i < count; ++i)
                t->lightMaterials[i] = eSolidLightMaterialEntry{U32(p + 8 * i), nullptr};
            s->lightMaterialCount = uint8_t(count);
            break;
        }
        case kSolidOffsetTableChunk: {
            if (n < 4)
                break;
            const uint32_t count = U32(p);
            if (size_t(count) * 4 + 4 > n) {
                std::fprintf(stderr, "Solid %s: offset table of %u entries does not fit %zu bytes\n", s->name, count, n);
                break;
            }
            // For a 100-byte payload with 5 offsets, the offsets take bytes 4 to 23, the data
            // starts at 24 and dataSize is 76.
            eSolidOffsetTable& o = t->offsetTable;
            o.count = count;
            o.offsets = p + 4;
            o.data = p + 4 + 4 * size_t(count);
            o.dataSize = n - 4 - 4 * size_t(count);
            // A bad offset is only reported; the table stays in use, because At gives null for
            // that index.
            for (uint32_t i = 0; i < count; ++i)
                if (U32(o.offsets + 4 * size_t(i)) >= o.dataSize)
                    std::fprintf(stderr, "Solid %s: offset %u lies past its data\n", s->name, i);
            s->offsetTable = &o;
            break;
        }
        case kSolidSmoothingChunk:
            // This resets the whole smoothing record, so its child has to come before the samples
            // and targets children or their pointers are lost.
            s->smoothing = &t->smoothing;
            t->smoothing = eSolidSmoothingRecord{};
            st.counters.smoothingBytes += int64_t(n);
            break;
        case kSolidSmoothingSamplesChunk:
            t->smoothing.samples = p;
            t->smoothing.sampleCount = uint16_t(std::min<size_t>(n / 8, 0xffff));
            st.counters.smoothingBytes += int64_t(n);
            break;
        case kSolidSmoothingTargetsChunk:
            t->smoothing.targets = p;
            t->smoothing.targetCount = uint16_t(std::min<size_t>(n / 12, 0xffff));
            st.counters.smoothingBytes += int64_t(n);
            break;
        case kSolidMarkersChunk: {
            const uint8_t* m = Aligned16(p, n, &left);
            // Markers are counted from what is left after the skip. With less than one marker left
            // the count is 0, whatever the record claimed.
            s->markers = m;
            s->markerCount = Cut8(left / kSolidMarkerSize);
            break;
        }
        case kSolidMorphChunk: {
            const size_t count = n / 12;
            t->morphs.resize(count);
            for (size_t i = 0; i < count; ++i)
                t->morphs[i] = eSolidMorphEntry{U32(p + 12 * i), nullptr, 0.0f};
            s->morphs = t->morphs.empty() ? nullptr : t->morphs.data();
            s->morphCount = uint32_t(count);
            break;
        }
        case kSolidRecords16Chunk:
            s->records16 = p;
            s->records16Count = Cut8(n / 16);
            break;
        case kSolidRecordRChunk:
            t->recordR = eSolidRecordR{};
            t->recordR.bytes = p;
            t->recordR.size = n;
            s->recordR = &t->recordR;
            break;
        case kSolidRecordRDataChunk:
            t->recordR.data = p;
            // One slot per 8 bytes of data. Slot children are checked against this size, so they
            // only take effect after this child.
            t->recordR.slots.assign(n / 8, nullptr);
            break;
        case kSolidRecordRSlotChunk: {
            if (n < 6)
                break;
            // The slot number sits at bytes 4 and 5, hence the 6-byte minimum above.
            const uint16_t slot = U16(p + 4);
            if (slot >= t->recordR.slots.size()) {
                std::fprintf(stderr, "Solid %s: record slot %u outside its table of %zu\n", s->name, slot,
                             t->recordR.slots.size());
                break;
            }
            t->recordR.slots[slot] = p;
            break;
        }
        case kSolidEmbeddedTextureChunk: {
            const uint8_t* r = Aligned16(p, n, &left);
            // Resets both data pointers to null, so the two data children have to follow this one.
            t->embedded = eSolidEmbeddedTexture{r, left, nullptr, nullptr};
            s->embedded = &t->embedded;
            break;
        }
        case kSolidEmbeddedData120Chunk:
            t->embedded.data120 = Aligned16(p, n, &left);
            break;
        case kSolidEmbeddedData124Chunk:
            t->embedded.data124 = Aligned16(p, n, &left);
            break;
        case kSolidPlatformMeshChunk:
            if (!haveRecord)
                return;
            sawMesh = true;
            // Only the first mesh of a fresh load looks for a twin. A moved solid keeps the
            // sharing flags it already had.
            if (firstMesh && !relocating)
                s->FindSharedSolid(st.sectionLoading);
            firstMesh = false;
            // The texture and light-material pointers of the solid are refreshed only after the
            // walk, so a mesh service must not rely on them here.
            if (gServices.loadMesh(s, c) == 0)
                meshOk = false;
            break;
        default:
            break;
        }
    });
    SetTablePointers(s);
    if (!walked)
        std::fprintf(stderr, "Solid %s: a child runs past the chunk\n", s->name);
    // All three are required: a solid without any platform mesh child counts as failed just like
    // one whose mesh did not load.
    return walked && sawMesh && meshOk;
}

} // namespace

// Returns the existing solid when the chunk is loaded already. A solid whose mesh fails is still
// returned, but goes on the failed list, where lookups by hash cannot reach it; null means it had
// no usable record or the arguments did not fit.
eSolid* eLoadSolid(bChunk* chunk, eSolidList* list)
{
    if (!chunk || chunk->GetID() != kSolidChunk || !list)
        return nullptr;
    SolidState& st = S();
    if (auto it = st.solidsByChunk.find(chunk); it != st.solidsByChunk.end())
        return it->second;
    const bool relocating = Relocating(chunk);
    eSolid* s = nullptr;
    if (relocating) {
        // The unload half of the move filed the native record under this new address. Claiming it
        // keeps the models, clones and texture infos that point at it valid.
        if (auto it = st.moving.find(chunk); it != st.moving.end()) {
            s = it->second;
            st.moving.erase(it);
        }
    }
    const bool moved = s != nullptr;
    if (!s) {
        s = new eSolid();
        s->tables = new eSolidTables();
    }
    s->chunk = reinterpret_cast<const uint8_t*>(chunk);
    // The 8-byte chunk header plus the payload. The unload subtracts this stored value, so the
    // byte counter balances.
    s->chunkBytes = 8 + chunk->GetSize();
    s->list = list;
    bool haveRecord = false;
    const bool meshOk = DecodeSolid(s, chunk, moved, haveRecord);
    if (!haveRecord) {
        std::fprintf(stderr, "Solid chunk without a sound solid record refused\n");
        if (s->mesh)
            gServices.unloadMesh(s, nullptr);
        FreeNative(s);
        return nullptr;
    }
    s->initialised = 1;
    list->packUsageCount = -1;
    // Textures and mesh scopes survive a move, so they are built only for a fresh solid. Materials
    // were released by the unload half and are made anew in both cases.
    if (!moved)
        s->ResolveTextures();
    ResolveLightMaterials(s);
    // Materials first: a mesh entry without one gets no scope.
    if (!s->materials)
        s->CreateMaterials();
    if (!moved)
        s->BuildMeshScopes();
    if (moved)
        s->FixListsAfterMove();

    // A solid missing from the list's index is still linked and counted, but eFindSolid cannot
    // return it.
    eSolidListIndexEntry* entry = list->FindEntry(s->nameHash);
    if (meshOk) {
        if (entry)
            entry->solid = s;
        LinkSolid(st.loadedHead, s);
        s->loaded = true;
        ++st.presence[s->nameHash & kPresenceMask];
        ++st.counters.presenceTotal;
        if (entry)
            MapHash(s->nameHash, list);
        if (s->markerCount > 0)
            st.markerRecords[s->nameHash] = s;
    } else {
        // A failed solid must not stay reachable through an index entry left from before.
        if (entry && entry->solid == s)
            entry->solid = nullptr;
        LinkSolid(st.failedHead, s);
        s->loaded = false;
    }
    st.solidsByChunk[chunk] = s;
    ++st.counters.loadedSolids;
    st.changed = true;
    st.counters.solidBytes += s->chunkBytes;
    return s;
}

// An unknown chunk is ignored, so a repeated unload does nothing. In a move only what depends on
// the block's address is taken down, and the native record is parked for eLoadSolid; otherwise it
// is freed at the end and pointers to it become invalid.
void eUnloadSolid(bChunk* chunk, eSolidList* list)
{
    SolidState& st = S();
    auto it = st.solidsByChunk.find(chunk);
    if (it == st.solidsByChunk.end())
        return;
    eSolid* s = it->second;
    if (!list)
        list = s->list;
    const bool relocating = Relocating(chunk);
    const intptr_t delta = relocating ? DeltaOf(chunk) : 0;
    WalkChildren(chunk->GetData(), chunk->GetSize(), [&](uint32_t id, uint8_t*, size_t n, bChunk* c) {
        switch (id) {
        case kSolidRecordChunk:
            s->ReleaseMaterials();
            if (!relocating) {
                s->flags &= uint16_t(~kSolidClearedOnUnload);
                if (s->flags & kSolidMorphResolved) {
                    s->morphs = nullptr;
                    s->flags &= uint16_t(~kSolidMorphResolved);
                }
            }
            st.counters.textureRefs -= s->textureCount;
            break;
        case kSolidSmoothingChunk:
        case kSolidSmoothingSamplesChunk:
        case kSolidSmoothingTargetsChunk:
            st.counters.smoothingBytes -= int64_t(n);
            break;
        case kSolidPlatformMeshChunk:
            if (!relocating) {
                // Clones share this solid's tables and scopes, so they go before either is
                // released.
                eDestroyAllClones(s);
                s->ReleaseMeshScopes();
            }
            if (s->mesh)
                gServices.unloadMesh(s, c);
            break;
        default:
            break;
        }
    });
    if (s->loaded) {
        // The entry is cleared only if it names this solid, as another of the same hash may have
        // taken it over.
        if (eSolidListIndexEntry* e = list->FindEntry(s->nameHash); e && e->solid == s)
            e->solid = nullptr;
        --st.presence[s->nameHash & kPresenceMask];
        --st.counters.presenceTotal;
        UnmapHash(s->nameHash, list);
        // The slot count has been lowered above, so zero means no loaded solid or registered hash
        // of this slot is left.
        if (s->markerCount > 0 && st.presence[s->nameHash & kPresenceMask] == 0 && !relocating)
            st.markerRecords.erase(s->nameHash);
        else if (!relocating && st.markerRecords.count(s->nameHash) && st.markerRecords[s->nameHash] == s) {
            // Another loaded solid of the slot keeps the record alive; it must not name this one.
            eSolid* other = eFindSolid(s->nameHash);
            if (other && other != s)
                st.markerRecords[s->nameHash] = other;
            else
                st.markerRecords.erase(s->nameHash);
        }
    }
    list->packUsageCount = -1;
    // Has to happen before the native record is freed, because the models still point at it.
    eRehomeSolidModels(s, delta);
    UnlinkSolid(s);
    s->loaded = false;
    --st.counters.loadedSolids;
    st.changed = true;
    st.counters.solidBytes -= s->chunkBytes;
    st.solidsByChunk.erase(it);
    if (relocating) {
        // With a chunk at 0x20000 and a distance of -0x400, the key is 0x1fc00, the address at
        // which eLoadSolid will ask for it.
        st.moving[reinterpret_cast<const uint8_t*>(chunk) + delta] = s;
    } else {
        s->ReleaseMaterials();
        FreeNative(s);
    }
}

// The presence slot answers most misses without a map search: at zero, no solid of the hash is
// loaded. A nonzero slot may belong to another hash, so the map still decides.
eSolid* eFindSolid(uint32_t hash)
{
    SolidState& st = S();
    if (st.presence[hash & kPresenceMask] == 0)
        return nullptr;
    ++st.counters.mapLookups;
    auto it = st.hashToLists.find(hash);
    if (it == st.hashToLists.end() || it->second.empty())
        return nullptr;
    // Newest list first. A list whose entry is empty is passed over, so an older one can still
    // answer.
    for (auto l = it->second.rbegin(); l != it->second.rend(); ++l)
        if (eSolidListIndexEntry* e = (*l)->FindEntry(hash); e && e->solid)
            return e->solid;
    return nullptr;
}

eSolid* eFindSolid(uint32_t hash, eSolidList* list)
{
    if (!list)
        return nullptr;
    eSolidListIndexEntry* e = list->FindEntry(hash);
    return e ? e->solid : nullptr;
}

void eBindModelsToSolidList(eSolidList* list)
{
    SolidState& st = S();
    // Models parked by a move go back to their solid (at its new place).
    for (eModelLink* m = st.pendingMove.head; m;) {
        // The next pointer is read first, because PushBack relinks the model into the solid's own
        // list.
        eModelLink* next = m->next;
        // A model whose solid has not been loaded again yet stays parked for a later call.
        if (m->solid && m->solid->loaded)
            m->solid->models.PushBack(m);
        m = next;
    }
    if (!list)
        return;
    for (eModelLink* m = st.unresolved.head; m;) {
        eModelLink* next = m->next;
        // A hash of 0 means the model names no solid, so it is never matched.
        if (m->hash != 0) {
            eSolid* s = eFindSolid(m->hash, list);
            if (s && s != m->solid) {
                s->models.PushBack(m);
                m->solid = s;
            }
        }
        m = next;
    }
}

// Empties the solid's model list: parked for a move when delta is nonzero, otherwise passed to
// another loaded solid of the same hash or back to the waiting list.
void eRehomeSolidModels(eSolid* solid, intptr_t delta)
{
    SolidState& st = S();
    if (delta != 0) {
        // The native record stays where it is while its bytes move: the models keep pointing at it.
        while (eModelLink* m = solid->models.head)
            st.pendingMove.PushBack(m);
        return;
    }
    eSolid* other = nullptr;
    // The flag spares the walk over the loaded solids when no twin was ever seen.
    if (solid->flags & kSolidShared)
        for (eSolid* s = st.loadedHead; s; s = s->next)
            if (s != solid && s->nameHash == solid->nameHash) {
                other = s;
                break;
            }
    // Each branch takes the model off this list, which is what ends the loop.
    while (eModelLink* m = solid->models.head) {
        if (other) {
            other->models.PushBack(m);
            m->solid = other;
        } else if (m->hash != 0) {
            st.unresolved.PushBack(m);
            m->solid = nullptr;
        } else {
            // Without a hash nothing could find a solid for it later, so it ends up on no list.
            eUnlinkModel(m);
            m->solid = nullptr;
        }
    }
}

// ---- bundles ----
int eLoadSolidBundle(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kSolidBundleChunk)
        return 0;
    eSolidList* current = nullptr;
    // Solids belong to the list chunk that precedes them; those in front of the first list, or
    // behind one that was refused, are skipped. Models are bound once per list, when the next list
    // starts or the bundle ends.
    WalkChildren(chunk->GetData(), chunk->GetSize(), [&](uint32_t id, uint8_t*, size_t, bChunk* c) {
        if (id == kSolidListChunk) {
            if (current)
                eBindModelsToSolidList(current);
            current = eLoadSolidList(c);
        } else if (id == kSolidChunk && current) {
            eLoadSolid(c, current);
        }
    });
    if (current)
        eBindModelsToSolidList(current);
    return 1;
}

int eUnloadSolidBundle(bChunk* chunk)
{
    if (!chunk || chunk->GetID() != kSolidBundleChunk)
        return 0;
    // Solids before their list: the list's unload frees its native record.
    std::vector<bChunk*> lists;
    eSolidList* current = nullptr;
    WalkChildren(chunk->GetData(), chunk->GetSize(), [&](uint32_t id, uint8_t*, size_t, bChunk* c) {
        if (id == kSolidListChunk) {
            current = eSolidListOfChunk(c);
            // Noted now and unloaded after the walk, so that the solids following it can still use
            // the list.
            lists.push_back(c);
        } else if (id == kSolidChunk && current) {
            eUnloadSolid(c, current);
        }
    });
    for (bChunk* c : lists)
        eUnloadSolidList(c);
    return 1;
}

namespace {
// Constructing this static object ties the bundle id to the two functions before main runs.
bChunkLoader gSolidBundleLoader(kSolidBundleChunk, &eLoadSolidBundle, &eUnloadSolidBundle);
}

// ---- pack hooks ----
void eSolidLoadHook(void* data, eStreamingPackEntry*, eStreamingPack* pack)
{
    if (!data || !pack)
        return;
    // The header object is the list made by eSolidPackParseHook; without it the solid has no index
    // to enter.
    eSolidList* list = static_cast<eSolidList*>(pack->headerObject);
    if (!list)
        return;
    eLoadSolid(bChunk::At(data), list);
    eBindModelsToSolidList(list);
}

// Also runs as the first half of a block move, with the old address; eSolidLoadHook then gets the
// new one. Data that never became a solid is ignored.
void eSolidUnloadHook(void* data, eStreamingPackEntry* entry, eStreamingPack* pack)
{
    if (!data || !entry || !pack)
        return;
    if (!eSolidOfChunk(data))
        return;
    eUnloadSolid(bChunk::At(data), static_cast<eSolidList*>(pack->headerObject));
}

// The list keeps pointers into the header block, so that block has to stay where it is until
// eSolidPackUnloadHook has run.
bool eSolidPackParseHook(eStreamingPackHeaderInfo& info)
{
    if (!eParseSolidPackIndex(info))
        return false;
    if (info.headerSize < 8)
        return false;
    bChunk* c = bChunk::At(info.headerBlock);
    // The chunk takes its payload plus 8 header bytes: a payload of 1000 passes with 1008 bytes
    // read and is refused with 1007.
    if (size_t(c->GetSize()) + 8 > info.headerSize) {
        std::fprintf(stderr, "Solid pack header %s is cut short\n", info.fileName ? info.fileName : "");
        return false;
    }
    eSolidList* list = eLoadSolidList(c);
    if (!list)
        return false;
    info.headerObject = list;
    // A size of 0 leaves whatever the index parser put in the resident fields.
    if (list->residentSize != 0) {
        info.residentOffset = list->residentOffset;
        info.residentSize = list->residentSize;
    }
    return true;
}

// Needs the header buffer still in memory, because eUnloadSolidList walks the list chunk inside
// it.
void eSolidPackUnloadHook(eStreamingPack* pack)
{
    if (!pack || !pack->headerBuffer)
        return;
    eSolidList* list = static_cast<eSolidList*>(pack->headerObject);
    if (!list)
        return;
    eUnloadSolidList(bChunk::At(const_cast<uint8_t*>(list->chunk)));
    // Cleared because the list is gone; a second call then stops at the null test.
    pack->headerObject = nullptr;
}

namespace {
uint32_t gCarMoveCalls = 0;
void CarRenderDataMoveStandIn(void*) {}
// Never null: the setter turns null into the default, so the call after a move needs no test.
void (*gCarMoveHook)(void*) = CarRenderDataMoveStandIn;
} // namespace

void eSetCarRenderDataMoveHook(void (*fixAfterMove)(void* block))
{
    gCarMoveHook = fixAfterMove ? fixAfterMove : CarRenderDataMoveStandIn;
}
uint32_t eCarRenderDataMoveCalls() { return gCarMoveCalls; }

void eAfterStreamingBlockMoved(void* newAddress, void* oldAddress, uint32_t size)
{
    eMoveReplacementTableInfos(newAddress, oldAddress, size);
    ++gCarMoveCalls;
    gCarMoveHook(newAddress);
}

void eInstallSolidPackHooks()
{
    // This hook is shared by both pack managers, whereas the ones below belong to the solid
    // manager alone.
    eSetStreamingBlockMovedHook(eAfterStreamingBlockMoved);
    eStreamingPackManager& m = eSolidPackManager();
    m.onEntryLoaded = eSolidLoadHook;
    m.onEntryUnloading = eSolidUnloadHook;
    m.parseHeader = eSolidPackParseHook;
    m.onPackUnloading = eSolidPackUnloadHook;
    m.locateHeader = eLocatePackHeader;
    m.nameOfHash = eSolidNameOfHash;
    (void)gSolidBundleLoader;
}

// The returned text lives inside the solid, so it is valid only while that solid stays loaded.
const char* eSolidNameOfHash(uint32_t hash)
{
    eSolid* s = eFindSolid(hash);
    return s ? s->name : nullptr;
}

// ---- state ----
eSolidList* eSolidListsHead() { return S().listsHead; }
eSolid* eLoadedSolidsHead() { return S().loadedHead; }
eSolid* eFailedSolidsHead() { return S().failedHead; }
// A count for the slot, not for the hash alone, since several hashes share one.
uint32_t eSolidPresence(uint32_t hash) { return S().presence[hash & kPresenceMask]; }
bool eSolidHasMarkerRecord(uint32_t hash) { return S().markerRecords.count(hash) != 0; }
const eSolidCounters& eGetSolidCounters() { return S().counters; }
bool eSolidsChanged() { return S().changed; }
void eClearSolidsChanged() { S().changed = false; }
void eSetTrackSectionLoading(bool loading) { S().sectionLoading = loading; }

// Each null service falls back to its default separately. Replace createMaterial and
// releaseMaterial together, because the default release deletes what it gets as a uint32_t, and do
// so while no materials are alive.
void eSetSolidRendererServices(const eSolidRendererServices& services)
{
    const eSolidRendererServices d = DefaultServices();
    gServices.loadMesh = services.loadMesh ? services.loadMesh : d.loadMesh;
    gServices.unloadMesh = services.unloadMesh ? services.unloadMesh : d.unloadMesh;
    gServices.listPlatformData = services.listPlatformData ? services.listPlatformData : d.listPlatformData;
    gServices.createMaterial = services.createMaterial ? services.createMaterial : d.createMaterial;
    gServices.releaseMaterial = services.releaseMaterial ? services.releaseMaterial : d.releaseMaterial;
    // The default materials are only keys, so the flag is ignored unless a real createMaterial
    // comes with it.
    gServices.drawableMaterials = services.createMaterial != nullptr && services.drawableMaterials;
}

bool eSolidMaterialsDrawable()
{
    return gServices.drawableMaterials;
}

eSolidMaterialStats eGetSolidMaterialStats() { return S().materialStats; }

// The renderer's mesh loader: the segment records of the PC mesh become the mesh entries.
int eDefaultLoadPlatformMesh(eSolid* solid, bChunk* chunk)
{
    if (!solid || !chunk)
        return 0;
    eSolidPlatform* p = solid->mesh;
    const bool keep = p != nullptr; // a move keeps the entries' scopes and materials
    if (!p) {
        p = new eSolidPlatform();
        solid->mesh = p;
    }
    if (!p->pc) {
        p->pc = new eSolidPC();
        p->ownsPC = true;
    } else {
        // Drops what the previous chunk left behind before the same object loads the new one.
        p->pc->Release();
    }
    if (!p->pc->LoadChunk(chunk))
        return 0;
    const eSolidMesh* mesh = p->pc->Mesh();
    const std::vector<eSolidSegment>& segs = p->pc->Segments();
    p->materialKeys.clear();
    if (mesh && mesh->countedArray)
        for (uint32_t i = 0; i < mesh->countedArrayCount; ++i)
            p->materialKeys.push_back(U32(mesh->countedArray + 4 * size_t(i)));
    // Entries kept through a move hold on to their scopes. If the segment count differs they no
    // longer correspond, and all are reset.
    if (!keep || p->entries.size() != segs.size())
        p->entries.assign(segs.size(), eSolidMeshEntry{});
    for (size_t i = 0; i < segs.size(); ++i) {
        eSolidMeshEntry& e = p->entries[i];
        const uint8_t* r = segs[i].record;
        e.record = r;
        // Capped because the sampler arrays of an entry hold kSolidMaxSamplers items.
        e.samplerCount = std::min<uint8_t>(r[kMeshEntrySamplerCountOffset], kSolidMaxSamplers);
        std::memcpy(e.samplerTexture, r + kMeshEntrySamplerIndexOffset, kSolidMaxSamplers);
        e.materialIndex = r[kMeshEntryMaterialIndexOffset];
        for (int j = 0; j < kSolidMaxSamplers; ++j)
            e.samplerKeys[j] = U32(r + kMeshEntrySamplerKeysOffset + 4 * size_t(j));
        e.vertexBytes = segs[i].vertexBytes;
        e.strideWord = segs[i].strideWord;
    }
    return 1;
}

void eDefaultUnloadPlatformMesh(eSolid* solid, bChunk*)
{
    if (!solid || !solid->mesh)
        return;
    if (solid->mesh->pc)
        solid->mesh->pc->Release();
    // During a move the mesh and its entries stay, as the load half reuses them with their scopes.
    // The solid still records its old chunk address here, so the test looks at the block being
    // moved.
    if (!Relocating(solid->chunk)) {
        if (solid->mesh->ownsPC)
            delete solid->mesh->pc;
        delete solid->mesh;
        solid->mesh = nullptr;
    }
}

void eResetSolidsForTests()
{
    // Clones go first, while the solids and tables they point at still exist.
    eResetClonesForTests();
    SolidState& st = S();
    for (eSolid* s = st.loadedHead; s;) {
        eSolid* next = s->next;
        s->ReleaseMeshScopes();
        s->ReleaseMaterials();
        FreeNative(s);
        s = next;
    }
    for (eSolid* s = st.failedHead; s;) {
        eSolid* next = s->next;
        s->ReleaseMeshScopes();
        s->ReleaseMaterials();
        FreeNative(s);
        s = next;
    }
    // Solids caught between the halves of a move are on neither list, so the two loops above miss
    // them.
    for (auto& [chunk, s] : st.moving)
        FreeNative(s);
    for (eSolidList* l = st.listsHead; l;) {
        eSolidList* next = l->next;
        delete l;
        l = next;
    }
    // The waiting models are not owned here. They are taken off so that none keeps a pointer into
    // the lists about to be destroyed.
    while (eModelLink* m = st.unresolved.head)
        eUnlinkModel(m);
    while (eModelLink* m = st.pendingMove.head)
        eUnlinkModel(m);
    const eSolidMaterialStats keepStats{};
    // S() holds a static pointer that cannot be reseated, so the state is destroyed and built
    // again at the same address.
    st.~SolidState();
    new (&st) SolidState();
    st.materialStats = keepStats;
    gServices = DefaultServices();
}
