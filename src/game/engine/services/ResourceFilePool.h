#pragma once
// The slot pool "ResourceFileSlotPool" of 80 records of 88 bytes, created once at start-up, from
// which the resource-file records of the queued-file loader are taken.
#include <cstdint>

struct SlotPool;

constexpr int kResourceFileSlots = 80;
constexpr int kResourceFileSlotSize = 88;
constexpr const char* kResourceFileSlotPoolName = "ResourceFileSlotPool";

// Creates the pool on the first call and returns it on every call (null when it cannot be made).
SlotPool* CreateResourceFileSlotPool();
// The pool, or null before it is created.
SlotPool* GetResourceFileSlotPool();
