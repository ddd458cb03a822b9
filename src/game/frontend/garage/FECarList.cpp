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

// A car's make name, aliased: the vintage makes sort with their modern ones.
void MakeOfRecord(const FECarRecord& car, char* out, size_t capacity)
{
    DALCarNames names;
    const char* make = Seam<IDALCarData>::Get().Names(car, &names) && names.manufacturer != nullptr
                           ? names.manufacturer
                           : "";
    std::snprintf(out, capacity, "%s", make);
    if (std::strcmp(out, "dorian_vintage") == 0)
        std::snprintf(out, capacity, "%s", "dorian");
    else if (std::strcmp(out, "shelton_vintage") == 0)
        std::snprintf(out, capacity, "%s", "shelton");
    else if (std::strcmp(out, "corveen") == 0 || std::strcmp(out, "corveen_vintage") == 0)
        std::snprintf(out, capacity, "%s", "chevalle");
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
    MakeOfRecord(*car, out, capacity);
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

namespace {

// A bottom-up merge sort with explicit bounds: it only asks "b before a", so an order under which
// missing cars equal everything (not a strict weak order) can reorder the range oddly but never
// reach outside it. Stable: equal elements keep their order.
template <class T, class Before>
void MergeSort(T* first, T* last, Before before)
{
    if (first == nullptr || last - first < 2)
        return;
    const size_t count = static_cast<size_t>(last - first);
    std::vector<T> buffer(count);
    T* from = first;
    T* to = buffer.data();
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t lo = 0; lo < count; lo += 2 * width) {
            const size_t mid = std::min(lo + width, count);
            const size_t hi = std::min(lo + 2 * width, count);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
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

// What an entry is sorted by, read once per sort: whether its car is in the database, its
// aliased make name and its tier. The comparators look the car up, ask the car data for its
// names or tier and format the make again at every comparison.
struct EntryKeys {
    bool known = false;
    int32_t tier = 0;
    char make[128];
};

enum class Key { Make, TierAscending, TierDescending };

// The comparator of the key, answered from read keys: false when either car is missing, as
// the comparators answer.
bool KeyBefore(Key key, const EntryKeys& a, const EntryKeys& b)
{
    if (!a.known || !b.known)
        return false;
    switch (key) {
    case Key::Make:
        return bStrCmp(a.make, b.make) < 0;
    case Key::TierAscending:
        return a.tier < b.tier;
    case Key::TierDescending:
        return a.tier > b.tier;
    }
    return false;
}

// SortTwoKeys with the comparators of the two keys: the same two merge sorts ask the same
// questions in the same order and get the same answers, so the list ends in the same order.
void SortTwoReadKeys(FECarListVector& list, Key primary, Key ties)
{
    const size_t count = list.size();
    if (count < 2)
        return;
    std::vector<EntryKeys> keys(count);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        EntryKeys& k = keys[i];
        k.make[0] = '\0';
        if (const FECarRecord* car = FindCar(list[i].handle)) {
            k.known = true;
            MakeOfRecord(*car, k.make, sizeof k.make);
            k.tier = Seam<IDALCarData>::Get().Tier(*car);
        }
        order[i] = static_cast<uint32_t>(i);
    }
    MergeSort(order.data(), order.data() + count,
              [&](uint32_t a, uint32_t b) { return KeyBefore(ties, keys[a], keys[b]); });
    MergeSort(order.data(), order.data() + count,
              [&](uint32_t a, uint32_t b) { return KeyBefore(primary, keys[a], keys[b]); });
    FECarListVector sorted;
    sorted.reserve(count);
    for (uint32_t i : order)
        sorted.push_back(list[i]);
    list.swap(sorted);
}

} // namespace

void Sort(FECarListEntry* first, FECarListEntry* last, Comparator comparator)
{
    MergeSort(first, last, comparator);
}

void SortTwoKeys(FECarListVector& list, Comparator primary, Comparator ties)
{
    if (list.size() < 2)
        return;
    Sort(list.data(), list.data() + list.size(), ties);
    Sort(list.data(), list.data() + list.size(), primary);
}

void SortMakeThenTierAscending(FECarListVector& list) { SortTwoReadKeys(list, Key::Make, Key::TierAscending); }
void SortMakeThenTierDescending(FECarListVector& list) { SortTwoReadKeys(list, Key::Make, Key::TierDescending); }
void SortTierThenMake(FECarListVector& list) { SortTwoReadKeys(list, Key::TierAscending, Key::Make); }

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
