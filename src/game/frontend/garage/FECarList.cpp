#include "game/frontend/garage/FECarList.h"

#include "game/core/string/bString.h"
#include "game/data/commands/CarData.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace FECarList {

namespace {

const FECarRecord* FindCar(int32_t handle)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    return db != nullptr ? db->GetCarRecord(handle) : nullptr;
}

bool TierOf(int32_t handle, int32_t* tier)
{
    const FECarRecord* car = FindCar(handle);
    if (car == nullptr)
        return false;
    *tier = Seam<IDALCarData>::Get().Tier(*car);
    return true;
}

bool MakeOf(int32_t handle, char* out, size_t capacity)
{
    const FECarRecord* car = FindCar(handle);
    if (car == nullptr)
        return false;
    DALCarNames names;
    const char* make = Seam<IDALCarData>::Get().Names(*car, &names) && names.manufacturer != nullptr
                           ? names.manufacturer
                           : "";
    std::snprintf(out, capacity, "%s", make);
    if (std::strcmp(out, "dorian_vintage") == 0)
        std::snprintf(out, capacity, "%s", "dorian");
    else if (std::strcmp(out, "shelton_vintage") == 0)
        std::snprintf(out, capacity, "%s", "shelton");
    else if (std::strcmp(out, "corveen") == 0 || std::strcmp(out, "corveen_vintage") == 0)
        std::snprintf(out, capacity, "%s", "chevalle");
    return true;
}

} // namespace

bool CompareByTierAscending(FECarListEntry a, FECarListEntry b)
{
    int32_t ta = 0, tb = 0;
    return TierOf(a.handle, &ta) && TierOf(b.handle, &tb) && ta < tb;
}

bool CompareByTierDescending(FECarListEntry a, FECarListEntry b)
{
    int32_t ta = 0, tb = 0;
    return TierOf(a.handle, &ta) && TierOf(b.handle, &tb) && ta > tb;
}

bool CompareByMake(FECarListEntry a, FECarListEntry b)
{
    char ma[128], mb[128];
    if (!MakeOf(a.handle, ma, sizeof ma) || !MakeOf(b.handle, mb, sizeof mb))
        return false;
    return bStrCmp(ma, mb) < 0;
}

void AliasedMakeName(int32_t handle, char* out, size_t capacity)
{
    if (capacity == 0)
        return;
    if (!MakeOf(handle, out, capacity))
        out[0] = '\0';
}

void Sort(FECarListEntry* first, FECarListEntry* last, Comparator comparator)
{
    // A bottom-up merge sort with explicit bounds: it only asks "b before a", so a comparator
    // under which missing cars equal everything (not a strict weak order) can reorder the range
    // oddly but never reach outside it. Stable: equal entries keep their order.
    if (first == nullptr || last - first < 2)
        return;
    const size_t count = static_cast<size_t>(last - first);
    std::vector<FECarListEntry> buffer(count);
    FECarListEntry* from = first;
    FECarListEntry* to = buffer.data();
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t lo = 0; lo < count; lo += 2 * width) {
            const size_t mid = std::min(lo + width, count);
            const size_t hi = std::min(lo + 2 * width, count);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = comparator(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + count, first);
}

void SortTwoKeys(FECarListVector& list, Comparator primary, Comparator ties)
{
    if (list.size() < 2)
        return;
    Sort(list.data(), list.data() + list.size(), ties);
    Sort(list.data(), list.data() + list.size(), primary);
}

void SortMakeThenTierAscending(FECarListVector& list) { SortTwoKeys(list, CompareByMake, CompareByTierAscending); }
void SortMakeThenTierDescending(FECarListVector& list) { SortTwoKeys(list, CompareByMake, CompareByTierDescending); }
void SortTierThenMake(FECarListVector& list) { SortTwoKeys(list, CompareByTierAscending, CompareByMake); }

void CopyRows(const DLResultVector<CarListEntry>& rows, FECarListVector& out, size_t limit)
{
    out.clear();
    for (const CarListEntry& row : rows) {
        if (out.size() >= limit)
            break;
        out.push_back(row);
    }
}

std::vector<FE::FETreeDataNode> MakeMenuNodes(const FECarListVector& list)
{
    std::vector<FE::FETreeDataNode> nodes;
    nodes.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        FE::FETreeDataNode node;
        node.id = static_cast<int32_t>(i);
        node.text = FELocalizer::GetString(list[i].nameKey);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace FECarList
