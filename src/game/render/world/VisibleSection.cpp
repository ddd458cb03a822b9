/*
 * Decodes visible-section packs and overlay chunks into native records, then answers which section
 * a point lies in and which sections are listed for it. A point query goes from a boundary
 * polygon, through the layer triangles where the boundary has layers, to the visible-section
 * record of the resulting number. Within a pack the order matters: the LOD offset decides how
 * boundaries are sorted, and records link to boundaries already read. Overlays edit the records'
 * lists in place and keep an undo record, so an active overlay has to come off before the records
 * are freed. Lookups move their hit to the front, so list order changes with use. The attachment
 * table is separate and outlives a pack unload.
 */
#include "game/render/world/VisibleSection.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/world/VisibleSectionBytes.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

using namespace trackdata;

namespace {

// Edges count as inside. It serves as a cheap test before the polygon test.
bool VisSecBoxContains(const DrivableBoundary& b, float x, float y)
{
    return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
}

// Projects the point onto the segment and clamps to its ends. For (13, 4) and the segment (0, 0)
// to (10, 0), t is 1.3, clamped to 1, so the closest point is (10, 0) and the distance 5.
float VisSecSegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = 0.0f;
    // A segment of zero length would divide by zero; t stays 0 and the distance is taken to its
    // first point.
    if (len2 > 0.0f) {
        t = ((px - ax) * dx + (py - ay) * dy) / len2;
        t = std::clamp(t, 0.0f, 1.0f);
    }
    const float cx = ax + t * dx - px, cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

template <class T>
void VisSecMoveToFront(std::vector<T*>& list, size_t i)
{
    // Rotating by one keeps the order of the others: with i = 2, a b c d becomes c a b d. Only
    // pointers move, so the records keep their addresses.
    if (i > 0)
        std::rotate(list.begin(), list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i) + 1);
}

// Packs and overlays share this pair of functions; LoadPackBytes and UnloadPackBytes tell them
// apart by chunk id.
int LoadVisibleSectionChunk(bChunk* chunk) { return VisibleSectionManager::Get().LoadPack(chunk); }
int UnloadVisibleSectionChunk(bChunk* chunk) { return VisibleSectionManager::Get().UnloadPack(chunk); }

bChunkLoader gVisibleSectionPackLoader(kChunkVisibleSectionPack, &LoadVisibleSectionChunk, &UnloadVisibleSectionChunk);
bChunkLoader gSectionOverlayLoader(kChunkSectionOverlay, &LoadVisibleSectionChunk, &UnloadVisibleSectionChunk);

} // namespace

VisibleSectionManager::VisibleSectionManager()
    : mUserInfo(new SectionUserInfo*[kSectionNumberCount]()), mSlots(new SectionUserInfo[kSlotCount])
{
    mFreeSlots.reserve(kSlotCount);
    // Filled from the last slot down, because slots are taken from the back: slot 0 is handed out
    // first.
    for (int i = kSlotCount - 1; i >= 0; --i)
        mFreeSlots.push_back(&mSlots[i]);
}

// The boundary marker stays linked in the asset core's model lists for the life of the process:
// at exit those lists may already be gone, so the model is not unlinked here.
VisibleSectionManager::~VisibleSectionManager() = default;

void VisibleSectionManager::CreateBoundaryMarker()
{
    // Repeated calls keep the existing model, so a second pack load makes no second marker.
    if (mBoundaryMarker == nullptr)
        mBoundaryMarker = new eModel(bStringHash("MARKER_BOUNDARY"));
}

void VisibleSectionManager::ReleaseBoundaryMarker()
{
    delete mBoundaryMarker;
    // Cleared so that a later CreateBoundaryMarker makes a new model and a second release does
    // nothing.
    mBoundaryMarker = nullptr;
}

VisibleSectionManager& VisibleSectionManager::Get()
{
    static VisibleSectionManager manager;
    return manager;
}

