/*
 * Keeps a car's customisation as one fixed-size record and converts it from a preset, from a ride
 * and back to a ride. Reading a ride stores what differs from the stock car, and writing starts
 * from the stock car and lays the record over it, so both must build the same baseline. Vinyls are
 * stored as rows of the sorted vinyl table and turned back into parts for a car type when read.
 * Mirror flags sit in bit masks beside the layer lists and have to move with the entries. Counts,
 * indices and numbers are checked where they are used, because a record may come from a save.
 */
#include "game/render/cars/VehicleCustomizations.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bRandom.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/physics/UpgradeChain.h"
#include "game/render/cars/CarPaint.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarRenderUtil.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// The garage's save block keeps the same record under its own field names; the game hands its
// records around as this one.
static_assert(sizeof(FECustomizationData) == sizeof(VehicleCustomizations));
// Equal size alone would not notice two fields that changed places, so fields across the record
// are compared by offset as well.
static_assert(offsetof(FECustomizationData, installedParts) == offsetof(VehicleCustomizations, InstalledParts));
static_assert(offsetof(FECustomizationData, vinylLayers) == offsetof(VehicleCustomizations, VinylLayers));
static_assert(offsetof(FECustomizationData, radazevidiPercent) == offsetof(VehicleCustomizations, RadazevidiPercent));
static_assert(offsetof(FECustomizationData, carType) == offsetof(VehicleCustomizations, CarType));
static_assert(offsetof(FECustomizationData, presetName) == offsetof(VehicleCustomizations, PresetName));
static_assert(offsetof(FECustomizationData, removedSlots) == offsetof(VehicleCustomizations, RemovedSlots));

namespace {

// The finish takes the low three bits of a part's material options; the other bits belong to the
// part and are kept wherever a finish is written.
constexpr uint16_t kFinishMask = 0x0007;
constexpr int kNoVinyl = -1;

bool SlotOk(int slot) { return slot >= 0 && slot < VehicleCustomizations::kSlots; }
bool LayerOk(int i) { return i >= 0 && i < VehicleCustomizations::kLayers; }

// A stored count brought into 0..20.
int ClampCount(int32_t count) { return std::clamp<int32_t>(count, 0, VehicleCustomizations::kLayers); }

// A weight as a percentage: truncated, within 0..100. A weight that came from a stored percentage
// (p / 100 in floats) reads back as p: the product is taken just above the representation error
// (53 / 100.0f x 100 is 52.999996).
constexpr float kPercentRepresentationSlack = 1.0e-4f;
uint8_t PercentOf(float weight)
{
    const float p = weight * 100.0f + kPercentRepresentationSlack;
    // The negated test also catches a value that is not a number. Both limits come before the
    // cast, because converting a float outside the byte's range is undefined. 0.537 gives 53, 1.2
    // gives 100.
    if (!(p > 0.0f))
        return 0;
    return p >= 100.0f ? uint8_t(100) : uint8_t(p);
}

// Element n of an array attribute of the preset, when its stored element holds a whole T.
template <class T>
bool ReadElement(const Attrib::Attribute& a, uint32_t n, T* out)
{
    return a.ReadElement(n, out);
}

// Word n of the preset's layout; 0 beyond the class's layout.
int32_t LayoutWord(const Attrib::Instance& preset, int n)
{
    const Attrib::Collection* c = preset.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const void* layout = preset.GetLayout();
    // Word n needs (n + 1) x 4 bytes of layout, so word 7 is read only from a layout of at least
    // 32 bytes.
    if (layout == nullptr || cls == nullptr || size_t(n + 1) * 4 > cls->GetLayoutSize())
        return 0;
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(layout) + size_t(n) * 4, 4);
    return v;
}

// The row of a vinyl key in the sorted vinyl table, -1 when absent.
int FindVinylRow(uint32_t key)
{
    // Binary search over the half-open range low..high, which relies on keys in ascending order.
    // An empty table skips the loop and gives -1.
    size_t low = 0, high = CarPartDatabase::VinylTableCount();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const uint32_t k = CarPartDatabase::VinylTableKey(mid);
        // Rows are stored as int16_t in the layers, so a row above 0x7FFF counts as absent instead
        // of being cut to a wrong one.
        if (k == key)
            return mid <= 0x7FFF ? int(mid) : kNoVinyl;
        if (k < key)
            low = mid + 1;
        else
            high = mid;
    }
    return kNoVinyl;
}

// The vector vinyl part of a vinyl index for a car type.
bool VinylPartOf(int16_t index, uint32_t carType, CarPart* out)
{
    // Cleared before anything can fail, so a caller that ignores the result still sees an invalid
    // part. WriteToRideInfo relies on this for its primary layers.
    out->valid = 0;
    // An index from a save that lies beyond the table names no vinyl.
    if (index < 0 || size_t(index) >= CarPartDatabase::VinylTableCount())
        return false;
    const uint32_t key = CarPartDatabase::VinylTableKey(size_t(index));
    const CarPart* found =
        CarPartDatabase::FindPart("VehicleCustomizations::GetVinylPart", carType, CarSlot::kVectorVinyl, key, nullptr, -1);
    if (found == nullptr)
        return false;
    *out = *found;
    out->valid = 1;
    return true;
}

