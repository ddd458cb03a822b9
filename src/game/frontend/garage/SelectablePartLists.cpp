// The part lists of the garage screens: for one car slot, every part the current car can take,
// built from the car's per-slot part groups (each a part collection with a part index range).
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

using namespace SelectableSlot;

namespace {

// A group's part index range is walked at most this far (the index is 16 bits wide).
constexpr int32_t kMaxPartIndex = 0xFFFF;

ICarPartCollections& Collections() { return Seam<ICarPartCollections>::Get(); }

// The part groups a car type lists for a slot (empty when the car or the slot has none).
std::vector<uint32_t> SlotGroups(uint32_t carTypeKey, int slot)
{
    // A slot without a name, a car type key of 0 and a failed lookup all end as an empty vector,
    // so callers test only for emptiness. The clear on failure also drops whatever the lookup may
    // have added before it failed.
    std::vector<uint32_t> groups;
    const char* name = GetCarSlotAttributeName(slot);
    if (carTypeKey == 0 || name == nullptr || !Collections().GetSlotCollections(carTypeKey, name, &groups))
        groups.clear();
    return groups;
}

const char* GroupName(uint32_t groupKey)
{
    // Null means there is no group or its record can't be read. NameMatchesWheel and SameEnding
    // take null as no match, so their callers can pass this result straight in.
    CarPartCollectionRecord record;
    if (groupKey == 0 || !Collections().ReadPartCollection(groupKey, &record))
        return nullptr;
    return record.group;
}

// The part of a group with a part index for a slot; the index is the part's own.
bool BuildPart(CarPart* out, const char* tag, uint32_t carTypeKey, uint32_t groupKey, int index, int slot)
{
    // Both the call's result and the part's valid flag must hold. On false the caller should treat
    // the contents of out as meaningless.
    if (!CarPartDatabase::GetPart(out, tag, carTypeKey, groupKey, index, slot) || out->valid == 0)
        return false;
    // The index is narrowed to 16 bits. The list loops lose nothing by this because RangeOf caps
    // their indices at 0xFFFF.
    out->partIndex = static_cast<uint16_t>(index);
    if (out->collection == nullptr)
        out->collection = Attrib::FindCollection(CarPartAttributes::PartClassKey(), groupKey);
    return true;
}

// The part's model key (its own model, else the one its collection names).
uint32_t ModelKey(const CarPart& part, const CarPartCollectionRecord& record)
{
    const uint32_t own = part.GetModelNameHash(0, 0, 0);
    if (own != 0)
        return own;
    return record.hasModelReference ? record.modelKey : 0;
}

bool Drawable(const CarPart& part, const CarPartCollectionRecord& record)
{
    // A part can be shown only when it resolves to a model and that model is streamed. A key of 0
    // means no model and is rejected before the stream query.
    const uint32_t model = ModelKey(part, record);
    return model != 0 && Collections().IsModelStreamed(model);
}

// The defaults describe an empty range: with last below first, a loop from first to last runs zero
// times.
struct GroupRange {
    int32_t first = 0;
    int32_t last = -1;
};

GroupRange RangeOf(uint32_t groupKey)
{
    GroupRange r;
    // On failure a fresh empty range is returned instead of r, so a bound written before the
    // failure is never used.
    if (!Seam<IGaragePartTables>::Get().GetGroupRange(groupKey, &r.first, &r.last))
        return GroupRange{};
    // Both ends are clamped to what a part index can hold: a range of -3 to 70000 becomes 0 to
    // 65535.
    r.first = std::max(r.first, 0);
    r.last = std::min(r.last, kMaxPartIndex);
    return r;
}

// The kit of the session's stored car (stock kit 0 without one).
void CurrentKit(uint32_t* kitType, uint32_t* kitIndex)
{
    const CarCustomization* record = CustomizationSession::Get().GetCustomization();
    *kitType = record != nullptr ? record->data.kitType : SelectableKit::kStock;
    *kitIndex = record != nullptr ? record->data.kitLevel : 0;
}

// Names match when equal apart from case, or when one is WHEEL and the other WHEEL_REAR, in either
// order. This lets a front wheel group find its rear counterpart and the reverse.
bool NameMatchesWheel(const char* reference, const char* wheel)
{
    if (reference == nullptr || wheel == nullptr)
        return false;
    if (strcasecmp(reference, wheel) == 0)
        return true;
    return (strcasecmp(wheel, "WHEEL") == 0 && strcasecmp(reference, "WHEEL_REAR") == 0) ||
           (strcasecmp(wheel, "WHEEL_REAR") == 0 && strcasecmp(reference, "WHEEL") == 0);
}

// Compares only the last two characters, ignoring case: "PIPE_A1" and "tips_a1" match. The length
// test keeps the pointer arithmetic from stepping before the start of a shorter name.
bool SameEnding(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    return la >= 2 && lb >= 2 && strncasecmp(a + la - 2, b + lb - 2, 2) == 0;
}

} // namespace

