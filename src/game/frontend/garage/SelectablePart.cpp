/*
 * Turns a car part and its slot into a garage choice that can be priced, unlocked, previewed and
 * applied. Prices, names and unlock levels come from an economy record looked up again on each
 * query, while ownership and fitting are read from the player's stored customization. Applying has
 * two separate targets: a ride, which changes the car being shown, and a customization, which
 * stores the part and marks it owned. Both targets also update dependent slots: exhaust tips, the
 * trunk under a spoiler and the second wheel of a pair. Body kits take their own branch
 * throughout, because they are stored as type and index rather than as a slot's part.
 */
#include "game/frontend/garage/SelectablePart.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/ShowroomAccessors.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"

#include <cstdio>
#include <cstring>

using namespace SelectableSlot;

namespace {

// Both bits live in a part's materialOptions. For BODY parts that same word holds the kit type
// instead, so these masks have no meaning there.
constexpr uint16_t kAlternateBit = 0x1;
constexpr uint16_t kInheritBit = 0x1000;
// Kits own list entries of their own keys: "KIT" and the kit type, the kit index as the value.
constexpr int32_t kOwnedKitKeyBase = 0x4B495400;


FEPlayerCarDB* Database() { return GetPlayerCarDB(); }

// The part index is the level the part was made at (its upgrade level): a part built from the
// car's record carries the record's level there, whatever index the database's own record of it
// holds.
bool SameCollectionAndIndex(const CarPart& a, const CarPart& b)
{
    // IsSamePart compares partIndex instead, so the two tests can disagree about the same pair of
    // parts.
    return a.GetCollectionKey() == b.GetCollectionKey() && a.upgradeLevel == b.upgradeLevel;
}

void EmptySlot(CarCustomization* customization, int slot)
{
    // A zero collection key is what marks a slot as empty; HasInstalled refuses to match it.
    if (customization != nullptr && slot >= 0 && slot < FECustomizationData::kSlotCount)
        customization->data.installedParts[slot] = {0, 0};
}

} // namespace

// ---- ownership bookkeeping ----

namespace SelectableOwnership {

bool OwnsPart(const CarCustomization* customization, const CarPart& part)
{
    FEPlayerCarDB* db = Database();
    if (db == nullptr || customization == nullptr)
        return false;
    // FindPart gives a position in the owned list, so 0 is a valid hit and a negative result means
    // not owned. The alternate finish is part of the lookup: owning the plain hood does not count
    // as owning its alternate twin.
    return db->FindPart(*customization, static_cast<int32_t>(part.GetCollectionKey()), part.partIndex,
                        (part.materialOptions & kAlternateBit) != 0) >= 0;
}

bool AddOwnedPart(CarCustomization* customization, const CarPart& part)
{
    FEPlayerCarDB* db = Database();
    if (db == nullptr || customization == nullptr)
        return false;
    return db->AddPart(*customization, static_cast<int32_t>(part.GetCollectionKey()), part.partIndex,
                       (part.materialOptions & kAlternateBit) != 0);
}

bool OwnsKit(const CarCustomization* customization, uint16_t kitType, uint16_t kitIndex)
{
    FEPlayerCarDB* db = Database();
    if (db == nullptr || customization == nullptr)
        return false;
    // The low byte of the base is zero, so OR-ing in the type gives each of the three kit types
    // its own key: type 2 becomes 0x4B495402. The lookup must build the key exactly as AddOwnedKit
    // does.
    return db->FindPart(*customization, kOwnedKitKeyBase | kitType, kitIndex, false) >= 0;
}

bool AddOwnedKit(CarCustomization* customization, uint16_t kitType, uint16_t kitIndex)
{
    FEPlayerCarDB* db = Database();
    if (db == nullptr || customization == nullptr)
        return false;
    return db->AddPart(*customization, kOwnedKitKeyBase | kitType, kitIndex, false);
}

bool HasInstalled(const CarCustomization* customization, int slot, const CarPart& part)
{
    if (customization == nullptr || slot < 0 || slot >= FECustomizationData::kSlotCount || part.valid == 0)
        return false;
    const FEInstalledPart& installed = customization->data.installedParts[slot];
    // The last test keeps a part with key 0 from matching an empty slot, which is stored as {0,
    // 0}.
    return installed.collectionKey == part.GetCollectionKey() && installed.upgradeLevel == part.upgradeLevel &&
           installed.collectionKey != 0;
}

// Writes or clears one slot. A null or invalid part is a request to empty the slot and succeeds; a
// valid part without a collection key also empties it but reports failure, since the record could
// not name that part later.
bool SetInstalled(CarCustomization* customization, int slot, const CarPart* part)
{
    if (customization == nullptr || slot < 0 || slot >= FECustomizationData::kSlotCount)
        return false;
    if (part == nullptr || part->valid == 0 || part->GetCollectionKey() == 0) {
        customization->data.installedParts[slot] = {0, 0};
        return part == nullptr || part->valid == 0;
    }
    // The record keeps what it can name: the part's collection and its level word.
    customization->data.installedParts[slot] = {part->GetCollectionKey(), part->upgradeLevel};
    return true;
}

} // namespace SelectableOwnership

