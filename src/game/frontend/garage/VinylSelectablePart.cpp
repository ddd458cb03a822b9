/*
 * Implements one vinyl or decal as a garage part, from reading its attributes to previewing and
 * buying it. The part holds its own layer number, transform, mirror flag and colours; edits change
 * just these until ApplyToRide writes them to a displayed car or ApplyToCustomization to the
 * stored data. Preview puts a copy on the session's preview stack, and Commit stores the part
 * first and then charges for it. Attribute, group and placement data come through the IVinylData
 * seam, whose default versions query the part and attribute databases.
 */
#include "game/frontend/garage/VinylSelectablePart.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/string/bStringHash.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECodeEntry.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/ShowroomAccessors.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kVinylHeatFactorKey = 0x55B9418B;
// Upper bound on the search in GetVinyls, so a part search that keeps returning matches still
// ends.
constexpr int kMaxVinylScan = 1 << 16;

uint32_t Key(const char* name) { return bStringHash(name); }

// Copies the transform byte for byte, so the layout of VinylTransform must match what the ride
// expects, and PackedTransform must have room for all of it. Unpack is the exact reverse.
PackedTransform Pack(const VinylTransform& t)
{
    PackedTransform packed;
    std::memcpy(packed.data(), &t, sizeof t);
    return packed;
}

VinylTransform Unpack(const PackedTransform& packed)
{
    VinylTransform t;
    std::memcpy(&t, packed.data(), sizeof t);
    return t;
}

uint8_t ClampByte(int v, int lo) { return static_cast<uint8_t>(std::clamp(v, lo, 255)); }

// The rotation byte counts 256 steps to a turn, so 64 is a quarter turn. The two ranges lie around
// 64 and 192, where the vinyl is closer to lying on its side and its width and height trade places
// for the player.
bool ScaleAxesSwapped(uint8_t rotation) { return (rotation >= 32 && rotation <= 95) || (rotation >= 160 && rotation <= 223); }

} // namespace

// ---- the game side ----

bool IVinylData::GetGroupRecord(int category, VinylGroupRecord* out)
{
    // The same key names both the class and the collection.
    const uint32_t key = Attrib::StringToLowerCaseKey("customization");
    const Attrib::Collection* c = Attrib::FindCollection(key, key);
    const uint32_t count = ShowroomAttrib::CountElements(c, kGroupRecordsKey);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* record = static_cast<const VinylGroupRecord*>(
            ShowroomAttrib::GetElement(c, kGroupRecordsKey, i, sizeof(VinylGroupRecord)));
        // The first matching record wins, and without a match *out is left untouched. The cast
        // makes a category of -1, which a part without a vinyl reports, compare as 255.
        if (record->category == static_cast<uint8_t>(category)) {
            std::memcpy(out, record, sizeof *out);
            return true;
        }
    }
    return false;
}

void IVinylData::GetVinyls(uint32_t carTypeKey, std::vector<CarPart>* out)
{
    out->clear();
    const CarPart* found = CarPartDatabase::FindPart("GetCarPartList", carTypeKey, SelectableSlot::kVectorVinyl, 0,
                                                    nullptr, -1);
    // Each search continues from a copy of the previous match, so its argument does not depend on
    // the storage behind the returned pointer.
    for (int guard = 0; found != nullptr && guard < kMaxVinylScan; ++guard) {
        out->push_back(*found);
        const CarPart previous = *found;
        found = CarPartDatabase::FindPart("GetCarPartList", carTypeKey, SelectableSlot::kVectorVinyl, 0, &previous, -1);
    }
}

float IVinylData::GetVinylHeatFactor() { return Seam<IGaragePartTables>::Get().GetHeatFactor(kVinylHeatFactorKey); }

int32_t IVinylData::GetAttribute(const CarPart& vinyl, uint32_t key, int32_t fallback)
{
    return vinyl.GetAttributeInt(key, fallback);
}

int IVinylData::GetCategory(const CarPart& vinyl)
{
    // The low byte is read as signed, so 0x80 to 0xFF give negative categories (0xFF gives -1),
    // which the catalogue drops.
    return static_cast<int8_t>(vinyl.GetAttributeInt(CarPartKeys::PartIdUpgradeGroup(), 0) & 0xFF);
}