// Packs eight bytes: x in 0-1, y in 2-3, the three placement bytes in 4-6, and in the last one the
// flag as bit 0 below seven bits of value. Value 5 with flag 1 gives 11; a value above 127 loses
// its top bit.
void PackPlacement(uint8_t out[8], int16_t x, int16_t y, const uint8_t placement[3], uint8_t flag, uint8_t value)
{
    std::memcpy(out, &x, 2);
    std::memcpy(out + 2, &y, 2);
    std::memcpy(out + 4, placement, 3);
    out[7] = uint8_t(((value & 0x7F) << 1) | (flag & 1));
}

// A first byte of 255 makes the other two irrelevant, and they are stored as 0: (255, 10, 20)
// becomes (255, 0, 0). WriteToRideInfo applies the same rule and then copies only the first byte.
void StoreColour(uint8_t out[3], const uint8_t rgb[3])
{
    out[0] = rgb[0];
    out[1] = rgb[0] == 0xFF ? 0 : rgb[1];
    out[2] = rgb[0] == 0xFF ? 0 : rgb[2];
}

// Closes the gap by moving each later entry and its mirror bit down one place. Removing layer 1 of
// 4 with mask 1010 gives 1100 and a count of 3. The last entry and its bit stay behind the new
// count, and InsertLayer overwrites them when the place is used again.
template <class Entry>
bool RemoveLayer(Entry* list, uint32_t& mask, int32_t& count, int index)
{
    const int n = ClampCount(count);
    if (n == 0 || index < 0 || index >= n)
        return false;
    for (int i = index; i + 1 < n; ++i) {
        list[i] = list[i + 1];
        const uint32_t bit = mask >> (i + 1) & 1u;
        mask = (mask & ~(1u << i)) | (bit << i);
    }
    count = n - 1;
    return true;
}

// Swaps a layer with its neighbour, the next higher index for up, and swaps their mirror bits too.
// With two layers and mask 01, moving layer 0 up gives 10. At either end of the list there is no
// neighbour and nothing changes.
template <class Entry>
bool MoveLayer(Entry* list, uint32_t& mask, int32_t count, bool up, int index)
{
    const int n = ClampCount(count);
    const int other = up ? index + 1 : index - 1;
    if (index < 0 || index >= n || other < 0 || other >= n)
        return false;
    std::swap(list[index], list[other]);
    const uint32_t a = mask >> index & 1u, b = mask >> other & 1u;
    mask = (mask & ~(1u << index) & ~(1u << other)) | (b << index) | (a << other);
    return true;
}

// An index past the end is pulled back to the end, so inserting at 7 in a list of 3 appends at 3.
// An index of 20 or more, or a full list, is refused.
template <class Entry>
bool InsertLayer(Entry* list, uint32_t& mask, int32_t& count, int i)
{
    const int n = ClampCount(count);
    if (i < 0 || i >= VehicleCustomizations::kLayers || n >= VehicleCustomizations::kLayers)
        return false;
    const int at = std::min(i, n);
    // Runs from the top down, so that each entry is copied before its place is overwritten.
    for (int k = n; k > at; --k) {
        list[k] = list[k - 1];
        const uint32_t bit = mask >> (k - 1) & 1u;
        mask = (mask & ~(1u << k)) | (bit << k);
    }
    // The new entry is all zero, and a zero index would name the first row of the vinyl table. The
    // callers therefore set the index to -1 themselves.
    std::memset(&list[at], 0, sizeof(Entry));
    mask &= ~(1u << at);
    count = n + 1;
    return true;
}

void SetMaskBit(uint32_t& mask, int index, bool on)
{
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so such an
    // index is ignored.
    if (index < 0 || index >= 32)
        return;
    mask = on ? mask | (1u << index) : mask & ~(1u << index);
}

// A paint entry of a preset taken for its paint slot.
void TakePresetPaint(VehicleCustomizations& c, const PresetPaint& p)
{
    // The slot is used as an index without a check here; callers pass only entries whose slot lies
    // within the paint slots. An entry of another class leaves the slot marked as unpainted.
    const int k = p.paintSlot;
    c.PaintSet[k] = 0;
    if (p.refClassKey != kPaintClassKey)
        return;
    c.PaintSet[k] = 1;
    c.PaintEntries[k].PaintKey = p.refCollectionKey;
    c.PaintEntries[k].Swatch = p.swatch;
    c.PaintEntries[k].ShadeA = p.shadeA;
    c.PaintEntries[k].ShadeB = p.shadeB;
    c.PaintFinish[k] = uint8_t(p.finish & kFinishMask);
}

uint32_t GenericLiveryCollectionKey() { return Attrib::StringToKey("generic_livery"); }

} // namespace

// ---- radazevidi values ----

void RadazevidiValues::SetValue(int zone, int control, float value)
{
    // Out-of-range values are ignored, not clamped. Writing the range test as a negation rejects a
    // value that is not a number as well.
    if (zone < 0 || zone >= kZones || control < 0 || control >= kControls || !(value >= 0.0f && value <= 1.0f))
        return;
    Percent[zone][control] = PercentOf(value);
}

// A bad zone or control gives -1, which no stored percentage can produce. A stored 53 reads as
// 0.53, and SetValue turns that back into 53.
float RadazevidiValues::GetValue(int zone, int control) const
{
    if (zone < 0 || zone >= kZones || control < 0 || control >= kControls)
        return -1.0f;
    return float(Percent[zone][control]) / 100.0f;
}

