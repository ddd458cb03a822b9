/*
 * Turns loaded chunk bytes into three stores (a list of vinyl packs, one placement table and one
 * part table) and holds the transform arithmetic that places a vinyl. RegisterVinylChunkLoaders
 * ties each store to its load and unload callbacks. A pack is checked whole before it is listed;
 * placement lookups go from car to zone or slot and on to a rectangle, remembering the last car,
 * zone and slot asked for. Shapes and both tables keep pointers into chunk memory, which must
 * therefore stay in place until the unload callback has run. FitTransformToRect makes a Transform
 * from a placement rectangle, and PackedTransform keeps one in eight bytes.
 */
#include "game/render/cars/vinyl/VinylData.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/math/bAngle.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/render/cars/CarPartDatabase.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace VinylSystem {

namespace {

// Added to an angle so that bSinRadians yields the cosine.
constexpr float kHalfPi = 1.5707964f;

// Assembled byte by byte, so a record may lie at any alignment and reads as little-endian on any
// host.
uint16_t R16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t R32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float RF(const uint8_t* p)
{
    const uint32_t bits = R32(p);
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&f, &bits, 4);
    return f;
}

// Exchanges the first and third bytes of a stored colour.
void SwapRedBlue(uint8_t* colour) { std::swap(colour[0], colour[2]); }

// The list holds pointers, so a pack keeps its address when the vector grows or another pack is
// erased; results of FindVinylPack rely on that.
std::vector<std::unique_ptr<VinylPack>>& Packs()
{
    static std::vector<std::unique_ptr<VinylPack>> packs;
    return packs;
}

// Walks the children of a container chunk, bounded by its body.
template <typename Fn>
bool ForEachChild(bChunk* container, Fn&& fn)
{
    uint8_t* body = container->GetData();
    const size_t size = container->GetSize();
    for (size_t at = 0; at < size;) {
        // A step of 0 ends the walk as a failure; without this test the loop would never advance.
        const uint32_t step = bChunkStep(body, size, at);
        if (step == 0)
            return false;
        bChunk* child = bChunk::At(body + at);
        // Chunks with the compress-in-place id are stepped over without reaching the callback. A
        // callback that returns false stops the walk, and the caller sees the same false as for a
        // malformed stream.
        if (child->GetID() != BCHUNK_COMPRESS_IN_PLACE_MAGIC && !fn(child))
            return false;
        at += step;
    }
    return true;
}

// The pieces of one shape as found in the stream, before any decoding. The pointers refer to the
// chunk's own bytes, and a null record means the shape lacks that part.
struct RawShape {
    uint8_t* header = nullptr;
    uint8_t* records[8] = {}; // paths, points, fill, outline, shadow, band, offset band, gradient
    uint32_t sizes[8] = {};
};

// Smallest accepted size for each slot of RawShape::records, in the same order. Paths and points
// have 0 here because LoadVinylPack compares their sizes with the counts in the shape header.
constexpr uint32_t kRecordSizes[8] = {0, 0, 4, 12, 16, 16, 20, 40};

// Fills *out only on success. Records must follow the shape header, and when a record type occurs
// twice the later one is kept.
bool ParseShape(bChunk* shapeChunk, RawShape* out)
{
    RawShape s;
    const bool walked = ForEachChild(shapeChunk, [&](bChunk* c) {
        const uint32_t id = c->GetID();
        if (id == kVinylShapeHeaderChunk) {
            if (c->GetSize() < kVinylShapeHeaderSize)
                return false;
            // A further header drops the records gathered so far, so records of two headers are
            // never mixed.
            s = RawShape{};
            s.header = c->GetData();
            return true;
        }
        if (id >= kVinylPathChunk && id <= kVinylGradientChunk) {
            if (s.header == nullptr)
                return false;
            // The slot number is the distance from the path id, so the ids from path to gradient
            // must stay consecutive and in the order of the records array.
            const int slot = int(id - kVinylPathChunk);
            if (c->GetSize() < kRecordSizes[slot])
                return false;
            s.records[slot] = c->GetData();
            s.sizes[slot] = c->GetSize();
        }
        return true;
    });
    if (!walked || s.header == nullptr)
        return false;
    *out = s;
    return true;
}

// Returns false in every case, so a caller can report and refuse in one statement.
bool Fail(const char* why)
{
    char text[160];
    std::snprintf(text, sizeof text, "vinyl pack refused: %s\n", why);
    host::DebugOutput(text);
    return false;
}

} // namespace