void VisibleSectionManager::Reset()
{
    // The overlay comes off first: its undo edits records that UnloadContents frees, and
    // mActiveOverlay points into mOverlays.
    RemoveOverlay();
    UnloadContents();
    mOverlays.clear();
    mActiveOverlayCount = 0;
    for (int i = 0; i < kSectionNumberCount; ++i)
        mUserInfo[i] = nullptr;
    mFreeSlots.clear();
    for (int i = kSlotCount - 1; i >= 0; --i) {
        // Slots are blanked in place. What their words pointed to is not freed here, and pointers
        // handed out earlier now see an empty slot.
        mSlots[i] = SectionUserInfo{};
        mFreeSlots.push_back(&mSlots[i]);
    }
    mSlotsInUse = 0;
    mLodOffset = kDefaultLodOffset;
    ReleaseBoundaryMarker();
}

// ---- geometry ----

bool VisibleSectionManager::PointInPolygon(const float* points, int count, int stride, float x, float y)
{
    // Even-odd rule: each edge crossed to the right of the point flips the answer, so an odd
    // number of crossings means inside. `stride` is the number of floats per vertex, 2 for
    // boundaries and 4 for layer triangles.
    bool inside = false;
    if (count <= 0)
        return false;
    // Starting from the last vertex makes the first edge the one that closes the polygon.
    const float* prev = points + size_t(count - 1) * size_t(stride);
    for (int i = 0; i < count; ++i) {
        const float* cur = points + size_t(i) * size_t(stride);
        const float x0 = prev[0], y0 = prev[1], x1 = cur[0], y1 = cur[1];
        // One end of the edge is included and the other is not, so a vertex shared by two edges is
        // not counted twice. A horizontal edge meets neither case, which keeps y1 - y0 from being
        // zero in the division.
        if ((y0 <= y && y < y1) || (y1 <= y && y < y0)) {
            const float ix = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
            if (x < ix)
                inside = !inside;
        }
        prev = cur;
    }
    return inside;
}

float VisibleSectionManager::DistanceToBoundary(const DrivableBoundary& b, float x, float y, float cap)
{
    // Outside the box grown by `cap`, no polygon point can be nearer than `cap`, so the edges need
    // no test. With minX 100 and cap 10, x = 85 returns 10 at once.
    if (x < b.minX - cap || x > b.maxX + cap || y < b.minY - cap || y > b.maxY + cap)
        return cap;
    const int n = b.PointCount();
    if (VisSecBoxContains(b, x, y) && PointInPolygon(b.points.data(), n, 2, x, y))
        return 0.0f;
    // Starting at `cap` limits the result to it; a boundary without points returns `cap` too.
    float best = cap;
    for (int i = 0; i < n; ++i) {
        // The modulo joins the last point to the first.
        const int j = (i + 1) % n;
        const float d = VisSecSegmentDistance(x, y, b.points[2 * i], b.points[2 * i + 1], b.points[2 * j],
                                              b.points[2 * j + 1]);
        best = std::min(best, d);
    }
    return best;
}

// Searches the regular list alone. With that list empty it returns null and sets the distance to
// 9999999.
const DrivableBoundary* VisibleSectionManager::FindBoundary(float x, float y, float* distance)
{
    float best = 9999999.0f;
    const DrivableBoundary* candidate = nullptr;
    for (size_t i = 0; i < mRegular.size(); ++i) {
        DrivableBoundary* b = mRegular[i];
        if (VisSecBoxContains(*b, x, y) && PointInPolygon(b->points.data(), b->PointCount(), 2, x, y)) {
            // The loop index is not used again after this reordering, and `b` was read before it.
            VisSecMoveToFront(mRegular, i);
            if (distance != nullptr)
                *distance = 0.0f;
            return b;
        }
        // The best distance so far serves as the cap, so farther boundaries are mostly turned away
        // by their box alone.
        const float d = DistanceToBoundary(*b, x, y, best);
        // The first boundary is taken even when its distance equals the starting cap, so a
        // non-empty list yields a candidate. On a tie the earlier one stays.
        if (candidate == nullptr || d < best) {
            best = d;
            candidate = b;
        }
    }
    if (distance != nullptr)
        *distance = best;
    return candidate;
}

