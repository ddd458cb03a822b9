/*
 * Walks the parent links between type records and keeps the three registration lists, which hold
 * pointers only, so a record must outlive its entry.
 */
#include "game/audio/objects/SndTypeInfo.h"

namespace {
// Parent chains are short (a handful of levels); a longer walk means a chain that loops.
constexpr int kMaxAncestry = 64;

std::vector<const SndTypeInfo*>& List(SndTypeRegistry::List list)
{
    // Built on first use, so records can be appended while other files' globals are still being
    // constructed; callers check the index beforehand.
    static std::vector<const SndTypeInfo*> lists[SndTypeRegistry::kListCount];
    return lists[list];
}
} // namespace

bool SndTypeInfo::IsAncestorOf(const SndTypeInfo* other) const
{
    if (other == nullptr)
        return false;
    const SndTypeInfo* p = other->parent;
    for (int depth = 0; p != nullptr && depth < kMaxAncestry; ++depth, p = p->parent)
        if (p == this)
            return true;
    return false;
}

void SndTypeRegistry::Append(List list, const SndTypeInfo* record)
{
    // The `::` is needed because inside the class List names the enum.
    if (list >= 0 && list < kListCount && record != nullptr)
        ::List(list).push_back(record);
}

void SndTypeRegistry::Clear(List list)
{
    if (list >= 0 && list < kListCount)
        ::List(list).clear();
}

void SndTypeRegistry::ClearAll()
{
    for (int i = 0; i < kListCount; ++i)
        ::List(static_cast<List>(i)).clear();
}

const std::vector<const SndTypeInfo*>& SndTypeRegistry::Records(List list)
{
    static const std::vector<const SndTypeInfo*> empty;
    return (list >= 0 && list < kListCount) ? ::List(list) : empty;
}
