/*
 * Builds and maintains the description of one car: its type, installed parts, paints, vinyls,
 * detail levels and tuning. Init resets a ride and fills it from the preset named after its car
 * type; InitFromPreset finds the car type through a preset collection, runs Init and then loads
 * the front end's shared slider state from the ride. CopyFrom duplicates a ride, and SetPart
 * changes one slot. Rides enter a shared live table on their first Init or CopyFrom and leave it
 * in the destructor. The remaining functions look up car-type attributes and tuning slots and hand
 * parts and slider positions to the physics upgrades.
 */
#include "game/render/cars/RideInfo.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/presetride.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarRenderData.h"
#include "game/shell/PCDisplayConfig.h"

#include <algorithm>
#include <cstring>

namespace {

// The live ride infos; a ride that finds the table full works on unlisted but still counts.
RideInfo* gLiveRideInfos[kMaxLiveRideInfos] = {};
int gRegisteredRideInfos = 0;
// One running total for all rides; SetPart adds one whenever a part belongs to a different car
// type than the ride.
uint32_t gRefusedParts = 0;

constexpr uint32_t kRideTuningListClassKey = 0x417A6827;
constexpr uint32_t kRideTuningListCollectionKey = 0x4DA22EC7;
constexpr uint32_t kRideTuningListKey = 0xC84AB41B;
constexpr uint32_t kRideDetailKey = 0xB91F514F;

// The car type a part belongs to: its car-type key; 0 for a part of no particular car type (a
// universal part), which fits every ride.
uint32_t RidePartCarType(const CarPart& part) { return part.GetCarTypeKey(); }

} // namespace

// ---- construction ----

RideInfo::RideInfo() { Init(kNoCarType, 0, 0, 0, false, nullptr); }

// Usage is 0 here, which makes both ends of the main detail range 0.
RideInfo::RideInfo(uint32_t carType, int ignored, int a, int b, IAttachmentSystem* attachmentSystem)
{
    (void)ignored;
    Init(carType, 0, a, b, false, attachmentSystem);
}

// Does not run Init; CopyFrom registers the new object itself.
RideInfo::RideInfo(const RideInfo& other, bool copyPaints)
    : ICarKitRide(), Physics::Upgrades::IUpgradeRideInfo()
{
    CopyFrom(other, copyPaints);
}

RideInfo& RideInfo::operator=(const RideInfo& other)
{
    if (this != &other)
        CopyFrom(other, true);
    return *this;
}

RideInfo::~RideInfo()
{
    // The count drops even for a ride that found no free table entry, because Register counted
    // that one too.
    if (Registered != 0) {
        for (RideInfo*& entry : gLiveRideInfos)
            if (entry == this)
                entry = nullptr;
        --gRegisteredRideInfos;
    }
}

// The Registered flag makes repeated calls harmless, so Init and CopyFrom can both ask for
// registration and the destructor takes back exactly one count.
void RideInfo::Register()
{
    if (Registered != 0)
        return;
    Registered = 1;
    ++gRegisteredRideInfos;
    for (RideInfo*& entry : gLiveRideInfos)
        if (entry == nullptr) {
            entry = this;
            break;
        }
}

// Destroyed rides leave null holes that later rides fill, so a walk over the table must go through
// all kMaxLiveRideInfos indices and skip nulls rather than stop at LiveRideInfoCount.
RideInfo* RideInfo::GetLiveRideInfo(int index)
{
    return index >= 0 && index < kMaxLiveRideInfos ? gLiveRideInfos[index] : nullptr;
}

int RideInfo::LiveRideInfoCount() { return gRegisteredRideInfos; }
uint32_t RideInfo::RefusedPartCount() { return gRefusedParts; }

uint32_t CarTypeKeyOfVehicle(uint32_t vehicleKey)
{
    if (vehicleKey == 0)
        return kNoCarType;
    // The key may be either of two hashes of a car type's name. Only when no name matches is it
    // tried as a car-type key itself.
    for (const CarTypeRecord& record : CarPartDatabase::CarTypes())
        if (Attrib::StringToKey(record.name) == vehicleKey || CarAttributesKey(record.name) == vehicleKey)
            return record.key;
    if (const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(vehicleKey))
        return record->key;
    return kNoCarType;
}

