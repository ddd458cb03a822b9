/*
 * Prints a report while objects describe themselves through the collector callbacks, and gathers
 * the sums that end prints last. start comes first, since it zeroes the sums and forgets earlier
 * objects. beginObject remembers objects by address; a repeated one raises m_skipDepth, which
 * mutes the callbacks up to its matching endObject. m_indent follows the nesting, so opening and
 * closing calls must pair up.
 */
#include "physics/base/monitor/hkReportStatisticsCollector.h"

#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkStreamStatisticsCollector.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/string/hkString.h"

namespace {
// Entry i belongs to slot i + 1 of m_sums, because slot 0 holds the total.
const uint32_t g_categoryBits[5] = {1, 2, 4, 8, 16};
} // namespace

// The total grows once per call, while each set bit adds the value to its own slot. Categories 3
// with value 100 adds 100 to the total and to slots 1 and 2, so the slots may add up to more than
// the total.
void hkStatisticsCategorySums::add(uint32_t categories, int value)
{
    m_sums[0] += value;
    for (int i = 0; i < 5; ++i) {
        if (categories & g_categoryBits[i]) {
            m_sums[i + 1] += value;
        }
    }
}

void hkStatisticsCategorySums::print(hkOstream& out) const
{
    int nonZero = 0;
    for (int i = 1; i < 6; ++i) {
        nonZero += m_sums[i] != 0 ? 1 : 0;
    }
    if (nonZero == 0) {
        out << "None\n";
        return;
    }
    if (nonZero > 1) {
        out << "Total:" << int(m_sums[0]) << "\n";
    }
    for (int i = 1; i < 6; ++i) {
        if (m_sums[i] != 0) {
            out << hkStatisticsCollector::getCategoryName(g_categoryBits[i - 1]) << ":" << int(m_sums[i]) << "\n";
        }
    }
}

hkReportStatisticsCollector::hkReportStatisticsCollector(hkOstream* stream) : m_stream(stream) {}

hkReportStatisticsCollector::~hkReportStatisticsCollector()
{
    reset();
}

void hkReportStatisticsCollector::writeCategories(hkOstream& out, uint32_t categories)
{
    // Only the exact value 15 is shortened. 5 gives "Shared|Engine ", 31 lists all five names, and
    // 0 leaves just the closing space.
    if (categories == 15) {
        out << "All ";
        return;
    }
    bool first = true;
    for (uint32_t bit : g_categoryBits) {
        if (categories & bit) {
            if (!first) {
                out << "|";
            }
            out << hkStatisticsCollector::getCategoryName(bit);
            first = false;
        }
    }
    out << " ";
}

void hkReportStatisticsCollector::writeIndent()
{
    for (int i = 0; i < m_indent; ++i) {
        *m_stream << "  ";
    }
}

// A null result is allowed: the callers print "Unknown" and the object enters no class count.
const hkClass* hkReportStatisticsCollector::classOf(const hkReferencedObject* object) const
{
    const hkVtableClassRegistry* r = hkVtableClassRegistry::getInstancePtr();
    return r ? r->getClassFromVirtualInstance(object) : nullptr;
}

void hkReportStatisticsCollector::start()
{
    m_reportActive = 1;
    m_indent = 0;
    m_skipDepth = 0;
    m_usedSums.clear();
    m_allocatedSums.clear();
    m_countSums.clear();
    reset();
}

void hkReportStatisticsCollector::reset()
{
    m_visitedObjects.clear();
    // The map holds plain pointers to blocks that beginObject filled with placement new. Each
    // therefore needs its destructor run by hand and its block returned with the size it was
    // allocated with, before clear drops the last pointers to them.
    for (int i = m_classSums.getFirstIndex(); m_classSums.isValidIndex(i); i = m_classSums.getNextIndex(i)) {
        hkStatisticsCategorySums* s = m_classSums.getValue(i);
        s->~hkStatisticsCategorySums();
        hkThreadMemory::getInstance().deallocateBlock(s, sizeof(hkStatisticsCategorySums), HK_MEMORY_CLASS_STATISTICS);
    }
    m_classSums.clear();
}

void hkReportStatisticsCollector::beginObject(const char* name, uint32_t categories, const hkReferencedObject* object)
{
    // Nested objects inside a muted one are counted so the right endObject ends the silence: a
    // repeat sets 1, an object within it makes 2, and two endObject calls return to 0. Neither
    // muted beginObject nor muted endObject touches m_indent.
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    if (m_visitedObjects.hasKey(object)) {
        m_skipDepth = 1;
        return;
    }
    // Marked before its contents are reported, so a reference cycle leading back here stops at the
    // check above.
    m_visitedObjects.insert(object, 1);
    writeIndent();
    *m_stream << "*OBJECT_START* - ";
    if (const hkClass* klass = classOf(object)) {
        // The first object of a class creates its sums. If that allocation fails, the object is
        // still printed but is missing from the class counts.
        hkStatisticsCategorySums* sums = m_classSums.getWithDefault(klass, nullptr);
        if (!sums) {
            void* p = hkThreadMemory::getInstance().allocateBlock(sizeof(hkStatisticsCategorySums),
                                                                  HK_MEMORY_CLASS_STATISTICS);
            if (p) {
                sums = new (p) hkStatisticsCategorySums();
                m_classSums.insert(klass, sums);
            }
        }
        if (sums) {
            // Adds one per object, not bytes, so the per-class figures printed by end are object
            // counts.
            sums->add(categories, 1);
        }
        *m_stream << klass->getName();
    } else {
        *m_stream << "Unknown";
    }
    *m_stream << "@" << static_cast<const void*>(object) << " ";
    if (name) {
        *m_stream << "Field: " << name;
    }
    *m_stream << " StatCls:  ";
    writeCategories(*m_stream, categories);
    *m_stream << "\n";
    ++m_indent;
}

