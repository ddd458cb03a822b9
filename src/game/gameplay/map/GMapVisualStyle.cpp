/*
 * Supplies look names to the render side: a static initialiser registers ZoneLookAt, which returns
 * the record name of the map zone under a point.
 */
#include "game/gameplay/map/GMapVisualStyle.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/map/GMap.h"
#include "game/render/cars/VisualLookManager.h"

namespace GMapVisualStyle {

const char* ZoneLookAt(float x, float y, float* blendDuration)
{
    const GMapZone* zone = GMapManager::FindZoneInMap(kMapName, x, y);
    if (zone == nullptr)
        return nullptr;
    const char* name = zone->GetRecord().GetRecordName();
    // An unnamed zone counts as no zone; *blendDuration then stays unwritten, as when none is
    // found.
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
