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
#include "tests/packages/memoryframework/RangeHeap.h"

namespace MemoryFrameworkTest {

using namespace MemoryFramework;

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
