/*
 * Finds the parts the attribute database lists for a car type and slot, and answers by position in
 * that list. The path runs from the car type record to its car collection, through the reference
 * in that collection's layout to a second collection, and then to the attribute keyed by the
 * slot's name. The inherited walk finds that attribute even when only a parent holds it. Each
 * query builds the list anew, so nothing is kept between calls.
 */
#include "game/render/cars/SlotPartBrowse.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/CarSlotNames.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPartListReferenceAt = 12;
constexpr size_t kCollectionReferenceSize = 12;
constexpr size_t kLowLevelAt = 12, kHighLevelAt = 16;
constexpr int32_t kKindSearchedByDatabase = 3;

// One list element: {class key, collection key, handle word}.
struct SlotPartReference {
    // Only the two keys are kept from each element, as they are what FindCollection needs.
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
};

// Reads four bytes of a collection's layout after checking that the class's layout reaches that
// far, so offset 16 needs at least 20 bytes. On failure it returns 0, which can also be a real
// value, so callers must test ok. Each call overwrites the flag.
uint32_t LayoutWord(const Attrib::Collection* c, size_t offset, bool* ok)
{
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const auto* layout = c != nullptr ? static_cast<const uint8_t*>(c->GetLayout()) : nullptr;
    *ok = layout != nullptr && cls != nullptr && cls->GetLayoutSize() >= offset + 4;
    uint32_t v = 0;
    if (*ok)
        std::memcpy(&v, layout + offset, 4);
    return v;
}

// The list of part references of the car type for the slot; false when anything is missing.
bool FindSlotPartList(uint32_t carType, int slot, std::vector<SlotPartReference>* out)
{
    out->clear();
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carType);
    const char* slotName = GetCarSlotName(slot);
    if (record == nullptr || slotName == nullptr)
        return false;
    Attrib::Collection* car = Attrib::FindCollection(Attrib::Gen::car::kClassKey, CarAttributesKey(record->name));
    bool ok = false;
    // The reference is two words, the class key at byte 12 and the collection key at byte 16. The
    // second is read only after the first succeeded, so the final flag covers both.
    const uint32_t listClass = LayoutWord(car, kPartListReferenceAt, &ok);
    const uint32_t listKey = ok ? LayoutWord(car, kPartListReferenceAt + 4, &ok) : 0;
    Attrib::Collection* lists = ok ? Attrib::FindCollection(listClass, listKey) : nullptr;
    if (lists == nullptr)
        return false;
    // Attribute names are not kept at run time: the name's key stands for it.
    const uint32_t wanted = Attrib::StringToKey(slotName);
    InheritedAttributeIterator it(lists);
    while (it.Next()) {
        // The walk gives the most derived collection's attribute first, so the first match is the
        // one in force and the search ends with it.
        if (it.GetKey() != wanted)
            continue;
        const Attrib::Instance holder(const_cast<Attrib::Collection*>(it.GetCollection()), nullptr);
        const Attrib::Attribute a = holder.Get(wanted);
        if (!a.IsValid() || a.GetTypeDesc().GetSize() < kCollectionReferenceSize)
            return false;
        for (uint32_t n = 0, count = a.GetLength(); n < count; ++n) {
            SlotPartReference r;
            // An element without a pointer is still added, with zero keys, so that later elements
            // keep their positions. PartCollectionOf gives null for it.
            if (const void* p = a.GetElementPointer(n)) {
                std::memcpy(&r.classKey, p, 4);
                std::memcpy(&r.collectionKey, static_cast<const uint8_t*>(p) + 4, 4);
            }
            out->push_back(r);
        }
        return true;
    }
    return false;
}

Attrib::Collection* PartCollectionOf(const SlotPartReference& r)
{
    return r.collectionKey != 0 ? Attrib::FindCollection(r.classKey, r.collectionKey) : nullptr;
}

} // namespace

InheritedAttributeIterator::InheritedAttributeIterator(const Attrib::Collection* collection) : mCurrent(collection) {}

// Looks only at collections already finished. The current one joins mWalked after its last slot,
// so its own keys do not hide themselves.
bool InheritedAttributeIterator::Overridden(uint32_t key) const
{
    return std::any_of(mWalked.begin(), mWalked.end(), [&](const Attrib::Collection* c) { return c->GetTable().Find(key) != nullptr; });
}

bool InheritedAttributeIterator::Next()
{
    // Each collection is walked once; a parent chain that loops back ends the walk.
    while (mCurrent != nullptr) {
        const Attrib::NodeTable& table = mCurrent->GetTable();
        // Resumes after the slot returned last. mSlot is -1 at the start of each collection, so
        // the scan there begins at slot 0.
        for (int s = table.NextUsed(mSlot + 1); s >= 0; s = table.NextUsed(s + 1)) {
            mSlot = s;
            const uint32_t key = table.mTable[s].mKey;
            if (!Overridden(key)) {
                mKey = key;
                return true;
            }
        }
        mWalked.push_back(mCurrent);
        const Attrib::Collection* parent = mCurrent->GetParent();
        mCurrent = parent != nullptr && std::find(mWalked.begin(), mWalked.end(), parent) == mWalked.end() ? parent : nullptr;
        mSlot = -1;
    }
    mKey = 0;
    return false;
}

uint32_t GetSlotPartCollectionKey(uint32_t carType, int slot, int position)
{
    std::vector<SlotPartReference> list;
    // The sign test must come before the cast to size_t, which would turn a negative position into
    // a huge one.
    if (!FindSlotPartList(carType, slot, &list) || position < 0 || size_t(position) >= list.size())
        return 0;
    return list[size_t(position)].collectionKey;
}

int32_t GetSlotPartLevelCount(uint32_t carType, int slot, int position)
{
    std::vector<SlotPartReference> list;
    if (!FindSlotPartList(carType, slot, &list))
        return 0;
    // The first element decides for the whole list. When its record is of kind 3 the answer is 1
    // before the position is even looked at, so an out-of-range position also gives 1.
    if (!list.empty() && PartCollectionOf(list[0]) != nullptr) {
        CarPartCollectionRecord record;
        if (Seam<ICarPartCollections>::Get().ReadPartCollection(list[0].collectionKey, &record) &&
            record.kind == kKindSearchedByDatabase)
            return 1;
    }
    if (position < 0 || size_t(position) >= list.size())
        return 0;
    const Attrib::Collection* part = PartCollectionOf(list[size_t(position)]);
    if (part == nullptr)
        return 0;
    // Two flags are needed because each read sets its own result, and one flag would hide a failed
    // first read.
    bool lowOk = false, highOk = false;
    const int32_t low = int32_t(LayoutWord(part, kLowLevelAt, &lowOk));
    const int32_t high = int32_t(LayoutWord(part, kHighLevelAt, &highOk));
    // Both ends count as levels: a low of 2 and a high of 4 give 3.
    return lowOk && highOk ? high - low + 1 : 0;
}