// ---- the record ----

void VehicleCustomizations::Clear()
{
    // Zeroes the whole record, padding included, and then sets the fields whose empty value is not
    // zero. Without the loops below each vinyl layer would name table row 0.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (InstalledPart& p : InstalledParts)
        p = kEmptyPart;
    for (VinylEntry& v : VinylLayers)
        v.VinylIndex = kNoVinyl;
    for (SecondaryEntry& v : SecondaryVinyls)
        v.VinylIndex = kNoVinyl;
    LiveryIndex = -1;
    PaintStyle = 1;
    std::fill(std::begin(RemovedSlots), std::end(RemovedSlots), -1);
}

// Only a part the database knows for this car type, level and slot is stored. A failed lookup
// empties the slot, so the part that was there before does not stay.
bool VehicleCustomizations::SetInstalledPart(uint32_t carType, uint32_t collectionKey, uint32_t upgradeLevel, int slot)
{
    if (slot < 0 || slot >= kSlots)
        return false;
    CarPart part;
    if (CarPartDatabase::GetPart(&part, "VehicleCustomizations::SetInstalledPart", carType, collectionKey,
                                 int(upgradeLevel), slot)) {
        InstalledParts[slot] = {collectionKey, upgradeLevel};
        return true;
    }
    InstalledParts[slot] = kEmptyPart;
    return false;
}

bool VehicleCustomizations::GetInstalledPart(int slot, uint32_t carType, CarPart* out) const
{
    out->valid = 0;
    if (!SlotOk(slot))
        return false;
    const InstalledPart& p = InstalledParts[slot];
    // A slot is empty only when both key and level equal the empty part's; one of them alone does
    // not decide it.
    if (p.CollectionKey == kEmptyPart.CollectionKey && p.UpgradeLevel == kEmptyPart.UpgradeLevel)
        return false;
    if (!CarPartDatabase::GetPart(out, "VehicleCustomizations::GetInstalledPart", carType, p.CollectionKey,
                                  int(p.UpgradeLevel), slot))
        return false;
    const int paintSlot = GetPaintSlotOfPart(slot, 0);
    // The database part does not know the chosen finish, which the record holds per paint slot, so
    // it is merged into the copy. Options 0x1234 with finish 5 become 0x1235.
    if (paintSlot != kNoPaintSlot)
        out->materialOptions = uint16_t((out->materialOptions & ~kFinishMask) | (PaintFinish[paintSlot] & kFinishMask));
    return true;
}

bool VehicleCustomizations::SetInstalledCarPart(uint32_t carType, int slot, const CarPart* part)
{
    // Emptied first, so a null part serves as a removal. The result is false in that case too.
    if (SlotOk(slot))
        InstalledParts[slot] = kEmptyPart;
    if (part == nullptr || !SlotOk(slot))
        return false;
    const uint32_t collectionKey = part->GetCollectionKey();
    const uint32_t level = part->upgradeLevel;
    const int paintSlot = GetPaintSlotOfPart(slot, 0);
    // Parts that map to the same paint slot share one stored finish, and the part set last decides
    // it. It stays stored even if the part itself is then refused.
    if (paintSlot != kNoPaintSlot)
        PaintFinish[paintSlot] = uint8_t(part->materialOptions & kFinishMask);
    return SetInstalledPart(carType, collectionKey, level, slot);
}

// ---- vinyl parts ----

bool VehicleCustomizations::GetVinylPart(int i, CarPart* out) const
{
    // The layer check below can end the call before VinylPartOf clears the flag, so it is cleared
    // here as well.
    out->valid = 0;
    return LayerOk(i) && VinylPartOf(VinylLayers[i].VinylIndex, CarType, out);
}

bool VehicleCustomizations::GetSecondaryVinylPart(int i, CarPart* out) const
{
    out->valid = 0;
    return LayerOk(i) && VinylPartOf(SecondaryVinyls[i].VinylIndex, CarType, out);
}

bool VehicleCustomizations::SetVinylPart(int i, const CarPart* part)
{
    if (!LayerOk(i) || part == nullptr)
        return false;
    // The row is looked up with the part's own car type, not with this record's. The result true
    // means that layer and part were acceptable; it does not depend on what the lookup found.
    VinylLayers[i].VinylIndex = CarPartDatabase::FindPartIndexInSlot(part->GetCarTypeKey(), CarSlot::kVectorVinyl, part->partKey);
    return true;
}

bool VehicleCustomizations::SetSecondaryVinylPart(int i, const CarPart* part)
{
    if (!LayerOk(i) || part == nullptr)
        return false;
    SecondaryVinyls[i].VinylIndex =
        CarPartDatabase::FindPartIndexInSlot(part->GetCarTypeKey(), CarSlot::kVectorVinyl, part->partKey);
    return true;
}

bool VehicleCustomizations::InsertVinylLayer(int i, const CarPart* part)
{
    // Worked out before InsertLayer raises the count, with the same clamping, so it names the
    // place that InsertLayer fills. A negative index gives a negative place, but InsertLayer
    // refuses it before the place is used.
    const int at = std::min(i, ClampCount(VinylCount));
    if (!InsertLayer(VinylLayers, VinylMirrorMask, VinylCount, i))
        return false;
    VinylLayers[at].VinylIndex = kNoVinyl;
    if (part != nullptr)
        SetVinylPart(at, part);
    return true;
}

