#pragma once
// Sequentially consistent atomic operations on plain 32- and 64-bit words, for structures
// whose words are shared between threads without a lock.
#include <cstdint>

namespace host {

// Returns the new value.
inline int32_t InterlockedIncrement(volatile int32_t* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int32_t InterlockedDecrement(volatile int32_t* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int64_t InterlockedIncrement(volatile int64_t* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int64_t InterlockedDecrement(volatile int64_t* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }

// Return the previous value.
inline int32_t InterlockedExchange(volatile int32_t* p, int32_t v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline int64_t InterlockedExchange(volatile int64_t* p, int64_t v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline int32_t InterlockedExchangeAdd(volatile int32_t* p, int32_t v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline int64_t InterlockedExchangeAdd(volatile int64_t* p, int64_t v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }

// Stores `exchange` when the word equals `comparand`; returns the word's value before the call.
inline int32_t InterlockedCompareExchange(volatile int32_t* p, int32_t exchange, int32_t comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline int64_t InterlockedCompareExchange(volatile int64_t* p, int64_t exchange, int64_t comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline uint64_t InterlockedCompareExchange(volatile uint64_t* p, uint64_t exchange, uint64_t comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

} // namespace host