// A path entry is four bytes: the index of its first point, then its segment count, both 16-bit.
// The index is not checked here; callers keep it below pathCount.
uint16_t Shape::PathFirst(uint32_t path) const { return R16(paths + size_t(path) * 4); }
uint16_t Shape::PathSegments(uint32_t path) const { return R16(paths + size_t(path) * 4 + 2); }
// A point is two 16-bit coordinates, x before y; the index must be below pointCount.
uint16_t Shape::PointX(uint32_t point) const { return R16(points + size_t(point) * 4); }
uint16_t Shape::PointY(uint32_t point) const { return R16(points + size_t(point) * 4 + 2); }

// Works in stages: collect the children, check every count and path, convert colours, decode
// records, then list the pack. Each refusal comes before the first write to the chunk, so a
// refused chunk keeps its bytes unchanged.
bool LoadVinylPack(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kVinylPackChunk)
        return false;
    const uint8_t* header = nullptr;
    uint32_t tableSlots = 0;
    bool haveTable = false;
    std::vector<RawShape> raw;
    bool ok = true;
    // This text is reported when the walk itself breaks off; the callback replaces it when it
    // refuses a child.
    const char* why = "malformed chunk stream";
    const bool walked = ForEachChild(chunk, [&](bChunk* c) {
        switch (c->GetID()) {
        case kVinylPackHeaderChunk:
            if (c->GetSize() < kVinylPackHeaderSize) {
                why = "short header";
                return ok = false;
            }
            header = c->GetData();
            haveTable = false;
            return true;
        case kVinylShapeTableChunk:
            if (header == nullptr || haveTable) {
                why = header == nullptr ? "shape table before the header" : "second shape table";
                return ok = false;
            }
            haveTable = true;
            // The entries of the shape table are not read; only their number matters, as a limit
            // on the shapes that follow.
            tableSlots = c->GetSize() / 4;
            return true;
        case kVinylShapeChunk: {
            // The required order is header, table, shapes, with no more shapes than the table has
            // slots.
            if (header == nullptr || !haveTable || raw.size() >= tableSlots) {
                why = !haveTable ? "shape before its table" : "more shapes than table slots";
                return ok = false;
            }
            RawShape s;
            if (!ParseShape(c, &s)) {
                why = "unparseable shape";
                return ok = false;
            }
            raw.push_back(s);
            return true;
        }
        default:
            return true;
        }
    });
    if (!walked || !ok)
        return Fail(why);
    if (header == nullptr || !haveTable)
        return Fail("no header or no shape table");
    const uint32_t shapeCount = R32(header + 8);
    // Header count, table slots and parsed shapes must all agree, because the loops below index
    // raw by shapeCount.
    if (tableSlots != shapeCount || raw.size() != shapeCount)
        return Fail("shape count does not match the table");

    auto pack = std::make_unique<VinylPack>();
    pack->key = R32(header + 16);
    pack->aspect = RF(header + 28);
    // The chunk's address is the identity by which UnloadVinylPack finds this pack again.
    pack->chunk = chunk;
    pack->shapes.resize(shapeCount);
    for (uint32_t i = 0; i < shapeCount; ++i) {
        const RawShape& r = raw[i];
        Shape& s = pack->shapes[i];
        s.pathCount = R32(r.header + 0);
        s.pointCount = R32(r.header + 8);
        // An absent table has size 0 and passes when its count is 0; the shape's pointer then
        // stays null.
        if (r.sizes[0] / 4 != s.pathCount || r.sizes[1] / 4 != s.pointCount)
            return Fail("path or point table size does not match its count");
        s.paths = r.records[0];
        s.points = r.records[1];
        for (uint32_t p = 0; p < s.pathCount; ++p) {
            const uint32_t segments = s.PathSegments(p);
            // A path of n segments uses points first to first + 3n, neighbouring segments sharing
            // an end point. With first 0 and 2 segments the last index is 6, so at least 7 points
            // are needed. Paths without segments use no point and are not checked.
            if (segments != 0 && uint64_t(s.PathFirst(p)) + 3ull * segments >= s.pointCount)
                return Fail("a path reaches past the point table");
        }
    }
    // Colours are converted in place once; a chunk that is only being moved keeps them.
    if (!bArenaFlagForPointer(chunk))
        for (const RawShape& r : raw) {
            // Slots 2 to 6 begin with a colour, while a gradient has its two at bytes 8 and 12.
            // Stored bytes 11 22 33 44 become 33 22 11 44, which R32 reads as 0x44112233.
            for (int slot = 2; slot <= 6; ++slot)
                if (r.records[slot] != nullptr)
                    SwapRedBlue(r.records[slot]);
            if (r.records[7] != nullptr) {
                SwapRedBlue(r.records[7] + 8);
                SwapRedBlue(r.records[7] + 12);
            }
        }
    // Must run after the swap above, since it copies the colours out of the same bytes. Paths and
    // points are not copied and are still read from the chunk later.
    for (uint32_t i = 0; i < shapeCount; ++i) {
        const RawShape& r = raw[i];
        Shape& s = pack->shapes[i];
        if (const uint8_t* f = r.records[2]) {
            s.hasFill = true;
            s.fill.colour = R32(f);
        }
        if (const uint8_t* o = r.records[3]) {
            s.hasOutline = true;
            s.outline = OutlineRecord{R32(o), RF(o + 4), R32(o + 8)};
        }
        if (const uint8_t* sh = r.records[4]) {
            s.hasShadow = true;
            s.shadow = ShadowRecord{R32(sh), RF(sh + 4), RF(sh + 8), RF(sh + 12)};
        }
        if (const uint8_t* e = r.records[5]) {
            s.hasEdgeBand = true;
            s.edgeBand = EdgeBandRecord{R32(e), R32(e + 4), RF(e + 8), RF(e + 12)};
        }
        if (const uint8_t* e = r.records[6]) {
            s.hasOffsetEdgeBand = true;
            s.offsetEdgeBand = OffsetEdgeBandRecord{R32(e), RF(e + 4), RF(e + 8), RF(e + 12), RF(e + 16)};
        }
        if (const uint8_t* g = r.records[7]) {
            s.hasGradient = true;
            s.gradient = Gradient::Read(g);
        }
    }
    Packs().push_back(std::move(pack));
    return true;
}