bool VehicleCustomizations::InsertSecondaryVinyl(int i, const CarPart* part)
{
    // Taken before the count changes, as in InsertVinylLayer.
    const int at = std::min(i, ClampCount(SecondaryCount));
    if (!InsertLayer(SecondaryVinyls, SecondaryMirrorMask, SecondaryCount, i))
        return false;
    SecondaryVinyls[at].VinylIndex = kNoVinyl;
    if (part != nullptr)
        SetSecondaryVinylPart(at, part);
    return true;
}

// ---- the garage's layer commands ----

bool VehicleCustomizations::SetVinylLayerPart(int index, int16_t vinylIndex)
{
    if (!LayerOk(index))
        return false;
    // The row is not checked against the vinyl table here. VinylPartOf turns down a row outside
    // the table when the layer is read.
    VinylLayers[index].VinylIndex = vinylIndex;
    return true;
}

bool VehicleCustomizations::SetLiveryLayerPart(int index, int16_t vinylIndex)
{
    if (!LayerOk(index))
        return false;
    SecondaryVinyls[index].VinylIndex = vinylIndex;
    return true;
}

bool VehicleCustomizations::SetVinylLayerColour(int index, int colour, const uint8_t rgb[3])
{
    // A primary layer has four colours, numbered 0 to 3.
    if (!LayerOk(index) || colour < 0 || colour > 3)
        return false;
    StoreColour(VinylLayers[index].Colours[colour], rgb);
    return true;
}

bool VehicleCustomizations::SetLiveryLayerColour(int index, int colour, const uint8_t rgb[3])
{
    // A livery layer holds a single colour, so 0 is the only number accepted.
    if (!LayerOk(index) || colour != 0)
        return false;
    StoreColour(SecondaryVinyls[index].Colour, rgb);
    return true;
}

void VehicleCustomizations::SetVinylLayerMirrored(int index, bool on) { SetMaskBit(VinylMirrorMask, index, on); }

void VehicleCustomizations::SetLiveryLayerMirrored(int index, bool on) { SetMaskBit(SecondaryMirrorMask, index, on); }

bool VehicleCustomizations::RemoveVinylLayer(int index) { return RemoveLayer(VinylLayers, VinylMirrorMask, VinylCount, index); }

bool VehicleCustomizations::RemoveLiveryLayer(int index)
{
    return RemoveLayer(SecondaryVinyls, SecondaryMirrorMask, SecondaryCount, index);
}

bool VehicleCustomizations::MoveVinylLayer(bool up, int index) { return MoveLayer(VinylLayers, VinylMirrorMask, VinylCount, up, index); }

bool VehicleCustomizations::MoveLiveryLayer(bool up, int index)
{
    return MoveLayer(SecondaryVinyls, SecondaryMirrorMask, SecondaryCount, up, index);
}

// ---- presets ----