const DrivableBoundary* VisibleSectionManager::FindBoundaryNear(float x, float y)
{
    float d = 0.0f;
    const DrivableBoundary* b = FindBoundary(x, y, &d);
    return (b != nullptr && d < kNearDistance) ? b : nullptr;
}

const DrivableBoundary* VisibleSectionManager::FindBoundaryBySection(int number) const
{
    // Regular boundaries come first, so they win over a match in the other list. A layered
    // boundary also answers for its two layer sections.
    for (const std::vector<DrivableBoundary*>* list : {&mRegular, &mOther})
        for (const DrivableBoundary* b : *list)
            if (b->sectionNumber == number || b->layerSectionA == number || b->layerSectionB == number)
                return b;
    return nullptr;
}

VisibleSection* VisibleSectionManager::FindVisibleSection(int number)
{
    for (size_t i = 0; i < mVisible.size(); ++i) {
        if (mVisible[i]->number == number) {
            // The pointer is taken before the move, since position i holds another record
            // afterwards.
            VisibleSection* r = mVisible[i];
            VisSecMoveToFront(mVisible, i);
            return r;
        }
    }
    return nullptr;
}

// Picks the level by the highest layer triangle that covers (x, y) and lies strictly below z. With
// surfaces at 2 and 5, z = 7 picks the one at 5 and z = 4 the one at 2.
int VisibleSectionManager::SectionAtLayer(const DrivableBoundary& b, float x, float y, float z) const
{
    // Also a floor: a surface at or below -999 is not chosen.
    float bestHeight = -999.0f;
    const LayerTriangle* best = nullptr;
    for (const LayerTriangle& t : mLayers) {
        // The test is made in the ground plane; stride 4 steps over each vertex's z and fourth
        // float.
        if (!PointInPolygon(&t.vertex[0][0], 3, 4, x, y))
            continue;
        const float* a = t.vertex[0];
        const float e1[3] = {t.vertex[1][0] - a[0], t.vertex[1][1] - a[1], t.vertex[1][2] - a[2]};
        const float e2[3] = {t.vertex[2][0] - a[0], t.vertex[2][1] - a[1], t.vertex[2][2] - a[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no normal, and dividing by its length would fail.
        if (len <= 0.0f)
            continue;
        n[0] /= len, n[1] /= len, n[2] /= len;
        if (n[2] == 0.0f) // a vertical triangle has no height at a point
            continue;
        // Solves the plane equation for z at (x, y). For a flat triangle at height 5 the normal is
        // (0, 0, 1) or its opposite, and both give 5.
        const float h = -(n[0] * x + n[1] * y - (n[0] * a[0] + n[1] * a[1] + n[2] * a[2])) / n[2];
        if (h < z && h > bestHeight) {
            bestHeight = h;
            best = &t;
        }
    }
    if (best != nullptr) {
        if (best->layerId == b.layerIdA)
            return b.layerSectionA;
        if (best->layerId == b.layerIdB)
            return b.layerSectionB;
    }
    // Used when no triangle lies below the point or its layer id matches neither of the boundary's
    // two.
    return b.sectionNumber;
}

VisibleSection* VisibleSectionManager::FindSectionAt(float x, float y, float z)
{
    float d = 0.0f;
    const DrivableBoundary* b = FindBoundary(x, y, &d);
    // A point slightly outside still counts, up to and including kNearDistance, which bridges
    // narrow gaps between polygons.
    if (b == nullptr || d > kNearDistance)
        return nullptr;
    // Layer section 0 means no layers, so z plays no part there. The result may still be null when
    // the number has no visible-section record.
    const int number = b->layerSectionA != 0 ? SectionAtLayer(*b, x, y, z) : b->sectionNumber;
    return FindVisibleSection(number);
}

// ---- overlays ----

void VisibleSectionManager::SortList(VisibleSection& r)
{
    // Bubble sort, ascending, over the used entries only. The -1 entries behind them must stay
    // out, or they would sort to the front.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < r.count; ++i) {
            if (r.list[size_t(i)] > r.list[size_t(i) + 1]) {
                std::swap(r.list[size_t(i)], r.list[size_t(i) + 1]);
                swapped = true;
            }
        }
    }
}