// Destroys the pack, so pointers obtained from FindVinylPack for it end here. Returns false when
// no listed pack came from this chunk, as after a refused load.
bool UnloadVinylPack(bChunk* chunk)
{
    auto& packs = Packs();
    for (auto it = packs.begin(); it != packs.end(); ++it)
        if ((*it)->chunk == chunk) {
            packs.erase(it);
            return true;
        }
    return false;
}

// When several packs share a key, the one loaded first is returned. The pointer is valid until
// that pack is unloaded.
const VinylPack* FindVinylPack(uint32_t key)
{
    for (const auto& p : Packs())
        if (p->key == key)
            return p.get();
    return nullptr;
}

int LoadedVinylPackCount() { return int(Packs().size()); }

// ---- placement table ----

namespace {
// Magic number plus five 32-bit counts: 4 + 5 x 4 = 24 bytes.
constexpr size_t kPlacementHeader = 24;
constexpr size_t kCarSize = 28, kZoneSize = 12, kRectSize = 24, kOrderSize = 4, kSlotSize = 20, kChoiceSize = 8;
} // namespace

PlacementTable& PlacementTable::Get()
{
    static PlacementTable table;
    return table;
}

// Assigning a fresh object resets the remembered lookups along with the data pointer and counts;
// otherwise a new table could be answered from the old one's cache.
void PlacementTable::Clear() { *this = PlacementTable{}; }

// False means only that the chunk id is a different one; refused data still returns true. A wrong
// magic leaves the current table in use, whereas a wrong size or a bad index leaves no table at
// all.
bool PlacementTable::Load(const uint8_t* data, size_t size, uint32_t id)
{
    if (id != kPlacementTableChunk)
        return false;
    if (data == nullptr || size < kPlacementHeader || R32(data) != kPlacementTableMagic) {
        host::DebugOutput("vinyl placement table: wrong magic; the loaded table stays in use\n");
        return true;
    }
    Clear();
    // Kept in 64 bits so that the products below cannot wrap: 0x40000000 zones of 12 bytes would
    // come to 0 in 32 bits and could pass the size test.
    const uint64_t cars = R32(data + 4), zones = R32(data + 8), rects = R32(data + 12), slots = R32(data + 16),
                   choices = R32(data + 20);
    // Each rectangle and each choice also has a four-byte entry in an order array. One car, one
    // zone and one rectangle give 24 + 28 + 12 + 28 = 92 bytes.
    const uint64_t end = kPlacementHeader + cars * kCarSize + zones * kZoneSize + rects * (kRectSize + kOrderSize) +
                         slots * kSlotSize + choices * (kChoiceSize + kOrderSize);
    if (end != size) {
        host::DebugOutput("vinyl placement table: its size does not match its counts; no table\n");
        return true;
    }
    mData = data;
    mCars = uint32_t(cars), mZones = uint32_t(zones), mRects = uint32_t(rects), mSlots = uint32_t(slots),
    mChoices = uint32_t(choices);
    // The arrays follow each other without gaps: cars, zones, rectangles, rectangle order, slots,
    // choices, choice order.
    mCarAt = kPlacementHeader;
    mZoneAt = mCarAt + cars * kCarSize;
    mRectAt = mZoneAt + zones * kZoneSize;
    mOrderAt = mRectAt + rects * kRectSize;
    mSlotAt = mOrderAt + rects * kOrderSize;
    mChoiceAt = mSlotAt + slots * kSlotSize;
    mChoiceOrderAt = mChoiceAt + choices * kChoiceSize;
    // Comes after the offsets are set because the Read functions it calls depend on them.
    if (!Validate()) {
        host::DebugOutput("vinyl placement table: an index lies outside its array; no table\n");
        Clear();
    }
    return true;
}