void VehicleCustomizations::ReadPreset(const Attrib::Instance& preset)
{
    namespace K = PresetRideKeys;
    // 1. The car type, the layout's words and the preset's own key.
    CarType = kNoCarType;
    // The reference starts with a class key followed by a collection key; the second names the
    // vehicle. The car type has to be known before step 2, because each installed part is looked
    // up for it. Without a usable reference it stays at kNoCarType.
    const Attrib::Attribute car = preset.Get(K::kCarReference);
    if (car.IsValid() && car.GetTypeDesc().GetSize() >= 8)
        if (const void* p = car.GetElementPointer(0)) {
            uint32_t keys[2];
            std::memcpy(keys, p, sizeof keys);
            CarType = CarTypeKeyOfVehicle(keys[1]);
        }
    HandlingMode = LayoutWord(preset, 7);
    PresetName = preset.GetCollectionKey();
    KitType = uint32_t(LayoutWord(preset, 5));
    KitLevel = uint32_t(LayoutWord(preset, 6));
    // The word holds the bits of a float, so they are copied and not converted. A word beyond the
    // layout reads as 0, which is 0.0 as a float too.
    const int32_t bias = LayoutWord(preset, 2);
    std::memcpy(&TuningBias, &bias, 4);

    // 2. Installed parts.
    const Attrib::Attribute parts = preset.Get(K::kInstalledParts);
    // Slots the preset does not name keep what the record held, and the same goes for unnamed
    // paint slots. A record that should hold nothing but the preset has to be cleared first.
    for (uint32_t n = 0; n < parts.GetLength(); ++n) {
        PresetInstalledPart e;
        if (ReadElement(parts, n, &e) && e.refCollectionKey != 0)
            SetInstalledPart(CarType, e.refCollectionKey, uint32_t(e.upgradeLevel), e.slot);
    }

    // 3. Paint style.
    int32_t style = 1;
    const Attrib::Attribute styleAttr = preset.Get(K::kPaintStyle);
    if (!ReadElement(styleAttr, 0, &style))
        style = 1;
    PaintStyle = style;

    // 4. Random paints, one weighted draw per paint slot.
    bool chosen[kPaintSlots] = {};
    const Attrib::Attribute random = preset.Get(K::kRandomPaints);
    const uint32_t randomCount = random.GetLength();
    // The first pass adds up the weights for the slot, the second walks the same entries until the
    // running sum passes the drawn number. With weights 1 and 3 and a draw of 2.5, the sum goes 1,
    // then 4, and the second entry is taken.
    for (int k = 0; k < kPaintSlots; ++k) {
        float sum = 0.0f;
        int candidates = 0;
        for (uint32_t n = 0; n < randomCount; ++n) {
            PresetWeightedPaint e;
            // Weights of zero or less, or not a number, take no part. The second pass has to use
            // the same conditions, or its running sum would not match this total.
            if (ReadElement(random, n, &e) && e.paint.paintSlot == k && e.weight > 0.0f) {
                sum += e.weight;
                ++candidates;
            }
        }
        // No candidate for this slot: it stays unchosen, and a fixed paint may fill it in step 5.
        if (sum == 0.0f || candidates == 0)
            continue;
        // Blocks the fixed paints for this slot even when the drawn entry turns out not to be a
        // paint and leaves the slot unpainted.
        chosen[k] = true;
        const float r = bRandomFloat(sum);
        float running = 0.0f;
        bool taken = false;
        PresetWeightedPaint last{};
        for (uint32_t n = 0; n < randomCount && !taken; ++n) {
            PresetWeightedPaint e;
            if (!ReadElement(random, n, &e) || e.paint.paintSlot != k || !(e.weight > 0.0f))
                continue;
            // Remembered for the case where the running sum does not pass the draw, for example
            // when the draw equals the full sum. The last candidate is then used, so the slot
            // still gets an entry.
            last = e;
            running += e.weight;
            if (running > r) {
                TakePresetPaint(*this, e.paint);
                taken = true;
            }
        }
        if (!taken)
            TakePresetPaint(*this, last.paint);
    }

    // 5. Fixed paints for the slots no draw chose.
    const Attrib::Attribute fixed = preset.Get(K::kFixedPaints);
    for (uint32_t n = 0; n < fixed.GetLength(); ++n) {
        PresetPaint e;
        // The slot is checked before it indexes chosen[] and before TakePresetPaint uses it. Of
        // several fixed paints for one slot the last one counts.
        if (ReadElement(fixed, n, &e) && e.paintSlot >= 0 && e.paintSlot < kPaintSlots && !chosen[e.paintSlot])
            TakePresetPaint(*this, e);
    }

    // 6. Removed parts: at most four slots, each checked.
    const Attrib::Attribute removed = preset.Get(K::kRemovedParts);
    for (uint32_t n = 0; n < removed.GetLength() && n < uint32_t(kRemovedSlots); ++n) {
        int32_t slot = -1;
        if (!ReadElement(removed, n, &slot) || !SlotOk(slot))
            continue;
        // Runs after step 2, so a removal wins over a part the same preset installs. Entry n
        // belongs to place n of the list, and a rejected entry leaves its place unchanged instead
        // of moving the next one up.
        InstalledParts[slot] = kEmptyPart;
        RemovedSlots[n] = slot;
    }

    // 7. Radazevidi percentages.
    std::memset(RadazevidiPercent.Percent, 0, sizeof RadazevidiPercent.Percent);
    const Attrib::Attribute morphs = preset.Get(K::kRadazevidi);
    for (uint32_t n = 0; n < morphs.GetLength(); ++n) {
        PresetRadazevidi e;
        if (!ReadElement(morphs, n, &e) || e.zone < 0 || e.zone >= RadazevidiValues::kZones)
            continue;
        for (int m = 0; m < RadazevidiValues::kControls; ++m)
            RadazevidiPercent.Percent[e.zone][m] = PercentOf(e.weight[m]);
    }

    // 8. Livery.
    LiveryIndex = preset.Get(K::kLivery).IsValid() ? LayoutWord(preset, 4) : -1;

    // 9. Primary vinyls found in the sorted vinyl table, at most 20.
    VinylCount = 0;
    const Attrib::Attribute vinyls = preset.Get(K::kVinyls);
    for (uint32_t n = 0; n < vinyls.GetLength() && VinylCount < kLayers; ++n) {
        PresetVinyl e;
        if (!ReadElement(vinyls, n, &e) || e.key == 0)
            continue;
        // A vinyl missing from the table is skipped without using up a layer, so the layers stay
        // contiguous and VinylCount is the next free place.
        const int row = FindVinylRow(e.key);
        if (row < 0)
            continue;
        VinylEntry& v = VinylLayers[VinylCount];
        // The cast loses nothing, because FindVinylRow returns no row above 0x7FFF.
        v.VinylIndex = int16_t(row);
        PackPlacement(v.Placement, e.x, e.y, e.placement, e.flag, e.value);
        std::memcpy(v.Colours, e.colours, sizeof v.Colours);
        // The masks are not zeroed before the loop, so the bit is written for an unmirrored layer
        // as well.
        SetMaskBit(VinylMirrorMask, VinylCount, e.mirrored != 0);
        ++VinylCount;
    }

    // 10. Secondary vinyls, the same way.
    SecondaryCount = 0;
    const Attrib::Attribute secondary = preset.Get(K::kSecondaryVinyls);
    for (uint32_t n = 0; n < secondary.GetLength() && SecondaryCount < kLayers; ++n) {
        PresetSecondaryVinyl e;
        if (!ReadElement(secondary, n, &e) || e.key == 0)
            continue;
        const int row = FindVinylRow(e.key);
        // As with the primary list, an unknown vinyl takes no layer.
        if (row < 0)
            continue;
        SecondaryEntry& v = SecondaryVinyls[SecondaryCount];
        v.VinylIndex = int16_t(row);
        PackPlacement(v.Placement, e.x, e.y, e.placement, e.flag, e.value);
        std::memcpy(v.Colour, e.colour, sizeof v.Colour);
        SetMaskBit(SecondaryMirrorMask, SecondaryCount, e.mirrored != 0);
        ++SecondaryCount;
    }
}

