/*
 * Answers questions about one car part from its attribute list: its name, its collection, whether
 * it may be kept or painted, and the hashed names of its models. Almost everything goes through
 * FindAttribute, which walks the part's list of indices into the record table held by
 * CarPartDatabase. Names are not assembled as text; GetPartNameHash and GetModelNameHash start
 * from a base key and continue the hash piece by piece, so the order of the pieces decides the
 * key. Collection questions go through GetCollectionKey and, for the kind, the part collection
 * interface.
 */
#include "game/render/cars/CarPart.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The stored word is reinterpreted as signed, so 0xFFFFFFFF reads as -1, the same value several
// callers pass as their fallback for a missing attribute.
int32_t CarPartSigned(const CarPartAttribute* a, int32_t fallback) { return a != nullptr ? int32_t(a->value) : fallback; }

// A name pair: low half the first string, high half the second (0xFFFF: none).
void CarPartPairStrings(uint32_t pair, const char** first, const char** second)
{
    *first = CarPartDatabase::GetString(pair & 0xFFFFu);
    *second = (pair >> 16) == 0xFFFFu ? nullptr : CarPartDatabase::GetString(pair >> 16);
}

} // namespace

// ---- attribute keys ----

namespace CarPartKeys {
// The functions in this namespace each hash their name once, on the first call, and return the
// stored key afterwards.
uint32_t PartNameSelector()
{
    static const uint32_t key = bStringHash("PART_NAME_SELECTOR");
    return key;
}
uint32_t PartNameBaseHash()
{
    static const uint32_t key = bStringHash("PART_NAME_BASE_HASH");
    return key;
}
uint32_t PartNameOffsets()
{
    static const uint32_t key = bStringHash("PART_NAME_OFFSETS");
    return key;
}
uint32_t LodNamePrefixSelector()
{
    static const uint32_t key = bStringHash("LOD_NAME_PREFIX_SELECTOR");
    return key;
}
uint32_t LodNamePrefixNameHash()
{
    static const uint32_t key = bStringHash("LOD_NAME_PREFIX_NAMEHASH");
    return key;
}
uint32_t LodBaseName()
{
    static const uint32_t key = bStringHash("LOD_BASE_NAME");
    return key;
}
uint32_t LodCharactersOffset()
{
    static const uint32_t key = bStringHash("LOD_CHARACTERS_OFFSET");
    return key;
}
uint32_t MaxLod()
{
    static const uint32_t key = bStringHash("MAX_LOD");
    return key;
}
uint32_t MorphTargetNum()
{
    static const uint32_t key = bStringHash("MORPHTARGET_NUM");
    return key;
}
uint32_t ModelTableOffset()
{
    static const uint32_t key = bStringHash("MODEL_TABLE_OFFSET");
    return key;
}
uint32_t NameOffset()
{
    static const uint32_t key = bStringHash("NAME_OFFSET");
    return key;
}
uint32_t PartIdUpgradeGroup()
{
    static const uint32_t key = bStringHash("PARTID_UPGRADE_GROUP");
    return key;
}
uint32_t Mirror()
{
    static const uint32_t key = bStringHash("MIRROR");
    return key;
}
} // namespace CarPartKeys

// ---- a part ----

const CarPartAttribute* CarPart::FindAttribute(uint32_t key, const CarPartAttribute* start) const
{
    // Key 0 matches any attribute. A non-null start resumes the search just behind that record, so
    // passing the last result back steps through repeated keys. With entries 5, 9, 12 and start at
    // record 9, the search begins at position 2.
    const int16_t* entries;
    int count;
    if (!CarPartDatabase::GetAttributeList(attributeList, &entries, &count))
        return nullptr;
    size_t records = 0;
    const CarPartAttribute* table = CarPartDatabase::GetAttributeRecords(&records);
    // An entry outside the record table names no attribute.
    auto record = [&](int16_t entry) -> const CarPartAttribute* {
        return entry >= 0 && size_t(entry) < records ? table + entry : nullptr;
    };
    int from = 0;
    if (start != nullptr) {
        from = -1;
        for (int i = 0; i < count; ++i)
            if (record(entries[i]) == start) {
                from = i + 1;
                break;
            }
        // A start that isn't in this part's list ends the search instead of starting it over.
        if (from < 0)
            return nullptr;
    }
    for (int i = from; i < count; ++i) {
        const CarPartAttribute* a = record(entries[i]);
        if (a != nullptr && (key == 0 || a->key == key))
            return a;
    }
    return nullptr;
}

int32_t CarPart::GetAttributeInt(uint32_t key, int32_t fallback) const { return CarPartSigned(FindAttribute(key), fallback); }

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

