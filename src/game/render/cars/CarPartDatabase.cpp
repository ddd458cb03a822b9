/*
 * Decodes car type, slot template and part pack chunks into one process-wide state and answers
 * lookups on it. The chunk loaders feed LoadChunk and UnloadChunk; a part pack becomes a Pack with
 * its own tables and search indexes, and the newest one becomes current. Accessors that take an
 * index read the current pack, while FindPart walks the packs in load order, guided by the slot's
 * search list of car types. The kit and collection lookups build on FindPart: they form a name,
 * hash it to a part key, search for it and then adjust the copy they got. FindPart's result lives
 * in one per-thread record, so callers copy it before searching again.
 */
#include "game/render/cars/CarPartDatabase.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarSlotNames.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

// Copied with memcpy because a table inside a chunk need not start at a multiple of four; the
// bytes are taken in the host's byte order.
uint32_t R32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t R16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Report(const char* text) { host::DebugOutput((std::string("car part database: ") + text + "\n").c_str()); }

// A string field of a record: at most `size` bytes, cut at the first NUL.
void CopyName(char* out, const uint8_t* at, size_t size)
{
    // `out` needs room for size + 1 characters: a field filled to its last byte has no NUL of its
    // own, and the terminator then lands at out[size].
    size_t n = 0;
    while (n < size && at[n] != 0)
        ++n;
    std::memcpy(out, at, n);
    out[n] = '\0';
}

// The tables are decoded copies, so `chunk` serves to recognise the pack at unload. Attribute list
// and car type indices in a record refer to this pack's own tables and mean nothing in another
// pack. The model tables keep pointers into `strings`, so that vector must not be resized or
// replaced once LoadPack has set them.
struct Pack {
    const bChunk* chunk = nullptr;
    uint32_t chunkBytes = 0;
    uint32_t basePartIndex = 0;
    std::vector<char> strings;
    std::vector<int16_t> lists;
    std::vector<CarPartAttribute> attributes;
    std::vector<CarPartModelTable> modelTables;
    std::vector<uint32_t> carTypeKeys;
    std::vector<CarPart> parts;
    // Per part, decoded once at load: the "PARTID_UPGRADE_GROUP" group and level (group -1 without
    // the attribute), and the records' search keys ordered by (car type, group, part key, index).
    std::vector<int32_t> groups;
    // Values 0 to 31, parallel to `parts`; 0 also stands for a part without the attribute.
    std::vector<int32_t> levels;
    struct SearchKey {
        uint64_t typeGroup; // car type in the high word, the group (offset to unsigned) in the low
        uint32_t partKey;
        uint32_t record;
        static uint64_t TypeGroup(int type, int32_t group)
        {
            // Flipping the sign bit makes signed groups sort correctly as unsigned numbers: group
            // -1 becomes 0x7FFFFFFF and group 0 becomes 0x80000000. Type 2 with group 3 gives
            // 0x0000000280000003.
            return uint64_t(uint32_t(type)) << 32 | (uint32_t(group) ^ 0x80000000u);
        }
        bool operator<(const SearchKey& o) const
        {
            if (typeGroup != o.typeGroup)
                return typeGroup < o.typeGroup;
            if (partKey != o.partKey)
                return partKey < o.partKey;
            // The record index comes last so that equal keys stand in record order, which
            // NextInPack relies on to return the lowest matching record; std::sort alone does not
            // keep equal elements in order.
            return record < o.record;
        }
    };
    std::vector<SearchKey> byKey;
    // The first byKey position of each (car type, group, part key), found by hashing them: slots
    // of position + 1 (0 empty), a power of two at least twice the count of distinct keys.
    std::vector<uint32_t> keyRuns;
    // Takes the upper half of the 64-bit product, where the multiplication has mixed in the lower
    // input bits. Building and searching must use the same function, or present keys would be
    // missed.
    static uint32_t RunHash(uint64_t typeGroup, uint32_t partKey)
    {
        uint64_t h = (typeGroup ^ (uint64_t(partKey) << 17) ^ partKey) * 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32);
    }
    // Needs byKey already sorted, since a run is recognised by comparing neighbours. The slot
    // count doubles from 16 until at least half the slots stay empty: 8 runs fit in 16 slots, 9
    // runs need 32.
    void IndexKeyRuns()
    {
        size_t runs = 0;
        for (size_t i = 0; i < byKey.size(); ++i)
            runs += i == 0 || byKey[i].typeGroup != byKey[i - 1].typeGroup || byKey[i].partKey != byKey[i - 1].partKey;
        size_t slots = 16;
        while (slots < runs * 2)
            slots *= 2;
        keyRuns.assign(slots, 0);
        for (size_t i = 0; i < byKey.size(); ++i) {
            if (i > 0 && byKey[i].typeGroup == byKey[i - 1].typeGroup && byKey[i].partKey == byKey[i - 1].partKey)
                continue;
            size_t at = RunHash(byKey[i].typeGroup, byKey[i].partKey) & (slots - 1);
            // Collisions move on to the next slot and wrap at the end by the mask; the loop ends
            // because the table is at most half full.
            while (keyRuns[at] != 0)
                at = (at + 1) & (slots - 1);
            keyRuns[at] = uint32_t(i + 1);
        }
    }
    // The first byKey position of the key's run, byKey.size() when no record has it.
    size_t FindKeyRun(uint64_t typeGroup, uint32_t partKey) const
    {
        if (keyRuns.empty())
            return byKey.size();
        const size_t mask = keyRuns.size() - 1;
        size_t at = RunHash(typeGroup, partKey) & mask;
        // An empty slot proves the key absent, because entries are added but not removed one by
        // one. The probe count is a second bound on the loop.
        for (size_t probes = 0; probes <= mask && keyRuns[at] != 0; ++probes, at = (at + 1) & mask) {
            const SearchKey& k = byKey[keyRuns[at] - 1];
            if (k.typeGroup == typeGroup && k.partKey == partKey)
                return keyRuns[at] - 1;
        }
        return byKey.size();
    }
    bool sortedByCarType = true;
    // Car-type key -> the first index of the key in carTypeKeys (a part's car-type byte reaches
    // indices below 256 only).
    std::unordered_map<uint32_t, int> carTypeIndex;
    int CarTypeIndex(uint32_t key) const
    {
        const auto it = carTypeIndex.find(key);
        return it != carTypeIndex.end() ? it->second : -1;
    }
};

