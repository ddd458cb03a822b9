#include "physics/base/container/hkAlgorithm.h"

#include <cstdint>

namespace hkAlgorithm {

void lessAddress(hkBool* out, const void* a, const void* b)
{
    *out = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? 1 : 0;
}

void quickSortPointers(void** array, int first, int last, PointerCompare less)
{
    while (first < last) {
        void* pivot = array[first + (last - first) / 2];
        int i = first;
        int j = last;
        hkBool r = 0;
        while (i <= j) {
            for (;;) {
                less(&r, array[i], pivot);
                if (!r) break;
                ++i;
            }
            for (;;) {
                less(&r, pivot, array[j]);
                if (!r) break;
                --j;
            }
            if (i <= j) {
                void* t = array[i];
                array[i] = array[j];
                array[j] = t;
                ++i;
                --j;
            }
        }
        // recurse into the smaller part, loop on the larger
        if (j - first < last - i) {
            quickSortPointers(array, first, j, less);
            first = i;
        } else {
            quickSortPointers(array, i, last, less);
            last = j;
        }
    }
}

} // namespace hkAlgorithm