uint32_t CarPart::GetCollectionKey() const
{
    // An attached collection takes precedence over the stored key, which serves only when there is
    // none.
    return collection != nullptr ? Attrib::Collection::GetKey(collection) : collectionKey;
}

bool CarPart::GetCollectionName(uint32_t* key, uint16_t* index) const
{
    // Both outputs are written only on success.
    const uint32_t k = GetCollectionKey();
    if (k == 0)
        return false;
    *key = k;
    *index = partIndex;
    return true;
}

bool CarPart::Equals(const CarPart& other) const
{
    // The valid flag, upgrade level and name key take no part in the comparison.
    return GetCollectionKey() == other.GetCollectionKey() && partIndex == other.partIndex &&
           materialOptions == other.materialOptions;
}

int32_t CarPart::GetCollectionKind() const
{
    const uint32_t key = GetCollectionKey();
    CarPartCollectionRecord record;
    // Kind 0 stands both for a part without a collection and for a record that can't be read.
    if (key == 0 || !Seam<ICarPartCollections>::Get().ReadPartCollection(key, &record))
        return 0;
    return record.kind;
}

bool CarPart::IsKind1() const { return valid != 0 && GetCollectionKind() == 1; }

bool CarPart::IsKeepable(int slot, int presetType, const Attrib::Instance* settings) const
{
    if (valid == 0 || !IsKeepablePartSlot(slot) || GetCollectionKey() == 0)
        return false;
    const int32_t kind = GetCollectionKind();
    if (kind != 1 && kind != 2)
        return false;
    if (slot == CarSlot::kHood && presetType == 3) {
        // For this preset type the settings can lock the hood. Without settings or without the
        // attribute it counts as unlocked, so only a non-zero byte refuses the part.
        const void* locked = settings != nullptr ? settings->GetAttributePointerOfSize(kHoodLockKey, 0, 1) : nullptr;
        return locked == nullptr || *static_cast<const uint8_t*>(locked) == 0;
    }
    return true;
}

namespace {

// The kit parts that never take paint, by name key, sorted on first use.
const std::vector<uint32_t>& CarPartUnpaintableKeys()
{
    static const std::vector<uint32_t> keys = [] {
        std::vector<uint32_t> k;
        for (const char* name : {"PAV_ZEN_F_06_KIT00_BUMPER_FRONT", "PAV_ZEN_F_06_KIT11_BUMPER_FRONT",
                                 "PAV_ZEN_F_06_KITW01_BUMPER_FRONT", "PAV_ZEN_F_06_KIT00_BUMPER_REAR",
                                 "PAV_ZEN_F_06_KIT11_BUMPER_REAR", "PAV_ZEN_F_06_KIT00_SPOILER",
                                 "PAV_ZEN_F_06_KIT00_SPOILER_EVO"})
            k.push_back(bStringHash(name));
        // IsNotPaintable uses a binary search, which needs this order.
        std::sort(k.begin(), k.end());
        return k;
    }();
    return keys;
}

// Copying bytes avoids any alignment demand on the target; the value lands in the machine's own
// byte order.
void CarPartPut16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void CarPartPut32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

} // namespace

bool CarPart::IsNotPaintable() const
{
    char name[64];
    std::snprintf(name, sizeof name, "KITNOTPAINT%02d", int(upgradeLevel));
    // The part's own attribute for its level decides either way, so a value of 0 makes even a
    // listed part paintable. Level 3 looks for "KITNOTPAINT03".
    if (const CarPartAttribute* a = FindAttribute(bStringHash(name)))
        return a->value != 0;
    const std::vector<uint32_t>& keys = CarPartUnpaintableKeys();
    return std::binary_search(keys.begin(), keys.end(), partKey);
}

std::array<uint8_t, CarPart::kImageSize> CarPart::Image() const
{
    // The fields fill bytes 0 to 15 at fixed offsets, and any byte beyond stays zero. The part
    // index is not included, so parts that Equals tells apart can have the same image.
    std::array<uint8_t, kImageSize> out{};
    out[0] = valid;
    out[1] = carType;
    CarPartPut16(out.data() + 2, attributeList);
    CarPartPut32(out.data() + 4, GetCollectionKey());
    CarPartPut16(out.data() + 8, upgradeLevel);
    CarPartPut16(out.data() + 10, materialOptions);
    CarPartPut32(out.data() + 12, partKey);
    return out;
}

uint32_t CarPart::GetCarTypeKey() const { return CarPartDatabase::GetCarTypeKeyAt(carType); }

