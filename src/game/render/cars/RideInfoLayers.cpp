// The ride's two layer lists (primary vinyls and livery layers), their editing state, the skin
// keys that name a skin composition and the number of passes the skin builder draws.
#include "game/core/string/bCrc32.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"

#include <algorithm>

namespace {

// The bound on kMaxVinylLayers holds even if the count, a public field, exceeds the arrays' 20
// entries.
bool RideLayerIndexOk(int i, int count) { return i >= 0 && i < count && i < kMaxVinylLayers; }

// Inserts an empty layer at `position` of a list (both lists alike): nothing past position 19 or
// into a list already holding 20; otherwise the position is cut to the count and the layers above
// move up with their mirror bits.
template <class Layer, class Mask>
void RideInsertLayer(std::array<Layer, kMaxVinylLayers>& layers, Mask& mirrors, uint16_t& count, int position)
{
    if (position < 0 || position > kMaxVinylLayers - 1 || count > kMaxVinylLayers - 1)
        return;
    // With three layers, position 10 becomes 3 and the loop below moves nothing, so the new layer
    // is appended. Position 1 moves layer 2 to 3, then 1 to 2, and leaves entry 1 for the new
    // layer.
    const int p = std::min<int>(position, count);
    // Runs from the top down so that each layer is copied before the one below overwrites it.
    for (int i = int(count) - 1; i >= p; --i) {
        layers[size_t(i + 1)] = layers[size_t(i)];
        const Mask below = Mask(1) << i;
        const Mask above = Mask(1) << (i + 1);
        // The upper bit is cleared as well as set, otherwise a layer moving up would take over the
        // mirror flag of the entry it replaces.
        mirrors = (mirrors & below) != 0 ? Mask(mirrors | above) : Mask(mirrors & ~above);
    }
    // The new layer's colour bytes are all zero, so its swatches are 0 and not the "unused" 255
    // until a part is set.
    layers[size_t(p)] = Layer{};
    mirrors = Mask(mirrors & ~(Mask(1) << p));
    ++count;
}

void RideAppend(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); }

// (2^n - 1) in 32 bits for n in 0..32.
uint32_t RideLowBits(int n) { return n >= 32 ? 0xFFFFFFFFu : (n <= 0 ? 0u : (1u << n) - 1u); }

} // namespace

uint32_t RideLayerChecksum(const std::vector<uint8_t>& bytes)
{
    return bCrc32(bytes.data(), int(bytes.size()), 0xFFFFFFFFu);
}

// ---- layer access ----

const CarPart* RideInfo::GetVinylLayerPart(int i) const
{
    // An entry inside the count can still be empty, so callers must expect null below
    // GetVinylLayerCount() too.
    if (!RideLayerIndexOk(i, VinylLayerCount) || VinylLayers[size_t(i)].Part.valid == 0)
        return nullptr;
    return &VinylLayers[size_t(i)].Part;
}

const CarPart* RideInfo::GetLiveryLayerPart(int i) const
{
    if (!RideLayerIndexOk(i, SecondaryVinylCount) || SecondaryVinyls[size_t(i)].Part.valid == 0)
        return nullptr;
    return &SecondaryVinyls[size_t(i)].Part;
}

void RideInfo::SetVinylLayerColour(int i, int colour, int channel, uint8_t value)
{
    // Three bytes per colour: colour 2, channel 1 is byte 7 of the twelve.
    if (RideLayerIndexOk(i, VinylLayerCount) && colour >= 0 && colour < 4 && channel >= 0 && channel < 3)
        VinylLayers[size_t(i)].Colours[size_t(colour * 3 + channel)] = value;
}

uint8_t RideInfo::GetVinylLayerColour(int i, int colour, int channel) const
{
    // Out of range reads 255, which on channel 0 means an unused swatch.
    if (!RideLayerIndexOk(i, VinylLayerCount) || colour < 0 || colour >= 4 || channel < 0 || channel >= 3)
        return 0xFF;
    return VinylLayers[size_t(i)].Colours[size_t(colour * 3 + channel)];
}

uint8_t RideInfo::GetLiveryLayerColour(int i, int channel) const
{
    if (channel < 0 || channel >= 3)
        return 0;
    // A missing layer reads as {255, 0, 0}, a colour without a swatch; a bad channel has already
    // returned 0.
    if (!RideLayerIndexOk(i, SecondaryVinylCount))
        return channel == 0 ? 0xFF : 0;
    return SecondaryVinyls[size_t(i)].Colour[size_t(channel)];
}

void RideInfo::SetVinylLayerTransform(int i, const PackedTransform& transform)
{
    if (RideLayerIndexOk(i, VinylLayerCount))
        VinylLayers[size_t(i)].Placement = transform;
}

