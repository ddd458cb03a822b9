/*
 * Keeps the loaded texture packs in one list and finds their textures by hash. A header becomes a
 * pack with a sorted index, while the image bytes come separately, from a queued data chunk with
 * the pack's key or from a streamed entry. Attaching those bytes sets the pixel pointers, creates
 * device textures and hands waiting references and solids on for binding. Unloading restores
 * animations, detaches the data, empties the index and only then destroys the pack. The list,
 * presence counts, default texture and pending chunks are shared state used without a lock, so
 * these calls must not overlap between threads.
 */
#include "game/render/device/assets/eTexturePack.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/services/FrameCounters.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eSolidTexture.h"
#include "game/render/device/assets/eStreamingPack.h"
#include "host/Fatal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kTexPackDefaultName = "DEFAULTALPHA";

struct TexPackGlobals {
    TexturePack* head = nullptr;
    // Counts filled index slots by the low bits of their hash. Several hashes can share a counter,
    // so zero proves a texture absent but a higher count proves nothing.
    uint32_t presence[kTexturePresenceSlots] = {};
    int64_t presenceTotal = 0;
    TextureInfo* defaultTexture = nullptr;
    bool texturesChanged = false;
    // Data chunks waiting for a pack with their key. They are borrowed, so an unloading chunk must
    // be taken out before its memory goes.
    std::vector<bChunk*> pendingData;
    std::vector<eTextureAnimation*> animations;
    int packsInUse = 0;
    // The pack that a data chunk arriving on its own is tried against; TexDestroyPack clears it
    // when that pack goes.
    TexturePack* lastParsed = nullptr;
    void (*refresh)() = nullptr;
    eTextureAnimationClock clock;
    eTexturePlatformHooks platform;
};

TexPackGlobals& TexG()
{
    // Built on first use and never freed, so it can be reached during the start-up and shutdown of
    // other static objects.
    static TexPackGlobals* g = new TexPackGlobals();
    return *g;
}

uint32_t TexU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t TexDefaultHash()
{
    static const uint32_t h = bStringHash(kTexPackDefaultName);
    return h;
}

// One chunk inside a parent's payload.
struct TexChunk {
    uint32_t id = 0;
    uint8_t* payload = nullptr;
    uint32_t size = 0;
    bChunk* chunk = nullptr;
};

// The chunks of [p, p + size) in order; false when one runs past the end (what came before is kept).
bool TexChildren(uint8_t* p, size_t size, std::vector<TexChunk>* out)
{
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t id = TexU32(p + at);
        const uint32_t n = TexU32(p + at + 4);
        // The loop condition guarantees at + 8 <= size, so this subtraction cannot wrap, and
        // comparing with what is left avoids adding a huge n to the position.
        if (n > size - at - 8)
            return false;
        out->push_back(TexChunk{id, p + at + 8, n, reinterpret_cast<bChunk*>(p + at)});
        at += 8 + size_t(n);
    }
    // One to seven stray bytes after the last chunk also give false: a 4-byte chunk fills 12
    // bytes, so a size of 15 fails with that chunk already in the list.
    return at == size;
}

uint8_t* TexAlignUp(uint8_t* p, uintptr_t alignment)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    // The alignment must be a power of two for the mask to work: address 0x1005 with alignment 16
    // gives 0x1010, and an aligned address stays put.
    return reinterpret_cast<uint8_t*>((v + alignment - 1) & ~(alignment - 1));
}

int TexCreatePlatform(TextureInfo* info)
{
    TexPackGlobals& g = TexG();
    // A create hook replaces the info's own device call. Creation and release each look only at
    // their own hook, so the two should be installed as a pair.
    return g.platform.create ? g.platform.create(info) : info->CreateDeviceTexture();
}

void TexReleasePlatform(TextureInfo* info)
{
    TexPackGlobals& g = TexG();
    if (g.platform.release)
        g.platform.release(info);
    else
        info->ReleaseDeviceTexture();
}

void TexPackLinkFront(TexturePack* pack)
{
    TexPackGlobals& g = TexG();
    pack->prev = nullptr;
    pack->next = g.head;
    if (g.head)
        g.head->prev = pack;
    g.head = pack;
}

void TexPackUnlink(TexturePack* pack)
{
    TexPackGlobals& g = TexG();
    // The test of the head matters for a pack that is not on the list: with both links null
    // nothing changes, and the real head survives.
    if (pack->prev)
        pack->prev->next = pack->next;
    else if (g.head == pack)
        g.head = pack->next;
    if (pack->next)
        pack->next->prev = pack->prev;
    pack->next = pack->prev = nullptr;
}

void TexPresenceAdd(uint32_t hash, int delta)
{
    TexPackGlobals& g = TexG();
    uint32_t& c = g.presence[hash & kTexturePresenceMask];
    // Only the sign of delta counts. The total moves just when a counter does, so it stays equal
    // to the sum of all counters even if a removal finds its counter at zero.
    if (delta > 0) {
        ++c;
        ++g.presenceTotal;
    } else if (c > 0) {
        --c;
        --g.presenceTotal;
    }
}

void TexForgetDefault(TextureInfo* info)
{
    // Until a default texture is attached again, eGetTextureInfo stops the program when it has to
    // fall back on one.
    if (TexG().defaultTexture == info)
        TexG().defaultTexture = nullptr;
}

// Every frame of an active animation gets its own platform texture back; the record is inactive.
void TexAnimationRestore(eTextureAnimation* a)
{
    // While an animation runs, a frame's node may hold another frame's texture. Putting each one
    // back must come before any release, or a texture would be released through the wrong info.
    if (a->active) {
        for (eTextureAnimation::Frame& f : a->frames)
            if (f.info && f.info->node)
                f.info->node->texture = f.texture;
    }
    a->active = 0;
    a->currentFrame = 0;
}