uint32_t CarPart::GetTextureBaseKey() const { return uint32_t(GetAttributeInt(CarPartKeys::kTextureBase, 0)); }

uint32_t CarPart::GetSpokeCount() const
{
    const int32_t v = GetAttributeInt(CarPartKeys::kSpokeCount, 0);
    // Returns the magnitude, -5 as 5. Subtracting as unsigned also handles the lowest int32_t,
    // whose negation would overflow.
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

bool CarPart::IsRadazevidiable() const
{
    const CarPartAttribute* a = FindAttribute(CarPartKeys::kRadazevidi);
    return a != nullptr && a->value == 1;
}

// Group and level share one word: 0x0203 is group 2, level 3. Bits 5 to 7 belong to neither
// result.
int32_t CarPart::GetUpgradeGroup() const { return GetAttributeInt(CarPartKeys::PartIdUpgradeGroup(), 0) >> 8; }
int32_t CarPart::GetUpgradeLevel() const { return GetAttributeInt(CarPartKeys::PartIdUpgradeGroup(), 0) & 0x1F; }

namespace {

// The base a selector chooses: the car type's key, the part's name-key attribute, or a ready key.
uint32_t CarPartSelectedBase(const CarPart& part, int32_t selector, uint32_t readyKey)
{
    // An unknown selector gives 0xFFFFFFFF, the same starting value GetModelNameHash uses when a
    // part has no prefix selector.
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
    // Without a selector the ready-made hash is the whole name, and the name pieces are not looked
    // at.
    const CarPartAttribute* selector = FindAttribute(CarPartKeys::PartNameSelector());
    const uint32_t ready = uint32_t(GetAttributeInt(CarPartKeys::PartNameBaseHash(), -1));
    if (selector == nullptr)
        return ready;
    const uint32_t base = CarPartSelectedBase(*this, int32_t(selector->value), ready);
    const CarPartAttribute* pair = FindAttribute(CarPartKeys::PartNameOffsets());
    const char* first = nullptr;
    const char* second = nullptr;
    if (pair != nullptr)
        CarPartPairStrings(pair->value, &first, &second);
    // A part without its name pieces (malformed) is named by its base alone.
    if (first == nullptr)
        return base;
    // The second argument is the hash so far, so the inner call runs first. Pieces "DOOR" and
    // "LEFT" continue the base over "_DOOR_LEFT"; a high half of 0xFFFF leaves it at "_DOOR".
    uint32_t h = bStringHashContinue(first, bStringHashContinue("_", base));
    if (second != nullptr)
        h = bStringHashContinue(second, bStringHashContinue("_", h));
    return h;
}

uint32_t CarPart::GetModelNameHash(int kind, int lod, int morph) const
{
    // The result 0 means there is no such model. These ranges must hold before the table entry is
    // computed and before the letter is indexed by lod.
    if (lod < 0 || lod > 4 || kind < 0 || kind > 3 || morph < 0 || morph > 2)
        return 0;
    const int32_t tableIndex = GetAttributeInt(CarPartKeys::ModelTableOffset(), -1);
    // A part with a model table takes its key only from there; a missing table or empty entry does
    // not fall through to the name pieces below. A table marked stringEntries yields 0 as well.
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
            : CarPartSelectedBase(*this, int32_t(prefixSelector->value),
                           uint32_t(GetAttributeInt(CarPartKeys::LodNamePrefixNameHash(), 0)));
    const CarPartAttribute* maxLod = FindAttribute(CarPartKeys::MaxLod());
    // The limit is inclusive: with a maximum of 2, lod 2 goes on and lod 3 has no model. A part
    // without the attribute has no named models at all.
    if (maxLod == nullptr || int32_t(maxLod->value) < 0 || lod > int32_t(maxLod->value))
        return 0;
    // Morph 0 is the plain model and needs no morph targets; 1 and 2 exist only when the part
    // declares some.
    if (morph >= 1 && GetAttributeInt(CarPartKeys::MorphTargetNum(), 0) == 0)
        return 0;
    const char* base = nullptr;
    const char* second = nullptr;
    CarPartPairStrings(uint32_t(GetAttributeInt(CarPartKeys::LodBaseName(), -1)), &base, &second);
    // This also supplies a base when the part names none, so the null check below can stop only
    // lods 0 to 2 for that reason. The second piece still applies.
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
    // One letter per level, picked by position. With base "KIT01", no second piece, letters
    // "ABCD", lod 1 and morph 2, the prefix is continued over "_KIT01_T1_B".
    const char tail[3] = {'_', letters[lod], '\0'};
    return bStringHashContinue(tail, h);
}