// ---- the part ----

VinylSelectablePart::VinylSelectablePart(const VinylSelectablePart& other)
    : ISelectablePart(other), mLayer(other.mLayer), mVinyl(other.mVinyl), mTransform(other.mTransform),
      mMirror(other.mMirror), mDecal(other.mDecal)
{
    // Members are copied by hand in this constructor, so a new field has to be added here too, or
    // the copies made by Copy() will lack it.
    std::memcpy(mColours, other.mColours, sizeof mColours);
    std::memcpy(mZero, other.mZero, sizeof mZero);
}

// Reads an existing layer back from the ride, the reverse of ApplyToRide. The ride numbers colour
// components as hue 0, saturation 1, brightness 2, whereas VinylColour is filled as saturation,
// brightness, hue, hence the 1, 2, 0 order.
VinylSelectablePart::VinylSelectablePart(int layer, const RideInfo& ride, bool decal) : mLayer(layer)
{
    mDecal = decal ? 1 : 0;
    if (decal) {
        if (const CarPart* part = ride.GetLiveryLayerPart(layer))
            mVinyl = *part;
        mMirror = ride.IsLiveryMirrored(layer) ? 1 : 0;
        mTransform = Unpack(ride.GetLiveryLayerTransform(layer));
        // Hue 255 means that the ride has no colour for the area, so the member's initial value
        // stays. A decal has a single area.
        if (ride.GetLiveryLayerColour(layer, 0) != 255)
            mColours[0] = {ride.GetLiveryLayerColour(layer, 1), ride.GetLiveryLayerColour(layer, 2),
                           ride.GetLiveryLayerColour(layer, 0)};
        return;
    }
    if (const CarPart* part = ride.GetVinylLayerPart(layer))
        mVinyl = *part;
    mMirror = ride.IsVinylMirrored(layer) ? 1 : 0;
    mTransform = Unpack(ride.GetVinylLayerTransform(layer));
    for (int a = 0; a < kAreas; ++a)
        if (ride.GetVinylLayerColour(layer, a, 0) != 255)
            mColours[a] = {ride.GetVinylLayerColour(layer, a, 1), ride.GetVinylLayerColour(layer, a, 2),
                           ride.GetVinylLayerColour(layer, a, 0)};
}

// Makes a fresh part for a catalogue vinyl. mVinyl is set in the initialiser list because the
// attribute reads in the body depend on it.
VinylSelectablePart::VinylSelectablePart(int layer, const CarPart& vinyl) : mLayer(layer), mVinyl(vinyl)
{
    if (IsNotFullBody())
        ApplyDefaultPlacement(0);
    mDecal = Attribute(Key("ISDECAL"), 0) != 0 ? 1 : 0;
}

// Returns a new heap object that the receiver has to own.
ISelectablePart* VinylSelectablePart::Copy() const { return new VinylSelectablePart(*this); }

int32_t VinylSelectablePart::Attribute(uint32_t key, int32_t fallback) const
{
    // An empty part answers each attribute query with the fallback and does not reach the data
    // seam, so the getters built on this need no check of their own.
    if (mVinyl.valid == 0)
        return fallback;
    return Seam<IVinylData>::Get().GetAttribute(mVinyl, key, fallback);
}

uint32_t VinylSelectablePart::GetVinylNameHash() const
{
    return static_cast<uint32_t>(Attribute(Key("VINYLLANGUAGEHASH"), 0));
}

uint32_t VinylSelectablePart::GetDescriptionHash() const
{
    // An empty part gets its own "no name" text, while a vinyl that lacks the attribute yields 0.
    return mVinyl.valid != 0 ? GetVinylNameHash() : kNoNameKey;
}

uint32_t VinylSelectablePart::GetPartKey() const { return mVinyl.valid != 0 ? mVinyl.GetPartNameHash() : 0xFFFFFFFFu; }

uint32_t VinylSelectablePart::GetGroupNameHash() const
{
    return static_cast<uint32_t>(Attribute(Key("GROUPLANGUAGEHASH"), 0));
}