// `nameKey` is matched against the hash of the car type's name, not against the car type key
// itself, unless the car type is unknown; see GetSlotModelKeys.
struct SlotOverride {
    uint32_t nameKey;
    uint32_t slot;
    std::array<uint32_t, 32> keys;
};

// Packs are held by unique_ptr so that `current` stays valid when the vector grows or an earlier
// pack is erased.
struct State {
    std::vector<CarTypeRecord> carTypes;
    std::unordered_map<uint32_t, size_t> carTypeByKey; // the first record of each key
    const bChunk* carTypeChunk = nullptr;
    std::vector<std::array<uint32_t, 32>> slotDefaults;
    std::vector<SlotOverride> slotOverrides;
    const bChunk* slotChunk = nullptr;
    CarPartDatabase::Table table8;
    CarPartDatabase::Table table9[2];
    std::vector<std::unique_ptr<Pack>> packs; // list order: load order
    const Pack* current = nullptr;
    uint32_t totalParts = 0;
    uint32_t totalBytes = 0;
    std::array<uint32_t, 32> slotBuffer{};
    const uint32_t* vinylRows = nullptr;
    size_t vinylCount = 0;
};

State& S()
{
    static State state;
    return state;
}

const char* StringIn(const std::vector<char>& table, uint32_t reference)
{
    // References count four-byte units, so reference 3 starts at byte 12. The product is 64 bits
    // wide because in 32 bits 0x40000000 * 4 would wrap to 0 and pass the range check.
    const uint64_t at = uint64_t(reference) * 4;
    if (at >= table.size())
        return nullptr;
    // A string must end inside the table; without this check an unterminated last string would be
    // read past the buffer.
    if (std::memchr(table.data() + at, 0, table.size() - size_t(at)) == nullptr)
        return nullptr;
    return table.data() + at;
}

void Renumber()
{
    // Bases are running sums in load order: packs of 10, 5 and 7 parts get 0, 10 and 15. Run after
    // each load and unload, as removing a pack shifts those behind it.
    uint32_t base = 0;
    for (auto& p : S().packs) {
        p->basePartIndex = base;
        base += uint32_t(p->parts.size());
    }
}

// ---- 0x34600 ----
bool LoadCarTypes(bChunk* chunk)
{
    const uint8_t* data = chunk->GetData();
    const uint8_t* end = data + chunk->GetSize();
    const uint8_t* records = chunk->GetAlignedData();
    // The records start at the aligned address, so the padding before them is taken off the size.
    // If alignment moves past the end the count is 0, and an incomplete last record is dropped by
    // the division.
    const size_t bytes = records < end ? size_t(end - records) : 0;
    std::vector<CarTypeRecord> types(bytes / CarTypeRecord::kSize);
    for (size_t i = 0; i < types.size(); ++i) {
        const uint8_t* r = records + i * CarTypeRecord::kSize;
        CarTypeRecord& t = types[i];
        std::memcpy(t.raw.data(), r, CarTypeRecord::kSize);
        CopyName(t.name, r + CarTypeRecord::kNameAt, CarTypeRecord::kNameSize);
        CopyName(t.baseName, r + CarTypeRecord::kBaseNameAt, CarTypeRecord::kBaseNameSize);
        CopyName(t.geometryFile, r + CarTypeRecord::kGeometryFileAt, CarTypeRecord::kGeometryFileSize);
        t.key = R32(r + CarTypeRecord::kKeyAt);
        t.id = int32_t(R32(r + CarTypeRecord::kIdAt));
        t.typeClass = int32_t(R32(r + CarTypeRecord::kClassAt));
        t.variantFlag = r[CarTypeRecord::kVariantFlagAt];
    }
    S().carTypes = std::move(types);
    S().carTypeByKey.clear();
    // The map stores positions in carTypes, so it is rebuilt whenever that vector is replaced.
    // emplace ignores a key it already has, which keeps the first record.
    for (size_t i = 0; i < S().carTypes.size(); ++i)
        S().carTypeByKey.emplace(S().carTypes[i].key, i);
    S().carTypeChunk = chunk;
    return true;
}

// ---- 0x34607 ----
constexpr size_t kSlotDefaultsBytes = size_t(kNumCarSlots) * 128;
// A name key and a slot number of 4 bytes each, then 32 keys of 4 bytes: 4 + 4 + 128 = 136.
constexpr size_t kSlotOverrideBytes = 136;

// Expects one 128-byte row per slot, then override records to the end of the chunk; leftover bytes
// too few for a record are ignored. A chunk that is too short leaves the templates loaded earlier
// in place.
bool LoadSlotTemplates(bChunk* chunk)
{
    const size_t size = chunk->GetSize();
    if (size < kSlotDefaultsBytes) {
        Report("slot templates shorter than the 115 default records; not loaded");
        return false;
    }
    const uint8_t* data = chunk->GetData();
    std::vector<std::array<uint32_t, 32>> defaults(kNumCarSlots);
    for (int s = 0; s < kNumCarSlots; ++s)
        for (int k = 0; k < 32; ++k)
            defaults[size_t(s)][size_t(k)] = R32(data + size_t(s) * 128 + size_t(k) * 4);
    const size_t count = (size - kSlotDefaultsBytes) / kSlotOverrideBytes;
    std::vector<SlotOverride> overrides(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = data + kSlotDefaultsBytes + i * kSlotOverrideBytes;
        overrides[i].nameKey = R32(r);
        overrides[i].slot = R32(r + 4);
        for (int k = 0; k < 32; ++k)
            overrides[i].keys[size_t(k)] = R32(r + 8 + size_t(k) * 4);
    }
    S().slotDefaults = std::move(defaults);
    S().slotOverrides = std::move(overrides);
    S().slotChunk = chunk;
    return true;
}