// ---- ride infos ----

void VehicleCustomizations::WriteToRideInfo(RideInfo& ride) const
{
    // The ride's own car type names the parts (a record from elsewhere may carry another form).
    const uint32_t car = ride.CarType;
    // 1-2. Stock parts, then the kit when it differs.
    ride.PaintStyle = PaintStyle;
    ride.HandlingMode = HandlingMode;
    // The record may hold only what differs from stock, so the stock parts have to be in place
    // before anything is laid over them. A slot that is empty in the record then keeps its stock
    // part.
    CarKits::SetStockParts(ride);
    if (ride.KitType != KitType || ride.KitLevel != KitLevel)
        CarKits::InstallKit(ride, int(KitType), int(KitLevel), true);
    // 3. Installed parts.
    for (int slot = 0; slot < kSlots; ++slot) {
        CarPart part;
        if (GetInstalledPart(slot, car, &part))
            ride.SetPart(slot, &part, true);
    }
    // 4. Paints.
    for (int k = 0; k < kPaintSlots; ++k)
        if (PaintSet[k] != 0)
            ride.SetPaint(k, PaintEntries[k].PaintKey, PaintEntries[k].Swatch, PaintEntries[k].ShadeA,
                          PaintEntries[k].ShadeB);
    // 5. Finishes into the parts that use the paints.
    for (int slot = 0; slot < kSlots; ++slot) {
        // GetInstalledPart has already merged the finish into the record's own parts. This pass
        // also reaches stock and kit parts, which the record does not list.
        const int paintSlot = GetPaintSlotOfPart(slot, 0);
        CarPart& part = ride.Parts[size_t(slot)];
        if (paintSlot != kNoPaintSlot && part.valid != 0)
            part.materialOptions = uint16_t((part.materialOptions & ~kFinishMask) | (PaintFinish[paintSlot] & kFinishMask));
    }
    // 6. Bias, empty layer lists, radazevidi weights.
    // A record from a save may hold any bytes: a weight stays within 0..100 % and a value that is
    // not a number leaves the ride's own.
    if (std::isfinite(TuningBias))
        ride.TuningBias = TuningBias;
    // Empties the lists first, so the insertions below at 0, 1, 2 and so on append in order.
    ride.ClearVinylLayers();
    // Stored bytes above 100 are cut before the division: 53 gives 0.53 and 200 gives 1.0.
    for (int z = 0; z < RadazevidiValues::kZones; ++z)
        for (int m = 0; m < RadazevidiValues::kControls; ++m)
            ride.Radazevidi.zones[size_t(z)].SetValue(
                m, float(std::min<uint8_t>(RadazevidiPercent.Percent[z][m], 100)) / 100.0f);
    // 7. No livery unless this record names one.
    ride.SetPart(CarSlot::kLivery, nullptr, true);
    // 8. Primary layers.
    const int vinyls = ClampCount(VinylCount);
    for (int i = 0; i < vinyls; ++i) {
        ride.InsertVinylLayer(i);
        CarPart part;
        // The result can be ignored, since a failed lookup leaves the part invalid. The layer is
        // inserted all the same, so later layers keep their index and their mirror bit.
        VinylPartOf(VinylLayers[i].VinylIndex, car, &part);
        ride.SetVinylLayerPart(i, &part);
        RideVinylLayer& layer = ride.VinylLayers[size_t(i)];
        std::copy(std::begin(VinylLayers[i].Placement), std::end(VinylLayers[i].Placement), layer.Placement.begin());
        for (int c = 0; c < 4; ++c) {
            const uint8_t* colour = VinylLayers[i].Colours[c];
            layer.Colours[size_t(c * 3)] = colour[0];
            // After a first byte of 255 the other two are not copied, and the ride layer keeps the
            // bytes it had after insertion.
            if (colour[0] != 255) {
                layer.Colours[size_t(c * 3 + 1)] = colour[1];
                layer.Colours[size_t(c * 3 + 2)] = colour[2];
            }
        }
        ride.SetVinylMirrored(i, (VinylMirrorMask >> i & 1u) != 0);
    }
    // 9. Secondary layers.
    const int secondary = ClampCount(SecondaryCount);
    for (int i = 0; i < secondary; ++i) {
        ride.InsertSecondaryVinyl(i);
        RideLiveryLayer& layer = ride.SecondaryVinyls[size_t(i)];
        CarPart part;
        if (VinylPartOf(SecondaryVinyls[i].VinylIndex, car, &part)) {
            layer.Part = part;
            layer.Part.valid = 1;
            layer.Colour[0] = 255;
        } else {
            // An unknown vinyl still holds its place in the list, as a default layer; only its
            // placement and colour are then filled in from the record.
            layer = RideLiveryLayer{};
        }
        std::copy(std::begin(SecondaryVinyls[i].Placement), std::end(SecondaryVinyls[i].Placement),
                  layer.Placement.begin());
        std::copy(std::begin(SecondaryVinyls[i].Colour), std::end(SecondaryVinyls[i].Colour), layer.Colour.begin());
        // The ride's mask is wider than the record's 32 bits, so the bit is built in 64 bits and
        // the ride's other bits stay as they are.
        const uint64_t bit = uint64_t(1) << i;
        ride.SecondaryMirrorMask = (SecondaryMirrorMask >> i & 1u) != 0 ? ride.SecondaryMirrorMask | bit
                                                                         : ride.SecondaryMirrorMask & ~bit;
    }
    // 10. The generic livery.
    if (LiveryIndex != -1) {
        CarPart livery;
        const uint32_t key = LiveryHashFromIndex(LiveryIndex);
        // When the index gives no key or the part is not found, the ride stays without a livery,
        // because step 7 has removed it.
        if (key != 0 && CarPartDatabase::GetGenericPart(&livery, "VehicleCustomizations", car, GenericLiveryCollectionKey(),
                                                        CarSlot::kLivery, 0, key))
            ride.SetPart(CarSlot::kLivery, &livery, true);
    }
    // 11. Removed stock parts.
    for (int32_t slot : RemovedSlots)
        if (slot != -1 && SlotOk(slot))
            ride.SetPart(slot, nullptr, false);
    // 12. Tuning.
    ride.ClearTuning();
    // A tuning value that is not finite becomes 0, unlike the bias above, where the ride's own
    // value stays.
    for (int t = 0; t < kTuning; ++t)
        ride.Tuning[size_t(t)].value = std::isfinite(TuningValues[t]) ? TuningValues[t] : 0.0f;
}