uint32_t VinylSelectablePart::GetColourNameHash(int area) const
{
    if (area < 0 || area > kAreas)
        return 0;
    // The attribute name is built per area: area 2 reads COLOR2LANGUAGEHASH.
    return static_cast<uint32_t>(Attribute(FEngHashPrintf("COLOR%dLANGUAGEHASH", area), 0));
}

// Counts the areas that have a name, stopping at the first gap: names for areas 0 and 2 alone give
// 1. Both 0 and 0xFFFFFFFF count as no name.
int VinylSelectablePart::ColourCount() const
{
    int n = 0;
    while (n < kAreas) {
        const uint32_t key = GetColourNameHash(n);
        if (key == 0 || key == 0xFFFFFFFFu)
            break;
        ++n;
    }
    return n;
}

void VinylSelectablePart::SetColour(int area, const VinylColour& colour)
{
    // An area out of range is ignored here, and GetColour answers it with a default colour.
    if (area >= 0 && area < kAreas)
        mColours[area] = colour;
}

VinylColour VinylSelectablePart::GetColour(int area) const
{
    return area >= 0 && area < kAreas ? mColours[area] : VinylColour{};
}

// Converts the vinyl's packed default colour to hue, saturation and value, each from 0 to 1. The
// outputs are written only when it returns true.
bool VinylSelectablePart::GetDefaultColourHSV(int area, float* hue, float* saturation, float* value) const
{
    if (area < 0 || area >= kAreas)
        return false;
    char name[16];
    std::snprintf(name, sizeof name, "COLOR%dID", area);
    const uint32_t rgb = static_cast<uint32_t>(Attribute(Key(name), 0));
    // Zero is also the fallback for a missing attribute, so pure black cannot be given as a
    // default.
    if (rgb == 0)
        return false;
    // Red is in the lowest byte, then green, then blue.
    const float r = float(rgb & 0xFF) / 255.0f, g = float((rgb >> 8) & 0xFF) / 255.0f,
                b = float((rgb >> 16) & 0xFF) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    float h = 0.0f;
    // Equal channels have no hue; it stays 0 and the division by zero is avoided. The strongest
    // channel picks a third of the colour circle. Magenta (red and blue full) gives (0 - 1) / 1 =
    // -1, then -1/6, and is wrapped to about 0.833.
    if (d > 0.0f) {
        if (mx == r)
            h = (g - b) / d;
        else if (mx == g)
            h = 2.0f + (b - r) / d;
        else
            h = 4.0f + (r - g) / d;
        h /= 6.0f;
        if (h < 0.0f)
            h += 1.0f;
    }
    *hue = h;
    *saturation = mx > 0.0f ? d / mx : 0.0f;
    *value = mx;
    return true;
}

bool VinylSelectablePart::HasMirrorAttribute() const { return Attribute(Key("MIRROR"), 0) != 0; }
// A decal can be mirrored whatever its attributes say.
bool VinylSelectablePart::IsMirrorAllowed() const { return mDecal != 0 || HasMirrorAttribute(); }
int VinylSelectablePart::GetCategory() const
{
    return mVinyl.valid != 0 ? Seam<IVinylData>::Get().GetCategory(mVinyl) : -1;
}
// IsFullBody and IsNotFullBody are exact opposites; an empty part counts as not full body.
bool VinylSelectablePart::IsFullBody() const { return mVinyl.valid != 0 && Attribute(Key("FULLBODY"), 0) != 0; }
bool VinylSelectablePart::IsNotFullBody() const { return mVinyl.valid == 0 || Attribute(Key("FULLBODY"), 0) == 0; }

bool VinylSelectablePart::GetVinylGroupRecord(int category, VinylGroupRecord* out)
{
    return out != nullptr && Seam<IVinylData>::Get().GetGroupRecord(category, out);
}

bool VinylSelectablePart::IsAspectLocked() const
{
    // The record is uninitialised until the lookup succeeds, so the flag may be read only after
    // the && has passed. A category without a record is not locked.
    VinylGroupRecord r;
    return GetVinylGroupRecord(GetCategory(), &r) && r.aspectLocked != 0;
}

