/*
 * Holds the tuning slider values of one car as a selectable part and moves them between the stored
 * record, the ride, the preview and the shopping cart. Slider definitions come from attribute
 * lists through ITuningServices, and values are kept in a map keyed by those definitions, where a
 * missing key reads as zero. A new part loads its values from the car's record; SetValue changes
 * them, and the two apply methods write them out for every listed slider. Slider limits depend on
 * the built ride, so GetCartTuningPart works them out after applying the cart and stores them in
 * the part it returns.
 */
#include "game/frontend/garage/TuningSelectablePart.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/physics/TuningSliders.h"
#include "game/physics/UpgradeChain.h"
#include "game/render/cars/RideInfo.h"

#include <cstring>
#include <memory>

namespace {

// The smallest element GetEntries can read: its last field starts at byte 24 and takes 4 bytes.
constexpr size_t kEntrySize = 28;

// The list is read anew on each call and a failed read gives an empty vector. A key of 0 selects
// the "all" list.
std::vector<TuningEntry> Entries(uint32_t listKey)
{
    std::vector<TuningEntry> entries;
    Seam<ITuningServices>::Get().GetEntries(listKey, &entries);
    return entries;
}

SavedCarTuning StoredTuning(const CarCustomization& record)
{
    SavedCarTuning saved;
    // Copies the raw bytes of the record's tuning block. ApplyToCustomization copies the same
    // number back, so both arrays must keep the same layout.
    std::memcpy(saved.values.data(), record.data.tuningValues, sizeof record.data.tuningValues);
    return saved;
}

} // namespace

void ITuningServices::ApplyTuning(uint32_t vehicleKey, const TuningValueMap& values)
{
    Attrib::Collection* vehicle = Attrib::FindCollection(Attrib::StringToKey("pvehicle"), vehicleKey);
    if (vehicle == nullptr)
        return;
    const Attrib::Attribute levels = Attrib::Instance(vehicle, nullptr).Get(kCarTuningKey);
    // The size must equal that of a RefSpec because the element is read as one just below.
    if (!levels.IsValid() || levels.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
        return;
    const auto* current = static_cast<const Attrib::RefSpec*>(levels.GetElementPointer(0));
    if (current == nullptr)
        return;
    // The positions are keyed by class and collection key alone, so the text keys of an entry play
    // no part in tuning.
    Physics::Upgrades::SliderPositionMap positions;
    for (const auto& [entry, value] : values)
        positions[{entry.classKey, entry.collectionKey}] = value;
    // The tuned copy is not kept: the car is tuned again from its ride when it is built.
    Physics::Upgrades::Tune(Attrib::Instance(Attrib::RefSpec(current->GetClassKey(), current->GetCollectionKey()), nullptr),
                            positions);
}

void ITuningServices::GetLimits(const RideInfo& ride, TuningLimitMap* out)
{
    out->clear();
    Physics::Upgrades::TuningMap ranges;
    Physics::Upgrades::GetRideTuningMap(ride, ranges);
    for (const auto& [slider, range] : ranges) {
        // The text keys keep their defaults here, while GetEntry searches this map with fully read
        // entries. A hit therefore depends on TuningEntry being compared by class and collection
        // key only.
        TuningEntry entry;
        entry.classKey = slider.first;
        entry.collectionKey = slider.second;
        (*out)[entry] = {range.lower, range.upper};
    }
}

void ITuningServices::GetEntries(uint32_t listKey, std::vector<TuningEntry>* out)
{
    out->clear();
    const uint32_t key = listKey != 0 ? listKey : Attrib::StringToKey("all");
    Attrib::Collection* list = Attrib::FindCollection(kListClass, key);
    if (list == nullptr)
        return;
    const Attrib::Instance holder(list, nullptr);
    const Attrib::Attribute entries = holder.Get(kEntriesKey);
    // Larger elements are accepted, smaller ones rejected, since the copies below read up to byte
    // 28 of each.
    if (!entries.IsValid() || entries.GetTypeDesc().GetSize() < kEntrySize)
        return;
    for (uint32_t i = 0, n = entries.GetLength(); i < n; ++i) {
        const auto* e = static_cast<const uint8_t*>(entries.GetElementPointer(i));
        // A missing element ends the list, and the entries read before it are kept.
        if (e == nullptr)
            break;
        TuningEntry entry;
        // Fields are copied bytewise, so the element needs no particular alignment. Bytes 8 to 11
        // are skipped.
        std::memcpy(&entry.classKey, e, 4);
        std::memcpy(&entry.collectionKey, e + 4, 4);
        std::memcpy(&entry.titleKey, e + 12, 4);
        std::memcpy(&entry.leftKey, e + 16, 4);
        std::memcpy(&entry.rightKey, e + 20, 4);
        std::memcpy(&entry.descriptionKey, e + 24, 4);
        out->push_back(entry);
    }
}

// The car pointer is kept, not owned, and copies of the part share it, so the record must outlive
// them all.
TuningSelectablePart::TuningSelectablePart(FECarRecord* car) : mCar(car) { FillFromCar(); }

TuningSelectablePart::TuningSelectablePart(const TuningSelectablePart& other)
    : ISelectablePart(other), mLimits(other.mLimits), mValues(other.mValues), mScalar(other.mScalar), mCar(other.mCar)
{
}

TuningSelectablePart::~TuningSelectablePart()
{
    mValues.clear();
    mLimits.clear();
}

ISelectablePart* TuningSelectablePart::Copy() const { return new TuningSelectablePart(*this); }

uint32_t TuningSelectablePart::GetPartKey() const
{
    static const uint32_t key = bStringHash("TuningSelectablePart");
    return key;
}

void TuningSelectablePart::FillFromCar()
{
    mValues.clear();
    FEPlayerCarDB* db = GetPlayerCarDB();
    const CarCustomization* record = db != nullptr && mCar != nullptr ? db->GetCarCustomization(*mCar) : nullptr;
    // The car's stored scalar; a car without a stored record keeps the default.
    if (record != nullptr)
        mScalar = record->data.tuningBias;
    if (record == nullptr)
        return;
    const SavedCarTuning saved = StoredTuning(*record);
    for (const TuningEntry& entry : Entries(0)) {
        const float value = saved.GetTuningFloat(entry.classKey, entry.collectionKey);
        // Zero values are left out because GetValue answers 0 for a missing entry anyway.
        if (value != 0.0f)
            mValues[entry] = value;
    }
}

bool TuningSelectablePart::ApplyToRide(RideInfo* ride)
{
    Seam<ITuningServices>::Get().ApplyTuning(mCar != nullptr ? mCar->vehicleKey : 0, mValues);
    // Every listed slider is written, including those at 0, so a value the ride held before can't
    // survive a reset slider.
    if (ride != nullptr)
        for (const TuningEntry& entry : Entries(0))
            ride->SetTuning(entry.classKey, entry.collectionKey, GetValue(entry));
    return true;
}

bool TuningSelectablePart::ApplyToCustomization(CarCustomization* customization)
{
    Seam<ITuningServices>::Get().ApplyTuning(mCar != nullptr ? mCar->vehicleKey : 0, mValues);
    if (customization == nullptr)
        return true;
    // Starts from the tuning already stored, so values of sliders outside the "all" list are
    // preserved when the block is copied back.
    SavedCarTuning saved = StoredTuning(*customization);
    for (const TuningEntry& entry : Entries(0))
        saved.SetTuningFloat(entry.classKey, entry.collectionKey, GetValue(entry));
    std::memcpy(customization->data.tuningValues, saved.values.data(), sizeof customization->data.tuningValues);
    return true;
}

void TuningSelectablePart::Preview(bool delayed)
{
    CustomizationSession& session = CustomizationSession::Get();
    // The session gets its own copy, so later SetValue calls on this part don't show until Preview
    // is called again.
    session.PushPreview(0, Copy());
    if (FECarHeaven::Get() != nullptr)
        session.RequestRebuild(delayed);
}

TuningEntry TuningSelectablePart::GetEntry(float* value, float* lowest, float* highest, uint32_t listKey,
                                           int index) const
{
    const std::vector<TuningEntry> entries = Entries(listKey);
    // An index outside the list, negative or too large, gives a default entry instead of failing.
    const TuningEntry entry =
        index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)] : TuningEntry{};
    if (value != nullptr)
        *value = GetValue(entry);
    // Without known limits both bounds read 0. GetCartTuningPart is what fills them, so a freshly
    // constructed part has none.
    auto limit = mLimits.find(entry);
    if (lowest != nullptr)
        *lowest = limit != mLimits.end() ? limit->second.first : 0.0f;
    if (highest != nullptr)
        *highest = limit != mLimits.end() ? limit->second.second : 0.0f;
    return entry;
}

