/*
 * Gathers quads into a ring of CPU-side slots, one per frame, and draws a chosen slot with a
 * single indexed call. Sprites are added to the current slot, the frame kick moves the ring on,
 * and a frame record carries list, view and slot number to the playback, which binds the effect,
 * copies the slot into its device vertex block and draws it. CPU arrays and device buffers have
 * separate lifetimes, so a device reset drops only the buffers and they are requested again later.
 * Lists with the larger vertex also log where and when their sprites were drawn, which the text
 * report at the end prints for the sparks.
 */
#include "game/render/device/sprites/XSpriteList.h"

#include "game/core/memory/bMalloc.h"
#include "game/core/util/CommandQueue.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/views/eRenderViews.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace host::d3d9;

// Any size other than kVertexSize24 becomes kVertexSize52, so the list works with one of two
// strides.
XSpriteList::XSpriteList(uint32_t vertexSize)
    : mVertexSize(vertexSize == kVertexSize24 ? kVertexSize24 : kVertexSize52)
{
}

XSpriteList::~XSpriteList() { Release(); }

// Starts by releasing what the list holds, so even a refused capacity leaves it empty. A capacity
// of 100 gives each slot 400 vertices and the shared index list 600 indices. If an allocation
// fails, the arrays already made are released again.
bool XSpriteList::Init(uint32_t spriteCapacity)
{
    Release();
    if (spriteCapacity == 0 || spriteCapacity > kMaxSprites)
        return false;
    const uint32_t n = spriteCapacity;
    mVertexCapacity = 4 * n;
    mSpriteCapacity = n;
    mDropped = 0;
    const uint32_t vertexBytes = mVertexCapacity * mVertexSize;
    for (Slot& s : mSlots) {
        s.count = 0;
        s.vertices = static_cast<uint8_t*>(bMallocCore(vertexBytes, "XSpriteList::mMemoryBuffer", 0, 0));
        if (s.vertices == nullptr) {
            Release();
            return false;
        }
        std::memset(s.vertices, 0, vertexBytes);
    }
    // Six 2-byte indices per sprite, the same 12 bytes per sprite that RequestDeviceData uses for
    // the buffer size. The array is kept because the device buffer is filled from it again after a
    // reset.
    mIndexData = static_cast<uint16_t*>(bMallocCore(size_t(6) * n * 2, "XSpriteList::Init::mIndexBuffer", 0, 0));
    if (mIndexData == nullptr) {
        Release();
        return false;
    }
    for (uint32_t j = 0; j < n; ++j) {
        uint16_t* q = mIndexData + 6 * j;
        // Sprite 2 starts at vertex 8 and gets 8, 9, 10 and 8, 10, 11: two triangles sharing a
        // diagonal. The first vertex must fit 16 bits, so kMaxSprites may not exceed 16,384.
        const uint16_t b = uint16_t(4 * j);
        q[0] = b;
        q[1] = uint16_t(b + 1);
        q[2] = uint16_t(b + 2);
        q[3] = b;
        q[4] = uint16_t(b + 2);
        q[5] = uint16_t(b + 3);
    }
    RequestDeviceData();
    return true;
}

// Can be called every frame: it does nothing once the buffers are requested, or while the list is
// not enabled or there is no buffer manager. A list set up too early thus gets its buffers on a
// later kick.
void XSpriteList::RequestDeviceData()
{
    if (mDeviceRequested || !Enabled() || eGetBufferManager() == nullptr)
        return;
    // Means requested, not ready. Draw therefore tests the key, the offset and the index buffer
    // itself.
    mDeviceRequested = true;
    const uint32_t vertexBytes = mVertexCapacity * mVertexSize;
    for (Slot& s : mSlots) {
        mPending.fetch_add(1);
        // No initial data is given, because Draw copies the slot's sprites into the block before
        // it draws them.
        eCreateVertexBlock(&s.key, &s.offset, mVertexSize, vertexBytes, nullptr, &mPending);
    }
    // The indices are the same for every slot and frame, so one buffer filled here serves all
    // draws. Direct3D 9 requires default-pool resources to be released before a device reset,
    // which ReleaseDeviceBuffers does.
    eCreateRawIndexBuffer(&mIndexBuffer, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, 12 * mSpriteCapacity, mIndexData,
                          nullptr);
}