// ---- 0x80034602 ----
constexpr size_t kPackHeaderSize = 64;
constexpr int kPackChildren = 7;

// Expects seven children in fixed order: header, strings, attribute lists, attributes, model
// tables, car type keys, part records. The shared state is touched only after the last check, so a
// refused pack leaves the loaded packs and the totals as they were.
bool LoadPack(bChunk* chunk)
{
    uint8_t* body = chunk->GetData();
    const size_t size = chunk->GetSize();
    // Must come first: the loop below steps from child to child by their own sizes and trusts that
    // these tile the body exactly.
    if (!bChunkStreamIsValid(body, size)) {
        Report("part pack whose children do not tile it; not loaded");
        return false;
    }
    const uint8_t* child[kPackChildren] = {};
    size_t childSize[kPackChildren] = {};
    int n = 0;
    for (size_t at = 0; at < size; at += bChunkStep(body, size, at)) {
        if (n == kPackChildren) {
            Report("part pack with more than seven children; not loaded");
            return false;
        }
        bChunk* c = bChunk::At(body + at);
        child[n] = c->GetData();
        childSize[n] = c->GetSize();
        ++n;
    }
    if (n != kPackChildren || childSize[0] < kPackHeaderSize) {
        Report("part pack without its header and six tables; not loaded");
        return false;
    }
    const uint32_t carTypeKeys = R32(child[0] + 0);
    const uint32_t modelTables = R32(child[0] + 4);
    const uint32_t parts = R32(child[0] + 8);
    // The counts come from the header and are widened to 64 bits before multiplying, so a huge
    // count cannot wrap to a small size and slip through.
    if (uint64_t(carTypeKeys) * 4 > childSize[5] || uint64_t(modelTables) * CarPartModelTable::kFileSize > childSize[4] ||
        uint64_t(parts) * CarPart::kFileSize > childSize[6]) {
        Report("part pack whose counts run past its tables; not loaded");
        return false;
    }
    auto pack = std::make_unique<Pack>();
    pack->chunk = chunk;
    pack->chunkBytes = chunk->GetSize();
    pack->strings.assign(reinterpret_cast<const char*>(child[1]), reinterpret_cast<const char*>(child[1]) + childSize[1]);
    pack->lists.resize(childSize[2] / 2);
    for (size_t i = 0; i < pack->lists.size(); ++i)
        pack->lists[i] = int16_t(R16(child[2] + 2 * i));
    pack->attributes.resize(childSize[3] / 8);
    for (size_t i = 0; i < pack->attributes.size(); ++i)
        pack->attributes[i] = {R32(child[3] + 8 * i), R32(child[3] + 8 * i + 4)};
    pack->modelTables.resize(modelTables);
    for (size_t i = 0; i < modelTables; ++i) {
        const uint8_t* r = child[4] + i * CarPartModelTable::kFileSize;
        CarPartModelTable& t = pack->modelTables[i];
        t.stringEntries = r[0] != 0;
        for (int e = 0; e < CarPartModelTable::kEntries; ++e)
            t.entries[size_t(e)] = R32(r + 4 + 4 * size_t(e));
    }
    pack->carTypeKeys.resize(carTypeKeys);
    for (size_t i = 0; i < carTypeKeys; ++i) {
        pack->carTypeKeys[i] = R32(child[5] + 4 * i);
        if (i < 256)
            pack->carTypeIndex.emplace(pack->carTypeKeys[i], int(i));
    }
    pack->parts.resize(parts);
    for (size_t i = 0; i < parts; ++i) {
        const uint8_t* r = child[6] + i * CarPart::kFileSize;
        CarPart& p = pack->parts[i];
        p.valid = r[0];
        p.carType = r[1];
        p.attributeList = R16(r + 2);
        p.collectionKey = R32(r + 4);
        p.partIndex = R16(r + 8);
        p.materialOptions = R16(r + 10);
        p.partKey = R32(r + 12);
    }
    // Groups and levels, read from the pack's own tables; every index is checked against them.
    const uint32_t upgradeKey = CarPartKeys::PartIdUpgradeGroup();
    // Group -1 keeps a part without the attribute out of FindPart, which rejects negative slot
    // groups. The pack's own tables are read here because the database accessors still answer from
    // the previous current pack at this point.
    pack->groups.assign(parts, -1);
    pack->levels.assign(parts, 0);
    for (size_t i = 0; i < parts; ++i) {
        const CarPart& p = pack->parts[i];
        if (i > 0 && p.carType < pack->parts[i - 1].carType)
            pack->sortedByCarType = false;
        if (p.attributeList == CarPart::kNoAttributes || p.attributeList >= pack->lists.size())
            continue;
        // The word at the list index is the number of entries, and the entries follow it. The loop
        // stops at the end of the table as well: a count of 3 with room for 1 reads one entry.
        const int n = pack->lists[p.attributeList];
        const size_t room = pack->lists.size() - size_t(p.attributeList) - 1;
        for (int k = 0; k < n && size_t(k) < room; ++k) {
            const int16_t record = pack->lists[size_t(p.attributeList) + 1 + size_t(k)];
            if (record < 0 || size_t(record) >= pack->attributes.size())
                continue;
            if (pack->attributes[size_t(record)].key == upgradeKey) {
                const int32_t v = int32_t(pack->attributes[size_t(record)].value);
                // A value of 0x0305 gives group 3 and level 5. The shift keeps the sign, and bits
                // 5 to 7 go into neither number. The first matching attribute decides.
                pack->groups[i] = v >> 8;
                pack->levels[i] = v & 0x1F;
                break;
            }
        }
    }
    if (!pack->sortedByCarType)
        Report("part records not sorted by car type; they are searched one by one");
    pack->byKey.resize(parts);
    for (size_t i = 0; i < parts; ++i)
        pack->byKey[i] = {Pack::SearchKey::TypeGroup(pack->parts[i].carType, pack->groups[i]),
                          pack->parts[i].partKey, uint32_t(i)};
    // Sorting has to precede IndexKeyRuns, which stores positions in the sorted vector; sorting
    // again later would make them wrong.
    std::sort(pack->byKey.begin(), pack->byKey.end());
    pack->IndexKeyRuns();
    // String entries of the model tables become pointers into the pack's string table; a reference
    // that names no string inside it refuses the pack.
    for (CarPartModelTable& t : pack->modelTables) {
        if (!t.stringEntries)
            continue;
        for (int e = 0; e < CarPartModelTable::kEntries; ++e) {
            // 0xFFFFFFFF marks an entry without a string; it is skipped before the lookup, which
            // would otherwise find no string and refuse the pack.
            if (t.entries[size_t(e)] == 0xFFFFFFFFu)
                continue;
            t.names[size_t(e)] = StringIn(pack->strings, t.entries[size_t(e)]);
            if (t.names[size_t(e)] == nullptr) {
                Report("model table entry names no string of its pack; not loaded");
                return false;
            }
        }
    }
    State& s = S();
    // The pointer and the byte count are taken before the move below, which empties `pack`. The
    // Pack object itself does not move, so `current` and the name pointers into its strings stay
    // valid.
    s.current = pack.get();
    s.totalParts += parts;
    s.totalBytes += pack->chunkBytes;
    s.packs.push_back(std::move(pack));
    Renumber();
    return true;
}

