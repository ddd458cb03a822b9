#pragma once
// Writer of "presetride" collections in attribute vaults: the class's definitions of a preset's
// car reference and arrays (installed parts, random and fixed paints, removed slots, radazevidi
// weights, vinyl and secondary vinyl lists), the element types they need in the database's type
// list, and a collection's nodes from a description. The elements are the records the game's
// customisation reader takes (VehicleCustomizations.h), stored byte for byte.
#include "formats/VaultWriter.h"
#include "game/render/cars/VehicleCustomizations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct PresetRideSpec {
    std::string carName;                       // the vehicle collection the car reference names
    std::vector<PresetInstalledPart> parts;
    std::optional<int32_t> paintStyle;
    std::vector<PresetWeightedPaint> randomPaints;
    std::vector<PresetPaint> fixedPaints;
    std::vector<int32_t> removedSlots;
    std::vector<PresetRadazevidi> radazevidi;
    bool livery = false;                       // the livery attribute is present (index: layout word 4)
    std::vector<PresetVinyl> vinyls;
    std::vector<PresetSecondaryVinyl> secondaryVinyls;
};

// The element types, to add to the database's type list beside "int32_t" and "Attrib::RefSpec".
std::vector<std::pair<std::string, uint32_t>> PresetRideTypes();
// The definitions of the car reference, the scalars and the arrays (node attributes).
std::vector<VaultDefinition> PresetRideDefinitions();
// The nodes of the description into the collection (its data written into the `.bin` block).
void AddPresetRideNodes(VaultWriter& w, VaultCollection& c, const PresetRideSpec& spec);

} // namespace nrtools
