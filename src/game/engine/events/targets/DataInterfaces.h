#pragma once
// What events read of the data layer (its numbered integers) and of the attribute data the
// events consult (heat classes, puddle and surface-effect collections).
#include "game/engine/events/targets/HudFlasherTargets.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

namespace Attrib {
class Collection;
}

// Reads the data layer's integer `id` (3016 post-event screens, 5044 autosave enabled) through
// DALManager; false without a data layer or an answer.
inline bool ReadDataInteger(uint32_t id, int32_t* value)
{
    return DALManager::Get() != nullptr && DALManager::Get()->GetInt(id, value);
}

class IEventAttributes : public Targets::GlobalInstance<IEventAttributes> {
public:
    // The heat class "heat" (collection 0xEEC2271A): its level count, its maximum level and its
    // bounty per level (`levelCount` entries).
    struct HeatLevels {
        uint32_t levelCount;
        float maximumLevel;
        const float* bountyPerLevel;
    };
    virtual ~IEventAttributes() = default;
    virtual bool GetHeatLevels(HeatLevels* out) = 0;
    // Attrib::FindCollection: the collection `key` of class `classKey`, or null.
    virtual const Attrib::Collection* FindCollection(uint32_t classKey, uint32_t key) = 0;
    // The collection key of an instance of the surface-effect collection `key` (the class default's
    // key when that collection does not exist).
    virtual uint32_t SurfaceEffectCollectionKey(uint32_t key) = 0;
};