// Applies the entries in order and, when `undo` is given, records the opposite of each. Undoing is
// the same call with the recorded entries and a null `undo`. Returns false if a change was refused
// because the record was full.
bool VisibleSectionManager::ApplyOverlay(const std::vector<SectionOverlayEntry>& entries, UndoRecord* undo)
{
    bool complete = true;
    for (const SectionOverlayEntry& e : entries) {
        VisibleSection* r = FindVisibleSection(e.visibleSection);
        if (r == nullptr)
            continue;
        const auto used = r->list.begin() + r->count;
        const auto at = std::find(r->list.begin(), used, e.section);
        const bool present = at != used;
        // Adding a section already listed or removing an absent one is skipped and not recorded;
        // otherwise undoing would remove an entry the list had before the overlay.
        if (e.add ? present : (r->count == 0 || !present))
            continue;
        // Every change is undoable: with the undo record full the change is refused.
        if (undo != nullptr && undo->entries.size() >= size_t(kUndoCapacity)) {
            if (complete)
                Message("VisibleSectionOverlay: the undo record is full (%d entries); later changes are refused\n",
                        kUndoCapacity);
            complete = false;
            continue;
        }
        if (e.add) {
            // The list never grows beyond the capacity read from the pack; with a full list the
            // section is not added.
            if (r->count < int(r->capacity)) {
                r->list[size_t(r->count)] = e.section;
                ++r->count;
                if (r->count > int(r->highestCount))
                    r->highestCount = uint16_t(r->count);
            }
        } else {
            // Closes the gap and marks the freed place: removing 5 from 3 5 9 leaves 3 9 -1 with
            // count 2.
            std::move(at + 1, used, at);
            --r->count;
            r->list[size_t(r->count)] = -1;
        }
        SortList(*r);
        if (undo != nullptr)
            undo->entries.push_back(SectionOverlayEntry{!e.add, e.visibleSection, e.section});
    }
    return complete;
}

void VisibleSectionManager::ActivateOverlay(const char* name)
{
    if (name == nullptr)
        return;
    SectionOverlay* overlay = nullptr;
    // Names match without regard to case, and the first one loaded wins.
    for (auto& o : mOverlays)
        if (strcasecmp(o->name, name) == 0) {
            overlay = o.get();
            break;
        }
    // An unknown name leaves the current overlay in place, and activating the active one again
    // does nothing, not even a restart.
    if (overlay == nullptr || overlay == mActiveOverlay)
        return;
    // The old overlay is undone first so that the new one, and its undo record, start from the
    // lists without an overlay.
    if (mActiveOverlay != nullptr) {
        --mActiveOverlayCount;
        if (mUndo)
            ApplyOverlay(mUndo->entries, nullptr);
        mUndo.reset();
        mActiveOverlay = nullptr;
    }
    ++mActiveOverlayCount;
    mActiveOverlay = overlay;
    mUndo = std::make_unique<UndoRecord>();
    mUndo->entries.reserve(64);
    ApplyOverlay(overlay->entries, mUndo.get());
    // Called last, when the lists already hold the new overlay's changes.
    if (sChoiceRestart != nullptr)
        sChoiceRestart();
}

void VisibleSectionManager::RemoveOverlay()
{
    if (mActiveOverlay == nullptr)
        return;
    --mActiveOverlayCount;
    // Must run while the visible-section records still exist, since the undo finds them by number.
    if (mUndo)
        ApplyOverlay(mUndo->entries, nullptr);
    mUndo.reset();
    mActiveOverlay = nullptr;
}

// ---- attachments ----

SectionUserInfo* VisibleSectionManager::AcquireUserInfo(int number)
{
    if (!IsValidSectionNumber(number)) {
        Message("VisibleSectionManager: section number %d is out of range\n", number);
        return nullptr;
    }
    SectionUserInfo* slot = mUserInfo[number];
    // A slot is taken at the first acquire for a number; later ones share it and only raise the
    // count. Each successful acquire therefore needs its own release.
    if (slot == nullptr) {
        if (mFreeSlots.empty()) {
            Message("VisibleSectionManager: all %d section slots are in use; section %d gets none\n", kSlotCount,
                    number);
            return nullptr;
        }
        slot = mFreeSlots.back();
        mFreeSlots.pop_back();
        *slot = SectionUserInfo{};
        mUserInfo[number] = slot;
        ++mSlotsInUse;
    }
    ++slot->referenceCount;
    return slot;
}

