#include "game/frontend/garage/CarPartAttributes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"

#include <cstring>

namespace {

constexpr uint32_t kReferenceSize = 12; // class key, collection key, cache word

// A 32-bit word of the collection's layout; false when the layout is missing or too short.
bool LayoutWord(const Attrib::Collection* c, uint32_t offset, uint32_t* out)
{
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const auto* layout = c != nullptr ? static_cast<const uint8_t*>(c->GetLayout()) : nullptr;
    if (layout == nullptr || cls == nullptr || cls->GetLayoutSize() < offset + 4)
        return false;
    std::memcpy(out, layout + offset, 4);
    return true;
}

// The text value of an attribute, or null.
const char* TextAttribute(Attrib::Collection* c, uint32_t key)
{
    static const uint32_t textType = Attrib::StringToKey("Qv::Reflection::Text");
    const Attrib::Instance holder(c, nullptr);
    const Attrib::Attribute a = holder.Get(key);
    if (!a.IsValid() || a.GetType() != textType)
        return nullptr;
    // A type table that gives the text type fewer bytes than a pointer holds no text.
    const char* text = nullptr;
    a.ReadElement(0, &text);
    return text;
}

// The keys of a reference attribute (element 0); false when absent or not a reference.
bool ReferenceAttribute(Attrib::Collection* c, uint32_t key, uint32_t* classKey, uint32_t* collectionKey)
{
    const Attrib::Instance holder(c, nullptr);
    const Attrib::Attribute a = holder.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < kReferenceSize)
        return false;
    const auto* p = static_cast<const uint8_t*>(a.GetElementPointer(0));
    if (p == nullptr)
        return false;
    std::memcpy(classKey, p, 4);
    std::memcpy(collectionKey, p + 4, 4);
    return true;
}

// Collection key of element `index` of a reference array attribute (0 when the element is
// missing or the attribute holds no references).
uint32_t ReferenceElement(const Attrib::Attribute& list, uint32_t index, uint32_t* classKey)
{
    if (!list.IsValid() || list.GetTypeDesc().GetSize() < kReferenceSize || index >= list.GetLength())
        return 0;
    const auto* p = static_cast<const uint8_t*>(list.GetElementPointer(index));
    if (p == nullptr)
        return 0;
    uint32_t key = 0;
    if (classKey != nullptr)
        std::memcpy(classKey, p, 4);
    std::memcpy(&key, p + 4, 4);
    return key;
}

// The car type's `car` collection (null for a car type the database does not know).
Attrib::Collection* CarCollection(uint32_t carTypeKey)
{
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    return record != nullptr ? Attrib::FindCollection(Attrib::Gen::car::kClassKey, CarAttributesKey(record->name))
                             : nullptr;
}

// The car type's kit table: the collection its car collection's layout refers to at +36.
Attrib::Collection* KitTable(uint32_t carTypeKey)
{
    Attrib::Collection* car = CarCollection(carTypeKey);
    uint32_t tableClass = 0, tableKey = 0;
    if (!LayoutWord(car, CarPartAttributes::kKitTableReferenceAt, &tableClass) ||
        !LayoutWord(car, CarPartAttributes::kKitTableReferenceAt + 4, &tableKey) || tableKey == 0)
        return nullptr;
    return Attrib::FindCollection(tableClass, tableKey);
}

// The collection of kit `kitLevel` of the kit type, from the car's kit table (null when none).
Attrib::Collection* KitCollection(Attrib::Collection* table, int kitType, int kitLevel)
{
    if (table == nullptr || kitType < 0 || kitType > 3 || kitLevel < 0)
        return nullptr;
    const Attrib::Instance holder(table, nullptr);
    const Attrib::Attribute list = holder.Get(Attrib::StringToKey(CarPartAttributes::kKitListNames[kitType]));
    uint32_t classKey = 0;
    const uint32_t key = ReferenceElement(list, uint32_t(kitLevel), &classKey);
    return key != 0 ? Attrib::FindCollection(classKey, key) : nullptr;
}

// The part collections a kit's collection lists (null keys kept as 0).
void KitParts(Attrib::Collection* kit, std::vector<uint32_t>* out)
{
    out->clear();
    const Attrib::Instance holder(kit, nullptr);
    const Attrib::Attribute parts = holder.Get(Attrib::StringToKey(CarPartAttributes::kKitPartsName));
    if (!parts.IsValid() || parts.GetTypeDesc().GetSize() < kReferenceSize)
        return;
    for (uint32_t n = 0, count = parts.GetLength(); n < count; ++n)
        out->push_back(ReferenceElement(parts, n, nullptr));
}

// The upgrade level of a kit: for the radazevidi and widebody kits the table's byte at the kit
// level (255 past the array's end), 0 for the others.
uint8_t KitUpgradeLevel(Attrib::Collection* table, int kitType, int kitLevel)
{
    if (kitType < 2)
        return 0;
    const Attrib::Instance holder(table, nullptr);
    const Attrib::Attribute bytes =
        holder.Get(kitType == 2 ? CarPartAttributes::kRadazevidiLevelsKey : CarPartAttributes::kWidebodyLevelsKey);
    if (!bytes.IsValid() || bytes.GetTypeDesc().GetSize() < 1 || kitLevel < 0 || uint32_t(kitLevel) >= bytes.GetLength())
        return 255;
    const auto* p = static_cast<const uint8_t*>(bytes.GetElementPointer(uint32_t(kitLevel)));
    return p != nullptr ? *p : 255;
}