bool VinylSelectablePart::IsBlackAndWhite() const
{
    VinylGroupRecord r;
    return GetVinylGroupRecord(GetCategory(), &r) && r.blackAndWhite != 0;
}

int32_t VinylSelectablePart::GetPrice() const
{
    // The free cases come first: free mode, a part not marked chargeable, and the special vinyl
    // once its code has been used. Otherwise the group sets the price, so vinyls of one category
    // cost the same, and no record means 0.
    if (Seam<ISelectableRules>::Get().IsFreeMode() || mChargeable == 0)
        return 0;
    if (GetVinylNameHash() == kSpecialVinylKey && FECodeEntry::IsCodeUsed(kSpecialVinylCode))
        return 0;
    VinylGroupRecord r;
    return GetVinylGroupRecord(GetCategory(), &r) ? r.price : 0;
}

bool VinylSelectablePart::IsUnlocked() const
{
    // The special vinyl depends on its code alone; its group's unlock level is not consulted.
    if (GetVinylNameHash() == kSpecialVinylKey)
        return FECodeEntry::IsCodeUsed(kSpecialVinylCode);
    VinylGroupRecord r;
    if (!GetVinylGroupRecord(GetCategory(), &r) || r.unlockLevel == 0)
        return true;
    ISelectableRules& rules = Seam<ISelectableRules>::Get();
    // Until the unlock data is loaded, a vinyl with a level counts as locked.
    if (!rules.UnlockSystemLoaded())
        return false;
    char text[32];
    // Level 3, for example, asks for the key of "showroom3".
    std::snprintf(text, sizeof text, "showroom%d", r.unlockLevel);
    return rules.IsUnlockKeyUnlocked(Attrib::StringToKey(text));
}

bool VinylSelectablePart::IsInstalled(const CarCustomization* customization) const
{
    if (customization == nullptr || mVinyl.valid == 0)
        return false;
    // The stored count is limited to the array's size before it is used as a loop bound.
    const int count = std::clamp<int>(customization->data.vinylCount, 0, kMaxLayers);
    for (int i = 0; i < count; ++i) {
        // Layers store a table index, not a key, so each index is resolved through the vinyl table
        // before comparing. A negative index or one past the table is skipped. Placement and
        // colours play no part in the match.
        const int16_t index = customization->data.vinylLayers[i].vinylIndex;
        if (index >= 0 && static_cast<size_t>(index) < CarPartDatabase::VinylTableCount() &&
            CarPartDatabase::VinylTableKey(static_cast<size_t>(index)) == mVinyl.partKey)
            return true;
    }
    return false;
}

// Mirrors the offset and adds half a turn, keeping the rotation in its byte: 10 becomes 138 and
// 200 becomes 72. A second call restores both values.
void VinylSelectablePart::Flip()
{
    mTransform.x = static_cast<int16_t>(-mTransform.x);
    mTransform.rotation = static_cast<uint8_t>(mTransform.rotation < 128 ? mTransform.rotation + 128
                                                                         : mTransform.rotation - 128);
}

// Bit 0 of shape says how scaleHeight is to be read: as a height, or as a ratio to the width. The
// value is converted together with the flag so that the visible size stays about the same.
void VinylSelectablePart::SetAspectMode(bool on)
{
    const bool current = (mTransform.shape & 1) != 0;
    if (on == current)
        return;
    if (on) {
        // The height scale becomes the height/width ratio in sixteenths.
        const int ratio = int(mTransform.scaleHeight) * 16 / std::max<int>(mTransform.scaleWidth, 1);
        // Width 40 and height 20 give 20 x 16 / 40 = 8, and switching back gives 40 x 8 / 16 = 20.
        // Integer division loses detail: height 21 also gives 8 and comes back as 20. The lower
        // limit of 1 keeps a scale from becoming zero.
        mTransform.scaleHeight = ClampByte(ratio, 1);
        mTransform.shape = static_cast<uint8_t>(mTransform.shape | 1);
    } else {
        const int height = int(mTransform.scaleWidth) * int(mTransform.scaleHeight) / 16;
        mTransform.scaleHeight = ClampByte(height, 1);
        mTransform.shape = static_cast<uint8_t>(mTransform.shape & ~1);
    }
}