PackedTransform RideInfo::GetVinylLayerTransform(int i) const
{
    return RideLayerIndexOk(i, VinylLayerCount) ? VinylLayers[size_t(i)].Placement : PackedTransform{};
}

PackedTransform RideInfo::GetLiveryLayerTransform(int i) const
{
    return RideLayerIndexOk(i, SecondaryVinylCount) ? SecondaryVinyls[size_t(i)].Placement : PackedTransform{};
}

void RideInfo::SetVinylMirrored(int i, bool on)
{
    // Checked against the list's capacity, not its count, so a flag can be set for an entry not
    // yet in use; inserting a layer there clears it again.
    if (i < 0 || i >= kMaxVinylLayers)
        return;
    if (on)
        VinylMirrorMask |= 1u << i;
    else
        VinylMirrorMask &= ~(1u << i);
}

// The limit of 32 keeps the shift within the mask's width.
bool RideInfo::IsVinylMirrored(int i) const { return i >= 0 && i < 32 && (VinylMirrorMask >> i & 1u) != 0; }

bool RideInfo::IsLiveryMirrored(int i) const { return i >= 0 && i < 64 && (SecondaryMirrorMask >> i & 1u) != 0; }

// Walks the layers, using up one index for each layer and a second for its mirrored copy. With
// three layers of which only layer 1 is mirrored, k = 0, 1, 2, 3 gives layers 0, 1, 1 (mirrored),
// 2. The result 0 is also a real layer, so it does not show by itself that k was out of range.
int RideInfo::MapLiveryPaintIndex(int k, bool* mirrored) const
{
    if (mirrored != nullptr)
        *mirrored = false;
    if (k < 0)
        return 0;
    const int count = std::min<int>(SecondaryVinylCount, kMaxVinylLayers);
    for (int i = 0; i < count; ++i) {
        if (k == 0)
            return i;
        --k;
        if (IsLiveryMirrored(i)) {
            if (k == 0) {
                if (mirrored != nullptr)
                    *mirrored = true;
                return i;
            }
            --k;
        }
    }
    return 0;
}

void RideInfo::InsertVinylLayer(int position) { RideInsertLayer(VinylLayers, VinylMirrorMask, VinylLayerCount, position); }

void RideInfo::InsertLiveryLayer(int position)
{
    RideInsertLayer(SecondaryVinyls, SecondaryMirrorMask, SecondaryVinylCount, position);
}

void RideInfo::SetVinylLayerPart(int i, const CarPart* part)
{
    if (!RideLayerIndexOk(i, VinylLayerCount) || part == nullptr)
        return;
    RideVinylLayer& layer = VinylLayers[size_t(i)];
    // An invalid part only marks the entry empty: it stays in the count and keeps its colours,
    // placement and mirror flag.
    if (part->valid == 0) {
        layer.Part.valid = 0;
        return;
    }
    layer.Part = *part;
    layer.Part.valid = 1;
    // The part decides the mirror flag, replacing any earlier choice, so a caller's own
    // SetVinylMirrored must come after this call.
    const CarPartAttribute* mirror = part->FindAttribute(CarPartKeys::Mirror());
    SetVinylMirrored(i, mirror != nullptr && mirror->value == 1);
    // Marks all four swatches unused (bytes 0, 3, 6 and 9) and leaves the shade bytes; colours
    // must therefore be set after the part.
    for (int c = 0; c < 4; ++c)
        layer.Colours[size_t(c * 3)] = 255;
}

void RideInfo::SetLiveryLayerPart(int i, const CarPart* part)
{
    if (!RideLayerIndexOk(i, SecondaryVinylCount) || part == nullptr)
        return;
    RideLiveryLayer& layer = SecondaryVinyls[size_t(i)];
    if (part->valid == 0) {
        layer.Part.valid = 0;
        return;
    }
    layer.Part = *part;
    layer.Part.valid = 1;
    // Only the swatch is reset. Unlike a primary layer, the mirror flag is left as it was.
    layer.Colour[0] = 255;
}

void RideInfo::SetLiveryLayerTransform(int i, const PackedTransform& transform)
{
    if (RideLayerIndexOk(i, SecondaryVinylCount))
        SecondaryVinyls[size_t(i)].Placement = transform;
}

void RideInfo::SetLiveryMirrored(int i, bool on)
{
    if (i < 0 || i >= kMaxVinylLayers)
        return;
    if (on)
        SecondaryMirrorMask |= uint64_t(1) << i;
    else
        SecondaryMirrorMask &= ~(uint64_t(1) << i);
}

