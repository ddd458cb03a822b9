/*
 * Keeps one process-wide set of tables for allocator types, heap instances and categories, and
 * sends allocation requests through them. Setup runs in order: types are registered, heaps are
 * made by their type's factory and recorded by name, and categories are added to a key table
 * sorted by a three-byte code. A request then resolves its category from that table, or from a
 * small per-thread cache, and leaves the actual allocation to the Category. The tables sit in a
 * single static object, and a generation counter tells the caches when it has changed.
 */
#include "packages/memoryframework/MemoryFramework.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "packages/memoryframework/Diagnostics.h"
#include "packages/memoryframework/Tracker.h"

namespace MemoryFramework {

// Defined in Tracker.cpp: resets the tracker and the log, and hands it its memory source.
void ResetTracker();
void EnableTracker(Category* debugCategory);

namespace {

// The ICoreAllocator a package is handed for one category.
class CategoryCoreAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    Category* category = nullptr;
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned alignment, unsigned offset) override
    {
        return category->Allocate(size, name, flags, alignment, offset);
    }
    void* Alloc(size_t size, const char* name, unsigned flags) override
    {
        // Only a flags value of exactly 1 takes the default path; 1 combined with other bits goes
        // to Allocate, with alignment and offset both 0.
        return flags == 1 ? category->AllocateDefault(size, name) : category->Allocate(size, name, flags, 0, 0);
    }
    void Free(void* block, size_t) override { category->Free(block); }
};

struct AllocatorType {
    char name[kAllocatorNameLength];
    AllocatorFactory factory;
};

// Entries are appended and leave only through Reset, so an instance or category index stays good
// until then. Slots at or past a count are unused.
struct Manager {
    // Ascending (code << 8) | index values; unused entries are 0xFFFFFFFF and so sort last. The
    // low byte carries the category's slot, because sorting moves a key away from it.
    uint32_t keys[kMaxCategories];
    unsigned categoryCount = 0;
    CategoryCoreAllocator coreAllocators[kMaxCategories];
    Category categories[kMaxCategories];
    Allocator::IAllocator* instances[kMaxAllocatorInstances];
    char instanceNames[kMaxAllocatorInstances][kAllocatorNameLength];
    unsigned instanceCount = 0;
    AllocatorType types[kMaxAllocatorTypes];
    unsigned typeCount = 0;
    Category* debugCategory = nullptr;

    Manager() { Reset(); }
    // Forgets the heaps without calling Shutdown or FreeSelf on them, so a caller that wants their
    // memory back has to do that first.
    void Reset()
    {
        categoryCount = instanceCount = typeCount = 0;
        // Covers all slots, not just those in use, because GetCategoryCoreAllocator hands out
        // adapters for slots that no category has claimed yet.
        for (unsigned i = 0; i < kMaxCategories; ++i) {
            keys[i] = 0xFFFFFFFFu;
            categories[i].Reset();
            categories[i].Assign("Unnamed", static_cast<int>(i));
            coreAllocators[i].category = &categories[i];
        }
        std::memset(instances, 0, sizeof instances);
        std::memset(instanceNames, 0, sizeof instanceNames);
        std::memset(types, 0, sizeof types);
        debugCategory = nullptr;
    }
};

Manager& TheManager()
{
    static Manager manager;
    return manager;
}

// Registry generation: a thread's cached category entry is valid only for the generation it was
// found in (tests start the framework anew).
std::atomic<uint32_t> gGeneration{1};
struct CachedKey {
    uint32_t generation = 0;
    uint32_t key = 0xFFFFFFFFu;
};
thread_local CachedKey tCache;

// Null becomes an empty name and anything past 31 bytes is cut. Lookups compare the whole string
// they are given, so names have to fit in 31 bytes to be found.
void CopyName(char* out, const char* in)
{
    std::snprintf(out, kAllocatorNameLength, "%s", in ? in : "");
}

} // namespace

void Initialise()
{
    TheManager().Reset();
    gGeneration.fetch_add(1);
    ResetTracker();
}

bool RegisterAllocatorType(const char* name, AllocatorFactory factory)
{
    Manager& m = TheManager();
    if (m.typeCount >= kMaxAllocatorTypes) {
        DebugPrint("RegisterAllocatorType: no room for type %s\n", name ? name : "");
        return false;
    }
    CopyName(m.types[m.typeCount].name, name);
    m.types[m.typeCount].factory = factory;
    ++m.typeCount;
    return true;
}