CarPartAttributes gCarPartAttributes;

} // namespace

uint32_t CarPartAttributes::PartClassKey()
{
    static const uint32_t key = Attrib::StringToKey("car_part");
    return key;
}

void CarPartAttributes::Install() { Seam<ICarPartCollections>::Install(&gCarPartAttributes); }

bool CarPartAttributes::ReadPartCollection(uint32_t collectionKey, CarPartCollectionRecord* out)
{
    Attrib::Collection* part = collectionKey != 0 ? Attrib::FindCollection(PartClassKey(), collectionKey) : nullptr;
    if (part == nullptr || out == nullptr)
        return false;
    *out = CarPartCollectionRecord{};
    uint32_t word = 0;
    if (LayoutWord(part, kKindAt, &word))
        out->kind = static_cast<int32_t>(word);
    if (LayoutWord(part, kFirstIndexAt, &word))
        out->defaultKit = static_cast<int32_t>(word);
    out->group = TextAttribute(part, Attrib::StringToKey("group"));
    // A kit puts the part into the car slot its group names.
    out->slotName = out->group;
    uint32_t kitClass = 0, kitKey = 0;
    if (ReferenceAttribute(part, kKitReferenceKey, &kitClass, &kitKey)) {
        Attrib::Collection* kit = Attrib::FindCollectionWithDefault(kitClass, kitKey);
        if (kit != nullptr) {
            const Attrib::Class* cls = kit->GetClass();
            const auto* layout = static_cast<const uint8_t*>(kit->GetLayout());
            out->hasKit = true;
            const bool hasKind = layout != nullptr && cls != nullptr && cls->GetLayoutSize() > kKitKindAt;
            out->kitKind = hasKind ? layout[kKitKindAt] : 0;
        }
    }
    return true;
}

bool CarPartAttributes::GetSlotCollections(uint32_t carTypeKey, const char* slotAttributeName, std::vector<uint32_t>* out)
{
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    if (record == nullptr || slotAttributeName == nullptr || out == nullptr)
        return false;
    Attrib::Collection* car = Attrib::FindCollection(Attrib::Gen::car::kClassKey, CarAttributesKey(record->name));
    uint32_t tableClass = 0, tableKey = 0;
    if (!LayoutWord(car, kPartTableReferenceAt, &tableClass) ||
        !LayoutWord(car, kPartTableReferenceAt + 4, &tableKey))
        return false;
    Attrib::Collection* table = Attrib::FindCollection(tableClass, tableKey);
    if (table == nullptr)
        return false;
    const Attrib::Instance holder(table, nullptr);
    const Attrib::Attribute list = holder.Get(Attrib::StringToKey(slotAttributeName));
    if (!list.IsValid() || list.GetTypeDesc().GetSize() < kReferenceSize)
        return false;
    out->clear();
    for (uint32_t n = 0, count = list.GetLength(); n < count; ++n) {
        uint32_t key = 0;
        if (const auto* p = static_cast<const uint8_t*>(list.GetElementPointer(n)))
            std::memcpy(&key, p + 4, 4);
        out->push_back(key);
    }
    return true;
}

bool CarPartAttributes::HasCarKits(uint32_t carTypeKey) { return KitTable(carTypeKey) != nullptr; }

bool CarPartAttributes::GetKitList(uint32_t carTypeKey, int kitType, int kitLevel, CarKitList* out)
{
    Attrib::Collection* table = KitTable(carTypeKey);
    Attrib::Collection* kit = KitCollection(table, kitType, kitLevel);
    if (kit == nullptr || out == nullptr)
        return false;
    KitParts(kit, &out->partCollections);
    out->upgradeLevel = KitUpgradeLevel(table, kitType, kitLevel);
    return true;
}

bool CarPartAttributes::PartFitsKit(uint32_t carTypeKey, uint32_t partCollectionKey, int slot, int kitType)
{
    (void)slot;
    Attrib::Collection* table = KitTable(carTypeKey);
    if (table == nullptr || partCollectionKey == 0 || kitType < 0 || kitType > 3)
        return false;
    const Attrib::Instance holder(table, nullptr);
    const Attrib::Attribute levels = holder.Get(Attrib::StringToKey(kKitListNames[kitType]));
    std::vector<uint32_t> parts;
    for (uint32_t level = 0, count = levels.IsValid() ? levels.GetLength() : 0; level < count; ++level) {
        Attrib::Collection* kit = KitCollection(table, kitType, int(level));
        if (kit == nullptr)
            continue;
        KitParts(kit, &parts);
        for (uint32_t key : parts)
            if (key == partCollectionKey)
                return true;
    }
    return false;
}
