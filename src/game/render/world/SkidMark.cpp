/*
 * Keeps tyre skids and scrapes as strips of points and draws them as quads through the sprite
 * lists. Callers hold a SkidSet handle and feed AppendSkidPoint, which extends the strip, or
 * starts another when it is full or changes kind. Each strip sits in the global list and, when one
 * can be had, in a Clan, which groups strips by map cell and through which all drawing goes. Both
 * pools have a fixed size: new marks push out the entry at the tail of its list, and use moves
 * entries to the head. The pools must be set up before marks appear.
 */
#include "game/render/world/SkidMark.h"

#include "game/core/math/bRandom.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/eView.h"
#include "game/render/device/sprites/XSpriteList.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

struct SkidMarkType {
    // Spacing decides when AddPoint starts a new point, across and variants cut the texture into
    // bands, and heightJitter scales the random height given to type 1 points.
    const char* texture;
    float minimumSpacing;
    float maximumSpacing;
    float across;
    float variants;
    float heightJitter;
};
constexpr SkidMarkType kSkidMarkTypes[2] = {
    {"SKID_COMBINED", 0.25f, 3.0f, 1.0f, 4.0f, 0.0f},
    {"SCRAPE_COMBINED", 0.1f, 1.0f, 1.0f, 4.0f, 0.02f},
};
// Both are the pixel size of one world unit at the strip's distance: at 4 or below a strip is not
// drawn, above 10 it has its full strength.
constexpr float kSkidFadeStart = 4.0f;
constexpr float kSkidFadeEnd = 10.0f;
constexpr int kClanSlots = 40;

struct SkidMarkGlobals {
    SlotPool* setPool = nullptr;
    SlotPool* clanPool = nullptr;
    bTList<SkidSet> sets;
    bTList<Clan> clans;
    eTextureInfo* textures[2] = {};
    uint32_t jitterSeed = kRandomInitialSeed;
    // Negative means the frame counter supplies the time; 0 is already a real override.
    int32_t tickOverride = -1;
};
SkidMarkGlobals& Skids()
{
    static SkidMarkGlobals g;
    return g;
}

int32_t SkidTicks()
{
    const SkidMarkGlobals& g = Skids();
    return g.tickOverride >= 0 ? g.tickOverride : gFrameCounter.frameCount60;
}

// Any value but 1 becomes 0, so the result can index the two-entry tables directly.
int SkidTypeIndex(int32_t type) { return type == 1 ? 1 : 0; }