void TexAnimationsRestore(TexturePack* pack)
{
    for (eTextureAnimation* a : pack->animations)
        TexAnimationRestore(a);
}

void TexCopyName(char* out, size_t cap, const uint8_t* bytes, size_t n)
{
    size_t len = 0;
    // Stops at a NUL, after n bytes or one short of the capacity, so a source field without a NUL
    // still ends up terminated.
    while (len < n && len + 1 < cap && bytes[len])
        ++len;
    std::memcpy(out, bytes, len);
    out[len] = 0;
}

void TexLoadAnimations(TexturePack* pack, uint8_t* payload, uint32_t size)
{
    std::vector<TexChunk> kids;
    // Damage here is only reported: the animations found before the bad chunk are still loaded,
    // and the pack is kept.
    if (!TexChildren(payload, size, &kids))
        host::Reportf("texture pack %s: animation chunks run past their container", pack->name);
    for (const TexChunk& k : kids) {
        if (k.id != kTextureAnimationChunkId)
            continue;
        std::vector<TexChunk> parts;
        TexChildren(k.payload, k.size, &parts);
        // The first inner chunk is the animation's record and the second its frame table; further
        // ones are ignored.
        if (parts.size() < 2 || parts[0].size < kTextureAnimationRecordSize) {
            host::Reportf("texture pack %s: an animation without record or frame table is skipped", pack->name);
            continue;
        }
        const uint8_t* r = parts[0].payload;
        auto* a = new eTextureAnimation();
        a->nameHash = TexU32(r + 8);
        a->frameCount = r[28];
        a->framesPerSecond = r[29];
        a->realTimeClock = r[30];
        a->pack = pack;
        const size_t fit = parts[1].size / kTextureAnimationFrameSize;
        // The table's real size wins over the stored count: 8 frames with room for 6 become 6. The
        // frames vector then has exactly frameCount elements, which eAnimateTextures relies on
        // when indexing. A count of 0 is possible and is passed over later.
        if (a->frameCount > fit) {
            host::Reportf("texture pack %s: animation frame count %u cut to %zu", pack->name, a->frameCount, fit);
            a->frameCount = uint8_t(fit);
        }
        a->frames.resize(a->frameCount);
        for (size_t i = 0; i < a->frameCount; ++i)
            a->frames[i].hash = TexU32(parts[1].payload + i * kTextureAnimationFrameSize);
        // Both lists hold the same pointer. The pack's list owns it, and TexDestroyPack takes it
        // off the global list before deleting it.
        pack->animations.push_back(a);
        TexG().animations.push_back(a);
    }
}

void TexDestroyPack(TexturePack* pack)
{
    TexPackGlobals& g = TexG();
    // Animations go first because restoring them writes to nodes that live inside the infos
    // deleted below. Callers run DetachAll beforehand, so that no index slot, reference or
    // presence count still stands for these infos.
    for (eTextureAnimation* a : pack->animations) {
        TexAnimationRestore(a);
        g.animations.erase(std::remove(g.animations.begin(), g.animations.end(), a), g.animations.end());
        delete a;
    }
    pack->animations.clear();
    TexPackUnlink(pack);
    if (g.lastParsed == pack)
        g.lastParsed = nullptr;
    for (TextureInfo* info : pack->ownedInfos) {
        // The device texture has to be released while the info exists, since the node holding it
        // is normally the info's own platformNode.
        if (info->node && info->node->texture)
            TexReleasePlatform(info);
        delete info;
    }
    pack->ownedInfos.clear();
    eFreeTexturePackSlot(pack);
}

TexturePack* TexNewPack()
{
    TexPackGlobals& g = TexG();
    SlotPool* pool = eCreateTexturePackPool();
    void* slot = pool != nullptr ? pool->Malloc() : nullptr;
    if (slot == nullptr) {
        host::Reportf("TexturePackSlotPool: all %d slots in use; pack not loaded", kTexturePackSlots);
        return nullptr;
    }
    // Goes up here and down in eFreeTexturePackSlot. It must never fall below the length of the
    // pack list, because eGetTextureInfo takes a longer walk for a broken list.
    ++g.packsInUse;
    return new (slot) TexturePack();
}

// The pack decoded from a streamed header, by the manager's pack.
TexturePack* TexPackOf(eStreamingPack* spack)
{
    return spack ? static_cast<TexturePack*>(spack->headerObject) : nullptr;
}

size_t TexEntryBytes(const eStreamingPackEntry* entry)
{
    // Compressed entries count with their unpacked size. eTextureLoadHook uses the result as the
    // limit for the record and the image.
    return (entry->flags & (eStreamingPackEntry::kCompressed | eStreamingPackEntry::kCompressedInPlace))
               ? entry->unpackedSize
               : entry->storedSize;
}

// The range of a streamed texture's bytes in the pack's data: base and size.
void TexStreamedRange(const TextureInfo* info, uint32_t* base, int64_t* size)
{
    *base = info->imageOffset;
    // A second block at or after the image stretches the range over both: image at 1000 and 1024
    // bytes at 5096 give base 1000 and size 4096 + 1024 = 5120. Otherwise the range is the image
    // alone.
    if (info->secondSize != 0 && info->secondOffset >= 0 && uint32_t(info->secondOffset) >= info->imageOffset)
        *size = int64_t(uint32_t(info->secondOffset) - info->imageOffset) + info->secondSize;
    else
        *size = info->imageSize;
}

} // namespace

// ---- packs ----

TexturePack::IndexEntry* TexturePack::FindEntry(uint32_t hash)
{
    // The binary search needs the index in rising hash order, which eLoadTexturePackHeader checks
    // before it makes the pack.
    auto it = std::lower_bound(index.begin(), index.end(), hash,
                               [](const IndexEntry& e, uint32_t h) { return e.hash < h; });
    return it != index.end() && it->hash == hash ? &*it : nullptr;
}

