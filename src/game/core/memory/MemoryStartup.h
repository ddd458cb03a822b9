#pragma once
// Start-up of the memory framework and the global delete's search for a block's owner. The first
// allocation from a pool without an override starts the framework: the allocator factories are
// registered, the built-in configuration text creates every heap and category, and the table of
// category indices used by the program's memory users is filled in.
#include <cstddef>
#include <cstdint>

// Category indices of the program's memory users, filled by name at start-up (-1 until then).
struct MemoryCategoryTable {
    int Global = -1;
    int FE = -1;
    int Rendering = -1;
    int Audio = -1;
    int VodoAudio = -1;
    int GamePlay = -1;
    int Cars = -1;
    int World = -1;
    int Animation = -1;
    int Online = -1;
    int Debug = -1;
    int Unused = -1; // never filled
    int MainDamage = -1;
    int SQL = -1;
    int Transient = -1;
    int ResourcesGlobal = -1;
    int Rudar = -1;
};
extern MemoryCategoryTable gMemoryCategoryTable;

// Size of the block kept for the track streamer's pools (allocated from World at start-up).
constexpr size_t kWorldStreamingBlockSize = 168108032; // 0xA052000

// Does nothing once the framework is started.
void StartMemoryFramework();
bool IsMemoryFrameworkStarted();
// Marks the framework started without configuring it (a factory that allocates through the
// pool front end does this first so that its allocation does not start it again).
void MarkMemoryFrameworkStarted();
// Registers the factories, runs the built-in configuration and fills gMemoryCategoryTable.
void ConfigureMemoryFramework();
// The block allocated from World at start-up for the streaming pools (null before).
void* GetWorldStreamingBlock();
// Called at the end of StartMemoryFramework (the engine core installs the car pool here).
using MemoryStartupHook = void (*)();
void SetMemoryStartupHook(MemoryStartupHook hook);

// Category of a pool number, from gMemoryCategoryTable: pools 0, 1, 2, 14 Global; 4 MainDamage;
// 5 Audio; 6 VodoAudio; 8 Online; 9, 10 FE; 12, 13 GamePlay; -1 for the others.
int bPoolCategory(int pool);

// Frees a block through the tracker's record or the first allocator that contains it; any other
// non-null block stops the program.
void FreeByAddress(void* block);
size_t GetSizeByAddress(const void* block);

// Largest block a pool can still give: the override's own query, else the category's.
int64_t bLargestMallocSize(int pool);
// The override's own report, else the category report of the pool's category.
void ReportPoolMemory(int pool, uintptr_t firstAddress, uintptr_t lastAddress);

// Allocations made while the framework is being started on this thread are served from a small
// static arena; frees of such blocks are ignored.
void* bBootstrapAlloc(size_t size, size_t alignment);
bool bIsBootstrapBlock(const void* block);