// ---- the list ----

void SelectablePartList::Append(ISelectablePart* part)
{
    // The links live in the part itself, so a part can be in only one list at a time. Its old
    // links are overwritten here, which means it must be removed from another list first. From
    // here on the list holds the part, and Clear deletes it.
    if (part == nullptr)
        return;
    part->next = nullptr;
    part->prev = mTail;
    if (mTail != nullptr)
        mTail->next = part;
    else
        mHead = part;
    mTail = part;
    ++mCount;
}

// Unlinks the part without deleting it, so the caller owns it afterwards. FindExhaustTips relies
// on this to move tips between lists.
void SelectablePartList::Remove(ISelectablePart* part)
{
    if (part == nullptr || mCount == 0)
        return;
    // Only a part that has no predecessor and isn't the head is recognised as foreign. A part with
    // a predecessor is taken to belong to this list, so callers must pass one of its own.
    if (part->prev != nullptr)
        part->prev->next = part->next;
    else if (mHead == part)
        mHead = part->next;
    else
        return; // not in this list
    if (part->next != nullptr)
        part->next->prev = part->prev;
    else
        mTail = part->prev;
    part->next = part->prev = nullptr;
    --mCount;
}

void SelectablePartList::Clear()
{
    ISelectablePart* p = mHead;
    while (p != nullptr) {
        // The successor is read before the delete, since the link is stored inside the object
        // being destroyed.
        ISelectablePart* next = p->next;
        delete p;
        p = next;
    }
    mHead = mTail = nullptr;
    mCount = 0;
}

// ---- standard lists ----

uint32_t StandardSelectablePart::SessionCarType()
{
    // Turns an inactive session, an absent ride and the kNoCarType marker into the single value 0,
    // which SlotGroups answers with an empty list.
    CustomizationSession& session = CustomizationSession::Get();
    if (!session.IsActive())
        return 0;
    const RideInfo* ride = session.GetInstalledRide();
    return ride != nullptr && ride->CarType != kNoCarType ? ride->CarType : 0;
}

// Gives the exhaust part index that goes with the stored kit. The result is 0 without a shown car
// or with a kit that is neither radazevidi nor widebody, and 255 when the kit table is missing or
// the kit index lies past its end. With widebody exhaust bytes {4, 7, 9}, kit index 2 gives 9 and
// kit index 3 gives 255.
int StandardSelectablePart::ExhaustLimit(uint32_t carTypeKey)
{
    const FECarHeaven* scene = FECarHeaven::Get();
    const RideInfo* shown = scene != nullptr ? scene->GetShownRide() : nullptr;
    if (shown == nullptr)
        return 0;
    (void)carTypeKey; // the shown ride's car type decides
    if (shown->CarType == kNoCarType)
        return 0;
    // The car type comes from the shown ride but the kit from the session's stored record, so a
    // kit that is only previewed doesn't change the result.
    uint32_t kitType = 0, kitIndex = 0;
    CurrentKit(&kitType, &kitIndex);
    if (kitType != SelectableKit::kRadazevidi && kitType != SelectableKit::kWidebody)
        return 0;
    GarageKitTable table;
    if (!Seam<IGaragePartTables>::Get().GetKitTable(shown->CarType, &table) || !table.bound)
        return 255;
    const std::vector<uint8_t>& bytes =
        kitType == SelectableKit::kRadazevidi ? table.radazevidiExhaust : table.widebodyExhaust;
    return kitIndex < bytes.size() ? bytes[kitIndex] : 255;
}