bVector3 SkidSub(const bVector3& a, const bVector3& b) { return bVector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float SkidDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A value truncated into a signed byte / an unsigned byte, clamped to what the byte holds.
int8_t SkidSideByte(float v)
{
    // In steps of 1/64 a byte spans -2 to about 1.98: 0.75 is stored as 48 and read back exactly,
    // while 3.0 is held at 127.
    const float scaled = v * 64.0f;
    // Only NaN differs from itself. It is caught here because clamp would pass it on, and
    // converting it to an integer is undefined.
    if (!(scaled == scaled))
        return 0;
    return int8_t(std::clamp(std::trunc(scaled), -128.0f, 127.0f));
}
uint8_t SkidStrengthByte(float v)
{
    const float scaled = v * 255.0f;
    if (!(scaled == scaled))
        return 0;
    return uint8_t(std::clamp(std::trunc(scaled), 0.0f, 255.0f));
}

// The box test of a min/max box.
bool SkidBoxOutside(const eView& view, const bVector3& min, const bVector3& max)
{
    const bVector3 centre{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    const bVector3 half{(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    return view.BoxVisible(centre, half) == EVISIBLE_OUTSIDE;
}

SkidSet* SkidOfNode(const bPNode* node) { return static_cast<SkidSet*>(node->pointer); }

} // namespace

// ---- cells ----

int32_t SkidCellCoordinate(float v)
{
    if (!(v == v))
        v = 0.0f;
    v = std::clamp(v, -32767.0f, 32767.0f);
    return int32_t(std::trunc(v * 65536.0f)) >> 22;
}

int32_t SkidCellKey(float x, float y)
{
    const int32_t cx = SkidCellCoordinate(x), cy = SkidCellCoordinate(y);
    // y goes in the upper half and x in the lower, masked so a negative x cannot spill upwards.
    // Cells x 1 and y -1 give 0xFFFF0001. Unsigned arithmetic avoids signed overflow.
    return int32_t(uint32_t(cy) * 65536u + (uint32_t(cx) & 0xFFFFu));
}

int32_t SkidVariantForSurface(int textureIndex)
{
    static constexpr int32_t kVariants[8] = {2, 1, 0, 3, 3, 2, 1, 0};
    return textureIndex >= 0 && textureIndex < 8 ? kVariants[textureIndex] : 0;
}

// ---- pools ----

void InitClans()
{
    SkidMarkGlobals& g = Skids();
    if (g.clanPool == nullptr)
        g.clanPool = bNewSlotPool(int((sizeof(Clan) + 15) & ~size_t(15)), kClanSlots, "ClanSlotPool", 0, 0);
    // Without this flag the pool stays at 40 clans, and FindOrCreateClan recycles the oldest when
    // it is full.
    if (g.clanPool != nullptr)
        g.clanPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
}

// The count matters only for the call that creates the pool. Textures are looked up on each call,
// so calling again picks up new ones while existing strips stay.
void InitSkidSets(int count)
{
    SkidMarkGlobals& g = Skids();
    if (g.setPool == nullptr && count > 0)
        g.setPool = bNewSlotPool(int((sizeof(SkidSet) + 15) & ~size_t(15)), count, "SkidSetSlotPool", 0, 0);
    if (g.setPool != nullptr)
        g.setPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
    for (int t = 0; t < 2; ++t)
        g.textures[t] = eFindTextureInfo(bStringHash(kSkidMarkTypes[t].texture));
    // Each manager's list draws with its manager's effect and texture (the renderer's start-up
    // built the two effects).
    if (eFixedEffectObjects* effects = eGetFixedEffectObjects())
        for (int t = 0; t < 2; ++t)
            eGetSkidList(t).SetSkidManager(&effects->skid[t], g.textures[t]);
    g.jitterSeed = kRandomInitialSeed;
}

bool SkidPoolsReady() { return Skids().clanPool != nullptr && Skids().setPool != nullptr; }

void ReleaseSkidClans()
{
    SkidMarkGlobals& g = Skids();
    // Clans live in the pool's slots, so they are destroyed before the pool is deleted.
    // ReleaseSkidSetPool may run before or after, since destroying a strip also takes it out of
    // its clan.
    DestroyAllClans();
    if (g.clanPool != nullptr)
        bDeleteSlotPool(g.clanPool);
    g.clanPool = nullptr;
}

void ReleaseSkidSetPool()
{
    SkidMarkGlobals& g = Skids();
    ClearSkidMarks();
    if (g.setPool != nullptr)
        bDeleteSlotPool(g.setPool);
    g.setPool = nullptr;
    g.textures[0] = g.textures[1] = nullptr;
    // The lists keep their effects but no longer a texture that may go with its pack.
    if (eFixedEffectObjects* effects = eGetFixedEffectObjects())
        for (int t = 0; t < 2; ++t)
            eGetSkidList(t).SetSkidManager(&effects->skid[t], nullptr);
}

int SkidSetCount() { return Skids().sets.CountElements(); }
int ClanCount() { return Skids().clans.CountElements(); }
SkidSet* FirstSkidSet() { return Skids().sets.IsEmpty() ? nullptr : Skids().sets.GetHead(); }
Clan* FirstClan() { return Skids().clans.IsEmpty() ? nullptr : Skids().clans.GetHead(); }
void SetSkidTickOverride(int32_t ticks) { Skids().tickOverride = ticks; }
const eTextureInfo* SkidTexture(int type) { return Skids().textures[SkidTypeIndex(type)]; }

// ---- strips ----

SkidSet::SkidSet(SkidSet** owner, const bVector3& p, int32_t type, int32_t variant)
    : mOwner(owner), mType(SkidTypeIndex(type)), mBoxMin(p), mBoxMax(p), mVariant(std::clamp(variant, 0, 3)),
      mCentre(p)
{
    const SkidMarkType& t = kSkidMarkTypes[mType];
    // Each variant takes a quarter of the texture: variant 2 runs from 0.5 to 0.75. The corner
    // order is the one Draw uses for its quad.
    const float c0 = float(mVariant) / t.variants;
    const float c1 = c0 + 1.0f / t.variants;
    const float across = 1.0f / t.across;
    const float uv[4][2] = {{0.0f, c0}, {across, c0}, {across, c1}, {0.0f, c1}};
    std::copy(&uv[0][0], &uv[0][0] + 8, &mUV[0][0]);
}

// Cuts the link both ways and leaves the strip in place to be drawn. The handle is cleared only
// while it still names this strip, as it may have moved on to another.
void SkidSet::EndOwner()
{
    if (mOwner != nullptr) {
        if (*mOwner == this)
            *mOwner = nullptr;
        mOwner = nullptr;
    }
}

// Changes the caller's p for type 1, so the box AddPoint computes afterwards uses the jittered
// height.
void SkidSet::WriteEntry(int index, bVector3& p, const bVector3& side, float strength)
{
    if (mType == 1)
        p.z += (bRandomFloatWithSeed(2.0f, &Skids().jitterSeed) - 1.0f) * kSkidMarkTypes[1].heightJitter;
    SkidPoint& e = mPoints[index];
    e.x = p.x, e.y = p.y, e.z = p.z;
    e.side[0] = SkidSideByte(side.x);
    e.side[1] = SkidSideByte(side.y);
    e.side[2] = SkidSideByte(side.z);
    e.strength = SkidStrengthByte(strength);
}

// Returns 1 only when a new point is needed and the strip is full; 0 also covers a strip that has
// just been ended by a sharp turn.
int SkidSet::AddPoint(bVector3& p, const bVector3& side, float strength)
{
    const int n = mCount;
    const SkidMarkType& t = kSkidMarkTypes[mType];
    float len = 0.0f;
    bVector3 dnew{};
    if (n >= 1) {
        const SkidPoint& last = mPoints[n - 1];
        const bVector3 d = SkidSub(p, bVector3{last.x, last.y, last.z});
        len = std::sqrt(SkidDot(d, d));
        if (len > 0.0f)
            dnew = bVector3{d.x / len, d.y / len, d.z / len};
    }
    bool replace = false;
    float run = len;
    if (n >= 2) {
        // One minus the cosine of the turn: 0 is straight on, and 0.2 is about 37 degrees. Beyond
        // that the owner is let go and the point is not stored, so the next append starts a new
        // strip.
        const float bend = 1.0f - SkidDot(mDirection, dnew);
        run = mRun + len;
        if (bend > 0.2f) {
            EndOwner();
            return 0;
        }
        // A point moves the strip's end instead of adding to it when the last segment is short or
        // nearly straight. For type 0, a run of 0.24 or a straight run of 2.0 moves the end, a run
        // of 1.0 with bend 0.05 adds a point, and past 3.0 a point is added even when straight.
        const bool close = run < t.minimumSpacing || bend < 0.002f;
        replace = !(run > t.maximumSpacing) && close;
    }
    if (replace) {
        WriteEntry(n - 1, p, side, strength);
        // mDirection is left alone here, so a slow curve is measured against the segment's first
        // direction and in time earns its own point.
        mRun = run;
    } else {
        // Only adding needs room, so a full strip can still have its end moved.
        if (n == kMaxPoints)
            return 1;
        mCount = n + 1;
        WriteEntry(n, p, side, strength);
        if (mCount >= 2)
            mDirection = dnew;
        mRun = len;
    }
    const bVector3& q = p;
    // Padded by the length of the newest step; a first point adds only itself. The clan's box
    // grows along, because DrawSkidMarks skips whole clans by that box.
    mBoxMin = bVector3{std::min(mBoxMin.x, q.x - len), std::min(mBoxMin.y, q.y - len), std::min(mBoxMin.z, q.z - len)};
    mBoxMax = bVector3{std::max(mBoxMax.x, q.x + len), std::max(mBoxMax.y, q.y + len), std::max(mBoxMax.z, q.z + len)};
    if (mClan != nullptr)
        mClan->Grow(mBoxMin, mBoxMax);
    mCentre = bVector3{(mBoxMin.x + mBoxMax.x) * 0.5f, (mBoxMin.y + mBoxMax.y) * 0.5f, (mBoxMin.z + mBoxMax.z) * 0.5f};
    return 0;
}

void SkidSet::Draw(const eView& view, uint8_t fade)
{
    (void)view;
    // A quad needs two points, so a strip with one draws nothing.
    if (mCount < 2)
        return;
    XSpriteList& list = eGetSkidList(mType);
    const uint32_t rgb = mColour & 0x00FFFFFFu;
    for (int i = 0; i + 1 < mCount; ++i) {
        const SkidPoint& a = mPoints[i];
        const SkidPoint& b = mPoints[i + 1];
        const float as[3] = {a.side[0] / 64.0f, a.side[1] / 64.0f, a.side[2] / 64.0f};
        const float bs[3] = {b.side[0] / 64.0f, b.side[1] / 64.0f, b.side[2] / 64.0f};
        // Both sides of a, then of b, joined in a ring and raised by 0.05 above the stored points.
        const float corners[4][3] = {
            {a.x + as[0], a.y + as[1], a.z + as[2] + 0.05f},
            {b.x + bs[0], b.y + bs[1], b.z + bs[2] + 0.05f},
            {b.x - bs[0], b.y - bs[1], b.z - bs[2] + 0.05f},
            {a.x - as[0], a.y - as[1], a.z - as[2] + 0.05f},
        };
        // The fade is subtracted and stops at zero: strength 200 with fade 128 leaves 72, and
        // strength 100 leaves 0 instead of wrapping round.
        const uint32_t alphaA = uint32_t(std::max(int(a.strength) - int(fade), 0));
        const uint32_t alphaB = uint32_t(std::max(int(b.strength) - int(fade), 0));
        const uint32_t colours[4] = {rgb | alphaA << 24, rgb | alphaB << 24, rgb | alphaB << 24, rgb | alphaA << 24};
        uint8_t* out = list.AddSprite();
        if (out == nullptr)
            return; // the list is full this frame (or not set up)
        auto* v = reinterpret_cast<eSpriteListVertex24*>(out);
        for (int c = 0; c < 4; ++c)
            v[c] = eSpriteListVertex24{corners[c][0], corners[c][1], corners[c][2], colours[c], mUV[c][0], mUV[c][1]};
    }
}

SkidSet* NewSkidSet(SkidSet** handle, bVector3 p, const bVector3& side, int32_t type, int32_t variant, float strength)
{
    SkidMarkGlobals& g = Skids();
    if (g.setPool == nullptr)
        return nullptr;
    // The tail is the strip that was made or drawn longest ago. Destroying it clears its owner's
    // handle, so that caller simply starts a new strip.
    if (g.setPool->IsFull() && !g.sets.IsEmpty())
        DestroySkidSet(g.sets.GetTail());
    void* slot = g.setPool->IsFull() ? nullptr : g.setPool->Malloc();
    if (slot == nullptr)
        return nullptr;
    SkidSet* set = new (slot) SkidSet(handle, p, type, variant);
    // This may recycle a clan along with its strips. The new set is in no list yet, so it cannot
    // be among them.
    set->mClan = FindOrCreateClan(p);
    if (set->mClan != nullptr)
        set->mClan->AddSet(set);
    // Comes after AddSet so that the clan's box takes in this point too.
    set->AddPoint(p, side, strength);
    g.sets.AddHead(set);
    return set;
}

// The set must be in the global list. Its caller's handle is cleared and its clan node removed
// before the slot is freed, so neither is left pointing at reused memory.
void DestroySkidSet(SkidSet* set)
{
    SkidMarkGlobals& g = Skids();
    bTList<SkidSet>::Remove(set);
    SkidSet** handle = set->mOwner;
    if (handle != nullptr && *handle != nullptr && (*handle)->mOwner != nullptr) {
        (*handle)->mOwner = nullptr;
        *handle = nullptr;
    }
    set->mOwner = nullptr;
    if (set->mClanNode != nullptr) {
        reinterpret_cast<bNode*>(set->mClanNode)->Remove();
        bFreePNode(set->mClanNode);
        set->mClanNode = nullptr;
    }
    set->~SkidSet();
    g.setPool->Free(set);
}

void AppendSkidPoint(SkidSet** handle, const bVector3& point, const bVector3& side, int32_t type, int32_t variant,
                     float strength)
{
    if (handle == nullptr)
        return;
    // Brought to the values a strip stores before they are compared: a variant of 7 would
    // otherwise not match the stored 3, and each point would start a new strip.
    type = SkidTypeIndex(type);
    variant = std::clamp(variant, 0, 3);
    bVector3 p = point;
    SkidSet* held = *handle;
    if (held == nullptr) {
        *handle = NewSkidSet(handle, p, side, type, variant, strength);
        return;
    }
    // AddPoint runs only if type and variant match. What falls through is a change of kind or a
    // full strip.
    if (held->Type() == type && held->Variant() == variant && held->AddPoint(p, side, strength) == 0)
        return;
    const SkidPoint& last = held->Point(std::max(held->Count() - 1, 0));
    // Copied out before NewSkidSet runs, because with a full pool that call may destroy held
    // itself. The new strip starts at this last point, so the mark goes on without a gap.
    bVector3 lastPosition{last.x, last.y, last.z};
    const bVector3 lastSide{last.side[0] / 64.0f, last.side[1] / 64.0f, last.side[2] / 64.0f};
    const float lastStrength = last.strength / 255.0f;
    if (held->Owner() != nullptr) {
        if (*held->Owner() == held)
            *held->Owner() = nullptr;
        held->SetOwner(nullptr);
    }
    SkidSet* fresh = NewSkidSet(handle, lastPosition, lastSide, type, variant, lastStrength);
    // The strip has one point here, so this one is simply added; the turn test starts at two.
    if (fresh != nullptr)
        fresh->AddPoint(p, side, strength);
    *handle = fresh;
}

// Lets go of the strip without removing it: it keeps being drawn until it is recycled or cleared.
void EndSkidMark(SkidSet** handle)
{
    if (handle == nullptr || *handle == nullptr)
        return;
    SkidSet* set = *handle;
    if (set->Owner() != nullptr) {
        *handle = nullptr;
        set->SetOwner(nullptr);
    }
}

void ClearSkidMarks()
{
    SkidMarkGlobals& g = Skids();
    while (!g.sets.IsEmpty())
        DestroySkidSet(g.sets.GetTail());
}

// ---- clans ----

Clan::Clan(int32_t key, const bVector3& p) : mKey(key), mBoxMin(p), mBoxMax(p) {}

void Clan::AddSet(SkidSet* set)
{
    // The strip's own links serve the global list, so membership in the clan needs a separate
    // node. mClanNode lets DestroySkidSet find it without a search.
    bPNode* node = bMallocPNode();
    if (node == nullptr)
        return;
    node->pointer = set;
    mSets.AddTail(reinterpret_cast<bNode*>(node));
    set->mClanNode = node;
    Grow(set->BoxMin(), set->BoxMax());
}

// The box only widens; destroying a strip does not shrink it.
void Clan::Grow(const bVector3& min, const bVector3& max)
{
    mBoxMin = bVector3{std::min(mBoxMin.x, min.x), std::min(mBoxMin.y, min.y), std::min(mBoxMin.z, min.z)};
    mBoxMax = bVector3{std::max(mBoxMax.x, max.x), std::max(mBoxMax.y, max.y), std::max(mBoxMax.z, max.z)};
}

void Clan::DestroySets()
{
    // The loop ends because DestroySkidSet removes the strip's node from this list.
    while (!mSets.IsEmpty())
        DestroySkidSet(SkidOfNode(reinterpret_cast<bPNode*>(mSets.GetHead())));
}

void Clan::Draw(const eView& view)
{
    SkidMarkGlobals& g = Skids();
    const bMatrix4& inv = view.Matrices().inverseView;
    // The last row of the inverse view matrix is the camera's position in the world.
    const bVector3 camera{inv.At(3, 0), inv.At(3, 1), inv.At(3, 2)};
    for (bNode* n = mSets.GetHead(); n != mSets.EndNode(); n = n->next) {
        SkidSet* set = SkidOfNode(reinterpret_cast<bPNode*>(n));
        if (SkidBoxOutside(view, set->BoxMin(), set->BoxMax()))
            continue;
        const bVector3 d = SkidSub(set->Centre(), camera);
        const float p = float(view.GetPixelSizeAtDistance(1.0f, std::sqrt(SkidDot(d, d))));
        if (p <= kSkidFadeStart)
            continue;
        // Falls from nearly 256 to 0 as p goes from 4 to 10: at p = 7 it is 256 - 3 * 256 / 6 =
        // 128.
        const uint8_t fade =
            p > kSkidFadeEnd ? 0 : uint8_t(int(std::trunc(256.0f - (p - kSkidFadeStart) * 256.0f / (kSkidFadeEnd - kSkidFadeStart))));
        set->Draw(view, fade);
        // Drawn strips move to the head, so those out of view or faded out are recycled first. The
        // loop walks the clan's own nodes, so relinking the global list does not disturb it.
        bTList<SkidSet>::Remove(set);
        g.sets.AddHead(set);
    }
}

// Finds the clan for p's cell and marks it as just used, or makes one. Null means there is no pool
// or no slot; the strip then exists but is not drawn.
Clan* FindOrCreateClan(const bVector3& p)
{
    SkidMarkGlobals& g = Skids();
    const int32_t key = SkidCellKey(p.x, p.y);
    for (Clan* c = g.clans.IsEmpty() ? nullptr : g.clans.GetHead(); c != nullptr && c != g.clans.EndNode();
         c = c->GetNext()) {
        if (c->Key() == key) {
            c->SetStamp(SkidTicks());
            bTList<Clan>::Remove(c);
            g.clans.AddHead(c);
            return c;
        }
    }
    if (g.clanPool == nullptr)
        return nullptr;
    if (g.clanPool->IsFull() && !g.clans.IsEmpty()) {
        Clan* oldest = g.clans.GetTail();
        bTList<Clan>::Remove(oldest);
        // Recycling a clan takes all its strips with it, and callers still extending one find
        // their handle cleared.
        oldest->DestroySets();
        oldest->~Clan();
        g.clanPool->Free(oldest);
    }
    void* slot = g.clanPool->IsFull() ? nullptr : g.clanPool->Malloc();
    if (slot == nullptr)
        return nullptr;
    Clan* clan = new (slot) Clan(key, p);
    clan->SetStamp(SkidTicks());
    g.clans.AddHead(clan);
    return clan;
}

void DestroyAllClans()
{
    SkidMarkGlobals& g = Skids();
    // Taken off the list first, then emptied, destroyed and freed, since its memory is gone after
    // Free.
    while (Clan* c = g.clans.RemoveHead()) {
        c->DestroySets();
        c->~Clan();
        g.clanPool->Free(c);
    }
}

void DrawSkidMarks(const eView& view)
{
    SkidMarkGlobals& g = Skids();
    Clan* c = g.clans.IsEmpty() ? nullptr : g.clans.GetHead();
    while (c != nullptr && c != g.clans.EndNode()) {
        // Read before c may move to the head; afterwards its next would be the old head and the
        // walk would go over clans again.
        Clan* next = c->GetNext();
        if (view.GetSegmentPixelSize(c->BoxMin(), c->BoxMax()) > 10 && !SkidBoxOutside(view, c->BoxMin(), c->BoxMax())) {
            const int32_t now = SkidTicks();
            // A visible clan is moved up only after more than 300 ticks: stamped at 1000, it stays
            // put at 1300 and moves at 1301. This keeps clans in view away from the recycled tail
            // without reordering the list on each draw.
            if (now - c->Stamp() > 300) {
                c->SetStamp(now);
                bTList<Clan>::Remove(c);
                g.clans.AddHead(c);
            }
            c->Draw(view);
        }
        c = next;
    }
}