int32_t GetCarTypeDetailLevel(uint32_t carTypeKey)
{
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    if (record == nullptr)
        return 0;
    int32_t detail = 0;
    if (Attrib::Collection* car = Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(record->name))) {
        const Attrib::Instance attributes(car, nullptr);
        detail = attributes.ValueOr<int32_t>(kRideDetailKey, 0);
    }
    // A known car type without the attribute gets 33, because the default 0 is clamped too; 0
    // comes back only for an unknown type.
    return std::clamp(detail, 33, 1000);
}

// The order of steps matters: detail levels are derived first and then overridden and clamped, and
// the part slots are emptied before the preset fills them. Calling it again on a registered ride
// resets everything set below but keeps its render handles, paints and StatusB. An unknown car
// type still gives a valid ride, only without preset parts.
void RideInfo::Init(uint32_t carType, uint32_t usage, int ignored1, int ignored2, bool lowDetail,
                    IAttachmentSystem* attachmentSystem)
{
    (void)ignored1, (void)ignored2;
    ClearTuning();
    if (Registered == 0) {
        Register();
        RenderHandles.fill(nullptr);
        // Paints are cleared only here: re-initialising a registered ride keeps them.
        PaintSet.fill(0);
        StatusB = 0;
    }
    DamageSkinState = 0;
    AttachmentSystem = attachmentSystem;
    CarType = carType;
    StatusA = 0;
    SkinTextureKey = 0;
    WheelDummyFront = WheelDummyRear = 0;
    LowDetail = lowDetail ? 1 : 0;
    LoaderHandle = 0;
    Usage = usage;
    UsageFlag = 0;
    HandlingMode = 0;
    Variant = 0;

    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(CarType);
    // Entries 0 and 1 are the low and high bounds that the clamp further down applies to other
    // entries.
    int32_t& low = Lod[0];
    int32_t& high = Lod[1];
    switch (usage) {
    case 0: low = 0, high = 0; break;
    case 1:
    case 2: low = 1, high = 3; break;
    case 3:
        // Car types with a detail value above 50 start one level higher at the low end; an unknown
        // type counts as 0.
        low = GetCarTypeDetailLevel(CarType) > 50 ? 1 : 0;
        high = 3;
        break;
    default: low = 0, high = 3; break;
    }
    int32_t o = GetDisplayConfig().GetOption(kOptCarLod);
    // When the low bound starts at 1, the option can raise it by one at most. With usage 1 and
    // option 3, o becomes 1 and the low bound min(1 + 1, 3) = 2; the table entries that follow the
    // option then get 1 as well.
    if (low == 1 && o >= 2)
        o = 1;
    low = std::min(low + o, high);
    static constexpr int32_t kDefaults[kNumRideLods] = {0, 0, 0, 2, 3, -1, 2, 1, 1, 3, 1, 2, 2, 2, 2, 2, -1};
    // A negative default means that the entry follows the display option, which is the case for
    // entries 5 and 16.
    for (int i = 2; i < kNumRideLods; ++i)
        Lod[size_t(i)] = kDefaults[i] < 0 ? o : kDefaults[i];
    if (lowDetail) {
        Lod[0] = o, Lod[1] = 2, Lod[2] = o, Lod[3] = 2, Lod[15] = o, Lod[16] = 2;
    }
    IRideInfoData& data = Seam<IRideInfoData>::Get();
    const int forced = data.DebugForcedLod();
    // -1 means that no level is forced. A forced level takes precedence over the lowest-detail
    // switch.
    if (data.DebugLowestDetail() && forced == -1) {
        Lod[0] = 0, Lod[1] = 3, Lod[2] = 0, Lod[3] = 3, Lod[16] = 0, Lod[15] = 3, Lod[4] = 3, Lod[6] = 0;
        for (int i = 7; i <= 13; ++i)
            Lod[size_t(i)] = 3;
        Lod[14] = 0;
    } else if (forced != -1) {
        for (int i = 0; i < kNumRideLods; ++i)
            if (i != 5)
                Lod[size_t(i)] = forced;
    }
    // Brings these nine entries into the range from Lod[0] to Lod[1]. With usage 0 and option 0
    // both bounds are 0, so all nine become 0; with lowDetail the upper bound is 2, so entry 4
    // drops from 3 to 2.
    for (int i : {4, 6, 7, 8, 10, 11, 12, 13, 14})
        Lod[size_t(i)] = std::min(std::max(Lod[size_t(i)], Lod[0]), Lod[1]);
    // Applied after the clamp, so the nine entries above were limited by the earlier upper bound,
    // not by this 3.
    if (record != nullptr && record->typeClass == 1)
        Lod[1] = Lod[3] = Lod[15] = 3;

    // Only the valid flag is dropped; the old part data stays in the slot and must not be read
    // without checking the flag. All slots count as changed afterwards.
    for (CarPart& part : Parts)
        part.valid = 0;
    PartChanged.fill(1);
    Spare = 0;
    TuningBias = 0.5f;
    // Must follow the emptying of the slots, which would otherwise drop whatever parts the fill
    // installs. The preset is found by the upper-case hash of the car type's name.
    if (record != nullptr)
        if (const CarPresetRecord* preset = CarPresets::FindCarPreset(bStringHashUpper(record->name)))
            CarKits::FillWithPreset(*this, preset);

    VinylLayers.fill(RideVinylLayer{});
    SecondaryVinyls.fill(RideLiveryLayer{});
    VinylMirrorMask = 0;
    SecondaryMirrorMask = 0;
    VinylLayerCount = SecondaryVinylCount = 0;
    SelectedLayer = SelectedSecondary = 0;
    EditingLayer = EditingSecondary = 0;
    EditFlags = 0;
    PaintStyle = 1;
    // Cleared a second time so that the ride ends with default tuning whatever the preset fill may
    // have stored.
    ClearTuning();
}

