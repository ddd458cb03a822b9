/*
 * Lays, ages, sorts and looks up ground patches, and holds a few small tables beside them. Add
 * builds a patch from its attribute record and puts it in the live list; a patch that names a
 * surface also goes into four sorted extent vectors. UpdateAll ages the patches, drops expired
 * ones and re-sorts the list, whose order decides both which patch is evicted first and which one
 * wins when Find meets an overlap. Remove takes a patch out of the list and the vectors before
 * deleting it, so these must change together.
 */
#include "game/world/DynamicSurface.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/math/bRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Owns the patches: Add allocates them and Remove deletes them. New ones go to the back and stay
// there until UpdateAll sorts them in.
std::vector<DynamicSurface*> gLive;
// Extent index of the indexed patches: minimum x and z ascending, maximum x and z descending.
using Extent = std::vector<std::pair<float, DynamicSurface*>>;
Extent gMinX, gMinZ, gMaxX, gMaxZ;

// Quaternion product with w as the scalar part. The order matters: under the usual convention the
// result turns by b first and then by a.
bVector4 Multiply(const bVector4& a, const bVector4& b)
{
    return bVector4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                    a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The shortest-arc rotation taking direction a to direction b.
bVector4 RotationBetween(const bVector3& a, const bVector3& b)
{
    const float d = a.x * b.x + a.y * b.y + a.z * b.z;
    const bVector3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (d > 0.99999f)
        return bVector4{0, 0, 0, 1};
    if (d < -0.99999f) {
        // Opposite directions: a half turn about an axis across a (the cross product vanishes).
        bVector3 axis = std::fabs(a.x) < 0.9f ? bVector3{0, -a.z, a.y} : bVector3{a.z, 0, -a.x};
        const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        return bVector4{axis.x / n, axis.y / n, axis.z / n, 0.0f};
    }
    // Half-angle form without trigonometry: for perpendicular unit vectors d is 0, s is 1.414 and
    // w is 0.707, a 90 degree turn. The two early returns keep s away from zero and skip needless
    // work for equal directions.
    const float s = std::sqrt(2.0f * (1.0f + d));
    return bVector4{c.x / s, c.y / s, c.z / s, s * 0.5f};
}

// The direction given must be the one the vector is already sorted in, or the binary search is
// meaningless. Equal keys go behind those present: 7 put into the descending 9, 7, 3 lands just
// before 3.
void InsertUpper(Extent& v, float key, DynamicSurface* p, bool ascending)
{
    auto at = ascending ? std::upper_bound(v.begin(), v.end(), key, [](float k, const auto& e) { return k < e.first; })
                        : std::upper_bound(v.begin(), v.end(), key, [](float k, const auto& e) { return k > e.first; });
    v.insert(at, {key, p});
}

// Matches by pointer rather than by key, and remove_if keeps the survivors in order, so the vector
// stays sorted.
void Erase(Extent& v, DynamicSurface* p)
{
    v.erase(std::remove_if(v.begin(), v.end(), [p](const auto& e) { return e.second == p; }), v.end());
}

} // namespace

float DynamicSurface::Field(uint32_t offset) const
{
    float v = 0.0f;
    const void* layout = fRecord.GetLayout();
    const Attrib::Collection* c = fRecord.GetCollection();
    // The four bytes must lie wholly inside the layout: offset 52 needs a layout of at least 56
    // bytes. A missing record or a shorter layout reads as 0.
    if (layout != nullptr && c != nullptr && c->GetClass() != nullptr && c->GetClass()->GetLayoutSize() >= offset + 4)
        std::memcpy(&v, static_cast<const uint8_t*>(layout) + offset, 4);
    return v;
}