bool UnloadPack(bChunk* chunk)
{
    State& s = S();
    for (auto it = s.packs.begin(); it != s.packs.end(); ++it) {
        if ((*it)->chunk != chunk)
            continue;
        // Totals and the current-pack test need the Pack alive, so they come before the erase that
        // destroys it. Pointers handed out into this pack end here, while copies from FindPart
        // stay usable.
        s.totalParts -= uint32_t((*it)->parts.size());
        s.totalBytes -= (*it)->chunkBytes;
        const bool wasCurrent = s.current == it->get();
        s.packs.erase(it);
        // The current tables never outlive their pack: the newest remaining pack's take over.
        if (wasCurrent)
            s.current = s.packs.empty() ? nullptr : s.packs.back().get();
        Renumber();
        return true;
    }
    return false;
}

const Pack* Current() { return S().current; }

} // namespace

// ---- the database ----

int CarPartDatabase::LoadChunk(bChunk* chunk)
{
    // The result says whether the chunk id is known, not whether loading succeeded: a refused part
    // pack still returns 1, and 0 is left for foreign ids.
    switch (chunk->GetID()) {
    case kCarTypeChunkId:
        LoadCarTypes(chunk);
        break;
    case kCarSlotTemplateChunkId:
        LoadSlotTemplates(chunk);
        break;
    case kCarPartTable8ChunkId:
        S().table8 = {chunk->GetData(), chunk->GetSize()};
        break;
    case kCarPartTable9ChunkId: {
        const size_t size = chunk->GetSize();
        S().table9[0] = {chunk->GetData(), size};
        // The second table is a view into the same chunk from byte 128 on; a chunk of 200 bytes
        // gives it 72 bytes, and one shorter than 128 gives an empty table.
        S().table9[1] = size >= 128 ? Table{chunk->GetData() + 128, size - 128} : Table{};
        break;
    }
    case kCarPartPackChunkId:
        LoadPack(chunk);
        break;
    default:
        return 0;
    }
    return 1;
}

int CarPartDatabase::UnloadChunk(bChunk* chunk)
{
    State& s = S();
    switch (chunk->GetID()) {
    case kCarTypeChunkId:
        // Clears the records only if they came from this chunk, so unloading an older chunk after
        // a newer one was loaded does not remove the newer records.
        if (s.carTypeChunk == chunk) {
            s.carTypes.clear();
            s.carTypeByKey.clear();
            s.carTypeChunk = nullptr;
        }
        break;
    case kCarSlotTemplateChunkId:
        // The decoded templates are copies: they stay until the next load replaces them.
        break;
    case kCarPartTable8ChunkId:
    case kCarPartTable9ChunkId:
        // These tables are the chunk's own bytes: they go with it.
        if (s.table8.data == chunk->GetData())
            s.table8 = {};
        // Both views point into the same chunk, so they are dropped together.
        if (s.table9[0].data == chunk->GetData())
            s.table9[0] = s.table9[1] = {};
        break;
    case kCarPartPackChunkId:
        UnloadPack(chunk);
        break;
    default:
        return 0;
    }
    return 1;
}