void VehicleCustomizations::ReadFromRideInfo(const RideInfo& ride)
{
    // 1. What the ride is, and the stock configuration it is compared with.
    CarType = ride.CarType;
    HandlingMode = ride.HandlingMode;
    KitType = ride.KitType;
    KitLevel = ride.KitLevel;
    // The scratch ride gets stock parts and kit by the same rule as WriteToRideInfo uses. A part
    // equal to this baseline can be left out of the record and still comes back on writing, so the
    // two methods have to change together.
    auto stock = std::make_unique<RideInfo>();
    stock->Init(ride.CarType, ride.Usage, 0, 0, false, nullptr);
    CarKits::SetStockParts(*stock);
    if (stock->KitType != ride.KitType || stock->KitLevel != ride.KitLevel)
        CarKits::InstallKit(*stock, int(ride.KitType), int(ride.KitLevel), false);
    // 2. Only the parts that differ from stock. A stock part the ride has lost is recorded as a
    // removed slot (while there is room), so writing the record back does not restore it.
    std::fill(std::begin(RemovedSlots), std::end(RemovedSlots), -1);
    int removed = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        InstalledParts[slot] = kEmptyPart;
        const CarPart* mine = ride.GetInstalledPart(slot);
        const CarPart* base = stock->GetInstalledPart(slot);
        // The first test is true when exactly one of the two parts is missing. The second is
        // reached only when both exist or both are missing, so base is not null once mine is known
        // not to be.
        const bool differs = (mine == nullptr) != (base == nullptr) ||
                             (mine != nullptr && (mine->upgradeLevel != base->upgradeLevel ||
                                                  mine->GetCollectionKey() != base->GetCollectionKey()));
        // A null part empties the slot, which covers a stock part the ride no longer has.
        if (differs)
            SetInstalledCarPart(CarType, slot, mine);
        // The livery is left out because its absence is recorded as a livery index of -1. Once the
        // list is full, further lost parts are not recorded.
        if (mine == nullptr && base != nullptr && slot != CarSlot::kLivery && removed < kRemovedSlots)
            RemovedSlots[removed++] = slot;
    }
    // 3. Bias, paints and finishes.
    TuningBias = ride.TuningBias;
    for (int k = 0; k < kPaintSlots; ++k) {
        const CarPaint* paint = ride.GetPaint(k);
        // Reset first, so an unpainted slot does not keep the values of an earlier paint.
        PaintEntries[k] = PaintEntry{};
        PaintSet[k] = paint != nullptr ? 1 : 0;
        if (paint != nullptr) {
            PaintEntries[k].PaintKey = paint->paint.GetCollectionKey();
            PaintEntries[k].Swatch = paint->swatchIndex;
            PaintEntries[k].ShadeA = paint->amount;
            PaintEntries[k].ShadeB = paint->finish;
        }
    }
    // SetInstalledCarPart has already stored finishes, but only of parts that differ from stock.
    // They are dropped and read again through the paint rows, which takes in stock parts too.
    std::memset(PaintFinish, 0, sizeof PaintFinish);
    for (int row = 0; row < kNumPaintRows; ++row) {
        const CarPart* part = ride.GetInstalledPart(GetPartSlotOfPaintRow(row));
        const int paintSlot = GetPaintSlotOfPaintRow(row);
        if (part != nullptr && paintSlot >= 0 && paintSlot < kPaintSlots)
            PaintFinish[paintSlot] = uint8_t(part->materialOptions & kFinishMask);
    }
    // 4. The layer lists.
    const auto layerIndex = [&](const CarPart& part) -> int16_t {
        // The row is searched for the ride's car type. A layer without a valid part gets -1, which
        // VinylPartOf later reads as no vinyl.
        return part.valid != 0 ? CarPartDatabase::FindPartIndexInSlot(ride.CarType, CarSlot::kVectorVinyl, part.partKey)
                               : int16_t(kNoVinyl);
    };
    VinylCount = ClampCount(ride.VinylLayerCount);
    VinylMirrorMask = 0;
    // Goes through all the places and not just the used ones, so nothing from an earlier ride
    // remains behind the count.
    for (int i = 0; i < kLayers; ++i) {
        VinylEntry& v = VinylLayers[i];
        std::memset(&v, 0, sizeof v);
        v.VinylIndex = kNoVinyl;
        if (i >= VinylCount)
            continue;
        const RideVinylLayer& layer = ride.VinylLayers[size_t(i)];
        v.VinylIndex = layerIndex(layer.Part);
        std::copy(layer.Placement.begin(), layer.Placement.end(), v.Placement);
        for (int c = 0; c < 4; ++c) {
            const uint8_t rgb[3] = {layer.Colours[size_t(c * 3)], layer.Colours[size_t(c * 3 + 1)],
                                    layer.Colours[size_t(c * 3 + 2)]};
            // Goes through StoreColour, so a colour whose first byte is 255 is stored with zeroes
            // after it whatever the ride layer holds there.
            StoreColour(v.Colours[c], rgb);
        }
        // The mask was zeroed above, so bits past the count stay clear.
        SetMaskBit(VinylMirrorMask, i, ride.IsVinylMirrored(i));
    }
    SecondaryCount = ClampCount(ride.SecondaryVinylCount);
    for (int i = 0; i < kLayers; ++i) {
        SecondaryEntry& v = SecondaryVinyls[i];
        std::memset(&v, 0, sizeof v);
        v.VinylIndex = kNoVinyl;
        if (i >= SecondaryCount)
            continue;
        const RideLiveryLayer& layer = ride.SecondaryVinyls[size_t(i)];
        v.VinylIndex = layerIndex(layer.Part);
        std::copy(layer.Placement.begin(), layer.Placement.end(), v.Placement);
        StoreColour(v.Colour, layer.Colour.data());
    }
    // Takes the low 32 bits of the ride's wider mask, enough for the 20 layers. Unlike the primary
    // mask, bits past the count are copied as they are.
    SecondaryMirrorMask = uint32_t(ride.SecondaryMirrorMask);
    // 5. Weights, tuning, livery, paint style.
    for (int z = 0; z < RadazevidiValues::kZones; ++z)
        for (int m = 0; m < RadazevidiValues::kControls; ++m)
            RadazevidiPercent.Percent[z][m] = PercentOf(ride.Radazevidi.zones[size_t(z)].value[m]);
    // Copied without a check; WriteToRideInfo replaces values that are not finite when it reads
    // them back.
    for (int t = 0; t < kTuning; ++t)
        TuningValues[t] = ride.Tuning[size_t(t)].value;
    const CarPart* livery = ride.GetInstalledPart(CarSlot::kLivery);
    LiveryIndex = livery != nullptr ? LiveryIndexFromHash(livery->partKey) : -1;
    PaintStyle = ride.PaintStyle;
}