// Leaves the CPU arrays and sprite counts alone. Setting the keys to -1 makes Draw skip the slots,
// and clearing the request flag lets RequestDeviceData ask again.
void XSpriteList::ReleaseDeviceBuffers()
{
    for (Slot& s : mSlots) {
        if (s.key != -1)
            eReleaseVertexBlock(s.key, s.offset);
        s.key = -1;
        s.offset = -1;
    }
    if (mIndexBuffer != nullptr)
        eReleaseRawIndexBuffer(mIndexBuffer);
    mIndexBuffer = nullptr;
    mDeviceRequested = false;
}

// Frees the CPU arrays too, after which AddSprite returns null until the next Init. The slot
// position, the kick count and the burst log carry on.
void XSpriteList::Release()
{
    ReleaseDeviceBuffers();
    for (Slot& s : mSlots) {
        s.count = 0;
        bFree(s.vertices);
        s.vertices = nullptr;
    }
    bFree(mIndexData);
    mIndexData = nullptr;
}

void XSpriteList::AdvanceSlot()
{
    // The mask wraps correctly only when kSlots is a power of two: with four slots, slot 3 goes to
    // 4 & 3 = 0. Clearing the count discards what the slot held, so its draws must have been
    // played back before the ring returns to it.
    mCurrentSlot = (mCurrentSlot + 1) & (kSlots - 1);
    mSlots[mCurrentSlot].count = 0;
    mSlots[mCurrentSlot].frame = ++mFrameKicks;
}

namespace {

// Whether two boxes come within `reach` of each other on every axis.
bool XSpriteBoxesMeet(const XSpriteList::DrawnBurst& a, const XSpriteList::DrawnBurst& b, float reach)
{
    // Boxes exactly `reach` apart still meet. On one axis, 0..1 and 3..4 meet with a reach of 2
    // but not with 1.5.
    for (int i = 0; i < 3; ++i)
        if (a.min[i] > b.max[i] + reach || b.min[i] > a.max[i] + reach)
            return false;
    return true;
}

// Widens the extents only; frame numbers and sprite counts are left to the caller.
void XSpriteGrow(XSpriteList::DrawnBurst& into, const XSpriteList::DrawnBurst& box)
{
    for (int i = 0; i < 3; ++i) {
        into.min[i] = std::min(into.min[i], box.min[i]);
        into.max[i] = std::max(into.max[i], box.max[i]);
    }
}

// Whether a burst last drawn at `last` goes on with a draw at `frame`.
bool XSpriteBurstOpen(uint32_t last, uint32_t frame)
{
    // A second draw in the same frame has a gap of 0 and continues the burst, while a draw of an
    // earlier frame does not.
    return frame >= last && frame - last <= XSpriteList::kBurstGap;
}

} // namespace