// The lookups index the arrays without further checks and rely on this pass. Ranges are half-open
// and may be empty; first <= end also keeps the unsigned differences taken later from wrapping.
bool PlacementTable::Validate() const
{
    for (uint32_t i = 0; i < mCars; ++i) {
        const Car c = ReadCar(i);
        if (c.firstZone > c.endZone || c.endZone > mZones || c.firstSlot > c.endSlot || c.endSlot > mSlots)
            return false;
    }
    for (uint32_t i = 0; i < mZones; ++i) {
        const Zone z = ReadZone(i);
        if (z.firstRect > z.endRect || z.endRect > mRects)
            return false;
    }
    for (uint32_t i = 0; i < mRects; ++i)
        if (R32(mData + mOrderAt + size_t(i) * 4) >= mRects)
            return false;
    for (uint32_t i = 0; i < mSlots; ++i) {
        const Slot s = ReadSlot(i);
        if (s.firstChoice > s.endChoice || s.endChoice > mChoices)
            return false;
    }
    for (uint32_t i = 0; i < mChoices; ++i)
        if (R32(mData + mChoiceOrderAt + size_t(i) * 4) >= mChoices)
            return false;
    return true;
}

void PlacementTable::Unload() { Clear(); }

PlacementTable::Car PlacementTable::ReadCar(uint32_t i) const
{
    const uint8_t* p = mData + mCarAt + size_t(i) * kCarSize;
    return Car{R32(p), R32(p + 4), R32(p + 8), R32(p + 12), R32(p + 16), RF(p + 20), RF(p + 24)};
}
PlacementTable::Zone PlacementTable::ReadZone(uint32_t i) const
{
    const uint8_t* p = mData + mZoneAt + size_t(i) * kZoneSize;
    return Zone{R32(p), R32(p + 4), R32(p + 8)};
}
PlacementTable::Slot PlacementTable::ReadSlot(uint32_t i) const
{
    const uint8_t* p = mData + mSlotAt + size_t(i) * kSlotSize;
    return Slot{R32(p), R32(p + 4), R32(p + 8), R32(p + 12), R32(p + 16)};
}
// The id goes out separately and may be declined with a null pointer.
PlacementRect PlacementTable::ReadRect(uint32_t i, uint32_t* id) const
{
    const uint8_t* p = mData + mRectAt + size_t(i) * kRectSize;
    if (id != nullptr)
        *id = R32(p);
    return PlacementRect{RF(p + 4), RF(p + 8), RF(p + 12), RF(p + 16), RF(p + 20)};
}

namespace {
// Binary search over [first, end) for an unsigned key read by `keyAt`.
template <typename KeyAt>
bool BinaryFind(uint32_t first, uint32_t end, uint32_t key, KeyAt&& keyAt, uint32_t* index)
{
    // Keys must ascend within the range. For keys 10, 20, 30 and a search for 30, the middle is
    // index 1, the range shrinks to [2, 3) and index 2 matches. Among equal keys any one may be
    // returned, and *index stays untouched on a miss.
    while (first < end) {
        const uint32_t mid = first + (end - first) / 2;
        const uint32_t k = keyAt(mid);
        if (k == key) {
            *index = mid;
            return true;
        }
        if (k < key)
            first = mid + 1;
        else
            end = mid;
    }
    return false;
}
} // namespace

bool PlacementTable::FindCar(uint32_t carKey, Car* out)
{
    if (mData == nullptr)
        return false;
    // Misses are remembered too: mCarValid says that a question was answered, mCarFound what the
    // answer was. Repeated questions about the same car skip the search either way.
    if (!mCarValid || mCarKey != carKey) {
        uint32_t i = 0;
        mCarFound = BinaryFind(0, mCars, carKey, [&](uint32_t n) { return ReadCar(n).key; }, &i);
        if (mCarFound)
            mCar = ReadCar(i);
        mCarValid = true;
        mCarKey = carKey;
    }
    if (mCarFound)
        *out = mCar;
    return mCarFound;
}

