#include "game/render/cars/CarPartDatabase.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarSlotNames.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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
    size_t n = 0;
    while (n < size && at[n] != 0)
        ++n;
    std::memcpy(out, at, n);
    out[n] = '\0';
}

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
};

struct SlotOverride {
    uint32_t nameKey;
    uint32_t slot;
    std::array<uint32_t, 32> keys;
};

struct State {
    std::vector<CarTypeRecord> carTypes;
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
};

State& S()
{
    static State state;
    return state;
}

const char* StringIn(const std::vector<char>& table, uint32_t reference)
{
    const uint64_t at = uint64_t(reference) * 4;
    if (at >= table.size())
        return nullptr;
    if (std::memchr(table.data() + at, 0, table.size() - size_t(at)) == nullptr)
        return nullptr;
    return table.data() + at;
}

void Renumber()
{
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
    S().carTypeChunk = chunk;
    return true;
}

// ---- 0x34607 ----
constexpr size_t kSlotDefaultsBytes = size_t(kNumCarSlots) * 128;
constexpr size_t kSlotOverrideBytes = 136;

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

bool LoadPack(bChunk* chunk)
{
    uint8_t* body = chunk->GetData();
    const size_t size = chunk->GetSize();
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
    for (size_t i = 0; i < carTypeKeys; ++i)
        pack->carTypeKeys[i] = R32(child[5] + 4 * i);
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
        p.further = R32(r + 12);
    }
    // String entries of the model tables become pointers into the pack's string table; a reference
    // that names no string inside it refuses the pack.
    for (CarPartModelTable& t : pack->modelTables) {
        if (!t.stringEntries)
            continue;
        for (int e = 0; e < CarPartModelTable::kEntries; ++e) {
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

int32_t Signed(const CarPartAttribute* a, int32_t fallback) { return a != nullptr ? int32_t(a->value) : fallback; }

// A name pair: low half the first string, high half the second (0xFFFF: none).
void PairStrings(uint32_t pair, const char** first, const char** second)
{
    *first = CarPartDatabase::GetString(pair & 0xFFFFu);
    *second = (pair >> 16) == 0xFFFFu ? nullptr : CarPartDatabase::GetString(pair >> 16);
}

} // namespace

// ---- attribute keys ----

namespace CarPartKeys {
uint32_t PartNameSelector() { return bStringHash("PART_NAME_SELECTOR"); }
uint32_t PartNameBaseHash() { return bStringHash("PART_NAME_BASE_HASH"); }
uint32_t PartNameOffsets() { return bStringHash("PART_NAME_OFFSETS"); }
uint32_t LodNamePrefixSelector() { return bStringHash("LOD_NAME_PREFIX_SELECTOR"); }
uint32_t LodNamePrefixNameHash() { return bStringHash("LOD_NAME_PREFIX_NAMEHASH"); }
uint32_t LodBaseName() { return bStringHash("LOD_BASE_NAME"); }
uint32_t LodCharactersOffset() { return bStringHash("LOD_CHARACTERS_OFFSET"); }
uint32_t MaxLod() { return bStringHash("MAX_LOD"); }
uint32_t MorphTargetNum() { return bStringHash("MORPHTARGET_NUM"); }
uint32_t ModelTableOffset() { return bStringHash("MODEL_TABLE_OFFSET"); }
uint32_t NameOffset() { return bStringHash("NAME_OFFSET"); }
uint32_t PartIdUpgradeGroup() { return bStringHash("PARTID_UPGRADE_GROUP"); }
uint32_t Mirror() { return bStringHash("MIRROR"); }
} // namespace CarPartKeys

// ---- the database ----

int CarPartDatabase::LoadChunk(bChunk* chunk)
{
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
        if (s.carTypeChunk == chunk) {
            s.carTypes.clear();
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
    static bChunkLoader carTypes(kCarTypeChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader slots(kCarSlotTemplateChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader table8(kCarPartTable8ChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader table9(kCarPartTable9ChunkId, &LoadChunk, &UnloadChunk);
    static bChunkLoader packs(kCarPartPackChunkId, &LoadChunk, &UnloadChunk);
}

void CarPartDatabase::Reset()
{
    State& s = S();
    s.carTypes.clear();
    s.carTypeChunk = nullptr;
    s.slotDefaults.clear();
    s.slotOverrides.clear();
    s.slotChunk = nullptr;
    s.table8 = {};
    s.table9[0] = s.table9[1] = {};
    s.packs.clear();
    s.current = nullptr;
    s.totalParts = s.totalBytes = 0;
}

const std::vector<CarTypeRecord>& CarPartDatabase::CarTypes() { return S().carTypes; }

const CarTypeRecord* CarPartDatabase::FindCarTypeInfo(uint32_t carTypeKey)
{
    for (const CarTypeRecord& t : S().carTypes)
        if (t.key == carTypeKey)
            return &t;
    return nullptr;
}

const CarTypeRecord* CarPartDatabase::FindCarTypeById(int32_t id)
{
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

const uint32_t* CarPartDatabase::GetSlotModelKeys(int slot, uint32_t carTypeKey)
{
    State& s = S();
    if (slot < 0 || slot >= kNumCarSlots || s.slotDefaults.empty())
        return nullptr;
    const CarTypeRecord* t = FindCarTypeInfo(carTypeKey);
    const uint32_t nameKey = t != nullptr ? bStringHash(t->name) : carTypeKey;
    for (const SlotOverride& o : s.slotOverrides)
        if (o.nameKey == nameKey && o.slot == uint32_t(slot))
            return o.keys.data();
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
uint32_t CarPartDatabase::PackBasePartIndex(size_t n) { return n < S().packs.size() ? S().packs[n]->basePartIndex : 0; }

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

uint32_t CarPartDatabase::GetCarTypeKeyAt(int index)
{
    const Pack* p = Current();
    return p != nullptr && index >= 0 && size_t(index) < p->carTypeKeys.size() ? p->carTypeKeys[size_t(index)] : 0;
}

// ---- a part ----

const CarPartAttribute* CarPart::FindAttribute(uint32_t key, const CarPartAttribute* start) const
{
    const int16_t* entries;
    int count;
    if (!CarPartDatabase::GetAttributeList(attributeList, &entries, &count))
        return nullptr;
    int from = 0;
    if (start != nullptr) {
        from = -1;
        for (int i = 0; i < count; ++i)
            if (CarPartDatabase::GetAttributeRecord(entries[i]) == start) {
                from = i + 1;
                break;
            }
        if (from < 0)
            return nullptr;
    }
    for (int i = from; i < count; ++i) {
        const CarPartAttribute* a = CarPartDatabase::GetAttributeRecord(entries[i]);
        if (a != nullptr && (key == 0 || a->key == key))
            return a;
    }
    return nullptr;
}

int32_t CarPart::GetAttributeInt(uint32_t key, int32_t fallback) const { return Signed(FindAttribute(key), fallback); }

void CarPart::Assign(const CarPart* other)
{
    if (other != nullptr)
        *this = *other;
    else
        valid = 0;
}

const char* CarPart::GetNameString() const
{
    const CarPartAttribute* a = FindAttribute(CarPartKeys::NameOffset());
    return a != nullptr ? CarPartDatabase::GetString(a->value) : nullptr;
}

bool CarPart::Equals(const CarPart& other) const
{
    return collectionKey == other.collectionKey && partIndex == other.partIndex && materialOptions == other.materialOptions;
}

uint32_t CarPart::GetCarTypeKey() const { return CarPartDatabase::GetCarTypeKeyAt(carType); }

uint32_t CarPart::GetTextureBaseKey() const { return uint32_t(GetAttributeInt(CarPartKeys::kTextureBase, 0)); }

uint32_t CarPart::GetSpokeCount() const
{
    const int32_t v = GetAttributeInt(CarPartKeys::kSpokeCount, 0);
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

bool CarPart::IsRadazevidiable() const
{
    const CarPartAttribute* a = FindAttribute(CarPartKeys::kRadazevidi);
    return a != nullptr && a->value == 1;
}

int32_t CarPart::GetUpgradeGroup() const { return GetAttributeInt(CarPartKeys::PartIdUpgradeGroup(), 0) >> 8; }
int32_t CarPart::GetUpgradeLevel() const { return GetAttributeInt(CarPartKeys::PartIdUpgradeGroup(), 0) & 0x1F; }

namespace {

// The base a selector chooses: the car type's key, the part's name-key attribute, or a ready key.
uint32_t SelectedBase(const CarPart& part, int32_t selector, uint32_t readyKey)
{
    switch (selector) {
    case 0: return part.GetCarTypeKey();
    case 1: return uint32_t(part.GetAttributeInt(CarPartKeys::kNameKey, 0));
    case 2: return readyKey;
    default: return 0xFFFFFFFFu;
    }
}

} // namespace

uint32_t CarPart::GetPartNameHash() const
{
    const CarPartAttribute* selector = FindAttribute(CarPartKeys::PartNameSelector());
    const uint32_t ready = uint32_t(GetAttributeInt(CarPartKeys::PartNameBaseHash(), -1));
    if (selector == nullptr)
        return ready;
    const uint32_t base = SelectedBase(*this, int32_t(selector->value), ready);
    const CarPartAttribute* pair = FindAttribute(CarPartKeys::PartNameOffsets());
    const char* first = nullptr;
    const char* second = nullptr;
    if (pair != nullptr)
        PairStrings(pair->value, &first, &second);
    // A part without its name pieces (malformed) is named by its base alone.
    if (first == nullptr)
        return base;
    uint32_t h = bStringHashContinue(first, bStringHashContinue("_", base));
    if (second != nullptr)
        h = bStringHashContinue(second, bStringHashContinue("_", h));
    return h;
}

uint32_t CarPart::GetModelNameHash(int kind, int lod, int morph) const
{
    if (lod < 0 || lod > 4 || kind < 0 || kind > 3 || morph < 0 || morph > 2)
        return 0;
    const int32_t tableIndex = GetAttributeInt(CarPartKeys::ModelTableOffset(), -1);
    if (tableIndex >= 0) {
        const CarPartModelTable* t = CarPartDatabase::GetModelTable(tableIndex);
        if (t == nullptr)
            return 0;
        const uint32_t entry = t->entries[size_t(CarPartModelTable::Entry(kind, lod, morph))];
        return entry == 0xFFFFFFFFu || t->stringEntries ? 0 : entry;
    }
    const CarPartAttribute* prefixSelector = FindAttribute(CarPartKeys::LodNamePrefixSelector());
    const uint32_t prefix =
        prefixSelector == nullptr
            ? 0xFFFFFFFFu
            : SelectedBase(*this, int32_t(prefixSelector->value),
                           uint32_t(GetAttributeInt(CarPartKeys::LodNamePrefixNameHash(), 0)));
    const CarPartAttribute* maxLod = FindAttribute(CarPartKeys::MaxLod());
    if (maxLod == nullptr || int32_t(maxLod->value) < 0 || lod > int32_t(maxLod->value))
        return 0;
    if (morph >= 1 && GetAttributeInt(CarPartKeys::MorphTargetNum(), 0) == 0)
        return 0;
    const char* base = nullptr;
    const char* second = nullptr;
    PairStrings(uint32_t(GetAttributeInt(CarPartKeys::LodBaseName(), -1)), &base, &second);
    if (lod >= 3)
        base = "KIT00"; // every kit shares kit 0's low-detail models
    const char* letters = CarPartDatabase::GetString(uint32_t(GetAttributeInt(CarPartKeys::LodCharactersOffset(), -1)));
    // Malformed data (no base name, no letter for the LOD) names no model.
    if (base == nullptr || letters == nullptr || std::strlen(letters) <= size_t(lod))
        return 0;
    // The prefix continued over "_base[_second][_T<morph - 1>]_<letter>", piece by piece, so no
    // name is cut short.
    uint32_t h = bStringHashContinue(base, bStringHashContinue("_", prefix));
    if (second != nullptr)
        h = bStringHashContinue(second, bStringHashContinue("_", h));
    if (morph >= 1) {
        char number[16];
        std::snprintf(number, sizeof number, "_T%d", morph - 1);
        h = bStringHashContinue(number, h);
    }
    const char tail[3] = {'_', letters[lod], '\0'};
    return bStringHashContinue(tail, h);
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
