/*
 * Answers the events' questions about heat, surface effects and custom music straight from the
 * attribute database. Nothing is cached: each call looks its class or collection up again. The
 * class walkers work together, as an index below CollectionCount is what CollectionAt takes as its
 * step count.
 */
#include "game/engine/events/EventAttributes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"

#include <cstring>

namespace EventAttributes {
namespace {

Attrib::Attribute HeatBounty(const Attrib::Instance& heat)
{
    return heat.Get(kHeatBountyPerLevelKey);
}

Attrib::Collection* HeatDefault()
{
    return Attrib::FindCollection(Attrib::StringToKey("heat"), Attrib::kDefaultCollectionKey);
}

} // namespace

uint32_t HeatLevelCount()
{
    const Attrib::Instance heat(HeatDefault(), nullptr);
    return HeatBounty(heat).GetLength();
}

bool HeatBountyPerLevel(uint32_t level, float* bounty)
{
    const Attrib::Instance heat(HeatDefault(), nullptr);
    const Attrib::Attribute array = HeatBounty(heat);
    // Levels count from 1 and elements from 0: with five elements, level 5 reads element 4 and
    // level 6 fails. Level 0 must be turned away first, as level - 1 would wrap to 0xFFFFFFFF.
    if (level < 1 || level > array.GetLength())
        return false;
    return array.ReadElement(level - 1, bounty);
}

uint32_t SurfaceEffectCollectionKey(uint32_t key)
{
    return Attrib::Collection::GetKey(Attrib::FindCollectionWithDefault(kSurfaceEffectClass, key));
}

uint32_t CollectionCount(uint32_t classKey)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(classKey) : nullptr;
    return cls != nullptr ? cls->GetNumCollections() : 0;
}

const Attrib::Collection* CollectionAt(uint32_t classKey, uint32_t steps)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(classKey) : nullptr;
    if (cls == nullptr)
        return nullptr;
    uint32_t key = cls->GetFirstCollection();
    // Key 0 ends the walk, so too many steps give null; 0 steps give the first collection.
    for (uint32_t i = 0; i < steps && key != 0; ++i)
        key = cls->GetNextCollection(key);
    return key != 0 ? cls->GetCollection(key) : nullptr;
}

bool GetCustomMusicValue(const Attrib::Collection* collection, uint32_t* value)
{
    constexpr uint32_t kOffset = 8;
    // The layout must hold at least 8 + 4 = 12 bytes; on failure `value` is left untouched.
    if (collection == nullptr || collection->GetClass() == nullptr || collection->GetLayout() == nullptr ||
        collection->GetClass()->GetLayoutSize() < kOffset + sizeof *value)
        return false;
    std::memcpy(value, static_cast<const uint8_t*>(collection->GetLayout()) + kOffset, sizeof *value);
    return true;
}

} // namespace EventAttributes