bool PlacementTable::FindZone(uint32_t carKey, uint32_t zoneKey, Zone* out)
{
    if (mData == nullptr)
        return false;
    if (!mZoneValid || mZoneCar != carKey || mZoneKey != zoneKey) {
        Car car;
        uint32_t i = 0;
        // Zones are sorted only inside their car's range, so the car has to be found first. If it
        // is not, the second operand is skipped and the unset car is never read.
        mZoneFound = FindCar(carKey, &car) &&
                     BinaryFind(car.firstZone, car.endZone, zoneKey, [&](uint32_t n) { return ReadZone(n).key; }, &i);
        if (mZoneFound)
            mZone = ReadZone(i);
        mZoneValid = true;
        mZoneCar = carKey, mZoneKey = zoneKey;
    }
    if (mZoneFound)
        *out = mZone;
    return mZoneFound;
}

bool PlacementTable::FindSlot(uint32_t carKey, uint32_t slotKey, Slot* out)
{
    if (mData == nullptr)
        return false;
    // The remembered slot belongs to a pair of keys, since the same slot key may occur under
    // several cars.
    if (!mSlotValid || mSlotCar != carKey || mSlotKey != slotKey) {
        Car car;
        uint32_t i = 0;
        mSlotFound = FindCar(carKey, &car) &&
                     BinaryFind(car.firstSlot, car.endSlot, slotKey, [&](uint32_t n) { return ReadSlot(n).key; }, &i);
        if (mSlotFound)
            mSlot = ReadSlot(i);
        mSlotValid = true;
        mSlotCar = carKey, mSlotKey = slotKey;
    }
    if (mSlotFound)
        *out = mSlot;
    return mSlotFound;
}

bool PlacementTable::GetCarScale(uint32_t carKey, float* scaleX, float* scaleY)
{
    Car car;
    // An unknown car, or having no table, gives scale 1 on both axes, so the outputs can be used
    // whatever the return value.
    if (!FindCar(carKey, &car)) {
        *scaleX = 1.0f, *scaleY = 1.0f;
        return false;
    }
    *scaleX = car.scaleX, *scaleY = car.scaleY;
    return true;
}

uint32_t PlacementTable::GetZoneRectCount(uint32_t carKey, uint32_t zoneKey)
{
    Zone z;
    return FindZone(carKey, zoneKey, &z) ? z.endRect - z.firstRect : 0;
}

bool PlacementTable::GetZoneRect(uint32_t carKey, uint32_t zoneKey, uint32_t n, uint32_t* id, PlacementRect* out)
{
    Zone z;
    if (!FindZone(carKey, zoneKey, &z) || n >= z.endRect - z.firstRect)
        return false;
    // n is a rank, not a rectangle index. With firstRect 4 and n 1, entry 5 of the order array is
    // read, and the number found there selects the rectangle.
    const uint32_t index = R32(mData + mOrderAt + size_t(z.firstRect + n) * 4);
    *out = ReadRect(index, id);
    return true;
}

// Resolves in steps: slot, choice record, the slot's zone, then the rectangle with the choice's
// id. The outputs are written only when true is returned.
bool PlacementTable::GetSlotRect(uint32_t carKey, uint32_t slotKey, uint32_t choice, uint32_t* id, uint32_t* value,
                                 PlacementRect* out)
{
    Slot s;
    if (!FindSlot(carKey, slotKey, &s))
        return false;
    // A non-zero default value takes choice 0 and moves the stored choices up by one, so choice 3
    // means stored rank 2. Without a default, choice 3 is stored rank 3.
    if (s.defaultValue != 0) {
        if (choice == 0) {
            *id = 0;
            *value = s.defaultValue;
            *out = PlacementRect{};
            return true;
        }
        --choice;
    }
    if (choice >= s.endChoice - s.firstChoice)
        return false;
    const uint32_t c = R32(mData + mChoiceOrderAt + size_t(s.firstChoice + choice) * 4);
    const uint8_t* rec = mData + mChoiceAt + size_t(c) * kChoiceSize;
    const uint32_t rectId = R32(rec), choiceValue = R32(rec + 4);
    Zone z;
    if (!FindZone(carKey, s.zoneKey, &z))
        return false;
    uint32_t r = 0;
    // This search needs the zone's rectangles sorted by id, which is why their listing order is
    // held in a separate array.
    if (!BinaryFind(z.firstRect, z.endRect, rectId, [&](uint32_t n) { return R32(mData + mRectAt + size_t(n) * kRectSize); },
                    &r))
        return false;
    *id = rectId;
    *value = choiceValue;
    *out = ReadRect(r, nullptr);
    return true;
}

