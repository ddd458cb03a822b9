/*
 * Adds a parent collection and one preset ride under it to the caller's vault, both in the same
 * class.
 */
#include "demo/DemoPlayerCops.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "formats/PresetRideWriter.h"
#include "game/core/attrib/AttribKey.h"

namespace nrtools {

void AddDemoPlayerCops(VaultWriter& w)
{
    VaultCollection family;
    family.key = Attrib::StringToKey(kDemoPlayerCopFamily);
    family.classKey = kDemoPresetRideClass;
    w.AddCollection(family);
    VaultCollection preset;
    preset.key = Attrib::StringToKey(kDemoPlayerCopPreset);
    preset.classKey = kDemoPresetRideClass;
    // This link makes the preset the one collection counted by
    // kDemoPlayerCopCollectionsWithParent.
    preset.parentKey = family.key;
    PresetRideSpec spec;
    spec.carName = kDemoInterceptorCopCar;
    // Fills in the preset's nodes before it is added below.
    AddPresetRideNodes(w, preset, spec);
    w.AddCollection(preset);
}

} // namespace nrtools