void RideInfo::InitFromPreset(const Attrib::Instance& preset, uint32_t usage, int a, int b, bool lowDetail,
                              IAttachmentSystem* attachmentSystem)
{
    ClearTuning();
    // Done here as well because Init clears the handles only for a ride that is not registered
    // yet. Without a collection the call ends after resetting just the tuning and these handles.
    RenderHandles.fill(nullptr);
    if (preset.GetCollection() == nullptr)
        return;
    // The car reference names the vehicle collection of the car type's name.
    uint32_t carType = kNoCarType;
    const Attrib::Attribute reference = preset.Get(Attrib::Gen::presetride::kCarReferenceKey);
    const void* element = reference.IsValid() ? reference.GetElementPointer(0) : nullptr;
    // The element is read as a RefSpec only if its type is large enough to hold one; otherwise the
    // car type stays kNoCarType and Init runs with that.
    if (element != nullptr && reference.GetTypeDesc().GetSize() >= sizeof(Attrib::RefSpec))
        carType = CarTypeKeyOfVehicle(static_cast<const Attrib::RefSpec*>(element)->GetCollectionKey());
    Init(carType, usage, a, b, lowDetail, attachmentSystem);
    int32_t words[8] = {};
    if (const void* layout = preset.GetLayout())
        std::memcpy(words, layout, sizeof words);
    // Has to come after Init, which sets HandlingMode to 0. A preset without a layout leaves it at
    // 0.
    HandlingMode = words[7];
    // The front end's shared slider state starts from the defaults and this ride's zones.
    RadazevidiZoneSet& screen = FrontEndRadazevidi();
    // Clearing first lowers the dirty flags left from the previous car. CopyFromRideInfo runs last
    // and covers all 40 zones, so the ride's value wins wherever it differs from a default.
    for (RadazevidiZone& zone : screen.zones)
        zone.Clear();
    for (int type = 0; type < kNumRadazevidiTypes; ++type)
        screen.ApplyDefaults(type);
    screen.CopyFromRideInfo(*this);
}

bool RideInfo::InitFromPresetKey(uint32_t presetKey)
{
    Attrib::Collection* c = Attrib::FindCollection(Attrib::Gen::presetride::kClassKey, presetKey);
    if (c == nullptr)
        return false;
    // The current usage is kept, but low detail and the attachment system are reset. An unknown
    // key returns false earlier and leaves the ride unchanged.
    InitFromPreset(Attrib::Instance(c, nullptr), Usage, 0, 0, false, nullptr);
    return true;
}

