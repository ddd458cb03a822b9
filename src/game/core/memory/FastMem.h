#pragma once
// FastMem: small-block allocator with 64 size classes of 16-byte steps up to 1,024 bytes. Blocks
// carry no header; the caller gives the size back on free. Each class is a singly linked free
// list refilled one block at a time by carving a bump-pointer arena, aligning power-of-two
// classes by carving smaller useful fragments rather than padding. Larger requests go to the
// fallback allocator (or bMalloc when there is none). Not thread-safe: one thread per instance.
#include <cstddef>
#include <cstdint>

namespace Qv::Allocator {
class IAllocator;
}

class FastMem {
public:
    static constexpr int kNumClasses = 64;
    static constexpr uint32_t kGranule = 16;
    static constexpr uint32_t kMaxSmallSize = kNumClasses * kGranule; // 1,024
    static constexpr uint32_t kGrowthHeaderSize = 16;

    // Set-up of the global instance, applied lazily on its first refill.
    static constexpr uint32_t kGlobalArenaSize = 2560000;
    static constexpr uint32_t kGlobalGrowthSize = 0x2000;

    // An instance that sets itself up on first use with the given values (the global one).
    constexpr FastMem(uint32_t initialSize, const char* name, uint32_t growthSize,
                      Qv::Allocator::IAllocator* fallback = nullptr)
        : mName(name), mGrowthSize(growthSize), mFallback(fallback), mSetupSize(initialSize),
          mSetupName(name), mSetupGrowthSize(growthSize), mSetupFallback(fallback)
    {
    }
    FastMem(const FastMem&) = delete;
    FastMem& operator=(const FastMem&) = delete;

    // Class of a small size: (size - 1) / 16; sizes 0 and 1 share class 0.
    static constexpr int ClassOf(size_t size) { return size <= 1 ? 0 : static_cast<int>((size - 1) / kGranule); }
    static constexpr uint32_t ClassSize(int cls) { return static_cast<uint32_t>(cls + 1) * kGranule; }

    // Sets the fields, clears the lists, takes the initial arena block and marks the instance
    // initialised. growthSize 0: the instance never grows.
    void Init(Qv::Allocator::IAllocator* fallback, uint32_t initialSize, const char* name, uint32_t growthSize);

    // A zero-filled block of at least size bytes. Sizes up to 1,024 never return null: an
    // exhausted arena stops the program with "Out of Fastmem memory\n". Larger sizes return
    // null when the fallback does.
    void* Alloc(size_t size, const char* name);
    // Returns a block with the size it was allocated with (same class is enough).
    void Free(void* block, size_t size, const char* name);
    // Gives every arena block back and returns to the uninitialised, empty state.
    void Release();

    // While locked (count above 0) no growth block is added.
    void LockGrowth() { ++mGrowthLock; }
    void UnlockGrowth()
    {
        if (mGrowthLock)
            --mGrowthLock;
    }
    uint32_t GrowthLockCount() const { return mGrowthLock; }

    bool IsInitialised() const { return mInitialised; }
    const char* Name() const { return mName; }
    // Bytes of the current arena block not yet carved.
    uint32_t UncarvedBytes() const { return mCurrentBlock ? mCurrentSize - mOffset : 0; }
    uint32_t CarveOffset() const { return mOffset; }
    const void* CurrentBlock() const { return mCurrentBlock; }
    // Length of a class's free list (walks it; for diagnostics and tests).
    size_t FreeCount(int cls) const;

    // Null-safe sized free through the global instance.
    static void DeleteSized(void* block, size_t size);

private:
    bool Refill(int cls);
    bool AlignCarveOffset(uint32_t blockSize, const uint8_t* block);
    bool Carve(uint32_t n);
    void Push(int cls, void* block);
    bool AddGrowthBlock();
    void* RawAlloc(size_t size);
    void RawFree(void* block);
    void Setup(Qv::Allocator::IAllocator* fallback, uint32_t initialSize, const char* name, uint32_t growthSize);

    void* mFreeLists[kNumClasses] = {};
    const char* mName = nullptr;
    uint32_t mGrowthSize = 0;
    uint32_t mGrowthLock = 0;
    bool mInitialised = false;
    uint8_t* mCurrentBlock = nullptr;
    uint32_t mCurrentSize = 0;
    uint32_t mOffset = 0;
    Qv::Allocator::IAllocator* mFallback = nullptr;
    uint8_t* mInitialBlock = nullptr; // the block to release when growth is off

    // Values used when the instance sets itself up lazily.
    uint32_t mSetupSize = 0;
    const char* mSetupName = nullptr;
    uint32_t mSetupGrowthSize = 0;
    Qv::Allocator::IAllocator* mSetupFallback = nullptr;
};

// The global instance: 2,560,000-byte initial arena, growth blocks of 8,192 bytes, no fallback.
extern FastMem gFastMem;
