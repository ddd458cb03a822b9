#pragma once
// Test helpers: a general-heap allocator over a reserved address range (so configurations can
// name large heaps without taking memory), factories for every allocator type the built-in
// configuration names, and a fixture that starts a clean framework with reports in a temporary
// folder.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "packages/memoryframework/Diagnostics.h"
#include "packages/memoryframework/IAllocator.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/PPMallocHeap.h"
#include "packages/memoryframework/Tracker.h"

namespace MemoryFrameworkTest {

using namespace MemoryFramework;

// A general heap over one reserved range, with the statistics updates categories expect.
class RangeHeap final : public Allocator::IAllocator {
public:
    RangeHeap(size_t size, bool twoEnded)
    {
        mSize = size;
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        mBase = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (mBase) {
            mHeap.Construct(mBase, size, false, false);
            mHeap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
            mHeap.SetOption(PPMallocHeap::kOptionTwoEnded, twoEnded ? 1 : 0);
        }
    }
    ~RangeHeap() override
    {
        mHeap.Destroy();
        if (mBase)
            munmap(mBase, mSize);
    }
    size_t GetBlockSize(const void* block) override
    {
        if (!Contains(block))
            return 0;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mHeap.GetUsableSize(block);
    }
    void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                       size_t offset) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        void* p = mHeap.Memalign(size, alignment, offset, (flags & 1) ? 0 : PPMallocHeap::kFlagHigh);
        if (p)
            entry.RecordAlloc(mHeap.GetChunkSize(p) & 0x7FFFFFF8u);
        return p;
    }
    void* Alloc(CategoryAllocatorEntry& entry, size_t size) override
    {
        return AllocAligned(entry, size, entry.permanent ? 1 : 0, entry.defaultAlignment, 0);
    }
    size_t Free(CategoryAllocatorEntry& entry, void* block) override
    {
        if (!Contains(block))
            return 0;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        size_t usable = mHeap.GetUsableSize(block);
        entry.RecordFree(mHeap.GetChunkSize(block) & 0x7FFFFFF8u);
        mHeap.Free(block);
        return usable;
    }
    bool Contains(const void* address) const override
    {
        auto a = reinterpret_cast<uintptr_t>(address);
        auto b = reinterpret_cast<uintptr_t>(mBase);
        return mBase && a >= b && a - b < mSize;
    }
    void Lock() override { mLock.lock(); }
    void Unlock() override { mLock.unlock(); }
    bool Validate() override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mHeap.IsValid(3);
    }
    void GetRange(uintptr_t& first, uintptr_t& end) const override
    {
        first = reinterpret_cast<uintptr_t>(mBase);
        end = first + mSize;
    }
    bool GetLargestFree(size_t& size) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        size = mHeap.GetLargestFreeBlock(false);
        return true;
    }
    PPMallocHeap& Heap() { return mHeap; }

private:
    char* mBase = nullptr;
    size_t mSize = 0;
    std::recursive_mutex mLock;
    PPMallocHeap mHeap;
};

inline std::vector<std::unique_ptr<RangeHeap>>& Heaps()
{
    static std::vector<std::unique_ptr<RangeHeap>> heaps;
    return heaps;
}

// Factory for every heap type: "size" bytes, two-ended when "permanent" is nonzero.
inline Allocator::IAllocator* MakeRangeHeap(const ParameterList& parameters)
{
    size_t size = static_cast<size_t>(parameters.GetNumber("size", 10, 0));
    if (size < 65536)
        size = 65536;
    Heaps().push_back(std::make_unique<RangeHeap>(size, parameters.GetNumber("permanent", 10, 1) != 0));
    return Heaps().back().get();
}

inline void RegisterTestTypes()
{
    for (const char* type : {"PPMallocMutex", "DynamicSBA4kMutex", "DynamicSBASKDMutex", "DynamicSBA16kMutex",
                             "DynamicSBACARSMutex", "DynamicSBASQL"})
        RegisterAllocatorType(type, MakeRangeHeap);
}

inline std::string TempFolder()
{
    static std::string folder;
    if (folder.empty()) {
        const char* env = std::getenv("NIGHTRUN_TEST_TMP");
        if (env && *env) {
            std::error_code error;
            std::filesystem::create_directories(env, error);
            if (!error)
                folder = env;
        }
        if (folder.empty()) {
            char pattern[] = "/tmp/memoryframework_tests_XXXXXX";
            folder = mkdtemp(pattern) ? pattern : "/tmp";
        }
    }
    return folder;
}

inline std::string ReadFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Captured debug output.
inline std::string& Captured()
{
    static std::string text;
    return text;
}
inline void CaptureSink(const char* text) { Captured() += text; }

// A clean framework with the test heap types registered and reports going to the temp folder.
class Framework : public ::testing::Test {
protected:
    void SetUp() override
    {
        Initialise();
        Heaps().clear();
        RegisterTestTypes();
        SetReportFolder(TempFolder().c_str());
        SetDebugSink(nullptr);
        SetFatalHandler(nullptr);
        Captured().clear();
    }
    void TearDown() override
    {
        SetDebugSink(nullptr);
        Initialise();
        Heaps().clear();
    }
    static void Run(const std::string& text) { ParseConfiguration(text.c_str(), text.size()); }
    static std::string ReportFile(const char* name) { return TempFolder() + "/" + name; }
};

} // namespace MemoryFrameworkTest