int CreateAllocator(const char* name, const char* typeName, const ParameterList& parameters)
{
    Manager& m = TheManager();
    for (unsigned i = 0; i < m.typeCount; ++i) {
        if (std::strcmp(m.types[i].name, typeName ? typeName : "") != 0)
            continue;
        // Room is checked before the factory runs, so no heap is built that could not be recorded.
        if (m.instanceCount >= kMaxAllocatorInstances)
            FatalStop("Failed to CreateAllocator of type %s, name %s\n", typeName, name);
        Allocator::IAllocator* allocator = m.types[i].factory(parameters);
        if (!allocator)
            FatalStop("Failed to CreateAllocator of type %s, name %s\n", typeName, name);
        m.instances[m.instanceCount] = allocator;
        CopyName(m.instanceNames[m.instanceCount], name);
        return static_cast<int>(m.instanceCount++);
    }
    FatalStop("Failed to CreateAllocator of type %s, name %s\n", typeName ? typeName : "", name ? name : "");
}

Allocator::IAllocator* FindAllocator(const char* name)
{
    Manager& m = TheManager();
    if (!name)
        return nullptr;
    for (unsigned i = 0; i < m.instanceCount; ++i)
        if (std::strcmp(m.instanceNames[i], name) == 0)
            return m.instances[i];
    return nullptr;
}

const char* FindAllocatorName(const void* address)
{
    Manager& m = TheManager();
    // Object addresses are compared across all instances before any range is asked. An allocator
    // object may itself lie inside another heap, and a single pass could then report that heap's
    // name instead.
    for (unsigned i = 0; i < m.instanceCount; ++i)
        if (static_cast<const void*>(m.instances[i]) == address)
            return m.instanceNames[i];
    for (unsigned i = 0; i < m.instanceCount; ++i)
        if (m.instances[i]->Contains(address))
            return m.instanceNames[i];
    return "'Unknown allocator'";
}

unsigned GetAllocatorInstanceCount() { return TheManager().instanceCount; }
Allocator::IAllocator* GetAllocatorInstance(unsigned index)
{
    return index < TheManager().instanceCount ? TheManager().instances[index] : nullptr;
}
const char* GetAllocatorInstanceName(unsigned index)
{
    return index < TheManager().instanceCount ? TheManager().instanceNames[index] : nullptr;
}

uint32_t CategoryCode(const char* name)
{
    if (!name)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
    // Each byte is read only if the one before it is not the terminator, so short names are not
    // read past their end: "AB" gives 0x414200.
    uint32_t b0 = s[0];
    uint32_t b1 = b0 ? s[1] : 0;
    uint32_t b2 = b1 ? s[2] : 0;
    return (b0 << 16) | (b1 << 8) | b2;
}

Category* AddCategory(const char* name)
{
    Manager& m = TheManager();
    if (m.categoryCount >= kMaxCategories)
        FatalStop("AddCategory: no room for category %s (at most %u)\n", name ? name : "", kMaxCategories);
    unsigned index = m.categoryCount;
    Category& c = m.categories[index];
    c.Reset();
    c.Assign(name, static_cast<int>(index));
    // The table is sorted with unused entries last, so position index is the first unused one.
    // "ABC" added as category 5 becomes 0x41424305. Names sharing a code are all stored, and a
    // search finds the lowest index.
    m.keys[index] = (CategoryCode(name) << 8) | index;
    ++m.categoryCount;
    std::sort(m.keys, m.keys + kMaxCategories);
    gGeneration.fetch_add(1);
    return &c;
}

int FindCategoryIndex(const char* name)
{
    Manager& m = TheManager();
    uint32_t code = CategoryCode(name);
    uint32_t generation = gGeneration.load(std::memory_order_relaxed);
    if (tCache.generation == generation && (tCache.key >> 8) == code)
        return static_cast<int>(tCache.key & 0xFF);
    // Halving search for the first key not below code << 8.
    uint32_t target = code << 8;
    unsigned lo = 0, hi = kMaxCategories;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (m.keys[mid] < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= kMaxCategories || m.keys[lo] == 0xFFFFFFFFu || (m.keys[lo] >> 8) != code)
        return -1;
    tCache.generation = generation;
    tCache.key = m.keys[lo];
    return static_cast<int>(m.keys[lo] & 0xFF);
}

int GetCategoryIndex(const char* name)
{
    int index = FindCategoryIndex(name);
    if (index < 0)
        FatalStop("Don't recognise category named '%s' did you mispell?\n", name ? name : "");
    return index;
}

Category* GetCategory(const char* name) { return &TheManager().categories[GetCategoryIndex(name)]; }

Category* GetCategoryByIndex(int index)
{
    Manager& m = TheManager();
    if (index < 0 || static_cast<unsigned>(index) >= m.categoryCount)
        return nullptr;
    return &m.categories[index];
}

unsigned GetCategoryCount() { return TheManager().categoryCount; }