// ---- rules ----

bool ISelectableRules::IsFreeMode() { return false; }
bool ISelectableRules::UnlockSystemLoaded() { return Seam<IGameplay>::Get().HasCareer(); }
bool ISelectableRules::IsUnlockKeyUnlocked(uint32_t key) { return Seam<IGameplay>::Get().IsShowroomUnlocked(key); }

// ---- the interface ----

bool ISelectablePart::IsSamePart(const ISelectablePart* other) const
{
    if (other == nullptr || GetCarPart() == nullptr || other->GetCarPart() == nullptr)
        return false;
    // Slot, name and index are not enough on their own: the purchase flag also separates a free
    // entry from a priced one that shares them.
    return GetSlotId() == other->GetSlotId() && GetNameHash() == other->GetNameHash() &&
           GetCarPart()->partIndex == other->GetCarPart()->partIndex && IsPurchasable() == other->IsPurchasable();
}

// ---- the standard part ----

StandardSelectablePart::StandardSelectablePart(const CarPart& part, int slot)
    : mPart(new CarPart(part)), mSlot(slot)
{
}

// Makes a deep copy of the owned part, since each object deletes its own mPart and a shared
// pointer would be freed twice. The base copy takes the key word but leaves the list links null,
// so a copy starts outside any list.
StandardSelectablePart::StandardSelectablePart(const StandardSelectablePart& other)
    : ISelectablePart(other), mPart(other.mPart != nullptr ? new CarPart(*other.mPart) : nullptr), mSlot(other.mSlot),
      mPairedSlot(other.mPairedSlot), mPaired(other.mPaired)
{
}

StandardSelectablePart::~StandardSelectablePart() { delete mPart; }

ISelectablePart* StandardSelectablePart::Copy() const { return new StandardSelectablePart(*this); }

void StandardSelectablePart::SetPaired(int slot, const CarPart& part)
{
    mPairedSlot = slot;
    mPaired = part;
}

// Finds the record through the part's collection. A body kit uses the layout its collection refers
// to, indexed by kit index; other slots use the referenced economy group, indexed by part index.
// An index past the end gives null, and callers must handle that.
const PartEconomyRecord* StandardSelectablePart::GetEconomyRecord() const
{
    if (mPart == nullptr || mPart->collection == nullptr)
        return nullptr;
    const Attrib::Collection* records = nullptr;
    uint32_t index = 0;
    if (mSlot == kBody) {
        records = ShowroomAttrib::GetLayoutReference(mPart->collection);
        index = mPart->partIndex;
    } else {
        records = ShowroomAttrib::GetReferencedCollection(mPart->collection, ShowroomAttrib::kEconomyGroupKey);
        // Exhausts share the first record whatever their part index, so all indices of one exhaust
        // group have the same price and name.
        index = mSlot == kExhaust ? 0 : mPart->partIndex;
    }
    if (records == nullptr || index >= ShowroomAttrib::CountEconomyRecords(records))
        return nullptr;
    return static_cast<const PartEconomyRecord*>(
        ShowroomAttrib::GetElement(records, ShowroomAttrib::kEconomyRecordsKey, index, sizeof(PartEconomyRecord)));
}

uint32_t StandardSelectablePart::GetNameHash() const
{
    const PartEconomyRecord* record = GetEconomyRecord();
    if (record == nullptr)
        return kNoNameKey;
    const uint32_t word = IsAlternateFinish() ? record->alternateNameKey : record->nameKey;
    // Both 0 and all ones count as an unset name and fall back to the shared no-name key.
    return word == 0 || word == 0xFFFFFFFFu ? kNoNameKey : word;
}