void VisibleSectionManager::ReleaseUserInfo(int number)
{
    if (!IsValidSectionNumber(number))
        return;
    SectionUserInfo* slot = mUserInfo[number];
    if (slot == nullptr)
        return;
    // The last release clears the words without freeing what they point to, so their owners must
    // have done that. After two acquires, the first release leaves the slot in place and the
    // second returns it.
    if (--slot->referenceCount <= 0) {
        *slot = SectionUserInfo{};
        mFreeSlots.push_back(slot);
        mUserInfo[number] = nullptr;
        --mSlotsInUse;
    }
}

// ---- loading ----

bool VisibleSectionManager::ReadBoundaries(const uint8_t* p, size_t n)
{
    // Records follow one another, each 48 bytes plus 8 per point: 4 points take 80 bytes. A false
    // return keeps the boundaries decoded before the bad one.
    size_t at = 0;
    while (at < n) {
        if (n - at < DrivableBoundary::kHeaderBytes) {
            Message("VisibleSectionManager: a drivable boundary is cut short\n");
            return false;
        }
        const uint8_t* r = p + at;
        // The count is a signed byte, so values from 128 up read as negative and are rejected
        // below.
        const int count = int8_t(r[10]);
        const size_t bytes = DrivableBoundary::kHeaderBytes + 8 * size_t(count < 0 ? 0 : count);
        if (count < 0 || n - at < bytes) {
            Message("VisibleSectionManager: a drivable boundary has a bad point count %d\n", count);
            return false;
        }
        auto b = std::make_unique<DrivableBoundary>();
        b->sectionNumber = I16(r + 8);
        b->layerSectionA = I16(r + 12);
        b->layerSectionB = I16(r + 14);
        b->layerIdA = U32(r + 16);
        b->layerIdB = U32(r + 20);
        b->minX = F32(r + 24), b->minY = F32(r + 28), b->maxX = F32(r + 32), b->maxY = F32(r + 36);
        b->points.resize(size_t(count) * 2);
        for (int i = 0; i < 2 * count; ++i)
            b->points[size_t(i)] = F32(r + 48 + 4 * i);
        const int number = b->sectionNumber;
        const bool layersValid = (b->layerSectionA == 0 || IsValidSectionNumber(b->layerSectionA)) &&
                                 (b->layerSectionB == 0 || IsValidSectionNumber(b->layerSectionB));
        // Section number -1 is accepted, as is 0 for a layer. A skipped boundary still advances by
        // its size, so those after it are read.
        if ((number != -1 && !IsValidSectionNumber(number)) || !layersValid) {
            Message("VisibleSectionManager: a drivable boundary names section %d (layers %d, %d); skipped\n", number,
                    b->layerSectionA, b->layerSectionB);
        } else {
            // Regular means a number below 20000 whose last three digits run from 1 to below the
            // LOD offset. With offset 10, 1005 is regular, while 1000, 1010 and 20005 go to the
            // other list.
            const bool regular = number >= 0 && number / 1000 < 20 && number % 1000 >= 1 && number % 1000 < mLodOffset;
            (regular ? mRegular : mOther).push_back(b.get());
            // The store owns the boundary. Moving the unique_ptr does not move the object, so the
            // raw pointer put in the list above stays good.
            mBoundaryStore.push_back(std::move(b));
        }
        at += bytes;
    }
    return true;
}

