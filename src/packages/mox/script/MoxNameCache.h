#pragma once
// The generation of the variable look-up cache. The cache keeps answers of plain-name look-ups
// (a function or object found for a name from a plain object's code); an answer stays good only
// while the generation it was found in is current. Every change that could make a look-up answer
// otherwise moves the generation on: a name added to or removed from any property hash, a
// non-scalar value replaced, a __proto__ or prototype link set, a hash emptied or destroyed, a
// garbage-collected value freed (so no address is ever seen again as the same object), and the
// collector's reference retargeting.
#include <cstdint>

extern uint64_t gMoxNameCacheGeneration;

inline void MoxNameCacheInvalidate() { ++gMoxNameCacheGeneration; }
