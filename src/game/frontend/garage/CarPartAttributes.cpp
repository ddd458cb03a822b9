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
    const void* p = a.GetElementPointer(0);
    return p != nullptr ? *static_cast<const char* const*>(p) : nullptr;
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