// Works in two stages: the sprites of this draw are grouped into a few places, then each place is
// matched with bursts remembered from earlier draws. It reads the CPU copy, since the device
// buffer is meant for writing.
void XSpriteList::RecordDrawn(const Slot& slot)
{
    // The draw's places: each sprite joins the first place whose box its middle lies within
    // kBurstReach of, or starts one (the last place takes the rest when there is no room).
    constexpr size_t kPlaces = 8;
    DrawnBurst places[kPlaces];
    size_t placeCount = 0;
    for (uint32_t sprite = 0; sprite < slot.count; ++sprite) {
        DrawnBurst box;
        box.firstFrame = box.lastFrame = slot.frame;
        box.sprites = 1;
        for (uint32_t v = 0; v < 4; ++v) {
            float p[3];
            // The position is taken from the first three floats of each vertex, so the vertex
            // layout must keep it there.
            std::memcpy(p, slot.vertices + (size_t(sprite) * 4 + v) * mVertexSize, sizeof p);
            for (int a = 0; a < 3; ++a) {
                // The first vertex seeds both limits, so the box needs no starting values.
                box.min[a] = v == 0 ? p[a] : std::min(box.min[a], p[a]);
                box.max[a] = v == 0 ? p[a] : std::max(box.max[a], p[a]);
            }
        }
        DrawnBurst middle = box;
        // The box shrinks to its centre point for the test: 0..10 becomes 5..5. A long streak
        // therefore joins by its middle and not by an end that happens to pass near a place,
        // though its whole box then widens the place.
        for (int a = 0; a < 3; ++a)
            middle.min[a] = middle.max[a] = (box.min[a] + box.max[a]) * 0.5f;
        size_t at = 0;
        // The first match wins, not the nearest, and places that grow into each other later are
        // not merged.
        while (at < placeCount && !XSpriteBoxesMeet(places[at], middle, kBurstReach))
            ++at;
        if (at == placeCount && placeCount < kPlaces) {
            places[placeCount++] = box;
            continue;
        }
        if (at == placeCount)
            at = placeCount - 1;
        places[at].sprites++;
        XSpriteGrow(places[at], box);
    }
    // Each place goes on with an open burst it comes within reach of, or starts a burst.
    for (size_t i = 0; i < placeCount; ++i) {
        const DrawnBurst& place = places[i];
        // The first open burst of `list` within reach takes the place; a kept burst also keeps
        // the most sprites a draw gave it.
        const auto join = [&](DrawnBurst* list, size_t count, bool kept) {
            for (size_t b = 0; b < count; ++b) {
                DrawnBurst& burst = list[b];
                // Closed bursts stay in the kept list for the report, so they have to be passed
                // over here.
                if (!XSpriteBurstOpen(burst.lastFrame, slot.frame) || !XSpriteBoxesMeet(burst, place, kBurstReach))
                    continue;
                burst.lastFrame = slot.frame;
                // The largest draw counts, not the sum: draws of 5, 8 and 6 sprites leave 8.
                if (kept)
                    burst.sprites = std::max(burst.sprites, place.sprites);
                XSpriteGrow(burst, place);
                return true;
            }
            return false;
        };
        if (join(mBursts, mBurstCount, true) || join(mNotKeptOpen, mNotKeptOpenCount, false))
            continue;
        // Entries are not removed from this list, so the earliest kMaxBursts bursts fill it for
        // good.
        if (mBurstCount < kMaxBursts) {
            mBursts[mBurstCount++] = place;
            continue;
        }
        // Counted once, when the burst starts. Its later draws find it in mNotKeptOpen through
        // `join` and do not raise the count again.
        ++mBurstsNotKept;
        // Kept open in the first free (or closed, or oldest) entry.
        size_t into = 0;
        if (mNotKeptOpenCount < kMaxBurstsNotKeptOpen) {
            into = mNotKeptOpenCount++;
        } else {
            // Closed entries were last drawn earlier than open ones, so taking the smallest
            // lastFrame reuses closed ones first. If an open one has to go, its next draw counts
            // as a new burst.
            for (size_t b = 1; b < mNotKeptOpenCount; ++b)
                if (mNotKeptOpen[b].lastFrame < mNotKeptOpen[into].lastFrame)
                    into = b;
        }
        mNotKeptOpen[into] = place;
    }
}

// Returns room for four vertices in the current slot, already counted as a sprite. The caller must
// write all four, because the memory may still hold sprites of an earlier frame. Null means the
// slot is full, which adds to mDropped, or the list has no arrays, which does not.
uint8_t* XSpriteList::AddSprite()
{
    Slot& s = mSlots[mCurrentSlot];
    if (!Enabled() || s.vertices == nullptr)
        return nullptr;
    if (s.count >= mSpriteCapacity) {
        ++mDropped;
        return nullptr;
    }
    uint8_t* at = s.vertices + size_t(s.count) * 4 * mVertexSize;
    ++s.count;
    return at;
}

uint8_t* XSpriteList::SlotVertices(int slot) const
{
    return slot >= 0 && slot < kSlots ? mSlots[slot].vertices : nullptr;
}

uint32_t XSpriteList::Count(int slot) const { return slot >= 0 && slot < kSlots ? mSlots[slot].count : 0; }

// The count is held to the capacity, so 250 on a list of 100 becomes 100, and it is 0 for a slot
// without vertices.
void XSpriteList::SetCount(int slot, uint32_t count)
{
    if (slot < 0 || slot >= kSlots)
        return;
    mSlots[slot].count = mSlots[slot].vertices != nullptr ? (count < mSpriteCapacity ? count : mSpriteCapacity) : 0;
}