// Applies one edit; the step numbers are the components in the VinylSteps table, so the two must
// change together. An unknown step does nothing.
void VinylSelectablePart::AdjustTransform(int step, int amount)
{
    auto skew = [&](int by) {
        int s = ((mTransform.shape >> 1) + by) & 0xFF;
        if (s > 127)
            s = 127;
        // Skew occupies the upper seven bits of shape, hence the limit of 127. Bit 0, the aspect
        // flag, is carried over: shape 7 is skew 3 with the flag set, and adding 2 gives 11.
        mTransform.shape = static_cast<uint8_t>((mTransform.shape & 1) | (s << 1));
    };
    switch (step) {
    case 0: mTransform.x = static_cast<int16_t>(std::clamp(mTransform.x + amount, -int(kMaxOffset), int(kMaxOffset))); break;
    case 1: mTransform.y = static_cast<int16_t>(std::clamp(mTransform.y + amount, -int(kMaxOffset), int(kMaxOffset))); break;
    // Rotation wraps where the offsets stop at their limits: 250 + 10 gives 4.
    case 2: mTransform.rotation = static_cast<uint8_t>(mTransform.rotation + amount); break;
    case 3:
        if (!IsAspectLocked())
            skew(amount);
        break;
    case 4:
        // Turns and skews by the same amount. A group with locked aspect refuses both parts of the
        // step, just as it refuses step 3.
        if (!IsAspectLocked()) {
            mTransform.rotation = static_cast<uint8_t>(mTransform.rotation + amount);
            skew(amount);
        }
        break;
    case 5:
    case 6:
        // With the aspect locked, both scale steps change the width alone, and the height follows
        // through the stored ratio.
        if (IsAspectLocked()) {
            SetAspectMode(true);
            mTransform.scaleWidth = ClampByte(mTransform.scaleWidth + amount, 1);
        } else {
            // Any ratio has to become a real height again before the axes are scaled separately.
            SetAspectMode(false);
            // Step 5 means the axis the player sees as width. At rotation 0 it changes scaleWidth;
            // at rotation 64 the axes are swapped, so it changes scaleHeight, and step 6 does the
            // opposite.
            const bool width = (step == 5) != ScaleAxesSwapped(mTransform.rotation);
            uint8_t& axis = width ? mTransform.scaleWidth : mTransform.scaleHeight;
            axis = ClampByte(axis + amount, 1);
        }
        break;
    default: break;
    }
}

bool VinylSelectablePart::ApplyDefaultPlacement(int index)
{
    // The lookup fills a copy, so a failed one leaves the current transform as it was.
    VinylTransform placed = mTransform;
    if (!Seam<IVinylData>::Get().GetDefaultPlacement(StandardSelectablePart::SessionCarType(), index, mVinyl, &placed))
        return false;
    mTransform = placed;
    return true;
}

