#include "game/gameplay/map/GMapVisualStyle.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/map/GMap.h"
#include "game/render/cars/VisualLookManager.h"

namespace GMapVisualStyle {

const char* ZoneLookAt(float x, float y, float* blendDuration)
{
    // The map is found again on every query: the maps are rebuilt with the gameplay manager, so a
    // remembered pointer could outlive them.
    const GMapManager* maps = GMapManager::Get();
    GMap* map = maps != nullptr ? maps->FindByName(kMapName) : nullptr;
    const GMapZone* zone = map != nullptr ? map->FindZoneAt(x, y) : nullptr;
    if (zone == nullptr)
        return nullptr;
    const char* name = zone->GetRecord().GetRecordName();
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    if (blendDuration != nullptr) {
        static const uint32_t kBlendDuration = UCrc32::HashString(kBlendDurationName);
        *blendDuration = zone->GetRecord().GetFloat(kBlendDuration);
    }
    return name;
}

namespace {
[[maybe_unused]] const bool gZoneSourceInstalled = [] {
    SetVisualLookZoneSource(&ZoneLookAt);
    return true;
}();
} // namespace

} // namespace GMapVisualStyle