uint32_t StandardSelectablePart::GetDescriptionHash() const
{
    const char* name = GetCarSlotName(mSlot);
    return FEngHashPrintf("CART_ITEM_DESC_%s", name != nullptr ? name : "");
}

int32_t StandardSelectablePart::GetPrice() const
{
    if (Seam<ISelectableRules>::Get().IsFreeMode() || CustomizationSession::Get().IsOwnedOrInstalled(this))
        return 0;
    const PartEconomyRecord* record = GetEconomyRecord();
    if (record == nullptr)
        return 0;
    // A wheel pair is priced from this half's record alone. With a price of 500 the pair costs
    // 1000, or 500 when exactly one half is already held.
    if (IsWheelPair())
        return IsPairHalfOwned() ? record->price : record->price * 2;
    return record->price;
}

int32_t StandardSelectablePart::GetVariantPrice(int variant) const
{
    if (Seam<ISelectableRules>::Get().IsFreeMode() || CustomizationSession::Get().IsOwnedOrInstalled(this))
        return 0;
    const PartEconomyRecord* record = GetEconomyRecord();
    if (record == nullptr)
        return 0;
    // Variants count from 1 but the array from 0, so variant 4 reads variantPrice[3]. A number
    // outside 1..4 gets the base price.
    return variant >= 1 && variant <= 4 ? record->variantPrice[variant - 1] : record->price;
}

uint8_t StandardSelectablePart::IsPurchasable() const
{
    const PartEconomyRecord* record = GetEconomyRecord();
    // A missing record yields 0, which IsFree reads as free.
    return record != nullptr ? record->purchasable : 0;
}

uint32_t StandardSelectablePart::GetEconomyWord40() const
{
    const PartEconomyRecord* r = GetEconomyRecord();
    return r != nullptr ? r->word40 : 0;
}
uint32_t StandardSelectablePart::GetEconomyWord44() const
{
    const PartEconomyRecord* r = GetEconomyRecord();
    return r != nullptr ? r->word44 : 0;
}
uint32_t StandardSelectablePart::GetEconomyWord48() const
{
    const PartEconomyRecord* r = GetEconomyRecord();
    return r != nullptr ? r->word48 : 0;
}
uint32_t StandardSelectablePart::GetEconomyWord52() const
{
    const PartEconomyRecord* r = GetEconomyRecord();
    return r != nullptr ? r->word52 : 0;
}

bool StandardSelectablePart::IsUnlocked() const
{
    // Checked before the record is used, so a part the player already holds stays available even
    // if it has no economy record.
    if (CustomizationSession::Get().IsOwnedOrInstalled(this))
        return true;
    const PartEconomyRecord* record = GetEconomyRecord();
    if (record != nullptr && record->unlockLevel == 0)
        return true;
    ISelectableRules& rules = Seam<ISelectableRules>::Get();
    if (record == nullptr || !rules.UnlockSystemLoaded())
        return false;
    char text[32];
    // The level becomes a text key: level 7 gives "showroom7". The level is one byte, so the
    // longest result, "showroom255", fits the buffer easily.
    std::snprintf(text, sizeof text, "showroom%d", record->unlockLevel);
    return rules.IsUnlockKeyUnlocked(Attrib::StringToKey(text));
}

bool StandardSelectablePart::IsVariantUnlocked(int variant) const
{
    ISelectableRules& rules = Seam<ISelectableRules>::Get();
    const PartEconomyRecord* record = GetEconomyRecord();
    if (!rules.UnlockSystemLoaded() || record == nullptr)
        return false;
    char text[32];
    if (variant >= 1 && variant <= 4)
        std::snprintf(text, sizeof text, "showroom%d", record->variantUnlockLevel[variant - 1]);
    else
        std::snprintf(text, sizeof text, "%s", "INVALID");
    // Level 0 means open from the start, matching the unlockLevel test in IsUnlocked, so no unlock
    // key is looked up for it.
    if (std::strcmp(text, "showroom0") == 0)
        return true;
    return rules.IsUnlockKeyUnlocked(Attrib::StringToKey(text)) || CustomizationSession::Get().IsOwnedOrInstalled(this);
}

bool StandardSelectablePart::IsWheelPair() const
{
    // Accepts the pair from either side. A paired part in another slot, such as a spoiler's trunk,
    // is not a wheel pair and does not double the price.
    return (mSlot == kWheelFront && mPairedSlot == kWheelRear) || (mSlot == kWheelRear && mPairedSlot == kWheelFront);
}