TextureInfo* TexturePack::Find(uint32_t hash)
{
    IndexEntry* e = FindEntry(hash);
    return e ? e->info : nullptr;
}

TextureInfo* TexturePack::FindLoaded(uint32_t hash)
{
    TextureInfo* info = Find(hash);
    // A texture whose expected second block has not arrived counts as not loaded, even when its
    // pixels are there.
    return info && info->IsUsable() ? info : nullptr;
}

void TexturePack::Attach(TextureInfo* info, eTextureNode* platform, IndexEntry* entry)
{
    if (!info)
        return;
    if (!entry)
        entry = FindEntry(info->nameHash);
    if (entry) {
        // Only filling an empty slot raises the count, so attaching the same hash twice is counted
        // once and matches the single removal when the slot is emptied.
        if (entry->info == nullptr)
            TexPresenceAdd(info->nameHash, +1);
        entry->info = info;
    }
    info->pack = this;
    // Data pointers start out null on each attach, so AttachData has to come after this call.
    // Ownership does not change here either: callers put the info into ownedInfos themselves.
    info->pixels = nullptr;
    info->pixelBytes = 0;
    info->palette = nullptr;
    info->secondBlock = nullptr;
    info->SetNode(platform ? platform : &info->platformNode);
    TexG().texturesChanged = true;
    // The default is noted as soon as its record is known, possibly before its pixels;
    // eGetTextureInfo tests for that before handing it out.
    if (info->nameHash == TexDefaultHash())
        TexG().defaultTexture = info;
}

bool TexturePack::AttachAll(const uint8_t* records, size_t size)
{
    size_t at = 0;
    for (IndexEntry& e : index) {
        auto* info = new TextureInfo();
        const size_t used = at < size ? eDecodeTextureInfo(records + at, size - at, info) : 0;
        // Records vary in length and follow the index order, so one that cannot be decoded gives
        // no position for the next. What was attached before it stays, and the header loader keeps
        // the pack with that part.
        if (used == 0 || info->nameHash != e.hash) {
            host::Reportf("texture pack %s: texture record %zu %s; the rest are not attached", name,
                          size_t(&e - index.data()), used == 0 ? "does not fit its chunk" : "is not its index entry's");
            delete info;
            return false;
        }
        at += used;
        ownedInfos.push_back(info);
        Attach(info, &info->platformNode, &e);
        ++textureCount;
    }
    return true;
}

void TexturePack::AttachData(uint8_t* data, uint32_t base, int64_t size)
{
    int concerned = 0;
    TextureInfo* last = nullptr;
    // The end is computed in 64 bits, so a base near 4 GB plus the size does not wrap. The data
    // pointer stands for offset base: with base 4096, an image at 6144 starts 2048 bytes into it.
    const uint64_t end = size < 0 ? 0 : uint64_t(base) + uint64_t(size);
    for (IndexEntry& e : index) {
        TextureInfo* info = e.info;
        if (!info)
            continue;
        bool touchedHere = false;
        if (info->imageSize != 0) {
            // A size of -1 means that there are no bytes: each info with an image size counts as
            // concerned and is passed to device creation without new pixels.
            if (size == -1) {
                touchedHere = true;
            } else if (info->imageOffset >= base && info->imageOffset < end) {
                touchedHere = true;
                // An image that starts inside the range but ends beyond it gets no pixels, yet
                // still counts as concerned for the binding below.
                if (uint64_t(info->imageOffset) + info->imageSize > end) {
                    host::Reportf("texture %s: image runs past its data; not attached", info->name);
                } else if (data) {
                    info->pixels = data + (info->imageOffset - base);
                    info->pixelBytes = info->imageSize;
                }
            }
        }
        // The second block is tested apart from the image, so either can arrive without the other.
        // One that runs past the end is not set, which keeps the info from being usable if it had
        // none.
        if (info->secondSize != 0 && size != -1 && info->secondOffset >= 0 && uint32_t(info->secondOffset) >= base &&
            uint32_t(info->secondOffset) < end) {
            touchedHere = true;
            if (uint64_t(uint32_t(info->secondOffset)) + info->secondSize <= end && data)
                info->secondBlock = data + (uint32_t(info->secondOffset) - base);
        }
        if (!touchedHere)
            continue;
        // A palettised image's palette is its second block (256 colours).
        if (info->platformNode.deviceFormat == host::d3d9::D3DFMT_P8 && info->secondBlock && info->secondSize >= 1024 &&
            reinterpret_cast<uintptr_t>(info->secondBlock) % alignof(uint32_t) == 0)
            info->palette = static_cast<const uint32_t*>(info->secondBlock);
        ++concerned;
        last = info;
        // Creation comes after the pixels and palette are set, so the hook or the device call
        // finds both in place.
        if (size == -1 || info->pixels)
            TexCreatePlatform(info);
    }
    // When exactly one texture was concerned, as is usual for a streamed entry, the binding calls
    // are given that one; with none or several they get null.
    TextureInfo* subject = concerned == 1 ? last : nullptr;
    eBindWaitingTextureRefs(this, subject);
    eResolveSolidsForTexturePack(this, subject, true);
    TexG().texturesChanged = true;
}

