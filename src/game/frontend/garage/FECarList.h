#pragma once
// The car lists of the garage flows (car selection, dealership, owned cars): the comparators and
// the two-key orders they sort in, and how a list becomes one level of the tree menu. Entries are
// the data layer's car-list rows; a comparator looks each entry's car up in the player car
// database, and a car that is not there compares equal to everything.
#include "game/data/commands/CarListCommands.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FE {
struct FETreeDataNode;
}

using FECarListEntry = CarListEntry;
using FECarListVector = std::vector<FECarListEntry>;

namespace FECarList {

using Comparator = bool (*)(FECarListEntry a, FECarListEntry b);

// Tier number of a's car below / above b's; false when either car is missing.
bool CompareByTierAscending(FECarListEntry a, FECarListEntry b);
bool CompareByTierDescending(FECarListEntry a, FECarListEntry b);
// Make names (aliased: "dorian_vintage" -> "dorian", "shelton_vintage" -> "shelton", "corveen" and
// "corveen_vintage" -> "chevalle") in byte order; false when either car is missing.
bool CompareByMake(FECarListEntry a, FECarListEntry b);

// The make name of a car as the make order reads it, aliased, into `out` (128 characters).
void AliasedMakeName(int32_t handle, char* out, size_t capacity);

// Sorts [first, last) in place by the comparator (a strict order; equal entries in any order).
void Sort(FECarListEntry* first, FECarListEntry* last, Comparator comparator);
// Primary key, ties broken by the secondary key: a stable sort by the tie key, then a stable sort
// by the primary key. Missing cars compare equal to everything, so they never move an entry out
// of the range.
void SortTwoKeys(FECarListVector& list, Comparator primary, Comparator ties);

// The orders of the flows.
void SortMakeThenTierAscending(FECarListVector& list);
void SortMakeThenTierDescending(FECarListVector& list);
void SortTierThenMake(FECarListVector& list);

// Copies a list command's rows into a vector, keeping at most `limit` rows (a list must stay
// shorter than the lowest fixed menu id of the flow that shows it).
void CopyRows(const DLResultVector<CarListEntry>& rows, FECarListVector& out, size_t limit);

// One tree node per entry, in list order: id = index, links -1, visible, localised display name.
std::vector<FE::FETreeDataNode> MakeMenuNodes(const FECarListVector& list);

} // namespace FECarList
