#pragma once
// Thread-local slots by index: each index holds one pointer per thread, null until the
// thread sets it. Allocating an index clears it for every thread.
#include <cstdint>

namespace host {

constexpr int kTlsSlotCount = 1088;

// A free index, or -1 when all are taken.
int TlsAlloc();
bool TlsFree(int index);
// Null for an index that is not allocated.
void* TlsGetValue(int index);
// False for an index that is not allocated.
bool TlsSetValue(int index, void* value);

} // namespace host
