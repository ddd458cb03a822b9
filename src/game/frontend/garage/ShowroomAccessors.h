#pragma once
// Small attribute getters of the showroom and part code, total over missing data: an array
// element getter answers the element's address or a zero-filled default block, a count answers
// the element count (0 when the attribute or the collection is missing).
#include <cstddef>
#include <cstdint>

namespace Attrib {
class Collection;
}

namespace ShowroomAttrib {

constexpr uint32_t kKitRadazevidiKey = 0xA9CA6C6F;
constexpr uint32_t kKitWidebodyKey = 0x83CBDF32;
constexpr uint32_t kEconomyRecordsKey = 0x3EF64943;
constexpr uint32_t kTuningEntriesKey = 0x27025C30;
constexpr uint32_t kKitMorphEntriesKey = 0x4E3392C0;
constexpr uint32_t kExcludedKitsKey = 0xD1F91B13;
constexpr uint32_t kWidebodyHoodKey = 0x0BC0535E;
constexpr uint32_t kEconomyGroupKey = 0x15545372;

// The element count of an array attribute (a scalar counts 1), 0 when missing.
uint32_t CountElements(const Attrib::Collection* collection, uint32_t key);
// Element `index` of the attribute, or the zero block of `defaultSize` bytes when the attribute or
// the element is missing or its values are shorter than `defaultSize` (never a neighbouring
// element, never bytes beyond the value).
const void* GetElement(const Attrib::Collection* collection, uint32_t key, uint32_t index, size_t defaultSize);
// The collection a reference attribute names (null when missing or unresolved).
const Attrib::Collection* GetReferencedCollection(const Attrib::Collection* collection, uint32_t key);
// The collection a reference laid at the start of the collection's layout names.
const Attrib::Collection* GetLayoutReference(const Attrib::Collection* collection);

inline uint8_t GetKitExhaustByteA(const Attrib::Collection* c, uint32_t i)
{
    return *static_cast<const uint8_t*>(GetElement(c, kKitRadazevidiKey, i, 1));
}
inline uint8_t GetKitExhaustByteB(const Attrib::Collection* c, uint32_t i)
{
    return *static_cast<const uint8_t*>(GetElement(c, kKitWidebodyKey, i, 1));
}
inline uint32_t CountKitExhaustA(const Attrib::Collection* c) { return CountElements(c, kKitRadazevidiKey); }
inline uint32_t CountKitExhaustB(const Attrib::Collection* c) { return CountElements(c, kKitWidebodyKey); }
inline uint32_t CountEconomyRecords(const Attrib::Collection* c) { return CountElements(c, kEconomyRecordsKey); }
inline uint32_t CountTuningEntries(const Attrib::Collection* c) { return CountElements(c, kTuningEntriesKey); }
inline uint32_t CountKitMorphEntries(const Attrib::Collection* c) { return CountElements(c, kKitMorphEntriesKey); }
inline uint32_t CountExcludedKits(const Attrib::Collection* c) { return CountElements(c, kExcludedKitsKey); }
inline uint8_t GetWidebodyHoodFlag(const Attrib::Collection* c)
{
    return *static_cast<const uint8_t*>(GetElement(c, kWidebodyHoodKey, 0, 1));
}

// Copies two three-component vectors; returns the destination.
inline float* CopySixFloats(float* destination, const float* source)
{
    for (int i = 0; i < 6; ++i)
        destination[i] = source[i];
    return destination;
}

} // namespace ShowroomAttrib
