#pragma once
// Allocation tracking and reports: the tracker that records blocks of tracked category entries,
// boundary guards, auto-validation, the allocation log, the XML heap dump, category statistics
// and reports, and the fatal reports (exhausted memory, corruption, invalid free) that write a
// dump file and stop the program.
#include <cstddef>
#include <cstdint>

namespace MemoryFramework {

class Category;

constexpr unsigned kTrackerLocks = 64;
constexpr unsigned kTrackedStackDepth = 8;
constexpr uint64_t kNoSequenceLimit = ~uint64_t(0);

struct TrackedInfo {
    const char* name;           // valid until the thread's next lookup or iteration step
    const char* categoryName;
    void* address;
    size_t allocatedSize;
    size_t requestedSize;
    size_t alignment;
    int categoryIndex;
    bool temporary;
    uint64_t sequenceNumber;    // 0 without a snapshot tail
    uintptr_t stack[kTrackedStackDepth];
    size_t recordLength;        // bytes of the stored record (12 for the compact form)
};

struct CategoryStats {
    uint32_t budget;
    uint32_t flags;             // OR of the entries' flags
    uint32_t count;
    uint32_t countHighWater;
    uint32_t allocationHistory;
    uint32_t freeHistory;
    uint64_t size;
    uint64_t sizeHighWater;
};

// True once SetDebugCategory has run.
bool IsTrackingEnabled();

// Records a block (entry flags must contain kFlagsTracking). Stops the program when the tracker
// cannot get memory for the record.
void TrackAllocation(void* block, size_t allocatedSize, size_t requestedSize, size_t alignment,
                     int categoryIndex, const char* name, bool temporary, uint32_t entryFlags);
// Removes a block's record; its category index, or -1 when the block is not tracked.
int UntrackAllocation(void* block);
bool IsTracked(const void* block);
// True and the values for a tracked block; else "Unknown" texts and zero sizes.
bool GetTrackedInfo(const void* block, char* categoryName, size_t categoryNameLength, char* blockName,
                    size_t blockNameLength, size_t* requestedSize, size_t* allocatedSize);
bool GetTrackedInfo(const void* block, TrackedInfo& info);

// Iteration over tracked blocks in ascending address order, within [lowest, highest) of the
// sequence numbers. Every tracker lock is held from Begin to End (Begin sorts the records).
void BeginTrackedIteration(uint64_t lowestSequence = 0, uint64_t highestSequence = kNoSequenceLimit);
bool NextTrackedAllocation(TrackedInfo& info);
void EndTrackedIteration();

// Boundary guards.
void WriteBoundary(void* block, size_t allocatedSize, size_t requestedSize);
// True when the guard behind the block is intact.
bool CheckBoundary(const void* block, size_t allocatedSize);
// Reports damage of the guard (stops the program).
[[noreturn]] void ReportBoundaryCorruption(const void* block, size_t allocatedSize);
// The requested size stored in a guard (allocated size minus slack), or -1 when damaged.
int64_t GuardedRequestedSize(const void* block, size_t allocatedSize);

void RunAutoValidate(Category& category);

// Allocation log.
void SetLogging(const char* fileName, const char* categoryList, size_t bufferSize, const char* description);
void LogLabel(const char* text);
// Writes the ALLOC / FREE line when the log covers the category.
void LogAllocation(void* block, int categoryIndex, const char* name, size_t requestedSize,
                   size_t allocatedSize, bool temporary, size_t alignment);
void LogFree(void* block, int categoryIndex);
void FlushLog();
uint64_t GetSequenceNumber();

// XML heap dump of the tracked blocks; false when the file cannot be opened.
bool DumpTrackedAllocations(const char* fileName, const char* categoryList = nullptr, uint64_t lowestSequence = 0,
                            uint64_t highestSequence = kNoSequenceLimit, const char* description = nullptr);
// Dump-description fields used by dumps and logs (null resets to the defaults).
void SetDumpDescription(const char* title, const char* configurationName, const char* timestamp,
                        const char* description);

// Statistics and reports.
bool GetCategoryStats(const char* categoryName, bool reset, CategoryStats& stats);
// Appends the category table to `text` (capacity bytes, cut when full); the length written.
size_t FormatCategoryTable(char* text, size_t capacity);
void PrintCategoryTable(const char* fileName);
// Report of one category (or -1 for all) on the debug output, listing tracked blocks in
// [lowest, highest].
void ReportCategoryMemory(int categoryIndex, uintptr_t lowestAddress = 0, uintptr_t highestAddress = UINTPTR_MAX);

// Fatal reports: message, dump file, stop.
[[noreturn]] void ReportOutOfMemory(const char* categoryName, const char* blockName, size_t size);
[[noreturn]] void ReportCorruption(const char* text);
[[noreturn]] void ReportInvalidFree(const void* block, const char* categoryName);

// Return addresses of the calling thread; the number stored.
unsigned CaptureCallStack(uintptr_t* addresses, unsigned count);

} // namespace MemoryFramework