int32_t XSpriteList::VertexKey(int slot) const { return slot >= 0 && slot < kSlots ? mSlots[slot].key : -1; }
int32_t XSpriteList::VertexOffset(int slot) const { return slot >= 0 && slot < kSlots ? mSlots[slot].offset : -1; }

// Binds only the vertex stream and the indices; effect and texture must be set beforehand, as
// DrawInView does. Until the buffers have arrived the slot is skipped without an error.
void XSpriteList::Draw(int slot)
{
    if (slot < 0 || slot >= kSlots || gD3DDevice == nullptr)
        return;
    const Slot& s = mSlots[slot];
    const uint32_t n = s.count;
    if (n == 0 || !Enabled() || s.vertices == nullptr || s.key == -1 || s.offset < 0 || mIndexBuffer == nullptr)
        return;
    eD3DBufferManager* manager = eGetBufferManager();
    IDirect3DVertexBuffer9* vb = manager != nullptr ? manager->VertexBuffer(s.key) : nullptr;
    if (vb == nullptr)
        return;
    const uint32_t bytes = n * 4 * mVertexSize;
    void* data = nullptr;
    // The offset counts vertices while Lock takes bytes: offset 1,000 at a stride of 24 is byte
    // 24,000. The no-overwrite flag promises Direct3D that data still in use is not changed, which
    // rests on each slot having its own block and being refilled only after the ring has gone
    // round.
    if (vb->Lock(uint32_t(s.offset) * mVertexSize, bytes, &data, kLockNoOverwrite) != 0 || data == nullptr)
        return;
    std::memcpy(data, s.vertices, bytes);
    vb->Unlock();

    SetStreamSourceCached(gD3DDevice, 0, vb, 0, mVertexSize);
    SetIndicesCached(gD3DDevice, mIndexBuffer);
    // The slot's offset is passed as the base vertex, which lets indices starting at 0 serve every
    // slot. Three sprites make 12 vertices and 6 triangles.
    eDrawIndexedNamed("XSpriteList::Draw(...)", s.offset, 0, 4 * n, 0, 2 * n);
    ++mDraws;
    if (mVertexSize == kVertexSize52)
        RecordDrawn(s);
}

// Clears the skid effect because DrawInView looks at that first and would otherwise ignore the
// binder.
void XSpriteList::SetBinder(BindFunction bind, IDirect3DBaseTexture9* texture)
{
    mBind = bind;
    mSkid.store(nullptr, std::memory_order_release);
    mTexture = texture;
}

void XSpriteList::SetSkidEffect(eSkidManagerEffect* effect, IDirect3DBaseTexture9* texture)
{
    mBind = nullptr;
    mTexture = texture;
    // Stored last with release order, so a thread that sees the effect through an acquire load
    // also sees the texture set before it.
    mSkid.store(effect, std::memory_order_release);
}

// Keeps the texture's info instead of a device texture, so it can be set before the texture is
// resident. A texture already in mTexture still takes precedence.
void XSpriteList::SetSkidManager(eSkidManagerEffect* effect, const eTextureInfo* texture)
{
    mSkidTexture.store(texture, std::memory_order_release);
    mSkid.store(effect, std::memory_order_release);
}

// The skid effect goes before the binder, and if its setup fails nothing is drawn. With neither
// set, the slot is drawn with whatever state is current.
void XSpriteList::DrawInView(const eViewSnapshot* view, int slot)
{
    if (view == nullptr)
        return;
    if (mSkid.load(std::memory_order_acquire) != nullptr) {
        if (!BindSkidSetup(view))
            return;
    } else if (mBind != nullptr) {
        mBind(view, mTexture);
    }
    Draw(slot);
}

bool XSpriteList::BindSkidSetup(const eViewSnapshot* view)
{
    // Loaded afresh, so it may differ from what DrawInView saw and is tested for null again.
    eSkidManagerEffect* skid = mSkid.load(std::memory_order_acquire);
    const cEffectPass* pass = skid != nullptr ? eFindPassByName(skid->technique, "P0") : nullptr;
    if (pass == nullptr || skid->scope == nullptr)
        return false;
    // The texture given with the effect, else the manager's once it is resident (the render
    // thread creates the device textures, so reading the node here races with nothing).
    IDirect3DBaseTexture9* texture = mTexture;
    if (texture == nullptr)
        if (const eTextureInfo* info = mSkidTexture.load(std::memory_order_acquire); info != nullptr && info->node != nullptr)
            texture = info->node->texture;
    eScopeFactory::BindSlot(skid->scope, skid->worldViewProj, &view->matrices.viewProjection);
    eScopeFactory::BindSlot(skid->scope, skid->diffuse, texture);
    // The matrix and texture are bound to the scope first, because the pass is applied with that
    // scope's values.
    eApplyPassWithScope(pass, skid->effect, skid->scope, true);
    return true;
}