// Takes the field's bits unchanged through Field, so keys and colours share its bounds check and
// its 0 for missing data.
uint32_t DynamicSurface::Word(uint32_t offset) const
{
    const float f = Field(offset);
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

float DynamicSurface::Curve(float t) const
{
    const float u = 1.0f - t;
    // The curve starts at the first control value and ends at the fourth; at t = 0.5 the weights
    // are 0.125, 0.375, 0.375 and 0.125. It may leave 0..1, which is why callers clamp the result.
    return u * u * u * Field(0) + 3.0f * t * u * u * Field(4) + 3.0f * t * t * u * Field(8) + t * t * t * Field(12);
}

uint32_t DynamicSurface::ColourAt(float t) const
{
    const float a = std::clamp(Curve(t), 0.0f, 1.0f);
    const uint32_t from = Word(DynamicSurfaceRecord::kStartColour), to = Word(DynamicSurfaceRecord::kEndColour);
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const int s = int((from >> (8 * i)) & 0xFF), e = int((to >> (8 * i)) & 0xFF);
        // Each byte is blended by itself in signed arithmetic, so a falling channel works too:
        // from 200 to 100 at a = 0.25 gives 175. Fractions are cut off: 0 to 255 at 0.5 gives 127.
        const int c = int(float(s) + float(e - s) * a);
        out |= uint32_t(c & 0xFF) << (8 * i);
    }
    return out;
}