bool StandardSelectablePart::IsPairHalfOwned() const
{
    if (!IsWheelPair() || IsFree() || mPart == nullptr)
        return false;
    const CarCustomization* customization = CustomizationSession::Get().GetCustomization();
    const bool first = SelectableOwnership::OwnsPart(customization, *mPart) ||
                       SelectableOwnership::HasInstalled(customization, mSlot, *mPart);
    const bool second = SelectableOwnership::OwnsPart(customization, mPaired) ||
                        SelectableOwnership::HasInstalled(customization, mPairedSlot, mPaired);
    // True when exactly one half is owned or fitted. Both or neither give false, so GetPrice
    // charges for two wheels unless one can be deducted.
    return first != second;
}

// Owning and wearing a part are facts of the car's record alone: a part without an economy
// record (no price, no name) that the car holds is still held, so it is not bought again.
bool StandardSelectablePart::IsOwned(const CarCustomization* customization) const
{
    if (mPart == nullptr || customization == nullptr)
        return false;
    if (mSlot == kBody)
        return SelectableOwnership::OwnsKit(customization, mPart->materialOptions, mPart->partIndex);
    if (!SelectableOwnership::OwnsPart(customization, *mPart))
        return false;
    // A wheel pair counts as owned only when both halves are in the list; IsInstalled applies the
    // same rule to the slots.
    return !IsWheelPair() || SelectableOwnership::OwnsPart(customization, mPaired);
}

bool StandardSelectablePart::IsInstalled(const CarCustomization* customization) const
{
    if (mPart == nullptr || customization == nullptr)
        return false;
    if (mSlot == kBody)
        return customization->data.kitType == mPart->materialOptions && customization->data.kitLevel == mPart->partIndex;
    if (!SelectableOwnership::HasInstalled(customization, mSlot, *mPart))
        return false;
    return !IsWheelPair() || SelectableOwnership::HasInstalled(customization, mPairedSlot, mPaired);
}

bool StandardSelectablePart::IsInstalledOnRide(const RideInfo* ride) const
{
    // Kits are not compared with a ride here, so a BODY part always answers false.
    if (ride == nullptr || mPart == nullptr || mSlot == kBody)
        return false;
    const CarPart* installed = ride->GetInstalledPart(mSlot);
    // The finish must match too, so the plain and alternate versions of a hood are told apart on
    // the shown car.
    if (installed == nullptr || !SameCollectionAndIndex(*installed, *mPart) ||
        ((installed->materialOptions & kAlternateBit) != 0) != IsAlternateFinish())
        return false;
    if (IsWheelPair()) {
        const CarPart* paired = ride->GetInstalledPart(mPairedSlot);
        return paired != nullptr && SameCollectionAndIndex(*paired, mPaired);
    }
    return true;
}

uint32_t StandardSelectablePart::GetPartKey() const { return mPart != nullptr ? mPart->GetPartNameHash() : 0; }

bool StandardSelectablePart::IsAlternateFinish() const
{
    return mPart != nullptr && (mPart->materialOptions & kAlternateBit) != 0;
}

bool StandardSelectablePart::SetAlternateFinish(bool on)
{
    if (mPart == nullptr)
        return false;
    // Changes this part's own bit and leaves the paired half as it was. The other option bits are
    // kept.
    mPart->materialOptions = static_cast<uint16_t>(on ? mPart->materialOptions | kAlternateBit
                                                      : mPart->materialOptions & ~kAlternateBit);
    return true;
}

bool StandardSelectablePart::ApplyToCustomization(CarCustomization* customization)
{
    if (customization == nullptr || mPart == nullptr)
        return false;
    if (mSlot == kBody) {
        customization->data.kitType = mPart->materialOptions;
        customization->data.kitLevel = mPart->partIndex;
        bool ok = SelectableOwnership::AddOwnedKit(customization, mPart->materialOptions, mPart->partIndex);
        // A new kit drops the fitted exhaust. The tips call that follows gets no exhaust, so the
        // tip slots do not keep tips belonging to the old one.
        EmptySlot(customization, kExhaust);
        InstallExhaustTips(nullptr, customization, nullptr);
        return ok;
    }
    bool ok = SelectableOwnership::SetInstalled(customization, mSlot, mPart);
    if (mSlot == kExhaust)
        InstallExhaustTips(mPart, customization, nullptr);
    if (mSlot == kSpoiler)
        InstallSpecialSpoilerMount(this, customization, nullptr);
    // The call stands left of && here and below so that it still runs after an earlier failure;
    // swapping the operands would skip the remaining writes once ok is false.
    ok = SelectableOwnership::AddOwnedPart(customization, *mPart) && ok;
    if (mPairedSlot != kNone && mPaired.valid != 0) {
        ok = SelectableOwnership::SetInstalled(customization, mPairedSlot, &mPaired) && ok;
        ok = SelectableOwnership::AddOwnedPart(customization, mPaired) && ok;
    }
    return ok;
}