// ---- the global lists ----

namespace {

// Counts successful Init calls, so a list released and set up again counts twice.
uint32_t gSpriteListSetUps = 0;

// The global lists live for the whole program (never destroyed at exit: the device shutdown
// releases them while the device and the buffer manager still exist).
XSpriteList& SpriteListSparks()
{
    static XSpriteList* list = new XSpriteList(XSpriteList::kVertexSize52);
    return *list;
}

XSpriteList& SpriteListFlares()
{
    static XSpriteList* list = new XSpriteList(XSpriteList::kVertexSize52);
    return *list;
}

// Only the lowest bit selects the list: 0 and 1 are the two managers, and 2 gives the first again.
XSpriteList& SpriteListSkid(int manager)
{
    static XSpriteList* lists[2] = {new XSpriteList(XSpriteList::kVertexSize24),
                                    new XSpriteList(XSpriteList::kVertexSize24)};
    return *lists[manager & 1];
}

// Frees the CPU arrays as well, unlike SpriteListReleaseForReset.
void SpriteListReleaseGlobals()
{
    eReleaseSparkListDeviceData();
    eReleaseSpriteListDeviceData(&SpriteListFlares());
    eReleaseSpriteListDeviceData(&SpriteListSkid(0));
    eReleaseSpriteListDeviceData(&SpriteListSkid(1));
}

} // namespace

XSpriteList& eGetSparkList() { return SpriteListSparks(); }
XSpriteList& eGetFlareList() { return SpriteListFlares(); }
XSpriteList& eGetSkidList(int manager) { return SpriteListSkid(manager); }

// Sets up the global lists on the first kick with a device, so no separate start-up call is
// needed. A failed Init is tried again on the next kick.
void eAdvanceSpriteLists()
{
    struct Global {
        XSpriteList* list;
        uint32_t capacity;
    };
    const Global lists[4] = {{&SpriteListSparks(), kSparkListSprites},
                             {&SpriteListFlares(), kFlareListSprites},
                             {&SpriteListSkid(0), kSkidListSprites},
                             {&SpriteListSkid(1), kSkidListSprites}};
    const bool deviceUp = gD3DDevice != nullptr && eGetBufferManager() != nullptr;
    for (const Global& g : lists) {
        if (deviceUp) {
            if (!g.list->Enabled()) {
                if (g.list->Init(g.capacity))
                    ++gSpriteListSetUps;
            }
            else
                g.list->RequestDeviceData();
        }
        // Advances even without a device, which keeps the lists' slots and frame numbers in step.
        g.list->AdvanceSlot();
    }
}

void eReleaseSparkListDeviceData() { SpriteListSparks().Release(); }

void eReleaseSpriteListDeviceData(XSpriteList* list)
{
    if (list != nullptr)
        list->Release();
}

namespace {

void (*gSpriteListNextRelease)() = nullptr;
void (*gSpriteListNextCreate)() = nullptr;

// Keeps the CPU arrays, so sprites already gathered survive the reset. The hook found at
// installation runs first.
void SpriteListReleaseForReset()
{
    if (gSpriteListNextRelease != nullptr)
        gSpriteListNextRelease();
    SpriteListSparks().ReleaseDeviceBuffers();
    SpriteListFlares().ReleaseDeviceBuffers();
    SpriteListSkid(0).ReleaseDeviceBuffers();
    SpriteListSkid(1).ReleaseDeviceBuffers();
}

// Lists that were never set up are skipped by RequestDeviceData and get their buffers from Init
// later.
void SpriteListCreateAfterReset()
{
    if (gSpriteListNextCreate != nullptr)
        gSpriteListNextCreate();
    SpriteListSparks().RequestDeviceData();
    SpriteListFlares().RequestDeviceData();
    SpriteListSkid(0).RequestDeviceData();
    SpriteListSkid(1).RequestDeviceData();
}

} // namespace

