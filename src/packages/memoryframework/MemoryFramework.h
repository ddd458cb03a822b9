#pragma once
// The memory framework's process-wide registries: allocator types (named factories), allocator
// instances (named heaps) and categories, the category allocation entry points, the
// configuration language and the built-in configuration text.
#include <cstddef>
#include <cstdint>

#include "packages/memoryframework/Category.h"
#include "packages/memoryframework/IAllocator.h"
#include "packages/memoryframework/ParameterList.h"
#include "packages/qv/CoreAllocator.h"

namespace MemoryFramework {

constexpr unsigned kMaxCategories = 64;
constexpr unsigned kMaxAllocatorInstances = 128;
constexpr unsigned kMaxAllocatorTypes = 20;
constexpr size_t kAllocatorNameLength = 32;

using AllocatorFactory = Allocator::IAllocator* (*)(const ParameterList& parameters);

// Resets every registry (types, instances, categories, tracker, log). Called once at start-up;
// tests call it to start from a clean framework.
void Initialise();

// Registry of allocator types. False when the table is full.
bool RegisterAllocatorType(const char* name, AllocatorFactory factory);
// Creates an instance with the type's factory; its position. An unknown type, a factory that
// fails or a full table stops the program.
int CreateAllocator(const char* name, const char* typeName, const ParameterList& parameters);
Allocator::IAllocator* FindAllocator(const char* name);
// Name of the instance at that address or containing it, else "'Unknown allocator'".
const char* FindAllocatorName(const void* address);
unsigned GetAllocatorInstanceCount();
Allocator::IAllocator* GetAllocatorInstance(unsigned index);
const char* GetAllocatorInstanceName(unsigned index);

// Registry of categories. Names are told apart by their first three bytes.
Category* AddCategory(const char* name);
// Lookups by the three-letter code; an unknown name stops the program.
int GetCategoryIndex(const char* name);
Category* GetCategory(const char* name);
// Lookup that answers -1 / null for an unknown name instead of stopping.
int FindCategoryIndex(const char* name);
Category* GetCategoryByIndex(int index);
unsigned GetCategoryCount();
// The three-letter code of a name: (b0 << 16) | (b1 << 8) | b2.
uint32_t CategoryCode(const char* name);

// Tracker memory comes from this category's allocators from now on, and tracking starts.
void SetDebugCategory(const char* name);
Category* GetDebugCategory();

// Allocation entry points (block or null; flags: kAllocPermanent, kAllocMayFail).
void* AllocateInCategory(size_t size, const char* categoryName, const char* name, uint32_t flags);
void* AllocateInCategoryIndex(size_t size, int categoryIndex, const char* name, uint32_t flags,
                              size_t alignment, size_t alignmentOffset);
size_t FreeInCategory(const char* categoryName, void* block);
// The category's ICoreAllocator (for packages that take one); null for a bad index.
Qv::Allocator::ICoreAllocator* GetCategoryCoreAllocator(int categoryIndex);

// Queries over a category's allocators (for loaders and reports).
uint64_t GetCategoryHeapTotal(int categoryIndex);
int64_t GetCategoryAvailableMemory(int categoryIndex);
int64_t GetCategoryLargestFree(int categoryIndex);

// Configuration language. Returns false only when the text cannot be copied; every error in the
// text stops the program with its message.
bool ParseConfiguration(const char* text, size_t length);
// Splits the text into commands and executes each (comment, group opener, group closer).
void TokenizeConfiguration(const char* text, size_t length, char comment, char open, char close);
// Executes one command given as tokens (the list ends at the first empty token or at count).
void ExecuteConfigurationLine(const char* const* tokens, unsigned count);
// The built-in configuration, starting "# MemoryConfiguration file".
const char* GetBuiltInConfiguration();

} // namespace MemoryFramework
