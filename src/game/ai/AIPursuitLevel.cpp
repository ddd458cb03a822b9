#include "game/ai/AIPursuitLevel.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Node.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes of the bound record's layout that its class really has (0 without a layout).
uint32_t LevelLayoutBytes(const Attrib::Instance& record)
{
    const Attrib::Collection* c = record.GetCollection();
    if (c == nullptr || record.GetLayout() == nullptr || c->GetClass() == nullptr)
        return 0;
    return c->GetClass()->GetLayoutSize();
}

// The header of an array value whose elements are at least `minElement` bytes, and how many of
// its elements may be read: never more than it holds (count against capacity), than `limit`, or,
// for an array inside a layout of `bytesAfter` bytes from its start, than those bytes hold.
uint32_t LevelArrayCount(const Attrib::Array* a, uint32_t minElement, uint32_t limit, uint32_t bytesAfter)
{
    if (a == nullptr || a->mSize < minElement)
        return 0;
    uint32_t n = std::min({a->GetCount(), a->GetCapacity(), limit});
    if (bytesAfter < a->HeaderSize())
        return 0;
    n = std::min(n, (bytesAfter - a->HeaderSize()) / a->mSize);
    return n;
}

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

} // namespace

uint32_t AIPursuitLevel::ClassKey()
{
    static const uint32_t key = Attrib::StringToKey("pursuitlevels");
    return key;
}

float AIPursuitLevel::FieldFloat(uint16_t offset) const
{
    if (uint32_t(offset) + 4 > LevelLayoutBytes(*this))
        return 0.0f;
    float v = 0.0f;
    std::memcpy(&v, static_cast<const uint8_t*>(GetLayout()) + offset, 4);
    return v;
}

int32_t AIPursuitLevel::FieldInt(uint16_t offset) const
{
    if (uint32_t(offset) + 4 > LevelLayoutBytes(*this))
        return 0;
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(GetLayout()) + offset, 4);
    return v;
}

uint32_t AIPursuitLevel::KindCount() const
{
    const uint32_t bytes = LevelLayoutBytes(*this);
    if (bytes < AIPursuitLevelLayout::kKindTable + sizeof(Attrib::Array))
        return 0;
    const auto* a = reinterpret_cast<const Attrib::Array*>(static_cast<const uint8_t*>(GetLayout()) +
                                                           AIPursuitLevelLayout::kKindTable);
    // The table ends where the next fixed field begins, even when the layout runs on.
    const uint32_t room = std::min<uint32_t>(bytes, AIPursuitLevelLayout::kHeliDelay) - AIPursuitLevelLayout::kKindTable;
    return LevelArrayCount(a, sizeof(AIPursuitKindEntry), AIPursuitLevelLayout::kKindCapacity, room);
}

bool AIPursuitLevel::Kind(uint32_t index, AIPursuitKindEntry* entry) const
{
    if (entry == nullptr || index >= KindCount())
        return false;
    const auto* a = reinterpret_cast<const Attrib::Array*>(static_cast<const uint8_t*>(GetLayout()) +
                                                           AIPursuitLevelLayout::kKindTable);
    std::memcpy(entry, a->Data() + size_t(index) * a->mSize, sizeof *entry);
    return true;
}

namespace {

// The formation table's array value, or null when the record lacks it or it is no array.
const Attrib::Array* LevelFormationArray(const Attrib::Instance& record)
{
    const Attrib::Attribute attribute = record.Get(AIPursuitKeys::kFormationTable);
    if (!attribute.IsValid() || attribute.GetNode() == nullptr || !attribute.GetNode()->IsArray() ||
        attribute.GetCollection() == nullptr)
        return nullptr;
    return static_cast<const Attrib::Array*>(
        attribute.GetCollection()->ValueAddress(attribute.GetNode(), const_cast<void*>(record.GetLayout())));
}

} // namespace

uint32_t AIPursuitLevel::FormationCount() const
{
    return LevelArrayCount(LevelFormationArray(*this), sizeof(AIPursuitFormationEntry), kNoLimit, kNoLimit);
}

bool AIPursuitLevel::Formation(uint32_t index, AIPursuitFormationEntry* entry) const
{
    if (entry == nullptr || index >= FormationCount())
        return false;
    const Attrib::Array* a = LevelFormationArray(*this);
    std::memcpy(entry, a->Data() + size_t(index) * a->mSize, sizeof *entry);
    return true;
}

float AIPursuitLevel::KeyFloat(uint32_t key) const
{
    float v = 0.0f;
    Get(key).ReadElement(0, &v);
    return v;
}

int32_t AIPursuitLevel::KeyInt(uint32_t key) const
{
    int32_t v = 0;
    Get(key).ReadElement(0, &v);
    return v;
}
