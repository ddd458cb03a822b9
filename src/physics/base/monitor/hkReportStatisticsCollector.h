#pragma once
// A statistics collector that prints an indented text report of objects, chunks and
// directories, then per-class object counts and totals of allocations, allocated and used bytes
// by category.
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/stream/hkOstream.h"

class hkClass;

// {total, one sum per category bit 1, 2, 4, 8, 16}.
struct hkStatisticsCategorySums {
    int32_t m_sums[6] = {0, 0, 0, 0, 0, 0};
    void add(uint32_t categories, int value);
    void clear() { *this = hkStatisticsCategorySums(); }
    // "None" when nothing is counted; a "Total:" line only when more than one category is.
    void print(hkOstream& out) const;
};

class hkReportStatisticsCollector : public hkReferencedObject, public hkStatisticsCollector {
public:
    explicit hkReportStatisticsCollector(hkOstream* stream);
    ~hkReportStatisticsCollector() override;

    void start();
    void end();
    void reset();

    void beginObject(const char* name, uint32_t categories, const hkReferencedObject* object) override;
    void addChunk(const char* name, uint32_t categories, const void* address, int usedSize, int allocatedSize) override;
    void addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object) override;
    void pushDir(const char* name) override;
    void popDir() override;
    void endObject() override;

    // "All " for 15, else the set categories' names joined by "|" and one space.
    static void writeCategories(hkOstream& out, uint32_t categories);

private:
    void writeIndent();
    const hkClass* classOf(const hkReferencedObject* object) const;

    int m_skipDepth = 0;
    hkOstream* m_stream;
    int m_indent = 0;
    hkBool m_reportActive = 0;
    hkPointerMap<const void*, int> m_visitedObjects;
    hkPointerMap<const hkClass*, hkStatisticsCategorySums*> m_classSums;
    hkStatisticsCategorySums m_usedSums;
    hkStatisticsCategorySums m_allocatedSums;
    hkStatisticsCategorySums m_countSums;
};

// Decides the statistics category of a class: a mapped ancestor's category, else 1 for classes
// with a virtual table and 2 for the others.
class hkStatisticsCollectorClassListener : public hkReferencedObject,
                                           public hkSingleton<hkStatisticsCollectorClassListener> {
public:
    virtual uint32_t getCategory(const hkClass* klass) const;
    void setCategory(const hkClass* klass, uint32_t category) { m_categories.insert(klass, category); }
    void removeCategory(const hkClass* klass) { m_categories.remove(klass); }
    bool getMappedCategory(const hkClass* klass, uint32_t& out) const;
    int getAllocationTag() const override { return HK_MEMORY_CLASS_STATISTICS; }

private:
    hkPointerMap<const hkClass*, uint32_t> m_categories;
};
