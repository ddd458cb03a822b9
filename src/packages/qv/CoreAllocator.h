#pragma once
// The allocator interface the platform packages are handed (file system, jobs, codecs): every
// allocation carries a name label for accounting. The game supplies an implementation over its
// pools; `Qv::Allocator::MallocCoreAllocator` is the default a package uses when it is given none.
#include <cstddef>
#include <cstdlib>

namespace Qv::Allocator {

class ICoreAllocator {
public:
    // Flag bit 0 of the request asks for a permanent block; otherwise the block is temporary.
    static constexpr unsigned kFlagPermanent = 1u;

    virtual ~ICoreAllocator() = default;
    virtual void* Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned alignmentOffset) = 0;
    virtual void* Alloc(size_t size, const char* name, unsigned flags) = 0;
    virtual void Free(void* block, size_t size) = 0;
};

// Plain C-heap allocator. Alignment offsets are not supported (the block itself is aligned).
class MallocCoreAllocator final : public ICoreAllocator {
public:
    void* Alloc(size_t size, const char*, unsigned, unsigned alignment, unsigned) override
    {
        if (alignment <= alignof(std::max_align_t))
            return std::malloc(size ? size : 1);
        size_t rounded = (size + alignment - 1) / alignment * alignment;
        if (rounded < size)
            return nullptr;
        return std::aligned_alloc(alignment, rounded ? rounded : alignment);
    }
    void* Alloc(size_t size, const char* name, unsigned flags) override { return Alloc(size, name, flags, 0, 0); }
    void Free(void* block, size_t) override { std::free(block); }

    static MallocCoreAllocator& Instance()
    {
        static MallocCoreAllocator instance;
        return instance;
    }
};

} // namespace Qv::Allocator