void StandardSelectablePart::GetPartsList(int slot, SelectablePartList& list, uint32_t carTypeKey)
{
    // Body kits are not built from slot groups; RadazevidiSelectablePart::GetBodyKitList makes
    // them from the kit table.
    if (slot == kBody)
        return;
    if (carTypeKey == 0)
        carTypeKey = SessionCarType();
    const std::vector<uint32_t> groups = SlotGroups(carTypeKey, slot);
    if (groups.empty())
        return;
    uint32_t kitType = 0, kitIndex = 0;
    CurrentKit(&kitType, &kitIndex);
    const int exhaustLimit = slot == kExhaust ? ExhaustLimit(carTypeKey) : -1;
    for (uint32_t group : groups) {
        if (group == 0)
            continue;
        CarPartCollectionRecord record;
        const bool hasRecord = Collections().ReadPartCollection(group, &record);
        GroupRange range = RangeOf(group);
        if (slot == kExhaust) {
            // Despite its name the limit works as an exact index. With a limit of 9, a group
            // covering 0 to 5 is skipped, while one covering 0 to 12 is narrowed to 9 to 9 and
            // offers at most one part.
            if (exhaustLimit < range.first || exhaustLimit > range.last)
                continue;
            range.first = range.last = exhaustLimit;
        }
        for (int32_t i = range.first; i <= range.last; ++i) {
            CarPart part;
            if (!BuildPart(&part, "StandardSelectablePart::GetPartsList", carTypeKey, group, i, slot))
                continue;
            // Only groups whose record carries a kit are filtered: kind 1 is listed for a widebody
            // car and kind 0 for every other kit, stock included. The model check also applies to
            // these groups alone, so other parts are listed even when their model isn't streamed.
            if (hasRecord && record.hasKit) {
                const uint8_t wanted = kitType == SelectableKit::kWidebody ? 1 : 0;
                if (record.kitKind != wanted || !Drawable(part, record))
                    continue;
            }
            list.Append(new StandardSelectablePart(part, slot));
        }
    }
}

// Attaches the same wheel for the other axle by finding a group of the pair slot with a matching
// name and building the part with the same index. Any slot other than the two wheel slots is
// refused, so RadazevidiSelectablePart::GetPartsList can call this for every entry and ignore the
// result.
bool StandardSelectablePart::PairWheels(StandardSelectablePart* part, int pairSlot)
{
    if (part == nullptr || part->mPart == nullptr || (pairSlot != kWheelFront && pairSlot != kWheelRear))
        return false;
    const char* wheel = GroupName(part->mPart->GetCollectionKey());
    const uint32_t carType = SessionCarType();
    if (wheel == nullptr || carType == 0)
        return false;
    // The car's preset list of the pair slot (its parents' lists are read through inheritance).
    for (uint32_t reference : SlotGroups(carType, pairSlot)) {
        if (!NameMatchesWheel(GroupName(reference), wheel))
            continue;
        CarPart paired;
        // The first group with a matching name decides. If it has no part at this index the
        // pairing fails, and later groups are not tried.
        if (!BuildPart(&paired, nullptr, carType, reference, part->mPart->partIndex, pairSlot))
            return false;
        part->SetPaired(pairSlot, paired);
        return true;
    }
    return false;
}

bool StandardSelectablePart::FindExhaustTips(const CarPart& exhaust, SelectablePartList& out)
{
    // A name shorter than two characters could never pass SameEnding, so the three tip lists
    // aren't built at all.
    const char* exhaustName = GroupName(exhaust.GetCollectionKey());
    if (exhaustName == nullptr || std::strlen(exhaustName) < 2)
        return false;
    bool kept = false;
    for (int slot : {kExhaustTipsLeft, kExhaustTipsCenter, kExhaustTipsRight}) {
        SelectablePartList tips;
        GetPartsList(slot, tips, 0);
        // Drains the temporary list from its head. Each tip is unlinked first and then either
        // handed to out or deleted, so none is left behind or owned twice.
        while (ISelectablePart* tip = tips.First()) {
            tips.Remove(tip);
            const CarPart* part = tip->GetCarPart();
            // A tip belongs to the exhaust when it has the same part index and its group name ends
            // in the same two characters. Exhaust 3 of a group ending in "A1" takes tip 3 of a tip
            // group ending in "a1", but not tip 4.
            if (part != nullptr && part->partIndex == exhaust.partIndex &&
                SameEnding(GroupName(part->GetCollectionKey()), exhaustName)) {
                out.Append(tip);
                kept = true;
            } else {
                delete tip;
            }
        }
    }
    return kept;
}

