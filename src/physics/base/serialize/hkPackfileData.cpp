/*
 * Undoes a packfile load: it runs the clean-up of the finished objects and then gives their memory
 * back. A map holds the type info of objects still to be cleaned, while a separate array keeps the
 * order in which they were finished. Clean-up has to come before the blocks are released, and the
 * destructor keeps to that order.
 */
#include "physics/base/serialize/hkPackfileData.h"

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/string/hkString.h"

hkPackfileData::~hkPackfileData()
{
    // Clean-up works on the objects themselves, so it must run while the blocks they may lie in
    // still exist.
    cleanupAll();
    hkThreadMemory& memory = hkThreadMemory::getInstance();
    for (void* block : m_allocations) {
        memory.deallocateSized(block);
    }
    for (const Chunk& c : m_chunks) {
        memory.deallocateBlock(c.m_block, c.m_size, c.m_tag);
    }
    memory.deallocateSized(m_name);
}

void hkPackfileData::setName(const char* name)
{
    hkThreadMemory::getInstance().deallocateSized(m_name);
    m_name = name ? hkStringDuplicate(name) : nullptr;
}

void hkPackfileData::recordCleanup(void* object, const hkTypeInfo* info)
{
    // An object recorded again keeps its first place in the order and is listed there once.
    if (!m_cleanupMap.hasKey(object)) {
        m_cleanupOrder.pushBack(object);
    }
    m_cleanupMap.insert(object, info);
}

void hkPackfileData::cleanupAll()
{
    // in finishing order: a container's clean-up still finds its children alive
    for (void* object : m_cleanupOrder) {
        const hkTypeInfo* info = nullptr;
        // An object already cleaned by cleanupObject is still in the order but has no map entry,
        // so it is skipped.
        if (m_cleanupMap.get(object, &info) == HK_SUCCESS && info) {
            info->cleanupLoadedObject(object);
        }
    }
    m_cleanupMap.clear();
    m_cleanupOrder.clear();
}

void hkPackfileData::cleanupObject(void* object)
{
    const hkTypeInfo* info = nullptr;
    if (m_cleanupMap.get(object, &info) != HK_SUCCESS) {
        return;
    }
    // The entry goes first, so a later cleanupAll does not clean the object again.
    m_cleanupMap.remove(object);
    if (info) {
        info->cleanupLoadedObject(object);
    }
}

void hkPackfileData::freeAllocation(void* block)
{
    // A block that is not tracked is left alone.
    for (int i = 0; i < m_allocations.getSize(); ++i) {
        if (m_allocations[i] == block) {
            m_allocations.removeAt(i);
            hkThreadMemory::getInstance().deallocateSized(block);
            return;
        }
    }
}

void hkPackfileData::forgetExport(const void* object)
{
    // Runs backwards so that a removal cannot make the loop miss an entry.
    for (int i = m_exports.getSize() - 1; i >= 0; --i) {
        if (m_exports[i].m_data == object) {
            m_exports.removeAt(i);
        }
    }
}

void hkPackfileData::forgetImport(void** location)
{
    for (int i = m_imports.getSize() - 1; i >= 0; --i) {
        if (m_imports[i].m_location == location) {
            m_imports.removeAt(i);
            return;
        }
    }
}

void hkPackfileData::copyImportsExports(hkArray<Import>& imports, hkArray<Export>& exports) const
{
    imports = m_imports;
    exports = m_exports;
}

bool hkPackfileData::isInChunk(const void* address) const
{
    const char* p = static_cast<const char*>(address);
    for (const Chunk& c : m_chunks) {
        const char* b = static_cast<const char*>(c.m_block);
        if (p >= b && p < b + c.m_size) {
            return true;
        }
    }
    return false;
}