void RideInfo::SetLiveryLayerColour(int i, int channel, uint8_t value)
{
    if (RideLayerIndexOk(i, SecondaryVinylCount) && channel >= 0 && channel < 3)
        SecondaryVinyls[size_t(i)].Colour[size_t(channel)] = value;
}

void RideInfo::SelectVinylLayer(int i)
{
    // Refused while a livery layer is being edited, and SelectLiveryLayer refuses the other way
    // round, so these two never leave both editing flags set.
    if (EditingSecondary != 0 || i < 0 || i >= VinylLayerCount)
        return;
    SelectedLayer = uint16_t(i);
    EditingLayer = 1;
    EditingSecondary = 0;
}

void RideInfo::SelectLiveryLayer(int i)
{
    if (EditingLayer != 0 || i < 0 || i >= SecondaryVinylCount)
        return;
    SelectedSecondary = uint16_t(i);
    EditingSecondary = 1;
    EditingLayer = 0;
}

int RideInfo::GetEditState() const
{
    if (EditingLayer != 0)
        return 2;
    // A mirrored livery layer gives the same state as a primary layer, 2; an unmirrored one gives
    // 1.
    if (EditingSecondary != 0)
        return IsLiveryMirrored(SelectedSecondary) ? 2 : 1;
    return 0;
}

// Only the counts drop to 0. The old entries stay in the arrays, but inserting a layer empties its
// entry and clears its mirror bit before it is counted again.
void RideInfo::ClearVinylLayers() { VinylLayerCount = SecondaryVinylCount = 0; }

void RideInfo::AddVinylLayer(const CarPart& part, const uint8_t* placement8, const uint8_t* colours12)
{
    if (VinylLayerCount >= kMaxVinylLayers)
        return;
    const int i = VinylLayerCount;
    InsertVinylLayer(i);
    // Must come before the colours are copied, because setting the part resets the swatches to
    // 255.
    SetVinylLayerPart(i, &part);
    // Null keeps the new layer's zero placement; otherwise 8 bytes are read here, and 12 from the
    // colours below.
    if (placement8 != nullptr)
        std::copy(placement8, placement8 + 8, VinylLayers[size_t(i)].Placement.begin());
    if (colours12 != nullptr)
        std::copy(colours12, colours12 + 12, VinylLayers[size_t(i)].Colours.begin());
}

// ---- skin keys ----

uint32_t RideInfo::GetVinylKey(int n) const
{
    // An installed vector vinyl stands in for the whole list, so the key is its name hash whatever
    // n is.
    if (const CarPart* vinyl = GetInstalledPart(CarSlot::kVectorVinyl))
        return vinyl->GetPartNameHash();
    // Clamped to the array, not to the layer count: callers pass the count, or the selected index
    // to hash only the layers beneath it.
    n = std::clamp(n, 0, kMaxVinylLayers);
    std::vector<uint8_t> bytes;
    // 36 bytes a layer: 16 of part image, 12 of colours and 8 of placement.
    bytes.reserve(size_t(n) * 36);
    for (int i = 0; i < n; ++i) {
        const RideVinylLayer& layer = VinylLayers[size_t(i)];
        const auto image = layer.Part.Image();
        RideAppend(bytes, image.data(), image.size());
        RideAppend(bytes, layer.Colours.data(), layer.Colours.size());
        RideAppend(bytes, layer.Placement.data(), layer.Placement.size());
    }
    return RideLayerChecksum(bytes);
}

uint32_t RideInfo::GetLiveryKey(int n) const
{
    if (const CarPart* livery = GetInstalledPart(CarSlot::kLivery))
        return livery->GetPartNameHash();
    n = std::clamp(n, 0, kMaxVinylLayers);
    std::vector<uint8_t> bytes;
    // 27 bytes a layer: 16 of part image, 8 of placement and 3 of colour. The Spare byte is not
    // hashed.
    bytes.reserve(size_t(n) * 27);
    for (int i = 0; i < n; ++i) {
        const RideLiveryLayer& layer = SecondaryVinyls[size_t(i)];
        const auto image = layer.Part.Image();
        RideAppend(bytes, image.data(), image.size());
        RideAppend(bytes, layer.Placement.data(), layer.Placement.size());
        RideAppend(bytes, layer.Colour.data(), layer.Colour.size());
    }
    return RideLayerChecksum(bytes);
}

uint32_t RideInfo::GetSkinKey() const
{
    // The sum wraps in 32 bits. Editing state is part of it, so selecting a layer changes the key
    // even when no layer changed: primary layer 2 adds 7877 + 2 * 7879 = 23635.
    return (CarType - 1u) + GetVinylKey(VinylLayerCount) + GetLiveryKey(SecondaryVinylCount) +
           7883u * EditingSecondary + 7901u * SelectedSecondary + 7877u * EditingLayer + 7879u * SelectedLayer +
           7873u * EditFlags + uint32_t(SecondaryMirrorMask) + VinylMirrorMask;
}