// Render handles and DamageSkinState are not taken over and stay this ride's own. Of the sculpting
// state only the zones and the link index are copied; the morph flags and editable bytes are not.
void RideInfo::CopyFrom(const RideInfo& other, bool copyPaints)
{
    if (this == &other)
        return;
    Register();
    CarType = other.CarType;
    StatusA = other.StatusA;
    LowDetail = other.LowDetail;
    StatusB = other.StatusB;
    Lod = other.Lod;
    SkinTextureKey = other.SkinTextureKey;
    WheelDummyFront = other.WheelDummyFront;
    WheelDummyRear = other.WheelDummyRear;
    Variant = other.Variant;
    for (int i = 0; i < kNumCarSlots; ++i) {
        // An empty source slot only invalidates the slot here, without copying its unused data.
        if (other.Parts[size_t(i)].valid != 0)
            Parts[size_t(i)] = other.Parts[size_t(i)];
        else
            Parts[size_t(i)].valid = 0;
    }
    PartChanged = other.PartChanged;
    Spare = other.Spare;
    LoaderHandle = other.LoaderHandle;
    Usage = other.Usage;
    UsageFlag = other.UsageFlag;
    TuningBias = other.TuningBias;
    VinylLayers = other.VinylLayers;
    SecondaryVinyls = other.SecondaryVinyls;
    VinylMirrorMask = other.VinylMirrorMask;
    SecondaryMirrorMask = other.SecondaryMirrorMask;
    VinylLayerCount = other.VinylLayerCount;
    SecondaryVinylCount = other.SecondaryVinylCount;
    SelectedLayer = other.SelectedLayer;
    SelectedSecondary = other.SelectedSecondary;
    EditingLayer = other.EditingLayer;
    EditingSecondary = other.EditingSecondary;
    EditFlags = other.EditFlags;
    Radazevidi.zones = other.Radazevidi.zones;
    Radazevidi.links = other.Radazevidi.links;
    Radazevidi.linkIndexBuilt = other.Radazevidi.linkIndexBuilt;
    AttachmentSystem = other.AttachmentSystem;
    KitType = other.KitType;
    KitLevel = other.KitLevel;
    Tuning = other.Tuning;
    PartsDirty = other.PartsDirty;
    // Without copyPaints this ride keeps its own paints, although StatusB was already taken from
    // the source above. With it, slots unset in the source become unset here too, so no earlier
    // paint remains marked as set.
    if (copyPaints)
        for (int slot = 0; slot < kNumPaintSlots; ++slot) {
            if (other.PaintSet[size_t(slot)] != 0) {
                Paints[size_t(slot)] = other.Paints[size_t(slot)];
                PaintSet[size_t(slot)] = 1;
                UpdatePaintBits(slot, true);
            } else {
                PaintSet[size_t(slot)] = 0;
                UpdatePaintBits(slot, false);
            }
        }
    HandlingMode = other.HandlingMode;
    PaintStyle = other.PaintStyle;
}

// ---- parts ----

const CarPart* RideInfo::GetInstalledPart(int slot) const
{
    if (slot < 0 || slot >= kNumCarSlots || Parts[size_t(slot)].valid == 0)
        return nullptr;
    return &Parts[size_t(slot)];
}

// A null or invalid part empties the slot. A part with a collection key must match the ride's car
// type, unless the part is universal (type 0) or the ride's type is not known; a valid part
// without a collection key is stored without that check.
void RideInfo::SetPart(int slot, const CarPart* part, bool markAll)
{
    if (slot < 0 || slot >= kNumCarSlots)
        return;
    CarPart& stored = Parts[size_t(slot)];
    if (part != nullptr && part->valid != 0 && part->GetCollectionKey() != 0) {
        const uint32_t partType = RidePartCarType(*part);
        const bool rideKnown = CarType != kNoCarType && CarType != 0;
        if (partType != 0 && rideKnown && partType != CarType) {
            ++gRefusedParts;
            // A refused part also removes the one that was installed before, so the slot ends up
            // empty.
            stored.valid = 0;
        } else {
            stored = *part;
            stored.valid = 1;
        }
    } else if (part != nullptr && part->valid != 0) {
        stored = *part;
        stored.valid = 1;
    } else {
        stored.valid = 0;
    }
    // With markAll false no entry of PartChanged is touched, not even that of the slot just set.
    if (markAll)
        PartChanged.fill(1);
    DamageSkinState = 0;
    PartsDirty = 0;
}

// Depends on CarType and is reset by Init, so it has to be called after Init. Car types without
// the variant flag stay at 0 whatever is passed.
void RideInfo::SetVariant(int n)
{
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(CarType);
    Variant = record != nullptr && record->variantFlag != 0 ? n : 0;
}

void RideInfo::SetKit(int kitType, int kitLevel)
{
    KitType = uint32_t(kitType);
    KitLevel = uint32_t(kitLevel);
}