void StandardSelectablePart::InstallExhaustTips(const CarPart* exhaust, CarCustomization* customization, RideInfo* ride)
{
    SelectablePartList tips;
    if (exhaust != nullptr)
        FindExhaustTips(*exhaust, tips);
    // All three tip slots are emptied before anything is installed, so a tip of the previous
    // exhaust can't stay in a slot the new one doesn't fill. With a null exhaust this clearing is
    // the whole effect.
    for (int slot : {kExhaustTipsLeft, kExhaustTipsCenter, kExhaustTipsRight}) {
        SelectableOwnership::SetInstalled(customization, slot, nullptr);
        if (ride != nullptr)
            ride->SetPart(slot, nullptr, true);
    }
    // The tips are applied but stay linked in the local list; they are not handed to the
    // customization or the ride.
    for (ISelectablePart* tip = tips.First(); tip != nullptr; tip = tip->next) {
        if (customization != nullptr)
            tip->ApplyToCustomization(customization);
        if (ride != nullptr)
            tip->ApplyToRide(ride);
    }
}

// ---- sculptable lists and body kits ----

void RadazevidiSelectablePart::GetPartsList(int slot, SelectablePartList& list, uint32_t carTypeKey,
                                            bool withAlternates, int pairSlot)
{
    if (slot == kBody) {
        GetBodyKitList(list, carTypeKey);
        return;
    }
    if (carTypeKey == 0)
        carTypeKey = SessionCarType();
    const std::vector<uint32_t> groups = SlotGroups(carTypeKey, slot);
    if (groups.empty())
        return;
    CustomizationSession& session = CustomizationSession::Get();
    const RideInfo* installed = session.IsActive() ? session.GetInstalledRide() : nullptr;
    // The widebody test here looks at the installed ride, whereas the standard list reads the kit
    // from the stored record. Without an active session the car counts as not widebody.
    const bool rideWidebody = installed != nullptr && installed->KitType == SelectableKit::kWidebody;
    GarageKitTable table;
    const bool widebodyHoods =
        slot == kHood && Seam<IGaragePartTables>::Get().GetKitTable(carTypeKey, &table) && table.widebodyHoods;
    for (uint32_t group : groups) {
        if (group == 0)
            continue;
        CarPartCollectionRecord record;
        Collections().ReadPartCollection(group, &record);
        // When the table sets widebodyHoods, a widebody ride is offered only kWidebodyHoodGroup
        // and any other ride everything but that group. Without the flag all hood groups are
        // listed.
        if (widebodyHoods && (group == kWidebodyHoodGroup) != rideWidebody)
            continue;
        const GroupRange range = RangeOf(group);
        for (int32_t i = range.first; i <= range.last; ++i) {
            CarPart part;
            // Unlike in the standard list, each part must have a streamed model here, whether or
            // not its group carries a kit.
            if (!BuildPart(&part, "RadazevidiSelectablePart::GetPartsList", carTypeKey, group, i, slot) ||
                !Drawable(part, record))
                continue;
            auto* entry = new RadazevidiSelectablePart(part, slot);
            PairWheels(entry, pairSlot);
            // Wheels take their sculpt from the installed ride, which may be null here; the other
            // slots take it from the cart.
            if (slot == kWheelFront || slot == kWheelRear)
                entry->LoadWheelSculpt(installed);
            else
                entry->LoadSculptFromCart();
            list.Append(entry);
            // Hoods, and spoilers that can be painted, get a second entry with the alternate
            // finish directly after the first. Ten listed hoods therefore give twenty entries, so
            // a position in the list is not a part index.
            if (withAlternates && (slot == kHood || (slot == kSpoiler && !part.IsNotPaintable()))) {
                auto* twin = new RadazevidiSelectablePart(part, slot);
                twin->SetAlternateFinish(true);
                twin->LoadSculptFromCart();
                list.Append(twin);
            }
        }
    }
}