uint32_t RideInfo::GetBaseSkinKey() const
{
    // Covers just what lies under the edited layer, so changes to that layer leave the key alone
    // while no vector vinyl is installed. With layer 3 selected, layers 0 to 2 are hashed and the
    // mirror mask is cut to its low three bits (7).
    if (EditingLayer != 0)
        return (CarType - 1u) + GetVinylKey(SelectedLayer) + (VinylMirrorMask & RideLowBits(SelectedLayer));
    // Livery layers lie over the primary ones, so the whole primary list and its full mirror mask
    // belong to the base here.
    if (EditingSecondary != 0)
        return (CarType - 1u) + GetVinylKey(VinylLayerCount) + GetLiveryKey(SelectedSecondary) +
               (uint32_t(SecondaryMirrorMask) & RideLowBits(SelectedSecondary)) + VinylMirrorMask;
    return 0;
}

// ---- passes ----

int RideInfo::CountVinylPasses() const
{
    if (GetInstalledPart(CarSlot::kLivery) != nullptr)
        return 0;
    if (GetInstalledPart(CarSlot::kVectorVinyl) != nullptr)
        return 1;
    // Layers above the edited one are not drawn: editing layer 2 of 5 gives 3 passes.
    return EditingLayer != 0 ? SelectedLayer + 1 : VinylLayerCount;
}

int RideInfo::CountLiveryPasses(bool withMirrors) const
{
    if (GetInstalledPart(CarSlot::kLivery) != nullptr || GetInstalledPart(CarSlot::kVectorVinyl) != nullptr)
        return 0;
    int passes;
    int counted;
    if (EditingSecondary != 0) {
        passes = SelectedSecondary + 1 + (IsLiveryMirrored(SelectedSecondary) ? 1 : 0);
        counted = SelectedSecondary + 1;
    } else if (EditingLayer != 0) {
        // Livery layers come after the primary ones, so none is drawn while a primary layer is
        // edited.
        passes = 0;
        counted = 0;
    } else {
        // With three layers, one of them mirrored, this gives 4 passes with mirrors and 3 without.
        passes = SecondaryVinylCount;
        counted = SecondaryVinylCount;
    }
    if (withMirrors)
        for (int i = 0; i < counted && i < kMaxVinylLayers; ++i)
            passes += IsLiveryMirrored(i) ? 1 : 0;
    return passes;
}

bool RideInfo::HasVinylContent() const
{
    // Goes by the lists' counts, so an entry without a valid part still counts as content, and
    // editing makes no difference.
    return GetInstalledPart(CarSlot::kLivery) != nullptr || GetInstalledPart(CarSlot::kVectorVinyl) != nullptr ||
           VinylLayerCount != 0 || SecondaryVinylCount != 0;
}

namespace {

// The base pass the skin builder adds under plain vinyl layers.
int RideBasePass(const RideInfo& ride)
{
    // Livery layers alone do not bring a base pass; at least one primary layer is needed.
    return ride.GetInstalledPart(CarSlot::kLivery) == nullptr && ride.GetInstalledPart(CarSlot::kVectorVinyl) == nullptr &&
                   ride.VinylLayerCount != 0
               ? 1
               : 0;
}

} // namespace

// Three primary layers and two livery layers, one mirrored, with nothing edited: 3 + 3 + 1 = 7
// passes, or 6 without mirrors.
int RideInfo::CountSkinPasses() const { return CountVinylPasses() + CountLiveryPasses(true) + RideBasePass(*this); }

int RideInfo::CountSkinPassesNoMirrors() const
{
    return CountVinylPasses() + CountLiveryPasses(false) + RideBasePass(*this);
}

int RideInfo::GetActivePassIndex() const
{
    if (EditingLayer != 0)
        return SelectedLayer;
    // -1 means no layer is being edited; 0 is a valid index.
    if (EditingSecondary == 0)
        return -1;
    int mirroredBefore = 0;
    for (int i = 0; i < SelectedSecondary && i < kMaxVinylLayers; ++i)
        mirroredBefore += IsLiveryMirrored(i) ? 1 : 0;
    // Each mirrored layer before the selected one takes an extra pass. With three primary layers,
    // livery layer 2 selected and layer 0 mirrored, the index is 3 + 1 + 2 + 1 = 7.
    return CountVinylPasses() + RideBasePass(*this) + SelectedSecondary + mirroredBefore;
}
