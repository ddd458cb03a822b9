#pragma once
// The allocation front end. Every allocation of the game goes through bMalloc with a size, an
// allocation flags word (see AllocationFlags.h) and a memory-category index. A pool with an
// override record is served by that record; every other pool by the memory framework, which is
// started on the first such allocation. bFree is the global delete: it finds the owner of any
// block (override ranges first, then the framework).
#include <cstddef>
#include <cstdint>

// Requests at or above this size cannot be represented by the heaps and return null.
constexpr size_t kMaxMallocSize = 0xFFFF0000u;

void* bMalloc(size_t size, uint32_t flags, int category);

// The pool allocator core: picks the pool's override record when there is one and the memory
// framework otherwise. A debug name keeps only the part after its last '\' or '/'.
void* bMallocCore(size_t size, const char* debugName, int category, uint32_t flags);

// The global delete: null is ignored; a block inside an override record's range goes to that
// record's free function, anything else to the memory framework (FreeByAddress).
void bFree(void* block);

// The game's allocation forms, all over bMalloc: (flags); (debug name, category), the name is
// dropped; (debug name, category, flags). Null when bMalloc fails. Their blocks are freed by the
// global delete, which only the program replaces: elsewhere free them with bFree.
void* operator new(size_t size, int flags);
void* operator new(size_t size, const char* debugName, int category);
void* operator new(size_t size, const char* debugName, int category, int flags);
void* operator new[](size_t size, int flags);
void* operator new[](size_t size, const char* debugName, int category);
void* operator new[](size_t size, const char* debugName, int category, int flags);
// The matching forms, used when a constructor does not complete, and the named delete.
void operator delete(void* block, int flags) noexcept;
void operator delete(void* block, const char* debugName, int category) noexcept;
void operator delete(void* block, const char* debugName, int category, int flags) noexcept;
void operator delete[](void* block, int flags) noexcept;
void operator delete[](void* block, const char* debugName, int category) noexcept;
void operator delete[](void* block, const char* debugName, int category, int flags) noexcept;
void operator delete(void* block, const char* debugName) noexcept;