void eInstallSpriteListHooks()
{
    eSetRenderHook(eRenderHook::AdvanceSpriteLists, &eAdvanceSpriteLists);
    eSetRenderHook(eRenderHook::ReleaseSpriteListDeviceData, &SpriteListReleaseGlobals);
    // Without this test a second installation would store the function as its own successor, and
    // the call would recurse without end.
    if (eRenderHookFunction(eRenderHook::ReleaseSpriteBuffers) != &SpriteListReleaseForReset) {
        gSpriteListNextRelease = eRenderHookFunction(eRenderHook::ReleaseSpriteBuffers);
        eSetRenderHook(eRenderHook::ReleaseSpriteBuffers, &SpriteListReleaseForReset);
    }
    if (eRenderHookFunction(eRenderHook::CreateSpriteBuffers) != &SpriteListCreateAfterReset) {
        gSpriteListNextCreate = eRenderHookFunction(eRenderHook::CreateSpriteBuffers);
        eSetRenderHook(eRenderHook::CreateSpriteBuffers, &SpriteListCreateAfterReset);
    }
}

namespace {

// The head must stay the first member, since playback casts the record pointer back to this type.
// Only the slot number is carried, so the slot's sprites must stay in place until the record has
// run.
struct SpriteListDrawRecord {
    CommandRecord head;
    XSpriteList* list;
    int32_t viewId;
    int32_t slot;
};

void ExecuteSpriteListDraw(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const SpriteListDrawRecord*>(record);
    if (r->list != nullptr)
        r->list->DrawInView(&RenderViews::SnapshotOf(r->viewId), r->slot);
}

} // namespace

// An out-of-range slot counts 0 sprites, so it is refused here along with empty ones.
bool eRecordSpriteListDraw(XSpriteList* list, int viewId, int slot)
{
    if (list == nullptr || !list->Enabled() || list->Count(slot) == 0)
        return false;
    SpriteListDrawRecord r{};
    r.list = list;
    r.viewId = viewId;
    r.slot = slot;
    return eAddFrameRecord(&r.head, &ExecuteSpriteListDraw, sizeof r);
}

// Fixes the slot at recording time, so a later AdvanceSlot does not change what is drawn.
bool eRecordSpriteListDraw(XSpriteList* list, int viewId)
{
    return list != nullptr && eRecordSpriteListDraw(list, viewId, list->CurrentSlot());
}

// Lists bursts for the sparks only; the flares get just their totals.
std::string eDescribeSpriteLists()
{
    const XSpriteList& sparks = SpriteListSparks();
    const XSpriteList& flares = SpriteListFlares();
    std::string bursts;
    for (size_t i = 0; i < sparks.BurstCount(); ++i) {
        const XSpriteList::DrawnBurst& b = sparks.Bursts()[i];
        char one[160];
        std::snprintf(one, sizeof one, "%sframes %u-%u, %u streak(s) within (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f)",
                      i == 0 ? "" : "; ", b.firstFrame, b.lastFrame, b.sprites, b.min[0], b.min[1], b.min[2], b.max[0],
                      b.max[1], b.max[2]);
        bursts += one;
    }
    char text[256];
    // The total includes bursts that were not kept: 16 kept and 3 not kept print as 19, with "; 3
    // more" after the listed ones. The burst texts are appended separately because they could
    // outgrow this buffer.
    std::snprintf(text, sizeof text,
                  "sprite lists: %u set up; spark list %u draw(s), %u sprite(s) dropped, in %zu burst(s)%s",
                  gSpriteListSetUps, sparks.DrawCount(), sparks.Dropped(), sparks.BurstCount() + sparks.BurstsNotKept(),
                  bursts.empty() ? "" : " (");
    std::string out = text;
    if (!bursts.empty()) {
        out += bursts;
        if (sparks.BurstsNotKept() > 0)
            out += "; " + std::to_string(sparks.BurstsNotKept()) + " more";
        out += ")";
    }
    std::snprintf(text, sizeof text, "; flare list %u draw(s), %u dropped", flares.DrawCount(), flares.Dropped());
    out += text;
    return out;
}