bool VisibleSectionManager::ReadRecords(const uint8_t* p, size_t n)
{
    size_t at = 0;
    while (at < n) {
        if (n - at < VisibleSection::kHeaderBytes) {
            Message("VisibleSectionManager: a visible-section record is cut short\n");
            return false;
        }
        const uint8_t* r = p + at;
        const uint16_t capacity = U16(r + 16);
        // The step is 4 bytes longer than header and list together: capacity 6 ends its list at
        // byte 32, and the next record starts at 36.
        const size_t bytes = 24 + 2 * size_t(capacity);
        const size_t listBytes = VisibleSection::kHeaderBytes + 2 * size_t(capacity);
        if (n - at < listBytes) {
            Message("VisibleSectionManager: a visible-section record's list leaves its chunk\n");
            return false;
        }
        auto v = std::make_unique<VisibleSection>();
        v->number = I16(r + 12);
        v->highestCount = U16(r + 14);
        v->capacity = capacity;
        v->count = I16(r + 18);
        v->list.resize(capacity);
        bool valid = IsValidSectionNumber(v->number) && v->count >= 0 && v->count <= int(capacity);
        for (int i = 0; i < int(capacity); ++i) {
            v->list[size_t(i)] = I16(r + 20 + 2 * i);
            // Only the used entries must be valid section numbers; those past the count may hold
            // anything.
            if (valid && i < v->count && !IsValidSectionNumber(v->list[size_t(i)]))
                valid = false;
        }
        if (!valid) {
            Message("VisibleSectionManager: visible-section record %d has a bad number, count or entry; skipped\n",
                    v->number);
        } else {
            for (int i = v->count; i < int(capacity); ++i)
                v->list[size_t(i)] = -1;
            // Finds only boundaries already read, so the pack's boundary chunk has to come before
            // its records for this link to be set.
            v->boundary = FindBoundaryBySection(v->number);
            mVisible.push_back(v.get());
            mRecordStore.push_back(std::move(v));
        }
        // The last record may lack the 4 bytes after its list; the minimum then stops exactly at
        // the end.
        at += std::min(bytes, n - at);
    }
    return true;
}

bool VisibleSectionManager::ReadLayers(const uint8_t* chunk, const uint8_t* p, size_t n)
{
    (void)chunk;
    const size_t start = AlignedOffset(p, 0, 16);
    // Replaces the earlier triangles, whereas boundaries and records are added to their lists.
    mLayers.clear();
    if (start >= n)
        return true;
    // Division drops an incomplete triangle at the end.
    const size_t count = (n - start) / LayerTriangle::kBytes;
    mLayers.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = p + start + i * LayerTriangle::kBytes;
        mLayers[i].layerId = U32(r);
        // The first 16 bytes hold the layer id, then come three vertices of 16 bytes each, which
        // makes 64.
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 4; ++c)
                mLayers[i].vertex[v][c] = F32(r + 16 + 16 * v + 4 * c);
    }
    return true;
}