void SetDebugCategory(const char* name)
{
    Category* category = GetCategory(name);
    // The tracker draws its memory from this category, so tracking it would make the tracker
    // record its own allocations.
    for (unsigned i = 0; i < category->GetAllocatorCount(); ++i)
        if (category->GetEntry(i).flags & kFlagsTracking)
            FatalStop("%s:%d - SetDebugCategory can not be called on a category with kFlagsTracking on it\n", __FILE__,
                      __LINE__);
    TheManager().debugCategory = category;
    EnableTracker(category);
}

Category* GetDebugCategory() { return TheManager().debugCategory; }

void* AllocateInCategory(size_t size, const char* categoryName, const char* name, uint32_t flags)
{
    return GetCategory(categoryName)->Allocate(size, name, flags, 0, 0);
}

void* AllocateInCategoryIndex(size_t size, int categoryIndex, const char* name, uint32_t flags, size_t alignment,
                              size_t alignmentOffset)
{
    Category* category = GetCategoryByIndex(categoryIndex);
    if (!category)
        FatalStop("AllocateInCategoryIndex: no category with index %d\n", categoryIndex);
    return category->Allocate(size, name, flags, alignment, alignmentOffset);
}

size_t FreeInCategory(const char* categoryName, void* block)
{
    return GetCategory(categoryName)->Free(block);
}

Qv::Allocator::ICoreAllocator* GetCategoryCoreAllocator(int categoryIndex)
{
    if (categoryIndex < 0 || static_cast<unsigned>(categoryIndex) >= kMaxCategories)
        return nullptr;
    return &TheManager().coreAllocators[categoryIndex];
}

// ---- queries ----

uint64_t GetCategoryHeapTotal(int categoryIndex)
{
    Category* c = GetCategoryByIndex(categoryIndex);
    if (!c)
        return 0;
    uint64_t total = 0;
    for (unsigned i = 0; i < c->GetAllocatorCount(); ++i) {
        uintptr_t first = 0, end = 0;
        c->GetAllocator(i)->GetRange(first, end);
        // A heap that reports no range leaves both at 0 and adds nothing. A heap shared between
        // categories counts in full for each of them.
        if (end > first)
            total += end - first;
    }
    return total;
}

int64_t GetCategoryAvailableMemory(int categoryIndex)
{
    Category* c = GetCategoryByIndex(categoryIndex);
    if (!c)
        return 0;
    Manager& m = TheManager();
    uint64_t total = GetCategoryHeapTotal(categoryIndex);
    // A budget of 0 means no budget, and one above the heap total is capped by it.
    uint64_t limit = (c->GetBudget() && c->GetBudget() < total) ? c->GetBudget() : total;
    uint64_t used = 0;
    for (unsigned i = 0; i < c->GetAllocatorCount(); ++i) {
        Allocator::IAllocator* a = c->GetAllocator(i);
        // Heaps can be shared, so this adds what all categories, this one included, hold in each
        // of them. Entries without kFlagsTracking are left out.
        for (unsigned k = 0; k < m.categoryCount; ++k) {
            Category& other = m.categories[k];
            for (unsigned j = 0; j < other.GetAllocatorCount(); ++j)
                if (other.GetAllocator(j) == a && (other.GetEntry(j).flags & kFlagsTracking))
                    used += other.GetEntry(j).size;
        }
    }
    uint64_t own = 0;
    for (unsigned i = 0; i < c->GetAllocatorCount(); ++i)
        if (c->GetEntry(i).flags & kFlagsTracking)
            own += c->GetEntry(i).size;
    // Signed, because usage above the budget gives a negative answer. With heaps of 100 bytes, a
    // budget of 40, 10 used here and 80 used by all, a is 30, b is 20 and the result is 20.
    int64_t a = static_cast<int64_t>(limit) - static_cast<int64_t>(own);
    int64_t b = static_cast<int64_t>(total) - static_cast<int64_t>(used);
    return std::min(a, b);
}

int64_t GetCategoryLargestFree(int categoryIndex)
{
    Category* c = GetCategoryByIndex(categoryIndex);
    if (!c)
        return 0;
    // Tells a heap that is full from one that cannot say: a reported 0 is returned as 0, and only
    // when no heap answers does the result fall back to available memory, which may be scattered
    // over several blocks.
    bool answered = false;
    size_t best = 0;
    for (unsigned i = 0; i < c->GetAllocatorCount(); ++i) {
        size_t size = 0;
        if (c->GetAllocator(i)->GetLargestFree(size)) {
            answered = true;
            best = std::max(best, size);
        }
    }
    return answered ? static_cast<int64_t>(best) : GetCategoryAvailableMemory(categoryIndex);
}

} // namespace MemoryFramework
