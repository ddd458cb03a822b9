#pragma once
// Queries that loading and streaming code asks of the memory system: the bytes a pool can still
// give, which of the two streaming pools (7 and 11) holds a pointer, and those pools' state values
// (the relocation distance recorded while a stream in the pool is being moved).
#include <cstdint>

// The bytes still available in a pool: the override record's own total-free query when it has one;
// for pool 0 the general heap "SKD_PP" (its size minus its allocated bytes); otherwise the available
// memory of the pool's category, 0 for a pool without one.
int64_t bCountFreeMemory(int pool);

// The state value of pool 7 or 11 (0 for any other pool), and its setter (ignored for others).
int32_t bGetPoolStateValue(int pool);
void bSetPoolStateValue(int pool, int32_t value);

// 7 or 11 for a pointer inside that pool, else -1.
int bPoolOfPointer(const void* pointer);

// True when the pointer lies in pool 7 and pool 7's state value is non-zero, or in pool 11 and
// pool 11's state value is non-zero.
bool bArenaFlagForPointer(const void* pointer);
