#pragma once
// The reference-counted allocator interface of the Qv libraries: an allocation carries a list of
// request records (name, alignment, alignment offset, permanence) that the allocator reads.
#include <cstddef>
#include <cstdint>

namespace Qv::Allocator {

enum RequestType : int {
    kRequestName = 1,            // value: pointer to the allocation's name text
    kRequestAlignment = 2,       // value: alignment in bytes
    kRequestAlignmentOffset = 3, // value: alignment offset in bytes
    kRequestPermanent = 4,       // the block is permanent (value unused)
};

// One record of a singly linked request list.
struct Request {
    int type = 0;
    uintptr_t value = 0;
    const Request* next = nullptr;
};

class IAllocator {
public:
    virtual void* Alloc(size_t size, const Request* requests) = 0;
    virtual void Free(void* block) = 0;
    virtual int AddRef() = 0;
    // Drops one reference; at 0 the allocator deletes itself and returns 0.
    virtual int Release() = 0;
    virtual ~IAllocator() = default;
};

} // namespace Qv::Allocator