void TexturePack::DetachData(uint32_t base, int64_t size)
{
    // Must precede the releases below, so that each node holds its own texture again.
    TexAnimationsRestore(this);
    int concerned = 0;
    TextureInfo* last = nullptr;
    const uint64_t end = size < 0 ? 0 : uint64_t(base) + uint64_t(size);
    // A size of -1 puts everything in range; otherwise the range is half open, so an image
    // starting exactly at the end is not touched.
    auto inRange = [&](uint64_t offset) { return size == -1 || (offset >= base && offset < end); };
    for (IndexEntry& e : index) {
        TextureInfo* info = e.info;
        if (!info)
            continue;
        bool touchedHere = false;
        if (info->pixels && inRange(info->imageOffset)) {
            info->pixels = nullptr;
            info->pixelBytes = 0;
            info->palette = nullptr;
            touchedHere = true;
        }
        // Second blocks with a negative offset did not come from the pack data, so they are left
        // alone even when the whole pack is detached.
        if (info->secondBlock && info->secondOffset >= 0 && inRange(uint32_t(info->secondOffset))) {
            info->secondBlock = nullptr;
            info->palette = nullptr;
            touchedHere = true;
        }
        if (!touchedHere)
            continue;
        ++concerned;
        last = info;
        // If only the second block went, the pixels and the device texture stay. Textures created
        // without pixels may be passed over here; TexDestroyPack releases whatever is left.
        if (!info->pixels && info->node && info->node->texture)
            TexReleasePlatform(info);
    }
    TextureInfo* subject = concerned == 1 ? last : nullptr;
    // Runs after the pointers are cleared, when FindLoaded no longer returns the infos just
    // detached.
    eRehomeTextureRefs(this, subject);
    eResolveSolidsForTexturePack(this, subject, false);
    TexG().texturesChanged = true;
}

void TexturePack::DetachAll()
{
    for (IndexEntry& e : index) {
        if (!e.info)
            continue;
        // The default and the replacement tables are told while the slot still names the info. The
        // info itself is not deleted: it remains in ownedInfos for TexDestroyPack.
        TexForgetDefault(e.info);
        eForgetTextureInReplacementTables(e.info);
        TexPresenceAdd(e.hash, -1);
        e.info->pack = nullptr;
        e.info = nullptr;
    }
    // References still bound here wait for the texture elsewhere; they stay their owners'.
    while (eTextureRef* ref = refs.head) {
        // Taking the reference off first moves refs.head on, which is what ends this loop.
        refs.Remove(ref);
        ref->info = nullptr;
        eUnresolvedTextureRefs().AddTail(ref);
    }
    textureCount = 0;
    TexG().texturesChanged = true;
}

// ---- lookup ----

TextureInfo* eGetTextureInfo(uint32_t hash, bool allowDefault, bool anyState)
{
    TexPackGlobals& g = TexG();
    // A zero counter spares the walk over all packs; a shared counter costs at most a useless
    // walk. Hash 0 is never looked up.
    if (hash != 0 && g.presence[hash & kTexturePresenceMask] != 0) {
        // The list holds each pack in use once: a longer walk means it was broken (a second thread
        // reordering it), and is stopped with that said rather than left to spin.
        int walked = 0;
        for (TexturePack* p = g.head; p; p = p->next) {
            if (++walked > g.packsInUse)
                host::FatalStopf("the texture packs' list is broken: more than the %d pack(s) in use on it",
                                 g.packsInUse);
            TextureInfo* info = anyState ? p->Find(hash) : p->FindLoaded(hash);
            if (info) {
                // Moving the pack to the front makes the next lookup in it short. It also settles
                // which pack answers when two hold the same hash: the one loaded or hit last. The
                // function returns right after, as p->next no longer leads along the old order.
                if (p != g.head) {
                    TexPackUnlink(p);
                    TexPackLinkFront(p);
                }
                info->touched = 1;
                return info;
            }
        }
    }
    if (!allowDefault)
        return nullptr;
    // There is nothing left to fall back on, so a caller that allows the default never gets null
    // back from here.
    if (!g.defaultTexture || !g.defaultTexture->IsUsable())
        host::FatalStopf("texture %08x asked for with the default allowed, but the default texture \"%s\" is not loaded",
                         hash, kTexPackDefaultName);
    return g.defaultTexture;
}

TextureInfo* eGetDefaultTexture() { return TexG().defaultTexture; }
TexturePack* eTexturePackList() { return TexG().head; }
// This is the count of all hashes sharing the counter, not of this hash alone.
int32_t eTexturePresenceCount(uint32_t hash) { return int32_t(TexG().presence[hash & kTexturePresenceMask]); }
int64_t eTexturePresenceTotal() { return TexG().presenceTotal; }
bool eTexturesChanged() { return TexG().texturesChanged; }
void eSetTexturesChanged(bool on) { TexG().texturesChanged = on; }
int eTexturePacksInUse() { return TexG().packsInUse; }

namespace {
SlotPool* gTexturePackPool = nullptr;
}

SlotPool* eCreateTexturePackPool()
{
    // Made on first need. A failed attempt leaves the pointer null, so the next call tries again
    // and TexNewPack reports the pack as not loaded.
    if (gTexturePackPool == nullptr) {
        gTexturePackPool = bNewSlotPool(int(sizeof(TexturePack)), kTexturePackSlots, "TexturePackSlotPool", 0, 0);
        if (gTexturePackPool != nullptr)
            gTexturePackPool->flags = 0; // a fixed count: it does not grow, and constructors fill the slots
    }
    return gTexturePackPool;
}

void eFreeTexturePackSlot(TexturePack* pack)
{
    if (pack == nullptr)
        return;
    // The pack was built in place inside a slot, so its destructor is called by hand before the
    // slot goes back. A pack from outside the pool is only destroyed, but still leaves the count.
    pack->~TexturePack();
    if (gTexturePackPool != nullptr && gTexturePackPool->BlockContains(pack))
        gTexturePackPool->Free(pack);
    --TexG().packsInUse;
}
void eSetTexturePlatformHooks(const eTexturePlatformHooks& hooks) { TexG().platform = hooks; }

// ---- headers ----