// ---- the car type's attributes ----

namespace {

// The car type's attribute collection (car_visuals, by the lower-case key of its name).
Attrib::Collection* RideCarAttributes(uint32_t carTypeKey, bool* known)
{
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carTypeKey);
    // Lets the caller tell an unknown car type from a known one that has no attribute collection;
    // GetCarTypeListByte answers the two differently.
    if (known != nullptr)
        *known = record != nullptr;
    return record != nullptr ? Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(record->name)) : nullptr;
}

// The collection a reference at `offset` of the car type's layout names (null when none).
Attrib::Collection* RideReferencedCollection(uint32_t carTypeKey, size_t offset, bool* known)
{
    Attrib::Collection* car = RideCarAttributes(carTypeKey, known);
    if (car == nullptr)
        return nullptr;
    const Attrib::Instance attributes(car, nullptr);
    const auto* layout = static_cast<const uint8_t*>(attributes.GetLayout());
    const Attrib::Class* cls = car->GetClass();
    // The reference takes eight bytes, a class key followed by a collection key. For offset 36 the
    // layout must therefore have at least 44 bytes.
    if (layout == nullptr || cls == nullptr || cls->GetLayoutSize() < offset + 8)
        return nullptr;
    uint32_t keys[2];
    // Copied bytewise, so the offset need not be aligned for a 32-bit read.
    std::memcpy(keys, layout + offset, sizeof keys);
    return Attrib::FindCollection(keys[0], keys[1]);
}

} // namespace

uint8_t GetCarTypeClassByte(uint32_t carTypeKey)
{
    Attrib::Collection* car = RideCarAttributes(carTypeKey, nullptr);
    if (car == nullptr)
        return 0;
    const Attrib::Instance attributes(car, nullptr);
    return attributes.ValueOr<uint8_t>(kCarDummyWheelsKey, 0);
}

uint32_t GetCarTypeArrayLength(uint32_t carTypeKey, int which)
{
    static constexpr uint32_t kArrays[4] = {0xD9047E07, 0x1D75A478, 0x7C4796D3, 0xBD0ED2FF};
    if (which < 0 || which > 3)
        return 0;
    // Gives 0 for an unknown car type, a layout shorter than 32 bytes or a reference that resolves
    // to nothing, the same as for an empty array.
    Attrib::Collection* c = RideReferencedCollection(carTypeKey, 24, nullptr);
    if (c == nullptr)
        return 0;
    // The attribute reads through the instance, which must outlive it.
    const Attrib::Instance arrays(c, nullptr);
    const Attrib::Attribute a = arrays.Get(kArrays[which]);
    return a.IsValid() ? a.GetLength() : 0;
}

int RideInfo::GetCarTypeListByte(int list, int index) const
{
    // -1 stands for no car type, a list outside 0..3 or a missing list collection. Lists 0 and 1
    // answer 0 for any index, and so does an unknown car type for lists 2 and 3.
    if (CarType == kNoCarType || list < 0 || list > 3)
        return -1;
    if (list <= 1)
        return 0;
    bool known = false;
    Attrib::Collection* c = RideReferencedCollection(CarType, 36, &known);
    if (!known)
        return 0;
    if (c == nullptr)
        return -1;
    const Attrib::Instance lists(c, nullptr);
    const Attrib::Attribute a = lists.Get(list == 2 ? 0xA9CA6C6Fu : 0x83CBDF32u);
    // Preset to -1, which is what a negative index returns, since it is never used for a read.
    int8_t value = -1;
    if (index >= 0)
        a.ReadElement(uint32_t(index), &value);
    return value;
}

// 0 is the index of the first entry and also the answer when the slot has no name, the list is
// unavailable or the part is not in it, so the result alone does not show that the part was found.
int FindPartIndexInSlotList(uint32_t carTypeKey, int slot, uint32_t partKey)
{
    const char* name = GetCarSlotAttributeName(slot);
    std::vector<uint32_t> list;
    if (name == nullptr || !Seam<ICarPartCollections>::Get().GetSlotCollections(carTypeKey, name, &list))
        return 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == partKey)
            return int(i);
    return 0;
}

// ---- tuning ----