// ---- vinyl part table ----

namespace {
// Rows are eight bytes, a 32-bit key followed by a float aspect, sorted by key.
struct PartTable {
    const uint8_t* data = nullptr;
    uint32_t count = 0;
};
PartTable& Parts()
{
    static PartTable t;
    return t;
}
std::vector<uint32_t>& PartTableWords()
{
    static std::vector<uint32_t> words;
    return words;
}
} // namespace

bool LoadVinylPartTable(const uint8_t* data, size_t size)
{
    // The division drops an incomplete last row. The bytes stay in the caller's memory and are
    // read at each lookup.
    Parts() = PartTable{data, uint32_t(size / 8)};
    // The same sorted rows give the customisations' vinyl indices: the part database searches a
    // word copy of them (the chunk's bytes need not be word-aligned).
    std::vector<uint32_t>& rows = PartTableWords();
    rows.assign(data != nullptr ? size_t(Parts().count) * 2 : 0, 0);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = R32(data + i * 4);
    // The database receives a pointer into the static vector, not the chunk, so the vector must
    // not change while that pointer is registered.
    CarPartDatabase::SetVinylTable(rows.empty() ? nullptr : rows.data(), Parts().count);
    return true;
}

void UnloadVinylPartTable()
{
    Parts() = PartTable{};
    // The database's pointer is withdrawn before the words behind it are cleared.
    CarPartDatabase::SetVinylTable(nullptr, 0);
    PartTableWords().clear();
}

// Falls back to 1, equal height and width, when the key or the whole table is absent.
float FindVinylAspect(uint32_t key)
{
    const PartTable& t = Parts();
    uint32_t i = 0;
    if (t.data != nullptr && BinaryFind(0, t.count, key, [&](uint32_t n) { return R32(t.data + size_t(n) * 8); }, &i))
        return RF(t.data + size_t(i) * 8 + 4);
    return 1.0f;
}

int VinylPartCount() { return int(Parts().count); }

uint32_t VinylPartKeyAt(int index)
{
    const PartTable& t = Parts();
    // The sign is tested before the cast, as a negative index would turn into a large unsigned
    // one. An index out of range gives key 0.
    return t.data != nullptr && index >= 0 && uint32_t(index) < t.count ? R32(t.data + size_t(index) * 8) : 0;
}

// ---- chunk loaders ----

namespace {
int LoadPackChunk(bChunk* c)
{
    LoadVinylPack(c); // a refused pack is reported and left out; the rest of the stream loads
    return 1;
}
int UnloadPackChunk(bChunk* c)
{
    UnloadVinylPack(c);
    return 1;
}
int LoadPlacementChunk(bChunk* c) { return PlacementTable::Get().Load(c->GetData(), c->GetSize(), c->GetID()) ? 1 : 0; }
int UnloadPlacementChunk(bChunk*)
{
    PlacementTable::Get().Unload();
    return 1;
}
int LoadPartTableChunk(bChunk* c) { return LoadVinylPartTable(c->GetData(), c->GetSize()) ? 1 : 0; }
int UnloadPartTableChunk(bChunk*)
{
    UnloadVinylPartTable();
    return 1;
}
} // namespace

void RegisterVinylChunkLoaders()
{
    // Function-local statics are constructed on the first call only, so calling this again
    // registers nothing twice.
    static bChunkLoader packs(kVinylPackChunk, &LoadPackChunk, &UnloadPackChunk);
    static bChunkLoader placements(kPlacementTableChunk, &LoadPlacementChunk, &UnloadPlacementChunk);
    static bChunkLoader parts(kVinylPartTableChunk, &LoadPartTableChunk, &UnloadPartTableChunk);
}

// ---- transforms ----

Transform Transform::FromScaleRotation(float sx, float sy, float tx, float ty, float angle)
{
    // Scales first, then rotates: (a, b) is where the shape's x axis lands and (c, d) its y axis.
    // With sx 2, sy 1 and a quarter turn, the x axis becomes about (0, 2) and the y axis about
    // (-1, 0).
    const float s = bSinRadians(angle), c = bSinRadians(angle + kHalfPi);
    Transform t;
    t.a = c * sx;
    t.b = sx * s;
    t.c = -s * sy;
    t.d = sy * c;
    t.tx = tx, t.ty = ty;
    return t;
}