namespace {

// The installed parts of a customisation as the upgrade chain reads them: each part's "car_part"
// collection and its upgrade level as the kit number.
class CustomizationParts final : public Physics::Upgrades::IUpgradeParts {
public:
    explicit CustomizationParts(const VehicleCustomizations& c) : mC(c) {}
    bool GetInstalledPart(int slot, Physics::Upgrades::InstalledPart& out) const override
    {
        if (!SlotOk(slot))
            return false;
        const VehicleCustomizations::InstalledPart& p = mC.InstalledParts[slot];
        // The same test for an empty slot as in VehicleCustomizations::GetInstalledPart. The part
        // is not looked up for the car type here; its key leads straight to the collection.
        if (p.CollectionKey == VehicleCustomizations::kEmptyPart.CollectionKey &&
            p.UpgradeLevel == VehicleCustomizations::kEmptyPart.UpgradeLevel)
            return false;
        out.collection = Attrib::FindCollection(Physics::Upgrades::Keys::kCarPart, p.CollectionKey);
        // Only the low 16 bits of the level are passed on.
        out.kitNumber = uint16_t(p.UpgradeLevel);
        return true;
    }
    std::string GetSlotName(int slot) const override
    {
        // A slot without a name is given as its number, so the caller gets a usable text in both
        // cases.
        const char* name = GetCarSlotName(slot);
        return name != nullptr ? std::string(name) : std::to_string(slot);
    }

private:
    // A reference, not a copy: the record must outlive this object, as it does in PrepareHandling,
    // where the object is a local of the call.
    const VehicleCustomizations& mC;
};

} // namespace

bool VehicleCustomizations::PrepareHandling(Attrib::Instance& vehicleAttributes) const
{
    const CustomizationParts parts(*this);
    // A negative mode counts as 0; converted to unsigned directly, -1 would become 4294967295.
    return Physics::Upgrades::BlendTierLevels(vehicleAttributes, parts, HandlingMode < 0 ? 0u : uint32_t(HandlingMode));
}