int GetRideTuningSlot(uint32_t classKey, uint32_t collectionKey)
{
    // A tuning slot is the position of the class and collection pair in this list. The order of
    // the list therefore decides which element of Tuning and of SavedCarTuning's values belongs to
    // which attribute.
    Attrib::Collection* c = Attrib::FindCollection(kRideTuningListClassKey, kRideTuningListCollectionKey);
    if (c == nullptr)
        return 0;
    const Attrib::Instance list(c, nullptr);
    const Attrib::Attribute keys = list.Get(kRideTuningListKey);
    // Makes sure that each element is large enough for the RefSpec cast in the loop.
    if (!keys.IsValid() || keys.GetTypeDesc().GetSize() < sizeof(Attrib::RefSpec))
        return 0;
    for (uint32_t i = 0, n = keys.GetLength(); i < n; ++i) {
        const auto* ref = static_cast<const Attrib::RefSpec*>(keys.GetElementPointer(i));
        if (ref != nullptr && ref->GetClassKey() == classKey && ref->GetCollectionKey() == collectionKey)
            return int(i);
    }
    return 0;
}

void RideInfo::ClearTuning() { Tuning.fill(RideTuning{}); }

void RideInfo::SetTuning(uint32_t classKey, uint32_t collectionKey, float value)
{
    const int slot = GetRideTuningSlot(classKey, collectionKey);
    // List positions at or beyond kNumRideTuning have no storage and the value is dropped;
    // GetTuning reads them as 0.
    if (slot >= 0 && slot < kNumRideTuning)
        Tuning[size_t(slot)].value = value;
}

float RideInfo::GetTuning(uint32_t classKey, uint32_t collectionKey) const
{
    float global;
    // A value supplied by the data seam takes precedence over the ride's own. The variable has no
    // initial value and may be read only when the call returns true.
    if (Seam<IRideInfoData>::Get().GetDefaultTuning(classKey, collectionKey, &global))
        return global;
    const int slot = GetRideTuningSlot(classKey, collectionKey);
    return slot >= 0 && slot < kNumRideTuning ? Tuning[size_t(slot)].value : 0.0f;
}

// Uses the same slot lookup as RideInfo::SetTuning, so element n here and Tuning[n] of a ride mean
// the same attribute.
void SavedCarTuning::SetTuningFloat(uint32_t classKey, uint32_t collectionKey, float value)
{
    const int slot = GetRideTuningSlot(classKey, collectionKey);
    if (slot >= 0 && slot < kNumRideTuning)
        values[size_t(slot)] = value;
}

// Unlike RideInfo::GetTuning this does not ask for a default first and returns just the saved
// value.
float SavedCarTuning::GetTuningFloat(uint32_t classKey, uint32_t collectionKey) const
{
    const int slot = GetRideTuningSlot(classKey, collectionKey);
    return slot >= 0 && slot < kNumRideTuning ? values[size_t(slot)] : 0.0f;
}

// ---- the physics hand-off ----

bool RideInfo::GetInstalledPart(int slot, Physics::Upgrades::InstalledPart& out) const
{
    const CarPart* part = GetInstalledPart(slot);
    // An empty slot returns false and leaves `out` untouched.
    if (part == nullptr)
        return false;
    // The upgrade chain only reads the collection.
    out.collection = const_cast<Attrib::Collection*>(part->collection);
    // A part may carry only its collection key, in which case the collection is looked up now. The
    // method returns true even if that lookup finds nothing, so the caller has to allow for a null
    // collection.
    if (out.collection == nullptr && part->collectionKey != 0)
        out.collection = Attrib::FindCollection(Physics::Upgrades::Keys::kCarPart, part->collectionKey);
    out.kitNumber = part->upgradeLevel;
    return true;
}

std::string RideInfo::GetSlotName(int slot) const
{
    const char* name = GetCarSlotName(slot);
    // A slot without a name is given by its number as text, so the result is not empty for a null
    // name.
    return name != nullptr ? std::string(name) : std::to_string(slot);
}

// Negative modes become tier 0; a plain cast would turn -1 into 4294967295.
uint32_t RideInfo::GetUpgradeTier() const { return HandlingMode < 0 ? 0u : uint32_t(HandlingMode); }

// Takes the tuning slot directly and reads the ride's stored value, without the default that
// GetTuning asks for first. An index out of range gives 0.
float RideInfo::GetSliderPosition(int index) const
{
    return index >= 0 && index < kNumRideTuning ? Tuning[size_t(index)].value : 0.0f;
}
