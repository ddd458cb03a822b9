#pragma once
// A small per-thread index: 0 for the first thread that asks, then 1, 2 and so on. The first
// call of a thread records its id in a shared table (appends are serialised); later calls read
// a thread-local cache.
#include <cstdint>

constexpr int kMaxIndexedThreads = 173;

// The calling thread's index, or -1 once 173 threads hold an index (the table is full).
int32_t GetThreadIndex();
uint32_t GetIndexedThreadCount();
