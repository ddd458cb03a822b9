// The vinyl pieces of a ride as the skin compositor paints them.
#include "game/render/cars/CarPaint.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarSkinCompositor.h"
#include "game/render/cars/RideInfo.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstdio>

namespace {

// The channel indexes the table unchecked, so callers must pass 0 to 3. The names are hashed once,
// on the first call.
uint32_t ColourIdKey(int channel)
{
    static const uint32_t keys[4] = {bStringHash("COLOR0ID"), bStringHash("COLOR1ID"), bStringHash("COLOR2ID"),
                                     bStringHash("COLOR3ID")};
    return keys[channel];
}

// Adds one recolouring pair, from the colour the artwork carries for the channel to the swatch the
// ride picked. colourCount is both the number of pairs and the next free place, so a skipped
// channel leaves no gap: with channel 0 skipped, channel 1 lands at index 0.
void AddSwap(VinylRasterParams* out, const CarPart& part, int channel, const uint8_t* swatch3)
{
    const CarPartAttribute* id = part.FindAttribute(ColourIdKey(channel));
    // A first swatch byte of 255 means no colour is chosen, so the artwork's own colour stays.
    if (id == nullptr || swatch3[0] == 255 || out->colourCount >= 4)
        return;
    out->keyColours[out->colourCount] = id->value;
    out->userColours[out->colourCount] = GetSwatchColour(swatch3[0], swatch3[1], swatch3[2]);
    ++out->colourCount;
}

// The car type's window vinyl (drawn after the primary layers when there are any), in a
// per-thread buffer the next call overwrites.
const CarPart* WindowPiece(const RideInfo& ride)
{
    thread_local CarPart window;
    // Without primary layers there is no window piece, even for a car type that has a window
    // vinyl.
    if (ride.VinylLayerCount == 0 || !CarKits::GetWindowVinylPart(ride.CarType, &window))
        return nullptr;
    return &window;
}

} // namespace

// Defines the index space the other piece functions share: primary layers, then the window piece,
// then secondary vinyls. With 3 layers, a window and 2 secondaries the count is 6: indices 0 to 2,
// then 3, then 4 and 5. A livery leaves no pieces, and a vector vinyl replaces them all with one.
int RideInfo::CountVinylPieces() const
{
    if (GetInstalledPart(CarSlot::kLivery) != nullptr)
        return 0;
    if (GetInstalledPart(CarSlot::kVectorVinyl) != nullptr)
        return 1;
    // The same clamps are repeated wherever an index is split, and they must agree or the
    // boundaries between the groups shift.
    return std::min<int>(VinylLayerCount, kMaxVinylLayers) + (WindowPiece(*this) != nullptr ? 1 : 0) +
           std::min<int>(SecondaryVinylCount, kMaxVinylLayers);
}

const CarPart* RideInfo::GetVinylPart(int i) const
{
    if (i < 0 || i >= CountVinylPieces())
        return nullptr;
    if (const CarPart* vinyl = GetInstalledPart(CarSlot::kVectorVinyl))
        return vinyl;
    const int primary = std::min<int>(VinylLayerCount, kMaxVinylLayers);
    // A layer whose part is invalid keeps its index and gives null, so a null below the count does
    // not mark the end of the pieces.
    if (i < primary)
        return VinylLayers[size_t(i)].Part.valid != 0 ? &VinylLayers[size_t(i)].Part : nullptr;
    const CarPart* window = WindowPiece(*this);
    if (window != nullptr && i == primary)
        return window;
    const CarPart& part = SecondaryVinyls[size_t(i - primary - (window != nullptr ? 1 : 0))].Part;
    return part.valid != 0 ? &part : nullptr;
}

int RideInfo::GetEditedPieceIndex() const
{
    if (GetInstalledPart(CarSlot::kLivery) != nullptr || GetInstalledPart(CarSlot::kVectorVinyl) != nullptr)
        return -1;
    const int primary = std::min<int>(VinylLayerCount, kMaxVinylLayers);
    // Layer editing takes precedence: an out-of-range selected layer gives -1 without trying the
    // secondary selection.
    if (EditingLayer != 0)
        return SelectedLayer < primary ? int(SelectedLayer) : -1;
    if (EditingSecondary == 0 || SelectedSecondary >= std::min<int>(SecondaryVinylCount, kMaxVinylLayers))
        return -1;
    return primary + (WindowPiece(*this) != nullptr ? 1 : 0) + SelectedSecondary;
}

bool RideInfo::GetVinylRasterParams(int i, VinylRasterParams* out) const
{
    const CarPart* part = GetVinylPart(i);
    // Both checks come before out is reset, so a failed call leaves the caller's struct as it was.
    if (part == nullptr || out == nullptr)
        return false;
    *out = VinylRasterParams{};
    out->vinylKey = part->GetPartNameHash();
    out->signature = GetSkinKey();
    if (GetInstalledPart(CarSlot::kVectorVinyl) != nullptr) {
        // A whole-car vinyl covers the skin, fitted to its artwork's aspect.
        const VinylSystem::VinylPack* pack = VinylSystem::FindVinylPack(out->vinylKey);
        out->transform = VinylSystem::FitTransformToRect(VinylSystem::PlacementRect{0.5f, 0.5f, 1.0f, 1.0f, 0.0f},
                                                         pack != nullptr ? pack->aspect : 1.0f);
        out->wholeCar = true;
        return true;
    }
    const int primary = std::min<int>(VinylLayerCount, kMaxVinylLayers);
    if (i < primary) {
        const RideVinylLayer& layer = VinylLayers[size_t(i)];
        out->transform = VinylSystem::PackedTransform::FromBytes(layer.Placement.data()).Unpack();
        out->mirror = IsVinylMirrored(i);
        // Colours holds three swatch bytes per channel, so channel 2 starts at byte 6.
        for (int c = 0; c < 4; ++c)
            AddSwap(out, *part, c, layer.Colours.data() + 3 * c);
        return true;
    }
    const bool window = WindowPiece(*this) != nullptr;
    if (window && i == primary) {
        // The window piece covers the whole skin as it is drawn.
        out->wholeCar = true;
        return true;
    }
    // Secondary vinyls have their own numbering, which both the layer array and the mirror query
    // use: piece 5 after 3 layers and a window is secondary 1.
    const int j = i - primary - (window ? 1 : 0);
    const RideLiveryLayer& layer = SecondaryVinyls[size_t(j)];
    out->transform = VinylSystem::PackedTransform::FromBytes(layer.Placement.data()).Unpack();
    out->mirror = IsLiveryMirrored(j);
    AddSwap(out, *part, 0, layer.Colour.data());
    return true;
}
