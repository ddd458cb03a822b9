#pragma once
// Sorting helpers shared by the memory managers and the simulation.
#include "physics/base/system/hkBaseTypes.h"

namespace hkAlgorithm {
// Writes 1 into out when a orders before b, else 0.
using PointerCompare = void (*)(hkBool* out, const void* a, const void* b);

// Sorts array[first..last] (last inclusive) in place by partitioning around the middle
// element. Recursion goes into the smaller part only, so the stack stays logarithmic.
void quickSortPointers(void** array, int first, int last, PointerCompare less);

// The address comparison: 1 when a's address is below b's (unsigned).
void lessAddress(hkBool* out, const void* a, const void* b);
} // namespace hkAlgorithm
