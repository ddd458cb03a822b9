#pragma once
// Which light material each material usage of a ride's part gets, as the renderer and the paint
// screens ask it: the finish-key lists of a part slot's usages, whether a part slot takes the
// painted material, and the body colour packed for the render side. The resolution itself is
// RideInfo::ResolvePartMaterial.
#include <cstdint>

class RideInfo;
class eLightMaterial;

// The finish code (0..7) and the painted flag of usage 0..3 in a part's material options word.
inline int PartFinishCode(uint16_t options, int usage) { return (options >> (3 * usage)) & 7; }
inline bool PartUsagePainted(uint16_t options, int usage) { return ((options >> (12 + usage)) & 1) != 0; }

// The light-material key list of a part slot's usage and the resolved material that goes with it:
// the paint marker alone with paint slot 0's material for a part whose options word is 0, else the
// finish keys of the usage's paint slot and that slot's material (the body's for a usage without a
// paint slot). False for an empty slot.
bool GetPartMaterialKeys(const RideInfo& ride, int partSlot, int usage, const uint32_t** keys,
                         const eLightMaterial** material);
// Whether any usage of the part slot lists the paint marker key (stored in *markerKey when given).
bool IsPaintMarkerUsed(const RideInfo& ride, int partSlot, uint32_t* markerKey);
// The resolved body colour as alpha, blue, green, red bytes (bits 31..0); 0 without a ride or a
// body material. A channel outside the 32-bit range counts as 0x80000000 before its byte is taken.
uint32_t GetBodyColourPacked(const RideInfo* ride);