void hkReportStatisticsCollector::addChunk(const char* name, uint32_t categories, const void* address, int usedSize,
                                           int allocatedSize)
{
    if (m_skipDepth > 0) {
        return;
    }
    m_usedSums.add(categories, usedSize);
    m_allocatedSums.add(categories, allocatedSize);
    m_countSums.add(categories, 1);
    writeIndent();
    *m_stream << "*CHUNK* - ";
    if (name) {
        *m_stream << "Field: " << name;
    }
    *m_stream << " StatCls:  ";
    writeCategories(*m_stream, categories);
    *m_stream << "Addr: " << address << " size: " << usedSize << " allocSize:" << allocatedSize << "\n";
}

void hkReportStatisticsCollector::addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object)
{
    // The object is deliberately not marked as visited at this point: if its calcStatistics calls
    // beginObject for it, a mark would make that call look like a repeat and mute the whole
    // report.
    if (m_skipDepth > 0 || !object || m_visitedObjects.hasKey(object)) {
        return;
    }
    writeIndent();
    *m_stream << "*CHILD* - ";
    const hkClass* klass = classOf(object);
    *m_stream << (klass ? klass->getName() : "Unknown") << "@" << static_cast<const void*>(object) << " ";
    if (name) {
        *m_stream << "Field: " << name;
    }
    *m_stream << " StatCls:  ";
    writeCategories(*m_stream, categories);
    *m_stream << "\n";
    ++m_indent;
    // The low 15 bits hold the size, so 0x8050 reports 80 used bytes. A zero word produces no
    // chunk line for the object itself.
    if (object->memSizeAndFlags != 0) {
        const int size = object->memSizeAndFlags & 0x7FFF;
        addChunk("ObjAlloc", categories, object, size, hkStatisticsAllocatedSize(size));
    }
    object->calcStatistics(this);
    --m_indent;
}

void hkReportStatisticsCollector::pushDir(const char* name)
{
    if (m_skipDepth > 0) {
        return;
    }
    writeIndent();
    *m_stream << "*DIR_START* - " << name << "\n";
    ++m_indent;
}

void hkReportStatisticsCollector::popDir()
{
    if (m_skipDepth > 0) {
        return;
    }
    // Stepping back before writing puts the closing line at the same depth as its *DIR_START*
    // line; endObject does likewise.
    --m_indent;
    writeIndent();
    *m_stream << "*DIR_END*\n";
}

void hkReportStatisticsCollector::endObject()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    --m_indent;
    writeIndent();
    *m_stream << "*OBJECT_END*\n";
}

// Class names and counts are read from m_classSums, so reset has to come last. The three category
// sums survive it and stay until the next start.
void hkReportStatisticsCollector::end()
{
    m_reportActive = 0;
    hkOstream& out = *m_stream;
    out << "\n";
    for (int i = m_classSums.getFirstIndex(); m_classSums.isValidIndex(i); i = m_classSums.getNextIndex(i)) {
        out << m_classSums.getKey(i)->getName() << "\n";
        m_classSums.getValue(i)->print(out);
    }
    out << "\n";
    out << "Num allocs\n" << "----------\n";
    m_countSums.print(out);
    out << "\n";
    out << "Alloc (bytes)\n" << "-------------\n";
    m_allocatedSums.print(out);
    out << "\n";
    out << "Used (bytes)\n" << "------------\n";
    m_usedSums.print(out);
    reset();
}

uint32_t hkStatisticsCollectorClassListener::getCategory(const hkClass* klass) const
{
    uint32_t category = 0;
    // The nearest mapped class wins, starting with the class itself. The whole chain is searched
    // before the name test below, so a mapping on a distant ancestor still overrides that test.
    for (const hkClass* c = klass; c; c = c->getParent()) {
        if (getMappedCategory(c, category)) {
            return category;
        }
    }
    for (const hkClass* c = klass; c; c = c->getParent()) {
        if (hkStringCompare(c->getName(), "hkpTyremarksInfo") == 0) {
            return 2;
        }
    }
    // Reached only when no mapping or name matched; a null class also ends here and gets 2.
    return (klass && klass->hasVtable()) ? 1 : 2;
}

bool hkStatisticsCollectorClassListener::getMappedCategory(const hkClass* klass, uint32_t& out) const
{
    return m_categories.get(klass, &out) == HK_SUCCESS;
}