void CarPartDatabase::RegisterChunkLoaders()
{
    // Function-local statics: the loaders are constructed on the first call, and later calls
    // construct no second set.
    static bChunkLoader carTypes(kCarTypeChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader slots(kCarSlotTemplateChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader table8(kCarPartTable8ChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader table9(kCarPartTable9ChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader packs(kCarPartPackChunkId, &LoadChunk, &UnloadChunk);
}

void CarPartDatabase::Reset()
{
    // Pointers to car types, parts, strings or attributes handed out earlier are invalid after
    // this. The vinyl table belongs to its supplier, so it is let go and not freed.
    State& s = S();
    s.carTypes.clear();
    s.carTypeByKey.clear();
    s.carTypeChunk = nullptr;
    s.slotDefaults.clear();
    s.slotOverrides.clear();
    s.slotChunk = nullptr;
    s.table8 = {};
    s.table9[0] = s.table9[1] = {};
    s.packs.clear();
    s.current = nullptr;
    s.totalParts = s.totalBytes = 0;
    s.vinylRows = nullptr;
    s.vinylCount = 0;
}

const std::vector<CarTypeRecord>& CarPartDatabase::CarTypes() { return S().carTypes; }

const CarTypeRecord* CarPartDatabase::FindCarTypeInfo(uint32_t carTypeKey)
{
    const auto it = S().carTypeByKey.find(carTypeKey);
    return it != S().carTypeByKey.end() ? &S().carTypes[it->second] : nullptr;
}

const CarTypeRecord* CarPartDatabase::FindCarTypeById(int32_t id)
{
    // 0 is what GetCarTypeFromHash returns for an unknown car, so it must not match a record here.
    if (id == 0)
        return nullptr;
    for (const CarTypeRecord& t : S().carTypes)
        if (t.id == id)
            return &t;
    return nullptr;
}

int32_t CarPartDatabase::GetCarTypeFromHash(uint32_t carTypeKey)
{
    const CarTypeRecord* t = FindCarTypeInfo(carTypeKey);
    return t != nullptr ? t->id : 0;
}

uint32_t CarPartDatabase::GetCarTypeBaseNameHash(uint32_t carTypeKey)
{
    if (carTypeKey == 0)
        return 0;
    const CarTypeRecord* t = FindCarTypeInfo(carTypeKey);
    return t != nullptr ? bStringHash(t->baseName) : 0;
}

// Returns 32 keys, from an override for this car and slot if there is one, else from the slot's
// default row. Null means a slot out of range or no templates loaded. An override row is returned
// as stored, without the substitution made for default rows.
const uint32_t* CarPartDatabase::GetSlotModelKeys(int slot, uint32_t carTypeKey)
{
    State& s = S();
    if (slot < 0 || slot >= kNumCarSlots || s.slotDefaults.empty())
        return nullptr;
    if (!s.slotOverrides.empty()) {
        const CarTypeRecord* t = FindCarTypeInfo(carTypeKey);
        // Overrides are keyed by the hash of the car's name; for a car type without a record the
        // given key itself is tried.
        const uint32_t nameKey = t != nullptr ? bStringHash(t->name) : carTypeKey;
        for (const SlotOverride& o : s.slotOverrides)
            if (o.nameKey == nameKey && o.slot == uint32_t(slot))
                return o.keys.data();
    }
    // Works on a shared copy so that the default row keeps its 0xFFFFFFFF markers for the next
    // car. The next default lookup overwrites the returned keys, so a caller that needs them
    // longer copies them, as SearchKeys does.
    s.slotBuffer = s.slotDefaults[size_t(slot)];
    for (uint32_t& k : s.slotBuffer)
        if (k == 0xFFFFFFFFu)
            k = carTypeKey;
    return s.slotBuffer.data();
}

size_t CarPartDatabase::SlotOverrideCount() { return S().slotOverrides.size(); }

CarPartDatabase::Table CarPartDatabase::Table8() { return S().table8; }
CarPartDatabase::Table CarPartDatabase::Table9(int which) { return which == 0 || which == 1 ? S().table9[which] : Table{}; }

size_t CarPartDatabase::PackCount() { return S().packs.size(); }
uint32_t CarPartDatabase::TotalParts() { return S().totalParts; }
uint32_t CarPartDatabase::TotalBytes() { return S().totalBytes; }
size_t CarPartDatabase::SortedPackCount()
{
    return size_t(std::count_if(S().packs.begin(), S().packs.end(), [](const auto& p) { return p->sortedByCarType; }));
}
uint32_t CarPartDatabase::PackBasePartIndex(size_t n) { return n < S().packs.size() ? S().packs[n]->basePartIndex : 0; }

// The index counts within the current pack; basePartIndex is not added or subtracted. The pointer
// refers to the stored record and lasts until its pack is unloaded.
const CarPart* CarPartDatabase::GetPart(uint32_t index)
{
    const Pack* p = Current();
    return p != nullptr && index < p->parts.size() ? &p->parts[index] : nullptr;
}

uint32_t CarPartDatabase::PartCount() { return Current() != nullptr ? uint32_t(Current()->parts.size()) : 0; }

const CarPartModelTable* CarPartDatabase::GetModelTable(int index)
{
    const Pack* p = Current();
    return p != nullptr && index >= 0 && size_t(index) < p->modelTables.size() ? &p->modelTables[size_t(index)] : nullptr;
}

const char* CarPartDatabase::GetString(uint32_t reference)
{
    return Current() != nullptr ? StringIn(Current()->strings, reference) : nullptr;
}

bool CarPartDatabase::GetAttributeList(uint16_t index, const int16_t** entries, int* count)
{
    *entries = nullptr;
    *count = 0;
    const Pack* p = Current();
    if (p == nullptr || index == CarPart::kNoAttributes || size_t(index) >= p->lists.size())
        return false;
    // The word at `index` is the count and the entries start behind it. A negative count yields an
    // empty list and still returns true; a count running past the table is cut to the room left.
    const int n = p->lists[index];
    const size_t room = p->lists.size() - size_t(index) - 1;
    *entries = p->lists.data() + index + 1;
    *count = n < 0 ? 0 : int(std::min<size_t>(size_t(n), room));
    return true;
}

const CarPartAttribute* CarPartDatabase::GetAttributeRecord(int index)
{
    const Pack* p = Current();
    return p != nullptr && index >= 0 && size_t(index) < p->attributes.size() ? &p->attributes[size_t(index)] : nullptr;
}

const CarPartAttribute* CarPartDatabase::GetAttributeRecords(size_t* count)
{
    const Pack* p = Current();
    *count = p != nullptr ? p->attributes.size() : 0;
    return p != nullptr ? p->attributes.data() : nullptr;
}

uint32_t CarPartDatabase::GetCarTypeKeyAt(int index)
{
    const Pack* p = Current();
    return p != nullptr && index >= 0 && size_t(index) < p->carTypeKeys.size() ? p->carTypeKeys[size_t(index)] : 0;
}

// ---- names that are not a part's ----

uint32_t LiveryNameHash(uint32_t carTypeKey, const CarPart* livery)
{
    if (livery == nullptr || !livery->valid)
        return 0;
    const char* name = livery->GetNameString();
    const CarTypeRecord* t = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    if (name == nullptr || t == nullptr)
        return 0;
    char text[64];
    // Hashes "<car name>_<livery name>". snprintf cuts the text at 63 characters, and a cut name
    // gives a different key than the full one.
    std::snprintf(text, sizeof text, "%s_%s", t->name, name);
    return bStringHash(text);
}

void WheelDummyNameKeys(int n, uint32_t* front, uint32_t* rear)
{
    char text[64];
    std::snprintf(text, sizeof text, "DUMMY_WHEEL_FRONT%d", n);
    *front = bStringHash(text);
    std::snprintf(text, sizeof text, "DUMMY_WHEEL_REAR%d", n);
    *rear = bStringHash(text);
}

// ---- finding parts ----

namespace {

// A slot's search list as FindPart walks it: 0 entries dropped and a car type listed twice kept
// only at its first place (a repeat would hand out the same parts again).
size_t SearchKeys(int slot, uint32_t carTypeKey, uint32_t out[32])
{
    const uint32_t* list = CarPartDatabase::GetSearchList(slot, carTypeKey);
    if (list == nullptr) {
        // Without a template row the car's own key is the whole search list; key 0 leaves it
        // empty, so the search finds nothing.
        out[0] = carTypeKey;
        return carTypeKey != 0 ? 1 : 0;
    }
    // For car C, a default row of 0xFFFFFFFF, A, 0, A arrives as C, A, 0, A and leaves C, A with n
    // = 2. Order is kept because earlier entries win in FindPart.
    size_t n = 0;
    for (int i = 0; i < 32; ++i) {
        const uint32_t k = list[i];
        if (k == 0 || (n > 0 && out[n - 1] == k) || std::find(out, out + n, k) != out + n)
            continue;
        out[n++] = k;
    }
    return n;
}

// Where a found part stands: list entry, pack, record.
struct PartPlace {
    size_t entry = 0;
    size_t pack = 0;
    size_t record = 0;
};

// The first record of pack `p` for car-type index `type` and the slot's group, at or behind
// record `from`, whose key and level match; parts.size() when none.
size_t NextInPack(const Pack& p, int type, int32_t group, uint32_t partKey, int upgradeLevel, size_t from)
{
    const size_t n = p.parts.size();
    // Level -1 accepts every level; other values must equal the decoded level exactly.
    auto levelOk = [&](size_t r) { return upgradeLevel == -1 || p.levels[r] == upgradeLevel; };
    if (partKey != 0) {
        // The matching records in index order, by the (car type, group, key) order.
        const uint64_t typeGroup = Pack::SearchKey::TypeGroup(type, group);
        // An absent key yields byKey.size(), so the walk starts at the end and returns at once.
        // Within a run the record indices ascend, so the first one not below `from` is the
        // nearest.
        for (auto it = p.byKey.begin() + std::ptrdiff_t(p.FindKeyRun(typeGroup, partKey));
             it != p.byKey.end() && it->typeGroup == typeGroup && it->partKey == partKey; ++it) {
            const size_t r = it->record;
            if (r >= from && levelOk(r))
                return r;
        }
        return n;
    }
    // Key 0 means any part of the group, which the key index cannot answer, so the records are
    // scanned in order. In a sorted pack a binary search first skips to the car type's range, but
    // not back before `from`.
    size_t r = from;
    if (p.sortedByCarType) {
        auto first = std::lower_bound(p.parts.begin(), p.parts.end(), type,
                                      [](const CarPart& part, int t) { return int(part.carType) < t; });
        r = std::max(r, size_t(first - p.parts.begin()));
    }
    for (; r < n; ++r) {
        // In a sorted pack the first other car type marks the end of the range; in an unsorted one
        // matching records may still follow.
        if (p.parts[r].carType != type) {
            if (p.sortedByCarType)
                break;
            continue;
        }
        if (p.groups[r] == group && levelOk(r))
            return r;
    }
    return n;
}

// The record `after` was copied from, in the slot's group; false when no pack holds it.
bool LocatePart(const CarPart& after, int32_t group, size_t* pack, size_t* record)
{
    const State& s = S();
    for (size_t pi = 0; pi < s.packs.size(); ++pi) {
        const Pack& p = *s.packs[pi];
        for (size_t r = NextInPack(p, after.carType, group, after.partKey, -1, 0); r < p.parts.size();
             r = NextInPack(p, after.carType, group, after.partKey, -1, r + 1)) {
            // A found part is a copy, so it is recognised by its fields. The collection key and
            // upgrade level are not compared, because FindPart and its callers overwrite them in
            // the copy; the level filter is off for the same search.
            if (p.parts[r].attributeList == after.attributeList && p.parts[r].partIndex == after.partIndex) {
                *pack = pi;
                *record = r;
                return true;
            }
        }
    }
    return false;
}

// Holds FindPart's latest result for each thread. The next successful search in the same thread
// overwrites it, so keep a copy and not the pointer.
thread_local CarPart tFoundPart;

} // namespace

const uint32_t* CarPartDatabase::GetSearchList(int slot, uint32_t carTypeKey) { return GetSlotModelKeys(slot, carTypeKey); }

// Searches by list entry first, then by pack in load order, then by record index, and returns the
// first match. With `after` it goes on behind that part, so feeding results back walks the
// matches. Null means no match, a slot without a group, or an `after` that is in no pack or not on
// this car's list.
const CarPart* CarPartDatabase::FindPart(const char* label, uint32_t carTypeKey, int slot, uint32_t partKey,
                                         const CarPart* after, int upgradeLevel)
{
    (void)label;
    const int32_t group = GetCarPartGroup(slot);
    if (group < 0)
        return nullptr;
    const State& s = S();
    uint32_t keys[32];
    const size_t count = SearchKeys(slot, carTypeKey, keys);
    PartPlace start;
    bool resume = false;
    if (after != nullptr) {
        size_t pack = 0, record = 0;
        if (!LocatePart(*after, group, &pack, &record))
            return nullptr;
        // The car type byte is an index into its own pack's key table, so it is turned back into a
        // key before it is looked for in the search list.
        const std::vector<uint32_t>& packKeys = s.packs[pack]->carTypeKeys;
        if (after->carType >= packKeys.size())
            return nullptr;
        const uint32_t* at = std::find(keys, keys + count, packKeys[after->carType]);
        if (at == keys + count)
            return nullptr;
        // A part found at entry 1, pack 0, record 41 resumes at entry 1, pack 0, record 42. The
        // offset holds for that pack alone: pack 1 is then searched from record 0, and entry 2
        // starts again at pack 0.
        start = {size_t(at - keys), pack, record + 1};
        resume = true;
    }
    for (size_t e = start.entry; e < count; ++e) {
        const bool first = resume && e == start.entry;
        for (size_t pi = first ? start.pack : 0; pi < s.packs.size(); ++pi) {
            const Pack& p = *s.packs[pi];
            // Packs number their car types separately, so the index is looked up anew in every
            // pack; a pack that lacks the car type is passed over.
            const int type = p.CarTypeIndex(keys[e]);
            if (type < 0)
                continue;
            const size_t from = first && pi == start.pack ? start.record : 0;
            const size_t r = NextInPack(p, type, group, partKey, upgradeLevel, from);
            if (r >= p.parts.size())
                continue;
            // The changes below go into the copy, so the pack's record stays as loaded. The
            // collection is looked up for the car asked for, even when the part came from another
            // car type on its search list.
            tFoundPart = p.parts[r];
            tFoundPart.upgradeLevel = 0;
            // The slot's collection for this car; the file's word stays when the car lists none.
            if (const uint32_t collection = GetSlotCollection(carTypeKey, slot, 0))
                tFoundPart.collectionKey = collection;
            tFoundPart.collection = nullptr;
            tFoundPart.valid = 1;
            return &tFoundPart;
        }
    }
    return nullptr;
}

const CarPart* CarPartDatabase::FindPartFrom(const char* label, const CarPart* after, uint32_t carTypeKey, int slot,
                                             uint32_t partKey, int upgradeLevel)
{
    return FindPart(label, carTypeKey, slot, partKey, after, upgradeLevel);
}

// Gives a part's position among the slot's parts, or -1. For the vinyl slot that is the row in the
// vinyl table, for other slots the place in FindPart's order over all levels. Positions above
// 0x7FFF do not fit the result type and count as not found.
int16_t CarPartDatabase::FindPartIndexInSlot(uint32_t carTypeKey, int slot, uint32_t partKey)
{
    const State& s = S();
    if (slot == CarSlot::kVectorVinyl) {
        size_t low = 0, high = s.vinylCount;
        while (low < high) {
            // Halves the range over rows sorted by ascending key. With keys 10, 20, 30, 40 and 20
            // wanted, row 2 holds 30 and lowers `high` to 2, then row 1 matches.
            const size_t mid = low + (high - low) / 2;
            const uint32_t k = s.vinylRows[2 * mid];
            if (k == partKey)
                return mid <= 0x7FFF ? int16_t(mid) : int16_t(-1);
            if (k < partKey)
                low = mid + 1;
            else
                high = mid;
        }
        return -1;
    }
    // Every result stands behind the one before, so the walk ends within the loaded part count.
    CarPart previous;
    // Key 0 walks through all parts of the slot; the wanted key is compared outside the search
    // because skipped parts must be counted too.
    const CarPart* found = FindPart("FindPartIndexInSlot", carTypeKey, slot, 0, nullptr, -1);
    for (int i = 0; found != nullptr && i <= 0x7FFF && uint32_t(i) <= s.totalParts; ++i) {
        if (found->partKey == partKey)
            return int16_t(i);
        previous = *found;
        found = FindPart("FindPartIndexInSlot", carTypeKey, slot, 0, &previous, -1);
    }
    return -1;
}

// Forms the text "<start>_KIT<number>_<suffix>", with "KITW" in place of "KIT" for a wide-body
// kit. Kit 3, start CAR and suffix BODY give CAR_KIT03_BODY, or CAR_KITW03_BODY. Each output may
// be null when the caller does not need it; false means the collection has no record.
bool CarPartDatabase::BuildKitPartName(uint32_t collectionKey, uint32_t carTypeKey, int kitNumber, char* buffer,
                                       size_t bufferSize, uint32_t* outKey, bool* outHasKit)
{
    CarPartCollectionRecord record;
    if (!Seam<ICarPartCollections>::Get().ReadPartCollection(collectionKey, &record))
        return false;
    if (kitNumber == -1)
        kitNumber = record.defaultKit;
    const CarTypeRecord* car = FindCarTypeInfo(carTypeKey);
    const char* start = car != nullptr ? car->name : "";
    uint32_t key = carTypeKey;
    // A part of a shared set is named after the set instead of the car. For the two wheel sets the
    // key comes from the group, or from the suffix without one, since the set name alone would
    // give all their wheels the same key.
    if (record.kind == 1 && record.baseName != nullptr) {
        start = record.baseName;
        const bool wheel = std::strcmp(record.baseName, "WHEEL") == 0 || std::strcmp(record.baseName, "WHEEL_REAR") == 0;
        if (!wheel)
            key = bStringHash(record.baseName);
        else
            key = bStringHash(record.group != nullptr ? record.group : record.suffixName);
    }
    const char* letters = record.hasKit && record.kitKind == 1 ? "TW" : "T";
    if (buffer != nullptr && bufferSize > 0)
        std::snprintf(buffer, bufferSize, "%s_KI%s%02d_%s", start, letters, kitNumber,
                      record.suffixName != nullptr ? record.suffixName : "");
    if (outKey != nullptr)
        *outKey = key;
    if (outHasKit != nullptr)
        *outHasKit = record.hasKit;
    return true;
}

// `upgradeLevel` serves twice, as the kit number in the part's name and as the level stored in the
// result. On failure `out` has its valid byte cleared and its other fields untouched.
bool CarPartDatabase::GetPart(CarPart* out, const char* label, uint32_t carTypeKey, uint32_t collectionKey,
                              int upgradeLevel, int slot)
{
    out->valid = 0;
    if (slot < 0 || slot >= kNumCarSlots)
        return false;
    CarPartCollectionRecord record;
    if (collectionKey == 0 || !Seam<ICarPartCollections>::Get().ReadPartCollection(collectionKey, &record))
        return false;
    // A collection without a kit needs no database record: the part keeps its defaults, with part
    // key 0 and no attribute list, and still counts as found.
    CarPart part;
    if (record.hasKit) {
        char name[64];
        uint32_t carKey = 0;
        bool hasKit = false;
        BuildKitPartName(collectionKey, carTypeKey, upgradeLevel, name, sizeof name, &carKey, &hasKit);
        // A collection that names no slot text of its own takes the slot's name ("<car>_KIT00_BODY").
        if (record.suffixName == nullptr || record.suffixName[0] == '\0') {
            const char* slotName = GetCarSlotName(slot);
            // The name built above ends in an underscore when the suffix is empty, so the slot
            // name is appended directly at its terminator.
            const size_t used = std::strlen(name);
            if (slotName != nullptr && used < sizeof name)
                std::snprintf(name + used, sizeof name - used, "%s", slotName);
        }
        // Searched at any level, because the kit number is already part of the hashed name.
        const CarPart* found = FindPart(label, carTypeKey, slot, bStringHash(name), nullptr, -1);
        if (found == nullptr)
            return false;
        part = *found;
    }
    part.upgradeLevel = uint16_t(upgradeLevel);
    // Replaces the collection FindPart put in, which is the first on the slot's list and may
    // differ from the one requested.
    part.collectionKey = collectionKey;
    part.collection = nullptr;
    part.valid = 1;
    *out = part;
    return true;
}

bool CarPartDatabase::GetPartByCollection(CarPart* out, const char* label, uint32_t carTypeKey, int slot,
                                          int upgradeLevel, const CarPart* current)
{
    out->valid = 0;
    // Picks the collection behind the current part's, or the first without a current part, so
    // passing each result back steps through the slot's list. It ends with false after the last
    // one, or when the current collection is not listed.
    const uint32_t collection = GetSlotCollection(carTypeKey, slot, current != nullptr ? current->GetCollectionKey() : 0);
    return collection != 0 && GetPart(out, label, carTypeKey, collection, upgradeLevel, slot);
}

bool CarPartDatabase::GetGenericPart(CarPart* out, const char* label, uint32_t carTypeKey, uint32_t collectionKey,
                                     int slot, int upgradeLevel, uint32_t partKey)
{
    out->valid = 0;
    // The search ignores the level, which is just written into the copy. Part key 0 takes the
    // slot's first part, and collection key 0 keeps the collection FindPart chose.
    const CarPart* found = FindPart(label, carTypeKey, slot, partKey, nullptr, -1);
    if (found == nullptr)
        return false;
    *out = *found;
    out->upgradeLevel = uint16_t(upgradeLevel);
    if (collectionKey != 0)
        out->collectionKey = collectionKey;
    out->valid = 1;
    return true;
}

uint32_t CarPartDatabase::GetSlotCollection(uint32_t carTypeKey, int slot, uint32_t after)
{
    const char* name = GetCarSlotAttributeName(slot);
    std::vector<uint32_t> list;
    if (name == nullptr || !Seam<ICarPartCollections>::Get().GetSlotCollections(carTypeKey, name, &list))
        return 0;
    // Null keys are skipped. For a list of 0, A, 0, B, `after` 0 gives A, A gives B, and B gives 0
    // for the end.
    size_t from = 0;
    if (after != 0) {
        auto it = std::find(list.begin(), list.end(), after);
        if (it == list.end())
            return 0;
        from = size_t(it - list.begin()) + 1;
    }
    for (size_t i = from; i < list.size(); ++i)
        if (list[i] != 0)
            return list[i];
    return 0;
}

int CarPartDatabase::GetNumCarPartsNew(uint32_t carTypeKey, int slot, uint32_t partKey, int upgradeLevel)
{
    const char* name = GetCarSlotAttributeName(slot);
    std::vector<uint32_t> list;
    if (name == nullptr || !Seam<ICarPartCollections>::Get().GetSlotCollections(carTypeKey, name, &list) ||
        list.empty())
        return 0;
    CarPartCollectionRecord record;
    // The first listed collection decides for the whole slot. Unless it is of kind 3, the list
    // length is the answer, null entries included, and the part key and level play no role.
    if (!Seam<ICarPartCollections>::Get().ReadPartCollection(list[0], &record) || record.kind != 3)
        return int(list.size());
    int count = 0;
    CarPart previous;
    const CarPart* found = FindPart("GetNumCarPartsNew", carTypeKey, slot, partKey, nullptr, upgradeLevel);
    // The loaded part count caps the walk so that it ends in any case.
    while (found != nullptr && uint32_t(count) <= S().totalParts) {
        ++count;
        previous = *found;
        found = FindPart("GetNumCarPartsNew", carTypeKey, slot, partKey, &previous, upgradeLevel);
    }
    return count;
}

void CarPartDatabase::SetVinylTable(const uint32_t* rows, size_t count)
{
    // Keeps the pointer without copying, so the rows must outlive their use here. `count` is in
    // rows of two words, and the first words must ascend for the binary search in
    // FindPartIndexInSlot. Null rows force the count to 0, which keeps both readers off the
    // pointer.
    S().vinylRows = rows;
    S().vinylCount = rows != nullptr ? count : 0;
}

size_t CarPartDatabase::VinylTableCount() { return S().vinylCount; }

uint32_t CarPartDatabase::VinylTableKey(size_t row)
{
    return row < S().vinylCount ? S().vinylRows[2 * row] : 0;
}