Transform Transform::ScaledForCar(float sx, float sy) const
{
    Transform t;
    t.a = a * sx, t.b = b * sy, t.c = c * sx, t.d = d * sy;
    // Scaling is about the canvas centre, 0.5, rather than the origin. A tx of 0.5 with sx 0.8
    // gives 0.4 + 0.1 and so stays at 0.5.
    t.tx = tx * sx + (1.0f - sx) / 2.0f;
    t.ty = ty * sy + (1.0f - sy) / 2.0f;
    return t;
}

Transform FitTransformToRect(const PlacementRect& rect, float aspect)
{
    float w = rect.width, h = rect.height;
    // aspect is height over width, and the larger side shrinks so that the shape fits without
    // distortion. In a 4 x 2 rectangle aspect 1 gives 2 x 2, and aspect 0.25 gives 4 x 1.
    if (aspect > h / w)
        w = h / aspect;
    else
        h = w * aspect;
    // Half the cosine and half the sine. With them the translation subtracts half of each axis,
    // which puts the unit square's middle, not its corner, on the rectangle's centre.
    const float C = bSinRadians(rect.angle + kHalfPi) / 2.0f;
    const float S = bSinRadians(rect.angle) / 2.0f;
    return Transform::FromScaleRotation(w, h, rect.centreX - w * C + h * S, rect.centreY - h * C - w * S, rect.angle);
}

// The positions are signed, so the assembled 16-bit values are cast back to int16_t. ToBytes
// writes the same layout.
PackedTransform PackedTransform::FromBytes(const uint8_t b[8])
{
    PackedTransform p;
    p.centreX = int16_t(R16(b));
    p.centreY = int16_t(R16(b + 2));
    p.rotation = b[4], p.scaleX = b[5], p.scaleY = b[6], p.skewAndMode = b[7];
    return p;
}

void PackedTransform::ToBytes(uint8_t b[8]) const
{
    b[0] = uint8_t(uint16_t(centreX)), b[1] = uint8_t(uint16_t(centreX) >> 8);
    b[2] = uint8_t(uint16_t(centreY)), b[3] = uint8_t(uint16_t(centreY) >> 8);
    b[4] = rotation, b[5] = scaleX, b[6] = scaleY, b[7] = skewAndMode;
}

namespace {
int32_t ClampI(int64_t v, int32_t lo, int32_t hi) { return int32_t(std::clamp<int64_t>(v, lo, hi)); }
// Truncation that saturates instead of overflowing (NaN reads as 0).
int64_t Trunc(float v)
{
    if (!(v == v))
        return 0;
    if (v > 1e9f)
        return 1000000000;
    if (v < -1e9f)
        return -1000000000;
    return int64_t(v);
}
constexpr float kByteScale = 1.0f / 255.0f;
constexpr double kAngleToRadians = 9.58738019107841e-5;
} // namespace

// Always produces the absolute form, with the mode bit clear. Out-of-range values are clamped, so
// Unpack returns an approximation of the input.
PackedTransform PackedTransform::Pack(const Transform& t)
{
    PackedTransform p;
    // Stores where the shape's middle lands, measured from the canvas centre in steps of 1/512. A
    // middle at 0.75 becomes 0.25 x 512 = 128; the limits allow middles from -0.5 to just under
    // 1.5.
    p.centreX = int16_t(ClampI(Trunc(float(t.tx - 0.5f + t.a * 0.5f + t.c * 0.5f) * 512.0f), -512, 511));
    p.centreY = int16_t(ClampI(Trunc(float(t.ty - 0.5f + t.b * 0.5f + t.d * 0.5f) * 512.0f), -512, 511));
    // The lengths of the two axes are the scales; dividing by them below leaves pure directions
    // for the angles.
    const float lx = std::sqrt(t.a * t.a + t.b * t.b);
    const float ly = std::sqrt(t.c * t.c + t.d * t.d);
    // lx / (1/255) as lx x 255: dividing by the rounded step would turn a unit length into 254.
    p.scaleX = uint8_t(ClampI(Trunc(lx * 255.0f), 1, 255));
    p.scaleY = uint8_t(ClampI(Trunc(ly * 255.0f), 1, 255));
    const float ax = float(bATan2(t.a / lx, t.b / lx) * kAngleToRadians);
    const float ay = float(bATan2(t.c / ly, t.d / ly) * kAngleToRadians);
    p.rotation = uint8_t(ClampI(Trunc(ax / kRotationStep), 0, 255));
    // Skew is how far the second axis lies beyond a right angle from the first, and a smaller
    // angle is stored as 0. The shift leaves bit 0 free for the mode: skew 5 is stored as 10.
    p.skewAndMode = uint8_t(ClampI(Trunc((ay - (ax + kHalfPi)) / kSkewStep), 0, 127) << 1);
    return p;
}