int TuningSelectablePart::GetEntryCount(uint32_t listKey) { return static_cast<int>(Entries(listKey).size()); }

float TuningSelectablePart::GetValue(const TuningEntry& entry) const
{
    auto it = mValues.find(entry);
    return it != mValues.end() ? it->second : 0.0f;
}

void TuningSelectablePart::SetValue(const TuningEntry& entry, float value) { mValues[entry] = value; }

// Makes sure the cart holds a tuning part for the session's car, then returns a separate copy with
// limits filled in. The caller owns the result, and changing it doesn't change the carted part.
TuningSelectablePart* TuningSelectablePart::GetCartTuningPart()
{
    CustomizationSession& session = CustomizationSession::Get();
    // Serves as the search key for the cart, as the source of the preview copy and as the fallback
    // if the cart lookup fails.
    TuningSelectablePart temporary(session.GetCarRecord());
    ShoppingCart& cart = ShoppingCart::Get();
    if (cart.FindByCartKey(&temporary) == nullptr) {
        // The preview copy moves into the cart.
        session.PushPreview(0, temporary.Copy());
        if (FECarHeaven::Get() != nullptr)
            session.RequestRebuild(true);
        // The commit must follow PushPreview, because it takes the part from the preview.
        cart.CommitPreview();
    }
    const ShoppingCartItem* item = cart.FindByCartKey(&temporary);
    const auto* carted = item != nullptr ? dynamic_cast<const TuningSelectablePart*>(item->GetPart()) : nullptr;
    auto* result = new TuningSelectablePart(carted != nullptr ? *carted : temporary);
    RideInfo ride;
    GetShowroomRender().BuildCarRide(session.GetCarHandle(), &ride);
    // The cart is applied before the limits are read, so they reflect the parts waiting in it and
    // not just the car as stored.
    cart.ApplyAll(&ride);
    TuningLimitMap limits;
    Seam<ITuningServices>::Get().GetLimits(ride, &limits);
    result->mLimits = limits;
    result->mScalar = ride.TuningBias;
    return result;
}
