/*
 * Collects import fixups with pooled names and patches local and global fixups into a buffer. The
 * pool is made by the first addImport and keeps one copy per distinct name, which the import
 * entries point to. Clearing drops the fixups but not the pool, so a later import of the same name
 * reuses its copy.
 */
#include "physics/base/serialize/hkRelocationInfo.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/string/hkString.h"

hkRelocationInfo::StringPool::~StringPool()
{
    for (int i = m_strings.getIterator(); m_strings.isValid(i); i = m_strings.getNext(i)) {
        hkThreadMemory::getInstance().deallocateSized(const_cast<char*>(m_strings.getKey(i)));
    }
}

const char* hkRelocationInfo::StringPool::insert(const char* name)
{
    uintptr_t existing = 0;
    if (m_strings.get(name, &existing) == HK_SUCCESS) {
        return reinterpret_cast<const char*>(existing);
    }
    char* copy = hkStringDuplicate(name);
    if (!copy) {
        return nullptr;
    }
    // Key and value are the same copy: the key must not depend on the caller's string, and a later
    // look-up can return the pool's own pointer.
    if (m_strings.insert(copy, reinterpret_cast<uintptr_t>(copy)) != HK_SUCCESS) {
        hkThreadMemory::getInstance().deallocateSized(copy);
        return nullptr;
    }
    return copy;
}

hkRelocationInfo::~hkRelocationInfo()
{
    if (m_pool) {
        m_pool->removeReference();
    }
}

void hkRelocationInfo::addImport(int fromOffset, const char* name)
{
    if (!m_pool) {
        m_pool = hkCreateObject<StringPool>();
        if (!m_pool) {
            return;
        }
    }
    if (const char* copy = m_pool->insert(name)) {
        m_imports.pushBack({fromOffset, copy});
    }
}

void hkRelocationInfo::applyLocalAndGlobal(void* buffer) const
{
    char* base = static_cast<char*>(buffer);
    for (const Local& l : m_local) {
        // A local fixup from 8 to 32 stores the address base + 32 at base + 8.
        void* target = base + l.m_toOffset;
        std::memcpy(base + l.m_fromOffset, &target, sizeof(target));
    }
    for (const Global& g : m_global) {
        std::memcpy(base + g.m_fromOffset, &g.m_toAddress, sizeof(g.m_toAddress));
    }
}

void hkRelocationInfo::clear()
{
    m_local.clear();
    m_global.clear();
    m_finish.clear();
    m_imports.clear();
}