Transform PackedTransform::Unpack()
{
    // A scale of 0 stands for full scale, and the replacement is written into the object itself,
    // which is why this method is not const.
    if (scaleX == 0)
        scaleX = 255;
    if (scaleY == 0)
        scaleY = 255;
    const float sx = float(scaleX) * kByteScale;
    // In relative mode scaleY counts sixteenths of the x scale, so 16 means equal scales. In
    // absolute mode it counts 1/255 like scaleX.
    const float sy = Relative() ? float(scaleY) * 0.0625f * sx : float(scaleY) * kByteScale;
    const float theta = float(rotation) * kRotationStep;
    // Without skew this is theta plus a quarter turn, which gives the same axes as
    // FromScaleRotation.
    const float phi = float(Skew()) * kSkewStep + theta + kHalfPi;
    Transform t;
    t.a = bSinRadians(theta + kHalfPi) * sx;
    t.b = bSinRadians(theta) * sx;
    t.c = bSinRadians(phi + kHalfPi) * sy;
    t.d = bSinRadians(phi) * sy;
    // Undoes the centring of Pack: from the stored middle back to the corner, by taking off half
    // of both axes.
    t.tx = float(centreX) * 0.001953125f + 0.5f - t.a / 2.0f - t.c / 2.0f;
    t.ty = float(centreY) * 0.001953125f + 0.5f - t.b / 2.0f - t.d / 2.0f;
    return t;
}

// Stops at the same limits as Pack, while Rotate wraps: 250 + 10 becomes 4.
void PackedTransform::MoveX(int step) { centreX = int16_t(std::clamp(centreX + step, -512, 511)); }
void PackedTransform::MoveY(int step) { centreY = int16_t(std::clamp(centreY + step, -512, 511)); }
void PackedTransform::Rotate(int step) { rotation = uint8_t((int(rotation) + step) & 0xFF); }

void PackedTransform::SkewBy(int step)
{
    uint8_t s = uint8_t(int(Skew()) + step);
    if (s > 127)
        s = 127;
    SetSkew(s);
}

void PackedTransform::MakeAbsolute()
{
    if (!Relative())
        return;
    const float sx = float(scaleX) * kByteScale;
    // Turns the ratio into a scale of its own. With scaleX 100 and scaleY 17 the height is 17/16 x
    // 100 = 106.25, stored as 106. The mode bit is cleared last, once both bytes hold absolute
    // values.
    const float sy = float(scaleY) * 0.0625f * sx;
    scaleX = uint8_t(ClampI(Trunc(sx * 255.0f), 1, 255));
    scaleY = uint8_t(ClampI(Trunc(sy * 255.0f), 1, 255));
    skewAndMode &= uint8_t(~1u);
}

void PackedTransform::ScaleByte(bool horizontal, int step)
{
    // In relative mode a change of scaleX would alter the height too, so the two scales are
    // separated first.
    MakeAbsolute();
    // Within 32 steps of rotation 64 or 192 the shape lies on its side, and its own y axis runs
    // across the canvas. At rotation 64 a horizontal step therefore changes scaleY.
    const bool turned = (rotation >= 32 && rotation < 96) || (rotation >= 160 && rotation < 224);
    uint8_t& target = (horizontal != turned) ? scaleX : scaleY;
    // The lower limit is 1 because Unpack would read 0 as full scale.
    target = uint8_t(std::clamp(int(target) + step, 1, 255));
}

void PackedTransform::ScaleHorizontal(int step) { ScaleByte(true, step); }
void PackedTransform::ScaleVertical(int step) { ScaleByte(false, step); }

void PackedTransform::ScaleUniform(int step)
{
    if (!Relative()) {
        // Switches to the ratio form, so that the step below changes scaleX alone and the height
        // follows. Scales 200 and 130 give 130 / 200 x 16 = 10.4, stored as 10. A scaleX of 0
        // counts as 255, as in Unpack.
        const float ratio = (float(scaleY) / 255.0f) / (float(scaleX == 0 ? 255 : scaleX) / 255.0f) * 16.0f;
        scaleY = uint8_t(ClampI(Trunc(float(ratio)), 1, 255));
        skewAndMode |= 1u;
    }
    const int next = int(scaleX) + step;
    // A step that would leave 1 to 255 is dropped whole, not shortened: 250 + 10 leaves 250.
    if (next >= 1 && next <= 255)
        scaleX = uint8_t(next);
}

} // namespace VinylSystem
