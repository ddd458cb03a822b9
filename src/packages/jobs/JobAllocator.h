#pragma once
// The one allocator every block of the job manager comes from (the C heap until one is set).
#include "packages/qv/CoreAllocator.h"

#include <cstddef>
#include <new>
#include <utility>

namespace Qv::Jobs {

void SetAllocator(Qv::Allocator::ICoreAllocator* allocator);
Qv::Allocator::ICoreAllocator* GetAllocator();

namespace Detail {

// Allocates with 16-byte alignment (or more) under `name` and constructs a T there.
template <class T, class... Args>
T* New(const char* name, size_t alignment, Args&&... args)
{
    void* p = GetAllocator()->Alloc(sizeof(T), name, 0, unsigned(alignment < 16 ? 16 : alignment), 0);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void Delete(T* object)
{
    if (!object)
        return;
    object->~T();
    GetAllocator()->Free(object, sizeof(T));
}

} // namespace Detail
} // namespace Qv::Jobs
