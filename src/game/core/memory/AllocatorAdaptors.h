#pragma once
// Adaptors through which libraries with their own allocator interfaces allocate from the pools.
// Each keeps a name, a pool index, a memory category, extra flag bits ORed into every flags word
// and an invert-direction switch. The flags they build mark a block temporary (bit 6) unless the
// request asks for a permanent one; invert-direction flips bit 6 again.
#include "game/core/memory/QvAllocator.h"
#include "game/core/memory/ResourceAllocator.h"
#include "packages/qv/CoreAllocator.h"

#include <cstddef>
#include <cstdint>

struct bAllocatorSettings {
    const char* name = nullptr;
    int pool = 0;
    int category = 0;
    uint32_t extraFlags = 0;
    bool invertDirection = false;
};

class bMemoryCoreAllocator : public Qv::Allocator::ICoreAllocator {
public:
    explicit bMemoryCoreAllocator(const bAllocatorSettings& settings) : mSettings(settings) {}

    // Flags = pool | extra | alignment / 4 in bits 8-18 | offset / 4 in bits 19-29 | bit 6 unless
    // request flag bit 0 (permanent), then inverted by invert-direction. The name is not passed on.
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned alignmentOffset) override;
    void* Alloc(size_t size, const char* name, unsigned flags) override;
    void Free(void* block, size_t size) override;

    uint32_t FlagsFor(unsigned requestFlags, unsigned alignment, unsigned alignmentOffset) const;
    const bAllocatorSettings& Settings() const { return mSettings; }

private:
    bAllocatorSettings mSettings;
};

class bMemoryAllocator : public Qv::Allocator::IAllocator {
public:
    explicit bMemoryAllocator(const bAllocatorSettings& settings) : mSettings(settings) {}

    // Requests: alignment (type 2), alignment offset (type 3, at least 8), permanent (type 4).
    void* Alloc(size_t size, const Qv::Allocator::Request* requests) override;
    void Free(void* block) override;
    int AddRef() override { return ++mRefCount; }
    // At 0 the object deletes itself and 0 is returned.
    int Release() override;

    uint32_t FlagsFor(const Qv::Allocator::Request* requests) const;
    int RefCount() const { return mRefCount; }
    const bAllocatorSettings& Settings() const { return mSettings; }

private:
    int mRefCount = 1;
    bAllocatorSettings mSettings;
};

class bMemoryResourceAllocator : public zt::IResourceAllocator, public Qv::Allocator::ICoreAllocator {
public:
    static constexpr int kTaggedPool = 31;

    explicit bMemoryResourceAllocator(const bAllocatorSettings& settings) : mSettings(settings) {}

    // ICoreAllocator: flags and offset are ignored.
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned alignmentOffset) override;
    void* Alloc(size_t size, const char* name, unsigned flags) override;
    void Free(void* block, size_t size) override;

    // An empty tag means the default name; the tag "RARU" (any letter case) sends the block to
    // pool 31 instead of the allocator's pool.
    void Allocate(zt::ResourceHandle& handle, const zt::ResourceRequest& request, const char* tag) override;
    void Free(const zt::ResourceHandle& handle) override;
    void ReleaseExtra(zt::ResourceHandle& handle) override;

    void* AllocateTagged(size_t size, size_t alignment, const char* tag);
    uint32_t FlagsFor(size_t alignment, const char* tag) const;

private:
    bAllocatorSettings mSettings;
};