// Writes the part into a ride for display; the stored customisation is not touched.
bool VinylSelectablePart::ApplyToRide(RideInfo* ride)
{
    if (ride == nullptr || mVinyl.valid == 0 || mLayer < 0 || mLayer >= kMaxLayers)
        return false;
    ride->SetInPlaceWord(mInPlace);
    // The decal flag chooses the ride's livery list or its vinyl list; the layer number counts
    // within that list.
    if (mDecal != 0) {
        // A decal is an entry of the livery list, with one colour area.
        while (ride->GetLiveryLayerCount() <= mLayer) {
            const int before = ride->GetLiveryLayerCount();
            ride->InsertLiveryLayer(before);
            if (ride->GetLiveryLayerCount() <= before)
                return false;
        }
        ride->SetLiveryLayerPart(mLayer, &mVinyl);
        ride->SetLiveryLayerTransform(mLayer, Pack(mTransform));
        ride->SetLiveryMirrored(mLayer, mMirror != 0);
        if (mColours[0].hue != 255) {
            ride->SetLiveryLayerColour(mLayer, 0, mColours[0].hue);
            ride->SetLiveryLayerColour(mLayer, 1, mColours[0].saturation);
            ride->SetLiveryLayerColour(mLayer, 2, mColours[0].brightness);
        }
        return true;
    }
    // Layers are appended until mLayer exists: with 2 layers and mLayer 4, three are added. If an
    // insert does not raise the count, the loop gives up instead of running forever. Layers
    // already added stay.
    while (ride->GetVinylLayerCount() <= mLayer) {
        const int before = ride->GetVinylLayerCount();
        ride->InsertVinylLayer(before);
        if (ride->GetVinylLayerCount() <= before)
            return false;
    }
    ride->SetVinylLayerPart(mLayer, &mVinyl);
    ride->SetVinylLayerTransform(mLayer, Pack(mTransform));
    ride->SetVinylMirrored(mLayer, mMirror != 0);
    for (int a = 0; a < kAreas; ++a) {
        // An unset area is not written, so the ride keeps the colour it has there.
        if (mColours[a].hue == 255)
            continue;
        ride->SetVinylLayerColour(mLayer, a, 0, mColours[a].hue);
        ride->SetVinylLayerColour(mLayer, a, 1, mColours[a].saturation);
        ride->SetVinylLayerColour(mLayer, a, 2, mColours[a].brightness);
    }
    return true;
}

bool VinylSelectablePart::ApplyToCustomization(CarCustomization* customization)
{
    if (customization == nullptr || mVinyl.valid == 0 || mLayer < 0 || mLayer >= kMaxLayers)
        return false;
    FECustomizationData& data = customization->data;
    // The sorted vinyl table is keyed by the part record's key (what the part database's lookups
    // match and the car's ride resolves the stored index by), not by the name hash the vinyl's
    // attributes build.
    const int16_t vinylIndex = CarPartDatabase::FindPartIndexInSlot(StandardSelectablePart::SessionCarType(),
                                                                   SelectableSlot::kVectorVinyl, mVinyl.partKey);
    // A vinyl the table does not hold cannot be stored: its layer would name no vinyl (an empty
    // layer). Nothing is written, so the stored layers stay as they are.
    if (vinylIndex < 0)
        return false;
    // References select the vinyl or the decal fields once, so the code up to the layer write
    // serves both lists.
    int32_t& count = mDecal != 0 ? data.secondaryCount : data.vinylCount;
    const int stored = std::clamp<int>(count, 0, kMaxLayers);
    int at = mLayer;
    // A layer beyond the stored ones is appended directly after them, so the stored list gets no
    // gaps: with 2 layers stored, mLayer 5 is written to index 2 and the count becomes 3. A layer
    // below the count is overwritten and the count stays.
    if (mLayer >= stored) {
        if (stored >= kMaxLayers)
            return false;
        at = stored;
        count = stored + 1;
    }
    uint32_t& mirrorMask = mDecal != 0 ? data.secondaryMirrorMask : data.vinylMirrorMask;
    // The bit follows the index really written, not mLayer, and is cleared explicitly so that an
    // overwritten layer does not pass on its old mirroring.
    mirrorMask = mMirror != 0 ? (mirrorMask | (1u << at)) : (mirrorMask & ~(1u << at));
    // Each area as saturation + brightness x 256 + hue x 65536.
    auto packArea = [](uint8_t* out, const VinylColour& c) {
        out[0] = c.saturation;
        out[1] = c.brightness;
        out[2] = c.hue;
    };
    if (mDecal != 0) {
        FESecondaryVinyl& layer = data.secondaryVinyls[at];
        layer.vinylIndex = vinylIndex;
        layer.placementX = mTransform.x;
        layer.placementY = mTransform.y;
        layer.placement[0] = mTransform.rotation;
        layer.placement[1] = mTransform.scaleWidth;
        layer.placement[2] = mTransform.scaleHeight;
        layer.placementFlags = mTransform.shape;
        packArea(layer.colour, mColours[0]);
        return true;
    }
    FEVinylLayer& layer = data.vinylLayers[at];
    layer.vinylIndex = vinylIndex;
    layer.placementX = mTransform.x;
    layer.placementY = mTransform.y;
    layer.placement[0] = mTransform.rotation;
    layer.placement[1] = mTransform.scaleWidth;
    layer.placement[2] = mTransform.scaleHeight;
    layer.placementFlags = mTransform.shape;
    // Unlike ApplyToRide, this stores unset areas as well, so hue 255 reaches the saved data as it
    // is.
    for (int a = 0; a < kAreas; ++a)
        packArea(layer.colours[a], mColours[a]);
    return true;
}