DynamicSurface::DynamicSurface(const bVector3& point, const bVector3& normal, const Attrib::Instance& record)
    : fRecord(record), fPosition(point)
{
    using namespace DynamicSurfaceRecord;
    fTexture = Word(kTexture);
    const float minimum = Field(kMinLifetime), maximum = Field(kMaxLifetime);
    fLifetime = minimum + (maximum - minimum) * bRandomFloat(1.0f);
    fRemaining = fLifetime;
    const float start = Field(kStartRadius), end = Field(kEndRadius);
    // The blend factor is clamped to 0..1, so the radius never leaves the span from start to end.
    // The larger of the two therefore bounds the patch for life, and its index entries need no
    // update as it grows or shrinks.
    fMaxRadius = std::max(start, end);
    // Bits 1 and 2 tell UpdateAll that radius or colour changes over the lifetime; bit 4 marks a
    // patch that names a surface and so belongs in the index.
    if (std::fabs(start - end) > 0.000001f)
        fFlags |= 1;
    if (Word(kStartColour) != Word(kEndColour))
        fFlags |= 2;
    if (Word(kSurfaceCollection) != 0)
        fFlags |= 4;
    const float angle = bRandomFloat(6.2831855f);
    // A random spin about z, applied before the tilt so that it turns the patch within its own
    // plane.
    const bVector4 turn{0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
    // Reorders the y-up normal into a z-up frame: level ground (0, 1, 0) becomes (0, 0, 1), for
    // which RotationBetween gives no tilt.
    const bVector3 up{normal.z, -normal.x, normal.y};
    fOrientation = Multiply(RotationBetween(bVector3{0, 0, 1}, up), turn);
    fRadius = start + (end - start) * std::clamp(Curve(0.0f), 0.0f, 1.0f);
    fColour = ColourAt(0.0f);
}

void DynamicSurface::Add(const bVector3& point, const bVector3& normal, const Attrib::Instance& record)
{
    // The front patch after a sort has the lowest ordering key and, among equals, the least time
    // left.
    if (int(gLive.size()) >= kMaxLive)
        Remove(gLive.front());
    if (record.GetCollection() == nullptr)
        return;
    auto* patch = new DynamicSurface(point, normal, record);
    if (patch->IsIndexed()) {
        // Indexed with the largest radius: a patch at x = 10 that grows to 3 is entered as 7 and
        // 13 from the start.
        const float r = patch->fMaxRadius;
        InsertUpper(gMinX, point.x - r, patch, true);
        InsertUpper(gMinZ, point.z - r, patch, true);
        InsertUpper(gMaxX, point.x + r, patch, false);
        InsertUpper(gMaxZ, point.z + r, patch, false);
    }
    gLive.push_back(patch);
}

void DynamicSurface::Remove(DynamicSurface* patch)
{
    // The patch must be in the live list, since erasing the end iterator is undefined.
    gLive.erase(std::find(gLive.begin(), gLive.end(), patch));
    if (patch->IsIndexed()) {
        Erase(gMinX, patch);
        Erase(gMinZ, patch);
        Erase(gMaxX, patch);
        Erase(gMaxZ, patch);
    }
    delete patch;
}

void DynamicSurface::UpdateAll(float dt)
{
    for (size_t i = 0; i < gLive.size();) {
        DynamicSurface* p = gLive[i];
        p->fRemaining -= dt;
        // The lifetime test also keeps the divisor below positive.
        if (p->fRemaining <= 0.0f || p->fLifetime <= 0.0f) {
            Remove(p);
            // The next patch has slid into slot i, so the index must not advance.
            continue;
        }
        // Age as a fraction of the lifetime: 4 seconds left of 10 gives 0.6.
        const float t = 1.0f - p->fRemaining / p->fLifetime;
        if ((p->fFlags & 1) != 0) {
            const float start = p->Field(DynamicSurfaceRecord::kStartRadius);
            const float end = p->Field(DynamicSurfaceRecord::kEndRadius);
            p->fRadius = start + (end - start) * std::clamp(p->Curve(t), 0.0f, 1.0f);
        }
        if ((p->fFlags & 2) != 0)
            p->fColour = p->ColourAt(t);
        // Keep the list ordered by ordering key, then remaining time.
        size_t j = i;
        // One insertion-sort step: the patches before i are already aged and sorted, so times
        // compare like with like. With equal ordering keys, 3 seconds arriving after 5 and 8 moves
        // both up and takes the front; full ties keep their order.
        while (j > 0) {
            const DynamicSurface* q = gLive[j - 1];
            if (q->fOrderingKey > p->fOrderingKey ||
                (q->fOrderingKey == p->fOrderingKey && q->fRemaining > p->fRemaining)) {
                gLive[j] = gLive[j - 1];
                --j;
            } else {
                break;
            }
        }
        gLive[j] = p;
        ++i;
    }
}

DynamicSurface* DynamicSurface::Find(const bVector3& point)
{
    // Each run is the leading part of one vector that passes that side's test; the sort order lets
    // the scan stop at the first failure.
    size_t runs[4] = {0, 0, 0, 0};
    while (runs[0] < gMinX.size() && gMinX[runs[0]].first <= point.x)
        ++runs[0];
    while (runs[1] < gMinZ.size() && gMinZ[runs[1]].first <= point.z)
        ++runs[1];
    while (runs[2] < gMaxX.size() && gMaxX[runs[2]].first >= point.x)
        ++runs[2];
    while (runs[3] < gMaxZ.size() && gMaxZ[runs[3]].first >= point.z)
        ++runs[3];
    // An empty run means no patch can pass all four tests. Leaving here is harmless because no
    // mark has been raised yet.
    if (runs[0] == 0 || runs[1] == 0 || runs[2] == 0 || runs[3] == 0)
        return nullptr;
    const Extent* vectors[4] = {&gMinX, &gMinZ, &gMaxX, &gMaxZ};
    for (int v = 0; v < 4; ++v)
        for (size_t i = 0; i < runs[v]; ++i)
            ++(*vectors[v])[i].second->fQueryMark;
    DynamicSurface* match = nullptr;
    for (DynamicSurface* p : gLive) {
        // Four marks mean the point is inside the patch's square; unindexed patches stay at 0. The
        // loop must visit the whole list, without stopping at a match, so that each mark is back
        // at 0 for the next query.
        const bool marked = p->fQueryMark == 4;
        p->fQueryMark = 0;
        if (!marked || !(p->fPosition.y - 0.5f < point.y && point.y < p->fPosition.y + 2.5f))
            continue;
        const float dx = point.x - p->fPosition.x, dz = point.z - p->fPosition.z;
        // The square used the largest radius, so the distance is tested against the present one.
        // Later matches replace earlier ones.
        if (std::sqrt(dx * dx + dz * dz) < p->fRadius)
            match = p;
    }
    return match;
}

bool DynamicSurface::GetSurfaceAt(const bVector3& point, Attrib::Instance* out)
{
    const DynamicSurface* p = Find(point);
    if (p == nullptr)
        return false;
    if (out != nullptr) {
        const Attrib::Class* cls = Attrib::Database::Get() != nullptr
                                       ? Attrib::Database::Get()->GetClass(p->Word(DynamicSurfaceRecord::kSurfaceClass))
                                       : nullptr;
        // True only says that a patch is there: if its class or collection cannot be found, the
        // caller's accessor is left with a null collection.
        out->SetCollection(cls != nullptr ? cls->GetCollection(p->Word(DynamicSurfaceRecord::kSurfaceCollection)) : nullptr);
    }
    return true;
}

void DynamicSurface::RemoveAll()
{
    while (!gLive.empty())
        Remove(gLive.back());
}

int DynamicSurface::LiveCount() { return int(gLive.size()); }

DynamicSurface* DynamicSurface::First() { return gLive.empty() ? nullptr : gLive.front(); }

// Searches from the front on each step. Fetch the successor before removing a patch, since Remove
// deletes it.
DynamicSurface* DynamicSurface::Next() const
{
    auto it = std::find(gLive.begin(), gLive.end(), this);
    return it == gLive.end() || it + 1 == gLive.end() ? nullptr : *(it + 1);
}

// ---- the surface-effect trigger table ----

namespace SurfaceEffectTriggers {
namespace {
const uint8_t* gTable = nullptr;
uint32_t gCount = 0;
} // namespace

int Load(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kChunkId)
        return 0;
    const uint8_t* payload = chunk->GetAlignedData();
    // Alignment padding before the records does not count: a size of 200 with 8 bytes skipped
    // leaves 192, which is two records. A partial record at the end is dropped.
    const uint64_t skip = uint64_t(payload - chunk->GetData());
    const uint64_t size = chunk->GetSize();
    // Points into the chunk without copying, so the table is valid only while the chunk's memory
    // is.
    gTable = payload;
    gCount = skip <= size ? uint32_t((size - skip) / kRecordSize) : 0;
    return 1;
}

int Unload(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kChunkId)
        return 0;
    gTable = nullptr;
    gCount = 0;
    return 1;
}

