#pragma once
// The resource allocator interface of the zt libraries: blocks are described by a four-word
// handle whose first word holds the block.
#include <cstddef>
#include <cstdint>

namespace zt {

struct ResourceHandle {
    uintptr_t words[4] = {};
    void* Block() const { return reinterpret_cast<void*>(words[0]); }
};

struct ResourceRequest {
    size_t size = 0;
    size_t alignment = 0;
};

class IResourceAllocator {
public:
    virtual ~IResourceAllocator() = default;
    // Fills the handle; its first word is null when the allocation failed.
    virtual void Allocate(ResourceHandle& handle, const ResourceRequest& request, const char* tag) = 0;
    virtual void Free(const ResourceHandle& handle) = 0;
    // Detaches the handle's second and fourth words and frees them as a handle of their own.
    virtual void ReleaseExtra(ResourceHandle& handle) = 0;
};

} // namespace zt