bool StandardSelectablePart::ApplyToRide(RideInfo* ride)
{
    if (ride == nullptr || mPart == nullptr)
        return false;
    if (mSlot == kBody) {
        // A radazevidi kit is always set from the stock kit, so going from one such kit to another
        // passes through stock first.
        if (mPart->materialOptions == SelectableKit::kRadazevidi)
            ride->SetKit(SelectableKit::kStock, 0);
        ride->SetKit(mPart->materialOptions, mPart->partIndex);
        return true;
    }
    const CarPart* current = ride->GetInstalledPart(mSlot);
    // Carries the inherit bit over from the part being replaced. It must be read before SetPart
    // overwrites the slot, and it is stored in mPart, so later copies of this object have it as
    // well.
    if (current != nullptr && (current->materialOptions & kInheritBit) != 0)
        mPart->materialOptions = static_cast<uint16_t>(mPart->materialOptions | kInheritBit);
    ride->SetPart(mSlot, mPart, true);
    if (mSlot == kExhaust)
        InstallExhaustTips(mPart, nullptr, ride);
    if (mSlot == kSpoiler)
        InstallSpecialSpoilerMount(this, nullptr, ride);
    if (mPairedSlot != kNone && mPaired.valid != 0) {
        const CarPart* pairedCurrent = ride->GetInstalledPart(mPairedSlot);
        if (pairedCurrent != nullptr && (pairedCurrent->materialOptions & kInheritBit) != 0)
            mPaired.materialOptions = static_cast<uint16_t>(mPaired.materialOptions | kInheritBit);
        ride->SetPart(mPairedSlot, &mPaired, true);
    }
    return true;
}

void StandardSelectablePart::Preview(bool delayed)
{
    CustomizationSession& session = CustomizationSession::Get();
    // The session gets a copy, because this object may belong to a screen's list that deletes it.
    // The preview is pushed even when no showroom exists; only the rebuild request depends on one.
    session.PushPreview(0, Copy());
    if (FECarHeaven::Get() != nullptr)
        session.RequestRebuild(delayed);
}

void StandardSelectablePart::InstallSpecialSpoilerMount(StandardSelectablePart* part, CarCustomization* customization,
                                                        RideInfo* ride)
{
    if (part == nullptr)
        return;
    // A null ride selects the customization path: the paired part goes into the trunk slot, or the
    // slot is emptied when there is no valid paired part.
    if (ride == nullptr) {
        SelectableOwnership::SetInstalled(customization, kTrunk, part->mPaired.valid != 0 ? &part->mPaired : nullptr);
        return;
    }
    const CarPart* trunk = ride->GetInstalledPart(kTrunk);
    if (trunk == nullptr || part->mPart == nullptr)
        return;
    const bool special = part->mPart->GetCollectionKey() == kSpecialMountSpoilerGroup;
    const bool normal = trunk->GetCollectionKey() == kNormalTrunkGroup;
    // Continues only when the trunk does not suit the spoiler. A special spoiler on a normal trunk
    // gets the special mount, and an ordinary spoiler on any other trunk gets the normal one back;
    // in the two remaining cases the trunk stays as it is.
    if (special != normal)
        return;
    const uint32_t group = special ? kSpecialMountTrunkGroup : kNormalTrunkGroup;
    // The trunk part found is written into the spoiler's mPaired, which is what the customization
    // path above stores. If the database has no match, the ride keeps its present trunk.
    if (CarPartDatabase::GetPart(&part->mPaired, "InstallSpecialSpoilerMount", trunk->GetCarTypeKey(), group,
                                 static_cast<int>(ride->KitLevel), kTrunk))
        ride->SetPart(kTrunk, &part->mPaired, true);
}