void RadazevidiSelectablePart::GetBodyKitList(SelectablePartList& list, uint32_t carTypeKey)
{
    if (carTypeKey == 0)
        carTypeKey = SessionCarType();
    GarageKitTable table;
    if (carTypeKey == 0 || !Seam<IGaragePartTables>::Get().GetKitTable(carTypeKey, &table))
        return;
    // Kit entries are put together by hand instead of through BuildPart. The kit type travels in
    // materialOptions and the kit index in both partIndex and upgradeLevel, so code reading a body
    // part must interpret those fields this way.
    auto appendKit = [&](const char* collection, uint16_t kitType, uint16_t index) {
        CarPart part;
        part.valid = 1;
        part.collectionKey = Attrib::StringToKey(collection);
        part.collection = Attrib::FindCollection(CarPartAttributes::PartClassKey(), part.collectionKey);
        part.partIndex = index;
        part.upgradeLevel = index;
        part.materialOptions = kitType;
        auto* kit = new RadazevidiSelectablePart(part, kBody);
        kit->LoadSculptFromCart();
        list.Append(kit);
    };
    // The stock kit comes first and skips the exclusion test, so a car with a kit table has at
    // least this entry.
    appendKit("generic_stock", SelectableKit::kStock, 0);
    auto excluded = [&](uint8_t b) {
        return std::find(table.excludedKits.begin(), table.excludedKits.end(), b) != table.excludedKits.end();
    };
    // Exclusion goes by the exhaust byte, but the kit keeps its position in the table as its
    // index. With bytes {4, 7, 9} and 7 excluded, the kits get indices 0 and 2. Renumbering them
    // would break the link to ExhaustLimit, which looks up the same table by kit index. The bound
    // on i keeps the 16-bit cast exact.
    for (size_t i = 0; i < table.radazevidiExhaust.size() && i <= kMaxPartIndex; ++i)
        if (!excluded(table.radazevidiExhaust[i]))
            appendKit("generic_radazevidi", SelectableKit::kRadazevidi, static_cast<uint16_t>(i));
    for (size_t i = 0; i < table.widebodyExhaust.size() && i <= kMaxPartIndex; ++i)
        if (!excluded(table.widebodyExhaust[i]))
            appendKit("generic_widebody", SelectableKit::kWidebody, static_cast<uint16_t>(i));
}

// ---- package parts ----

bool PackageSelectablePart::BuildCarPart(uint32_t collectionKey, int partIndex, CarPart* out, int* slot,
                                         uint32_t carTypeKey)
{
    if (out == nullptr || slot == nullptr || collectionKey == 0)
        return false;
    if (carTypeKey == 0)
        carTypeKey = StandardSelectablePart::SessionCarType();
    if (carTypeKey == 0)
        return false;
    // The slot isn't given by the caller but found: the lowest slot whose groups include the
    // collection wins, even if a later one lists it too.
    for (int s = 0; s < kNumCarSlots; ++s) {
        const std::vector<uint32_t> references = SlotGroups(carTypeKey, s);
        if (std::find(references.begin(), references.end(), collectionKey) == references.end())
            continue;
        *slot = s;
        // Only the low eight bits of the index are used, so 0x105 builds part 5. True means just
        // that a slot was found; whether the part could be built shows in its valid flag, which
        // callers must check.
        BuildPart(out, "PackageSelectablePart::BuildCarPart", carTypeKey, collectionKey, partIndex & 0xFF, s);
        return true;
    }
    return false;
}

bool PackageSelectablePart::BuildInstalledPart(uint32_t collectionKey, int32_t partIndex, uint32_t carTypeKey,
                                               FEInstalledPart* out, int32_t* slot)
{
    // A car type key of 0 is refused here, whereas BuildCarPart would fall back to the session's
    // car.
    if (out == nullptr || slot == nullptr || carTypeKey == 0)
        return false;
    CarPart part;
    int s = -1;
    // Results are gathered in locals and copied out only after every check, so out and slot stay
    // untouched on failure.
    if (!BuildCarPart(collectionKey, partIndex, &part, &s, carTypeKey) || part.valid == 0 ||
        part.GetCollectionKey() == 0)
        return false;
    *out = FEInstalledPart{part.GetCollectionKey(), static_cast<uint32_t>(partIndex)};
    *slot = s;
    return true;
}