TexturePack* eLoadTexturePackHeader(const uint8_t* constPayload, size_t size)
{
    // The cast only satisfies TexChunk's pointer type; the header bytes are read here and not
    // written.
    auto* payload = const_cast<uint8_t*>(constPayload);
    std::vector<TexChunk> kids;
    if (!TexChildren(payload, size, &kids)) {
        host::Reportf("texture pack header: a chunk runs past the header; not loaded");
        return nullptr;
    }
    const TexChunk* record = nullptr;
    const TexChunk* indexChunk = nullptr;
    const TexChunk* entries = nullptr;
    const TexChunk* infos = nullptr;
    const TexChunk* platform = nullptr;
    const TexChunk* animations = nullptr;
    // If an id occurs twice, the last chunk wins. The pointers lead into kids, which must not grow
    // after this loop.
    for (const TexChunk& k : kids) {
        switch (k.id) {
        case kTexturePackHeaderRecordChunkId: record = &k; break;
        case kTexturePackIndexChunkId: indexChunk = &k; break;
        case kTexturePackEntriesChunkId: entries = &k; break;
        case kTexturePackInfosChunkId: infos = &k; break;
        case kTexturePackPlatformChunkId: platform = &k; break;
        case kTextureAnimationsChunkId: animations = &k; break;
        default: break;
        }
    }
    // The index: its own chunk, or (streamed packs without one) the streaming entries' hashes.
    std::vector<uint32_t> hashes;
    if (indexChunk) {
        // Each index row is 8 bytes with the hash first; the second word is not read.
        for (size_t i = 0; i + 8 <= indexChunk->size; i += 8)
            hashes.push_back(TexU32(indexChunk->payload + i));
    } else if (entries) {
        for (size_t i = 0; i + kStreamingPackEntryFileSize <= entries->size; i += kStreamingPackEntryFileSize)
            hashes.push_back(TexU32(entries->payload + i));
    }
    // Order must be strictly rising, so equal neighbours such as 5, 5 are refused too; FindEntry
    // could reach only one of them.
    for (size_t i = 1; i < hashes.size(); ++i)
        if (hashes[i - 1] >= hashes[i]) {
            host::Reportf("texture pack header: index not sorted by hash; not loaded");
            return nullptr;
        }
    // The platform records are only counted, as each info uses its own platformNode. This is the
    // last check that refuses the header, and it comes before a pool slot is taken, so a refusal
    // has nothing to give back.
    if (platform && platform->size / kTexturePlatformRecordSize != hashes.size()) {
        host::Reportf("texture pack header: %zu platform records for %zu textures; not loaded",
                      size_t(platform->size / kTexturePlatformRecordSize), hashes.size());
        return nullptr;
    }
    TexturePack* pack = TexNewPack();
    if (!pack)
        return nullptr;
    // The fields follow each other: name at 4 for 28 bytes, file name at 32 for 64, key at 96.
    // Without a long enough record they keep their defaults and the pack is named "<null>".
    if (record && record->size >= 111) {
        TexCopyName(pack->header.packName, sizeof pack->header.packName, record->payload + 4, 28);
        TexCopyName(pack->header.fileName, sizeof pack->header.fileName, record->payload + 32, 64);
        pack->header.packKey = TexU32(record->payload + 96);
    }
    pack->header.parsed = 1;
    std::strcpy(pack->name, pack->header.packName[0] ? pack->header.packName : "<null>");
    std::strcpy(pack->fileName, pack->header.fileName[0] ? pack->header.fileName : "<null>");
    pack->nameHash = bStringHash(pack->name);
    pack->index.resize(hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        pack->index[i].hash = hashes[i];
    // Going in at the front means that the newest pack answers first for a hash that an older one
    // also has.
    TexPackLinkFront(pack);
    // Without an infos chunk the slots stay empty until eTextureLoadHook fills them entry by
    // entry.
    if (infos)
        pack->AttachAll(infos->payload, infos->size);
    if (animations)
        TexLoadAnimations(pack, animations->payload, animations->size);
    TexG().lastParsed = pack;
    return pack;
}

void eUnloadTexturePackHeader(TexturePack* pack)
{
    if (!pack)
        return;
    TexAnimationsRestore(pack);
    // The data must be detached while the index still names the infos, because DetachData walks
    // it; DetachAll then empties it. A residentDataSize of -1 detaches everything.
    pack->DetachData(0, pack->residentDataSize);
    pack->DetachAll();
    TexDestroyPack(pack);
}

// ---- resident bundles ----

namespace {

// Ties a chunk to the pack it produced or fed. The address serves only for comparison, so that the
// unloader can find the pack again.
struct TexPackOfChunk {
    const void* chunk;
    TexturePack* pack;
};
std::vector<TexPackOfChunk>& TexHeaderChunks()
{
    static auto* v = new std::vector<TexPackOfChunk>();
    return *v;
}
// Packs whose resident data came from a data chunk.
std::vector<TexPackOfChunk>& TexDataChunks()
{
    static auto* v = new std::vector<TexPackOfChunk>();
    return *v;
}

void TexUnqueue(bChunk* chunk)
{
    auto& q = TexG().pendingData;
    q.erase(std::remove(q.begin(), q.end(), chunk), q.end());
}

// The key of a queued data chunk (its first inner chunk's word at 12), and its image payload.
bool TexDataChunkParts(bChunk* chunk, uint32_t* key, uint8_t** data, int64_t* size)
{
    // The first inner chunk carries the key and must have 16 bytes; the third, when there, is the
    // image data. Without image data the key is still returned, with a null pointer and size -1.
    std::vector<TexChunk> parts;
    TexChildren(chunk->GetData(), chunk->GetSize(), &parts);
    if (parts.empty() || parts[0].size < 16)
        return false;
    *key = TexU32(parts[0].payload + 12);
    *data = nullptr;
    *size = -1;
    if (parts.size() >= 3 && parts[2].size > 0) {
        uint8_t* start = parts[2].payload;
        // Offset 0 of the texture data is the first 128-byte boundary in memory, not the start of
        // the payload. A payload at an address ending in 0x48 begins at 0x80, and the 56 bytes
        // skipped come off the size.
        uint8_t* aligned = TexAlignUp(start, 128);
        const uint8_t* stop = start + parts[2].size;
        if (aligned < stop) {
            *data = aligned;
            *size = stop - aligned;
        }
    }
    return true;
}

// Attaches the queued data chunk whose key is the pack's, when there is one.
bool TexAttachQueuedData(TexturePack* pack)
{
    for (bChunk* c : TexG().pendingData) {
        uint32_t key = 0;
        uint8_t* data = nullptr;
        int64_t size = -1;
        if (!TexDataChunkParts(c, &key, &data, &size) || key != pack->header.packKey)
            continue;
        pack->AttachData(data, 0, data ? size : -1);
        if (data)
            pack->residentDataSize = size;
        // Remembered so that unloading this chunk finds the pack whose pointers lead into it.
        TexDataChunks().push_back({c, pack});
        // This erases from the very vector being walked, so the function must return before the
        // loop takes another step.
        TexUnqueue(c);
        // Comes after AttachData, since an animation starts only when its frames have device
        // textures.
        eResolveTextureAnimations(pack);
        return true;
    }
    return false;
}

} // namespace

void eQueueTextureData(bChunk* chunk)
{
    // The chunk is not copied, and queueing it a second time has no effect.
    if (chunk && std::find(TexG().pendingData.begin(), TexG().pendingData.end(), chunk) == TexG().pendingData.end())
        TexG().pendingData.push_back(chunk);
}

int eTexturePackChunkLoader(bChunk* chunk)
{
    const uint32_t id = chunk->GetID();
    TexturePack* last = nullptr;
    if (id == kTexturePackChunkId) {
        std::vector<TexChunk> kids;
        if (!TexChildren(chunk->GetData(), chunk->GetSize(), &kids))
            host::Reportf("texture pack bundle: a chunk runs past the bundle; the rest is skipped");
        // Data is attached only after the whole bundle has been walked, so a data chunk may stand
        // before or after its header.
        for (const TexChunk& k : kids) {
            if (k.id == kTexturePackHeaderChunkId) {
                if (TexturePack* p = eLoadTexturePackHeader(k.payload, k.size)) {
                    TexHeaderChunks().push_back({k.chunk, p});
                    last = p;
                }
            } else if (k.id == kTexturePackDataChunkId) {
                eQueueTextureData(k.chunk);
            }
        }
    } else if (id == kTexturePackDataChunkId) {
        eQueueTextureData(chunk);
        last = TexG().lastParsed;
        // A pack that already has resident data takes no second chunk; the new one simply stays
        // queued.
        if (last && last->residentDataSize != -1)
            last = nullptr;
    } else {
        return 0; // 0xb0300100 is declined here and accepted by the unloader
    }
    // A pack without matching data is only reported. It stays loaded and the chunk still counts as
    // accepted.
    if (last && !TexAttachQueuedData(last))
        host::Reportf("texture pack %s: no texture data of key %08x", last->name, last->header.packKey);
    return 1;
}

int eTexturePackChunkUnloader(bChunk* chunk)
{
    const uint32_t id = chunk->GetID();
    auto detachDataOf = [](const void* c) {
        auto& d = TexDataChunks();
        // The index moves on only when nothing was erased, since an erase shifts the next record
        // into the current place.
        for (size_t i = 0; i < d.size();) {
            if (d[i].chunk == c) {
                TexturePack* p = d[i].pack;
                d.erase(d.begin() + long(i));
                TexAnimationsRestore(p);
                p->DetachData(0, p->residentDataSize);
                // Back to -1, so that a data chunk loaded later can be attached to this pack.
                p->residentDataSize = -1;
            } else {
                ++i;
            }
        }
    };
    if (id == kTexturePackChunkId) {
        std::vector<TexChunk> kids;
        TexChildren(chunk->GetData(), chunk->GetSize(), &kids);
        for (const TexChunk& k : kids) {
            if (k.id == kTexturePackHeaderChunkId) {
                auto& h = TexHeaderChunks();
                for (size_t i = 0; i < h.size(); ++i)
                    if (h[i].chunk == k.chunk) {
                        TexturePack* p = h[i].pack;
                        h.erase(h.begin() + long(i));
                        auto& d = TexDataChunks();
                        // The pack is about to be freed. Dropping its data records first keeps a
                        // data chunk later in this bundle, or unloaded on its own, from reaching a
                        // dead pack.
                        d.erase(std::remove_if(d.begin(), d.end(), [p](const TexPackOfChunk& x) { return x.pack == p; }),
                                d.end());
                        eUnloadTexturePackHeader(p);
                        break;
                    }
            } else if (k.id == kTexturePackDataChunkId) {
                TexUnqueue(k.chunk);
                detachDataOf(k.chunk);
            }
        }
        return 1;
    }
    if (id == kTexturePackDataChunkId) {
        // The chunk may still be waiting or may already be attached, so both places are cleared.
        TexUnqueue(chunk);
        detachDataOf(chunk);
        return 1;
    }
    return id == kTextureDataSkipChunkId ? 1 : 0;
}

int eTextureExtraChunkLoader(bChunk* chunk)
{
    if (chunk->GetID() != kTextureExtraChunkId)
        return 0;
    std::vector<TexChunk> kids;
    TexChildren(chunk->GetData(), chunk->GetSize(), &kids);
    for (const TexChunk& k : kids) {
        if (k.id != kTextureExtraRecordChunkId)
            continue;
        // The record starts at the next 16-byte boundary inside the payload and opens with the
        // texture's hash; if fewer than 4 bytes remain there, it is skipped.
        uint8_t* record = TexAlignUp(k.payload, 16);
        if (record + 4 > k.payload + k.size)
            continue;
        // The lookup accepts only usable textures, so the texture's pixels must have been attached
        // before this chunk loads. The block stays in the chunk's memory and is not copied.
        if (TextureInfo* info = eGetTextureInfo(TexU32(record), false, false))
            info->secondBlock = record;
    }
    return 1;
}

int eTextureExtraChunkUnloader(bChunk* chunk) { return chunk->GetID() == kTextureExtraChunkId ? 1 : 0; }

namespace {
// One pair of functions serves the first three ids and tells them apart by GetID.
bChunkLoader gTexturePackBundleLoader(kTexturePackChunkId, &eTexturePackChunkLoader, &eTexturePackChunkUnloader);
bChunkLoader gTexturePackDataLoader(kTexturePackDataChunkId, &eTexturePackChunkLoader, &eTexturePackChunkUnloader);
bChunkLoader gTextureDataSkipLoader(kTextureDataSkipChunkId, &eTexturePackChunkLoader, &eTexturePackChunkUnloader);
bChunkLoader gTextureExtraLoader(kTextureExtraChunkId, &eTextureExtraChunkLoader, &eTextureExtraChunkUnloader);
} // namespace

// ---- streamed packs ----

bool eTexturePackParseHook(eStreamingPackHeaderInfo& info)
{
    if (!eParseTexturePackIndex(info))
        return false;
    // The header is itself a chunk, with 8 bytes of id and size in front. The smaller value wins:
    // a size word of 5000 in a 4096-byte header gives 4088.
    const uint32_t payloadSize = std::min<uint32_t>(TexU32(info.headerBlock + 4), info.headerSize - 8);
    TexturePack* pack = eLoadTexturePackHeader(info.headerBlock + 8, payloadSize);
    if (!pack)
        return false;
    // This link is how the other streaming hooks get from the manager's pack to the TexturePack.
    info.headerObject = pack;
    return true;
}

void eTextureLoadHook(void* data, eStreamingPackEntry* entry, eStreamingPack* spack)
{
    TexturePack* pack = TexPackOf(spack);
    if (!pack || !data || !entry)
        return;
    pack->streamingPack = spack;
    TexturePack::IndexEntry* slot = pack->FindEntry(entry->hash);
    const size_t bytes = TexEntryBytes(entry);
    // The entry must at least reach the image offset before its record is read and that offset is
    // subtracted from its size.
    if (!slot || bytes < kStreamedTextureImageOffset) {
        host::Reportf("texture pack %s: entry %08x is not a texture of the pack; not attached", pack->name, entry->hash);
        return;
    }
    // The info of a hash is kept for the pack's life: its address stays the same across loads and moves.
    TextureInfo* info = nullptr;
    for (TextureInfo* owned : pack->ownedInfos)
        if (owned->nameHash == entry->hash)
            info = owned;
    auto* bytesIn = static_cast<uint8_t*>(data);
    // Decoding into a temporary first means that a bad record leaves the kept info untouched.
    // Infos cannot be copied, so a good record is decoded again into the real one.
    TextureInfo decoded;
    if (eDecodeTextureInfo(bytesIn, kTextureInfoRecordSize, &decoded) == 0 || decoded.nameHash != entry->hash) {
        host::Reportf("texture pack %s: entry %08x holds no sound texture record; not attached", pack->name, entry->hash);
        return;
    }
    if (!info) {
        info = new TextureInfo();
        pack->ownedInfos.push_back(info);
        ++pack->textureCount;
    }
    eDecodeTextureInfo(bytesIn, kTextureInfoRecordSize, info);
    pack->Attach(info, &info->platformNode, slot);
    uint32_t base = 0;
    int64_t size = 0;
    TexStreamedRange(info, &base, &size);
    // The info stays attached without pixels, so a lookup finds it only with anyState set.
    if (size > int64_t(bytes - kStreamedTextureImageOffset)) {
        host::Reportf("texture %s: image bytes run past the entry; no data attached", info->name);
        return;
    }
    // The image starts right at this address, and passing its own offset as the base makes
    // AttachData map it there.
    pack->AttachData(bytesIn + kStreamedTextureImageOffset, base, size);
}

void eTextureUnloadHook(void*, eStreamingPackEntry* entry, eStreamingPack* spack)
{
    TexturePack* pack = TexPackOf(spack);
    if (!pack || !entry)
        return;
    TexturePack::IndexEntry* slot = pack->FindEntry(entry->hash);
    if (!slot || !slot->info)
        return;
    TextureInfo* info = slot->info;
    // A block being moved comes back at once through the loaded hook with this same info: the
    // replacement tables keep it (the move takes them along).
    const int pool = entry->data ? bPoolOfPointer(entry->data) : -1;
    // A move is assumed only when the data lies in a known pool, its arena flag is set and the
    // pool's state is not zero.
    const bool moving = pool >= 0 && bArenaFlagForPointer(entry->data) && bGetPoolStateValue(pool) != 0;
    if (!moving)
        eForgetTextureInReplacementTables(info);
    uint32_t base = 0;
    int64_t size = 0;
    TexStreamedRange(info, &base, &size);
    // Has to run while the slot still holds the info, because DetachData finds its textures
    // through the index.
    pack->DetachData(base, size);
    // Only the slot is emptied. The info stays in ownedInfos, where the next load of this hash
    // finds it.
    slot->info = nullptr;
    TexPresenceAdd(entry->hash, -1);
    TexForgetDefault(info);
    TexG().texturesChanged = true;
}

void eTexturePackUnloadHook(eStreamingPack* spack)
{
    TexturePack* pack = TexPackOf(spack);
    if (!pack)
        return;
    // Cleared first, so that any hook called for this streaming pack from now on finds no pack.
    spack->headerObject = nullptr;
    pack->DetachData(0, -1);
    pack->DetachAll();
    TexDestroyPack(pack);
}

const char* eTextureNameOfHash(uint32_t hash)
{
    // Unlike eGetTextureInfo, this neither reorders the list nor marks the texture as touched. The
    // returned text lies inside the info and lasts only as long as it does.
    for (TexturePack* p = TexG().head; p; p = p->next)
        if (TextureInfo* info = p->FindLoaded(hash))
            return info->name;
    return nullptr;
}

void eInstallTexturePackHooks()
{
    eStreamingPackManager& m = eTexturePackManager();
    m.parseHeader = &eTexturePackParseHook;
    m.onEntryLoaded = &eTextureLoadHook;
    m.onEntryUnloading = &eTextureUnloadHook;
    m.onPackUnloading = &eTexturePackUnloadHook;
    m.nameOfHash = &eTextureNameOfHash;
    // Lookups from the texture base never get the default; a texture that is missing or not yet
    // usable comes back as null.
    eSetTextureLookup([](uint32_t hash) -> eTextureInfo* { return eGetTextureInfo(hash, false, false); });
    // Every chunk load and unload ends with the asset refresh (unless suspended).
    bSetChunkRenderHooks(&eRefreshAfterAssetChange, nullptr);
}

// ---- animation ----

void eSetTextureAnimationClock(const eTextureAnimationClock& clock) { TexG().clock = clock; }

void eResolveTextureAnimations(TexturePack* pack)
{
    if (!pack)
        return;
    for (eTextureAnimation* a : pack->animations) {
        // An active animation must be skipped: its nodes may hold each other's textures, and
        // reading them again would record the wrong one as a frame's own.
        if (a->active || a->frameCount == 0)
            continue;
        bool complete = true;
        for (eTextureAnimation::Frame& f : a->frames) {
            f.info = pack->FindLoaded(f.hash);
            f.texture = f.info && f.info->node ? f.info->node->texture : nullptr;
            if (!f.info || !f.texture)
                complete = false;
        }
        // All frames have to be loaded in this same pack; one missing frame keeps the whole
        // animation still until a later call.
        if (complete) {
            a->active = 1;
            a->currentFrame = 0;
        }
    }
}

void eAnimateTextures()
{
    TexPackGlobals& g = TexG();
    // Defaults: the engine's real-time clock and its 60 Hz game-tick count.
    const double real = g.clock.realTicks ? g.clock.realTicks() / 60.0 : double(GetFrameCounters().realTime);
    double game = g.clock.gameTicks ? g.clock.gameTicks() / 60.0 : GetFrameCounters().totalTicks / 60.0;
    // In mode 3 the game clock follows the real one, so game-timed animations run on real time.
    if (g.clock.gameMode && g.clock.gameMode() == 3)
        game = real;
    for (eTextureAnimation* a : g.animations) {
        if (!a->active || a->frameCount == 0)
            continue;
        const double clock = a->realTimeClock ? real : game;
        // At 15 frames per second, 2.5 seconds give 37, and with 8 frames 37 % 8 = 5.
        const int i = int(int64_t(double(a->framesPerSecond) * clock) % a->frameCount);
        if (i == a->currentFrame)
            continue;
        // Every node is shifted by the same step: with 8 frames and i = 5, node 0 shows frame 5
        // and node 3 shows frame 0. The textures come from the saved frames, not from the nodes,
        // so shifts do not add up.
        for (int j = 0; j < a->frameCount; ++j) {
            eTextureAnimation::Frame& slot = a->frames[size_t(j)];
            if (slot.info && slot.info->node)
                slot.info->node->texture = a->frames[size_t((i + j) % a->frameCount)].texture;
        }
        a->currentFrame = uint8_t(i);
    }
}

// ---- refresh ----

void eSetAssetRefreshHook(void (*refresh)()) { TexG().refresh = refresh; }

void eRefreshAfterAssetChange()
{
    TexPackGlobals& g = TexG();
    if (!eSolidsChanged() && !g.texturesChanged)
        return;
    // The flags are cleared after the hook has run, so changes made by the hook itself do not
    // cause another refresh. They are cleared without a hook as well.
    if (g.refresh)
        g.refresh();
    eClearSolidsChanged();
    g.texturesChanged = false;
}

void eResetTexturePacksForTests()
{
    TexPackGlobals& g = TexG();
    // Each TexDestroyPack unlinks the head, which ends the loop.
    while (g.head) {
        TexturePack* p = g.head;
        p->DetachAll();
        TexDestroyPack(p);
    }
    TexHeaderChunks().clear();
    TexDataChunks().clear();
    g.pendingData.clear();
    g.animations.clear();
    std::memset(g.presence, 0, sizeof g.presence);
    g.presenceTotal = 0;
    g.defaultTexture = nullptr;
    g.texturesChanged = false;
    g.lastParsed = nullptr;
    g.refresh = nullptr;
    g.clock = {};
    g.platform = {};
    // DetachAll has just moved the packs' references to this list, so it is emptied last. The
    // references belong to others and are only unlinked and reset, not deleted.
    while (eTextureRef* r = eUnresolvedTextureRefs().head)
        eUnresolvedTextureRefs().Remove(r), r->hash = 0, r->info = nullptr;
    while (eTextureRef* r = ePacklessTextureRefs().head)
        ePacklessTextureRefs().Remove(r), r->hash = 0, r->info = nullptr;
}