bool VisibleSectionManager::LoadPackBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8)
        return false;
    const uint32_t id = U32(chunk);
    // The size in the header is cut to the bytes really available, so later reads are checked
    // against that.
    const size_t body = std::min<size_t>(U32(chunk + 4), size - 8);
    const uint8_t* data = chunk + 8;
    if (id == kChunkSectionOverlay) {
        if (body < 8 + SectionOverlay::kNameLength + 4) {
            Message("VisibleSectionManager: an overlay chunk is cut short\n");
            return false;
        }
        auto o = std::make_unique<SectionOverlay>();
        std::memcpy(o->name, data + 8, SectionOverlay::kNameLength);
        o->name[SectionOverlay::kNameLength] = 0;
        const int32_t count = I32(data + 48);
        // Entries take 6 bytes after the 52 of header, name and count: a body of 70 has room for
        // 3. Checking the count against this keeps the loop inside the chunk.
        const size_t room = (body - 52) / 6;
        if (count < 0 || size_t(count) > room) {
            Message("VisibleSectionManager: overlay \"%s\" has a bad entry count %d\n", o->name, count);
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + 52 + 6 * size_t(i);
            SectionOverlayEntry entry{e[0] != 0, I16(e + 2), I16(e + 4)};
            if (!IsValidSectionNumber(entry.visibleSection) || !IsValidSectionNumber(entry.section)) {
                Message("VisibleSectionManager: overlay \"%s\" entry %d names a bad section; dropped\n", o->name, i);
                continue;
            }
            o->entries.push_back(entry);
        }
        // The chunk's address is the key by which its unload finds this overlay. Loading does not
        // activate it.
        o->chunk = chunk;
        mOverlays.push_back(std::move(o));
        return true;
    }
    if (id != kChunkVisibleSectionPack)
        return false;
    bool ok = true;
    for (size_t at = 0; at < body;) {
        const uint32_t step = bChunkStep(data, body, at);
        if (step == 0) {
            Message("VisibleSectionManager: a sub-chunk of the pack leaves it\n");
            ok = false;
            break;
        }
        const uint8_t* sub = data + at;
        const uint32_t subId = U32(sub);
        // Limited by the step as well, so a sub-chunk's own size cannot carry the reader past it.
        const size_t subSize = std::min<size_t>(U32(sub + 4), step - 8);
        const uint8_t* payload = sub + 8;
        switch (subId) {
        case kChunkVisibleSectionHeader:
            if (subSize >= 4) {
                mHeader = payload;
                const int32_t lod = I32(payload);
                // Reached before the boundary chunk, this value sorts the boundaries; those
                // already sorted are not moved by a later change.
                if (lod >= 1 && lod <= 999)
                    mLodOffset = lod;
                else
                    Message("VisibleSectionManager: LOD offset %d is out of range; %d kept\n", lod, mLodOffset);
            }
            break;
        // The reader stands before `&& ok` so that it still runs after an earlier sub-chunk has
        // failed.
        case kChunkDrivableBoundaries: ok = ReadBoundaries(payload, subSize) && ok; break;
        case kChunkVisibleSectionRecords: ok = ReadRecords(payload, subSize) && ok; break;
        case kChunkVisibleSectionExtras: mExtraRecords += int(subSize / 76); break;
        case kChunkLayerTriangles: ok = ReadLayers(sub, payload, subSize) && ok; break;
        default: break;
        }
        at += step;
    }
    if (mHeader == nullptr)
        mHeader = data; // the pack is loaded even without its header chunk
    CreateBoundaryMarker();
    // Runs once the new lists are in place, also when part of the pack was rejected.
    if (sChoiceRestart != nullptr)
        sChoiceRestart();
    return ok;
}

// Clears the pointer lists together with the stores that own their objects. The LOD offset, loaded
// overlays and attachments stay. Callers take the active overlay off first.
void VisibleSectionManager::UnloadContents()
{
    mRegular.clear();
    mOther.clear();
    mVisible.clear();
    mBoundaryStore.clear();
    mRecordStore.clear();
    mLayers.clear();
    mExtraRecords = 0;
    mHeader = nullptr;
}

bool VisibleSectionManager::UnloadPackBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8)
        return false;
    const uint32_t id = U32(chunk);
    if (id == kChunkVisibleSectionPack) {
        // The overlay's undo names records that go now: an active overlay is taken off first.
        RemoveOverlay();
        UnloadContents();
        return true;
    }
    if (id == kChunkSectionOverlay) {
        for (size_t i = 0; i < mOverlays.size(); ++i) {
            if (mOverlays[i]->chunk == chunk) {
                // Undone before the erase, which destroys the overlay that mActiveOverlay points
                // to.
                if (mActiveOverlay == mOverlays[i].get())
                    RemoveOverlay();
                mOverlays.erase(mOverlays.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        // An overlay chunk counts as handled even if no overlay came from it, for instance when
        // its load was rejected.
        return true;
    }
    return false;
}

int VisibleSectionManager::LoadPack(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    const uint32_t id = chunk->GetID();
    if (id != kChunkVisibleSectionPack && id != kChunkSectionOverlay)
        return 0;
    // The bytes start at the chunk's own id and size, hence the extra 8. The decode result is not
    // passed on: 1 says the id belongs here, not that all of it was read.
    LoadPackBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()));
    return 1;
}

int VisibleSectionManager::UnloadPack(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    // Must receive the same chunk address as the load did, because overlays are matched by it.
    return UnloadPackBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize())) ? 1 : 0;
}
