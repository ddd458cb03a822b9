#pragma once
// The attribute data the events read, looked up in the attribute database (a missing class,
// collection or attribute reads as absent): the heat class's bounty per level, the surface-effect
// collections, random picks among a class's collections and the custom-music value.
#include <cstdint>

namespace Attrib {
class Collection;
}

namespace EventAttributes {

// The heat class "heat" (its collection "default"): the per-level bounty array, attribute
// 0xAAF5E49F.
constexpr uint32_t kHeatBountyPerLevelKey = 0xAAF5E49F;
// The heat class's maximum level, attribute 0x69A0AE94.
constexpr uint32_t kHeatMaximumLevelKey = 0x69A0AE94;
// The attribute class of the surface records the surface effects come from.
constexpr uint32_t kSurfaceEffectClass = 0xFB111FEF;
// The custom-music class.
constexpr uint32_t kCustomMusicClass = 0x565465F8;

// The number of levels of the heat class's bounty array (0 without the class or the array).
uint32_t HeatLevelCount();
// The bounty per level of heat `level` (1 up to the level count: element level - 1); false when
// there is no such element.
bool HeatBountyPerLevel(uint32_t level, float* bounty);

// The collection key of an instance of the surface-effect collection `key`: `key` when it exists,
// the class's "default" when it does not, 0 when neither does.
uint32_t SurfaceEffectCollectionKey(uint32_t key);

// The number of collections of the class (0 without the class).
uint32_t CollectionCount(uint32_t classKey);
// The collection `steps` steps from the class's first collection, or null.
const Attrib::Collection* CollectionAt(uint32_t classKey, uint32_t steps);

// The music value of a custom-music collection: the third 32-bit word of its layout data; false
// when the collection has no such word.
bool GetCustomMusicValue(const Attrib::Collection* collection, uint32_t* value);

} // namespace EventAttributes