void VinylSelectablePart::Preview(bool delayed)
{
    CustomizationSession& session = CustomizationSession::Get();
    // A part that is already on top of the preview stack is not copied again; its edits are in
    // place and need just the rebuild.
    if (session.GetPreviewTop(0) != this)
        session.PushPreview(0, Copy());
    // The push happens even without the showroom; only the rebuild needs it.
    if (FECarHeaven::Get() != nullptr)
        session.RequestRebuild(delayed);
}

bool VinylSelectablePart::Commit()
{
    CustomizationSession& session = CustomizationSession::Get();
    // Storing comes first, so a vinyl that cannot be stored costs nothing and adds no heat.
    if (!ApplyToCustomization(session.GetCustomization()))
        return false;
    const int32_t price = GetPrice();
    if (price > 0 && !Seam<ISelectableRules>::Get().IsFreeMode()) {
        GarageScreens::AddInt(GarageScreens::kValueCash, -price);
        if (FECareerRecord* heat = session.GetHeatRecord()) {
            // Limited before and after the multiplication, so the result stays within range: with
            // a factor of 1.5, level 2 becomes 3 and level 5 gives 7.5, cut to 5.999. A factor
            // below 1 cannot take it under 1.
            const float level = std::clamp(heat->level, 1.0f, 5.999f);
            heat->level = std::clamp(std::max(1.0f, level * Seam<IVinylData>::Get().GetVinylHeatFactor()), 1.0f, 5.999f);
        }
    }
    return true;
}

// Appends a new part for each vinyl that fits the car; entries already in the list stay. Category
// -1 accepts all categories. Vinyls not yet unlocked are included, since IsUnlocked is not asked
// here.
void VinylSelectablePart::GetPartsList(int layer, SelectablePartList& list, uint32_t makeKey, uint32_t carNameKey,
                                       int category)
{
    IVinylData& data = Seam<IVinylData>::Get();
    std::vector<CarPart> vinyls;
    data.GetVinyls(StandardSelectablePart::SessionCarType(), &vinyls);
    const uint32_t generic = Attrib::StringToKey("GENERIC");
    for (const CarPart& vinyl : vinyls) {
        if (vinyl.valid == 0)
            continue;
        const int own = data.GetCategory(vinyl);
        if (category != -1 && own != category)
            continue;
        // A missing make attribute reads as 0xFFFFFFFF, which fits any make, as the generic one
        // does.
        const uint32_t make = static_cast<uint32_t>(data.GetAttribute(vinyl, 0xEBB03E66u, -1));
        if (make != generic && make != 0xFFFFFFFFu && make != makeKey)
            continue;
        const uint32_t car = static_cast<uint32_t>(data.GetAttribute(vinyl, bStringHash("SPECIFICCARNAME"), 0));
        // Both 0, the fallback for a missing attribute, and 0xFFFFFFFF mean that the vinyl is not
        // tied to one car.
        if (car != 0xFFFFFFFFu && car != 0 && car != carNameKey)
            continue;
        // The special vinyl is left out entirely until its code has been used, not listed as
        // locked.
        if (static_cast<uint32_t>(data.GetAttribute(vinyl, bStringHash("VINYLLANGUAGEHASH"), 0)) == kSpecialVinylKey &&
            !FECodeEntry::IsCodeUsed(kSpecialVinylCode))
            continue;
        VinylGroupRecord record;
        // Hiding works on whole groups through the vinyl's own category; a category without a
        // record is shown.
        if (data.GetGroupRecord(own, &record) && record.hidden != 0)
            continue;
        list.Append(new VinylSelectablePart(layer, vinyl));
    }
}