// The static local is built on the first call only, so repeated calls do not add another loader.
void RegisterChunkLoader() { static bChunkLoader loader("BCHUNK_SURFACE_EFFECT_TRIGGER", &Load, &Unload); }

const uint8_t* Table() { return gCount != 0 ? gTable : nullptr; }
uint32_t Count() { return gCount; }
} // namespace SurfaceEffectTriggers

// ---- small tables ----

namespace DamageZoneNames {
namespace {
Entry gEntries[10];
const char* const kNames[10] = {"DZ_FRONT",  "DZ_REAR",   "DZ_LEFT",  "DZ_RIGHT", "DZ_LFRONT",
                                "DZ_RFRONT", "DZ_LREAR",  "DZ_RREAR", "DZ_TOP",   "DZ_BOTTOM"};
// Fills the table during static initialisation; calling Init again just writes the same entries.
[[maybe_unused]] const bool gFilled = (Init(), true);
} // namespace

void Init()
{
    for (int i = 0; i < 10; ++i)
        gEntries[i] = Entry{Attrib::StringToKey(kNames[i]), kNames[i]};
}

const Entry* Get(int index) { return index >= 0 && index < 10 ? &gEntries[index] : nullptr; }
} // namespace DamageZoneNames

namespace DamageLevelKeys {
namespace {
constexpr uint32_t kA[7] = {0x5E6906CD, 0xD26DA825, 0xC2E881EF, 0x69F4A3BA, 0x72F7C774, 0x79C5AA6A, 0x95D2A082};
constexpr uint32_t kB[7] = {0x4867478B, 0xC6C065C5, 0x5B5EEF00, 0xA0021482, 0x8F96F68B, 0x5BD74B1B, 0x89B3FB50};
} // namespace
uint32_t GetA(int level) { return level >= 0 && level < 7 ? kA[level] : 0; }
uint32_t GetB(int level) { return level >= 0 && level < 7 ? kB[level] : 0; }
} // namespace DamageLevelKeys

namespace WorldTime {
int GetTimeOfDay() { return 0; }
const char* GetSuffix(int index)
{
    if (index == 0)
        return "";
    if (index == 1)
        return "_Sunset";
    return "THIS_IS_NOT_A_TIME_OF_DAY_SUFFIX";
}
bool IsConsolePlatform(const char* name)
{
    // The null test must come first, because strcasecmp needs a real string.
    return name != nullptr && (strcasecmp(name, "PSX2") == 0 || strcasecmp(name, "XBOX") == 0);
}
} // namespace WorldTime
